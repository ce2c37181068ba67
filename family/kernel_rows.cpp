// SPDX-License-Identifier: MIT
// Padding rows with their wrap, the uniform rules, and what follows each new row: painting and
// the census.
#include "family/kernels.h"
#include "toolkit/core/cpu_dispatch.h"

#if CPU_DISPATCH_X86
#include "family/census_avx2.h"
#include "family/paint_avx2.h"

#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace family::detail {

// Row may lie above or below the grid, since it is wrapped by the height. Out receives W + 2 Pad
// bytes, with cell 0 at Out + Pad.
void PadRow(const KernelRule& K, const std::uint8_t* Src, int Row, int Pad, std::uint8_t* Out)
{
    const int W = K.Width;
    const std::uint8_t* In = Src + static_cast<std::size_t>(WrapIndex(Row, K.Height)) * static_cast<std::size_t>(W);
    // With Pad at most W, each side is one piece of the row: for W = 5 and Pad = 2 the columns
    // written are 3 4, 0 1 2 3 4, 0 1. A wider padding would start the first copy before the row,
    // so it wraps each column on its own and may repeat the row several times.
    if (Pad <= W) {
        std::memcpy(Out, In + W - Pad, static_cast<std::size_t>(Pad));
        std::memcpy(Out + Pad, In, static_cast<std::size_t>(W));
        std::memcpy(Out + Pad + W, In, static_cast<std::size_t>(Pad));
    } else {
        for (int X = 0; X < W + 2 * Pad; ++X) Out[X] = In[WrapIndex(X - Pad, W)];
    }
}

namespace {

// Room left of cell 0 for either placement of column 0 (see KernelRule::WideAligned).
std::size_t PaddedRoomFor(const KernelRule& K)
{
    return RoundUp(static_cast<std::size_t>(K.Range), 64);
}

// Columns left of cell 0: at least the range, column 0 placed as the kernels want it.
std::size_t PaddedLeadFor(const KernelRule& K)
{
    const auto R = static_cast<std::size_t>(K.Range);
    // Both placements leave at least R columns. Relative to a 64-byte boundary, column 0 lies on
    // it when WideAligned and 32 bytes past it otherwise: for R = 10 the lead is 64 or 32.
    return K.WideAligned ? RoundUp(R, 64) : RoundUp(R + 32, 64) - 32;
}

} // namespace

// A whole number of 64-byte blocks, so every row has column 0 at the same alignment as the first.
// For R = 10 and W = 100: 64 + 100 + 10 = 174, rounded up to 192.
std::size_t PaddedStrideFor(const KernelRule& K)
{
    // A block never starts past the row's last whole block, except in a row narrower than one.
    return RoundUp(PaddedRoomFor(K) + static_cast<std::size_t>(std::max(K.Width, 64)) + static_cast<std::size_t>(K.Range), 64);
}

// Room for the grid's rows and R more above and below; the last 64 bytes pay for PaddedOrigin
// moving the start up to a boundary.
std::size_t PaddedBytesFor(const KernelRule& K)
{
    return PaddedStrideFor(K) * (static_cast<std::size_t>(K.Height) + 2 * static_cast<std::size_t>(K.Range)) + 64;
}

// The address of cell (0, 0), not of the storage: R padding rows lie before it, and the lead of
// its own row. The stride, lead and byte count all come from the same rule, so Storage must have
// been sized by PaddedBytesFor with that rule.
std::uint8_t* PaddedOrigin(const KernelRule& K, std::uint8_t* Storage)
{
    const auto Misalign = reinterpret_cast<std::uintptr_t>(Storage) % 64;
    return Storage + (Misalign == 0 ? 0 : 64 - Misalign) + static_cast<std::size_t>(K.Range) * PaddedStrideFor(K) + PaddedLeadFor(K);
}

// Works in place: the row's W cells must already be written. On either path the sources are those
// cells and never the padding being filled.
void PadSides(const KernelRule& K, std::uint8_t* Row, int Pad)
{
    const int W = K.Width;
    if (Pad <= W) { // no division on the common path: it runs for every row of every step
        for (int X = 1; X <= Pad; ++X) {
            Row[-X] = Row[W - X];
            Row[W - 1 + X] = Row[X - 1];
        }
        return;
    }
    // For W = 3 and Pad = 5, column -4 takes cell 2 and column 7 takes cell 1.
    for (int X = 1; X <= Pad; ++X) {
        Row[-X] = Row[WrapIndex(-X, W)];
        Row[W - 1 + X] = Row[WrapIndex(W - 1 + X, W)];
    }
}

// Copies whole strides, side padding included, which is what fills the corners. The sides of every
// grid row must therefore be padded first, as PadGrid does.
void PadTopAndBottom(const KernelRule& K, std::uint8_t* Origin)
{
    const auto Stride = static_cast<std::ptrdiff_t>(PaddedStrideFor(K));
    const auto Lead = static_cast<std::ptrdiff_t>(PaddedLeadFor(K));
    // The start of a row's stride, Lead bytes before its column 0; R may be negative for the rows
    // above the grid.
    const auto Row = [&](int R) { return Origin + R * Stride - Lead; };
    for (int R = 1; R <= K.Range; ++R) {
        // The source is wrapped into the grid, so a grid of fewer rows than the range still copies
        // from real rows and not from padding. With a height of 4, row -1 comes from row 3 and row
        // 4 from row 0.
        std::memcpy(Row(-R), Row(WrapIndex(-R, K.Height)), static_cast<std::size_t>(Stride));
        std::memcpy(Row(K.Height - 1 + R), Row(WrapIndex(K.Height - 1 + R, K.Height)), static_cast<std::size_t>(Stride));
    }
}

void PadGrid(const KernelRule& K, const std::uint8_t* Src, std::uint8_t* Origin)
{
    const std::size_t Stride = PaddedStrideFor(K);
    for (int R = 0; R < K.Height; ++R) {
        std::uint8_t* Row = Origin + static_cast<std::size_t>(R) * Stride;
        std::memcpy(Row, Src + static_cast<std::size_t>(R) * static_cast<std::size_t>(K.Width), static_cast<std::size_t>(K.Width));
        PadSides(K, Row, K.Range);
    }
    PadTopAndBottom(K, Origin);
}

// New rows that need no neighbour counts. With 4 states, Advance turns 0 1 2 3 into 1 2 3 0;
// without it, Gh gives 0 2 3 0, as state 0 alone waits for its neighbours, and other rules leave
// the row as it was.
void UniformBand(const Band& B, bool Advance)
{
    const KernelRule& K = *B.Rule;
    const auto Last = static_cast<std::uint8_t>(K.States - 1);
    for (int Row = B.Row0; Row < B.Row1; ++Row) {
        const std::size_t At = static_cast<std::size_t>(Row) * static_cast<std::size_t>(K.Width);
        const std::uint8_t* In = B.Src + At;
        std::uint8_t* Out = B.Dst + At;
        if (Advance)
            for (int C = 0; C < K.Width; ++C) Out[C] = In[C] == Last ? 0 : static_cast<std::uint8_t>(In[C] + 1);
        else if (K.Gh)
            for (int C = 0; C < K.Width; ++C) Out[C] = In[C] == 0 ? 0 : In[C] == Last ? 0 : static_cast<std::uint8_t>(In[C] + 1);
        else
            std::memcpy(Out, In, static_cast<std::size_t>(K.Width));
        // Comes after the row is written, since painting and the census read the new cells.
        FinishRow(B, Row, false);
    }
}

namespace {

void PaintRowPlain(const std::uint8_t* States, int From, int Width, const std::uint8_t* Palette, std::uint8_t* Out)
{
    for (int C = From; C < Width; ++C) std::memcpy(Out + 3 * C, Palette + 3 * States[C], 3);
}

#if CPU_DISPATCH_X86
#define AVX2 ZORVELLA_TARGET_AVX2
#define AVX512 ZORVELLA_TARGET_AVX512BW

// A row at least a block wide ends with a block overlapping the one before: its cells are
// painted twice, the same.
template <PaintKind Kind>
AVX2 void PaintRowAvx2(const std::uint8_t* States, int Width, const Band& B, std::uint8_t* Out)
{
    // A narrower row has no room for the overlapping last block: Width - 32 would be negative.
    if (Width < 32) return PaintRowPlain(States, 0, Width, B.Palette, Out);
    const Painter<Kind> Paint(*B.Paint);
    for (int C = 0; C < Width; C += 32) {
        // For a width of 70 the blocks start at 0, 32 and 38, so no load runs past the row.
        const int At = std::min(C, Width - 32);
        Paint.Paint32(Out + 3 * At, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(States + At)));
    }
}

template <PaintKind Kind, bool Permute>
AVX512 void PaintRow512(const std::uint8_t* States, int Width, const Band& B, std::uint8_t* Out)
{
    // Falls back by width: under 64 cells to the 32-cell blocks, and from there under 32 to the
    // plain loop.
    if (Width < 64) return PaintRowAvx2<Kind>(States, Width, B, Out);
    const Painter512<Kind, Permute> Paint(*B.Paint);
    for (int C = 0; C < Width; C += 64) {
        const int At = std::min(C, Width - 64);
        Paint.Paint64(Out + 3 * At, _mm512_loadu_si512(States + At));
    }
}

template <PaintKind Kind>
AVX2 void PaintRowVector(const std::uint8_t* States, int Width, const Band& B, std::uint8_t* Out)
{
    // The flags are turned into template arguments here, once a row, so the block loops don't test
    // them. PaintPermuted matters only together with PaintWide.
    if (B.PaintWide && B.PaintPermuted)
        PaintRow512<Kind, true>(States, Width, B, Out);
    else if (B.PaintWide)
        PaintRow512<Kind, false>(States, Width, B, Out);
    else
        PaintRowAvx2<Kind>(States, Width, B, Out);
}

// Counts of states below 16 and of cells equal to Before, 32 at a time, Pairs pairs of states
// (see census_avx2.h) in byte counters. The nibbles fill after 15 blocks: the counters are then
// added into the 64-bit lanes of Low and Whole (the high nibbles are the difference, sixteen
// times over). The counters live in the band's CensusLanes from row to row; the last block of a
// row overlaps the one before and counts only the cells it adds.
template <int Pairs>
AVX2 void CountRowAvx2(int States, const std::uint8_t* Cells, const std::uint8_t* Before, int Width, CensusLanes& L, std::uint64_t* Counts,
                       std::uint64_t* Changed)
{
    // Tells FinishCensus that counts are waiting in the lanes.
    L.Used = true;
    __m256i Table[Pairs], Packed[Pairs];
    for (int P = 0; P < Pairs; ++P) {
        Table[P] = _mm256_broadcastsi128_si256(PairTable(States, P));
        Packed[P] = _mm256_load_si256(reinterpret_cast<const __m256i*>(L.Pairs[P]));
    }
    __m256i Same = _mm256_load_si256(reinterpret_cast<const __m256i*>(L.Same));
    const auto Into = [](std::uint64_t* Sums, __m256i Add) AVX2 {
        auto* At = reinterpret_cast<__m256i*>(Sums);
        _mm256_store_si256(At, _mm256_add_epi64(_mm256_load_si256(At), Add));
    };
    const auto Block = [&](int C, __m256i Counted) AVX2 {
        const __m256i S = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Cells + C));
        // Lanes already counted are all ones here; the top bit makes the shuffle give zero, so
        // they add to no state.
        const __m256i Index = _mm256_or_si256(S, Counted);
#pragma GCC unroll 8
        for (int P = 0; P < Pairs; ++P) Packed[P] = _mm256_add_epi8(Packed[P], _mm256_shuffle_epi8(Table[P], Index));
        const __m256i Equal = _mm256_cmpeq_epi8(S, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Before + C)));
        // An equal cell compares as -1, so subtracting adds one; lanes already counted are masked
        // out.
        Same = _mm256_sub_epi8(Same, _mm256_andnot_si256(Counted, Equal));
        // Each block adds at most one to a nibble, and a sixteenth could carry from the low nibble
        // into the high one. Blocks is kept in L because the counters outlive the row.
        if (++L.Blocks == 15) {
            const __m256i Zero = _mm256_setzero_si256();
            for (int P = 0; P < Pairs; ++P) {
                Into(L.Low[P], _mm256_sad_epu8(_mm256_and_si256(Packed[P], _mm256_set1_epi8(0x0F)), Zero));
                Into(L.Whole[P], _mm256_sad_epu8(Packed[P], Zero));
                Packed[P] = Zero;
            }
            Into(L.SameSum, _mm256_sad_epu8(Same, Zero));
            Same = Zero;
            L.Blocks = 0;
        }
    };
    const __m256i None = _mm256_setzero_si256();
    int C = 0;
    for (; C + 32 <= Width; C += 32) Block(C, None);
    if (C < Width && Width >= 32) {
        // Lanes below 32 - (Width - C) were counted with the block before.
        const __m256i Lane = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                              26, 27, 28, 29, 30, 31);
        // For a width of 70, C is 64 and the block starts at cell 38: lanes 0 to 25 are cells 38
        // to 63, already counted, and lanes 26 to 31 are the new cells 64 to 69.
        Block(Width - 32, _mm256_cmpgt_epi8(_mm256_set1_epi8(static_cast<char>(32 - (Width - C))), Lane));
        C = Width;
    }
    // Only cells counted in vectors: FinishCensus derives the last state's count from this total.
    // The loop below, reached by rows under 32 cells, adds to Counts directly, so its cells must
    // stay out.
    L.Cells += static_cast<std::uint64_t>(C);
    for (; C < Width; ++C) {
        ++Counts[Cells[C]];
        // Changed is given the whole width below, so equal cells are noted here too, for
        // FinishCensus to take off.
        L.Unchanged += Cells[C] == Before[C] ? 1 : 0;
    }
    *Changed += static_cast<std::uint64_t>(Width);
    for (int P = 0; P < Pairs; ++P) _mm256_store_si256(reinterpret_cast<__m256i*>(L.Pairs[P]), Packed[P]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(L.Same), Same);
}

AVX2 void CountRowAvx2For(int States, const std::uint8_t* Cells, const std::uint8_t* Before, int Width, CensusLanes& L,
                          std::uint64_t* Counts, std::uint64_t* Changed)
{
    // Pairs of states 0 .. States - 2, rounded up: a pair past the last state counts nothing.
    const int Pairs = States / 2;
    // Unrolled versions exist for 1, 2, 4 and 8 pairs, so 3 pairs run as 4 and 5 to 7 as 8. With 5
    // states, 2 pairs count states 0 to 3, and state 4 is what remains of the total.
    if (Pairs <= 1)
        CountRowAvx2<1>(States, Cells, Before, Width, L, Counts, Changed);
    else if (Pairs == 2)
        CountRowAvx2<2>(States, Cells, Before, Width, L, Counts, Changed);
    else if (Pairs <= 4)
        CountRowAvx2<4>(States, Cells, Before, Width, L, Counts, Changed);
    else
        CountRowAvx2<8>(States, Cells, Before, Width, L, Counts, Changed);
}
#endif // CPU_DISPATCH_X86

// Adds straight to the totals and leaves the lanes alone, so these counts need no FinishCensus.
void CountRowPlain(const std::uint8_t* States, const std::uint8_t* Before, int Width, std::uint64_t* Counts, std::uint64_t* Changed)
{
    std::uint64_t Differ = 0;
    for (int C = 0; C < Width; ++C) {
        ++Counts[States[C]];
        Differ += States[C] != Before[C] ? 1 : 0;
    }
    *Changed += Differ;
}

} // namespace

PaintTables MakePaintTables(const std::uint8_t* Palette, int States)
{
    PaintTables T{};
    T.Vector = States <= 16;
    // With at most 5 states all three channels fit one 16-byte table, channel Ch of state S at S +
    // States * Ch: for 5 states, state 2's green is entry 7. Six states would need 18 entries,
    // hence a table a channel.
    T.Joint = 3 * States <= 16;
    for (int S = 0; S < States && S < 16; ++S)
        for (int Ch = 0; Ch < 3; ++Ch) {
            const std::uint8_t Value = Palette[3 * S + Ch];
            if (T.Joint && S + States * Ch < 16) T.Table[0][S + States * Ch] = Value;
            if (!T.Joint) T.Table[Ch][S] = Value;
        }
    for (int K = 0; K < 96; ++K) {
        // Output byte K belongs to cell K / 3. The index is within a 16-byte half of the cells, so
        // from byte 48, where cell 16 starts, 16 comes off: byte 50 is cell 16, index 0, channel
        // 2.
        T.Spread[K / 32][K % 32] = static_cast<std::uint8_t>(K / 3 - (K >= 48 ? 16 : 0));
        T.Channel[K / 32][K % 32] = static_cast<std::uint8_t>(K % 3);
        T.Offset[K / 32][K % 32] = static_cast<std::uint8_t>(T.Joint ? States * (K % 3) : 0);
    }
    // Reads Table and Offset, so it must follow the loops that fill them.
    for (int P = 0; P < 3; ++P)
        for (int B = 0; B < 64; ++B) {
            const int K = 64 * P + B;
            T.Table64[P][B] = T.Table[T.Joint ? 0 : P][B % 16];
            // The subtraction leaves the cell's place in its group of 16: byte 100 is cell 33, in
            // the third group, so 33 - 32 = 1. Gather64 keeps the full 33.
            T.Spread64[P][B] = static_cast<std::uint8_t>(K / 3 - 16 * ((4 * P + B / 16) / 3));
            T.Gather64[P][B] = static_cast<std::uint8_t>(K / 3);
            T.Offset64[P][B] = T.Offset[0][K % 3]; // byte k % 3 of the first store has channel k % 3
            // Taken from K and not B, because 64 is no multiple of 3 and the channels shift from
            // store to store: the first green byte is byte 1 of store 0 but byte 0 of store 1.
            if (K % 3 == 1) T.IsGreen64[P] |= std::uint64_t{1} << B;
            if (K % 3 == 2) T.IsBlue64[P] |= std::uint64_t{1} << B;
        }
    return T;
}

// Called once a row is complete. Painted and Counted skip the work a caller has already done, and
// a null Rgb or StateCounts skips painting or the census altogether.
void FinishRow(const Band& B, int Row, bool Avx2, bool Painted, bool Counted)
{
    const KernelRule& K = *B.Rule;
    const std::size_t At = static_cast<std::size_t>(Row) * static_cast<std::size_t>(K.Width);
    const std::uint8_t* States = NewCells(B, Row);
#if !CPU_DISPATCH_X86
    static_cast<void>(Avx2);
#endif
    if (B.Rgb != nullptr && !Painted) {
#if CPU_DISPATCH_X86
        if (Avx2 && B.Paint->Vector && B.Paint->Joint)
            PaintRowVector<PaintKind::Joint>(States, K.Width, B, B.Rgb + 3 * At);
        else if (Avx2 && B.Paint->Vector)
            PaintRowVector<PaintKind::Planes>(States, K.Width, B, B.Rgb + 3 * At);
        else
#endif
            PaintRowPlain(States, 0, K.Width, B.Palette, B.Rgb + 3 * At);
    }
    if (B.StateCounts != nullptr && !Counted) {
#if CPU_DISPATCH_X86
        // On this path StateCounts and Changed are not final until FinishCensus has run after the
        // band's last row.
        if (Avx2 && K.States <= 16)
            CountRowAvx2For(K.States, States, OldCells(B, Row), K.Width, *B.Lanes, B.StateCounts, B.Changed);
        else
#endif
            CountRowPlain(States, OldCells(B, Row), K.Width, B.StateCounts, B.Changed);
    }
}

void FinishCensus(const Band& B)
{
    // Rows counted plainly are already in the totals.
    if (B.StateCounts == nullptr || !B.Lanes->Used) return;
    CensusLanes& L = *B.Lanes;
    const int States = B.Rule->States;
    std::uint64_t Others = 0;
    for (int P = 0; P < 8; ++P) {
        std::uint64_t Low = 0, Whole = 0, First = 0, Second = 0;
        for (int I = 0; I < 4; ++I) {
            Low += L.Low[P][I];
            Whole += L.Whole[P][I];
        }
        // The bytes still hold the blocks since the last flush, up to 14 of them.
        for (int I = 0; I < 32; ++I) {
            First += L.Pairs[P][I] & 0x0FU;
            Second += L.Pairs[P][I] >> 4U;
        }
        // Whole is Low plus 16 times the high nibbles' sum: a single byte 0x32 gives Low 2 and
        // Whole 50, and (50 - 2) / 16 = 3.
        const std::uint64_t Sums[2] = {Low + First, (Whole - Low) / 16 + Second};
        for (int Half = 0; Half < 2; ++Half)
            if (2 * P + Half < States - 1) {
                B.StateCounts[2 * P + Half] += Sums[Half];
                Others += Sums[Half];
            }
    }
    // The last state has no counter that is read: it gets the vector-counted cells that no other
    // state claimed.
    B.StateCounts[States - 1] += L.Cells - Others;
    // Changed has been given every cell counted; the cells found equal come off.
    std::uint64_t Same = L.Unchanged;
    // Equal cells sit in three places: Unchanged from narrow rows, the flushed sums, and the bytes
    // not yet flushed.
    for (int I = 0; I < 4; ++I) Same += L.SameSum[I];
    for (int I = 0; I < 32; ++I) Same += L.Same[I];
    *B.Changed -= Same;
    // Emptied so that the same counts can't be added a second time.
    L = CensusLanes{};
}

} // namespace family::detail
