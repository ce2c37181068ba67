// SPDX-License-Identifier: MIT
#include "automaton/frame.h"
#include "automaton/generation.h"

#include <vector>

namespace {

// Wraps x - 1, x + 1, x - 2 and x + 2 back onto 0..199.
std::int32_t Wrap(std::int32_t X)
{
    // Offsets reach at most 2, so these four cases suffice: column 199 plus 2 is 201 and becomes
    // 1, while -2 becomes 198.
    if (X == -1) return GridSize - 1;
    if (X == -2) return GridSize - 2;
    if (X == GridSize) return 0;
    if (X == GridSize + 1) return 1;
    return X;
}

struct TOffset {
    int Row;
    int Column;
};

// The counting order: the inner ring, then the outer ring.
// clang-format off
constexpr TOffset Neighbours[24] = {
    {0, -1},  {0, 1},   {-1, 0}, {1, 0},   {-1, 1}, {-1, -1}, {1, -1}, {1, 1},
    {0, 2},   {0, -2},  {-1, 2}, {-1, -2}, {1, 2},  {1, -2},  {2, 0},  {-2, 0},
    {2, -1},  {-2, -1}, {2, 1},  {-2, 1},  {2, 2},  {2, -2},  {-2, 2}, {-2, -2},
};
// clang-format on

template <typename Grid>
auto& Cell(Grid& Cells, std::int32_t R, std::int32_t C)
{
    return Cells[CheckedIndex(R, 0, GridSize - 1)][CheckedIndex(C, 0, GridSize - 1)];
}

} // namespace

void ComputeGenerationCellByCell(const TGrid& Src, TGrid& Dst, TBitmap& Frame, std::int32_t Threshold, bool Connect24)
{
    CheckFrame(Frame);
    std::vector<std::int32_t> Counts;
    for (std::int32_t R = 0; R < GridSize; ++R) {
        std::uint8_t* FrameRow = Frame.ScanLine(R);
        for (std::int32_t C = 0; C < GridSize; ++C) {
            Counts.clear();
            // After the clear, resize value-initialises all five counters to zero; without the
            // clear it would keep the previous cell's counts.
            Counts.resize(StateCount);
            // The inner ring fills the first 8 entries of Neighbours, so the loop bound alone
            // selects the neighbourhood.
            const int Ring = Connect24 ? 24 : 8;
            for (int I = 0; I < Ring; ++I) {
                const std::int32_t S = Cell(Src, Wrap(CheckedAdd(R, Neighbours[I].Row)), Wrap(CheckedAdd(C, Neighbours[I].Column)));
                // A neighbour's state outside 0..4 fails this check before the current cell is
                // stored or painted.
                std::int32_t& Count = Counts[CheckedIndex(S, 0, static_cast<std::int64_t>(Counts.size()) - 1)];
                Count = CheckedAdd(Count, 1);
            }
            const std::int32_t S = Cell(Src, R, C);
            // The states form a cycle: 4 gives 5, which becomes 0.
            std::int32_t N = CheckedAdd(S, 1);
            if (N > StateCount - 1) N = 0;
            // Equality, not a minimum: at threshold 3 a cell in state 4 advances with exactly
            // three neighbours in state 0, and four leave it unchanged.
            const bool Advance = Counts[CheckedIndex(N, 0, static_cast<std::int64_t>(Counts.size()) - 1)] == Threshold;
            Cell(Dst, R, C) = Advance ? N : S;
            PaintCell(FrameRow, C, Cell(Dst, R, C));
        }
    }
}
