// SPDX-License-Identifier: MIT
// Padding rows with their wrap, the uniform rules, and what follows each new row: painting and
// the census.
#include "family/kernels.h"

#include "family/paint_avx2.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>
#include <type_traits>
#include <utility>

namespace family::detail {

void PadRow(const KernelRule& K, const std::uint8_t* Src, int Row, int Pad, std::uint8_t* Out)
{
    const int W = K.Width;
    const std::uint8_t* In = Src + static_cast<std::size_t>(WrapIndex(Row, K.Height)) * static_cast<std::size_t>(W);
    if (Pad <= W) {
        std::memcpy(Out, In + W - Pad, static_cast<std::size_t>(Pad));
        std::memcpy(Out + Pad, In, static_cast<std::size_t>(W));
        std::memcpy(Out + Pad + W, In, static_cast<std::size_t>(Pad));
    } else {
        for (int X = 0; X < W + 2 * Pad; ++X) Out[X] = In[WrapIndex(X - Pad, W)];
    }
}

namespace {

// Columns left of cell 0: the range, rounded up to keep column 0 aligned for 64-cell blocks.
std::size_t PaddedLeadFor(const KernelRule& K)
{
    return RoundUp(static_cast<std::size_t>(K.Range), 64);
}

} // namespace

std::size_t PaddedStrideFor(const KernelRule& K)
{
    // A block never starts past the row's last whole block, except in a row narrower than one.
    return RoundUp(PaddedLeadFor(K) + static_cast<std::size_t>(std::max(K.Width, 64)) + static_cast<std::size_t>(K.Range), 64);
}

std::size_t PaddedBytesFor(const KernelRule& K)
{
    return PaddedStrideFor(K) * (static_cast<std::size_t>(K.Height) + 2 * static_cast<std::size_t>(K.Range)) + 64;
}

std::uint8_t* PaddedOrigin(const KernelRule& K, std::uint8_t* Storage)
{
    const auto Misalign = reinterpret_cast<std::uintptr_t>(Storage) % 64;
    return Storage + (Misalign == 0 ? 0 : 64 - Misalign) + static_cast<std::size_t>(K.Range) * PaddedStrideFor(K) + PaddedLeadFor(K);
}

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
    for (int X = 1; X <= Pad; ++X) {
        Row[-X] = Row[WrapIndex(-X, W)];
        Row[W - 1 + X] = Row[WrapIndex(W - 1 + X, W)];
    }
}

void PadTopAndBottom(const KernelRule& K, std::uint8_t* Origin)
{
    const auto Stride = static_cast<std::ptrdiff_t>(PaddedStrideFor(K));
    const auto Lead = static_cast<std::ptrdiff_t>(PaddedLeadFor(K));
    const auto Row = [&](int R) { return Origin + R * Stride - Lead; };
    for (int R = 1; R <= K.Range; ++R) {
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
        else
            std::memcpy(Out, In, static_cast<std::size_t>(K.Width));
        FinishRow(B, Row, false);
    }
}

namespace {

#define AVX2 __attribute__((target("avx2")))

void PaintRowPlain(const std::uint8_t* States, int From, int Width, const std::uint8_t* Palette, std::uint8_t* Out)
{
    for (int C = From; C < Width; ++C) std::memcpy(Out + 3 * C, Palette + 3 * States[C], 3);
}

template <PaintKind Kind>
AVX2 void PaintRowAvx2(const std::uint8_t* States, int Width, const Band& B, std::uint8_t* Out)
{
    const Painter<Kind> Paint(*B.Paint);
    int C = 0;
    for (; C + 32 <= Width; C += 32) Paint.Paint32(Out + 3 * C, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(States + C)));
    PaintRowPlain(States, C, Width, B.Palette, Out);
}

// Counts of states below 16 and of cells equal to Before, 32 at a time in byte counters. The
// counters live in the band's CensusLanes from row to row and are added up every 255 blocks;
// the last block of a row overlaps the one before and counts only the cells it adds.
template <int Count>
AVX2 void CountRowAvx2(const std::uint8_t* States, const std::uint8_t* Before, int Width, CensusLanes& Lanes, std::uint64_t* Counts,
                       std::uint64_t* Changed)
{
    Lanes.Used = true;
    __m256i Narrow[Count];
    for (int K = 0; K < Count; ++K) Narrow[K] = _mm256_load_si256(reinterpret_cast<const __m256i*>(Lanes.Narrow[K]));
    __m256i Same = _mm256_load_si256(reinterpret_cast<const __m256i*>(Lanes.Narrow[16]));
    const auto Block = [&](int C, __m256i Keep, auto Masked) AVX2 {
        const __m256i S = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(States + C));
        const auto Only = [&](__m256i Match) AVX2 {
            if constexpr (decltype(Masked)::value) return _mm256_and_si256(Keep, Match);
            return Match;
        };
#pragma GCC unroll 16
        for (int K = 0; K < Count; ++K)
            Narrow[K] = _mm256_sub_epi8(Narrow[K], Only(_mm256_cmpeq_epi8(S, _mm256_set1_epi8(static_cast<char>(K)))));
        const __m256i P = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Before + C));
        Same = _mm256_sub_epi8(Same, Only(_mm256_cmpeq_epi8(S, P)));
        if (++Lanes.Blocks == 255) {
            const auto Total = [](__m256i V) AVX2 {
                const __m256i Sums = _mm256_sad_epu8(V, _mm256_setzero_si256());
                return static_cast<std::uint64_t>(_mm256_extract_epi64(Sums, 0) + _mm256_extract_epi64(Sums, 1) +
                                                  _mm256_extract_epi64(Sums, 2) + _mm256_extract_epi64(Sums, 3));
            };
            for (int K = 0; K < Count; ++K) Counts[K] += Total(Narrow[K]);
            Lanes.Same += Total(Same);
            for (__m256i& V : Narrow) V = _mm256_setzero_si256();
            Same = _mm256_setzero_si256();
            Lanes.Blocks = 0;
        }
    };
    const __m256i All = _mm256_set1_epi8(-1);
    int C = 0;
    for (; C + 32 <= Width; C += 32) Block(C, All, std::false_type());
    if (C < Width && Width >= 32) {
        // Lanes 32 - (Width - C) and up are the new cells.
        const __m256i Lane = _mm256_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25,
                                              26, 27, 28, 29, 30, 31);
        const __m256i First = _mm256_set1_epi8(static_cast<char>(32 - (Width - C) - 1));
        Block(Width - 32, _mm256_cmpgt_epi8(Lane, First), std::true_type());
    } else {
        for (; C < Width; ++C) {
            ++Counts[States[C]];
            Lanes.Same += States[C] == Before[C] ? 1 : 0;
        }
    }
    *Changed += static_cast<std::uint64_t>(Width);
    for (int K = 0; K < Count; ++K) _mm256_store_si256(reinterpret_cast<__m256i*>(Lanes.Narrow[K]), Narrow[K]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(Lanes.Narrow[16]), Same);
}

template <int... Counts>
AVX2 void CountRowFor(int States, const std::uint8_t* Cells, const std::uint8_t* Before, int Width, CensusLanes& Lanes,
                      std::uint64_t* Counts_, std::uint64_t* Changed, std::integer_sequence<int, Counts...> /*unused*/)
{
    ((States == Counts + 1 ? CountRowAvx2<Counts + 1>(Cells, Before, Width, Lanes, Counts_, Changed) : void()), ...);
}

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
    T.Joint = 3 * States <= 16;
    for (int S = 0; S < States && S < 16; ++S)
        for (int Ch = 0; Ch < 3; ++Ch) {
            const std::uint8_t Value = Palette[3 * S + Ch];
            if (T.Joint && S + States * Ch < 16) T.Table[0][S + States * Ch] = Value;
            if (!T.Joint) T.Table[Ch][S] = Value;
        }
    for (int K = 0; K < 96; ++K) {
        T.Spread[K / 32][K % 32] = static_cast<std::uint8_t>(K / 3 - (K >= 48 ? 16 : 0));
        T.Channel[K / 32][K % 32] = static_cast<std::uint8_t>(K % 3);
        T.Offset[K / 32][K % 32] = static_cast<std::uint8_t>(T.Joint ? States * (K % 3) : 0);
    }
    for (int P = 0; P < 3; ++P)
        for (int B = 0; B < 64; ++B) {
            const int K = 64 * P + B;
            T.Table64[P][B] = T.Table[T.Joint ? 0 : P][B % 16];
            T.Spread64[P][B] = static_cast<std::uint8_t>(K / 3 - 16 * ((4 * P + B / 16) / 3));
            T.Gather64[P][B] = static_cast<std::uint8_t>(K / 3);
            T.Offset64[P][B] = T.Offset[0][K % 3]; // byte k % 3 of the first store has channel k % 3
            if (K % 3 == 1) T.IsGreen64[P] |= std::uint64_t{1} << B;
            if (K % 3 == 2) T.IsBlue64[P] |= std::uint64_t{1} << B;
        }
    return T;
}

void FinishRow(const Band& B, int Row, bool Avx2, bool Painted, bool Counted)
{
    const KernelRule& K = *B.Rule;
    const std::size_t At = static_cast<std::size_t>(Row) * static_cast<std::size_t>(K.Width);
    const std::uint8_t* States = B.Dst + At;
    if (B.Rgb != nullptr && !Painted) {
        if (Avx2 && B.Paint->Vector && B.Paint->Joint)
            PaintRowAvx2<PaintKind::Joint>(States, K.Width, B, B.Rgb + 3 * At);
        else if (Avx2 && B.Paint->Vector)
            PaintRowAvx2<PaintKind::Planes>(States, K.Width, B, B.Rgb + 3 * At);
        else
            PaintRowPlain(States, 0, K.Width, B.Palette, B.Rgb + 3 * At);
    }
    if (B.StateCounts != nullptr && !Counted) {
        if (Avx2 && K.States <= 16)
            CountRowFor(K.States, States, B.Src + At, K.Width, *B.Lanes, B.StateCounts, B.Changed, std::make_integer_sequence<int, 16>());
        else
            CountRowPlain(States, B.Src + At, K.Width, B.StateCounts, B.Changed);
    }
}

void FinishCensus(const Band& B)
{
    if (B.StateCounts == nullptr || !B.Lanes->Used) return;
    CensusLanes& L = *B.Lanes;
    std::uint64_t Sums[17] = {};
    for (int K = 0; K < 17; ++K)
        for (int I = 0; I < 32; ++I) Sums[K] += L.Narrow[K][I];
    for (int K = 0; K < B.Rule->States && K < 16; ++K) B.StateCounts[K] += Sums[K];
    // Changed has been given every cell counted; the cells found equal come off.
    *B.Changed -= L.Same + Sums[16];
    L = CensusLanes{};
}

} // namespace family::detail
