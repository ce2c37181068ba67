// SPDX-License-Identifier: MIT
#pragma once
// What a person at an X display does and sees: find a window by its title, look at its pixels,
// click and double-click, press the close button. Plain Xlib and XTest, so that the program
// under test is driven from outside, as a user drives it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// Xlib's own header defines macros (None, Bool, Status) that clash with other code; only the
// session's source sees it.
struct _XDisplay; // NOLINT(bugprone-reserved-identifier): Xlib names its display so
using TWindowId = unsigned long;

struct TRect {
    int Left, Top, Width, Height;
    bool operator==(const TRect&) const = default;
};

// What a window manager's frame adds round a client window, as _NET_FRAME_EXTENTS gives it.
struct TExtents {
    int Left = 0, Right = 0, Top = 0, Bottom = 0;
};

// 0x00RRGGBB per pixel, row by row.
struct TScreenshot {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels;
    std::uint32_t At(int X, int Y) const { return Pixels[static_cast<std::size_t>(Y) * Width + X]; }
    bool operator==(const TScreenshot&) const = default;
    // Writes a binary PPM, for looking at what a test saw.
    void SavePpm(const std::string& Path) const;
};

class TX11Session {
public:
    TX11Session(); // the display named by DISPLAY
    ~TX11Session();
    TX11Session(const TX11Session&) = delete;
    TX11Session& operator=(const TX11Session&) = delete;

    // Waits up to TimeoutMs for a mapped top-level window with this title.
    std::optional<TWindowId> WaitForWindow(const std::string& Title, int TimeoutMs);
    // The window's area on the screen, without any frame.
    TRect Geometry(TWindowId W);
    // The area of the top-level window that holds W: the window manager's frame, or W itself
    // when no window manager has put one round it.
    TRect OuterGeometry(TWindowId W);
    // _NET_FRAME_EXTENTS of W, zero when not set.
    TExtents FrameExtents(TWindowId W);
    // The atoms' names in W's _NET_WM_STATE.
    std::vector<std::string> WmState(TWindowId W);
    // True once an EWMH window manager runs and answers requests: it names its check window and
    // tells a scratch window the frame it would get. Waits up to TimeoutMs.
    bool WaitForWindowManager(int TimeoutMs);
    bool WindowManagerRunning();
    // Moves W's outer frame to (X, Y), as dragging its title bar does.
    void Move(TWindowId W, int X, int Y);
    // Presses and releases the key of an X keysym name ("Return", "KP_Enter", "Tab").
    void PressKey(const std::string& Keysym);
    // Presses the keys in order and releases them the other way round: {"Control_L", "s"}.
    void PressKeys(const std::vector<std::string>& Keysyms);
    // Types Text, key by key, with Shift where a character needs it (ASCII letters, digits and
    // the punctuation of file paths).
    void TypeText(const std::string& Text);
    TScreenshot Grab(const TRect& Area);
    // The area once it has stayed the same for QuietMs, or nothing within TimeoutMs.
    std::optional<TScreenshot> GrabWhenStill(const TRect& Area, int QuietMs, int TimeoutMs);
    void Click(int X, int Y);
    void DoubleClick(int X, int Y);
    // Button 1 left, 2 middle, 3 right.
    void ClickButton(int X, int Y, int Button);
    // Turns the wheel over (X, Y): Notches away from the user (positive, zooming in) or towards.
    void Wheel(int X, int Y, int Notches);
    // Holds Button from one point to the other, through the points between.
    void Drag(int Button, int FromX, int FromY, int ToX, int ToY);
    // Whether the keyboard's focus is on W or a window inside it.
    bool HasFocus(TWindowId W);
    // As the close button of a window frame does: asks the program to close the window.
    void RequestClose(TWindowId W);
    int ScreenWidth() const;
    int ScreenHeight() const;

private:
    std::string TitleOf(TWindowId W);
    std::optional<TWindowId> Find(TWindowId Parent, const std::string& Title);
    _XDisplay* FDisplay;
};

// Sleeps while the program runs.
void Pause(int Ms);

// Polls Condition every 20 ms until it holds or TimeoutMs have passed; false on time-out. Tests
// wait for what they expect rather than for a fixed time, which a loaded machine can exceed.
bool WaitUntil(const std::function<bool()>& Condition, int TimeoutMs);

// A program started on the X display with some variables of its environment set; killed if it is
// still running when this goes.
class TChildProgram {
public:
    using TEnvironment = std::vector<std::pair<std::string, std::string>>;
    // Path: the program file, started with Arguments. Environment: set on top of this
    // process's own, without the variables named in Unset.
    explicit TChildProgram(const std::string& Path, const TEnvironment& Environment = {}, const std::vector<std::string>& Unset = {},
                           const std::vector<std::string>& Arguments = {});
    ~TChildProgram();
    TChildProgram(const TChildProgram&) = delete;
    TChildProgram& operator=(const TChildProgram&) = delete;

    bool Started() const { return FPid > 0 || FEnded; }
    // The exit code (128 + the signal for a program killed by one), or -1 when the program has
    // not ended within TimeoutMs.
    int WaitForExit(int TimeoutMs);

private:
    int FPid = -1;
    bool FEnded = false;
};
