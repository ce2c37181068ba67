// SPDX-License-Identifier: MIT
// Counting by histograms, for Moore rules of at most 16 states: every state's count at once, as
// the 16 lanes of one vector, so that a cell costs a few vector operations whatever the range and
// the number of states (the constant-time median filter's way).
//
// Each padded column keeps the histogram of its 2R + 1 cells of the square's rows, 16
// two-byte lanes (at most 2R + 1 each: a torus shorter than that enters a row more than once).
// A row down, a column gains the cell entering below and loses the one leaving above, one table
// lookup indexed by both: the byte offsets of the lookups are made for the whole row first.
// The square's histogram, 16 two-byte lanes too (up to 441 cells), slides along the row: it
// gains the column entering on the right and loses the one leaving on the left. Two-byte
// columns cost twice the memory of bytes but spare a widening a cell, and the whole row's
// columns stay within the first two cache levels. The square includes the cell itself, whose
// state is never its successor, so no count the rule reads changes.
//
// With at most 8 states a column's histogram fills half a vector, and the row is slid as two
// halves side by side: one vector operation moves two squares.
//
// Each cell's comparisons with the threshold are packed two cells to a movemask word: bits 0-7
// and 16-23 are the first cell's states 0-7 and 8-15, bits 8-15 and 24-31 the second's. A pass
// over the row then picks each cell's successor's bit. A band builds its first row's columns
// from the 2R + 1 rows themselves and carries them from there. Rows come padded with their own
// wrap, so a torus narrower than the square counts each offset on its own.
#include "family/kernels.h"
#include "toolkit/core/cpu_dispatch.h"

#include <algorithm>
#include <array>
#include <cstring>

#if CPU_DISPATCH_X86
#include <immintrin.h>
#endif

namespace family::detail {

namespace {

constexpr std::size_t Slack = 64; // room past each scratch row for whole vectors

// Lane l of entry (e, l') for the state entering e and the one leaving l': +1 at e, -1 at l'
// (0 when they are the same), modulo 2^16 for the square's two-byte lanes.
struct DeltaTable {
    alignas(64) std::uint16_t Lanes[256][16];
};

constexpr DeltaTable MakeDeltas()
{
    DeltaTable T{};
    for (int E = 0; E < 16; ++E)
        for (int L = 0; L < 16; ++L) {
            T.Lanes[E * 16 + L][E] = static_cast<std::uint16_t>(T.Lanes[E * 16 + L][E] + 1);
            T.Lanes[E * 16 + L][L] = static_cast<std::uint16_t>(T.Lanes[E * 16 + L][L] - 1);
        }
    return T;
}

constexpr int ColumnBytes = 32; // 16 two-byte lanes

constexpr DeltaTable Deltas = MakeDeltas();

constexpr int HalvedOverhang = 4; // padded columns past the usual on each side, for halved rows

// ------------------------------------------------------------------ layout
struct SquareLayout {
    int Pad;                  // the range: padding each side of a source row
    int Q;                    // padded row width
    int Half;                 // halved rows (at most 8 states): the first half's cells, even
    std::size_t Enter, Leave; // padded rows entering below and leaving above
    std::size_t Index;        // two-byte offsets into Deltas, a padded column
    std::size_t Columns;      // ColumnBytes a padded column, after one column of zeros
    std::size_t Masks;        // four bytes two cells
    std::size_t Total;
};

SquareLayout SquareLayoutOf(const KernelRule& K)
{
    SquareLayout L{};
    L.Pad = K.Range;
    L.Q = K.Width + 2 * L.Pad;
    L.Half = static_cast<int>(RoundUp(static_cast<std::size_t>(K.Width + 1) / 2, 2));
    // Halved rows read up to 2 Half - W <= 3 columns past the padding, on the right.
    const auto Q = static_cast<std::size_t>(L.Q) + HalvedOverhang;
    const std::size_t Row = RoundUp(Q + Slack, 64);
    L.Enter = 0;
    L.Leave = L.Enter + Row;
    L.Index = L.Leave + Row;
    L.Columns = L.Index + RoundUp(2 * Q + Slack, 64);
    L.Masks = L.Columns + RoundUp(ColumnBytes * (Q + 1), 64);
    L.Total = L.Masks + RoundUp(2 * static_cast<std::size_t>(K.Width) + 4 * Slack, 64);
    return L;
}

// The columns' histograms for the band's first row: its 2R + 1 rows added up.
void BuildColumns(const Band& B, const SquareLayout& L, int Row)
{
    const KernelRule& K = *B.Rule;
    std::uint8_t* Enter = B.Scratch + L.Enter;
    auto* Columns = reinterpret_cast<std::uint16_t*>(B.Scratch + L.Columns + ColumnBytes);
    std::memset(Columns - 16, 0, ColumnBytes * (static_cast<std::size_t>(L.Q) + 1));
    for (int Y = Row - K.Range; Y <= Row + K.Range; ++Y) {
        PadRow(K, B.Src, Y, L.Pad, Enter);
        for (int X = 0; X < L.Q; ++X) ++Columns[16 * X + Enter[X]];
    }
}

// The padded rows entering and leaving the square as the band moves down to Row.
void PadCarriedRows(const Band& B, const SquareLayout& L, int Row)
{
    const KernelRule& K = *B.Rule;
    PadRow(K, B.Src, Row + K.Range, L.Pad, B.Scratch + L.Enter);
    PadRow(K, B.Src, Row - K.Range - 1, L.Pad, B.Scratch + L.Leave);
}

// ------------------------------------------------------------------ baseline, any processor
void SquareBaseline(const Band& B, const SquareLayout& L)
{
    const KernelRule& K = *B.Rule;
    const int W = K.Width;
    const int Span = 2 * K.Range;
    const auto Last = static_cast<std::uint8_t>(K.States - 1);
    auto* Columns = reinterpret_cast<std::uint16_t*>(B.Scratch + L.Columns + ColumnBytes);
    const std::uint8_t* Enter = B.Scratch + L.Enter;
    const std::uint8_t* Leave = B.Scratch + L.Leave;
    for (int Row = B.Row0; Row < B.Row1; ++Row) {
        const bool Carry = Row > B.Row0;
        if (Carry)
            PadCarriedRows(B, L, Row);
        else
            BuildColumns(B, L, Row);
        const auto CarryColumn = [&](int X) {
            if (!Carry) return;
            const std::uint16_t* Delta = Deltas.Lanes[Enter[X] * 16 + Leave[X]];
            for (int S = 0; S < 16; ++S) Columns[16 * X + S] = static_cast<std::uint16_t>(Columns[16 * X + S] + Delta[S]);
        };
        std::uint16_t Square[16] = {};
        for (int X = 0; X < Span; ++X) {
            CarryColumn(X);
            for (int S = 0; S < 16; ++S) Square[S] = static_cast<std::uint16_t>(Square[S] + Columns[16 * X + S]);
        }
        const std::size_t At = static_cast<std::size_t>(Row) * static_cast<std::size_t>(W);
        const std::uint8_t* Self = B.Src + At;
        std::uint8_t* Out = B.Dst + At;
        for (int C = 0; C < W; ++C) {
            CarryColumn(C + Span);
            for (int S = 0; S < 16; ++S)
                Square[S] = static_cast<std::uint16_t>(Square[S] + Columns[16 * (C + Span) + S] - Columns[16 * (C - 1) + S]);
            const std::uint8_t Next = Self[C] == Last ? 0 : static_cast<std::uint8_t>(Self[C] + 1);
            const int Count = Square[Next];
            Out[C] = (K.Gh && Self[C] != 0) || (K.Exact ? Count == K.Target : Count >= K.Target) ? Next : Self[C];
        }
        FinishRow(B, Row, false);
    }
}

#if CPU_DISPATCH_X86
// ------------------------------------------------------------------ AVX2
#define AVX2 ZORVELLA_TARGET_AVX2

AVX2 inline __m256i Load(const std::uint8_t* P)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(P));
}

// Byte offsets into Deltas of the states entering and leaving padded columns 0 .. Count - 1
// (grid column x - R, wrapped) as the band moves down to Row, read from the grid's rows: their
// cells 16 at a time, the wrapped ends one by one.
AVX2 void MakeIndex(const Band& B, int Row, int Count, std::uint16_t* Index)
{
    const KernelRule& K = *B.Rule;
    const int W = K.Width;
    const auto RowAt = [&](int Y) { return B.Src + static_cast<std::size_t>(WrapIndex(Y, K.Height)) * static_cast<std::size_t>(W); };
    const std::uint8_t* Enter = RowAt(Row + K.Range);
    const std::uint8_t* Leave = RowAt(Row - K.Range - 1);
    const auto One = [&](int X) {
        int C = X - K.Range; // wrapped by additions: up to 2R + 18 of these a row, a division each otherwise
        while (C < 0) C += W;
        while (C >= W) C -= W;
        Index[X] = static_cast<std::uint16_t>(Enter[C] << 9 | Leave[C] << 5);
    };
    int X = 0;
    for (; X < std::min(K.Range, Count); ++X) One(X);
    for (; X + 16 <= std::min(Count, K.Range + W); X += 16) {
        const __m256i E = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Enter + X - K.Range)));
        const __m256i L = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Leave + X - K.Range)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Index + X), _mm256_or_si256(_mm256_slli_epi16(E, 9), _mm256_slli_epi16(L, 5)));
    }
    for (; X < Count; ++X) One(X);
}

// Slides the square along a row, carrying each column as it enters: the comparisons of every
// cell's square with the threshold into Masks, a word for two cells. Halved: the row's two
// halves at once (see SquareHalvesAvx2), Cells the first half's, even; word c / 2 gets cells c
// and c + 1 and word (Cells + c) / 2 cells Cells + c and Cells + c + 1, each in its low 16 bits.
template <bool Exact, bool Halved = false>
AVX2 void SlideSquare(int Cells, int Span, std::uint8_t* Columns, const std::uint16_t* Index, __m256i Threshold, std::uint32_t* Masks)
{
    const auto* Table = reinterpret_cast<const std::uint8_t*>(Deltas.Lanes);
    // The change of a column from its index; halved, the first 8 lanes of one entry for the low
    // half and of another for the high half.
    const auto Delta = [&](const std::uint16_t* At) AVX2 {
        if constexpr (Halved) {
            const __m128i Low = _mm_load_si128(reinterpret_cast<const __m128i*>(Table + At[0]));
            const __m128i High = _mm_load_si128(reinterpret_cast<const __m128i*>(Table + At[Cells]));
            return _mm256_inserti128_si256(_mm256_castsi128_si256(Low), High, 1);
        } else {
            return Load(Table + At[0]);
        }
    };
    const auto Carry = [&](int X) AVX2 {
        auto* Column = reinterpret_cast<__m256i*>(Columns + ColumnBytes * X);
        const __m256i New = _mm256_add_epi16(_mm256_load_si256(Column), Delta(Index + X));
        _mm256_store_si256(Column, New);
        return New;
    };
    const auto Pass = [&](__m256i Square)
                          AVX2 { return Exact ? _mm256_cmpeq_epi16(Square, Threshold) : _mm256_cmpgt_epi16(Square, Threshold); };
    __m256i Square = _mm256_setzero_si256();
    for (int X = 0; X < Span; ++X) Square = _mm256_add_epi16(Square, Carry(X));
    // Pointers moved on a pair at a time; the leaving column lies Span + 1 columns back (for
    // the first cell, Columns[-1], all zeros: it loses nothing).
    const std::uint16_t* In = Index + Span;
    std::uint8_t* Column = Columns + ColumnBytes * Span;
    const std::ptrdiff_t Back = -static_cast<std::ptrdiff_t>(ColumnBytes) * (Span + 1);
    std::uint32_t* Out = Masks;
    std::uint32_t* High = Masks + Cells / 2;
    // The change of a column entering and one leaving, taken apart from the square: the square's
    // chain from cell to cell is then one addition a pair (left to itself, the compiler folds
    // the difference into the chain, two operations a cell).
    const auto Change = [&](int At) AVX2 {
        auto* Entering = reinterpret_cast<__m256i*>(Column + ColumnBytes * At);
        const __m256i New = _mm256_add_epi16(_mm256_load_si256(Entering), Delta(In + At));
        _mm256_store_si256(Entering, New);
        __m256i Difference = _mm256_sub_epi16(New, Load(Column + ColumnBytes * At + Back));
        __asm__("" : "+x"(Difference));
        return Difference;
    };
#pragma GCC unroll 2
    for (int Pairs = Cells / 2; Pairs > 0; --Pairs) {
        const __m256i First = Change(0);
        __m256i Both = _mm256_add_epi16(First, Change(1));
        __asm__("" : "+x"(Both));
        const __m256i Left = Pass(_mm256_add_epi16(Square, First));
        Square = _mm256_add_epi16(Square, Both);
        const auto Word = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(Left, Pass(Square))));
        if constexpr (Halved) {
            *Out++ = Word & 0xFFFFU;
            *High++ = Word >> 16;
        } else {
            *Out++ = Word;
        }
        In += 2;
        Column += 2 * ColumnBytes;
    }
    if (!Halved && Cells % 2 != 0) {
        Square = _mm256_add_epi16(Square, Change(0));
        const __m256i Last = Pass(Square);
        *Out = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_packs_epi16(Last, Last)));
    }
}

// Where a cell's bit for state n lies in its pair's word: the first cell's.
constexpr int BitOf(int State)
{
    return State < 8 ? State : State + 8;
}

struct Successors {
    __m256i Next;  // each state's successor, for one shuffle
    __m256i Shift; // the bit of the successor, in the first cell's place
    std::uint8_t NextOf[16];
};

AVX2 Successors SuccessorsFor(int States)
{
    Successors S{};
    alignas(16) std::uint8_t Shift[16] = {};
    for (int State = 0; State < States && State < 16; ++State) {
        S.NextOf[State] = static_cast<std::uint8_t>((State + 1) % States);
        Shift[State] = static_cast<std::uint8_t>(BitOf(S.NextOf[State]));
    }
    S.Next = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(S.NextOf)));
    S.Shift = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(Shift)));
    return S;
}

// The new row: each cell takes its successor where its successor's bit is set, and under
// Greenberg-Hastings (Gh) wherever it is not in state 0.
AVX2 void DecideRow(int W, const std::uint8_t* Self, const std::uint32_t* Masks, const Successors& S, bool Gh, std::uint8_t* Out)
{
    const __m256i One = _mm256_set1_epi32(1);
    const __m256i Order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m256i Pairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
    const __m256i Second = _mm256_setr_epi32(0, 8, 0, 8, 0, 8, 0, 8);
    int C = 0;
    for (; C + 32 <= W; C += 32) {
        const __m256i Cells = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Self + C));
        const __m256i Shift = _mm256_shuffle_epi8(S.Shift, Cells);
        const __m128i Low = _mm256_castsi256_si128(Shift);
        const __m128i High = _mm256_extracti128_si256(Shift, 1);
        const auto Bits = [&](__m128i Shifts, int Part) AVX2 {
            const __m128i Words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(Masks + C / 2 + 4 * Part));
            const __m256i M = _mm256_permutevar8x32_epi32(_mm256_castsi128_si256(Words), Pairs);
            const __m256i By = _mm256_add_epi32(_mm256_cvtepu8_epi32(Shifts), Second);
            return _mm256_and_si256(_mm256_srlv_epi32(M, By), One);
        };
        const __m256i B0 = Bits(Low, 0);
        const __m256i B1 = Bits(_mm_srli_si128(Low, 8), 1);
        const __m256i B2 = Bits(High, 2);
        const __m256i B3 = Bits(_mm_srli_si128(High, 8), 3);
        const __m256i Packed = _mm256_packus_epi16(_mm256_packus_epi32(B0, B1), _mm256_packus_epi32(B2, B3));
        __m256i Take = _mm256_sub_epi8(_mm256_setzero_si256(), _mm256_permutevar8x32_epi32(Packed, Order));
        if (Gh) Take = _mm256_or_si256(Take, _mm256_xor_si256(_mm256_cmpeq_epi8(Cells, _mm256_setzero_si256()), _mm256_set1_epi8(-1)));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + C), _mm256_blendv_epi8(Cells, _mm256_shuffle_epi8(S.Next, Cells), Take));
    }
    for (; C < W; ++C) {
        const std::uint8_t Next = S.NextOf[Self[C]];
        Out[C] = (Gh && Self[C] != 0) || (Masks[C / 2] >> (BitOf(Next) + 8 * (C % 2)) & 1) != 0 ? Next : Self[C];
    }
}

// ------------------------------------------------------------------ AVX2, halved rows
// With at most 8 states a column's histogram takes half a vector, so a row is slid as two
// halves at once: record j holds the columns of cell j in its low half and of cell Half + j in
// its high half, and one addition moves both squares on. Padded column x is grid column x - R;
// the halves together span 2 Half + 2R of them, up to 3 past the usual padding.

// The records for the band's first row: its 2R + 1 rows added up.
void BuildRecords(const Band& B, const SquareLayout& L, int Row)
{
    const KernelRule& K = *B.Rule;
    std::uint8_t* Enter = B.Scratch + L.Enter;
    const std::uint8_t* Cells = Enter + HalvedOverhang; // padded column 0
    auto* Records = reinterpret_cast<std::uint16_t*>(B.Scratch + L.Columns + ColumnBytes);
    const int Span = 2 * K.Range;
    const int Count = L.Half + Span;
    std::memset(Records - 16, 0, ColumnBytes * (static_cast<std::size_t>(Count) + 1));
    for (int Y = Row - K.Range; Y <= Row + K.Range; ++Y) {
        PadRow(K, B.Src, Y, L.Pad + HalvedOverhang, Enter);
        for (int J = 0; J < Count; ++J) {
            ++Records[16 * J + Cells[J]];
            ++Records[16 * J + 8 + Cells[J + L.Half]];
        }
    }
}

template <bool Exact>
AVX2 void SquareHalvesAvx2(const Band& B, const SquareLayout& L)
{
    const KernelRule& K = *B.Rule;
    const int W = K.Width;
    const int Span = 2 * K.Range;
    std::uint8_t* Records = B.Scratch + L.Columns + ColumnBytes;
    auto* Index = reinterpret_cast<std::uint16_t*>(B.Scratch + L.Index);
    auto* Masks = reinterpret_cast<std::uint32_t*>(B.Scratch + L.Masks);
    const Successors S = SuccessorsFor(K.States);
    const __m256i Threshold = _mm256_set1_epi16(static_cast<short>(Exact ? K.Target : K.Target - 1));
    const int Columns = 2 * L.Half + Span;
    for (int Row = B.Row0; Row < B.Row1; ++Row) {
        if (Row > B.Row0) {
            MakeIndex(B, Row, Columns, Index);
        } else {
            BuildRecords(B, L, Row);
            std::memset(Index, 0, 2 * static_cast<std::size_t>(Columns)); // entry (0, 0) changes nothing
        }
        SlideSquare<Exact, true>(L.Half, Span, Records, Index, Threshold, Masks);
        const std::size_t At = static_cast<std::size_t>(Row) * static_cast<std::size_t>(W);
        DecideRow(W, B.Src + At, Masks, S, K.Gh, B.Dst + At);
        FinishRow(B, Row, true);
    }
}

template <bool Exact>
AVX2 void SquareAvx2(const Band& B, const SquareLayout& L)
{
    const KernelRule& K = *B.Rule;
    const int W = K.Width;
    std::uint8_t* Columns = B.Scratch + L.Columns + ColumnBytes;
    auto* Index = reinterpret_cast<std::uint16_t*>(B.Scratch + L.Index);
    auto* Masks = reinterpret_cast<std::uint32_t*>(B.Scratch + L.Masks);
    const Successors S = SuccessorsFor(K.States);
    // Exact: the count itself; at least: one below it, for a greater-than.
    const __m256i Threshold = _mm256_set1_epi16(static_cast<short>(Exact ? K.Target : K.Target - 1));
    for (int Row = B.Row0; Row < B.Row1; ++Row) {
        if (Row > B.Row0) {
            MakeIndex(B, Row, L.Q, Index);
        } else {
            BuildColumns(B, L, Row);
            std::memset(Index, 0, 2 * static_cast<std::size_t>(L.Q)); // entry (0, 0) changes nothing
        }
        SlideSquare<Exact>(W, 2 * K.Range, Columns, Index, Threshold, Masks);
        const std::size_t At = static_cast<std::size_t>(Row) * static_cast<std::size_t>(W);
        DecideRow(W, B.Src + At, Masks, S, K.Gh, B.Dst + At);
        FinishRow(B, Row, true);
    }
}

AVX2 __attribute__((flatten)) void HistogramAvx2(const Band& B)
{
    const SquareLayout L = SquareLayoutOf(*B.Rule);
    if (B.Rule->States <= 8) {
        if (B.Rule->Exact)
            SquareHalvesAvx2<true>(B, L);
        else
            SquareHalvesAvx2<false>(B, L);
    } else if (B.Rule->Exact)
        SquareAvx2<true>(B, L);
    else
        SquareAvx2<false>(B, L);
}
#endif // CPU_DISPATCH_X86

} // namespace

std::size_t HistogramScratchBytes(const KernelRule& K)
{
    return SquareLayoutOf(K).Total;
}

void HistogramBand(const Band& B, bool Avx2)
{
#if CPU_DISPATCH_X86
    if (Avx2) return HistogramAvx2(B);
#else
    static_cast<void>(Avx2);
#endif
    SquareBaseline(B, SquareLayoutOf(*B.Rule));
}

} // namespace family::detail
