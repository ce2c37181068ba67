// SPDX-License-Identifier: MIT
// Counting by running sums, one plane a state: the cost grows with the number of states and
// hardly with the range.
//
// Moore: the count of state k in a row's span of 2R + 1 cells is built by doubling (sums of 2,
// 4, 8, ... cells); the square is the sum of 2R + 1 row spans, carried from one row to the next
// by adding the span entering below and taking away the one leaving above.
//
// Von Neumann: the diamond is carried down the same way; what enters at the bottom and leaves
// at the top are two diagonal edges each, read as differences of running sums along the
// diagonals (Down, towards the lower right, and Up, towards the lower left). Before its first
// row a band starts from a diamond above the grid's top, taken as empty, and carries it down.
//
// Both need no count for the cell itself: its state is never its successor. Sums are kept
// modulo 256 (modulo 65536 for Moore squares above 255 cells); every true value lies below that,
// so the differences are exact. Rows come padded with their own wrap, so a torus smaller than
// the neighbourhood counts each offset on its own, as the definition does.
#include "family/kernels.h"

#include <algorithm>
#include <cstring>

namespace family::detail {

namespace {

// ------------------------------------------------------------------ layout
struct SummedLayout {
    int Pad;           // padding each side of a source row
    int Slots;         // rows in each ring
    std::size_t Plane; // bytes of one state's row in a ring
    std::size_t Row;   // the padded source row
    std::size_t TempA; // Moore: doubling buffers
    std::size_t TempB;
    std::size_t RingA; // Moore: spans; von Neumann: Down sums
    std::size_t RingB; // von Neumann: Up sums
    std::size_t Box;   // the count of each state, carried from row to row
    std::size_t BoxBytes;
    std::size_t Counts; // the count of each cell's successor (two bytes)
    std::size_t Next;   // each cell's successor
    std::size_t Total;
};

bool WideBox(const KernelRule& K)
{
    return K.Moore && (2 * K.Range + 1) * (2 * K.Range + 1) > 255;
}

SummedLayout LayoutOf(const KernelRule& K)
{
    SummedLayout L{};
    const auto W = static_cast<std::size_t>(K.Width);
    const auto C = static_cast<std::size_t>(K.States);
    L.Pad = K.Moore ? K.Range : K.Range + 1;
    L.Slots = K.Moore ? 2 * K.Range + 2 : 2 * K.Range + 3;
    const std::size_t Padded = RoundUp(W + 2 * static_cast<std::size_t>(L.Pad) + 64, 64);
    L.Plane = K.Moore ? RoundUp(W, 64) : Padded;
    L.Row = 0;
    L.TempA = L.Row + Padded;
    L.TempB = L.TempA + Padded;
    L.RingA = L.TempB + Padded;
    L.RingB = L.RingA + static_cast<std::size_t>(L.Slots) * C * L.Plane;
    L.BoxBytes = WideBox(K) ? 2 : 1;
    L.Box = L.RingB + (K.Moore ? 0 : static_cast<std::size_t>(L.Slots) * C * L.Plane);
    L.Counts = L.Box + C * RoundUp(W, 64) * L.BoxBytes;
    L.Next = L.Counts + 2 * RoundUp(W, 64);
    L.Total = L.Next + RoundUp(W, 64);
    return L;
}

std::uint8_t* RingPlane(const SummedLayout& L, std::uint8_t* Scratch, std::size_t Ring, int Row, int State, int States)
{
    const auto Slot = static_cast<std::size_t>(WrapIndex(Row, L.Slots));
    return Scratch + Ring + (Slot * static_cast<std::size_t>(States) + static_cast<std::size_t>(State)) * L.Plane;
}

// ------------------------------------------------------------------ rows
// Each cell's successor state from source row Row.
inline void Successors(const KernelRule& K, const std::uint8_t* __restrict Self, std::uint8_t* __restrict Next)
{
    const auto Last = static_cast<std::uint8_t>(K.States - 1);
    for (int C = 0; C < K.Width; ++C) Next[C] = Self[C] == Last ? 0 : static_cast<std::uint8_t>(Self[C] + 1);
}

template <typename TCount>
inline void DecideRow(const KernelRule& K, const std::uint8_t* __restrict Self, const std::uint8_t* __restrict Next,
                      const TCount* __restrict Counts, std::uint8_t* __restrict Out)
{
    const auto Target = static_cast<TCount>(K.Target);
    if (K.Exact)
        for (int C = 0; C < K.Width; ++C) Out[C] = Counts[C] == Target ? Next[C] : Self[C];
    else
        for (int C = 0; C < K.Width; ++C) Out[C] = Counts[C] >= Target ? Next[C] : Self[C];
}

// Span[c] = the number of cells of state S among Row[c .. c + 2R], by sums of powers of two.
inline void SpanCounts(const KernelRule& K, const SummedLayout& L, std::uint8_t* Scratch, std::uint8_t S, std::uint8_t* __restrict Span)
{
    const std::uint8_t* __restrict Row = Scratch + L.Row;
    std::uint8_t* __restrict Sum = Scratch + L.TempA; // cells of S among p consecutive ones
    std::uint8_t* __restrict Wider = Scratch + L.TempB;
    const int Width = 2 * K.Range + 1;
    int Length = K.Width + 2 * K.Range; // valid entries of Sum
    for (int X = 0; X < Length; ++X) Sum[X] = Row[X] == S ? 1 : 0;
    for (int C = 0; C < K.Width; ++C) Span[C] = Sum[C]; // the odd width's first cell
    int Done = 1;
    for (int P = 1; 2 * P <= Width; P *= 2) {
        Length -= P;
        for (int X = 0; X < Length; ++X) Wider[X] = static_cast<std::uint8_t>(Sum[X] + Sum[X + P]);
        std::swap(Sum, Wider);
        if ((Width & 2 * P) != 0) {
            for (int C = 0; C < K.Width; ++C) Span[C] = static_cast<std::uint8_t>(Span[C] + Sum[C + Done]);
            Done += 2 * P;
        }
    }
}

// The square carried down a row for one state, and each cell's count taken where the state is
// its successor. Every pointer its own array, so that the loop vectorises.
template <typename TBox>
inline void CarrySquare(int W, TBox* __restrict Box, const std::uint8_t* __restrict Enter, const std::uint8_t* __restrict Leave,
                        const std::uint8_t* __restrict Next, std::uint8_t State, TBox* __restrict Counts)
{
    for (int C = 0; C < W; ++C) {
        const auto Sum = static_cast<TBox>(Box[C] + Enter[C] - Leave[C]);
        Box[C] = Sum;
        Counts[C] = Next[C] == State ? Sum : Counts[C];
    }
}

// The diamond carried down a row for one state (see the top of the file). Bottom edge in: the
// left half down the Down diagonal to the bottom tip, the right half up the Up diagonal. Top
// edge out: the left half along Up to the top tip, the right half along Down from just right of
// it. Each half is the difference of two running sums.
struct DiamondEdges {
    const std::uint8_t* DownEnter;
    const std::uint8_t* DownHere;
    const std::uint8_t* DownTop;
    const std::uint8_t* UpBelow;
    const std::uint8_t* UpHere;
    const std::uint8_t* UpAboveTop;
};

template <bool Output>
inline void CarryDiamond(int W, int R, std::uint8_t* __restrict Box, const DiamondEdges& E, const std::uint8_t* __restrict Next,
                         std::uint8_t State, std::uint8_t* __restrict Counts)
{
    const std::uint8_t* __restrict DownEnter = E.DownEnter;
    const std::uint8_t* __restrict DownLeft = E.DownHere - R - 1;
    const std::uint8_t* __restrict DownRight = E.DownHere + R;
    const std::uint8_t* __restrict DownTop = E.DownTop;
    const std::uint8_t* __restrict UpBelow = E.UpBelow + 1;
    const std::uint8_t* __restrict UpRight = E.UpHere + R + 1;
    const std::uint8_t* __restrict UpLeft = E.UpHere - R;
    const std::uint8_t* __restrict UpAboveTop = E.UpAboveTop + 1;
    for (int C = 0; C < W; ++C) {
        const auto Sum = static_cast<std::uint8_t>(Box[C] + DownEnter[C] - DownLeft[C] + UpBelow[C] - UpRight[C] - UpLeft[C] +
                                                   UpAboveTop[C] - DownRight[C] + DownTop[C]);
        Box[C] = Sum;
        if constexpr (Output) Counts[C] = Next[C] == State ? Sum : Counts[C];
    }
}

template <typename TBox>
void MooreBand(const Band& B, const SummedLayout& L, bool Avx2)
{
    const KernelRule& K = *B.Rule;
    const int W = K.Width;
    const std::size_t BoxRow = RoundUp(static_cast<std::size_t>(W), 64);
    auto* Boxes = reinterpret_cast<TBox*>(B.Scratch + L.Box);
    // Of the box's width, so that the loops choosing them stay one width throughout.
    auto* Counts = reinterpret_cast<TBox*>(B.Scratch + L.Counts);
    std::uint8_t* Next = B.Scratch + L.Next;
    std::fill(Boxes, Boxes + BoxRow * static_cast<std::size_t>(K.States), TBox{0});
    for (int Row = B.Row0 - K.Range; Row <= B.Row0 + K.Range; ++Row) {
        PadRow(K, B.Src, Row, L.Pad, B.Scratch + L.Row);
        for (int S = 0; S < K.States; ++S) {
            std::uint8_t* __restrict Span = RingPlane(L, B.Scratch, L.RingA, Row, S, K.States);
            SpanCounts(K, L, B.Scratch, static_cast<std::uint8_t>(S), Span);
            TBox* __restrict Box = Boxes + BoxRow * static_cast<std::size_t>(S);
            for (int C = 0; C < W; ++C) Box[C] = static_cast<TBox>(Box[C] + Span[C]);
        }
    }
    for (int Row = B.Row0; Row < B.Row1; ++Row) {
        const std::uint8_t* Self = B.Src + static_cast<std::size_t>(Row) * static_cast<std::size_t>(W);
        Successors(K, Self, Next);
        const bool Carry = Row > B.Row0;
        if (Carry) PadRow(K, B.Src, Row + K.Range, L.Pad, B.Scratch + L.Row);
        for (int S = 0; S < K.States; ++S) {
            TBox* __restrict Box = Boxes + BoxRow * static_cast<std::size_t>(S);
            const auto State = static_cast<std::uint8_t>(S);
            if (Carry) {
                std::uint8_t* __restrict Enter = RingPlane(L, B.Scratch, L.RingA, Row + K.Range, S, K.States);
                const std::uint8_t* __restrict Leave = RingPlane(L, B.Scratch, L.RingA, Row - K.Range - 1, S, K.States);
                SpanCounts(K, L, B.Scratch, State, Enter);
                CarrySquare(W, Box, Enter, Leave, Next, State, Counts);
            } else {
                for (int C = 0; C < W; ++C) Counts[C] = Next[C] == State ? Box[C] : Counts[C];
            }
        }
        DecideRow(K, Self, Next, Counts, B.Dst + (Self - B.Src));
        FinishRow(B, Row, Avx2);
    }
}

void VonNeumannBand(const Band& B, const SummedLayout& L, bool Avx2)
{
    const KernelRule& K = *B.Rule;
    const int W = K.Width;
    const int R = K.Range;
    const int Q = W + 2 * L.Pad; // padded width: columns -R-1 .. W+R
    const std::size_t BoxRow = RoundUp(static_cast<std::size_t>(W), 64);
    std::uint8_t* Boxes = B.Scratch + L.Box;
    std::uint8_t* Counts = B.Scratch + L.Counts; // a diamond holds at most 220 cells
    std::uint8_t* Next = B.Scratch + L.Next;
    // Rows above the band's start are empty: zero rings, zero diamond.
    std::memset(B.Scratch + L.RingA, 0, L.Box - L.RingA);
    std::memset(Boxes, 0, BoxRow * static_cast<std::size_t>(K.States));
    const int Top = B.Row0 - R;
    for (int Rho = Top - R - 1; Rho + 1 < B.Row1; ++Rho) {
        // The diamond moves from row Rho to Rho + 1; row Rho + 1 + R enters the running sums.
        const int Enter = Rho + 1 + R;
        PadRow(K, B.Src, Enter, L.Pad, B.Scratch + L.Row);
        const std::uint8_t* __restrict Padded = B.Scratch + L.Row;
        const bool Output = Rho + 1 >= B.Row0;
        const std::uint8_t* Self = B.Src + static_cast<std::size_t>(Output ? Rho + 1 : 0) * static_cast<std::size_t>(W);
        if (Output) Successors(K, Self, Next);
        for (int S = 0; S < K.States; ++S) {
            const auto State = static_cast<std::uint8_t>(S);
            const auto Plane = [&](std::size_t Ring, int Row) { return RingPlane(L, B.Scratch, Ring, Row, S, K.States); };
            std::uint8_t* __restrict Down = Plane(L.RingA, Enter);
            std::uint8_t* __restrict Up = Plane(L.RingB, Enter);
            const std::uint8_t* __restrict DownAbove = Plane(L.RingA, Enter - 1);
            const std::uint8_t* __restrict UpAbove = Plane(L.RingB, Enter - 1);
            Down[0] = Padded[0] == State ? 1 : 0;
            for (int X = 1; X < Q; ++X) Down[X] = static_cast<std::uint8_t>(DownAbove[X - 1] + (Padded[X] == State ? 1 : 0));
            for (int X = 0; X + 1 < Q; ++X) Up[X] = static_cast<std::uint8_t>(UpAbove[X + 1] + (Padded[X] == State ? 1 : 0));
            Up[Q - 1] = Padded[Q - 1] == State ? 1 : 0;

            // Column x of the grid is entry x + R + 1 of a padded row.
            const int O = R + 1;
            const DiamondEdges Edges{Down + O,
                                     Plane(L.RingA, Rho) + O,
                                     Plane(L.RingA, Rho - R) + O,
                                     Plane(L.RingB, Rho + R) + O,
                                     Plane(L.RingB, Rho) + O,
                                     Plane(L.RingB, Rho - R - 1) + O};
            std::uint8_t* Box = Boxes + BoxRow * static_cast<std::size_t>(S);
            if (Output)
                CarryDiamond<true>(W, R, Box, Edges, Next, State, Counts);
            else
                CarryDiamond<false>(W, R, Box, Edges, Next, State, Counts);
        }
        if (Output) {
            DecideRow(K, Self, Next, Counts, B.Dst + (Self - B.Src));
            FinishRow(B, Rho + 1, Avx2);
        }
    }
}

void SummedImpl(const Band& B, bool Avx2)
{
    const KernelRule& K = *B.Rule;
    const SummedLayout L = LayoutOf(K);
    if (!K.Moore)
        VonNeumannBand(B, L, Avx2);
    else if (WideBox(K))
        MooreBand<std::uint16_t>(B, L, Avx2);
    else
        MooreBand<std::uint8_t>(B, L, Avx2);
}

__attribute__((target("avx2"), flatten)) void SummedAvx2(const Band& B)
{
    SummedImpl(B, true);
}

__attribute__((flatten)) void SummedBaseline(const Band& B)
{
    SummedImpl(B, false);
}

} // namespace

std::size_t SummedScratchBytes(const KernelRule& K)
{
    return LayoutOf(K).Total;
}

void SummedBand(const Band& B, bool Avx2)
{
    if (Avx2)
        SummedAvx2(B);
    else
        SummedBaseline(B);
}

} // namespace family::detail
