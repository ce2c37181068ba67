// SPDX-License-Identifier: MIT
#include "automaton/program_state.h"

#include "automaton/frame.h"
#include "automaton/generation.h"

// Holds the run's grids, rule settings and frame, and passes them to the argument-taking
// overloads. SeedGrids and CreateFrame must precede ComputeGeneration, since the pointers start
// null; SwapGrids exchanges the grids' roles without copying cells.
alignas(64) TGrid GridA{};
alignas(64) TGrid GridB{};
TGrid* SrcGrid = nullptr;
TGrid* DstGrid = nullptr;
TGrid* SwapGrid = nullptr;

std::int32_t Threshold = 0;
bool Connect24 = false;

TBitmap* Frame = nullptr;

void SeedGrids()
{
    SrcGrid = &GridA;
    DstGrid = &GridB;
    TGenerator Generator = GeneratorFrom(ClockSeed());
    SeedGrids(GridA, GridB, Generator);
}

void SwapGrids()
{
    SwapGrid = SrcGrid;
    SrcGrid = DstGrid;
    DstGrid = SwapGrid;
}

void CreateFrame()
{
    // Ownership leaves the unique_ptr here, so ReleaseFrame has to delete the bitmap.
    Frame = MakeFrame().release();
}

void ReleaseFrame()
{
    delete Frame;
    Frame = nullptr;
}

void ComputeGeneration()
{
    if (SrcGrid == nullptr || DstGrid == nullptr || Frame == nullptr) throw Exception("No grids or no frame to compute into");
    ComputeGeneration(*SrcGrid, *DstGrid, *Frame, Threshold, Connect24);
}
