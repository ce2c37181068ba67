// SPDX-License-Identifier: MIT
#include "automaton/generation.h"

#include "automaton/frame.h"

#include "toolkit/core/cpu_dispatch.h"

#include <cstring>

#if CPU_DISPATCH_X86
#include <immintrin.h>
#endif

// Both kernels read the source as bytes with the torus unrolled: two ghost cells on every side,
// so that each neighbour of a cell is a fixed offset away and rows run without a wrap test.
// Narrowing the source is also its check: a state outside 0..4 found there makes the kernel
// stop before it writes any cell whose reading meets it, and the definition then fails at the
// right cell. The kernels never throw (see cpu_dispatch.h): the frame is checked before.

namespace {

constexpr int Stride = 256;

// The target count as a byte: the threshold, or 255 when no count can reach it.
std::uint8_t TargetCount(std::int32_t Threshold, bool Ring24)
{
    const int Ring = Ring24 ? 24 : 8;
    return static_cast<std::uint8_t>(Threshold >= 0 && Threshold <= Ring ? Threshold : 255);
}

// ---- Any x86-64 or other processor: plain loops for the vectoriser.

constexpr int Pad = 2;
using TPadded = std::uint8_t[GridSize + 2 * Pad][Stride];

// Copies the source into the padded bytes; false when a state lies outside 0..4.
inline bool NarrowSource(const TGrid& Src, TPadded& Padded) noexcept
{
    std::uint32_t Largest = 0;
    for (int R = 0; R < GridSize; ++R) {
        const std::int32_t* In = Src[R].data();
        std::uint8_t* Out = &Padded[R + Pad][Pad];
        for (int C = 0; C < GridSize; ++C) {
            const auto V = static_cast<std::uint32_t>(In[C]);
            Largest = V > Largest ? V : Largest;
            Out[C] = static_cast<std::uint8_t>(V);
        }
    }
    return Largest < StateCount;
}

inline void WrapPadding(TPadded& Padded) noexcept
{
    for (int R = Pad; R < GridSize + Pad; ++R) {
        std::uint8_t* Row = Padded[R];
        Row[0] = Row[GridSize];
        Row[1] = Row[GridSize + 1];
        Row[GridSize + 2] = Row[2];
        Row[GridSize + 3] = Row[3];
    }
    std::memcpy(Padded[0], Padded[GridSize], Stride);
    std::memcpy(Padded[1], Padded[GridSize + 1], Stride);
    std::memcpy(Padded[GridSize + 2], Padded[2], Stride);
    std::memcpy(Padded[GridSize + 3], Padded[3], Stride);
}

// New states of row R into Out.
template <bool Ring24>
inline void NextRow(const TPadded& Padded, int R, std::uint8_t Target, std::uint8_t* __restrict Out) noexcept
{
    const std::uint8_t* M = &Padded[R + Pad][Pad];
    const std::uint8_t* U = M - Stride;
    const std::uint8_t* D = M + Stride;
    const std::uint8_t* U2 = M - 2 * Stride;
    const std::uint8_t* D2 = M + 2 * Stride;
    for (int C = 0; C < GridSize; ++C) {
        const std::uint8_t S = M[C];
        const std::uint8_t N = S == StateCount - 1 ? 0 : static_cast<std::uint8_t>(S + 1);
        std::uint8_t K = static_cast<std::uint8_t>((M[C - 1] == N) + (M[C + 1] == N) + (U[C] == N) + (D[C] == N) + (U[C + 1] == N) +
                                                   (U[C - 1] == N) + (D[C - 1] == N) + (D[C + 1] == N));
        if constexpr (Ring24) {
            K = static_cast<std::uint8_t>(K + (M[C + 2] == N) + (M[C - 2] == N) + (U[C + 2] == N) + (U[C - 2] == N) + (D[C + 2] == N) +
                                          (D[C - 2] == N) + (D2[C] == N) + (U2[C] == N) + (D2[C - 1] == N) + (U2[C - 1] == N) +
                                          (D2[C + 1] == N) + (U2[C + 1] == N) + (D2[C + 2] == N) + (D2[C - 2] == N) + (U2[C + 2] == N) +
                                          (U2[C - 2] == N));
        }
        Out[C] = K == Target ? N : S;
    }
}

template <bool Ring24>
bool NextGridPlain(const TGrid& Src, TGrid& Dst, std::uint8_t* Pixels, int LineBytes, std::uint8_t Target) noexcept
{
    // On the stack, so that passes on other threads have their own.
    alignas(64) TPadded Padded;
    if (!NarrowSource(Src, Padded)) return false;
    WrapPadding(Padded);
    alignas(64) std::uint8_t States[GridSize];
    for (int R = 0; R < GridSize; ++R) {
        NextRow<Ring24>(Padded, R, Target, States);
        std::int32_t* DstRow = Dst[R].data();
        for (int C = 0; C < GridSize; ++C) DstRow[C] = States[C];
        PaintRow(States, Pixels + static_cast<std::ptrdiff_t>(R) * LineBytes);
    }
    return true;
}

#if CPU_DISPATCH_X86
// ---- AVX2: 32 cells a step, the source narrowed row by row just ahead of the rows it feeds.

// Each source row goes into slot Q % 8 of a ring and again into slot Q % 8 + 8, so that the rows
// of any neighbourhood lie in consecutive slots, a fixed distance apart: every neighbour is then
// one constant offset from its cell.
constexpr int RingSlots = 8;
constexpr int Left = 32; // column 0's place in a slot; the ghosts of columns 198 and 199 are before it
using TRing = std::uint8_t[2 * RingSlots][Stride];

// Blocks of 32 cells: columns 0, 32, ..., 160, and a last one at 168 that overlaps the one before.
constexpr int Blocks = 7;
constexpr int BlockColumn(int B)
{
    return B < Blocks - 1 ? 32 * B : GridSize - 32;
}

// Narrows source row Q (taken round the torus) into its two slots; false when a state lies
// outside 0..4. Signed saturation keeps such a state outside: a negative one stays negative,
// 128 or more as an unsigned byte, a large one becomes at least 5.
TARGET_AVX2 inline bool NarrowRow(const TGrid& Src, int Q, TRing& Ring) noexcept
{
    const std::int32_t* In = Src[static_cast<std::size_t>((Q + GridSize) % GridSize)].data();
    std::uint8_t* Slot = Ring[Q & (RingSlots - 1)];
    std::uint8_t* Copy = Ring[(Q & (RingSlots - 1)) + RingSlots];
    const __m256i InOrder = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7); // undoes the packs' lane interleave
    __m256i Largest = _mm256_setzero_si256();
    for (int B = 0; B < Blocks; ++B) {
        const int C = BlockColumn(B);
        const auto* P = reinterpret_cast<const __m256i*>(In + C);
        const __m256i Low = _mm256_packs_epi32(_mm256_loadu_si256(P), _mm256_loadu_si256(P + 1));
        const __m256i High = _mm256_packs_epi32(_mm256_loadu_si256(P + 2), _mm256_loadu_si256(P + 3));
        const __m256i Bytes = _mm256_packs_epi16(Low, High);
        Largest = _mm256_max_epu8(Largest, Bytes);
        const __m256i States = _mm256_permutevar8x32_epi32(Bytes, InOrder);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Slot + Left + C), States);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Copy + Left + C), States);
    }
    for (std::uint8_t* Row : {Slot, Copy}) {
        Row[Left - 2] = Row[Left + GridSize - 2];
        Row[Left - 1] = Row[Left + GridSize - 1];
        Row[Left + GridSize] = Row[Left];
        Row[Left + GridSize + 1] = Row[Left + 1];
    }
    const __m256i Excess = _mm256_subs_epu8(Largest, _mm256_set1_epi8(StateCount - 1));
    return _mm256_testz_si256(Excess, Excess) != 0;
}

// The new states of the 32 cells from Centre on, in the middle slot of their neighbourhood.
// The successor by one shuffle: the painting leaves the shuffle unit room, and the other units
// are busy counting. The count by subtracting each match's -1.
template <int Radius>
TARGET_AVX2 inline __m256i NextBlock(const std::uint8_t* Centre, __m256i Target) noexcept
{
    const __m256i S = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(Centre));
    const __m256i N = _mm256_shuffle_epi8(
        _mm256_setr_epi8(1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), S);
    __m256i Counts[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
    int Next = 0;
#pragma GCC unroll 5
    for (int DR = -Radius; DR <= Radius; ++DR)
#pragma GCC unroll 5
        for (int DC = -Radius; DC <= Radius; ++DC) {
            if (DR == 0 && DC == 0) continue;
            const auto* P = reinterpret_cast<const __m256i*>(Centre + DR * Stride + DC);
            Counts[Next] = _mm256_sub_epi8(Counts[Next], _mm256_cmpeq_epi8(_mm256_loadu_si256(P), N));
            Next ^= 1;
        }
    const __m256i Count = _mm256_add_epi8(Counts[0], Counts[1]);
    return _mm256_blendv_epi8(S, N, _mm256_cmpeq_epi8(Count, Target));
}

// The 32 states widened into the target row.
TARGET_AVX2 inline void StoreBlock(__m256i States, std::int32_t* Out) noexcept
{
    alignas(32) std::uint8_t Bytes[32];
    _mm256_store_si256(reinterpret_cast<__m256i*>(Bytes), States);
    for (int K = 0; K < 4; ++K)
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + 8 * K),
                            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(Bytes + 8 * K))));
}

// Painting 32 cells as 96 bytes in three stores. Byte K is channel K % 3 of cell K / 3: entry
// state + 5 * channel of a colour table held channel by channel. Store J takes its cells from a
// vector whose two lanes hold the right 16 cells, one shuffle spreads each cell over its bytes,
// an add picks the channel and a shuffle looks the colour up.
struct TWidePaint {
    alignas(32) std::uint8_t Colours[16];
    alignas(32) std::uint8_t Spread[3][32];
    alignas(32) std::uint8_t Channel[3][32];
};

constexpr TWidePaint MakeWidePaint()
{
    TWidePaint Paint{};
    for (int S = 0; S < StateCount; ++S) {
        Paint.Colours[S] = BlueOf[S];
        Paint.Colours[S + 5] = GreenOf[S];
        Paint.Colours[S + 10] = RedOf[S];
    }
    for (int K = 0; K < 96; ++K) {
        Paint.Spread[K / 32][K % 32] = static_cast<std::uint8_t>(K / 3 - (K >= 48 ? 16 : 0));
        Paint.Channel[K / 32][K % 32] = static_cast<std::uint8_t>(5 * (K % 3));
    }
    return Paint;
}

constexpr TWidePaint WidePaint = MakeWidePaint();

TARGET_AVX2 inline void PaintPart(std::uint8_t* Out, __m256i From, int J) noexcept
{
    const __m256i Colours = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(WidePaint.Colours)));
    const __m256i Spread = _mm256_load_si256(reinterpret_cast<const __m256i*>(WidePaint.Spread[J]));
    const __m256i Channel = _mm256_load_si256(reinterpret_cast<const __m256i*>(WidePaint.Channel[J]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + 32 * J),
                        _mm256_shuffle_epi8(Colours, _mm256_add_epi8(_mm256_shuffle_epi8(From, Spread), Channel)));
}

TARGET_AVX2 inline void PaintBlock(__m256i States, std::uint8_t* Out) noexcept
{
    PaintPart(Out, _mm256_permute4x64_epi64(States, 0x44), 0);
    PaintPart(Out, States, 1);
    PaintPart(Out, _mm256_permute4x64_epi64(States, 0xEE), 2);
}

template <int Radius>
TARGET_AVX2 bool NextGridAvx2(const TGrid& Src, TGrid& Dst, std::uint8_t* Pixels, int LineBytes, std::uint8_t Threshold) noexcept
{
    // On the stack, so that passes on other threads have their own.
    alignas(64) TRing Ring;
    for (int Q = -Radius; Q < Radius; ++Q)
        if (!NarrowRow(Src, Q, Ring)) return false;
    const __m256i Target = _mm256_set1_epi8(static_cast<char>(Threshold));
    for (int R = 0; R < GridSize; ++R) {
        // Every row that row R reads is narrowed, and checked, before row R is written.
        if (!NarrowRow(Src, R + Radius, Ring)) return false;
        const std::uint8_t* Centre = Ring[((R - Radius) & (RingSlots - 1)) + Radius] + Left;
        std::int32_t* DstRow = Dst[static_cast<std::size_t>(R)].data();
        std::uint8_t* FrameRow = Pixels + static_cast<std::ptrdiff_t>(R) * LineBytes;
        for (int B = 0; B < Blocks; ++B) {
            const int C = BlockColumn(B);
            const __m256i States = NextBlock<Radius>(Centre + C, Target);
            StoreBlock(States, DstRow + C);
            PaintBlock(States, FrameRow + 3 * C);
        }
    }
    return true;
}
#endif

// False, with Dst and Frame holding only finished cells, when the source holds a bad state.
bool FastGeneration(const TGrid& Src, TGrid& Dst, std::uint8_t* Pixels, int LineBytes, std::int32_t Threshold, bool Ring24) noexcept
{
    const std::uint8_t Target = TargetCount(Threshold, Ring24);
#if CPU_DISPATCH_X86
    if (CpuLevel() >= cpuAvx2)
        return Ring24 ? NextGridAvx2<2>(Src, Dst, Pixels, LineBytes, Target) : NextGridAvx2<1>(Src, Dst, Pixels, LineBytes, Target);
#endif
    return Ring24 ? NextGridPlain<true>(Src, Dst, Pixels, LineBytes, Target) : NextGridPlain<false>(Src, Dst, Pixels, LineBytes, Target);
}

} // namespace

void ComputeGeneration(const TGrid& Src, TGrid& Dst, TBitmap& Frame, std::int32_t Threshold, bool Connect24)
{
    CheckFrame(Frame);
    // A grid written while it is read changes under the pass; only the definition, cell by
    // cell, says what that gives.
    if (&Src == &Dst || !FastGeneration(Src, Dst, Frame.ScanLine(0), Frame.BytesPerLine(), Threshold, Connect24))
        ComputeGenerationCellByCell(Src, Dst, Frame, Threshold, Connect24);
}
