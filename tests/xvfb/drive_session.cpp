// SPDX-License-Identifier: MIT
// Drives the real program through one session for scripts/memcheck, which runs the program under
// valgrind: waits for its window, presses Start, lets the run go, presses Stop and asks the
// window to close. Fails when the window does not appear, the run does not show or does not stop;
// how the program ends is the checker's to judge. Usage: drive_session [run-ms]
#include "program_look.h"
#include "x11_session.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int Refuse(const char* What)
{
    std::fprintf(stderr, "drive_session: %s\n", What);
    return 1;
}

bool AllWhite(const TScreenshot& Shot)
{
    for (const std::uint32_t P : Shot.Pixels)
        if (P != 0xFFFFFF) return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const int RunMs = argc > 1 ? std::atoi(argv[1]) : 4000;
    TX11Session X;
    // Under valgrind the program takes many seconds to come up.
    const auto Window = X.WaitForWindow(Title, 180000);
    if (!Window) return Refuse("the window did not appear");
    const TRect Client = X.Geometry(*Window);
    const TRect Picture{Client.Left + 4, Client.Top + 4, 400, 400};
    const auto PressButton = [&] { X.Click(Client.Left + 346, Client.Top + 434); };
    // Under valgrind the first paint takes its time too.
    if (!WaitUntil([&] { return AllWhite(X.Grab(Picture)); }, 60000)) return Refuse("the window was not painted");

    PressButton(); // Start
    if (!WaitUntil([&] { return !AllWhite(X.Grab(Picture)); }, 60000)) return Refuse("the run did not show in the picture");
    Pause(RunMs);

    PressButton(); // Stop
    // A slow pass may be under way when the press arrives; once it has been shown, nothing moves.
    const auto Stopped = X.GrabWhenStill(Picture, 1500, 60000);
    if (!Stopped) return Refuse("the run went on after Stop");
    Pause(1500);
    if (!(X.Grab(Picture) == *Stopped)) return Refuse("the run went on after Stop");

    X.RequestClose(*Window);
    std::printf("drive_session: started, ran %d ms, stopped, closed\n", RunMs);
    return 0;
}
