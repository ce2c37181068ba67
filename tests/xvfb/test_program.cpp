// SPDX-License-Identifier: MIT
// The real program in a real X window, driven and looked at from outside. Run both on a bare X
// server and with a window manager (Openbox), whose frame then surrounds the window.
#include "program_look.h"
#include "x11_session.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>

// How gtest shows a rectangle in a failure.
void PrintTo(const TRect& R, std::ostream* Out)
{
    *Out << R.Left << "," << R.Top << " " << R.Width << "x" << R.Height;
}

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
    bool PictureChanges()
    {
        const TScreenshot Before = Picture();
        return WaitUntil([&] { return Picture() != Before; }, 10000);
    }
    bool PictureStops()
    {
        const auto Still = X.GrabWhenStill({ScreenX(4), ScreenY(4), 400, 400}, 300, 10000);
        if (!Still) return false;
        Pause(500);
        return Picture() == *Still;
    }
    // The outer frame by the window manager's word: _NET_FRAME_EXTENTS round the client area.
    TRect Outer()
    {
        const TRect C = X.Geometry(Window);
        const TExtents E = X.FrameExtents(Window);
        return {C.Left - E.Left, C.Top - E.Top, C.Width + E.Left + E.Right, C.Height + E.Top + E.Bottom};
    }
    // The same outer frame as the frame window's own geometry shows it.
    void ExpectTheFrameWindowAgrees() { EXPECT_EQ(Outer(), X.OuterGeometry(Window)) << "the frame window is where the extents say"; }

    TX11Session X;
    TChildProgram Program{ZORVELLA_PROGRAM, {{"QT_QPA_PLATFORM", "xcb"}}};
    TWindowId Window = 0;
    TRect Client{};
};

TEST_F(RealProgram, OpensCentredWithAWhitePictureAndEndsWithExitCodeZero)
{
    EXPECT_EQ(Client.Width, 409);
    EXPECT_EQ(Client.Height, 485);
    // Centred by the outer size; with no window manager the outer frame is the client area.
    const TRect Frame = Outer();
    ExpectTheFrameWindowAgrees();
    if (!X.WindowManagerRunning())
        EXPECT_EQ(Frame, Client);
    else
        EXPECT_GT(Frame.Height, Client.Height) << "the window manager's title bar";
    EXPECT_EQ(Frame.Left, (X.ScreenWidth() - Frame.Width) / 2);
    EXPECT_EQ(Frame.Top, (X.ScreenHeight() - Frame.Height) / 2);
    std::printf("window manager: %s; client %d,%d %dx%d; outer frame %d,%d %dx%d on %dx%d\n", X.WindowManagerRunning() ? "yes" : "no",
                Client.Left, Client.Top, Client.Width, Client.Height, Frame.Left, Frame.Top, Frame.Width, Frame.Height, X.ScreenWidth(),
                X.ScreenHeight());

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
    // The same native window throughout: nothing that holds it loses it.
    ASSERT_TRUE(WaitUntil([&] { return Outer() == (TRect{0, 0, 1024, 768}); }, 10000)) << "the window did not move and grow";
    Pause(300); // a few generations in the large picture
    EXPECT_EQ(X.WaitForWindow(Title, 0), Window) << "the window was replaced";
    EXPECT_EQ(Outer(), (TRect{0, 0, 1024, 768})) << "the outer frame covers (0, 0) to (1024, 768)";
    ExpectTheFrameWindowAgrees();
    const auto State = X.WmState(Window);
    EXPECT_NE(std::find(State.begin(), State.end(), "_NET_WM_STATE_ABOVE"), State.end()) << "kept in front";
    const TRect Enlarged = X.Geometry(Window);
    std::printf("enlarged: client %d,%d %dx%d\n", Enlarged.Left, Enlarged.Top, Enlarged.Width, Enlarged.Height);
    // Cells of about 5 x 4 pixels, all in the palette.
    const TScreenshot Shot = X.Grab({Enlarged.Left, Enlarged.Top, Enlarged.Width, Enlarged.Height});
    for (int Y = 10; Y < Enlarged.Height; Y += 37)
        for (int X0 = 10; X0 < Enlarged.Width; X0 += 41) {
            if (X0 < 420 && Y > 400) continue; // the controls in front of the picture
            ASSERT_TRUE(Palette.count(Shot.At(X0, Y))) << std::hex << Shot.At(X0, Y) << " at " << std::dec << X0 << "," << Y;
        }
    Shot.SavePpm("xvfb-enlarged.ppm");

    // Moved away, a second double click brings it back, still the same window.
    X.Move(Window, 100, 50);
    ASSERT_TRUE(WaitUntil([&] { return Outer().Left == 100 && Outer().Top == 50; }, 10000)) << "the window could not be moved";
    const TRect Moved = X.Geometry(Window);
    X.DoubleClick(Moved.Left + 200, Moved.Top + 200);
    EXPECT_TRUE(WaitUntil([&] { return Outer() == (TRect{0, 0, 1024, 768}); }, 10000)) << "the second double click did not bring it back";
    ExpectTheFrameWindowAgrees();
    EXPECT_EQ(X.WaitForWindow(Title, 0), Window) << "the window was replaced by the second double click";
    X.RequestClose(Window);
    EXPECT_EQ(Program.WaitForExit(5000), 0);
}

// Enter on the focused button presses it: Return starts a run and the keypad's Enter stops it,
// then the other way round.
TEST_F(RealProgram, EnterOnTheFocusedButtonStartsAndStopsARun)
{
    X.Click(ScreenX(116 + 12), ScreenY(452 + 10)); // into the threshold box, which has the focus anyway
    Pause(200);
    X.PressKey("Tab"); // to the button
    Pause(200);
    for (const auto& [Start, Stop] : {std::pair{"Return", "KP_Enter"}, std::pair{"KP_Enter", "Return"}}) {
        X.PressKey(Start);
        EXPECT_TRUE(PictureChanges()) << Start << " did not start a run";
        X.PressKey(Stop);
        EXPECT_TRUE(PictureStops()) << Stop << " did not stop the run";
    }
    X.RequestClose(Window);
    EXPECT_EQ(Program.WaitForExit(5000), 0);
}

// In a Wayland session with no platform chosen, the program still runs on X (through XWayland on
// a real desktop), where its window can be placed.
TEST(WaylandSession, RunsOnX11)
{
    TX11Session X;
    ASSERT_FALSE(X.WaitForWindow(Title, 0).has_value()) << "a window of an earlier test is still up";
    TChildProgram Program(ZORVELLA_PROGRAM, {{"XDG_SESSION_TYPE", "wayland"}, {"WAYLAND_DISPLAY", "wayland-zorvella-test"}},
                          {"QT_QPA_PLATFORM"});
    const auto Window = X.WaitForWindow(Title, 10000);
    ASSERT_TRUE(Window.has_value()) << "no window on the X display";
    const TRect Client = X.Geometry(*Window);
    EXPECT_EQ(Client.Width, 409);
    X.RequestClose(*Window);
    EXPECT_EQ(Program.WaitForExit(5000), 0);
}

} // namespace
