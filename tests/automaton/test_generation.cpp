// SPDX-License-Identifier: MIT
#include "automaton/program_state.h"
#include "grid_fixture.h"

#include <algorithm>
#include <climits>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

// Holds the fast pass to hand-worked grids and to ComputeGenerationCellByCell, which serves as the
// definition of the rule. The tests on Rule run once for each entry of EveryPass: they load a grid
// with Start, set Threshold and Connect24, call Step, and read the new generation from *DstGrid.
// Later tests run both passes from one source and compare cells, pixels and the way each pass
// ended, on clean grids, corrupt ones, wrong frames and several threads. Those on the fixture use
// its own grids and frame; only the last test touches the program-wide state.
class Rule : public GridFixture, public ::testing::WithParamInterface<TNamedPass> {
protected:
    // This hides the fixture's Step(TPass), so the call has to name GridFixture to reach it.
    void Step() { GridFixture::Step(GetParam().Pass); }
};

INSTANTIATE_TEST_SUITE_P(Passes, Rule, ::testing::ValuesIn(EveryPass), PassName);

// In a uniform grid no neighbour holds the successor state, so the count is 0 everywhere and
// equals the threshold: all 40,000 cells advance together. From state 3, pass 1 gives 4 and pass 2
// gives (3 + 2) % 5 = 0; the fifth pass is back at 3.
TEST_P(Rule, UniformGridCyclesThroughTheStatesAtThresholdZero)
{
    for (const bool Ring24 : {false, true})
        for (std::int32_t S = 0; S < StateCount; ++S) {
            TGrid Grid;
            FillGrid(Grid, S);
            Start(Grid);
            Connect24 = Ring24;
            Threshold = 0;
            for (int K = 1; K <= StateCount; ++K) {
                Step();
                const std::int32_t Expected = (S + K) % StateCount;
                ASSERT_EQ(CellsIn(*DstGrid, Expected).size(), 40000u) << "state " << S << " pass " << K << " ring24 " << Ring24;
            }
        }
}

// The same count of 0 now differs from every threshold tried, so no cell may move.
TEST_P(Rule, UniformGridIsFrozenAtThresholdOneOrMore)
{
    for (const bool Ring24 : {false, true})
        for (const std::int32_t T : {1, 2, 8, 24}) {
            TGrid Grid;
            FillGrid(Grid, 3);
            Start(Grid);
            Connect24 = Ring24;
            Threshold = T;
            Step();
            ASSERT_EQ(CellsIn(*DstGrid, 3).size(), 40000u) << T;
        }
}

// Coordinates are not wrapped here, so the square must lie wholly inside the grid; a centre closer
// to an edge than Radius would give cells that CellsIn can never return.
TCells Square(int Row, int Column, int Radius)
{
    TCells Cells;
    for (int R = Row - Radius; R <= Row + Radius; ++R)
        for (int C = Column - Radius; C <= Column + Radius; ++C) Cells.insert({R, C});
    return Cells;
}

// After the first step the 3 x 3 square is in state 1. In the second, (98, 98) touches only (99,
// 99), counts 1 and advances, while (98, 99) touches two cells of the square and (98, 100) three,
// so both stay. Four corners join the nine cells, which makes 13.
TEST_P(Rule, SingleCellGrowsASquareThenACrossOfCorners)
{
    TGrid Grid;
    FillGrid(Grid, 0);
    Grid[100][100] = 1;
    Start(Grid);
    Threshold = 1;
    Step();
    EXPECT_EQ(CellsIn(*DstGrid, 1), Square(100, 100, 1));
    // Step exchanges the grids before it runs, so this one reads what the first wrote, and
    // *DstGrid is again the newest generation.
    Step();
    TCells Expected = Square(100, 100, 1);
    Expected.insert({{98, 98}, {98, 102}, {102, 98}, {102, 102}});
    EXPECT_EQ(CellsIn(*DstGrid, 1), Expected);
    EXPECT_EQ(CellsIn(*DstGrid, 0).size(), 40000u - 13u);
}

// With the outer ring, every cell within two rows and columns of the centre counts it exactly
// once, so one step fills all 25.
TEST_P(Rule, SingleCellGrowsAFiveByFiveSquareWith24Neighbours)
{
    TGrid Grid;
    FillGrid(Grid, 0);
    Grid[100][100] = 1;
    Start(Grid);
    Threshold = 1;
    Connect24 = true;
    Step();
    EXPECT_EQ(CellsIn(*DstGrid, 1), Square(100, 100, 2));
}

// A lone cell in state 1 among zeros, threshold 1: exactly the cells that have it for a neighbour
// advance, and the neighbourhood is symmetric, so what turns 1 is the cell and its neighbours.
TCells AdvancedAroundLoneCell(TPass Pass, int Row, int Column, bool Ring24)
{
    TGrid Grid;
    FillGrid(Grid, 0);
    Grid[Row][Column] = 1;
    // The target starts as a copy of the source, as the two grids do after seeding.
    TGrid Next = Grid;
    // The frame made here lives until the end of this statement, which is as long as the pass
    // needs it.
    Pass(Grid, Next, *MakeFrame(), 1, Ring24);
    TCells Cells = CellsIn(Next, 1);
    // The lone cell has no neighbour in state 2 and keeps its 1, so it is taken out to leave just
    // the neighbours.
    Cells.erase({Row, Column});
    return Cells;
}

// The expected cells are written out rather than computed, so a mistake in wrapping arithmetic
// cannot appear on both sides. For the corner (0, 0), row -1 is 199 and row -2 is 198.
TEST_P(Rule, CornerNeighbourhoodsWrapRoundTheTorus)
{
    const TCells Inner00 = {{0, 199}, {0, 1}, {199, 0}, {1, 0}, {199, 1}, {199, 199}, {1, 199}, {1, 1}};
    const TCells Outer00 = {{0, 2},   {0, 198},   {199, 2}, {199, 198}, {1, 2}, {1, 198}, {2, 0},   {198, 0},
                            {2, 199}, {198, 199}, {2, 1},   {198, 1},   {2, 2}, {2, 198}, {198, 2}, {198, 198}};
    const TCells Inner199 = {{199, 198}, {199, 0}, {198, 199}, {0, 199}, {198, 0}, {198, 198}, {0, 198}, {0, 0}};
    const TCells Outer199 = {{199, 1}, {199, 197}, {198, 1}, {198, 197}, {0, 1}, {0, 197}, {1, 199}, {197, 199},
                             {1, 198}, {197, 198}, {1, 0},   {197, 0},   {1, 1}, {1, 197}, {197, 1}, {197, 197}};
    TCells All00 = Inner00;
    All00.insert(Outer00.begin(), Outer00.end());
    TCells All199 = Inner199;
    All199.insert(Outer199.begin(), Outer199.end());

    EXPECT_EQ(AdvancedAroundLoneCell(GetParam().Pass, 0, 0, false), Inner00);
    EXPECT_EQ(AdvancedAroundLoneCell(GetParam().Pass, 0, 0, true), All00);
    EXPECT_EQ(AdvancedAroundLoneCell(GetParam().Pass, 199, 199, false), Inner199);
    EXPECT_EQ(AdvancedAroundLoneCell(GetParam().Pass, 199, 199, true), All199);
}

TEST_P(Rule, NeighbourhoodsNearTheEdgesAreTheSquareModulo200)
{
    for (const auto& [Row, Column] :
         std::initializer_list<std::pair<int, int>>{{1, 1}, {1, 198}, {198, 1}, {198, 198}, {0, 100}, {100, 199}})
        for (const bool Ring24 : {false, true}) {
            const int Radius = Ring24 ? 2 : 1;
            TCells Expected;
            // Adding 200 before the remainder keeps the dividend from going negative, since % in
            // C++ takes the dividend's sign: row 1 with DR = -2 gives 199, not -1.
            for (int DR = -Radius; DR <= Radius; ++DR)
                for (int DC = -Radius; DC <= Radius; ++DC)
                    if (DR != 0 || DC != 0) Expected.insert({(Row + DR + 200) % 200, (Column + DC + 200) % 200});
            EXPECT_EQ(AdvancedAroundLoneCell(GetParam().Pass, Row, Column, Ring24), Expected)
                << Row << "," << Column << " ring24 " << Ring24;
        }
}

// Cell (10, 11) lies between the two cells in state 1 and counts 2. It advances at threshold 2
// only; at 1 the count is too high, which tells an exact comparison from "at least".
TEST_P(Rule, TheCountMustEqualTheThresholdExactly)
{
    TGrid Grid;
    FillGrid(Grid, 0);
    Grid[10][10] = 1;
    Grid[10][12] = 1;
    for (const auto& [T, Expected] : std::initializer_list<std::pair<int, int>>{{1, 0}, {2, 1}, {3, 0}}) {
        // Each threshold starts again from the same grid, as the step before has overwritten one
        // of the two.
        Start(Grid);
        Threshold = T;
        Step();
        EXPECT_EQ((*DstGrid)[10][11], Expected) << "threshold " << T;
    }
}

// Around (50, 50) the whole ring holds the successor, so the count is 8 or 24 and the centre goes
// from 2 to 3. Around (70, 70) one corner of the ring is 3 instead of 0, so the count is 7 or 23
// and the centre stays 4.
TEST_P(Rule, FullNeighbourhoodAtTheLargestThreshold)
{
    for (const bool Ring24 : {false, true}) {
        TGrid Grid;
        FillGrid(Grid, 2);
        const int Radius = Ring24 ? 2 : 1;
        for (const auto& [R, C] : Square(50, 50, Radius)) Grid[R][C] = 3;
        // Square includes its centre, so the centre is put back to 2 after the fill.
        Grid[50][50] = 2;
        Grid[70][70] = 4; // one neighbour short of a full ring below
        for (const auto& [R, C] : Square(70, 70, Radius))
            if (R != 70 || C != 70) Grid[R][C] = 0;
        Grid[70 - Radius][70 - Radius] = 3;
        Start(Grid);
        Connect24 = Ring24;
        Threshold = Ring24 ? 24 : 8;
        Step();
        EXPECT_EQ((*DstGrid)[50][50], 3) << Ring24;
        EXPECT_EQ((*DstGrid)[70][70], 4) << Ring24;
    }
}

// The successor of 4 is 0, not 5. The eight cells around (50, 50) each count one 0 and advance,
// and with the centre they make up the nine expected.
TEST_P(Rule, StateFourAdvancesToZeroByItsZeroNeighbours)
{
    TGrid Grid;
    FillGrid(Grid, 4);
    Grid[50][50] = 0;
    Start(Grid);
    Threshold = 1;
    Step();
    TCells Expected = Square(50, 50, 1);
    EXPECT_EQ(CellsIn(*DstGrid, 0), Expected) << "the centre, 0 with no neighbour in 1, keeps 0";
}

TEST_P(Rule, ThresholdsOutOfReachChangeNothing)
{
    // A count lies between 0 and 8, or 0 and 24 with the outer ring, so negative thresholds, 9 or
    // 25 and the ends of the integer range can never equal it.
    for (const bool Ring24 : {false, true})
        for (const std::int32_t T : {-1, INT_MIN, Ring24 ? 25 : 9, INT_MAX}) {
            SeedGridsFrom(7);
            Connect24 = Ring24;
            Threshold = T;
            // Taken before the step because Step exchanges the grids and then writes GridA;
            // seeding filled both alike, so this is also what the pass reads.
            const TGrid Before = GridA;
            Step();
            ASSERT_EQ(*DstGrid, Before) << T;
        }
}

// A state outside 0..4: the pass stops at the first cell that meets it, in row-by-row order,
// counting order and own state; the cells before it are already written.
struct TCorruption {
    const char* Name;
    // Where the bad state is put.
    int Row, Column;
    std::int32_t State;
    bool Ring24;
    std::int32_t Threshold;
    // The cell at which the pass stops, which is often an earlier one that has the bad cell as a
    // neighbour.
    int FailRow, FailColumn;
    bool Overflow;      // EIntOverflow rather than ERangeError
    bool StoredAtFault; // the failing cell was stored before its colour was refused
};

// gtest finds this by the argument's namespace and prints the case's name instead of the bytes of
// the struct.
void PrintTo(const TCorruption& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// A bad state at (5, 5) is first met by (4, 4) with 8 neighbours and by (3, 3) with 24. The last
// two cases differ only in threshold. The successor of -1 is 0, and (0, 0) has eight neighbours in
// 0: at threshold 0 the count of 8 does not match, so -1 is kept and stored before its colour is
// refused; at 8 it advances to 0, and the next cell, (0, 1), meets the -1 in the source.
const TCorruption Corruptions[] = {
    {"InnerRingMeetsItFirst", 5, 5, 7, false, 0, 4, 4, false, false},
    {"OuterRingMeetsItEarlier", 5, 5, 7, true, 0, 3, 3, false, false},
    {"WrappedFromTheLastRow", 199, 199, 5, false, 0, 0, 0, false, false},
    {"FirstNeighbourOfTheFirstCell", 0, 199, -5, false, 0, 0, 0, false, false},
    {"TwoRowsDownNeedsTheOuterRing", 2, 0, 9, false, 0, 1, 0, false, false},
    {"TwoRowsDownWithTheOuterRing", 2, 0, 9, true, 0, 0, 0, false, false},
    {"OwnStateOverflows", 0, 0, INT_MAX, false, 0, 0, 0, true, false},
    {"OwnStateMinusOneIsStoredThenRefusedItsColour", 0, 0, -1, false, 0, 0, 0, false, true},
    {"OwnStateMinusOneAdvancesThenItsNeighbourMeetsIt", 0, 0, -1, false, 8, 0, 1, false, false},
};

class Corruption : public GridFixture, public ::testing::WithParamInterface<std::tuple<TNamedPass, TCorruption>> {};

TEST_P(Corruption, EndsThePassAtTheFirstCellThatMeetsIt)
{
    const auto& [Pass, Case] = GetParam();
    FillGrid(GridA, 0);
    GridA[Case.Row][Case.Column] = Case.State;
    FillGrid(GridB, 3); // untouched cells keep this
    // Run is used without an exchange, so GridA is the source and GridB, full of 3, shows which
    // cells were written.
    SrcGrid = &GridA;
    DstGrid = &GridB;
    Connect24 = Case.Ring24;
    Threshold = Case.Threshold;
    if (Case.Overflow)
        EXPECT_THROW(Run(Pass.Pass), EIntOverflow);
    else
        EXPECT_THROW(Run(Pass.Pass), ERangeError);

    // Row-by-row position of the failing cell: (4, 4) is 4 * 200 + 4 = 804, so cells 0 to 803 must
    // be written and those after 804 must not.
    const int Fault = Case.FailRow * GridSize + Case.FailColumn;
    // Cells in state 0 count no neighbour in 1, so they advance to 1 at threshold 0 and stay 0 at
    // threshold 8.
    const std::int32_t NewState = Case.Threshold == 0 ? 1 : 0;
    for (int I = 0; I < GridSize * GridSize; ++I) {
        const int R = I / GridSize;
        const int C = I % GridSize;
        // A bad cell before the fault is expected as 0; that happens where -1 has advanced.
        if (I < Fault)
            ASSERT_EQ(GridB[R][C], (R == Case.Row && C == Case.Column) ? 0 : NewState) << R << "," << C;
        else if (I == Fault && Case.StoredAtFault)
            ASSERT_EQ(GridB[R][C], Case.State);
        else
            ASSERT_EQ(GridB[R][C], 3) << R << "," << C;
    }
}

// Five passes with nine corruptions give 45 tests. gtest needs their names unique, so each joins
// both, as in Fast_OwnStateOverflows.
INSTANTIATE_TEST_SUITE_P(Cases, Corruption, ::testing::Combine(::testing::ValuesIn(EveryPass), ::testing::ValuesIn(Corruptions)),
                         [](const auto& Info) { return std::string(std::get<0>(Info.param).Name) + "_" + std::get<1>(Info.param).Name; });

// The fast pass against the definition on many grids: random, and grown for a while so that
// fronts and spirals are in them.
TEST_F(GridFixture, FastPassAgreesWithTheDefinition)
{
    static TGrid Reference;
    std::vector<std::uint8_t> ReferencePixels(600 * 200);
    int Compared = 0;
    for (const bool Ring24 : {false, true})
        for (const std::int32_t T : {-1, 0, 1, 2, 3, 8, 9, 24, 25})
            for (std::uint64_t Seed = 1; Seed <= 4; ++Seed) {
                // T + 10 is at least 9, so the cast never sees a negative number.
                SeedGridsFrom(Seed * 100 + static_cast<std::uint64_t>(T + 10) + (Ring24 ? 1000 : 0));
                Connect24 = Ring24;
                // The grid is grown under these settings, and the threshold under test is set only
                // afterwards.
                Threshold = Ring24 ? 3 : 1;
                // Seed 1 leaves the noise as it is; seeds 2, 3 and 4 grow it for 40, 80 and 120
                // generations.
                for (int K = 0; K < static_cast<int>(Seed - 1) * 40; ++K) {
                    SwapGrids();
                    ComputeGeneration();
                }
                Threshold = T;
                // One exchange serves both passes below: they read the same source and write the
                // same target, so the first result has to be copied out before the second pass
                // runs.
                SwapGrids();
                ComputeGenerationCellByCell();
                Reference = *DstGrid;
                for (int R = 0; R < 200; ++R) std::copy_n(Frame->ScanLine(R), 600, ReferencePixels.begin() + R * 600);
                // Clears the definition's result, so that cells the fast pass failed to write
                // could not pass for its own.
                FillGrid(*DstGrid, 3);
                ComputeGeneration();
                ASSERT_EQ(*DstGrid, Reference) << "threshold " << T << " ring24 " << Ring24 << " seed " << Seed;
                for (int R = 0; R < 200; ++R)
                    ASSERT_TRUE(std::equal(ReferencePixels.begin() + R * 600, ReferencePixels.begin() + (R + 1) * 600, Frame->ScanLine(R)));
                ++Compared;
            }
    // Two neighbourhoods, nine thresholds and four seeds make 72.
    EXPECT_EQ(Compared, 72);
}

// Each kernel of the fast pass, run on this machine by limiting the CPU level, against the
// definition: clean grids, and grids with one bad state somewhere, which must end both passes
// with the same exception, the same cells written and the same pixels painted.
// A kernel the processor lacks is skipped: limiting the level would only run a narrower one again.
class Kernel : public GridFixture, public ::testing::WithParamInterface<TCpuLevel> {};
std::string LevelName(const ::testing::TestParamInfo<TCpuLevel>& Info)
{
    // The level's value is the index, so the names must stand in the order of the enumeration.
    constexpr const char* Names[] = {"Baseline", "Ssse3", "Avx2", "Avx512bw", "Avx512"};
    return Names[Info.param];
}
INSTANTIATE_TEST_SUITE_P(Levels, Kernel, ::testing::Values(cpuBaseline, cpuSsse3, cpuAvx2, cpuAvx512), LevelName);

enum TEnding { eComplete, eRange, eOverflow, eOther };

// Turns the ending into a value, so that a test can go on to compare what each pass had written
// before it threw.
TEnding RunCatching(TPass Pass, const TGrid& Src, TGrid& Dst, TBitmap& Frame, std::int32_t Threshold, bool Ring24)
{
    try {
        Pass(Src, Dst, Frame, Threshold, Ring24);
    } catch (const ERangeError&) {
        return eRange;
    } catch (const EIntOverflow&) {
        return eOverflow;
    } catch (...) {
        return eOther;
    }
    return eComplete;
}

TEST_P(Kernel, AgreesWithTheDefinitionOnCleanAndCorruptGrids)
{
    // Must live to the end of the test, since the limit applies to the growing passes as well as
    // the compared one.
    const TCpuLevelLimit Limit(GetParam());
    if (CpuLevel() < GetParam()) GTEST_SKIP() << "this processor lacks the instructions of this kernel";
    static TGrid Reference;
    const auto ReferenceFrame = MakeFrame();
    // A fixed seed, with the engine's output set by the language standard, gives the same bad
    // states and places on every run.
    std::mt19937 Random(15);
    // Some of these look valid once narrowed: 256 has a low byte of 0, and 65536 + 2 has low 16
    // bits of 2. A kernel that packs states into fewer bits must still refuse them.
    const std::int32_t Bad[] = {-1, 5, 6, 255, 256, 65536 + 2, INT_MIN, INT_MAX, -65536};
    int Failed = 0;
    for (int Case = 0; Case < 60; ++Case) {
        const bool Ring24 = Case % 2 == 1;
        SeedGridsFrom(static_cast<std::uint64_t>(Case) + 500);
        Threshold = Ring24 ? 3 : 1;
        for (int K = 0; K < Case % 5 * 10; ++K) Step(&::ComputeGeneration);
        Threshold = static_cast<std::int32_t>(Case % 4);
        if (Case % 3 != 0) {
            // Anywhere, or near the edges and corners where the torus wraps.
            const int Edge[] = {0, 1, 2, 197, 198, 199};
            // Case 2 takes any row and an edge column, and case 7 takes both from the edges.
            const int R = Case % 2 == 0 ? static_cast<int>(Random() % 200) : Edge[Random() % 6];
            const int C = Case % 4 < 2 ? static_cast<int>(Random() % 200) : Edge[Random() % 6];
            (*SrcGrid)[R][C] = Bad[Random() % std::size(Bad)];
        }
        // Both targets and both frames start from the same marks, so cells and pixels beyond the
        // stopping point compare equal only if neither pass touched them.
        FillGrid(Reference, 3);
        FillGrid(*DstGrid, 3);
        for (int R = 0; R < 200; ++R) {
            std::fill_n(ReferenceFrame->ScanLine(R), 600, 0x5A);
            std::fill_n(Frame->ScanLine(R), 600, 0x5A);
        }
        const TEnding Want = RunCatching(&::ComputeGenerationCellByCell, *SrcGrid, Reference, *ReferenceFrame, Threshold, Ring24);
        const TEnding Got = RunCatching(&::ComputeGeneration, *SrcGrid, *DstGrid, *Frame, Threshold, Ring24);
        ASSERT_EQ(Got, Want) << "case " << Case;
        // Two unexpected exceptions would agree with each other, so that ending is ruled out
        // separately.
        ASSERT_NE(Got, eOther) << "case " << Case;
        ASSERT_EQ(*DstGrid, Reference) << "case " << Case;
        for (int R = 0; R < 200; ++R)
            ASSERT_TRUE(std::equal(Frame->ScanLine(R), Frame->ScanLine(R) + 600, ReferenceFrame->ScanLine(R))) << R;
        Failed += Got != eComplete;
    }
    // Of 60 cases the 20 divisible by 3 stay clean; each of the other 40 holds a bad state that
    // must stop the pass.
    EXPECT_EQ(Failed, 40);
}

// The frame a pass paints into must be the one MakeFrame makes; any other is refused before a
// cell is computed, and neither the grid nor the frame is touched.
struct TWrongFrame {
    const char* Name;
    int Width, Height;
    TPixelFormat Format;
};

void PrintTo(const TWrongFrame& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// The first four differ from the right frame in size alone, and the last in pixel format alone.
const TWrongFrame WrongFrames[] = {
    {"Narrower", 199, 200, pf24bit}, {"Shorter", 200, 199, pf24bit},       {"Wider", 201, 200, pf24bit},
    {"Empty", 0, 0, pf24bit},        {"ThirtyTwoBit", 200, 200, pfDevice},
};

class WrongFrame : public ::testing::TestWithParam<std::tuple<TNamedPass, TWrongFrame>> {};

TEST_P(WrongFrame, IsRefusedBeforeAnyCellIsComputed)
{
    const auto& [Pass, Case] = GetParam();
    static TGrid Src;
    static TGrid Dst;
    FillGrid(Src, 0);
    FillGrid(Dst, 3);
    Src[0][0] = 9; // a bad state too: the frame is refused first
    TBitmap Bitmap;
    Bitmap.SetPixelFormat(Case.Format);
    Bitmap.SetWidth(Case.Width);
    Bitmap.SetHeight(Case.Height);
    try {
        Pass.Pass(Src, Dst, Bitmap, 0, false);
        FAIL() << "a wrong frame was accepted";
    } catch (const ERangeError&) {
        // Getting here means the 9 at (0, 0) was met, so work on the cells had begun.
        FAIL() << "cells were computed before the frame was checked";
    } catch (const Exception& Error) {
        EXPECT_NE(Error.Message().find("200 x 200 pixels at 24 bits"), std::string::npos) << Error.Message();
    }
    EXPECT_EQ(CellsIn(Dst, 3).size(), 40000u);
    for (int R = 0; R < Case.Height; ++R) {
        const std::uint8_t* Row = Bitmap.ScanLine(R);
        // Checks whole lines, any bytes past the last pixel included; the empty frame has no lines
        // to check.
        ASSERT_TRUE(std::all_of(Row, Row + Bitmap.BytesPerLine(), [](std::uint8_t B) { return B == 0xFF; })) << R;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WrongFrame, ::testing::Combine(::testing::ValuesIn(EveryPass), ::testing::ValuesIn(WrongFrames)),
                         [](const auto& Info) { return std::string(std::get<0>(Info.param).Name) + "_" + std::get<1>(Info.param).Name; });

// Read and written at once, a grid changes under the pass: the fast pass gives what the
// definition gives.
TEST_F(GridFixture, ASourceThatIsAlsoTheTargetIsReadAsTheDefinitionReadsIt)
{
    // In place, a cell already advanced is what later cells read as their neighbour, so the
    // outcome depends on the order of reading and writing, and the fast pass has to reproduce it.
    for (const bool Ring24 : {false, true}) {
        SeedGridsFrom(Ring24 ? 77 : 78);
        static TGrid Reference;
        Reference = GridA;
        const auto ReferenceFrame = MakeFrame();
        ::ComputeGenerationCellByCell(Reference, Reference, *ReferenceFrame, 2, Ring24);
        ::ComputeGeneration(GridA, GridA, *Frame, 2, Ring24);
        EXPECT_EQ(GridA, Reference) << Ring24;
        // GridB still holds the seeded start, as the pass wrote only GridA; without this check two
        // passes that did nothing would agree.
        EXPECT_NE(GridA, GridB) << "some cells advanced";
    }
}

// The pass against the definition on one grid, with the pixels; "" when they agree.
std::string DisagreementWithTheDefinition(const TGrid& Src, std::int32_t Threshold, bool Ring24)
{
    // Each call makes its own grids and frames, which lets several threads call this at once.
    const auto Want = std::make_unique<TGrid>();
    const auto Got = std::make_unique<TGrid>();
    const auto WantFrame = MakeFrame();
    const auto GotFrame = MakeFrame();
    ::ComputeGenerationCellByCell(Src, *Want, *WantFrame, Threshold, Ring24);
    ::ComputeGeneration(Src, *Got, *GotFrame, Threshold, Ring24);
    const std::string Settings = "threshold " + std::to_string(Threshold) + " ring24 " + std::to_string(Ring24);
    // Cells come first, so "pixels differ" means the cells agreed and only the painting did not.
    if (*Got != *Want) return "cells differ, " + Settings;
    for (int R = 0; R < GridSize; ++R)
        if (!std::equal(GotFrame->ScanLine(R), GotFrame->ScanLine(R) + 600, WantFrame->ScanLine(R))) return "pixels differ, " + Settings;
    return "";
}

// The run loop may change the threshold and the neighbourhood between any two passes, to
// settings seen before or new ones, more of them than a pass keeps ready.
TEST_F(GridFixture, EveryPassFollowsTheSettingsItIsGiven)
{
    SeedGridsFrom(31);
    // Some values return after others have come between, such as 1 at three places, and the second
    // round repeats the whole list.
    const std::int32_t Thresholds[] = {1, 3, 0, 2, 9, 1, 5, 24, 7, 25, -4, 4, 6, 8, 3, 1, INT_MIN, 2, 10, 0};
    for (int Round = 0; Round < 2; ++Round)
        for (const std::int32_t T : Thresholds)
            for (const bool Ring24 : {false, true}) {
                ASSERT_EQ(DisagreementWithTheDefinition(*SrcGrid, T, Ring24), "");
                // Runs on the fixture's own settings, threshold 0 and 8 neighbours, so they
                // alternate with the settings under test. *SrcGrid is then the grid this step has
                // read, one generation behind the newest.
                Step(&::ComputeGeneration); // the next source: a grid that has run for a while
            }
}

// Passes on several threads at once, each with its own grids and settings.
TEST(ConcurrentPasses, EachGivesWhatTheDefinitionGives)
{
    // Sized before any thread starts, so the elements never move and each thread writes only its
    // own.
    std::vector<std::string> Findings(4);
    std::vector<std::thread> Threads;
    for (int I = 0; I < 4; ++I)
        Threads.emplace_back([I, &Findings] {
            auto Src = std::make_unique<TGrid>();
            auto Other = std::make_unique<TGrid>();
            TGenerator Generator = GeneratorFrom(static_cast<std::uint64_t>(I) + 40);
            SeedGrids(*Src, *Other, Generator);
            const auto Frame = MakeFrame();
            for (int K = 0; K < 30 && Findings[I].empty(); ++K) {
                // Thresholds go round 1, 2, 3 from a different start in neighbouring threads:
                // thread 1 begins at 2, thread 2 at 3.
                const std::int32_t Threshold = 1 + (I + K) % 3;
                Findings[I] = DisagreementWithTheDefinition(*Src, Threshold, I % 2 == 1);
                ::ComputeGeneration(*Src, *Other, *Frame, Threshold, I % 2 == 1);
                std::swap(Src, Other);
            }
        });
    // All threads must have ended before Findings is read; the checks are made here, on the main
    // thread.
    for (std::thread& T : Threads) T.join();
    for (int I = 0; I < 4; ++I) EXPECT_EQ(Findings[I], "") << "thread " << I;
}

// The window's pass on the program-wide state.
TEST(ProgramState, APassNeedsGridsAndAFrame)
{
    // Outside the fixture these names are the program-wide ones. First only the frame is lacking,
    // then only the source grid, so each refusal has a single cause.
    SrcGrid = &GridA;
    DstGrid = &GridB;
    ReleaseFrame();
    EXPECT_THROW(ComputeGeneration(), Exception);
    CreateFrame();
    SrcGrid = nullptr;
    EXPECT_THROW(ComputeGeneration(), Exception);
    ReleaseFrame();
}

} // namespace
