// SPDX-License-Identifier: MIT
#include "automaton/program_state.h"
#include "grid_fixture.h"

#include <array>
#include <climits>

namespace {

// Checks the bytes in the frame's pixel rows: in a newly made frame, after painting single cells
// and after whole passes. The helpers give a pixel and a state's colour as the same blue, green,
// red triple, so that the two compare directly. The pass tests run once for each entry of
// EveryPass on the fixture's own grids and frame, while the first test works on the program-wide
// frame.
std::array<std::uint8_t, 3> PixelAt(const TBitmap* Frame, int Row, int Column)
{
    const std::uint8_t* P = Frame->ScanLine(Row) + 3 * Column;
    return {P[0], P[1], P[2]};
}

std::array<std::uint8_t, 3> ColourOf(std::int32_t S)
{
    return {BlueOf[S], GreenOf[S], RedOf[S]};
}

TEST(Frame, IsMadeWhite24BitAndReleasedWithoutATrace)
{
    CreateFrame();
    ASSERT_NE(Frame, nullptr);
    EXPECT_EQ(Frame->PixelFormat(), pf24bit);
    EXPECT_EQ(Frame->Width(), 200);
    EXPECT_EQ(Frame->Height(), 200);
    EXPECT_EQ(Frame->BytesPerLine(), 600);
    EXPECT_EQ(PixelAt(Frame, 199, 199), (std::array<std::uint8_t, 3>{255, 255, 255}));
    ReleaseFrame();
    EXPECT_EQ(Frame, nullptr);
}

TEST(PaintCell, WritesBlueGreenRed)
{
    struct TCase {
        std::int32_t State;
        std::array<std::uint8_t, 3> Bytes;
    };
    for (const TCase& Case :
         {TCase{0, {0, 0, 255}}, TCase{1, {150, 200, 255}}, TCase{2, {255, 255, 255}}, TCase{3, {0, 255, 0}}, TCase{4, {255, 0, 0}}}) {
        // Column 7 starts at byte 3 * 7 = 21; bytes 20 and 24 belong to the cells beside it and
        // must stay 0.
        std::array<std::uint8_t, 600> Row{};
        PaintCell(Row.data(), 7, Case.State);
        EXPECT_EQ((std::array{Row[21], Row[22], Row[23]}), Case.Bytes) << Case.State;
        EXPECT_EQ(Row[20], 0);
        EXPECT_EQ(Row[24], 0);
    }
}

TEST(PaintCell, RefusesAStateWithoutAColour)
{
    std::array<std::uint8_t, 600> Row{};
    for (const std::int32_t S : {-1, 5, INT_MIN, INT_MAX}) EXPECT_THROW(PaintCell(Row.data(), 0, S), ERangeError);
    EXPECT_EQ(Row[0], 0);
}

class Painting : public GridFixture, public ::testing::WithParamInterface<TNamedPass> {};
INSTANTIATE_TEST_SUITE_P(Passes, Painting, ::testing::ValuesIn(EveryPass), PassName);

TEST_P(Painting, TheFrameShowsExactlyTheNewGeneration)
{
    SeedGridsFrom(99);
    Threshold = 1;
    for (int K = 0; K < 3; ++K) {
        Step(GetParam().Pass);
        for (int R = 0; R < 200; ++R)
            for (int C = 0; C < 200; ++C) ASSERT_EQ(PixelAt(Frame, R, C), ColourOf((*DstGrid)[R][C])) << R << "," << C;
    }
}

TEST_P(Painting, CornersAreTheCornersOfThePicture)
{
    TGrid Grid;
    FillGrid(Grid, 2);
    Grid[0][0] = 0;
    Grid[0][199] = 1;
    Grid[199][0] = 3;
    Grid[199][199] = 4;
    Start(Grid);
    // No count of neighbours equals -1, so the pass paints the start unchanged and each corner
    // keeps its own colour.
    Threshold = -1;
    Step(GetParam().Pass);
    EXPECT_EQ(PixelAt(Frame, 0, 0), ColourOf(0));
    EXPECT_EQ(PixelAt(Frame, 0, 199), ColourOf(1));
    EXPECT_EQ(PixelAt(Frame, 199, 0), ColourOf(3));
    EXPECT_EQ(PixelAt(Frame, 199, 199), ColourOf(4));
    EXPECT_EQ(PixelAt(Frame, 0, 1), ColourOf(2));
}

TEST_P(Painting, APassThatChangesNothingStillRepaintsEveryPixel)
{
    SeedGridsFrom(5);
    // More than the 24 neighbours a cell can have, so no cell advances.
    Threshold = 30;
    // The byte 0x11 occurs in no state's colour, so a pixel the pass left out would show.
    for (int R = 0; R < 200; ++R) std::fill_n(Frame->ScanLine(R), 600, 0x11);
    Step(GetParam().Pass);
    for (int R = 0; R < 200; ++R)
        for (int C = 0; C < 200; ++C) ASSERT_EQ(PixelAt(Frame, R, C), ColourOf(GridA[R][C]));
}

} // namespace
