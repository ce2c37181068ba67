// SPDX-License-Identifier: MIT
// The real program in a real X window, driven and looked at from outside.
#include "program_look.h"
#include "x11_session.h"

#include <gtest/gtest.h>

#include <set>

namespace {

class RealProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(X.WaitForWindow(Title, 0) == std::nullopt) << "a window of an earlier test is still up";
        const auto Found = X.WaitForWindow(Title, 10000);
        ASSERT_TRUE(Found.has_value()) << "the window did not appear";
        Window = *Found;
        Client = X.Geometry(Window);
        // The first paint: the picture area turns white.
        ASSERT_TRUE(WaitUntil([&] { return Picture().At(399, 399) == 0xFFFFFFu; }, 10000)) << "the window was not painted";
    }
    // Screen coordinates of a point of the client area.
    int ScreenX(int X0) const { return Client.Left + X0; }
    int ScreenY(int Y0) const { return Client.Top + Y0; }
    TScreenshot Picture() { return X.Grab({ScreenX(4), ScreenY(4), 400, 400}); }
    void PressButton() { X.Click(ScreenX(309 + 37), ScreenY(422 + 12)); }

    TX11Session X;
    TChildProgram Program{ZORVELLA_PROGRAM, {{"QT_QPA_PLATFORM", "xcb"}}};
    TWindowId Window = 0;
    TRect Client{};
};

TEST_F(RealProgram, OpensCentredWithAWhitePictureAndEndsWithExitCodeZero)
{
    EXPECT_EQ(Client.Width, 409);
    EXPECT_EQ(Client.Height, 485);
    // No window manager runs here, so the outer frame is the client area.
    EXPECT_EQ(Client.Left, (X.ScreenWidth() - 409) / 2);
    EXPECT_EQ(Client.Top, (X.ScreenHeight() - 485) / 2);

    const TScreenshot Shot = X.Grab({Client.Left, Client.Top, Client.Width, Client.Height});
    for (int Y = 4; Y < 404; ++Y)
        for (int X0 = 4; X0 < 404; ++X0) ASSERT_EQ(Shot.At(X0, Y), 0xFFFFFFu) << X0 << "," << Y;
    EXPECT_NE(Shot.At(2, 2), 0xFFFFFFu) << "the window's face colour around the picture";
    // The button's caption is drawn: dark text pixels in the middle of the button.
    int Dark = 0;
    for (int Y = 428; Y < 442; ++Y)
        for (int X0 = 330; X0 < 365; ++X0) Dark += (Shot.At(X0, Y) & 0xFF) < 0x60;
    EXPECT_GT(Dark, 20) << "Start in bold";
    Shot.SavePpm("xvfb-start.ppm");

    X.RequestClose(Window);
    EXPECT_EQ(Program.WaitForExit(5000), 0);
}

TEST_F(RealProgram, ARunShowsPaletteColoursInTwoByTwoBlocksUntilStopped)
{
    PressButton();
    const TScreenshot White = Picture();
    ASSERT_TRUE(WaitUntil([&] { return Picture() != White; }, 10000)) << "the run did not start";
    const TScreenshot First = Picture();
    EXPECT_TRUE(WaitUntil([&] { return Picture() != First; }, 5000)) << "the picture changes while the run goes on";
    for (int Y = 0; Y < 400; Y += 2)
        for (int X0 = 0; X0 < 400; X0 += 2) {
            const std::uint32_t P = First.At(X0, Y);
            ASSERT_TRUE(Palette.count(P)) << std::hex << P << " at " << std::dec << X0 << "," << Y;
            ASSERT_EQ(First.At(X0 + 1, Y), P);
            ASSERT_EQ(First.At(X0, Y + 1), P);
            ASSERT_EQ(First.At(X0 + 1, Y + 1), P);
        }
    First.SavePpm("xvfb-running.ppm");

    PressButton(); // Stop
    const auto Stopped = X.GrabWhenStill({ScreenX(4), ScreenY(4), 400, 400}, 300, 10000);
    ASSERT_TRUE(Stopped.has_value()) << "the picture went on changing after Stop";
    Pause(500);
    EXPECT_EQ(Picture(), *Stopped) << "nothing changes after Stop";

    X.RequestClose(Window);
    EXPECT_EQ(Program.WaitForExit(5000), 0);
}

TEST_F(RealProgram, ClosingDuringARunEndsTheProgram)
{
    PressButton();
    const TScreenshot White = Picture();
    ASSERT_TRUE(WaitUntil([&] { return Picture() != White; }, 10000)) << "the run did not start";
    X.RequestClose(Window);
    EXPECT_EQ(Program.WaitForExit(5000), 0);
}

TEST_F(RealProgram, ADoubleClickGivesTheEnlargedViewAtTheTopLeft)
{
    PressButton();
    const TScreenshot White = Picture();
    ASSERT_TRUE(WaitUntil([&] { return Picture() != White; }, 10000)) << "the run did not start";
    X.DoubleClick(ScreenX(200), ScreenY(200));
    // Qt makes a new native window to keep it in front.
    TRect Enlarged{};
    WaitUntil(
        [&] {
            const auto Found = X.WaitForWindow(Title, 0);
            if (Found) {
                Window = *Found;
                Enlarged = X.Geometry(Window);
            }
            return Enlarged.Width == 1024 && Enlarged.Left == 0;
        },
        10000);
    Pause(300); // a few generations in the large picture
    // The window first grows and only then is made anew: look it up again once that is over.
    const auto Current = X.WaitForWindow(Title, 5000);
    ASSERT_TRUE(Current.has_value());
    Window = *Current;
    Enlarged = X.Geometry(Window);
    EXPECT_EQ(Enlarged.Left, 0);
    EXPECT_EQ(Enlarged.Top, 0);
    EXPECT_EQ(Enlarged.Width, 1024);
    EXPECT_EQ(Enlarged.Height, 768);
    // Cells of about 5 x 4 pixels, all in the palette.
    const TScreenshot Shot = X.Grab({0, 0, 1024, 768});
    for (int Y = 10; Y < 768; Y += 37)
        for (int X0 = 10; X0 < 1024; X0 += 41) {
            if (X0 < 420 && Y > 400) continue; // the controls in front of the picture
            ASSERT_TRUE(Palette.count(Shot.At(X0, Y))) << std::hex << Shot.At(X0, Y) << " at " << std::dec << X0 << "," << Y;
        }
    Shot.SavePpm("xvfb-enlarged.ppm");
    X.RequestClose(Window);
    EXPECT_EQ(Program.WaitForExit(5000), 0);
}

} // namespace
