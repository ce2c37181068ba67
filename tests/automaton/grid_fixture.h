// SPDX-License-Identifier: MIT
#pragma once
// Grids, settings and a frame of the test's own, set up as a run would have them, for tests of one
// pass at a time. They carry the names of the window's program-wide state, so that a test reads
// as the run loop does, but nothing here touches that state.

#include "automaton/frame.h"
#include "automaton/generation.h"
#include "automaton/grids.h"

#include "toolkit/core/cpu_dispatch.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <utility>

using TCells = std::set<std::pair<int, int>>;
using TPass = void (*)(const TGrid&, TGrid&, TBitmap&, std::int32_t, bool);

inline void FillGrid(TGrid& Grid, std::int32_t State)
{
    for (auto& Row : Grid) Row.fill(State);
}

// Cells of Grid that hold State.
inline TCells CellsIn(const TGrid& Grid, std::int32_t State)
{
    TCells Cells;
    for (int R = 0; R < GridSize; ++R)
        for (int C = 0; C < GridSize; ++C)
            if (Grid[R][C] == State) Cells.insert({R, C});
    return Cells;
}

class GridFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillGrid(GridA, 0);
        FillGrid(GridB, 0);
    }

    // Both grids hold the start, as after seeding.
    void Start(const TGrid& Grid)
    {
        GridA = Grid;
        GridB = Grid;
        SrcGrid = &GridA;
        DstGrid = &GridB;
    }
    void SeedGridsFrom(std::uint64_t Seed)
    {
        SrcGrid = &GridA;
        DstGrid = &GridB;
        TGenerator Generator = GeneratorFrom(Seed);
        SeedGrids(GridA, GridB, Generator);
    }
    void SwapGrids() { std::swap(SrcGrid, DstGrid); }
    void Run(TPass Pass) { Pass(*SrcGrid, *DstGrid, *Frame, Threshold, Connect24); }
    void ComputeGeneration() { Run(&::ComputeGeneration); }
    void ComputeGenerationCellByCell() { Run(&::ComputeGenerationCellByCell); }
    // The run loop's step: exchange, then one pass; the new generation is *DstGrid.
    void Step(TPass Pass)
    {
        SwapGrids();
        Run(Pass);
    }

    TGrid GridA;
    TGrid GridB;
    TGrid* SrcGrid = &GridA;
    TGrid* DstGrid = &GridB;
    std::int32_t Threshold = 0;
    bool Connect24 = false;
    std::unique_ptr<TBitmap> FrameOwner = MakeFrame();
    TBitmap* Frame = FrameOwner.get();
};

// The fast pass limited to the kernels of one CPU level, so that this machine runs each of them.
template <TCpuLevel Level>
void ComputeGenerationAt(const TGrid& Src, TGrid& Dst, TBitmap& Frame, std::int32_t Threshold, bool Connect24)
{
    const TCpuLevelLimit Limit(Level);
    ComputeGeneration(Src, Dst, Frame, Threshold, Connect24);
}

// The fast pass, with each of its kernels, and the definition must agree on everything; the
// rule's tests run on all of them.
struct TNamedPass {
    const char* Name;
    TPass Pass;
};
inline const TNamedPass EveryPass[] = {{"Fast", &ComputeGeneration},
                                       {"FastBaseline", &ComputeGenerationAt<cpuBaseline>},
                                       {"FastSsse3", &ComputeGenerationAt<cpuSsse3>},
                                       {"FastAvx2", &ComputeGenerationAt<cpuAvx2>},
                                       {"CellByCell", &ComputeGenerationCellByCell}};
inline void PrintTo(const TNamedPass& Pass, std::ostream* Out)
{
    *Out << Pass.Name;
}
inline std::string PassName(const ::testing::TestParamInfo<TNamedPass>& Info)
{
    return Info.param.Name;
}
