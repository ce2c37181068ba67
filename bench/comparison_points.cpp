// SPDX-License-Identifier: MIT
#include "comparison_points.h"

#include "automaton/frame.h"

#include "toolkit/core/cpu_dispatch.h"

#if CPU_DISPATCH_X86
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>

namespace points {

namespace {

constexpr int LastState = StateCount - 1;

// Column or row i - 2 wrapped onto the torus, for i in 0 .. GridSize + 3.
constexpr std::array<std::size_t, GridSize + 4> WrapTable()
{
    std::array<std::size_t, GridSize + 4> Wrap{};
    for (int I = 0; I < GridSize + 4; ++I) Wrap[static_cast<std::size_t>(I)] = static_cast<std::size_t>((I - 2 + GridSize) % GridSize);
    return Wrap;
}
constexpr std::array<std::size_t, GridSize + 4> Wrap = WrapTable();

template <int R>
void PlainPassOf(const TGrid& Src, TGrid& Dst, TBitmap& Frame, std::int32_t Threshold)
{
    // Row or column x - R + i is Wrap[x + First + i].
    constexpr std::size_t First = 2 - R;
    constexpr std::size_t Side = 2 * R + 1;
    for (std::size_t Row = 0; Row < GridSize; ++Row) {
        std::uint8_t* Pixels = Frame.ScanLine(static_cast<int>(Row));
        for (std::size_t Col = 0; Col < GridSize; ++Col) {
            const std::int32_t S = Src[Row][Col];
            const std::int32_t Next = S == LastState ? 0 : S + 1;
            // The cell itself is never in its successor state, so the square is counted whole.
            int Count = 0;
            for (std::size_t I = 0; I < Side; ++I) {
                const auto& Line = Src[Wrap[Row + First + I]];
                for (std::size_t J = 0; J < Side; ++J) Count += Line[Wrap[Col + First + J]] == Next;
            }
            const std::int32_t New = Count == Threshold ? Next : S;
            Dst[Row][Col] = New;
            Pixels[3 * Col] = BlueOf[New];
            Pixels[3 * Col + 1] = GreenOf[New];
            Pixels[3 * Col + 2] = RedOf[New];
        }
    }
}

// ---- the byte pass

constexpr int Stride = TBytePass::Stride;

std::uint8_t* CellAt(std::uint8_t* G, int Row)
{
    return G + (Row + TBytePass::Ghost) * Stride + TBytePass::Left;
}
const std::uint8_t* CellAt(const std::uint8_t* G, int Row)
{
    return G + (Row + TBytePass::Ghost) * Stride + TBytePass::Left;
}

// The ghost columns of one row, written while the row is in the cache.
inline void WrapColumns(std::uint8_t* Line)
{
    Line[-2] = Line[GridSize - 2];
    Line[-1] = Line[GridSize - 1];
    Line[GridSize] = Line[0];
    Line[GridSize + 1] = Line[1];
}

// The ghost rows, whole padded rows (ghost columns included, so that the corners wrap too).
void WrapRows(std::uint8_t* G)
{
    constexpr int Ghost = TBytePass::Ghost;
    std::memcpy(G, G + static_cast<std::ptrdiff_t>(GridSize) * Stride, static_cast<std::size_t>(Ghost) * Stride);
    std::memcpy(G + static_cast<std::ptrdiff_t>(GridSize + Ghost) * Stride, G + static_cast<std::ptrdiff_t>(Ghost) * Stride,
                static_cast<std::size_t>(Ghost) * Stride);
}

// A state's colour as blue, green, red and a spare byte, for writing a pixel with one store.
constexpr std::array<std::array<std::uint8_t, 4>, StateCount> PackedColours()
{
    std::array<std::array<std::uint8_t, 4>, StateCount> Packed{};
    for (std::size_t S = 0; S < StateCount; ++S) Packed[S] = {BlueOf[S], GreenOf[S], RedOf[S], 0};
    return Packed;
}
constexpr std::array<std::array<std::uint8_t, 4>, StateCount> Packed = PackedColours();

// Loops over whole rows of bytes, which the compiler vectorises for the baseline.
template <int R>
void AdvancePlain(const std::uint8_t* Src, std::uint8_t* Dst, std::uint8_t* const* Frame, std::uint8_t Threshold)
{
    for (int Row = 0; Row < GridSize; ++Row) {
        const std::uint8_t* Centre = CellAt(Src, Row);
        std::uint8_t* Out = CellAt(Dst, Row);
        std::uint8_t Next[GridSize];
        std::uint8_t Count[GridSize] = {};
        for (int C = 0; C < GridSize; ++C) Next[C] = Centre[C] == LastState ? 0 : static_cast<std::uint8_t>(Centre[C] + 1);
        for (int Dr = -R; Dr <= R; ++Dr)
            for (int Dc = -R; Dc <= R; ++Dc) {
                if (Dr == 0 && Dc == 0) continue;
                const std::uint8_t* Line = Centre + Dr * Stride + Dc;
                for (int C = 0; C < GridSize; ++C) Count[C] = static_cast<std::uint8_t>(Count[C] + (Line[C] == Next[C]));
            }
        for (int C = 0; C < GridSize; ++C) Out[C] = Count[C] == Threshold ? Next[C] : Centre[C];
        WrapColumns(Out);
        std::uint8_t* Pixels = Frame[Row];
        // Four bytes a pixel, the fourth overwritten by the next pixel; the last pixel takes three.
        for (int C = 0; C < GridSize - 1; ++C) std::memcpy(Pixels + 3 * C, Packed[Out[C]].data(), 4);
        std::memcpy(Pixels + 3 * (GridSize - 1), Packed[Out[GridSize - 1]].data(), 3);
    }
}

#if CPU_DISPATCH_X86
// Painting 32 cells into 96 bytes. Byte k shows channel k % 3 of cell k / 3: entry
// 5 * (k % 3) + state of a table of the colours channel by channel. Each 32-byte store takes its
// cells from a vector whose two 16-byte lanes hold the cells its lanes show (an in-lane shuffle
// reaches only its own lane): cells 0..15 in both for the first, 0..15 and 16..31 for the second,
// 16..31 in both for the third.
struct TPaintTables {
    alignas(32) std::uint8_t Colours[32];    // the 15 entries, repeated in both lanes
    alignas(32) std::uint8_t Spread[3][32];  // the cell of byte k, within its lane's source
    alignas(32) std::uint8_t Channel[3][32]; // 5 * (k % 3)
};
constexpr TPaintTables MakePaintTables()
{
    TPaintTables T{};
    for (int Lane = 0; Lane < 2; ++Lane)
        for (int S = 0; S < StateCount; ++S) {
            T.Colours[16 * Lane + S] = BlueOf[S];
            T.Colours[16 * Lane + 5 + S] = GreenOf[S];
            T.Colours[16 * Lane + 10 + S] = RedOf[S];
        }
    for (int K = 0; K < 96; ++K) {
        const int Store = K / 32, Byte = K % 32;
        // Stores 1 (upper lane) and 2 take their cells from the upper 16.
        const int FirstCell = K < 48 ? 0 : 16;
        T.Spread[Store][Byte] = static_cast<std::uint8_t>(K / 3 - FirstCell);
        T.Channel[Store][Byte] = static_cast<std::uint8_t>(5 * (K % 3));
    }
    return T;
}
constexpr TPaintTables PaintTables = MakePaintTables();

ZORVELLA_TARGET_AVX2 inline void PaintStore(std::uint8_t* Out, __m256i From, int Store)
{
    const __m256i Colours = _mm256_load_si256(reinterpret_cast<const __m256i*>(PaintTables.Colours));
    const __m256i Spread = _mm256_load_si256(reinterpret_cast<const __m256i*>(PaintTables.Spread[Store]));
    const __m256i Channel = _mm256_load_si256(reinterpret_cast<const __m256i*>(PaintTables.Channel[Store]));
    const __m256i Index = _mm256_add_epi8(_mm256_shuffle_epi8(From, Spread), Channel);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + 32 * Store), _mm256_shuffle_epi8(Colours, Index));
}

ZORVELLA_TARGET_AVX2 inline void Paint32(std::uint8_t* Out, __m256i States)
{
    PaintStore(Out, _mm256_permute4x64_epi64(States, 0x44), 0);
    PaintStore(Out, States, 1);
    PaintStore(Out, _mm256_permute4x64_epi64(States, 0xEE), 2);
}

// The tail of a row, 16 cells into 48 bytes, by the same tables: the lower lane of each.
ZORVELLA_TARGET_AVX2 inline void Paint16(std::uint8_t* Out, __m128i States)
{
    const __m128i Colours = _mm_load_si128(reinterpret_cast<const __m128i*>(PaintTables.Colours));
    for (int Part = 0; Part < 3; ++Part) {
        // Bytes 16 * Part .. 16 * Part + 15: the lower lane of store 0, the upper of store 0, the
        // lower of store 1 (whose cells all lie in 0..15).
        const std::uint8_t* Spread = Part == 1 ? PaintTables.Spread[0] + 16 : PaintTables.Spread[Part == 0 ? 0 : 1];
        const std::uint8_t* Channel = Part == 1 ? PaintTables.Channel[0] + 16 : PaintTables.Channel[Part == 0 ? 0 : 1];
        const __m128i Index = _mm_add_epi8(_mm_shuffle_epi8(States, _mm_load_si128(reinterpret_cast<const __m128i*>(Spread))),
                                           _mm_load_si128(reinterpret_cast<const __m128i*>(Channel)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + 16 * Part), _mm_shuffle_epi8(Colours, Index));
    }
}

// The successor of each state by one shuffle: entry s is s + 1, entry 4 is 0.
constexpr std::uint8_t SuccessorTable[16] = {1, 2, 3, 4, 0};

// One block of cells, 32 (__m256i) or 16 (__m128i) at a time: the successor by a shuffle, the
// count as the sum of the compare masks (each -1) against minus the threshold, the choice by a
// blend. At points at the block's first cell in the centre row.
template <int R>
ZORVELLA_TARGET_AVX2 inline __m256i Block32(const std::uint8_t* At, __m256i Successor, __m256i Wanted)
{
    const __m256i S = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At));
    const __m256i Next = _mm256_shuffle_epi8(Successor, S);
    __m256i Count = _mm256_setzero_si256();
#pragma GCC unroll 5
    for (int Dr = -R; Dr <= R; ++Dr)
#pragma GCC unroll 5
        for (int Dc = -R; Dc <= R; ++Dc)
            if (Dr != 0 || Dc != 0) {
                const __m256i V = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(At + Dr * Stride + Dc));
                Count = _mm256_add_epi8(Count, _mm256_cmpeq_epi8(V, Next));
            }
    return _mm256_blendv_epi8(S, Next, _mm256_cmpeq_epi8(Count, Wanted));
}
template <int R>
ZORVELLA_TARGET_AVX2 inline __m128i Block16(const std::uint8_t* At, __m128i Successor, __m128i Wanted)
{
    const __m128i S = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At));
    const __m128i Next = _mm_shuffle_epi8(Successor, S);
    __m128i Count = _mm_setzero_si128();
#pragma GCC unroll 5
    for (int Dr = -R; Dr <= R; ++Dr)
#pragma GCC unroll 5
        for (int Dc = -R; Dc <= R; ++Dc)
            if (Dr != 0 || Dc != 0) {
                const __m128i V = _mm_loadu_si128(reinterpret_cast<const __m128i*>(At + Dr * Stride + Dc));
                Count = _mm_add_epi8(Count, _mm_cmpeq_epi8(V, Next));
            }
    return _mm_blendv_epi8(S, Next, _mm_cmpeq_epi8(Count, Wanted));
}

// Rows of 32-cell blocks; the cells past the last whole block (8 of 200) as a 16-cell block
// overlapping the one before, which costs half a block where a 32-cell one would cost a whole.
template <int R>
ZORVELLA_TARGET_AVX2 void AdvanceAvx2(const std::uint8_t* Src, std::uint8_t* Dst, std::uint8_t* const* Frame, std::uint8_t Threshold)
{
    static_assert(GridSize >= 32);
    constexpr int Whole = GridSize / 32 * 32;
    constexpr bool Tail16 = GridSize - Whole <= 16;
    const __m128i Successor16 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(SuccessorTable));
    const __m256i Successor = _mm256_broadcastsi128_si256(Successor16);
    const __m256i Wanted = _mm256_set1_epi8(static_cast<char>(-Threshold));
    const __m128i Wanted16 = _mm256_castsi256_si128(Wanted);
    for (int Row = 0; Row < GridSize; ++Row) {
        const std::uint8_t* Centre = CellAt(Src, Row);
        std::uint8_t* Out = CellAt(Dst, Row);
        std::uint8_t* Pixels = Frame[Row];
        for (int C = 0; C < Whole; C += 32) {
            const __m256i New = Block32<R>(Centre + C, Successor, Wanted);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + C), New);
            Paint32(Pixels + 3 * C, New);
        }
        if constexpr (Whole == GridSize) {
        } else if constexpr (Tail16) {
            const __m128i New = Block16<R>(Centre + GridSize - 16, Successor16, Wanted16);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(Out + GridSize - 16), New);
            Paint16(Pixels + 3 * (GridSize - 16), New);
        } else {
            const __m256i New = Block32<R>(Centre + GridSize - 32, Successor, Wanted);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(Out + GridSize - 32), New);
            Paint32(Pixels + 3 * (GridSize - 32), New);
        }
        WrapColumns(Out);
    }
}
#endif

} // namespace

void PlainPass(const TGrid& Src, TGrid& Dst, TBitmap& Frame, std::int32_t Threshold, bool Connect24)
{
    if (Connect24)
        PlainPassOf<2>(Src, Dst, Frame, Threshold);
    else
        PlainPassOf<1>(Src, Dst, Frame, Threshold);
}

TBytePass::TBytePass(std::int32_t Threshold, bool Connect24, bool Avx2)
    : Range_(Connect24 ? 2 : 1), Avx2_(Avx2 && CPU_DISPATCH_X86 && CpuLevel() >= cpuAvx2)
{
    const int Neighbours = Connect24 ? 24 : 8;
    Threshold_ = Threshold >= 0 && Threshold <= Neighbours ? static_cast<std::uint8_t>(Threshold) : 255;
    for (auto& G : Grids_) G.assign(static_cast<std::size_t>(Rows) * Stride, 0);
}

void TBytePass::Load(const TGrid& Start)
{
    Current_ = 0;
    std::uint8_t* G = Grids_[0].data();
    for (int Row = 0; Row < GridSize; ++Row)
        for (int Col = 0; Col < GridSize; ++Col)
            CellAt(G, Row)[Col] = static_cast<std::uint8_t>(Start[static_cast<std::size_t>(Row)][static_cast<std::size_t>(Col)]);
    for (int Row = 0; Row < GridSize; ++Row) WrapColumns(CellAt(G, Row));
    WrapRows(G);
}

void TBytePass::Advance(TBitmap& Frame)
{
    const std::uint8_t* Src = Grids_[Current_].data();
    std::uint8_t* Dst = Grids_[1 - Current_].data();
    // The frame's rows looked up first: a kernel built for other instructions must not throw.
    std::uint8_t* Pixels[GridSize];
    for (int Row = 0; Row < GridSize; ++Row) Pixels[Row] = Frame.ScanLine(Row);
#if CPU_DISPATCH_X86
    if (Avx2_) {
        if (Range_ == 2)
            AdvanceAvx2<2>(Src, Dst, Pixels, Threshold_);
        else
            AdvanceAvx2<1>(Src, Dst, Pixels, Threshold_);
    } else
#endif
    {
        if (Range_ == 2)
            AdvancePlain<2>(Src, Dst, Pixels, Threshold_);
        else
            AdvancePlain<1>(Src, Dst, Pixels, Threshold_);
    }
    WrapRows(Dst);
    Current_ = 1 - Current_;
}

// ---- the team and the floors

TTeam::TTeam(int Threads) : Threads_(std::max(1, Threads)), Start_(Threads_), Done_(Threads_)
{
    for (int Band = 1; Band < Threads_; ++Band) Workers_.emplace_back([this, Band] { Work(Band); });
}

TTeam::~TTeam()
{
    Stop_ = true;
    Start_.arrive_and_wait();
    for (auto& W : Workers_) W.join();
}

void TTeam::Run(const std::function<void(int, int)>& Job)
{
    Job_ = &Job;
    Start_.arrive_and_wait();
    Job(0, Threads_);
    Done_.arrive_and_wait();
}

void TTeam::Work(int Band)
{
    for (;;) {
        Start_.arrive_and_wait();
        if (Stop_) return;
        (*Job_)(Band, Threads_);
        Done_.arrive_and_wait();
    }
}

namespace {

// Band Band of Bands of Size bytes, in whole cache lines but for the last.
std::pair<std::size_t, std::size_t> BandOf(std::size_t Size, int Band, int Bands)
{
    const std::size_t Lines = (Size + 63) / 64;
    const auto At = [&](int B) { return std::min(Size, Lines * static_cast<std::size_t>(B) / static_cast<std::size_t>(Bands) * 64); };
    return {At(Band), At(Band + 1)};
}

} // namespace

TFloorBuffers::TFloorBuffers(int Width, int Height)
    : Src(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), 1), Dst(Src.size(), 2), Rgb(3 * Src.size(), 3)
{
}

std::uint64_t FloorRead(const TFloorBuffers& B, TTeam& Team)
{
    std::vector<std::uint64_t> Sums(static_cast<std::size_t>(Team.Threads()));
    Team.Run([&](int Band, int Bands) {
        const auto [From, To] = BandOf(B.Src.size(), Band, Bands);
        // A search for a byte the grid does not hold: the C library's widest loads over every
        // byte, as memcpy and memset are for the other floors.
        const void* Found = std::memchr(B.Src.data() + From, TFloorBuffers::Absent, To - From);
        Sums[static_cast<std::size_t>(Band)] = Found == nullptr ? To - From : 0;
    });
    std::uint64_t Sum = 0;
    for (const std::uint64_t S : Sums) Sum += S;
    return Sum;
}

void FloorCopy(TFloorBuffers& B, TTeam& Team)
{
    Team.Run([&](int Band, int Bands) {
        const auto [From, To] = BandOf(B.Src.size(), Band, Bands);
        std::memcpy(B.Dst.data() + From, B.Src.data() + From, To - From);
    });
}

void FloorCopyPaint(TFloorBuffers& B, TTeam& Team)
{
    Team.Run([&](int Band, int Bands) {
        const auto [From, To] = BandOf(B.Src.size(), Band, Bands);
        std::memcpy(B.Dst.data() + From, B.Src.data() + From, To - From);
        const auto [PicFrom, PicTo] = BandOf(B.Rgb.size(), Band, Bands);
        std::memset(B.Rgb.data() + PicFrom, Band + 4, PicTo - PicFrom);
    });
}

} // namespace points
