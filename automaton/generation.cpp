// SPDX-License-Identifier: MIT
#include "automaton/generation.h"

#include "automaton/frame.h"

#include "toolkit/core/intrinsics.h"

#include <cstring>

// The kernels read the source as bytes with the torus unrolled: two ghost cells on every side,
// so that each neighbour of a cell is a fixed offset away and rows run without a wrap test.
// Narrowing the source is also its check: a state outside 0..4 found there makes the kernel
// stop before it writes any cell whose reading meets it (stopping rows earlier is harmless),
// and the definition then redoes the pass from the first cell and fails at the right one. The
// kernels never throw (see cpu_dispatch.h): the frame is checked before.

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

// ---- AVX-512: the rule on bits. A row of 200 states is three bit planes of 256 bits (bit P of
// each state), so that one 256-bit logic instruction handles a whole row. Each source row is
// turned into planes once, already shifted by the five column offsets its readers need, and
// kept in a ring of 8 rows; a neighbour is then three loads. The count of neighbours in the
// successor state is added up bit-serially, by carry-save adders made of ternary-logic
// instructions, and compared with the threshold bit by bit.

// Immediates for vpternlog: the truth table of a function of A, B and C is that function
// applied to these.
constexpr int TA = 0xF0;
constexpr int TB = 0xCC;
constexpr int TC = 0xAA;

constexpr int PlaneShifts = 5; // column offsets -2..2
constexpr int PlaneBits = 3;   // states 0..4
constexpr int PlaneLeft = 2;   // column 0's place in a narrowed row; the ghosts of 198 and 199 are before it

struct TPlaneRing {
    // Rows[Q % 8][K][P]: bit J is bit P of the state in column J + K - 2 of source row Q.
    __m256i Rows[RingSlots][PlaneShifts][PlaneBits];
    // A source row becomes planes in three steps, each on a row that the step before finished
    // a row earlier, so that a wide load never waits on narrower stores still in flight. Row Q
    // narrowed, with its ghosts; the bytes after them only reach bits past column 199, which
    // no result keeps, and are zeroed once so that they hold no stale stack.
    alignas(64) std::uint8_t Bytes[2][Stride];
    // Row Q's planes, unshifted, as 64-bit words.
    alignas(32) std::uint64_t Words[2][PlaneBits][4];
};

// Step 1: narrows source row Q (taken round the torus); false when a state lies outside 0..4.
// Signed saturation keeps such a state outside, as in NarrowRow.
TARGET_AVX512 inline bool NarrowRowBytes(const TGrid& Src, int Q, TPlaneRing& Ring) noexcept
{
    const std::int32_t* In = Src[static_cast<std::size_t>((Q + GridSize) % GridSize)].data();
    std::uint8_t* Bytes = Ring.Bytes[Q & 1];
    __m128i Largest = _mm_setzero_si128();
    __m128i First = _mm_setzero_si128();
    __m128i Last = _mm_setzero_si128();
    for (int C = 0; C < GridSize; C += 16) {
        const int From = C + 16 <= GridSize ? C : GridSize - 16;
        const __m128i States = _mm512_cvtsepi32_epi8(_mm512_loadu_si512(In + From));
        Largest = _mm_max_epu8(Largest, States);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Bytes + PlaneLeft + From), States);
        if (C == 0) First = States;
        Last = States;
    }
    // The ghosts: columns 198 and 199 before column 0, columns 0 and 1 after column 199.
    _mm_mask_storeu_epi8(Bytes, 0x0003, _mm_srli_si128(Last, 14));
    _mm_mask_storeu_epi8(Bytes + PlaneLeft + GridSize, 0x0003, First);
    const __m128i Excess = _mm_subs_epu8(Largest, _mm_set1_epi8(StateCount - 1));
    return _mm_testz_si128(Excess, Excess) != 0;
}

// Step 2: row Q's bytes into bit planes.
TARGET_AVX512 inline void SplitRowBits(int Q, TPlaneRing& Ring) noexcept
{
    const std::uint8_t* Bytes = Ring.Bytes[Q & 1];
    auto& Words = Ring.Words[Q & 1];
    for (int W = 0; W < 4; ++W) {
        const __m512i Chunk = _mm512_load_si512(Bytes + 64 * W);
        for (int P = 0; P < PlaneBits; ++P) Words[P][W] = _mm512_test_epi8_mask(Chunk, _mm512_set1_epi8(static_cast<char>(1 << P)));
    }
}

// Step 3: row Q's planes shifted into its slot of the ring.
TARGET_AVX512 inline void ShiftRowPlanes(int Q, TPlaneRing& Ring) noexcept
{
    auto& Planes = Ring.Rows[Q & (RingSlots - 1)];
    for (int P = 0; P < PlaneBits; ++P) {
        const __m256i Plane = _mm256_load_si256(reinterpret_cast<const __m256i*>(Ring.Words[Q & 1][P]));
        const __m256i Above = _mm256_alignr_epi64(_mm256_setzero_si256(), Plane, 1); // the next word in each word's place
        Planes[0][P] = Plane;
#pragma GCC unroll 4
        for (int K = 1; K < PlaneShifts; ++K) Planes[K][P] = _mm256_or_si256(_mm256_srli_epi64(Plane, K), _mm256_slli_epi64(Above, 64 - K));
    }
}

// A carry-save adder: three bits of one weight become a bit of that weight and one of twice it.
struct TBitPair {
    __m256i Low, High;
};
TARGET_AVX512 inline TBitPair AddThree(__m256i A, __m256i B, __m256i C) noexcept
{
    return {_mm256_ternarylogic_epi64(A, B, C, TA ^ TB ^ TC), _mm256_ternarylogic_epi64(A, B, C, (TA & TB) | (TA & TC) | (TB & TC))};
}
TARGET_AVX512 inline TBitPair AddTwo(__m256i A, __m256i B) noexcept
{
    return {_mm256_xor_si256(A, B), _mm256_and_si256(A, B)};
}

// The binary count, bit by bit, of the 8 or 24 bits set in E.
TARGET_AVX512 inline void CountBits(const __m256i (&E)[8], __m256i (&Count)[5]) noexcept
{
    const TBitPair A = AddThree(E[0], E[1], E[2]);
    const TBitPair B = AddThree(E[3], E[4], E[5]);
    const TBitPair C = AddThree(A.Low, B.Low, E[6]);
    const TBitPair D = AddTwo(C.Low, E[7]);
    const TBitPair F = AddThree(A.High, B.High, C.High);
    const TBitPair G = AddTwo(F.Low, D.High);
    const TBitPair H = AddTwo(F.High, G.High);
    Count[0] = D.Low;
    Count[1] = G.Low;
    Count[2] = H.Low;
    Count[3] = H.High;
    Count[4] = _mm256_setzero_si256();
}

TARGET_AVX512 inline void CountBits(const __m256i (&E)[24], __m256i (&Count)[5]) noexcept
{
    // Weight 1: 24 bits.
    __m256i Ones[8];
    __m256i Twos[12];
    for (int I = 0; I < 8; ++I) {
        const TBitPair S = AddThree(E[3 * I], E[3 * I + 1], E[3 * I + 2]);
        Ones[I] = S.Low;
        Twos[I] = S.High;
    }
    const TBitPair O1 = AddThree(Ones[0], Ones[1], Ones[2]);
    const TBitPair O2 = AddThree(Ones[3], Ones[4], Ones[5]);
    const TBitPair O3 = AddThree(O1.Low, O2.Low, Ones[6]);
    const TBitPair O4 = AddTwo(O3.Low, Ones[7]);
    Count[0] = O4.Low;
    Twos[8] = O1.High;
    Twos[9] = O2.High;
    Twos[10] = O3.High;
    Twos[11] = O4.High;
    // Weight 2: 12 bits.
    __m256i Fours[6];
    __m256i TwosLeft[4];
    for (int I = 0; I < 4; ++I) {
        const TBitPair S = AddThree(Twos[3 * I], Twos[3 * I + 1], Twos[3 * I + 2]);
        TwosLeft[I] = S.Low;
        Fours[I] = S.High;
    }
    const TBitPair W1 = AddThree(TwosLeft[0], TwosLeft[1], TwosLeft[2]);
    const TBitPair W2 = AddTwo(W1.Low, TwosLeft[3]);
    Count[1] = W2.Low;
    Fours[4] = W1.High;
    Fours[5] = W2.High;
    // Weight 4: 6 bits.
    const TBitPair F1 = AddThree(Fours[0], Fours[1], Fours[2]);
    const TBitPair F2 = AddThree(Fours[3], Fours[4], Fours[5]);
    const TBitPair F3 = AddTwo(F1.Low, F2.Low);
    Count[2] = F3.Low;
    // Weight 8: 3 bits; at most 24 in all, so weight 16 is one bit.
    const TBitPair E1 = AddThree(F1.High, F2.High, F3.High);
    Count[3] = E1.Low;
    Count[4] = E1.High;
}

// 64 states a step: the int32 row written by widening, the frame row painted with byte permutes.
// Byte K of a 192-byte part is channel K % 3 of cell K / 3: a permute spreads each cell over its
// bytes, an add picks the channel and a shuffle looks the colour up.
struct TPaint512 {
    alignas(64) std::uint8_t Spread[3][64];
    alignas(64) std::uint8_t Channel[3][64];
};

constexpr TPaint512 MakePaint512()
{
    TPaint512 Paint{};
    for (int K = 0; K < 192; ++K) {
        Paint.Spread[K / 64][K % 64] = static_cast<std::uint8_t>(K / 3);
        Paint.Channel[K / 64][K % 64] = static_cast<std::uint8_t>(5 * (K % 3));
    }
    return Paint;
}

constexpr TPaint512 Paint512 = MakePaint512();

// Count cells, 64 or 8, from S on: their states into Out, their colours into Pixels.
template <int Count>
TARGET_AVX512 inline void StorePaint64(__m512i S, std::int32_t* Out, std::uint8_t* Pixels) noexcept
{
    if constexpr (Count == 64) {
        _mm512_storeu_si512(Out, _mm512_cvtepu8_epi32(_mm512_castsi512_si128(S)));
        _mm512_storeu_si512(Out + 16, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(S, 1)));
        _mm512_storeu_si512(Out + 32, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(S, 2)));
        _mm512_storeu_si512(Out + 48, _mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(S, 3)));
    } else {
        static_assert(Count == 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out), _mm256_cvtepu8_epi32(_mm512_castsi512_si128(S)));
    }
    const __m512i Colours = _mm512_broadcast_i32x4(_mm_load_si128(reinterpret_cast<const __m128i*>(WidePaint.Colours)));
    for (int J = 0; J < 3 * Count / 64 + (3 * Count % 64 != 0); ++J) {
        const __m512i Cells = _mm512_permutexvar_epi8(_mm512_load_si512(Paint512.Spread[J]), S);
        const __m512i Colour = _mm512_shuffle_epi8(Colours, _mm512_add_epi8(Cells, _mm512_load_si512(Paint512.Channel[J])));
        if constexpr (Count == 64)
            _mm512_storeu_si512(Pixels + 64 * J, Colour);
        else
            _mm512_mask_storeu_epi8(Pixels, (std::uint64_t{1} << (3 * Count)) - 1, Colour);
    }
}

template <int Radius>
TARGET_AVX512 bool NextGridAvx512(const TGrid& Src, TGrid& Dst, std::uint8_t* Pixels, int LineBytes, std::uint8_t Threshold) noexcept
{
    constexpr int Neighbours = (2 * Radius + 1) * (2 * Radius + 1) - 1;
    // On the stack, so that passes on other threads have their own.
    alignas(64) TPlaneRing Ring;
    std::memset(Ring.Bytes, 0, sizeof Ring.Bytes);
    // Rows -Radius .. Radius - 1 into the ring, Radius split, Radius + 1 narrowed.
    for (int Q = -Radius; Q <= Radius + 1; ++Q) {
        if (!NarrowRowBytes(Src, Q, Ring)) return false;
        if (Q <= Radius) SplitRowBits(Q, Ring);
        if (Q < Radius) ShiftRowPlanes(Q, Ring);
    }
    // Bit I of the threshold, in every lane; one that no count reaches sets bits no count has.
    const int TargetBits = Threshold & (Radius == 2 ? 31 : 15);
    __m256i Target[5];
    for (int I = 0; I < 5; ++I) Target[I] = _mm256_set1_epi8(static_cast<char>((TargetBits >> I & 1) != 0 ? -1 : 0));
    for (int R = 0; R < GridSize; ++R) {
        // Every row that row R reads is narrowed, and checked, before row R is written; so are
        // the two after them, whose planes are on their way.
        ShiftRowPlanes(R + Radius, Ring);
        if (R + Radius + 1 < GridSize + Radius) SplitRowBits(R + Radius + 1, Ring);
        if (R + Radius + 2 < GridSize + Radius && !NarrowRowBytes(Src, R + Radius + 2, Ring)) return false;
        const auto& Own = Ring.Rows[R & (RingSlots - 1)][2];
        // The successor of 0, 1, 2, 3, 4 (bits 000, 001, 010, 011, 100) is 1, 2, 3, 4, 0.
        const __m256i Next0 = _mm256_ternarylogic_epi64(Own[0], Own[1], Own[2], ~(TA | TC) & 0xFF);
        const __m256i Next1 = _mm256_xor_si256(Own[0], Own[1]);
        const __m256i Next2 = _mm256_and_si256(Own[0], Own[1]);
        __m256i Equal[Neighbours];
        int I = 0;
#pragma GCC unroll 5
        for (int DR = -Radius; DR <= Radius; ++DR) {
            const auto& Row = Ring.Rows[(R + DR) & (RingSlots - 1)];
#pragma GCC unroll 5
            for (int DC = -Radius; DC <= Radius; ++DC) {
                if (DR == 0 && DC == 0) continue;
                const auto& X = Row[DC + 2];
                const __m256i Differ = _mm256_ternarylogic_epi64(_mm256_xor_si256(X[0], Next0), X[1], Next1, TA | (TB ^ TC));
                Equal[I++] = _mm256_ternarylogic_epi64(Differ, X[2], Next2, ~(TA | (TB ^ TC)) & 0xFF);
            }
        }
        __m256i Count[5];
        CountBits(Equal, Count);
        // Set where the count differs from the threshold: those cells keep their state.
        __m256i Stay = _mm256_xor_si256(Count[0], Target[0]);
        for (int B = 1; B < 5; ++B) Stay = _mm256_ternarylogic_epi64(Stay, Count[B], Target[B], TA | (TB ^ TC));
        const __m256i New[3] = {_mm256_ternarylogic_epi64(Stay, Next0, Own[0], (TA & TC) | (~TA & TB)),
                                _mm256_ternarylogic_epi64(Stay, Next1, Own[1], (TA & TC) | (~TA & TB)),
                                _mm256_ternarylogic_epi64(Stay, Next2, Own[2], (TA & TC) | (~TA & TB))};
        alignas(32) std::uint64_t Words[PlaneBits][4];
        for (int P = 0; P < PlaneBits; ++P) _mm256_store_si256(reinterpret_cast<__m256i*>(Words[P]), New[P]);
        std::int32_t* DstRow = Dst[static_cast<std::size_t>(R)].data();
        std::uint8_t* FrameRow = Pixels + static_cast<std::ptrdiff_t>(R) * LineBytes;
        for (int W = 0; W < 4; ++W) {
            __m512i Bytes = _mm512_maskz_mov_epi8(Words[0][W], _mm512_set1_epi8(1));
            Bytes = _mm512_mask_add_epi8(Bytes, Words[1][W], Bytes, _mm512_set1_epi8(2));
            Bytes = _mm512_mask_add_epi8(Bytes, Words[2][W], Bytes, _mm512_set1_epi8(4));
            if (W < 3)
                StorePaint64<64>(Bytes, DstRow + 64 * W, FrameRow + 3 * 64 * W);
            else
                StorePaint64<GridSize - 192>(Bytes, DstRow + 192, FrameRow + 3 * 192);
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
    if (CpuLevel() >= cpuAvx512)
        return Ring24 ? NextGridAvx512<2>(Src, Dst, Pixels, LineBytes, Target) : NextGridAvx512<1>(Src, Dst, Pixels, LineBytes, Target);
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
