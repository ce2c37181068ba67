// SPDX-License-Identifier: MIT
// The real program on a high-density screen: Qt scales the whole window, and the picture is
// still drawn cell by cell in whole device pixels, each cell one solid block in a palette colour.
#include "program_look.h"
#include "x11_session.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <set>
#include <sstream>

namespace {

constexpr int Cells = 200;

struct TScale {
    const char* Factor; // as QT_SCALE_FACTOR takes it
    double Value;
    int Block; // device pixels per cell: the 400 x 400 picture shows 200 x 200 cells
};

const TScale Scales[] = {{"2", 2.0, 4}, {"1.5", 1.5, 3}};

void PrintTo(const TScale& Scale, std::ostream* Out)
{
    *Out << "QT_SCALE_FACTOR=" << Scale.Factor;
}

class ScaledProgram : public ::testing::TestWithParam<TScale> {
protected:
    int Device(double Logical) const { return static_cast<int>(std::lround(Logical * GetParam().Value)); }
};

TEST_P(ScaledProgram, ScalesTheLayoutAndShowsEveryCellAsOneSolidBlock)
{
    const TScale Scale = GetParam();
    TX11Session X;
    ASSERT_FALSE(X.WaitForWindow(Title, 0).has_value()) << "a window of an earlier test is still up";
    TChildProgram Program(ZORVELLA_PROGRAM, {{"QT_QPA_PLATFORM", "xcb"}, {"QT_SCALE_FACTOR", Scale.Factor}});
    ASSERT_TRUE(Program.Started());
    const auto Window = X.WaitForWindow(Title, 10000);
    ASSERT_TRUE(Window.has_value()) << "the window did not appear";
    const TRect Client = X.Geometry(*Window);
    // Half a pixel either way: Qt rounds a fractional size.
    EXPECT_NEAR(Client.Width, 409 * Scale.Value, 1.0);
    EXPECT_NEAR(Client.Height, 485 * Scale.Value, 1.0);
    const int Side = Cells * Scale.Block;
    const int Origin = Device(4);
    // One pixel of the window's face all round the picture, to see where the picture ends.
    const TRect Area{Client.Left + Origin - 1, Client.Top + Origin - 1, Side + 2, Side + 2};
    const auto Centre = [&] { return X.Grab(Area).At(Side / 2, Side / 2); };
    ASSERT_TRUE(WaitUntil([&] { return Centre() == 0xFFFFFFu; }, 10000)) << "the window was not painted";

    const auto Press = [&] { X.Click(Client.Left + Device(309 + 37), Client.Top + Device(422 + 12)); };
    const TScreenshot White = X.Grab(Area);
    Press(); // Start
    ASSERT_TRUE(WaitUntil([&] { return X.Grab(Area) != White; }, 10000)) << "the run did not start";
    Pause(300);
    Press(); // Stop
    const auto Still = X.GrabWhenStill(Area, 300, 10000);
    ASSERT_TRUE(Still.has_value()) << "the run went on after Stop";
    const TScreenshot& Shot = *Still;
    const auto At = [&](int X0, int Y0) { return Shot.At(X0 + 1, Y0 + 1); }; // in picture coordinates

    for (int I = -1; I <= Side; ++I)
        for (const auto& [X0, Y0] : {std::pair{I, -1}, std::pair{I, Side}, std::pair{-1, I}, std::pair{Side, I}})
            ASSERT_FALSE(Palette.count(At(X0, Y0)))
                << "the picture reaches " << X0 << "," << Y0 << " outside its " << Side << " x " << Side;

    std::set<std::uint32_t> Seen;
    for (int Y0 = 0; Y0 < Side; ++Y0)
        for (int X0 = 0; X0 < Side; ++X0) {
            const std::uint32_t P = At(X0, Y0);
            ASSERT_TRUE(Palette.count(P)) << std::hex << P << " at " << std::dec << X0 << "," << Y0;
            const int CellX = X0 / Scale.Block * Scale.Block, CellY = Y0 / Scale.Block * Scale.Block;
            ASSERT_EQ(P, At(CellX, CellY)) << "the cell at " << CellX << "," << CellY << " is not one colour at " << X0 << "," << Y0;
            Seen.insert(P);
        }
    EXPECT_GE(Seen.size(), 3u) << "the run did not change the picture";
    // Every boundary between cell columns and rows shows somewhere: the blocks are single cells,
    // not groups of them.
    for (int K = 1; K < Cells; ++K) {
        bool Column = false, Row = false;
        for (int J = 0; J < Side && !(Column && Row); J += Scale.Block) {
            Column = Column || At(K * Scale.Block - 1, J) != At(K * Scale.Block, J);
            Row = Row || At(J, K * Scale.Block - 1) != At(J, K * Scale.Block);
        }
        ASSERT_TRUE(Column && Row) << "no cell boundary at " << K * Scale.Block;
    }

    // The button, scaled with the rest, reads Start again: dark caption pixels in its middle.
    const TScreenshot Button = X.Grab({Client.Left + Device(330), Client.Top + Device(428), Device(35), Device(14)});
    int Dark = 0;
    for (const std::uint32_t P : Button.Pixels) Dark += (P & 0xFF) < 0x60;
    EXPECT_GT(Dark, 20 * Scale.Value * Scale.Value) << "the caption of the scaled button";

    std::ostringstream Name;
    Name << "xvfb-scaled-" << Scale.Factor << ".ppm";
    Shot.SavePpm(Name.str());
    X.RequestClose(*Window);
    EXPECT_EQ(Program.WaitForExit(5000), 0);
}

INSTANTIATE_TEST_SUITE_P(Factors, ScaledProgram, ::testing::ValuesIn(Scales), [](const auto& Info) {
    std::string Name = std::string("x") + Info.param.Factor;
    for (char& C : Name)
        if (C == '.') C = '_';
    return Name;
});

} // namespace
