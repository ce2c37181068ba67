// SPDX-License-Identifier: MIT
// Direct counting: for each cell, every offset of the neighbourhood compared with the cell's
// successor state. The cost grows with the neighbourhood, not with the number of states.
//
// The source comes as a padded grid (see PaddedGrid in kernels.h): R rows and columns of its
// own wrap on every side, so every offset is a fixed distance away, and a torus smaller than
// the neighbourhood simply repeats: each offset still counts on its own. Each new row is
// written to Dst and to the padded destination, whose side columns are filled at once; the
// engine fills its top and bottom rows after the bands. In an engine's run there is no Dst: the
// padded grids are the only ones, and each cell is stored once.
#include "family/census_avx2.h"
#include "family/kernels.h"
#include "family/paint_avx2.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>

namespace family::detail {

namespace {

#define AVX2 __attribute__((target("avx2")))
#define AVX512 __attribute__((target("avx2,avx512f,avx512bw,popcnt")))
// For what runs in every block: inlined, so that counters and tables stay in registers.
#define AVX2_BLOCK __attribute__((target("avx2"), always_inline))
#define AVX512_BLOCK __attribute__((target("avx2,avx512f,avx512bw,popcnt"), always_inline))

struct DirectLayout {
    std::size_t Counts; // two-byte counts of a row (the baseline path)
    std::size_t Row;    // the new states of a row narrower than a block
    std::size_t Total;
};

DirectLayout LayoutOf(const KernelRule& K)
{
    DirectLayout L{};
    const std::size_t Stride = RoundUp(static_cast<std::size_t>(K.Width) + 64, 64);
    L.Counts = 0;
    L.Row = L.Counts + 2 * Stride;
    L.Total = L.Row + Stride;
    return L;
}

const std::uint8_t* SourceRow(const Band& B, int Row)
{
    return B.PaddedSrc + static_cast<std::ptrdiff_t>(Row) * static_cast<std::ptrdiff_t>(B.PaddedStride);
}

// Row Row of the padded destination completed: copied from Dst where there is one, and its
// side columns filled.
void CopyToPadded(const Band& B, int Row)
{
    const KernelRule& K = *B.Rule;
    std::uint8_t* Out = B.PaddedDst + static_cast<std::ptrdiff_t>(Row) * static_cast<std::ptrdiff_t>(B.PaddedStride);
    if (B.Dst != nullptr) std::memcpy(Out, NewCells(B, Row), static_cast<std::size_t>(K.Width));
    PadSides(K, Out, K.Range);
}

// ------------------------------------------------------------------ baseline, any x86-64
// Written for the vectoriser: one pass over the row per offset.
void DirectRowsBaseline(const Band& B, const DirectLayout& L)
{
    const KernelRule& K = *B.Rule;
    const int W = K.Width;
    const auto Last = static_cast<std::uint8_t>(K.States - 1);
    auto* Counts = reinterpret_cast<std::uint16_t*>(B.Scratch + L.Counts);
    for (int Row = B.Row0; Row < B.Row1; ++Row) {
        const std::uint8_t* Self = SourceRow(B, Row);
        std::uint8_t* Out = NewCells(B, Row);
        std::uint8_t* __restrict Next = B.Scratch + L.Row;
        for (int C = 0; C < W; ++C) Next[C] = Self[C] == Last ? 0 : static_cast<std::uint8_t>(Self[C] + 1);
        std::fill(Counts, Counts + W, std::uint16_t{0});
        for (const Offset& O : K.Offsets) {
            const std::uint8_t* __restrict In = SourceRow(B, Row + O.Row) + O.Column;
            for (int C = 0; C < W; ++C) Counts[C] = static_cast<std::uint16_t>(Counts[C] + (In[C] == Next[C] ? 1 : 0));
        }
        const auto Target = static_cast<std::uint16_t>(K.Target);
        if (K.Exact)
            for (int C = 0; C < W; ++C) Out[C] = Counts[C] == Target ? Next[C] : Self[C];
        else
            for (int C = 0; C < W; ++C) Out[C] = Counts[C] >= Target ? Next[C] : Self[C];
        CopyToPadded(B, Row);
        FinishRow(B, Row, false);
    }
}

// ------------------------------------------------------------------ AVX2, 32 cells a step
struct Decide {
    __m256i Last;   // States - 1
    __m256i Next;   // the successor of each state below 16, for one shuffle
    __m256i Target; // in bytes
    __m256i MinusTarget;
    __m256i Target16;
    bool Exact;
};

// s + 1, and 0 for the last state: one shuffle when the states fit a 16-entry table (Small),
// else by arithmetic (for 256 states s + 1 wraps there by itself).
template <bool Small>
AVX2_BLOCK inline __m256i Successor(__m256i S, const Decide& D)
{
    if constexpr (Small) return _mm256_shuffle_epi8(D.Next, S);
    return _mm256_andnot_si256(_mm256_cmpeq_epi8(S, D.Last), _mm256_add_epi8(S, _mm256_set1_epi8(1)));
}

AVX2 inline __m256i AdvancesBytes(__m256i Count, const Decide& D)
{
    return D.Exact ? _mm256_cmpeq_epi8(Count, D.Target) : _mm256_cmpeq_epi8(_mm256_max_epu8(Count, D.Target), Count);
}

// The Moore or von Neumann neighbourhood of a range known when compiling, fully unrolled.
// At[i] + Offset points at the block's first cell in row i of the neighbourhood.
template <int R, bool Moore, bool Exact, bool Small>
AVX2_BLOCK inline __m256i BlockFixed(const std::uint8_t* const* At, const Decide& D, __m256i& Advance, int Offset = 0)
{
    const __m256i S = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At[R] + Offset));
    const __m256i N = Successor<Small>(S, D);
    // The matches' masks added up: minus the count, which an exact rule compares with minus
    // the threshold as it stands.
    __m256i Minus = _mm256_setzero_si256();
#pragma GCC unroll 5
    for (int I = 0; I <= 2 * R; ++I)
#pragma GCC unroll 5
        for (int Dc = -R; Dc <= R; ++Dc) {
            const int Dr = I - R;
            const bool Inside = Moore ? true : (Dr < 0 ? -Dr : Dr) + (Dc < 0 ? -Dc : Dc) <= R;
            if ((Dr != 0 || Dc != 0) && Inside)
                Minus =
                    _mm256_add_epi8(Minus, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(At[I] + Offset + Dc)), N));
        }
    if constexpr (Exact) {
        Advance = _mm256_cmpeq_epi8(Minus, D.MinusTarget);
    } else {
        const __m256i Count = _mm256_sub_epi8(_mm256_setzero_si256(), Minus);
        Advance = _mm256_cmpeq_epi8(_mm256_max_epu8(Count, D.Target), Count);
    }
    return _mm256_blendv_epi8(S, N, Advance);
}

// The band's census from the pairs' sums of low nibbles and of whole bytes; Cells is the
// number of cells counted.
inline void AddPairs(const Band& B, std::uint64_t Cells, int Pairs, const std::uint64_t* Lows, const std::uint64_t* Wholes,
                     std::uint64_t Changed)
{
    const int States = B.Rule->States;
    std::uint64_t Others = 0;
    for (int P = 0; P < Pairs; ++P) {
        const std::uint64_t Sums[2] = {Lows[P], (Wholes[P] - Lows[P]) / 16};
        for (int Half = 0; Half < 2; ++Half)
            if (2 * P + Half < States - 1) {
                B.StateCounts[2 * P + Half] += Sums[Half];
                Others += Sums[Half];
            }
    }
    B.StateCounts[States - 1] += Cells - Others;
    *B.Changed += Changed;
}

// The census counted while the new states are in a register, for states below 16 and rows of
// at least a block. Two states share a byte counter, one in each nibble, through a shuffle that
// gives 1 or 16 (and 0 for any other state), so Pairs shuffles and adds count 2 x Pairs states;
// the last state is what the others leave. A cell changes exactly when it advances (its
// successor is another state), so the advance masks count the changes. Nibbles fill after 15
// blocks: the counters are then added up into 64-bit lanes, the low nibbles and the whole bytes
// (the high nibbles are the difference, sixteen times over).
template <int Pairs>
struct InlineCensus {
    __m256i Table[std::max(Pairs, 1)];
    __m256i Packed[std::max(Pairs, 1)];
    __m256i Low[std::max(Pairs, 1)];
    __m256i Whole[std::max(Pairs, 1)];
    __m256i Changed;
    __m256i ChangedSum;
    int Blocks = 0;

    AVX2 explicit InlineCensus(int States)
    {
        for (int P = 0; P < Pairs; ++P) {
            Table[P] = _mm256_broadcastsi128_si256(PairTable(States, P));
            Packed[P] = Low[P] = Whole[P] = _mm256_setzero_si256();
        }
        Changed = ChangedSum = _mm256_setzero_si256();
    }

    // Index lanes with the high bit set (cells already counted) give 0 in every shuffle.
    AVX2_BLOCK inline void Add(__m256i Index, __m256i Advance)
    {
#pragma GCC unroll 8
        for (int P = 0; P < Pairs; ++P) Packed[P] = _mm256_add_epi8(Packed[P], _mm256_shuffle_epi8(Table[P], Index));
        Changed = _mm256_sub_epi8(Changed, Advance);
        if (++Blocks == 15) Flush();
    }

    AVX2 inline void Flush()
    {
        const __m256i Zero = _mm256_setzero_si256();
        for (int P = 0; P < Pairs; ++P) {
            Low[P] = _mm256_add_epi64(Low[P], _mm256_sad_epu8(_mm256_and_si256(Packed[P], _mm256_set1_epi8(0x0F)), Zero));
            Whole[P] = _mm256_add_epi64(Whole[P], _mm256_sad_epu8(Packed[P], Zero));
            Packed[P] = Zero;
        }
        ChangedSum = _mm256_add_epi64(ChangedSum, _mm256_sad_epu8(Changed, Zero));
        Changed = Zero;
        Blocks = 0;
    }

    // Adds the band's census to its outputs; Cells is the number of cells counted.
    AVX2 void Finish(const Band& B, std::uint64_t Cells)
    {
        Flush();
        const auto Total = [](__m256i V) AVX2 {
            return static_cast<std::uint64_t>(_mm256_extract_epi64(V, 0) + _mm256_extract_epi64(V, 1) + _mm256_extract_epi64(V, 2) +
                                              _mm256_extract_epi64(V, 3));
        };
        std::uint64_t Lows[std::max(Pairs, 1)], Wholes[std::max(Pairs, 1)];
        for (int P = 0; P < Pairs; ++P) {
            Lows[P] = Total(Low[P]);
            Wholes[P] = Total(Whole[P]);
        }
        AddPairs(B, Cells, Pairs, Lows, Wholes, Total(ChangedSum));
    }
};

// Any neighbourhood of at most 255 cells, from a list of where each offset's cells start.
AVX2 inline __m256i BlockList(const std::uint8_t* Self, const std::uint8_t* const* Starts, int Count, int C, const Decide& D)
{
    const __m256i S = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Self + C));
    const __m256i N = Successor<false>(S, D);
    __m256i Sum = _mm256_setzero_si256();
    for (int I = 0; I < Count; ++I)
        Sum = _mm256_sub_epi8(Sum, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(Starts[I] + C)), N));
    return _mm256_blendv_epi8(S, N, AdvancesBytes(Sum, D));
}

// More than 255 cells (Moore from range 8): byte counts a row of the neighbourhood, added up in
// two-byte counts. Starts holds the offsets row by row, PerRow of them in each.
AVX2 inline __m256i BlockWide(const std::uint8_t* Self, const std::uint8_t* const* Starts, const int* PerRow, int Rows, int C,
                              const Decide& D)
{
    const __m256i S = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Self + C));
    const __m256i N = Successor<false>(S, D);
    const __m256i Zero = _mm256_setzero_si256();
    __m256i Low = Zero, High = Zero;
    for (int Row = 0; Row < Rows; ++Row) {
        __m256i Sum = Zero;
        for (int I = 0; I < PerRow[Row]; ++I, ++Starts)
            Sum = _mm256_sub_epi8(Sum, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(*Starts + C)), N));
        Low = _mm256_add_epi16(Low, _mm256_unpacklo_epi8(Sum, Zero));
        High = _mm256_add_epi16(High, _mm256_unpackhi_epi8(Sum, Zero));
    }
    __m256i AdvLow, AdvHigh;
    if (D.Exact) {
        AdvLow = _mm256_cmpeq_epi16(Low, D.Target16);
        AdvHigh = _mm256_cmpeq_epi16(High, D.Target16);
    } else {
        AdvLow = _mm256_cmpeq_epi16(_mm256_max_epu16(Low, D.Target16), Low);
        AdvHigh = _mm256_cmpeq_epi16(_mm256_max_epu16(High, D.Target16), High);
    }
    // unpack and pack both work within 128-bit halves, so packing restores the cell order.
    return _mm256_blendv_epi8(S, N, _mm256_packs_epi16(AdvLow, AdvHigh));
}

// Blocks of 32 cells; when the row is at least a block wide the last block overlaps the one
// before, otherwise the row goes through a block-wide buffer.
template <typename TBlock>
AVX2 inline void Blocks(int W, std::uint8_t* Out, std::uint8_t* Narrow, TBlock&& Block)
{
    if (W >= 32) {
        for (int C = 0; C < W; C += 32) {
            const int At = std::min(C, W - 32);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + At), Block(At));
        }
    } else {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Narrow), Block(0));
        std::memcpy(Out, Narrow, static_cast<std::size_t>(W));
    }
}

// The side columns of a padded row at least R cells wide.
template <int R>
inline void PadSidesFixed(std::uint8_t* Row, int W)
{
    for (int X = 1; X <= R; ++X) {
        Row[-X] = Row[W - X];
        Row[W - 1 + X] = Row[X - 1];
    }
}

// Pairs: see InlineCensus (0 when the census is not wanted or is counted after each row).
// Rows narrower than a block go through a block-wide buffer and are painted and counted after.
template <int R, bool Moore, bool Exact, PaintKind Kind, int Pairs, bool Small>
AVX2 void DirectRowsFixed(const Band& B, const DirectLayout& L, const Decide& Given)
{
    // A copy of its own, kept in registers: the blocks' byte stores might alias the caller's,
    // which would then be loaded again after each of them.
    const Decide D = Given;
    const KernelRule& K = *B.Rule;
    const int W = K.Width;
    if (W < 32) {
        for (int Row = B.Row0; Row < B.Row1; ++Row) {
            const std::uint8_t* Rows[2 * R + 1];
            for (int I = 0; I <= 2 * R; ++I) Rows[I] = SourceRow(B, Row - R + I);
            __m256i Advance;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.Scratch + L.Row), BlockFixed<R, Moore, Exact, Small>(Rows, D, Advance));
            std::memcpy(NewCells(B, Row), B.Scratch + L.Row, static_cast<std::size_t>(W));
            CopyToPadded(B, Row);
            FinishRow(B, Row, true);
        }
        return;
    }
    if (Kind != PaintKind::None && B.Rgb == nullptr) return; // a kind is chosen only for a picture
    const Painter<Kind> Paint(*B.Paint);
    InlineCensus<Pairs> Census(K.States);
    // The last block of a row overlaps the one before: its first lanes are counted already.
    const __m256i Lane = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                          27, 28, 29, 30, 31);
    const __m256i Counted = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>((32 - W % 32) % 32)), Lane);
    const int LastBlock = W - 32;
    // What the blocks do not make: a picture without vector tables, a census of many states.
    const bool After = (B.Rgb != nullptr && Kind == PaintKind::None) || (B.StateCounts != nullptr && Pairs == 0);
    for (int Row = B.Row0; Row < B.Row1; ++Row) {
        const std::uint8_t* Rows[2 * R + 1];
        for (int I = 0; I <= 2 * R; ++I) Rows[I] = SourceRow(B, Row - R + I);
        // Null in an engine's run, which keeps only the padded grids.
        std::uint8_t* const Out = B.Dst != nullptr ? NewCells(B, Row) : nullptr;
        std::uint8_t* const Padded = B.PaddedDst + static_cast<std::ptrdiff_t>(Row) * static_cast<std::ptrdiff_t>(B.PaddedStride);
        std::uint8_t* const Rgb =
            Kind != PaintKind::None ? B.Rgb + 3 * static_cast<std::size_t>(Row) * static_cast<std::size_t>(W) : nullptr;
        // Pointers moved on a block at a time, so that the loads need no index register.
        const std::uint8_t* At[2 * R + 1];
        for (int I = 0; I <= 2 * R; ++I) At[I] = Rows[I];
        const auto Block = [&](int X, bool Overlap) AVX2_BLOCK {
            __m256i Advance;
            const __m256i New = BlockFixed<R, Moore, Exact, Small>(At, D, Advance);
            if (Out != nullptr) _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + X), New);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(Padded + X), New);
            if constexpr (Kind != PaintKind::None) Paint.Paint32(Rgb + 3 * X, New);
            if constexpr (Pairs > 0) {
                if (Overlap)
                    Census.Add(_mm256_or_si256(New, Counted), _mm256_andnot_si256(Counted, Advance));
                else
                    Census.Add(New, Advance);
            }
        };
        int X = 0;
        for (; X < LastBlock; X += 32) {
            Block(X, false);
            for (const std::uint8_t*& P : At) P += 32;
        }
        for (int I = 0; I <= 2 * R; ++I) At[I] = Rows[I] + LastBlock;
        Block(LastBlock, X != LastBlock);
        PadSidesFixed<R>(Padded, W);
        if (After) FinishRow(B, Row, true, Kind != PaintKind::None, Pairs > 0);
    }
    if constexpr (Pairs > 0) Census.Finish(B, static_cast<std::uint64_t>(B.Row1 - B.Row0) * static_cast<std::uint64_t>(W));
}

// Pairs rounded up to 1, 2, 4 or 8: a pair past the last state counts nothing.
inline int PairsFor(const Band& B)
{
    const int Counted = B.StateCounts != nullptr && B.Rule->States <= 16 ? B.Rule->States - 1 : 0;
    return Counted == 0 ? 0 : Counted <= 2 ? 1 : Counted <= 4 ? 2 : Counted <= 8 ? 4 : 8;
}

template <int R, bool Moore, bool Exact, PaintKind Kind>
AVX2 void DirectRowsFixed(const Band& B, const DirectLayout& L, const Decide& D)
{
    switch (PairsFor(B)) {
    case 0:
        DirectRowsFixed<R, Moore, Exact, Kind, 0, true>(B, L, D);
        break;
    case 1:
        DirectRowsFixed<R, Moore, Exact, Kind, 1, true>(B, L, D);
        break;
    case 2:
        DirectRowsFixed<R, Moore, Exact, Kind, 2, true>(B, L, D);
        break;
    case 4:
        DirectRowsFixed<R, Moore, Exact, Kind, 4, true>(B, L, D);
        break;
    default:
        DirectRowsFixed<R, Moore, Exact, Kind, 8, true>(B, L, D);
        break;
    }
}

template <int R, bool Moore, bool Exact>
AVX2 void DirectRowsFixed(const Band& B, const DirectLayout& L, const Decide& D)
{
    const PaintKind Kind = B.Paint->Vector ? PaintKindOf(B) : PaintKind::None;
    if (B.Rule->States > 16)
        DirectRowsFixed<R, Moore, Exact, PaintKind::None, 0, false>(B, L, D);
    else if (Kind == PaintKind::Joint)
        DirectRowsFixed<R, Moore, Exact, PaintKind::Joint>(B, L, D);
    else if (Kind == PaintKind::Planes)
        DirectRowsFixed<R, Moore, Exact, PaintKind::Planes>(B, L, D);
    else
        DirectRowsFixed<R, Moore, Exact, PaintKind::None>(B, L, D);
}

template <int R, bool Moore>
AVX2 void DirectRowsFixed(const Band& B, const DirectLayout& L, const Decide& D)
{
    if (D.Exact)
        DirectRowsFixed<R, Moore, true>(B, L, D);
    else
        DirectRowsFixed<R, Moore, false>(B, L, D);
}

AVX2 void DirectRowsList(const Band& B, const DirectLayout& L, const Decide& Given)
{
    const Decide D = Given; // in registers (see DirectRowsFixed)
    const KernelRule& K = *B.Rule;
    const int Count = static_cast<int>(K.Offsets.size());
    std::vector<const std::uint8_t*> Starts(K.Offsets.size());
    std::vector<int> PerRow(static_cast<std::size_t>(2 * K.Range + 1), 0);
    for (const Offset& O : K.Offsets) {
        const int Index = O.Row + K.Range;
        ++PerRow[static_cast<std::size_t>(Index)];
    }
    const bool Wide = K.Neighbours > 255;
    for (int Row = B.Row0; Row < B.Row1; ++Row) {
        for (std::size_t I = 0; I < K.Offsets.size(); ++I) Starts[I] = SourceRow(B, Row + K.Offsets[I].Row) + K.Offsets[I].Column;
        const std::uint8_t* Self = SourceRow(B, Row);
        std::uint8_t* Out = NewCells(B, Row);
        if (Wide)
            Blocks(K.Width, Out, B.Scratch + L.Row,
                   [&](int C) AVX2 { return BlockWide(Self, Starts.data(), PerRow.data(), 2 * K.Range + 1, C, D); });
        else
            Blocks(K.Width, Out, B.Scratch + L.Row, [&](int C) AVX2 { return BlockList(Self, Starts.data(), Count, C, D); });
        CopyToPadded(B, Row);
        FinishRow(B, Row, true);
    }
}

AVX2 Decide DecideFor(const KernelRule& K)
{
    Decide D{};
    D.Last = _mm256_set1_epi8(static_cast<char>(K.States - 1));
    alignas(16) std::uint8_t Next[16] = {};
    for (int S = 0; S < 16 && S < K.States; ++S) Next[S] = static_cast<std::uint8_t>((S + 1) % K.States);
    D.Next = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(Next)));
    D.Target = _mm256_set1_epi8(static_cast<char>(std::min(K.Target, 255)));
    D.MinusTarget = _mm256_sub_epi8(_mm256_setzero_si256(), D.Target);
    D.Target16 = _mm256_set1_epi16(static_cast<short>(K.Target));
    D.Exact = K.Exact;
    return D;
}

AVX2 void DirectRowsAvx2(const Band& B, const DirectLayout& L)
{
    const KernelRule& K = *B.Rule;
    const Decide D = DecideFor(K);
    if (K.Moore && K.Range == 1)
        DirectRowsFixed<1, true>(B, L, D);
    else if (K.Moore && K.Range == 2)
        DirectRowsFixed<2, true>(B, L, D);
    else if (!K.Moore && K.Range == 1)
        DirectRowsFixed<1, false>(B, L, D);
    else if (!K.Moore && K.Range == 2)
        DirectRowsFixed<2, false>(B, L, D);
    else
        DirectRowsList(B, L, D);
}

// ------------------------------------------------------------------ AVX-512BW, 64 cells a step
// For the fixed neighbourhoods of at most 16 states on rows of at least 64 cells: each offset
// compares into a mask that adds one to the count where it is set.
struct Decide512 {
    __m512i Next;
    __m512i Target;
    Decide Narrow; // for a 32-cell block at the end of a row
};

// Count + One where Where is set, in place: written as the intrinsic, GCC 12 merges into a copy
// of the count and moves it back, a third more instructions in the block.
AVX512_BLOCK inline void AddWhere(__m512i& Count, __mmask64 Where, __m512i One)
{
    __asm__("vpaddb %2, %0, %0%{%1%}" : "+v"(Count) : "Yk"(Where), "v"(One));
}

// Halves: counted as two 32-cell halves by AVX2's compares and adds, for processors that run a
// 512-bit operation as two 256-bit ones, where a compare into a mask and a masked add measured
// slower than the halves' compares and adds; painting and the census still take the whole block.
template <int R, bool Moore, bool Exact, bool Halves>
AVX512_BLOCK inline __m512i Block512(const std::uint8_t* const* At, const Decide512& D, __mmask64& Advance)
{
    if constexpr (Halves) {
        __m256i AdvanceLow, AdvanceHigh;
        const __m512i Low = _mm512_castsi256_si512(BlockFixed<R, Moore, Exact, true>(At, D.Narrow, AdvanceLow));
        const __m256i High = BlockFixed<R, Moore, Exact, true>(At, D.Narrow, AdvanceHigh, 32);
        Advance = static_cast<__mmask64>(static_cast<std::uint32_t>(_mm256_movemask_epi8(AdvanceLow))) |
                  static_cast<__mmask64>(static_cast<std::uint32_t>(_mm256_movemask_epi8(AdvanceHigh))) << 32;
        // (The merging form: GCC 12's plain insert warns about its own undefined input.)
        return _mm512_mask_inserti64x4(Low, 0xFF, Low, High, 1);
    }
    const __m512i S = _mm512_loadu_si512(At[R]);
    const __m512i N = _mm512_shuffle_epi8(D.Next, S);
    const __m512i One = _mm512_set1_epi8(1);
    // Two counts, so that the masked adds form two chains rather than one.
    __m512i Count[2] = {_mm512_setzero_si512(), _mm512_setzero_si512()};
    int Seen = 0;
#pragma GCC unroll 5
    for (int I = 0; I <= 2 * R; ++I)
#pragma GCC unroll 5
        for (int Dc = -R; Dc <= R; ++Dc) {
            const int Dr = I - R;
            const bool Inside = Moore ? true : (Dr < 0 ? -Dr : Dr) + (Dc < 0 ? -Dc : Dc) <= R;
            if ((Dr != 0 || Dc != 0) && Inside) {
                AddWhere(Count[Seen++ % 2], _mm512_cmpeq_epi8_mask(_mm512_loadu_si512(At[I] + Dc), N), One);
            }
        }
    const __m512i Total = _mm512_add_epi8(Count[0], Count[1]);
    Advance = Exact ? _mm512_cmpeq_epi8_mask(Total, D.Target) : _mm512_cmpge_epu8_mask(Total, D.Target);
    return _mm512_mask_blend_epi8(Advance, S, N);
}

// (GCC 12's broadcasts and reductions of 512-bit vectors warn about their own undefined inputs.)
AVX512 inline __m512i InEveryLane(__m128i Lane)
{
    alignas(64) __m128i Lanes[4] = {Lane, Lane, Lane, Lane};
    return _mm512_load_si512(Lanes);
}

AVX512 inline std::uint64_t Total512(__m512i V)
{
    alignas(64) std::uint64_t Parts[8];
    _mm512_store_si512(Parts, V);
    std::uint64_t Sum = 0;
    for (const std::uint64_t Part : Parts) Sum += Part;
    return Sum;
}

// InlineCensus for 64-cell blocks: the advance masks' set bits are the changed cells.
template <int Pairs>
struct InlineCensus512 {
    __m512i Table[std::max(Pairs, 1)];
    __m512i Packed[std::max(Pairs, 1)];
    __m512i Low[std::max(Pairs, 1)];
    __m512i Whole[std::max(Pairs, 1)];
    std::uint64_t Changed = 0; // counted from the advance masks on the scalar ports, which the
                               // 64-cell blocks leave idle (a masked add costs a vector port)
    int Blocks = 0;

    AVX512 explicit InlineCensus512(int States)
    {
        for (int P = 0; P < Pairs; ++P) {
            Table[P] = InEveryLane(PairTable(States, P));
            Packed[P] = Low[P] = Whole[P] = _mm512_setzero_si512();
        }
    }

    AVX512_BLOCK inline void Add(__m512i Index, __mmask64 Advance)
    {
#pragma GCC unroll 8
        for (int P = 0; P < Pairs; ++P) Packed[P] = _mm512_add_epi8(Packed[P], _mm512_shuffle_epi8(Table[P], Index));
        Changed += static_cast<std::uint64_t>(__builtin_popcountll(Advance));
        if (++Blocks == 15) Flush();
    }

    AVX512 inline void Flush()
    {
        const __m512i Zero = _mm512_setzero_si512();
        for (int P = 0; P < Pairs; ++P) {
            Low[P] = _mm512_add_epi64(Low[P], _mm512_sad_epu8(_mm512_and_si512(Packed[P], _mm512_set1_epi8(0x0F)), Zero));
            Whole[P] = _mm512_add_epi64(Whole[P], _mm512_sad_epu8(Packed[P], Zero));
            Packed[P] = Zero;
        }
        Blocks = 0;
    }

    AVX512 void Finish(const Band& B, std::uint64_t Cells)
    {
        Flush();
        std::uint64_t Lows[std::max(Pairs, 1)], Wholes[std::max(Pairs, 1)];
        for (int P = 0; P < Pairs; ++P) {
            Lows[P] = Total512(Low[P]);
            Wholes[P] = Total512(Whole[P]);
        }
        AddPairs(B, Cells, Pairs, Lows, Wholes, Changed);
    }
};

template <int R, bool Moore, bool Exact, PaintKind Kind, int Pairs, bool Permute, bool Halves>
AVX512 void DirectRows512(const Band& B, const Decide512& Given)
{
    const Decide512 D = Given; // in registers (see DirectRowsFixed)
    const KernelRule& K = *B.Rule;
    const int W = K.Width;
    if (Kind != PaintKind::None && B.Rgb == nullptr) return; // a kind is chosen only for a picture
    const Painter512<Kind, Permute> Paint(*B.Paint);
    const Painter<Kind> PaintNarrow(*B.Paint);
    InlineCensus512<Pairs> Census(K.States);
    // A row ends with a 32-cell block when the cells after its whole 64-cell blocks fit one,
    // else with a 64-cell block; either overlaps the block before, whose cells its first lanes
    // repeat and the census has counted.
    const int Tail = W % 64;
    const bool NarrowTail = Tail != 0 && Tail <= 32;
    const int Repeated = Tail == 0 ? 0 : (NarrowTail ? 32 : 64) - Tail;
    const __mmask64 CountedMask = Repeated == 0 ? 0 : ~std::uint64_t{0} >> (64 - Repeated);
    const __m512i Counted = _mm512_movm_epi8(CountedMask);
    const __m256i Lane = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                          27, 28, 29, 30, 31);
    const __m256i CountedNarrow = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(NarrowTail ? Repeated : 0)), Lane);
    const __m512i PastRow = _mm512_movm_epi8(~std::uint64_t{0} << 32); // the upper half of a 32-cell block's index
    for (int Row = B.Row0; Row < B.Row1; ++Row) {
        const std::uint8_t* Rows[2 * R + 1];
        for (int I = 0; I <= 2 * R; ++I) Rows[I] = SourceRow(B, Row - R + I);
        // Null in an engine's run, which keeps only the padded grids.
        std::uint8_t* const Out = B.Dst != nullptr ? NewCells(B, Row) : nullptr;
        std::uint8_t* const Padded = B.PaddedDst + static_cast<std::ptrdiff_t>(Row) * static_cast<std::ptrdiff_t>(B.PaddedStride);
        std::uint8_t* const Rgb =
            Kind != PaintKind::None ? B.Rgb + 3 * static_cast<std::size_t>(Row) * static_cast<std::size_t>(W) : nullptr;
        const std::uint8_t* At[2 * R + 1];
        for (int I = 0; I <= 2 * R; ++I) At[I] = Rows[I];
        const auto Block = [&](int X, bool Overlap) AVX512_BLOCK {
            __mmask64 Advance;
            const __m512i New = Block512<R, Moore, Exact, Halves>(At, D, Advance);
            if (Out != nullptr) _mm512_storeu_si512(Out + X, New);
            _mm512_storeu_si512(Padded + X, New);
            if constexpr (Kind != PaintKind::None) Paint.Paint64(Rgb + 3 * X, New);
            if constexpr (Pairs > 0) {
                if (Overlap)
                    Census.Add(_mm512_or_si512(New, Counted), Advance & ~CountedMask);
                else
                    Census.Add(New, Advance);
            }
        };
        int X = 0;
        for (; X + 64 <= W; X += 64) {
            Block(X, false);
            for (const std::uint8_t*& P : At) P += 64;
        }
        if (NarrowTail) {
            X = W - 32;
            for (int I = 0; I <= 2 * R; ++I) At[I] = Rows[I] + X;
            __m256i Advance;
            const __m256i New = BlockFixed<R, Moore, Exact, true>(At, D.Narrow, Advance);
            if (Out != nullptr) _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + X), New);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(Padded + X), New);
            if constexpr (Kind != PaintKind::None) PaintNarrow.Paint32(Rgb + 3 * X, New);
            if constexpr (Pairs > 0) {
                // The upper half of the index is past the row: all set, it counts nothing.
                const auto Changed = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_andnot_si256(CountedNarrow, Advance)));
                // (The merging form: GCC 12's plain insert warns about its own undefined input.)
                Census.Add(_mm512_mask_inserti64x4(PastRow, 0xFF, PastRow, _mm256_or_si256(New, CountedNarrow), 0), Changed);
            }
        } else if (Tail != 0) {
            for (int I = 0; I <= 2 * R; ++I) At[I] = Rows[I] + W - 64;
            Block(W - 64, true);
        }
        PadSidesFixed<R>(Padded, W);
    }
    if constexpr (Pairs > 0) Census.Finish(B, static_cast<std::uint64_t>(B.Row1 - B.Row0) * static_cast<std::uint64_t>(W));
}

template <int R, bool Moore, bool Exact, PaintKind Kind, bool Permute = false, bool Halves = false>
AVX512 void DirectRows512(const Band& B, const Decide512& D)
{
    switch (PairsFor(B)) {
    case 0:
        DirectRows512<R, Moore, Exact, Kind, 0, Permute, Halves>(B, D);
        break;
    case 1:
        DirectRows512<R, Moore, Exact, Kind, 1, Permute, Halves>(B, D);
        break;
    case 2:
        DirectRows512<R, Moore, Exact, Kind, 2, Permute, Halves>(B, D);
        break;
    case 4:
        DirectRows512<R, Moore, Exact, Kind, 4, Permute, Halves>(B, D);
        break;
    default:
        DirectRows512<R, Moore, Exact, Kind, 8, Permute, Halves>(B, D);
        break;
    }
}

template <int R, bool Moore, bool Exact>
AVX512 void DirectRows512(const Band& B, const Decide512& D)
{
    const PaintKind Kind = PaintKindOf(B);
    // Halves are taken only with VBMI (every processor that halves 512-bit operations has it,
    // Zen 4), so they are built with its painting only.
    if (B.CountHalves) {
        if (Kind == PaintKind::Joint)
            DirectRows512<R, Moore, Exact, PaintKind::Joint, true, true>(B, D);
        else if (Kind == PaintKind::Planes)
            DirectRows512<R, Moore, Exact, PaintKind::Planes, true, true>(B, D);
        else
            DirectRows512<R, Moore, Exact, PaintKind::None, false, true>(B, D);
        return;
    }
    if (Kind == PaintKind::Joint && B.PaintPermuted)
        DirectRows512<R, Moore, Exact, PaintKind::Joint, true>(B, D);
    else if (Kind == PaintKind::Joint)
        DirectRows512<R, Moore, Exact, PaintKind::Joint>(B, D);
    else if (Kind == PaintKind::Planes && B.PaintPermuted)
        DirectRows512<R, Moore, Exact, PaintKind::Planes, true>(B, D);
    else if (Kind == PaintKind::Planes)
        DirectRows512<R, Moore, Exact, PaintKind::Planes>(B, D);
    else
        DirectRows512<R, Moore, Exact, PaintKind::None>(B, D);
}

template <int R, bool Moore>
AVX512 void DirectRows512(const Band& B, const Decide512& D)
{
    if (B.Rule->Exact)
        DirectRows512<R, Moore, true>(B, D);
    else
        DirectRows512<R, Moore, false>(B, D);
}

// Rules and rows the 64-cell blocks take: the fixed neighbourhoods, states below 16 (one
// shuffle for the successor, vector painting and census), rows of a block or more.
bool Fits512(const KernelRule& K)
{
    return K.States <= 16 && K.Width >= 64 && K.Range <= 2;
}

AVX512 void DirectRowsAvx512(const Band& B)
{
    const KernelRule& K = *B.Rule;
    Decide512 D{};
    alignas(16) std::uint8_t Next[16] = {};
    for (int S = 0; S < K.States; ++S) Next[S] = static_cast<std::uint8_t>((S + 1) % K.States);
    D.Next = InEveryLane(_mm_load_si128(reinterpret_cast<const __m128i*>(Next)));
    D.Target = _mm512_set1_epi8(static_cast<char>(std::min(K.Target, 255)));
    D.Narrow = DecideFor(K);
    if (K.Moore && K.Range == 1)
        DirectRows512<1, true>(B, D);
    else if (K.Moore)
        DirectRows512<2, true>(B, D);
    else if (K.Range == 1)
        DirectRows512<1, false>(B, D);
    else
        DirectRows512<2, false>(B, D);
}

} // namespace

std::size_t DirectScratchBytes(const KernelRule& K)
{
    return LayoutOf(K).Total;
}

void DirectBand(const Band& B, bool Avx2, bool Avx512)
{
    const DirectLayout L = LayoutOf(*B.Rule);
    if (Avx512 && Fits512(*B.Rule))
        DirectRowsAvx512(B);
    else if (Avx2)
        DirectRowsAvx2(B, L);
    else
        DirectRowsBaseline(B, L);
}

} // namespace family::detail
