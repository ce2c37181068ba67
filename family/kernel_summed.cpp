// SPDX-License-Identifier: MIT
// Counting by running sums, one plane a state: the cost grows with the number of states and
// hardly with the range. Only the count of each cell's successor decides the cell, so each
// state's count is taken only where that state is the cell's successor.
//
// Moore: each state's column counts over the 2R + 1 rows of the square are carried down the
// rows (the row entering below in, the one leaving above out), and each row sums them across
// the square's columns by doubling (sums of 2, 4, 8 columns). The square is kept as two
// halves, its left R + 1 columns and its right R, each below 256 even at range 10; the halves
// of the successor are added in two bytes once a cell rather than once a state.
// Where the processor has AVX-512 VBMI, the columns are carried 64 at a time and a square held
// at 255 is summed across in registers, the columns shifted by byte permutes rather than loaded
// again at each offset.
//
// Von Neumann: the diamond is carried down the rows by its edges: moving down a row it gains
// its lower left and lower right edges and loses its upper ones. A lower edge is a diagonal run
// that itself moves one step along its diagonal from row to row, gaining one cell and losing
// one; an upper edge is a lower one of R or R + 1 rows before, kept in a ring. A band starts
// from rows above it taken as empty, where every count is 0, and carries everything down to its
// first row. The AVX2 loop takes every state in turn at each block of a row, so that the rows
// entering and leaving and the successors are loaded once for all states. Where the processor has
// AVX-512 VBMI, in 64-cell blocks.
//
// Both need no count for the cell itself: its state is never its successor. Sums are kept
// modulo 256; every true value lies below that, so the differences are exact. Rows come padded
// with their own wrap, so a torus smaller than the neighbourhood counts each offset on its
// own, as the definition does. The AVX2 loops run over whole 32-byte blocks into the slack past
// each scratch row; only the rows of the grid are written exactly.
#include "family/kernels.h"
#include "toolkit/core/cpu_dispatch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#if CPU_DISPATCH_X86
#include <immintrin.h>
#endif

namespace family::detail {

namespace {

constexpr std::size_t Slack = 128; // room past each scratch row for whole vectors and offsets

#if CPU_DISPATCH_X86
#define AVX2 ZORVELLA_TARGET_AVX2
#define AVX512BW ZORVELLA_TARGET_AVX512BW
#define AVX512VBMI ZORVELLA_TARGET_AVX512VBMI

AVX2 inline __m256i Load(const std::uint8_t* P)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(P));
}

AVX2 inline void Store(std::uint8_t* P, __m256i V)
{
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(P), V);
}

// N cells as whole blocks of Width.
int Blocks(int N, std::size_t Width = 32)
{
    return static_cast<int>(RoundUp(static_cast<std::size_t>(std::max(N, 0)), Width));
}
#endif

// ------------------------------------------------------------------ layout
// The least stride of at least Min bytes, in whole cache lines, whose first multiples lie well
// apart modulo 4096: the loops over states load and store planes a stride apart, and the
// processor takes a load to depend on a store whose address agrees in its low 12 bits, so
// strides such as 2048 bytes would stall the von Neumann loops on every state.
std::size_t SpreadStride(std::size_t Min)
{
    constexpr std::size_t Page = 4096;
    const auto Apart = [](std::size_t Stride) {
        for (std::size_t K = 1; K <= 3; ++K) {
            const std::size_t Rest = K * Stride % Page;
            if (std::min(Rest, Page - Rest) < 192) return false;
        }
        return (Stride / 64) % 2 == 1; // no multiple below 64 strides falls on the same offset
    };
    std::size_t Stride = RoundUp(Min, 64);
    for (std::size_t Tries = 0; Tries < Page / 64 && !Apart(Stride); ++Tries) Stride += 64;
    return Stride;
}

struct SummedLayout {
    int Pad;                // padding each side of a source row
    int Q;                  // padded row width: Width + 2 Pad
    std::size_t Stride;     // bytes of a padded row, or of one state's plane of one
    std::size_t Cells;      // bytes of an unpadded row
    int EdgePad;            // von Neumann: wrap columns each side of an edge plane
    std::size_t EdgeStride; // von Neumann: one state's plane of an edge slot
    std::size_t SlotStride; // every state's plane of one slot
    int LowerLeftSlots;     // von Neumann: rows in each edge ring
    int LowerRightSlots;
    std::size_t Rows;   // padded source rows: Moore 2 (entering, leaving), von Neumann a ring of R + 2
    std::size_t Planes; // Moore: column counts
    std::size_t Temps;  // Moore: sums by doubling (3 rows)
    std::size_t Edges;  // von Neumann: the edge rings and diamonds, every state's plane of a slot side by side
    std::size_t Left;   // Moore: the successor's count in the left half; von Neumann: its count
    std::size_t Right;  // Moore: in the right half
    std::size_t Next;   // each cell's successor
    std::size_t Total;
};

SummedLayout LayoutOf(const KernelRule& K)
{
    SummedLayout L{};
    const auto C = static_cast<std::size_t>(K.States);
    L.Pad = K.Moore ? K.Range : K.Range + 1;
    L.Q = K.Width + 2 * L.Pad;
    L.Stride = SpreadStride(static_cast<std::size_t>(L.Q) + Slack);
    L.Cells = RoundUp(static_cast<std::size_t>(K.Width) + Slack, 64);
    L.EdgePad = 32; // at least R + 1, and column 0 aligned for the stores
    L.EdgeStride = SpreadStride(static_cast<std::size_t>(K.Width + 2 * L.EdgePad) + Slack);
    L.SlotStride = SpreadStride(C * L.EdgeStride);
    L.LowerLeftSlots = K.Range + 3;
    L.LowerRightSlots = K.Range + 2;
    L.Rows = 0;
    L.Planes = L.Rows + static_cast<std::size_t>(K.Moore ? 2 : K.Range + 2) * L.Stride;
    L.Temps = L.Planes + (K.Moore ? C * L.Stride : 0);
    L.Edges = L.Temps + (K.Moore ? 3 * L.Stride : 0);
    const std::size_t EdgeSlots = static_cast<std::size_t>(L.LowerLeftSlots) + static_cast<std::size_t>(L.LowerRightSlots);
    L.Left = L.Edges + (K.Moore ? 0 : (EdgeSlots + 1) * L.SlotStride);
    L.Right = L.Left + L.Cells;
    L.Next = L.Right + L.Cells;
    L.Total = L.Next + L.Cells;
    return L;
}

// ------------------------------------------------------------------ rows
// Each cell's successor state.
void SuccessorsPlain(int W, int States, const std::uint8_t* __restrict Self, std::uint8_t* __restrict Next, int From = 0)
{
    const auto Last = static_cast<std::uint8_t>(States - 1);
    for (int C = From; C < W; ++C) Next[C] = Self[C] == Last ? 0 : static_cast<std::uint8_t>(Self[C] + 1);
}

#if CPU_DISPATCH_X86
AVX2 void SuccessorsAvx2(int W, int States, const std::uint8_t* Self, std::uint8_t* Next)
{
    const __m256i Last = _mm256_set1_epi8(static_cast<char>(States - 1));
    const __m256i One = _mm256_set1_epi8(1);
    int C = 0;
    for (; C + 32 <= W; C += 32) {
        const __m256i S = Load(Self + C);
        Store(Next + C, _mm256_andnot_si256(_mm256_cmpeq_epi8(S, Last), _mm256_add_epi8(S, One)));
    }
    SuccessorsPlain(W, States, Self, Next, C);
}
#endif

// The new row from the successor's count: in Left, or (Split) the sum of Left and Right.
template <bool Split>
void DecidePlain(const KernelRule& K, const std::uint8_t* __restrict Self, const std::uint8_t* __restrict Next,
                 const std::uint8_t* __restrict Left, const std::uint8_t* __restrict Right, std::uint8_t* __restrict Out, int From = 0)
{
    const auto Count = [&](int C) { return Split ? Left[C] + Right[C] : static_cast<int>(Left[C]); };
    if (K.Gh && K.Exact)
        for (int C = From; C < K.Width; ++C) Out[C] = Self[C] != 0 || Count(C) == K.Target ? Next[C] : Self[C];
    else if (K.Gh)
        for (int C = From; C < K.Width; ++C) Out[C] = Self[C] != 0 || Count(C) >= K.Target ? Next[C] : Self[C];
    else if (K.Exact)
        for (int C = From; C < K.Width; ++C) Out[C] = Count(C) == K.Target ? Next[C] : Self[C];
    else
        for (int C = From; C < K.Width; ++C) Out[C] = Count(C) >= K.Target ? Next[C] : Self[C];
}

#if CPU_DISPATCH_X86
template <bool Split>
AVX2 void DecideAvx2(const KernelRule& K, const std::uint8_t* Self, const std::uint8_t* Next, const std::uint8_t* Left,
                     const std::uint8_t* Right, std::uint8_t* Out)
{
    int C = 0;
    for (; C + 32 <= K.Width; C += 32) {
        __m256i Take;
        if constexpr (Split) {
            // Two-byte counts, 16 cells a half; the masks packed back to bytes in order.
            const __m256i L = Load(Left + C);
            const __m256i R = Load(Right + C);
            const __m256i Low =
                _mm256_add_epi16(_mm256_cvtepu8_epi16(_mm256_castsi256_si128(L)), _mm256_cvtepu8_epi16(_mm256_castsi256_si128(R)));
            const __m256i High = _mm256_add_epi16(_mm256_cvtepu8_epi16(_mm256_extracti128_si256(L, 1)),
                                                  _mm256_cvtepu8_epi16(_mm256_extracti128_si256(R, 1)));
            __m256i TakeLow, TakeHigh;
            if (K.Exact) {
                const __m256i T = _mm256_set1_epi16(static_cast<short>(K.Target));
                TakeLow = _mm256_cmpeq_epi16(Low, T);
                TakeHigh = _mm256_cmpeq_epi16(High, T);
            } else {
                const __m256i T = _mm256_set1_epi16(static_cast<short>(K.Target - 1));
                TakeLow = _mm256_cmpgt_epi16(Low, T);
                TakeHigh = _mm256_cmpgt_epi16(High, T);
            }
            Take = _mm256_permute4x64_epi64(_mm256_packs_epi16(TakeLow, TakeHigh), 0xD8);
        } else {
            const __m256i Count = Load(Left + C);
            const __m256i T = _mm256_set1_epi8(static_cast<char>(K.Target));
            Take = K.Exact ? _mm256_cmpeq_epi8(Count, T) : _mm256_cmpeq_epi8(_mm256_max_epu8(Count, T), Count);
        }
        const __m256i S = Load(Self + C);
        // Greenberg-Hastings: every cell outside state 0 advances too.
        if (K.Gh) Take = _mm256_or_si256(Take, _mm256_xor_si256(_mm256_cmpeq_epi8(S, _mm256_setzero_si256()), _mm256_set1_epi8(-1)));
        Store(Out + C, _mm256_blendv_epi8(S, Load(Next + C), Take));
    }
    DecidePlain<Split>(K, Self, Next, Left, Right, Out, C);
}
#endif

// Plane[x] += 1 where Row[x] is State, for x in 0 .. N - 1.
void AddMatchesPlain(int N, const std::uint8_t* __restrict Row, std::uint8_t State, std::uint8_t* __restrict Plane)
{
    for (int X = 0; X < N; ++X) Plane[X] = static_cast<std::uint8_t>(Plane[X] + (Row[X] == State ? 1 : 0));
}

#if CPU_DISPATCH_X86
AVX2 void AddMatchesAvx2(int N, const std::uint8_t* Row, std::uint8_t State, std::uint8_t* Plane)
{
    const __m256i S = _mm256_set1_epi8(static_cast<char>(State));
    for (int X = 0; X < Blocks(N); X += 32) Store(Plane + X, _mm256_sub_epi8(Load(Plane + X), _mm256_cmpeq_epi8(Load(Row + X), S)));
}
#endif

// ------------------------------------------------------------------ Moore
// Column counts carried down a row: the row entering below in, the one leaving above out.
void CarryColumnsPlain(int N, std::uint8_t* __restrict Columns, const std::uint8_t* __restrict Enter, const std::uint8_t* __restrict Leave,
                       std::uint8_t State)
{
    for (int X = 0; X < N; ++X)
        Columns[X] = static_cast<std::uint8_t>(Columns[X] + (Enter[X] == State ? 1 : 0) - (Leave[X] == State ? 1 : 0));
}

// Every state's column counts at once, so that the entering and leaving rows are read once.
#if CPU_DISPATCH_X86
AVX2 void CarryAllColumnsAvx2(int N, int States, std::uint8_t* Planes, std::size_t Stride, const std::uint8_t* __restrict Enter,
                              const std::uint8_t* __restrict Leave)
{
    const int End = Blocks(N);
    const __m256i One = _mm256_set1_epi8(1);
    for (int X = 0; X < End; X += 32) {
        const __m256i E = Load(Enter + X);
        const __m256i L = Load(Leave + X);
        __m256i S = _mm256_setzero_si256();
        std::uint8_t* __restrict Columns = Planes + X;
        for (int State = 0; State < States; ++State, Columns += Stride, S = _mm256_add_epi8(S, One)) {
            const __m256i Change = _mm256_sub_epi8(_mm256_cmpeq_epi8(L, S), _mm256_cmpeq_epi8(E, S));
            Store(Columns, _mm256_add_epi8(Load(Columns), Change));
        }
    }
}
#endif

// CarryAllColumnsAvx2 in 64-cell blocks, the matches as masks.
#if CPU_DISPATCH_X86
AVX512BW void CarryAllColumnsAvx512(int N, int States, std::uint8_t* Planes, std::size_t Stride, const std::uint8_t* __restrict Enter,
                                    const std::uint8_t* __restrict Leave)
{
    const int End = Blocks(N, 64);
    const __m512i One = _mm512_set1_epi8(1);
    for (int X = 0; X < End; X += 64) {
        const __m512i E = _mm512_loadu_si512(Enter + X);
        const __m512i L = _mm512_loadu_si512(Leave + X);
        __m512i S = _mm512_setzero_si512();
        std::uint8_t* __restrict Columns = Planes + X;
        for (int State = 0; State < States; ++State, Columns += Stride, S = _mm512_add_epi8(S, One)) {
            __m512i Count = _mm512_load_si512(Columns);
            Count = _mm512_mask_add_epi8(Count, _mm512_cmpeq_epi8_mask(E, S), Count, One);
            Count = _mm512_mask_sub_epi8(Count, _mm512_cmpeq_epi8_mask(L, S), Count, One);
            _mm512_store_si512(Columns, Count);
        }
    }
}
#endif

// Sums of columns only ever added: held at 255 when they would pass it (Saturate), else modulo
// 256.
template <bool Saturate>
inline std::uint8_t AddPlain(unsigned A, unsigned B)
{
    return static_cast<std::uint8_t>(Saturate ? std::min(A + B, 255U) : A + B);
}

#if CPU_DISPATCH_X86
template <bool Saturate>
AVX2 inline __m256i AddAvx2(__m256i A, __m256i B)
{
    return Saturate ? _mm256_adds_epu8(A, B) : _mm256_add_epi8(A, B);
}
#endif

// Wide[x] = Narrow[x] + Narrow[x + Step].
template <bool Saturate>
void WidenPlain(int N, const std::uint8_t* __restrict Narrow, int Step, std::uint8_t* __restrict Wide)
{
    for (int X = 0; X < N; ++X) Wide[X] = AddPlain<Saturate>(Narrow[X], Narrow[X + Step]);
}

#if CPU_DISPATCH_X86
template <bool Saturate>
AVX2 void WidenAvx2(int N, const std::uint8_t* __restrict Narrow, int Step, std::uint8_t* __restrict Wide)
{
    const int End = Blocks(N);
    for (int X = 0; X < End; X += 32) Store(Wide + X, AddAvx2<Saturate>(Load(Narrow + X), Load(Narrow + X + Step)));
}
#endif

// A window of Span columns as terms to add: Window[x] = the sum of Terms[t][x]. The sums of 2^b
// columns are built by doubling into Temps (b = 1 .. 3, valid for x up to Q - 2^b); the window
// is its largest power of two (as two of the level below) and its lower bits after it.
struct WindowTerms {
    const std::uint8_t* Terms[8];
    int Count;
};

template <bool Avx2, bool Saturate>
WindowTerms WindowOf(int Span, int Q, const std::uint8_t* Columns, std::uint8_t* const Temps[3])
{
    const std::uint8_t* Level[4] = {Columns, Temps[0], Temps[1], Temps[2]};
    int Top = 0;
    while ((2 << Top) <= Span) ++Top;
    for (int B = 1; B < Top; ++B) {
#if CPU_DISPATCH_X86
        if constexpr (Avx2)
            WidenAvx2<Saturate>(Q - (1 << B) + 1, Level[B - 1], 1 << (B - 1), Temps[B - 1]);
        else
#endif
            WidenPlain<Saturate>(Q - (1 << B) + 1, Level[B - 1], 1 << (B - 1), Temps[B - 1]);
    }
    WindowTerms T{};
    int Done = 0;
    if (Top == 0) {
        T.Terms[T.Count++] = Columns;
        Done = 1;
    } else {
        T.Terms[T.Count++] = Level[Top - 1];
        T.Terms[T.Count++] = Level[Top - 1] + (1 << (Top - 1));
        Done = 1 << Top;
    }
    for (int B = Top - 1; B >= 0; --B)
        if ((Span & (1 << B)) != 0) {
            T.Terms[T.Count++] = Level[B] + Done;
            Done += 1 << B;
        }
    return T;
}

// Sum[x] = the sum of the terms at x.
template <bool Saturate>
void SumTermsPlain(int N, const WindowTerms& T, std::uint8_t* __restrict Sum)
{
    for (int X = 0; X < N; ++X) {
        unsigned Total = 0;
        for (int I = 0; I < T.Count; ++I) Total = AddPlain<Saturate>(Total, T.Terms[I][X]);
        Sum[X] = static_cast<std::uint8_t>(Total);
    }
}

#if CPU_DISPATCH_X86
template <bool Saturate>
AVX2 void SumTermsAvx2(int N, const WindowTerms& T, std::uint8_t* __restrict Sum)
{
    const std::uint8_t* Terms[8];
    const int Count = T.Count;
    for (int I = 0; I < Count; ++I) Terms[I] = T.Terms[I];
    const int End = Blocks(N);
    for (int X = 0; X < End; X += 32) {
        __m256i Total = Load(Terms[0] + X);
        for (int I = 1; I < Count; ++I) Total = AddAvx2<Saturate>(Total, Load(Terms[I] + X));
        Store(Sum + X, Total);
    }
}
#endif

// The whole square's window, 2R + 1 columns, as sums of three columns (Threes, from SumThrees,
// valid for x up to Q - 3) and the one or two columns left over: few passes over the row, at
// most seven terms, each held at 255.
constexpr int ThreesFrom = 6; // narrower windows take their columns one by one

inline WindowTerms SquareTerms(int Span, const std::uint8_t* Columns, const std::uint8_t* Threes)
{
    WindowTerms T{};
    int Done = 0;
    if (Span >= ThreesFrom)
        for (; Done + 3 <= Span; Done += 3) T.Terms[T.Count++] = Threes + Done;
    for (; Done < Span; ++Done) T.Terms[T.Count++] = Columns + Done;
    return T;
}

template <bool Avx2>
void SumThrees(int Q, const std::uint8_t* Columns, std::uint8_t* Threes)
{
    const WindowTerms Three{{Columns, Columns + 1, Columns + 2}, 3};
#if CPU_DISPATCH_X86
    if constexpr (Avx2)
        SumTermsAvx2<true>(Q - 2, Three, Threes);
    else
#endif
        SumTermsPlain<true>(Q - 2, Three, Threes);
}

// Counts[c] gets the window at c where State is the cell's successor. Counts starts the row at
// 0 and each cell has one successor, so or-ing in the masked sums takes exactly its own.
template <int Count>
void TakeWindowPlain(int W, const WindowTerms& T, const std::uint8_t* __restrict Next, std::uint8_t State, std::uint8_t* __restrict Counts)
{
    for (int C = 0; C < W; ++C) {
        if (Next[C] != State) continue;
        unsigned Sum = 0;
        for (int I = 0; I < Count; ++I) Sum = AddPlain<true>(Sum, T.Terms[I][C]);
        Counts[C] = static_cast<std::uint8_t>(Sum);
    }
}

#if CPU_DISPATCH_X86
template <int Count>
AVX2 void TakeWindowAvx2(int W, const WindowTerms& T, const std::uint8_t* __restrict Next, std::uint8_t State,
                         std::uint8_t* __restrict Counts)
{
    const std::uint8_t* Terms[Count];
    for (int I = 0; I < Count; ++I) Terms[I] = T.Terms[I];
    const __m256i S = _mm256_set1_epi8(static_cast<char>(State));
    const int End = Blocks(W);
    for (int C = 0; C < End; C += 32) {
        __m256i Sum = Load(Terms[0] + C);
        for (int I = 1; I < Count; ++I) Sum = _mm256_adds_epu8(Sum, Load(Terms[I] + C));
        const __m256i Mine = _mm256_cmpeq_epi8(Load(Next + C), S);
        Store(Counts + C, _mm256_or_si256(Load(Counts + C), _mm256_and_si256(Sum, Mine)));
    }
}
#endif

template <bool Avx2>
void TakeWindow(int W, const WindowTerms& T, const std::uint8_t* Next, std::uint8_t State, std::uint8_t* Counts)
{
    const auto Take = [&](auto Count) {
#if CPU_DISPATCH_X86
        if constexpr (Avx2)
            TakeWindowAvx2<decltype(Count)::value>(W, T, Next, State, Counts);
        else
#endif
            TakeWindowPlain<decltype(Count)::value>(W, T, Next, State, Counts);
    };
    switch (T.Count) {
    case 1:
        Take(std::integral_constant<int, 1>());
        break;
    case 2:
        Take(std::integral_constant<int, 2>());
        break;
    case 3:
        Take(std::integral_constant<int, 3>());
        break;
    case 4:
        Take(std::integral_constant<int, 4>());
        break;
    case 5:
        Take(std::integral_constant<int, 5>());
        break;
    case 6:
        Take(std::integral_constant<int, 6>());
        break;
    case 7:
        Take(std::integral_constant<int, 7>());
        break;
    default: // a square's window has one to seven terms
        break;
    }
}

#if CPU_DISPATCH_X86
// Bytes x + Shift of Block followed by Right, for x in 0 .. 63: By holds the indices x + Shift.
AVX512VBMI inline __m512i Shifted(__m512i Block, __m512i Right, __m512i By)
{
    return _mm512_permutex2var_epi8(Block, By, Right);
}

// The sums of 2^b columns of a block, b = 0 .. Top - 1, from those of the block to its right.
template <int Top>
AVX512VBMI inline void LevelsOf(__m512i Block, const __m512i* Right, const __m512i* Doubling, __m512i* Level)
{
    Level[0] = Block;
    for (int B = 1; B < Top; ++B) Level[B] = _mm512_adds_epu8(Level[B - 1], Shifted(Level[B - 1], Right[B - 1], Doubling[B - 1]));
}

// TakeWindow of a whole square (Span = 2R + 1 columns, held at 255) in 64-cell blocks, the
// column shifts done in registers by byte permutes across a block and the next, not by loading
// the row again at every offset: the sums of 2, 4, .. columns are built in each block from the
// block to its right, so the blocks run from right to left. Top: the largest power of two in
// Span, as an exponent. Where the processor has AVX-512 VBMI.
template <int Top>
AVX512VBMI void TakeSquareVbmi(int W, int Span, const std::uint8_t* Columns, const std::uint8_t* Next, std::uint8_t State,
                               std::uint8_t* Counts)
{
    alignas(64) static constexpr auto Iota = [] {
        std::array<std::uint8_t, 128> Bytes{};
        for (std::size_t I = 0; I < Bytes.size(); ++I) Bytes[I] = static_cast<std::uint8_t>(I);
        return Bytes;
    }();
    __m512i Doubling[Top]; // level b's shift: 2^b
    for (int B = 0; B < Top; ++B) Doubling[B] = _mm512_loadu_si512(Iota.data() + (1 << B));
    __m512i Tail[Top]; // the lower bits of Span, each a level shifted past those before it
    int Done = 1 << Top;
    for (int B = Top - 1; B >= 0; --B)
        if ((Span & (1 << B)) != 0) {
            Tail[B] = _mm512_loadu_si512(Iota.data() + Done);
            Done += 1 << B;
        } else {
            Tail[B] = _mm512_setzero_si512();
        }
    const int Last = (W - 1) / 64;
    __m512i Right[Top];
    __m512i Zero[Top];
    for (int B = 0; B < Top; ++B) Zero[B] = _mm512_setzero_si512();
    // The block past the last holds the last windows' right columns; past it, nothing is read.
    LevelsOf<Top>(_mm512_load_si512(Columns + 64 * (Last + 1)), Zero, Doubling, Right);
    const __m512i S = _mm512_set1_epi8(static_cast<char>(State));
    for (int K = Last; K >= 0; --K) {
        __m512i Level[Top];
        LevelsOf<Top>(_mm512_load_si512(Columns + 64 * K), Right, Doubling, Level);
        __m512i Sum = _mm512_adds_epu8(Level[Top - 1], Shifted(Level[Top - 1], Right[Top - 1], Doubling[Top - 1]));
        for (int B = Top - 1; B >= 0; --B)
            if ((Span & (1 << B)) != 0) Sum = _mm512_adds_epu8(Sum, Shifted(Level[B], Right[B], Tail[B]));
        _mm512_mask_storeu_epi8(Counts + 64 * K, _mm512_cmpeq_epi8_mask(_mm512_load_si512(Next + 64 * K), S), Sum);
        for (int B = 0; B < Top; ++B) Right[B] = Level[B];
    }
}

void TakeSquareVbmi(int W, int Span, const std::uint8_t* Columns, const std::uint8_t* Next, std::uint8_t State, std::uint8_t* Counts)
{
    if (Span >= 16)
        TakeSquareVbmi<4>(W, Span, Columns, Next, State, Counts);
    else if (Span >= 8)
        TakeSquareVbmi<3>(W, Span, Columns, Next, State, Counts);
    else if (Span >= 4)
        TakeSquareVbmi<2>(W, Span, Columns, Next, State, Counts);
    else
        TakeSquareVbmi<1>(W, Span, Columns, Next, State, Counts);
}
#endif

// Where State is the successor: Left gets the left half, columns c - R .. c (Run[c] +
// Centre[c]), and Right the right half, c + 1 .. c + R (After[c]), as TakeWindow does.
void TakeHalvesPlain(int W, const std::uint8_t* __restrict Run, const std::uint8_t* __restrict Centre, const std::uint8_t* __restrict After,
                     const std::uint8_t* __restrict Next, std::uint8_t State, std::uint8_t* __restrict Left, std::uint8_t* __restrict Right)
{
    for (int C = 0; C < W; ++C) {
        if (Next[C] != State) continue;
        Left[C] = static_cast<std::uint8_t>(Run[C] + Centre[C]);
        Right[C] = After[C];
    }
}

#if CPU_DISPATCH_X86
AVX2 void TakeHalvesAvx2(int W, const std::uint8_t* __restrict Run, const std::uint8_t* __restrict Centre,
                         const std::uint8_t* __restrict After, const std::uint8_t* __restrict Next, std::uint8_t State,
                         std::uint8_t* __restrict Left, std::uint8_t* __restrict Right)
{
    const __m256i S = _mm256_set1_epi8(static_cast<char>(State));
    const int End = Blocks(W);
    for (int C = 0; C < End; C += 32) {
        const __m256i Mine = _mm256_cmpeq_epi8(Load(Next + C), S);
        const __m256i A = _mm256_add_epi8(Load(Run + C), Load(Centre + C));
        Store(Left + C, _mm256_or_si256(Load(Left + C), _mm256_and_si256(A, Mine)));
        Store(Right + C, _mm256_or_si256(Load(Right + C), _mm256_and_si256(Load(After + C), Mine)));
    }
}
#endif

// One state's count where it is the successor, from its column counts (padded column x is grid
// column x - R). Split: the square's two halves, each exact modulo 256, into Left and Right;
// otherwise the whole square into Left, held at 255 (exact for every threshold below 255).
template <bool Avx2, bool Split>
void TakeSquare(const KernelRule& K, const SummedLayout& L, std::uint8_t* Scratch, const std::uint8_t* Columns, std::uint8_t State)
{
    const int R = K.Range;
    const int W = K.Width;
    std::uint8_t* const Temps[3] = {Scratch + L.Temps, Scratch + L.Temps + L.Stride, Scratch + L.Temps + 2 * L.Stride};
    const std::uint8_t* Next = Scratch + L.Next;
    if constexpr (Split) {
        // Run[x] = Columns[x] + ... + Columns[x + R - 1] for x in 0 .. W + R, in a temporary of its
        // own (R >= 8 uses at most the first two levels).
        const WindowTerms T = WindowOf<Avx2, false>(R, L.Q, Columns, Temps);
        std::uint8_t* Run = Temps[2];
        const int N = W + R + 1;
#if CPU_DISPATCH_X86
        if constexpr (Avx2) {
            SumTermsAvx2<false>(N, T, Run);
            TakeHalvesAvx2(W, Run, Columns + R, Run + R + 1, Next, State, Scratch + L.Left, Scratch + L.Right);
        } else
#endif
        {
            SumTermsPlain<false>(N, T, Run);
            TakeHalvesPlain(W, Run, Columns + R, Run + R + 1, Next, State, Scratch + L.Left, Scratch + L.Right);
        }
    } else {
        if (2 * R + 1 >= ThreesFrom) SumThrees<Avx2>(L.Q, Columns, Temps[0]);
        TakeWindow<Avx2>(W, SquareTerms(2 * R + 1, Columns, Temps[0]), Next, State, Scratch + L.Left);
    }
}

template <bool Avx2, bool Split>
void MooreBand(const Band& B, const SummedLayout& L, [[maybe_unused]] bool Vbmi)
{
    const KernelRule& K = *B.Rule;
    const int W = K.Width;
    const int R = K.Range;
    std::uint8_t* Enter = B.Scratch + L.Rows;
    std::uint8_t* Leave = Enter + L.Stride;
    std::uint8_t* Next = B.Scratch + L.Next;
    const auto Plane = [&](int S) { return B.Scratch + L.Planes + static_cast<std::size_t>(S) * L.Stride; };
    std::memset(Plane(0), 0, static_cast<std::size_t>(K.States) * L.Stride);
    for (int Row = B.Row0 - R; Row <= B.Row0 + R; ++Row) {
        PadRow(K, B.Src, Row, L.Pad, Enter);
        for (int S = 0; S < K.States; ++S) {
#if CPU_DISPATCH_X86
            if constexpr (Avx2)
                AddMatchesAvx2(L.Q, Enter, static_cast<std::uint8_t>(S), Plane(S));
            else
#endif
                AddMatchesPlain(L.Q, Enter, static_cast<std::uint8_t>(S), Plane(S));
        }
    }
    for (int Row = B.Row0; Row < B.Row1; ++Row) {
        if (Row > B.Row0) {
            PadRow(K, B.Src, Row + R, L.Pad, Enter);
            PadRow(K, B.Src, Row - R - 1, L.Pad, Leave);
        }
        const std::uint8_t* Self = B.Src + static_cast<std::size_t>(Row) * static_cast<std::size_t>(W);
        std::uint8_t* Out = B.Dst + (Self - B.Src);
        std::memset(B.Scratch + L.Left, 0, 2 * L.Cells); // Left and Right
#if CPU_DISPATCH_X86
        if constexpr (Avx2)
            SuccessorsAvx2(W, K.States, Self, Next);
        else
#endif
            SuccessorsPlain(W, K.States, Self, Next);
        if (Row > B.Row0) {
#if CPU_DISPATCH_X86
            if constexpr (Avx2) {
                if (Vbmi)
                    CarryAllColumnsAvx512(L.Q, K.States, Plane(0), L.Stride, Enter, Leave);
                else
                    CarryAllColumnsAvx2(L.Q, K.States, Plane(0), L.Stride, Enter, Leave);
            } else
#endif
                for (int S = 0; S < K.States; ++S) CarryColumnsPlain(L.Q, Plane(S), Enter, Leave, static_cast<std::uint8_t>(S));
        }
        for (int S = 0; S < K.States; ++S) {
#if CPU_DISPATCH_X86
            if (!Split && Vbmi) {
                TakeSquareVbmi(W, 2 * R + 1, Plane(S), Next, static_cast<std::uint8_t>(S), B.Scratch + L.Left);
                continue;
            }
#endif
            TakeSquare<Avx2, Split>(K, L, B.Scratch, Plane(S), static_cast<std::uint8_t>(S));
        }
#if CPU_DISPATCH_X86
        if constexpr (Avx2)
            DecideAvx2<Split>(K, Self, Next, B.Scratch + L.Left, B.Scratch + L.Right, Out);
        else
#endif
            DecidePlain<Split>(K, Self, Next, B.Scratch + L.Left, B.Scratch + L.Right, Out);
        FinishRow(B, Row, Avx2);
    }
}

// ------------------------------------------------------------------ von Neumann
// The edges a diamond centred on row r gains moving to row r + 1, at column c:
//   lower left   (r + 1 + k, c - R + k), k = 0 .. R     (with the bottom tip)
//   lower right  (r + 1 + k, c + R - k), k = 0 .. R - 1
// and those it loses: the upper right (r - k, c + R - k), k = 0 .. R, which is the lower left
// of row r - R - 1 at column c + R, and the upper left (r - k, c - R + k), k = 0 .. R - 1, the
// lower right of row r - R at column c - R - 1. From row r to r + 1 the lower left moves from
// column c - 1, losing (r + 1, c - 1 - R) and gaining (r + 2 + R, c); the lower right from
// column c + 1, losing (r + 1, c + 1 + R) and gaining (r + 1 + R, c + 1). Edge planes hold
// their row's columns with EdgePad columns of wrap each side.
struct DiamondStep {
    std::uint8_t* Diamond;
    const std::uint8_t* LowerLeft; // row r
    const std::uint8_t* LowerRight;
    const std::uint8_t* UpperRight; // the lower left of row r - R - 1
    const std::uint8_t* UpperLeft;  // the lower right of row r - R
    std::uint8_t* NewLowerLeft;     // row r + 1
    std::uint8_t* NewLowerRight;
    const std::uint8_t* Below; // padded rows r + 1, r + 1 + R, r + 2 + R at column 0
    const std::uint8_t* Bottom;
    const std::uint8_t* PastBottom;
    bool BelowReal; // before a band's first rows, rows above it count as empty
    bool BottomReal;
    bool PastBottomReal;
    const std::uint8_t* Next; // row r's successors, for Take
    std::uint8_t* Counts;
};

enum class DiamondPass : std::uint8_t {
    Take,  // row r's counts only (a band's last row)
    Carry, // the diamond and edges on to row r + 1 only (before a band's first row)
    Both,
};

template <DiamondPass Pass>
void DiamondPlain(int W, int R, const DiamondStep& D, std::uint8_t State)
{
    constexpr bool Take = Pass != DiamondPass::Carry;
    constexpr bool Carry = Pass != DiamondPass::Take;
    const auto Is = [State](bool Real, std::uint8_t Cell) { return Real && Cell == State ? 1 : 0; };
    for (int C = 0; C < W; ++C) {
        if (Take && D.Next[C] == State) D.Counts[C] = D.Diamond[C];
        if (!Carry) continue;
        D.Diamond[C] =
            static_cast<std::uint8_t>(D.Diamond[C] + D.LowerLeft[C] + D.LowerRight[C] - D.UpperRight[C + R] - D.UpperLeft[C - R - 1]);
        D.NewLowerLeft[C] =
            static_cast<std::uint8_t>(D.LowerLeft[C - 1] - Is(D.BelowReal, D.Below[C - 1 - R]) + Is(D.PastBottomReal, D.PastBottom[C]));
        D.NewLowerRight[C] =
            static_cast<std::uint8_t>(D.LowerRight[C + 1] - Is(D.BelowReal, D.Below[C + 1 + R]) + Is(D.BottomReal, D.Bottom[C + 1]));
    }
}

// DiamondPlain for every state at once, block by block: the source rows and the successors are
// loaded once a block for all states, and the counts leave in one store. D's planes are state
// 0's; each state's lie Stride bytes after the one before.
#if CPU_DISPATCH_X86
template <DiamondPass Pass>
AVX2 void DiamondsAvx2(int W, int R, int States, std::ptrdiff_t Stride, const DiamondStep& D)
{
    constexpr bool Take = Pass != DiamondPass::Carry;
    constexpr bool Carry = Pass != DiamondPass::Take;
    // Every pointer its own local, so that no store is taken to change them.
    std::uint8_t* __restrict Diamond = D.Diamond;
    const std::uint8_t* __restrict LowerLeft = D.LowerLeft;
    const std::uint8_t* __restrict LowerRight = D.LowerRight;
    const std::uint8_t* __restrict UpperRight = D.UpperRight + R;
    const std::uint8_t* __restrict UpperLeft = D.UpperLeft - R - 1;
    std::uint8_t* __restrict NewLowerLeft = D.NewLowerLeft;
    std::uint8_t* __restrict NewLowerRight = D.NewLowerRight;
    // Before a band, a row above it matches nothing.
    const __m256i BelowReal = _mm256_set1_epi8(D.BelowReal ? -1 : 0);
    const __m256i BottomReal = _mm256_set1_epi8(D.BottomReal ? -1 : 0);
    const __m256i PastReal = _mm256_set1_epi8(D.PastBottomReal ? -1 : 0);
    const __m256i One = _mm256_set1_epi8(1);
    const int End = Blocks(W);
    for (int C = 0; C < End; C += 32) {
        const __m256i Next = Take ? Load(D.Next + C) : _mm256_setzero_si256();
        const __m256i LeftLost = Carry ? Load(D.Below - 1 - R + C) : _mm256_setzero_si256();
        const __m256i RightLost = Carry ? Load(D.Below + 1 + R + C) : _mm256_setzero_si256();
        const __m256i RightGained = Carry ? Load(D.Bottom + 1 + C) : _mm256_setzero_si256();
        const __m256i LeftGained = Carry ? Load(D.PastBottom + C) : _mm256_setzero_si256();
        const auto Is = [&](__m256i Real, __m256i Cells, __m256i S) AVX2 {
            const __m256i Match = _mm256_cmpeq_epi8(Cells, S);
            return Pass == DiamondPass::Both ? Match : _mm256_and_si256(Match, Real);
        };
        __m256i Count = _mm256_setzero_si256();
        __m256i S = _mm256_setzero_si256();
        std::ptrdiff_t At = C;
        for (int State = 0; State < States; ++State, At += Stride, S = _mm256_add_epi8(S, One)) {
            __m256i Box = Load(Diamond + At);
            if constexpr (Take) Count = _mm256_or_si256(Count, _mm256_and_si256(Box, _mm256_cmpeq_epi8(Next, S)));
            if constexpr (Carry) {
                const __m256i Gained = _mm256_add_epi8(Load(LowerLeft + At), Load(LowerRight + At));
                const __m256i Lost = _mm256_add_epi8(Load(UpperRight + At), Load(UpperLeft + At));
                Store(Diamond + At, _mm256_add_epi8(Box, _mm256_sub_epi8(Gained, Lost)));
                // A match is -1: the cell lost is added, the one gained taken away.
                Store(NewLowerLeft + At,
                      _mm256_add_epi8(Load(LowerLeft + At - 1), _mm256_sub_epi8(Is(BelowReal, LeftLost, S), Is(PastReal, LeftGained, S))));
                Store(NewLowerRight + At, _mm256_add_epi8(Load(LowerRight + At + 1),
                                                          _mm256_sub_epi8(Is(BelowReal, RightLost, S), Is(BottomReal, RightGained, S))));
            }
        }
        if constexpr (Take) Store(D.Counts + C, Count);
    }
}
#endif

// DiamondsAvx2 in 64-cell blocks, the matches as masks.
#if CPU_DISPATCH_X86
template <DiamondPass Pass>
AVX512BW void Diamonds512(int W, int R, int States, std::ptrdiff_t Stride, const DiamondStep& D)
{
    constexpr bool Take = Pass != DiamondPass::Carry;
    constexpr bool Carry = Pass != DiamondPass::Take;
    std::uint8_t* __restrict Diamond = D.Diamond;
    const std::uint8_t* __restrict LowerLeft = D.LowerLeft;
    const std::uint8_t* __restrict LowerRight = D.LowerRight;
    const std::uint8_t* __restrict UpperRight = D.UpperRight + R;
    const std::uint8_t* __restrict UpperLeft = D.UpperLeft - R - 1;
    std::uint8_t* __restrict NewLowerLeft = D.NewLowerLeft;
    std::uint8_t* __restrict NewLowerRight = D.NewLowerRight;
    // Before a band, a row above it matches nothing.
    const auto RealOf = [](bool Real) { return static_cast<__mmask64>(Real ? ~0ULL : 0ULL); };
    const __mmask64 BelowReal = RealOf(D.BelowReal);
    const __mmask64 BottomReal = RealOf(D.BottomReal);
    const __mmask64 PastReal = RealOf(D.PastBottomReal);
    const __m512i One = _mm512_set1_epi8(1);
    const int End = Blocks(W, 64);
    for (int C = 0; C < End; C += 64) {
        const __m512i Next = Take ? _mm512_loadu_si512(D.Next + C) : _mm512_setzero_si512();
        const __m512i LeftLost = Carry ? _mm512_loadu_si512(D.Below - 1 - R + C) : _mm512_setzero_si512();
        const __m512i RightLost = Carry ? _mm512_loadu_si512(D.Below + 1 + R + C) : _mm512_setzero_si512();
        const __m512i RightGained = Carry ? _mm512_loadu_si512(D.Bottom + 1 + C) : _mm512_setzero_si512();
        const __m512i LeftGained = Carry ? _mm512_loadu_si512(D.PastBottom + C) : _mm512_setzero_si512();
        __m512i Count = _mm512_setzero_si512();
        __m512i S = _mm512_setzero_si512();
        std::ptrdiff_t At = C;
        for (int State = 0; State < States; ++State, At += Stride, S = _mm512_add_epi8(S, One)) {
            const __m512i Box = _mm512_loadu_si512(Diamond + At);
            if constexpr (Take) Count = _mm512_mask_mov_epi8(Count, _mm512_cmpeq_epi8_mask(Next, S), Box);
            if constexpr (Carry) {
                const __m512i Gained = _mm512_add_epi8(_mm512_loadu_si512(LowerLeft + At), _mm512_loadu_si512(LowerRight + At));
                const __m512i Lost = _mm512_add_epi8(_mm512_loadu_si512(UpperRight + At), _mm512_loadu_si512(UpperLeft + At));
                _mm512_storeu_si512(Diamond + At, _mm512_add_epi8(Box, _mm512_sub_epi8(Gained, Lost)));
                const auto Moved = [&](const std::uint8_t* From, __mmask64 Lose, __m512i Lost, __mmask64 Gain, __m512i Gained) AVX512BW {
                    __m512i Edge = _mm512_loadu_si512(From);
                    Edge = _mm512_mask_sub_epi8(Edge, _mm512_mask_cmpeq_epi8_mask(Lose, Lost, S), Edge, One);
                    return _mm512_mask_add_epi8(Edge, _mm512_mask_cmpeq_epi8_mask(Gain, Gained, S), Edge, One);
                };
                _mm512_storeu_si512(NewLowerLeft + At, Moved(LowerLeft + At - 1, BelowReal, LeftLost, PastReal, LeftGained));
                _mm512_storeu_si512(NewLowerRight + At, Moved(LowerRight + At + 1, BelowReal, RightLost, BottomReal, RightGained));
            }
        }
        if constexpr (Take) _mm512_storeu_si512(D.Counts + C, Count);
    }
}
#endif

// Fills the wrap columns of an edge plane from its own row (Plane at column 0).
void PadEdge(int W, int Pad, std::uint8_t* Plane)
{
    if (Pad <= W) { // a few bytes, too few for a call to memcpy
        for (int X = 1; X <= Pad; ++X) {
            Plane[-X] = Plane[W - X];
            Plane[W - 1 + X] = Plane[X - 1];
        }
        return;
    }
    for (int X = 1; X <= Pad; ++X) {
        Plane[-X] = Plane[WrapIndex(-X, W)];
        Plane[W - 1 + X] = Plane[WrapIndex(W - 1 + X, W)];
    }
}

template <bool Avx2>
void VonNeumannBand(const Band& B, const SummedLayout& L, [[maybe_unused]] bool Vbmi)
{
    const KernelRule& K = *B.Rule;
    const int W = K.Width;
    const int R = K.Range;
    // Source row Y padded, at column 0: the rows a step reads, r + 1 to r + 2 + R, in a ring.
    const auto PaddedRow = [&](int Y) {
        return B.Scratch + L.Rows + static_cast<std::size_t>(WrapIndex(Y, R + 2)) * L.Stride + static_cast<std::size_t>(L.Pad);
    };
    const std::size_t Slots = static_cast<std::size_t>(L.LowerLeftSlots) + static_cast<std::size_t>(L.LowerRightSlots);
    // Planes at column 0: the slots of the lower left ring, of the lower right ring, then the
    // diamonds, each slot every state's plane side by side, so that a loop taking every state in
    // turn strides through nearby memory and the processor's prefetcher can follow it.
    const auto EdgePlane = [&](int S, std::size_t Slot) {
        return B.Scratch + L.Edges + Slot * L.SlotStride + static_cast<std::size_t>(S) * L.EdgeStride + static_cast<std::size_t>(L.EdgePad);
    };
    const auto Diamond = [&](int S) { return EdgePlane(S, Slots); };
    const auto LowerLeft = [&](int S, int Row) { return EdgePlane(S, static_cast<std::size_t>(WrapIndex(Row, L.LowerLeftSlots))); };
    const auto LowerRight = [&](int S, int Row) {
        return EdgePlane(S, static_cast<std::size_t>(L.LowerLeftSlots) + static_cast<std::size_t>(WrapIndex(Row, L.LowerRightSlots)));
    };
    std::uint8_t* Counts = B.Scratch + L.Left; // a diamond holds at most 221 cells
    std::uint8_t* Next = B.Scratch + L.Next;

    // Rows above Row0 - R are empty: every diamond and edge there is 0.
    std::memset(B.Scratch + L.Edges, 0, L.Left - L.Edges);
    const int First = B.Row0 - R;
    const int Start = B.Row0 - 2 * R - 2;
    for (int Row = Start; Row < B.Row1; ++Row) {
        const bool Take = Row >= B.Row0;
        const bool Carry = Row + 1 < B.Row1;
        const std::uint8_t* Self = B.Src + static_cast<std::size_t>(Take ? Row : 0) * static_cast<std::size_t>(W);
        if (Take) {
            if constexpr (!Avx2) std::memset(Counts, 0, L.Cells); // (the vector loop stores every count)
#if CPU_DISPATCH_X86
            if constexpr (Avx2)
                SuccessorsAvx2(W, K.States, Self, Next);
            else
#endif
                SuccessorsPlain(W, K.States, Self, Next);
        }
        if (Carry) {
            for (int Y = Row == Start ? Row + 1 : Row + 2 + R; Y <= Row + 2 + R; ++Y) PadRow(K, B.Src, Y, L.Pad, PaddedRow(Y) - L.Pad);
        }
        const auto StepOf = [&](int S) {
            return DiamondStep{Diamond(S),
                               LowerLeft(S, Row),
                               LowerRight(S, Row),
                               LowerLeft(S, Row - R - 1),
                               LowerRight(S, Row - R),
                               LowerLeft(S, Row + 1),
                               LowerRight(S, Row + 1),
                               PaddedRow(Row + 1),
                               PaddedRow(Row + 1 + R),
                               PaddedRow(Row + 2 + R),
                               Row + 1 >= First,
                               Row + 1 + R >= First,
                               Row + 2 + R >= First,
                               Next,
                               Counts};
        };
        const auto Run = [&](auto Pass) {
            constexpr DiamondPass Kind = decltype(Pass)::value;
#if CPU_DISPATCH_X86
            if constexpr (Avx2) {
                if (Vbmi)
                    Diamonds512<Kind>(W, R, K.States, static_cast<std::ptrdiff_t>(L.EdgeStride), StepOf(0));
                else
                    DiamondsAvx2<Kind>(W, R, K.States, static_cast<std::ptrdiff_t>(L.EdgeStride), StepOf(0));
            } else
#endif
                for (int S = 0; S < K.States; ++S) DiamondPlain<Kind>(W, R, StepOf(S), static_cast<std::uint8_t>(S));
        };
        if (Take && Carry)
            Run(std::integral_constant<DiamondPass, DiamondPass::Both>());
        else if (Take)
            Run(std::integral_constant<DiamondPass, DiamondPass::Take>());
        else
            Run(std::integral_constant<DiamondPass, DiamondPass::Carry>());
        if (Carry)
            for (int S = 0; S < K.States; ++S) {
                PadEdge(W, L.EdgePad, LowerLeft(S, Row + 1));
                PadEdge(W, L.EdgePad, LowerRight(S, Row + 1));
            }
        if (Take) {
            std::uint8_t* Out = B.Dst + (Self - B.Src);
#if CPU_DISPATCH_X86
            if constexpr (Avx2)
                DecideAvx2<false>(K, Self, Next, Counts, Counts, Out);
            else
#endif
                DecidePlain<false>(K, Self, Next, Counts, Counts, Out);
            FinishRow(B, Row, Avx2);
        }
    }
}

template <bool Avx2>
void SummedImpl(const Band& B, bool Vbmi)
{
    const KernelRule& K = *B.Rule;
    const SummedLayout L = LayoutOf(K);
    if (!K.Moore)
        VonNeumannBand<Avx2>(B, L, Vbmi);
    else if (K.Target > 254) // only squares of range 8 and more hold as many
        MooreBand<Avx2, true>(B, L, false);
    else
        MooreBand<Avx2, false>(B, L, Vbmi);
}

#if CPU_DISPATCH_X86
AVX2 __attribute__((flatten)) void SummedAvx2(const Band& B, bool Vbmi)
{
    SummedImpl<true>(B, Vbmi);
}
#endif

__attribute__((flatten)) void SummedBaseline(const Band& B)
{
    SummedImpl<false>(B, false);
}

} // namespace

std::size_t SummedScratchBytes(const KernelRule& K)
{
    return LayoutOf(K).Total;
}

void SummedBand(const Band& B, bool Avx2, bool Vbmi)
{
#if CPU_DISPATCH_X86
    if (Avx2) return SummedAvx2(B, Vbmi);
#else
    static_cast<void>(Avx2);
    static_cast<void>(Vbmi);
#endif
    SummedBaseline(B);
}

} // namespace family::detail
