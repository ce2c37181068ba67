// SPDX-License-Identifier: MIT
// Cells into pixels: the whole grid, a region of it, and the sampled view of a grid zoomed out.

#include "family/grid.h"
#include "family/named_rules.h"
#include "family/palette.h"
#include "family/seed.h"
#include "lab/window/cell_picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using lab::ColourTable;

const family::Rule Spirals = family::RuleNamed("Cyclic Spirals");

QRgb ColourOf(const family::Rule& R, int State)
{
    const family::Rgb C = family::PaletteFor(R)[static_cast<std::size_t>(State)];
    return qRgb(C.Red, C.Green, C.Blue);
}

TEST(CellPicture, ColoursAreTheRulesAndBlackBeyond)
{
    const family::Rule Three = family::ParseRule("1/1/3/NM");
    const ColourTable Colours = lab::ColoursOf(Three);
    for (int S = 0; S < 3; ++S) EXPECT_EQ(Colours[static_cast<std::size_t>(S)], ColourOf(Three, S)) << "state " << S;
    EXPECT_EQ(Colours[3], qRgb(0, 0, 0));
    EXPECT_EQ(Colours[255], qRgb(0, 0, 0));
}

TEST(CellPicture, WholeGridIsEachCellsColour)
{
    family::Grid G(600, 300);
    family::SeedNoise(G, Spirals.States, 4);
    const QImage Picture = lab::PictureOf(G, lab::ColoursOf(Spirals));
    ASSERT_EQ(Picture.size(), QSize(600, 300));
    long long Wrong = 0;
    for (int Row = 0; Row < G.Height(); ++Row)
        for (int Column = 0; Column < G.Width(); ++Column)
            Wrong += Picture.pixel(Column, Row) != ColourOf(Spirals, G.At(Row, Column)) ? 1 : 0;
    EXPECT_EQ(Wrong, 0);
}

TEST(CellPicture, RegionIsClippedToTheGridAndReusesItsImage)
{
    family::Grid G(50, 40);
    family::SeedNoise(G, Spirals.States, 9);
    const ColourTable Colours = lab::ColoursOf(Spirals);
    QImage Into;
    lab::DrawCells(G, Colours, QRect(45, 30, 20, 20), Into);
    ASSERT_EQ(Into.size(), QSize(5, 10));
    EXPECT_EQ(Into.pixel(0, 0), ColourOf(Spirals, G.At(30, 45)));
    EXPECT_EQ(Into.pixel(4, 9), ColourOf(Spirals, G.At(39, 49)));
    Into.fill(Qt::white);
    const uchar* Bits = Into.constBits();
    lab::DrawCells(G, Colours, QRect(10, 0, 5, 10), Into);
    EXPECT_EQ(Into.constBits(), Bits);
    EXPECT_EQ(Into.pixel(2, 7), ColourOf(Spirals, G.At(7, 12)));
    lab::DrawCells(G, Colours, QRect(60, 0, 5, 5), Into);
    EXPECT_TRUE(Into.isNull() || Into.size().isEmpty());
}

// A 16 x 8 grid whose cell (r, c) is in state (r + c) mod the rule's states, viewed at less than a pixel a cell.
struct SampleCase {
    const char* Name;
    QPointF Origin;
    double Scale;
    QRect Target;
    // Pixel (x, y) of the target and the cell it shows.
    std::vector<std::pair<QPoint, QPoint>> Shows; // (pixel, (column, row))
};

void PrintTo(const SampleCase& C, std::ostream* Out)
{
    *Out << C.Name;
}

class SampledView : public ::testing::TestWithParam<SampleCase> {};

TEST_P(SampledView, EachPixelIsTheCellUnderItsCentre)
{
    family::Grid G(16, 8);
    for (int Row = 0; Row < 8; ++Row)
        for (int Column = 0; Column < 16; ++Column) G.Set(Row, Column, static_cast<std::uint8_t>((Row + Column) % Spirals.States));
    const SampleCase& C = GetParam();
    QImage Into;
    lab::SampleCells(G, lab::ColoursOf(Spirals), C.Origin, C.Scale, C.Target, Into);
    ASSERT_EQ(Into.size(), C.Target.size());
    for (const auto& [Pixel, Cell] : C.Shows)
        EXPECT_EQ(Into.pixel(Pixel), ColourOf(Spirals, G.At(Cell.y(), Cell.x())))
            << "pixel " << Pixel.x() << ", " << Pixel.y() << " should show cell " << Cell.x() << ", " << Cell.y();
}

INSTANTIATE_TEST_SUITE_P(Cases, SampledView,
                         ::testing::Values(
                             // Two cells a pixel: pixel x's centre x + 0.5 is on cell 2x + 1.
                             SampleCase{
                                 "HalfAtTheCorner", {0, 0}, 0.5, {0, 0, 8, 4}, {{{0, 0}, {1, 1}}, {{7, 3}, {15, 7}}, {{3, 2}, {7, 5}}}},
                             // The grid's corner at (10, 20): the target's pixels count from the view's.
                             SampleCase{"HalfShifted", {10, 20}, 0.5, {10, 20, 8, 4}, {{{0, 0}, {1, 1}}, {{5, 1}, {11, 3}}}},
                             // A quarter, and a target that starts inside the grid's picture.
                             SampleCase{"QuarterFromInside", {0, 0}, 0.25, {1, 0, 3, 2}, {{{0, 0}, {6, 2}}, {{2, 1}, {14, 6}}}},
                             // Pixels past the grid's edge show the edge's cells.
                             SampleCase{"PastTheEdge", {0, 0}, 0.5, {0, 0, 10, 6}, {{{9, 5}, {15, 7}}, {{8, 0}, {15, 1}}}}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
