#pragma once
// The two cell grids, their roles, the rule's settings, and the random start of a run.

#include <array>
#include <cstdint>

constexpr int GridSize = 200;
constexpr int StateCount = 5;

// [row][column], row 0 at the top; the grid wraps round at every edge.
using TGrid = std::array<std::array<std::int32_t, GridSize>, GridSize>;

extern TGrid GridA;
extern TGrid GridB;
extern TGrid* SrcGrid;  // the generation a pass reads
extern TGrid* DstGrid;  // the generation a pass writes
extern TGrid* SwapGrid; // only for SwapGrids

extern std::int32_t Threshold; // the exact neighbour count that makes a cell advance
extern bool Connect24;         // false: the 8 surrounding cells; true: the 24 of the 5 x 5 square

// Points SrcGrid at GridA and DstGrid at GridB and fills both with the same random states,
// from a generator seeded anew from the clock.
void SeedGrids();
// The same from a given seed; a seed gives the same grids on every machine.
void SeedGridsFrom(std::uint64_t Seed);
void SwapGrids();
