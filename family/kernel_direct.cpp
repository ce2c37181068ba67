// SPDX-License-Identifier: MIT
// Direct counting: for each cell, every offset of the neighbourhood compared with the cell's
// successor state. The cost grows with the neighbourhood, not with the number of states.
//
// The source comes as a padded grid (see PaddedGrid in kernels.h): R rows and columns of its
// own wrap on every side, so every offset is a fixed distance away, and a torus smaller than
// the neighbourhood simply repeats: each offset still counts on its own. Each new row is
// written to Dst and to the padded destination, whose side columns are filled at once; the
// engine fills its top and bottom rows after the bands.
#include "family/kernels.h"
#include "family/paint_avx2.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>

namespace family::detail {

namespace {

#define AVX2 __attribute__((target("avx2")))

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

// Row Row of Dst, copied to the padded destination with its side columns.
void CopyToPadded(const Band& B, int Row)
{
    const KernelRule& K = *B.Rule;
    const std::uint8_t* In = B.Dst + static_cast<std::size_t>(Row) * static_cast<std::size_t>(K.Width);
    std::uint8_t* Out = B.PaddedDst + static_cast<std::ptrdiff_t>(Row) * static_cast<std::ptrdiff_t>(B.PaddedStride);
    std::memcpy(Out, In, static_cast<std::size_t>(K.Width));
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
        std::uint8_t* Out = B.Dst + static_cast<std::size_t>(Row) * static_cast<std::size_t>(W);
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
    __m256i Target; // in bytes
    __m256i Target16;
    bool Exact;
};

AVX2 inline __m256i Successor(__m256i S, const Decide& D)
{
    // s + 1, and 0 for the last state (for 256 states s + 1 wraps there by itself).
    return _mm256_andnot_si256(_mm256_cmpeq_epi8(S, D.Last), _mm256_add_epi8(S, _mm256_set1_epi8(1)));
}

AVX2 inline __m256i AdvancesBytes(__m256i Count, const Decide& D)
{
    return D.Exact ? _mm256_cmpeq_epi8(Count, D.Target) : _mm256_cmpeq_epi8(_mm256_max_epu8(Count, D.Target), Count);
}

// The Moore or von Neumann neighbourhood of a range known when compiling, fully unrolled.
// At[i] points at the block's first cell in row i of the neighbourhood.
template <int R, bool Moore, bool Exact>
AVX2 inline __m256i BlockFixed(const std::uint8_t* const* At, const Decide& D, __m256i& Advance)
{
    const __m256i S = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At[R]));
    const __m256i N = Successor(S, D);
    __m256i Count = _mm256_setzero_si256(); // minus one a match
#pragma GCC unroll 5
    for (int I = 0; I <= 2 * R; ++I)
#pragma GCC unroll 5
        for (int Dc = -R; Dc <= R; ++Dc) {
            const int Dr = I - R;
            const bool Inside = Moore ? true : (Dr < 0 ? -Dr : Dr) + (Dc < 0 ? -Dc : Dc) <= R;
            if ((Dr != 0 || Dc != 0) && Inside)
                Count = _mm256_sub_epi8(Count, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(At[I] + Dc)), N));
        }
    Advance = Exact ? _mm256_cmpeq_epi8(Count, D.Target) : _mm256_cmpeq_epi8(_mm256_max_epu8(Count, D.Target), Count);
    return _mm256_blendv_epi8(S, N, Advance);
}

// The census counted while the new states are in a register, for states below 16 and rows of
// at least a block. Two states share a byte counter, one in each nibble, through a shuffle that
// gives 1 or 16 (and 0 for any other state), so Pairs shuffles and adds count 2 x Pairs states;
// the last state is what the others leave. A cell changes exactly when it advances (its
// successor is another state), so the advance masks count the changes. Nibbles fill after 15
// blocks: the counters are then added up into 64-bit lanes.
template <int Pairs>
struct InlineCensus {
    __m256i Table[std::max(Pairs, 1)];
    __m256i Packed[std::max(Pairs, 1)];
    __m256i Low[std::max(Pairs, 1)];
    __m256i High[std::max(Pairs, 1)];
    __m256i Changed;
    __m256i ChangedSum;
    int Blocks = 0;

    AVX2 explicit InlineCensus(int States)
    {
        for (int P = 0; P < Pairs; ++P) {
            alignas(32) std::uint8_t Bytes[32] = {};
            for (int Half = 0; Half < 2; ++Half) {
                // State States - 1 is left out: it is the rest.
                if (2 * P < States - 1) Bytes[16 * Half + 2 * P] = 1;
                if (2 * P + 1 < States - 1) Bytes[16 * Half + 2 * P + 1] = 16;
            }
            Table[P] = _mm256_load_si256(reinterpret_cast<const __m256i*>(Bytes));
            Packed[P] = Low[P] = High[P] = _mm256_setzero_si256();
        }
        Changed = ChangedSum = _mm256_setzero_si256();
    }

    // Index lanes with the high bit set (cells already counted) give 0 in every shuffle.
    AVX2 inline void Add(__m256i Index, __m256i Advance)
    {
#pragma GCC unroll 8
        for (int P = 0; P < Pairs; ++P) Packed[P] = _mm256_add_epi8(Packed[P], _mm256_shuffle_epi8(Table[P], Index));
        Changed = _mm256_sub_epi8(Changed, Advance);
        if (++Blocks == 15) Flush();
    }

    AVX2 inline void Flush()
    {
        const __m256i Nibble = _mm256_set1_epi8(0x0F);
        const __m256i Zero = _mm256_setzero_si256();
        for (int P = 0; P < Pairs; ++P) {
            Low[P] = _mm256_add_epi64(Low[P], _mm256_sad_epu8(_mm256_and_si256(Packed[P], Nibble), Zero));
            High[P] = _mm256_add_epi64(High[P], _mm256_sad_epu8(_mm256_and_si256(_mm256_srli_epi16(Packed[P], 4), Nibble), Zero));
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
        const int States = B.Rule->States;
        std::uint64_t Others = 0;
        for (int P = 0; P < Pairs; ++P) {
            const std::uint64_t Sums[2] = {Total(Low[P]), Total(High[P])};
            for (int Half = 0; Half < 2; ++Half)
                if (2 * P + Half < States - 1) {
                    B.StateCounts[2 * P + Half] += Sums[Half];
                    Others += Sums[Half];
                }
        }
        B.StateCounts[States - 1] += Cells - Others;
        *B.Changed += Total(ChangedSum);
    }
};

// Any neighbourhood of at most 255 cells, from a list of where each offset's cells start.
AVX2 inline __m256i BlockList(const std::uint8_t* Self, const std::uint8_t* const* Starts, int Count, int C, const Decide& D)
{
    const __m256i S = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Self + C));
    const __m256i N = Successor(S, D);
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
    const __m256i N = Successor(S, D);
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

// Painted and counted as computed, while the new states are still in a register (Pairs: see
// InlineCensus; 0 when the census is not wanted or counted after each row).
template <int R, bool Moore, bool Exact, PaintKind Kind, int Pairs>
AVX2 void DirectRowsFixed(const Band& B, const DirectLayout& L, const Decide& D)
{
    const KernelRule& K = *B.Rule;
    const Painter<Kind> Paint(*B.Paint);
    const bool Fused = Kind != PaintKind::None && K.Width >= 32;
    InlineCensus<Pairs> Census(K.States);
    // The last block of a row overlaps the one before: its first lanes are counted already.
    const __m256i Lane = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                          27, 28, 29, 30, 31);
    const __m256i Counted = _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(K.Width >= 32 ? 32 - K.Width % 32 : 0)), Lane);
    const bool Overlap = K.Width % 32 != 0;
    for (int Row = B.Row0; Row < B.Row1; ++Row) {
        const std::uint8_t* Rows[2 * R + 1];
        for (int I = 0; I <= 2 * R; ++I) Rows[I] = SourceRow(B, Row - R + I);
        const std::size_t At = static_cast<std::size_t>(Row) * static_cast<std::size_t>(K.Width);
        std::uint8_t* Rgb = Fused ? B.Rgb + 3 * At : nullptr;
        std::uint8_t* Padded = B.PaddedDst + static_cast<std::ptrdiff_t>(Row) * static_cast<std::ptrdiff_t>(B.PaddedStride);
        if (K.Width >= 32) {
            // Pointers moved on a block at a time, so that the loads need no index register.
            const std::uint8_t* Block[2 * R + 1];
            for (int C = 0; C < K.Width; C += 32) {
                const int X = std::min(C, K.Width - 32);
                for (int I = 0; I <= 2 * R; ++I) Block[I] = C == X ? (C == 0 ? Rows[I] : Block[I] + 32) : Rows[I] + X;
                __m256i Advance;
                const __m256i New = BlockFixed<R, Moore, Exact>(Block, D, Advance);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.Dst + At + X), New);
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(Padded + X), New);
                if constexpr (Kind != PaintKind::None) Paint.Paint32(Rgb + 3 * X, New);
                if constexpr (Pairs > 0) {
                    if (Overlap && X != C)
                        Census.Add(_mm256_or_si256(New, Counted), _mm256_andnot_si256(Counted, Advance));
                    else
                        Census.Add(New, Advance);
                }
            }
            PadSides(K, Padded, R);
        } else {
            __m256i Advance;
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.Scratch + L.Row), BlockFixed<R, Moore, Exact>(Rows, D, Advance));
            std::memcpy(B.Dst + At, B.Scratch + L.Row, static_cast<std::size_t>(K.Width));
            CopyToPadded(B, Row);
        }
        FinishRow(B, Row, true, Fused, Pairs > 0);
    }
    if constexpr (Pairs > 0) Census.Finish(B, static_cast<std::uint64_t>(B.Row1 - B.Row0) * static_cast<std::uint64_t>(K.Width));
}

template <int R, bool Moore, bool Exact, PaintKind Kind>
AVX2 void DirectRowsFixed(const Band& B, const DirectLayout& L, const Decide& D)
{
    // Pairs rounded up to 1, 2, 4 or 8: a pair past the last state counts nothing.
    const int Counted = B.StateCounts != nullptr && B.Rule->States <= 16 && B.Rule->Width >= 32 ? B.Rule->States - 1 : 0;
    if (Counted == 0)
        DirectRowsFixed<R, Moore, Exact, Kind, 0>(B, L, D);
    else if (Counted <= 2)
        DirectRowsFixed<R, Moore, Exact, Kind, 1>(B, L, D);
    else if (Counted <= 4)
        DirectRowsFixed<R, Moore, Exact, Kind, 2>(B, L, D);
    else if (Counted <= 8)
        DirectRowsFixed<R, Moore, Exact, Kind, 4>(B, L, D);
    else
        DirectRowsFixed<R, Moore, Exact, Kind, 8>(B, L, D);
}

template <int R, bool Moore, bool Exact>
AVX2 void DirectRowsFixed(const Band& B, const DirectLayout& L, const Decide& D)
{
    const PaintKind Kind = B.Paint->Vector ? PaintKindOf(B) : PaintKind::None;
    if (Kind == PaintKind::Joint)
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

AVX2 void DirectRowsList(const Band& B, const DirectLayout& L, const Decide& D)
{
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
        std::uint8_t* Out = B.Dst + static_cast<std::size_t>(Row) * static_cast<std::size_t>(K.Width);
        if (Wide)
            Blocks(K.Width, Out, B.Scratch + L.Row,
                   [&](int C) AVX2 { return BlockWide(Self, Starts.data(), PerRow.data(), 2 * K.Range + 1, C, D); });
        else
            Blocks(K.Width, Out, B.Scratch + L.Row, [&](int C) AVX2 { return BlockList(Self, Starts.data(), Count, C, D); });
        CopyToPadded(B, Row);
        FinishRow(B, Row, true);
    }
}

AVX2 void DirectRowsAvx2(const Band& B, const DirectLayout& L)
{
    const KernelRule& K = *B.Rule;
    Decide D{};
    D.Last = _mm256_set1_epi8(static_cast<char>(K.States - 1));
    D.Target = _mm256_set1_epi8(static_cast<char>(std::min(K.Target, 255)));
    D.Target16 = _mm256_set1_epi16(static_cast<short>(K.Target));
    D.Exact = K.Exact;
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

} // namespace

std::size_t DirectScratchBytes(const KernelRule& K)
{
    return LayoutOf(K).Total;
}

void DirectBand(const Band& B, bool Avx2)
{
    const DirectLayout L = LayoutOf(*B.Rule);
    if (Avx2)
        DirectRowsAvx2(B, L);
    else
        DirectRowsBaseline(B, L);
}

} // namespace family::detail
