// SPDX-License-Identifier: MIT
#pragma once
// What direct counting's translation units share (kernel_direct.cpp: the baseline, AVX2 and the
// dispatch; kernel_direct512.cpp: AVX-512BW's 64-cell blocks, which end rows and count halves
// with AVX2's 32-cell blocks). Split so that the two compile in parallel.
#include "family/kernels.h"
#include "toolkit/core/cpu_dispatch.h"

#if CPU_DISPATCH_X86
#include "family/census_avx2.h"
#include "family/paint_avx2.h"

#include <immintrin.h>
#endif

#include <algorithm>
#include <cstring>

namespace family::detail::direct {

struct DirectLayout {
    std::size_t Counts; // two-byte counts of a row (the baseline path)
    std::size_t Row;    // the new states of a row narrower than a block
    std::size_t Total;
};

inline DirectLayout LayoutOf(const KernelRule& K)
{
    DirectLayout L{};
    const std::size_t Stride = RoundUp(static_cast<std::size_t>(K.Width) + 64, 64);
    L.Counts = 0;
    L.Row = L.Counts + 2 * Stride;
    L.Total = L.Row + Stride;
    return L;
}

inline const std::uint8_t* SourceRow(const Band& B, int Row)
{
    return B.PaddedSrc + static_cast<std::ptrdiff_t>(Row) * static_cast<std::ptrdiff_t>(B.PaddedStride);
}

// Row Row of the padded destination completed: copied from Dst where there is one, and its
// side columns filled.
inline void CopyToPadded(const Band& B, int Row)
{
    const KernelRule& K = *B.Rule;
    std::uint8_t* Out = B.PaddedDst + static_cast<std::ptrdiff_t>(Row) * static_cast<std::ptrdiff_t>(B.PaddedStride);
    if (B.Dst != nullptr) std::memcpy(Out, NewCells(B, Row), static_cast<std::size_t>(K.Width));
    PadSides(K, Out, K.Range);
}

#if CPU_DISPATCH_X86
#define AVX2 ZORVELLA_TARGET_AVX2
#define AVX512 ZORVELLA_TARGET_AVX512BW
// For what runs in every block: inlined, so that counters and tables stay in registers.
#define AVX2_BLOCK ZORVELLA_INLINE_AVX2
#define AVX512_BLOCK ZORVELLA_INLINE_AVX512BW

// ------------------------------------------------------------------ the blocks, 32 cells a step
struct Decide {
    __m256i Last;   // States - 1
    __m256i Next;   // the successor of each state below 16, for one shuffle
    __m256i Target; // in bytes
    __m256i Below;  // Target - 1
    __m256i Target16;
    bool Exact;
    bool Small; // the states fit a 16-entry table
    bool Gh;    // Greenberg-Hastings (see KernelRule)
};

// s + 1, and 0 for the last state: one shuffle when the states fit a 16-entry table (Small),
// else by arithmetic (for 256 states s + 1 wraps there by itself).
AVX2_BLOCK inline __m256i Successor(__m256i S, const Decide& D, bool Small)
{
    if (Small) return _mm256_shuffle_epi8(D.Next, S);
    return _mm256_andnot_si256(_mm256_cmpeq_epi8(S, D.Last), _mm256_add_epi8(S, _mm256_set1_epi8(1)));
}

AVX2_BLOCK inline __m256i AdvancesBytes(__m256i Count, const Decide& D)
{
    return D.Exact ? _mm256_cmpeq_epi8(Count, D.Target) : _mm256_cmpeq_epi8(_mm256_max_epu8(Count, D.Target), Count);
}

// The Moore or von Neumann neighbourhood of a range known when compiling, fully unrolled.
// At[i] + Offset points at the block's first cell in row i of the neighbourhood.
// Gh: Greenberg-Hastings, every cell outside state 0 advancing too.
template <int R, bool Moore, bool Gh = false>
AVX2_BLOCK inline __m256i BlockFixed(const std::uint8_t* const* At, const Decide& D, bool Small, __m256i& Advance, int Offset = 0)
{
    const __m256i S = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At[R] + Offset));
    const __m256i N = Successor(S, D, Small);
    // The matches' masks (-1 each) taken away: the count.
    __m256i Count = _mm256_setzero_si256();
#pragma GCC unroll 5
    for (int I = 0; I <= 2 * R; ++I)
#pragma GCC unroll 5
        for (int Dc = -R; Dc <= R; ++Dc) {
            const int Dr = I - R;
            const bool Inside = Moore ? true : (Dr < 0 ? -Dr : Dr) + (Dc < 0 ? -Dc : Dc) <= R;
            if ((Dr != 0 || Dc != 0) && Inside)
                Count =
                    _mm256_sub_epi8(Count, _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(At[I] + Offset + Dc)), N));
        }
    // A branch on the kind of count, the same for the whole band, rather than a template
    // argument: it costs no vector operation. Counts here stay below 128, so a signed compare
    // takes "at least".
    if (D.Exact)
        Advance = _mm256_cmpeq_epi8(Count, D.Target);
    else
        Advance = _mm256_cmpgt_epi8(Count, D.Below);
    if constexpr (Gh)
        Advance = _mm256_or_si256(Advance, _mm256_xor_si256(_mm256_cmpeq_epi8(S, _mm256_setzero_si256()), _mm256_set1_epi8(-1)));
    return _mm256_blendv_epi8(S, N, Advance);
}

// The band's census from the pairs' sums of low nibbles and of whole bytes; Cells is the
// number of cells counted.
inline void AddPairs(const Band& B, std::uint64_t Cells, int Pairs, const std::uint64_t* Lows, const std::uint64_t* Wholes,
                     std::uint64_t Changed)
{
    if (B.StateCounts == nullptr) return; // (counters are made only for a census)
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

// The side columns of a padded row at least R cells wide.
template <int R>
inline void PadSidesFixed(std::uint8_t* Row, int W)
{
    for (int X = 1; X <= R; ++X) {
        Row[-X] = Row[W - X];
        Row[W - 1 + X] = Row[X - 1];
    }
}

// Pairs rounded up to 1, 2, 4 or 8: a pair past the last state counts nothing.
inline int PairsFor(const Band& B)
{
    const int Counted = B.StateCounts != nullptr && B.Rule->States <= 16 ? B.Rule->States - 1 : 0;
    return Counted == 0 ? 0 : Counted <= 2 ? 1 : Counted <= 4 ? 2 : Counted <= 8 ? 4 : 8;
}

AVX2 inline Decide DecideFor(const KernelRule& K)
{
    Decide D{};
    D.Last = _mm256_set1_epi8(static_cast<char>(K.States - 1));
    alignas(16) std::uint8_t Next[16] = {};
    for (int S = 0; S < 16 && S < K.States; ++S) Next[S] = static_cast<std::uint8_t>((S + 1) % K.States);
    D.Next = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(Next)));
    D.Target = _mm256_set1_epi8(static_cast<char>(std::min(K.Target, 255)));
    D.Below = _mm256_set1_epi8(static_cast<char>(std::min(K.Target, 255) - 1));
    D.Target16 = _mm256_set1_epi16(static_cast<short>(K.Target));
    D.Exact = K.Exact;
    D.Small = K.States <= 16;
    D.Gh = K.Gh;
    return D;
}

// Rules and rows the 64-cell blocks take: the fixed neighbourhoods, states below 16 (one
// shuffle for the successor, vector painting and census), rows of a block or more, the cyclic
// model (Greenberg-Hastings takes AVX2's blocks and their pass after each row).
inline bool Fits512(const KernelRule& K)
{
    return K.States <= 16 && K.Width >= 64 && K.Range <= 2 && !K.Gh;
}

// In kernel_direct512.cpp.
AVX512 void DirectRowsAvx512(const Band& B);
#endif // CPU_DISPATCH_X86

} // namespace family::detail::direct
