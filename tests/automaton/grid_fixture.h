#pragma once
// Grids, settings and a frame set up as a run would have them, for tests of one pass at a time.

#include "automaton/frame.h"
#include "automaton/generation.h"
#include "automaton/grids.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>

using TCells = std::set<std::pair<int, int>>;
using TPass = void (*)();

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
        CreateFrame();
        Threshold = 0;
        Connect24 = false;
        FillGrid(GridA, 0);
        FillGrid(GridB, 0);
        SrcGrid = &GridA;
        DstGrid = &GridB;
    }
    void TearDown() override { ReleaseFrame(); }

    // Both grids hold the start, as after seeding.
    static void Start(const TGrid& Grid)
    {
        GridA = Grid;
        GridB = Grid;
        SrcGrid = &GridA;
        DstGrid = &GridB;
    }
    // The run loop's step: exchange, then one pass; the new generation is *DstGrid.
    static void Step(TPass Pass)
    {
        SwapGrids();
        Pass();
    }
};

// The fast pass and the definition must agree on everything; the rule's tests run on both.
struct TNamedPass {
    const char* Name;
    TPass Pass;
};
inline const TNamedPass BothPasses[] = {{"Fast", &ComputeGeneration}, {"CellByCell", &ComputeGenerationCellByCell}};
inline void PrintTo(const TNamedPass& Pass, std::ostream* Out)
{
    *Out << Pass.Name;
}
inline std::string PassName(const ::testing::TestParamInfo<TNamedPass>& Info)
{
    return Info.param.Name;
}
