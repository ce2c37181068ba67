// SPDX-License-Identifier: MIT
// Counting by histograms, for rules of at most 16 states: every state's count at once, as the
// 16 lanes of one vector, so that a cell costs a few vector operations whatever the range and
// the number of states (the constant-time median filter's way).
//
// Moore: each padded column keeps the histogram of its 2R + 1 cells of the square's rows, 16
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

#include <algorithm>
#include <array>
#include <cstring>
#include <immintrin.h>

namespace family::detail {

namespace {

#define AVX2 __attribute__((target("avx2")))

constexpr std::size_t Slack = 64; // room past each scratch row for whole vectors

// Lane l of entry (e, l') for the state entering e and the one leaving l': +1 at e, -1 at l'
// (0 when they are the same), modulo 2^16 for the square's two-byte lanes, 2^8 for the
// diamond's bytes.
template <typename TLane>
struct DeltaTable {
    alignas(64) TLane Lanes[256][16];
};

template <typename TLane>
constexpr DeltaTable<TLane> MakeDeltas()
{
    DeltaTable<TLane> T{};
    for (int E = 0; E < 16; ++E)
        for (int L = 0; L < 16; ++L) {
            T.Lanes[E * 16 + L][E] = static_cast<TLane>(T.Lanes[E * 16 + L][E] + 1);
            T.Lanes[E * 16 + L][L] = static_cast<TLane>(T.Lanes[E * 16 + L][L] - 1);
        }
    return T;
}

constexpr int ColumnBytes = 32; // 16 two-byte lanes

constexpr DeltaTable<std::uint16_t> Deltas = MakeDeltas<std::uint16_t>();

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

// ------------------------------------------------------------------ baseline, any x86-64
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
            Out[C] = (K.Exact ? Count == K.Target : Count >= K.Target) ? Next : Self[C];
        }
        FinishRow(B, Row, false);
    }
}

// ------------------------------------------------------------------ AVX2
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

// The new row: each cell takes its successor where its successor's bit is set.
AVX2 void DecideRow(int W, const std::uint8_t* Self, const std::uint32_t* Masks, const Successors& S, std::uint8_t* Out)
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
        const __m256i Take = _mm256_sub_epi8(_mm256_setzero_si256(), _mm256_permutevar8x32_epi32(Packed, Order));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + C), _mm256_blendv_epi8(Cells, _mm256_shuffle_epi8(S.Next, Cells), Take));
    }
    for (; C < W; ++C) {
        const std::uint8_t Next = S.NextOf[Self[C]];
        Out[C] = (Masks[C / 2] >> (BitOf(Next) + 8 * (C % 2)) & 1) != 0 ? Next : Self[C];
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
        DecideRow(W, B.Src + At, Masks, S, B.Dst + At);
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
        DecideRow(W, B.Src + At, Masks, S, B.Dst + At);
        FinishRow(B, Row, true);
    }
}

// ------------------------------------------------------------------ von Neumann
// The diamond slides along the row too. Its right edge is two diagonal runs of R + 1 cells
// meeting at (r, c + R): DR(r, c + R) and DL(r + R, c), where DR(a, b) holds cells (a - k, b - k)
// and DL(a, b) cells (a - k, b + k), k = 0 .. R; its left edge, one column back, is DL(r, c - 1 - R)
// and DR(r + R, c - 1), meeting at (r, c - 1 - R). So
//   K(r, c) = K(r, c - 1) + DR(r, c + R) + DL(r + R, c) - x(r, c + R)
//                         - DL(r, c - 1 - R) - DR(r + R, c - 1) + x(r, c - 1 - R),
// x the cell's one state. Each diagonal run moves down a row along its diagonal, gaining the
// cell entering below and losing the one leaving above:
//   DR(a, b) = DR(a - 1, b - 1) + x(a, b) - x(a - R - 1, b - R - 1),
//   DL(a, b) = DL(a - 1, b + 1) + x(a, b) - x(a - R - 1, b + R + 1),
// one lookup each. Rows r .. r + R of both are kept in rings of R + 1, row r + R made as the
// row slides, in the place of row r - 1. The row's first diamond moves down from the row
// before by the same edges across (its lower edges in, its upper ones out). A diamond holds at
// most 221 cells, so one byte a state: 16 in one vector, one movemask bit each; the counts are
// kept 128 above their value, for signed comparisons. A band builds its first rows directly.
constexpr DeltaTable<std::uint8_t> ByteDeltas = MakeDeltas<std::uint8_t>();

struct DiamondLayout {
    int Pad;                 // R + 1: padding each side of a source row and of a ring row
    int Q;                   // padded row width
    std::size_t RowStride;   // a padded source row
    std::size_t Rows;        // source rows r, r + R and r - 1
    std::size_t IndexStride; // a row of two-byte offsets into ByteDeltas
    std::size_t Index;       // for DR's carry, DL's carry and the cells of the slide
    std::size_t RingStride;  // 16 bytes a padded column
    std::size_t Ring;        // R + 1 rows of DR, then R + 1 of DL
    std::size_t Masks;       // two bytes a cell
    std::size_t Total;
};

DiamondLayout DiamondLayoutOf(const KernelRule& K)
{
    DiamondLayout L{};
    L.Pad = K.Range + 1;
    L.Q = K.Width + 2 * L.Pad;
    const auto Q = static_cast<std::size_t>(L.Q);
    L.RowStride = RoundUp(Q + Slack, 64);
    L.Rows = 0;
    L.IndexStride = RoundUp(2 * Q + Slack, 64);
    L.Index = L.Rows + 3 * L.RowStride;
    L.RingStride = RoundUp(16 * Q, 64);
    L.Ring = L.Index + 3 * L.IndexStride;
    L.Masks = L.Ring + 2 * static_cast<std::size_t>(K.Range + 1) * L.RingStride;
    L.Total = L.Masks + RoundUp(2 * static_cast<std::size_t>(K.Width) + 2 * Slack, 64);
    return L;
}

struct DiamondRows {
    const Band& B;
    const DiamondLayout& L;

    std::uint8_t* Source(int I) const { return B.Scratch + L.Rows + static_cast<std::size_t>(I) * L.RowStride; }
    std::uint16_t* Index(int I) const
    {
        return reinterpret_cast<std::uint16_t*>(B.Scratch + L.Index + static_cast<std::size_t>(I) * L.IndexStride);
    }
    // Column 0 of row A of DR (Left false) or DL (Left true).
    std::uint8_t* Run(bool Left, int A) const
    {
        const int Slots = B.Rule->Range + 1;
        const std::size_t Slot = static_cast<std::size_t>(WrapIndex(A, Slots)) + (Left ? static_cast<std::size_t>(Slots) : 0);
        return B.Scratch + L.Ring + Slot * L.RingStride + 16 * static_cast<std::size_t>(L.Pad);
    }
};

// The wrap columns of a ring row, from its own columns 0 .. W - 1.
void PadRun(int W, int Pad, std::uint8_t* Run)
{
    for (int X = 1; X <= Pad; ++X) {
        std::memcpy(Run - 16 * X, Run + 16 * WrapIndex(-X, W), 16);
        std::memcpy(Run + 16 * (W - 1 + X), Run + 16 * WrapIndex(W - 1 + X, W), 16);
    }
}

// A band's first rows: DR and DL of rows Row0 .. Row0 + R - 1, each cell added up, and the
// first diamond of Row0 (biased by 128).
void BuildDiamondRuns(const DiamondRows& D, std::uint8_t* First)
{
    const Band& B = D.B;
    const KernelRule& K = *B.Rule;
    const int R = K.Range;
    const int W = K.Width;
    std::uint8_t* Row = D.Source(0);
    for (int A = B.Row0; A < B.Row0 + R; ++A) {
        std::uint8_t* Right = D.Run(false, A);
        std::uint8_t* Left = D.Run(true, A);
        std::memset(Right, 0, 16 * static_cast<std::size_t>(W));
        std::memset(Left, 0, 16 * static_cast<std::size_t>(W));
        for (int Back = 0; Back <= R; ++Back) {
            PadRow(K, B.Src, A - Back, D.L.Pad, Row);
            const std::uint8_t* Cells = Row + D.L.Pad;
            for (int Bc = 0; Bc < W; ++Bc) {
                ++Right[16 * Bc + Cells[Bc - Back]];
                ++Left[16 * Bc + Cells[Bc + Back]];
            }
        }
        PadRun(W, D.L.Pad, Right);
        PadRun(W, D.L.Pad, Left);
    }
    for (int S = 0; S < 16; ++S) First[S] = 128;
    for (int Dr = -R; Dr <= R; ++Dr) {
        const int Span = R - (Dr < 0 ? -Dr : Dr);
        const std::uint8_t* Cells = B.Src + static_cast<std::size_t>(WrapIndex(B.Row0 + Dr, K.Height)) * static_cast<std::size_t>(W);
        for (int Dc = -Span; Dc <= Span; ++Dc) ++First[Cells[WrapIndex(Dc, W)]];
    }
}

// Source rows r (the cells), r + R (entering the runs) and r - 1 (leaving them), padded.
struct DiamondSources {
    const std::uint8_t *Cells, *Enter, *Leave; // column 0 of each
};

DiamondSources PadDiamondSources(const DiamondRows& D, int Row)
{
    const KernelRule& K = *D.B.Rule;
    const int Pad = D.L.Pad;
    PadRow(K, D.B.Src, Row, Pad, D.Source(0));
    PadRow(K, D.B.Src, Row + K.Range, Pad, D.Source(1));
    PadRow(K, D.B.Src, Row - 1, Pad, D.Source(2));
    return {D.Source(0) + Pad, D.Source(1) + Pad, D.Source(2) + Pad};
}

// The padded rows and the offsets of every lookup of the row.
void PrepareDiamondRow(const DiamondRows& D, int Row)
{
    const KernelRule& K = *D.B.Rule;
    const int R = K.Range;
    const auto [Cells, Enter, Leave] = PadDiamondSources(D, Row);
    std::uint16_t* Right = D.Index(0);
    std::uint16_t* Left = D.Index(1);
    std::uint16_t* Slide = D.Index(2);
    for (int C = 0; C < K.Width; ++C) {
        Right[C] = static_cast<std::uint16_t>((Enter[C] * 16 + Leave[C - R - 1]) * 16);
        Left[C] = static_cast<std::uint16_t>((Enter[C] * 16 + Leave[C + R + 1]) * 16);
        Slide[C] = static_cast<std::uint16_t>((Cells[C - 1 - R] * 16 + Cells[C + R]) * 16);
    }
}

// The row's first diamond from the row before's (Row > Row0), before row Row - 1 leaves the
// rings; then, once row Row + R is made, its lower edges.
void UpperEdgesOut(const DiamondRows& D, int Row, std::uint8_t* First)
{
    const KernelRule& K = *D.B.Rule;
    const int R = K.Range;
    const std::uint8_t* Left = D.Run(true, Row - 1) - 16 * R;
    const std::uint8_t* Right = D.Run(false, Row - 1) + 16 * R;
    const std::uint8_t Top = D.B.Src[static_cast<std::size_t>(WrapIndex(Row - 1 - R, K.Height)) * static_cast<std::size_t>(K.Width)];
    for (int S = 0; S < 16; ++S) First[S] = static_cast<std::uint8_t>(First[S] - Left[S] - Right[S]);
    ++First[Top];
}

void LowerEdgesIn(const DiamondRows& D, int Row, std::uint8_t* First)
{
    const int R = D.B.Rule->Range;
    const std::uint8_t* Right = D.Run(false, Row + R);
    const std::uint8_t* Left = D.Run(true, Row + R);
    const std::uint8_t Bottom = D.Source(1)[D.L.Pad];
    for (int S = 0; S < 16; ++S) First[S] = static_cast<std::uint8_t>(First[S] + Left[S] + Right[S]);
    --First[Bottom];
}

void DiamondBaseline(const Band& B, const DiamondLayout& L)
{
    const KernelRule& K = *B.Rule;
    const int R = K.Range;
    const int W = K.Width;
    const DiamondRows D{B, L};
    const auto Last = static_cast<std::uint8_t>(K.States - 1);
    std::uint8_t First[16];
    BuildDiamondRuns(D, First);
    for (int Row = B.Row0; Row < B.Row1; ++Row) {
        if (Row > B.Row0) UpperEdgesOut(D, Row, First);
        PrepareDiamondRow(D, Row);
        // Row Row + R of the runs, in the place of row Row - 1.
        std::uint8_t* NewRight = D.Run(false, Row + R);
        std::uint8_t* NewLeft = D.Run(true, Row + R);
        const std::uint8_t* OldRight = D.Run(false, Row + R - 1);
        const std::uint8_t* OldLeft = D.Run(true, Row + R - 1);
        for (int C = 0; C < W; ++C) {
            const std::uint8_t* Dr = ByteDeltas.Lanes[D.Index(0)[C] / 16];
            const std::uint8_t* Dl = ByteDeltas.Lanes[D.Index(1)[C] / 16];
            for (int S = 0; S < 16; ++S) {
                NewRight[16 * C + S] = static_cast<std::uint8_t>(OldRight[16 * (C - 1) + S] + Dr[S]);
                NewLeft[16 * C + S] = static_cast<std::uint8_t>(OldLeft[16 * (C + 1) + S] + Dl[S]);
            }
        }
        PadRun(W, L.Pad, NewRight);
        PadRun(W, L.Pad, NewLeft);
        if (Row > B.Row0) LowerEdgesIn(D, Row, First);
        const std::uint8_t* Right = D.Run(false, Row);
        const std::uint8_t* Left = D.Run(true, Row);
        std::uint8_t Diamond[16];
        std::memcpy(Diamond, First, 16);
        const std::size_t At = static_cast<std::size_t>(Row) * static_cast<std::size_t>(W);
        const std::uint8_t* Self = B.Src + At;
        std::uint8_t* Out = B.Dst + At;
        for (int C = 0; C < W; ++C) {
            if (C > 0) {
                const std::uint8_t* X = ByteDeltas.Lanes[D.Index(2)[C] / 16];
                for (int S = 0; S < 16; ++S)
                    Diamond[S] = static_cast<std::uint8_t>(Diamond[S] + Right[16 * (C + R) + S] + NewLeft[16 * C + S] + X[S] -
                                                           Left[16 * (C - 1 - R) + S] - NewRight[16 * (C - 1) + S]);
            }
            const std::uint8_t Next = Self[C] == Last ? 0 : static_cast<std::uint8_t>(Self[C] + 1);
            const int Count = static_cast<std::uint8_t>(Diamond[Next] - 128);
            Out[C] = (K.Exact ? Count == K.Target : Count >= K.Target) ? Next : Self[C];
        }
        FinishRow(B, Row, false);
    }
}

AVX2 inline __m128i LoadLanes(const std::uint8_t* P)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(P));
}

AVX2 inline __m128i Load16(const std::uint8_t* P)
{
    return _mm_load_si128(reinterpret_cast<const __m128i*>(P));
}

// The offsets of the row's lookups, 16 columns at a time.
AVX2 void PrepareDiamondRowAvx2(const DiamondRows& D, int Row)
{
    const KernelRule& K = *D.B.Rule;
    const int R = K.Range;
    const auto [Cells, Enter, Leave] = PadDiamondSources(D, Row);
    const auto Offsets = [&](const std::uint8_t* E, const std::uint8_t* L) AVX2 {
        return _mm256_or_si256(_mm256_slli_epi16(_mm256_cvtepu8_epi16(LoadLanes(E)), 8),
                               _mm256_slli_epi16(_mm256_cvtepu8_epi16(LoadLanes(L)), 4));
    };
    for (int C = 0; C < K.Width; C += 16) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(D.Index(0) + C), Offsets(Enter + C, Leave + C - R - 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(D.Index(1) + C), Offsets(Enter + C, Leave + C + R + 1));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(D.Index(2) + C), Offsets(Cells + C - 1 - R, Cells + C + R));
    }
}

// Row Row + R of the runs made column by column as the diamond slides along row Row: the
// comparisons of every cell's diamond with the threshold into Masks, a word a cell.
// First: the row's first diamond, which (Lower) still lacks the lower edges of row Row + R.
template <bool Exact>
AVX2 void SlideDiamond(const DiamondRows& D, int Row, bool Lower, std::uint8_t* First, __m128i Threshold, std::uint16_t* Masks)
{
    const int R = D.B.Rule->Range;
    const int W = D.B.Rule->Width;
    const auto* Table = reinterpret_cast<const std::uint8_t*>(ByteDeltas.Lanes);
    std::uint8_t* NewRight = D.Run(false, Row + R);
    std::uint8_t* NewLeft = D.Run(true, Row + R);
    const std::uint8_t* OldRight = D.Run(false, Row + R - 1) - 16;
    const std::uint8_t* OldLeft = D.Run(true, Row + R - 1) + 16;
    const std::uint8_t* Right = D.Run(false, Row) + 16 * R;
    const std::uint8_t* Left = D.Run(true, Row) - 16 * (R + 1);
    const std::uint16_t* RightIndex = D.Index(0);
    const std::uint16_t* LeftIndex = D.Index(1);
    const std::uint16_t* CellIndex = D.Index(2);
    const auto Pass = [&](__m128i Diamond) AVX2 { return Exact ? _mm_cmpeq_epi8(Diamond, Threshold) : _mm_cmpgt_epi8(Diamond, Threshold); };
    const auto Carry = [&](int C, __m128i& NewR, __m128i& NewL) AVX2 {
        NewR = _mm_add_epi8(LoadLanes(OldRight + 16 * C), Load16(Table + RightIndex[C]));
        NewL = _mm_add_epi8(LoadLanes(OldLeft + 16 * C), Load16(Table + LeftIndex[C]));
        _mm_store_si128(reinterpret_cast<__m128i*>(NewRight + 16 * C), NewR);
        _mm_store_si128(reinterpret_cast<__m128i*>(NewLeft + 16 * C), NewL);
    };
    __m128i PrevRight, NewL;
    Carry(0, PrevRight, NewL);
    if (Lower) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(First), _mm_add_epi8(_mm_add_epi8(LoadLanes(First), PrevRight), NewL));
        --First[D.Source(1)[D.L.Pad]];
    }
    __m128i Diamond = LoadLanes(First);
    Masks[0] = static_cast<std::uint16_t>(_mm_movemask_epi8(Pass(Diamond)));
    for (int C = 1; C < W; ++C) {
        __m128i NewR;
        Carry(C, NewR, NewL);
        const __m128i Gain = _mm_add_epi8(_mm_add_epi8(LoadLanes(Right + 16 * C), NewL), Load16(Table + CellIndex[C]));
        const __m128i Loss = _mm_add_epi8(LoadLanes(Left + 16 * C), PrevRight);
        __m128i Change = _mm_sub_epi8(Gain, Loss);
        __asm__("" : "+x"(Change)); // one addition a cell on the diamond's chain
        Diamond = _mm_add_epi8(Diamond, Change);
        Masks[C] = static_cast<std::uint16_t>(_mm_movemask_epi8(Pass(Diamond)));
        PrevRight = NewR;
    }
}

// The new row from a word a cell, one bit a state.
AVX2 void DecideRowWords(int W, const std::uint8_t* Self, const std::uint16_t* Masks, const Successors& S, std::uint8_t* Out)
{
    const __m256i One = _mm256_set1_epi32(1);
    const __m256i Order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    int C = 0;
    for (; C + 32 <= W; C += 32) {
        const __m256i Cells = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Self + C));
        const __m256i Next = _mm256_shuffle_epi8(S.Next, Cells);
        const __m128i Low = _mm256_castsi256_si128(Next);
        const __m128i High = _mm256_extracti128_si256(Next, 1);
        const auto Bits = [&](__m128i Shifts, int Part) AVX2 {
            const __m256i M = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(Masks + C + 8 * Part)));
            return _mm256_and_si256(_mm256_srlv_epi32(M, _mm256_cvtepu8_epi32(Shifts)), One);
        };
        const __m256i B0 = Bits(Low, 0);
        const __m256i B1 = Bits(_mm_srli_si128(Low, 8), 1);
        const __m256i B2 = Bits(High, 2);
        const __m256i B3 = Bits(_mm_srli_si128(High, 8), 3);
        const __m256i Packed = _mm256_packus_epi16(_mm256_packus_epi32(B0, B1), _mm256_packus_epi32(B2, B3));
        const __m256i Take = _mm256_sub_epi8(_mm256_setzero_si256(), _mm256_permutevar8x32_epi32(Packed, Order));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + C), _mm256_blendv_epi8(Cells, Next, Take));
    }
    for (; C < W; ++C) {
        const std::uint8_t Next = S.NextOf[Self[C]];
        Out[C] = (Masks[C] >> Next & 1) != 0 ? Next : Self[C];
    }
}

template <bool Exact>
AVX2 void DiamondAvx2(const Band& B, const DiamondLayout& L)
{
    const KernelRule& K = *B.Rule;
    const int R = K.Range;
    const int W = K.Width;
    const DiamondRows D{B, L};
    auto* Masks = reinterpret_cast<std::uint16_t*>(B.Scratch + L.Masks);
    const Successors S = SuccessorsFor(K.States);
    // Counts are kept 128 above their value: the threshold likewise, as a signed byte.
    const __m128i Threshold = _mm_set1_epi8(static_cast<char>((Exact ? K.Target : K.Target - 1) - 128));
    alignas(16) std::uint8_t First[16];
    BuildDiamondRuns(D, First);
    for (int Row = B.Row0; Row < B.Row1; ++Row) {
        if (Row > B.Row0) UpperEdgesOut(D, Row, First);
        PrepareDiamondRowAvx2(D, Row);
        SlideDiamond<Exact>(D, Row, Row > B.Row0, First, Threshold, Masks);
        PadRun(W, L.Pad, D.Run(false, Row + R));
        PadRun(W, L.Pad, D.Run(true, Row + R));
        const std::size_t At = static_cast<std::size_t>(Row) * static_cast<std::size_t>(W);
        DecideRowWords(W, B.Src + At, Masks, S, B.Dst + At);
        FinishRow(B, Row, true);
    }
}

AVX2 __attribute__((flatten)) void HistogramAvx2(const Band& B)
{
    if (!B.Rule->Moore) {
        if (B.Rule->Exact)
            DiamondAvx2<true>(B, DiamondLayoutOf(*B.Rule));
        else
            DiamondAvx2<false>(B, DiamondLayoutOf(*B.Rule));
        return;
    }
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

void HistogramBaseline(const Band& B)
{
    if (B.Rule->Moore)
        SquareBaseline(B, SquareLayoutOf(*B.Rule));
    else
        DiamondBaseline(B, DiamondLayoutOf(*B.Rule));
}

} // namespace

std::size_t HistogramScratchBytes(const KernelRule& K)
{
    return K.Moore ? SquareLayoutOf(K).Total : DiamondLayoutOf(K).Total;
}

void HistogramBand(const Band& B, bool Avx2)
{
    if (Avx2)
        HistogramAvx2(B);
    else
        HistogramBaseline(B);
}

} // namespace family::detail
