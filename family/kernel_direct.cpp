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
#include "family/kernel_direct.h"

namespace family::detail {

namespace direct {
namespace {

// ------------------------------------------------------------------ baseline, any processor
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
        if (K.Gh && K.Exact)
            for (int C = 0; C < W; ++C) Out[C] = Self[C] != 0 || Counts[C] == Target ? Next[C] : Self[C];
        else if (K.Gh)
            for (int C = 0; C < W; ++C) Out[C] = Self[C] != 0 || Counts[C] >= Target ? Next[C] : Self[C];
        else if (K.Exact)
            for (int C = 0; C < W; ++C) Out[C] = Counts[C] == Target ? Next[C] : Self[C];
        else
            for (int C = 0; C < W; ++C) Out[C] = Counts[C] >= Target ? Next[C] : Self[C];
        CopyToPadded(B, Row);
        FinishRow(B, Row, false);
    }
}

#if CPU_DISPATCH_X86

// Any neighbourhood of at most 255 cells, from a list of where each offset's cells start.
AVX2 inline __m256i BlockList(const std::uint8_t* Self, const std::uint8_t* const* Starts, int Count, int C, const Decide& D)
{
    const __m256i S = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Self + C));
    const __m256i N = Successor(S, D, false);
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
    const __m256i N = Successor(S, D, false);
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

// Greenberg-Hastings, once a row's blocks have decided its cells in state 0 as the cyclic rule
// does: every other cell of Self takes its successor in Out. A pass over the row, for the
// neighbourhoods listed, whose blocks then carry no test for the model. Not inlined: inlined, it
// changed how the compiler laid out the listed blocks of the cyclic rules, and their speed.
AVX2 __attribute__((noinline)) void ExciteRow(const std::uint8_t* Self, int W, int States, std::uint8_t* Out)
{
    const auto Last = static_cast<std::uint8_t>(States - 1);
    const __m256i LastV = _mm256_set1_epi8(static_cast<char>(Last));
    int C = 0;
    for (; C + 32 <= W; C += 32) {
        const __m256i S = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Self + C));
        const __m256i N = _mm256_andnot_si256(_mm256_cmpeq_epi8(S, LastV), _mm256_add_epi8(S, _mm256_set1_epi8(1)));
        const __m256i Decided = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Out + C));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + C),
                            _mm256_blendv_epi8(N, Decided, _mm256_cmpeq_epi8(S, _mm256_setzero_si256())));
    }
    for (; C < W; ++C)
        if (Self[C] != 0) Out[C] = Self[C] == Last ? 0 : static_cast<std::uint8_t>(Self[C] + 1);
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

// Pairs: see InlineCensus (0 when the census is not wanted or is counted after each row).
// The neighbourhood, the painting, the census counters and the successor's way are template
// arguments, as they decide what a block holds in registers; the kind of count is not (see
// BlockFixed). Rows narrower than a block go through a block-wide buffer and are painted and
// counted after.
template <int R, bool Moore, PaintKind Kind, int Pairs, bool Small, bool Gh = false>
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
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(B.Scratch + L.Row), BlockFixed<R, Moore, Gh>(Rows, D, Small, Advance));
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
            const __m256i New = BlockFixed<R, Moore, Gh>(At, D, Small, Advance);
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

// Only the pairings of painting and census counters that rules can have: one table paints
// up to five states (at most two pairs), three tables 6 to 16 (rounded up to four or eight).
template <int R, bool Moore>
AVX2 void DirectRowsFixed(const Band& B, const DirectLayout& L, const Decide& D)
{
    const int Pairs = PairsFor(B);
    const PaintKind Kind = B.Paint->Vector ? PaintKindOf(B) : PaintKind::None;
    // Greenberg-Hastings: a template argument, as a test in every block and row slows the cyclic
    // rules' smallest measurably, but only for blocks that neither paint nor count (the rows are
    // painted and counted after).
    if (D.Gh)
        return D.Small ? DirectRowsFixed<R, Moore, PaintKind::None, 0, true, true>(B, L, D)
                       : DirectRowsFixed<R, Moore, PaintKind::None, 0, false, true>(B, L, D);
    if (!D.Small) return DirectRowsFixed<R, Moore, PaintKind::None, 0, false>(B, L, D);
    if (Kind == PaintKind::Joint) {
        if (Pairs == 0) return DirectRowsFixed<R, Moore, PaintKind::Joint, 0, true>(B, L, D);
        if (Pairs == 1) return DirectRowsFixed<R, Moore, PaintKind::Joint, 1, true>(B, L, D);
        return DirectRowsFixed<R, Moore, PaintKind::Joint, 2, true>(B, L, D);
    }
    if (Kind == PaintKind::Planes) {
        if (Pairs == 0) return DirectRowsFixed<R, Moore, PaintKind::Planes, 0, true>(B, L, D);
        if (Pairs <= 4) return DirectRowsFixed<R, Moore, PaintKind::Planes, 4, true>(B, L, D);
        return DirectRowsFixed<R, Moore, PaintKind::Planes, 8, true>(B, L, D);
    }
    switch (Pairs) {
    case 0:
        return DirectRowsFixed<R, Moore, PaintKind::None, 0, true>(B, L, D);
    case 1:
        return DirectRowsFixed<R, Moore, PaintKind::None, 1, true>(B, L, D);
    case 2:
        return DirectRowsFixed<R, Moore, PaintKind::None, 2, true>(B, L, D);
    case 4:
        return DirectRowsFixed<R, Moore, PaintKind::None, 4, true>(B, L, D);
    default:
        return DirectRowsFixed<R, Moore, PaintKind::None, 8, true>(B, L, D);
    }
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
        if (D.Gh) ExciteRow(Self, K.Width, K.States, Out);
        CopyToPadded(B, Row);
        FinishRow(B, Row, true);
    }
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

#endif // CPU_DISPATCH_X86

} // namespace
} // namespace direct

std::size_t DirectScratchBytes(const KernelRule& K)
{
    return direct::LayoutOf(K).Total;
}

void DirectBand(const Band& B, bool Avx2, bool Avx512)
{
    const direct::DirectLayout L = direct::LayoutOf(*B.Rule);
#if CPU_DISPATCH_X86
    if (Avx512 && direct::Fits512(*B.Rule)) return direct::DirectRowsAvx512(B);
    if (Avx2) return direct::DirectRowsAvx2(B, L);
#else
    static_cast<void>(Avx2);
    static_cast<void>(Avx512);
#endif
    direct::DirectRowsBaseline(B, L);
}

} // namespace family::detail
