// SPDX-License-Identifier: MIT
// Starts a zorvella program file on the X display, runs the automaton for a moment and looks at
// it: the window's size, the picture in the palette's colours, the exit code 0 after closing.
// Optionally saves the window as a PNG while the run goes on, after RUN_MS milliseconds of it
// (1500 unless given). For the installed package and for the screenshot in docs/.
//
//   check_program PROGRAM [WINDOW.png [RUN_MS]]
#include "program_look.h"
#include "x11_session.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& Message)
{
    std::fprintf(stderr, "check_program: %s\n", Message.c_str());
    return 1;
}

bool SavePng(const TScreenshot& Shot, const std::string& Path)
{
    std::vector<std::uint8_t> Rgb;
    Rgb.reserve(Shot.Pixels.size() * 3);
    for (const std::uint32_t P : Shot.Pixels) {
        Rgb.push_back(static_cast<std::uint8_t>(P >> 16));
        Rgb.push_back(static_cast<std::uint8_t>(P >> 8));
        Rgb.push_back(static_cast<std::uint8_t>(P));
    }
    png_image Image;
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
    Image.width = static_cast<png_uint_32>(Shot.Width);
    Image.height = static_cast<png_uint_32>(Shot.Height);
    Image.format = PNG_FORMAT_RGB;
    const bool Written = png_image_write_to_file(&Image, Path.c_str(), 0, Rgb.data(), Shot.Width * 3, nullptr) != 0;
    png_image_free(&Image);
    return Written;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 4) return Fail("usage: check_program PROGRAM [WINDOW.png [RUN_MS]]");
    const std::string Program = argv[1];
    int RunMs = 1500;
    if (argc == 4) {
        char* End = nullptr;
        const long Value = std::strtol(argv[3], &End, 10);
        if (End == argv[3] || *End != '\0' || Value < 0 || Value > 600000)
            return Fail(std::string("not a run time in milliseconds: ") + argv[3]);
        RunMs = static_cast<int>(Value);
    }
    try {
        TX11Session X;
        if (X.WaitForWindow(Title, 0)) return Fail("a window of the program is already up");
        TChildProgram Child(Program, {{"QT_QPA_PLATFORM", "xcb"}});
        if (!Child.Started()) return Fail("cannot start " + Program);
        const auto Window = X.WaitForWindow(Title, 10000);
        if (!Window) return Fail(Program + " showed no window");
        const TRect Client = X.Geometry(*Window);
        if (Client.Width != 409 || Client.Height != 485)
            return Fail("the window is " + std::to_string(Client.Width) + " x " + std::to_string(Client.Height) + ", not 409 x 485");
        const TRect Picture{Client.Left + 4, Client.Top + 4, 400, 400};
        if (!WaitUntil([&] { return X.Grab(Picture).At(399, 399) == 0xFFFFFFu; }, 10000)) return Fail("the window was not painted");

        const TScreenshot White = X.Grab(Picture);
        X.Click(Client.Left + 309 + 37, Client.Top + 422 + 12); // Start
        if (!WaitUntil([&] { return !(X.Grab(Picture) == White); }, 10000)) return Fail("the run did not start");
        Pause(RunMs);
        const TScreenshot Shot = X.Grab(Client);
        std::set<std::uint32_t> Seen;
        for (int Y = 4; Y < 404; ++Y)
            for (int X0 = 4; X0 < 404; ++X0) {
                if (!Palette.count(Shot.At(X0, Y)))
                    return Fail("the picture has a colour outside the palette at " + std::to_string(X0) + "," + std::to_string(Y));
                Seen.insert(Shot.At(X0, Y));
            }
        if (Seen.size() < 3) return Fail("the picture does not show a run");
        if (argc >= 3 && !SavePng(Shot, argv[2])) return Fail(std::string("cannot write ") + argv[2]);

        X.RequestClose(*Window); // during the run, as a user may
        const int Code = Child.WaitForExit(5000);
        if (Code != 0)
            return Fail(Code < 0 ? Program + " did not end when closed" : Program + " ended with exit code " + std::to_string(Code));
    } catch (const std::exception& E) {
        return Fail(E.what());
    }
    std::printf("check_program: %s ran, showed the automaton and ended with exit code 0\n", Program.c_str());
    return 0;
}
