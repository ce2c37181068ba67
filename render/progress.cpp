// SPDX-License-Identifier: MIT
#include "render/progress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

// Show leaves the screen alone for the first 500 ms, so a short run draws nothing, and then waits
// at least 250 ms between redraws.
constexpr auto FirstAfter = std::chrono::milliseconds(500);
constexpr auto Every = std::chrono::milliseconds(250);

// A terminal that may not know ANSI's "erase to the end of the line".
bool PlainTerminal()
{
    const char* Term = std::getenv("TERM");
    return Term == nullptr || *Term == '\0' || std::strcmp(Term, "dumb") == 0;
}

// "0:04", "12:30", "3:05:09".
std::string Duration(double Seconds)
{
    // Rounded up, so 0:00 appears only when no time is left: 3.2 seconds read 0:04, and 11109
    // seconds read 3:05:09.
    const auto Whole = static_cast<long long>(std::ceil(Seconds));
    const long long Hours = Whole / 3600;
    const long long Minutes = Whole / 60 % 60;
    const long long Rest = Whole % 60;
    char Text[48];
    if (Hours > 0)
        std::snprintf(Text, sizeof Text, "%lld:%02lld:%02lld", Hours, Minutes, Rest);
    else
        std::snprintf(Text, sizeof Text, "%lld:%02lld", Minutes, Rest);
    return Text;
}

} // namespace

TProgress::TProgress(std::FILE* Out, std::int32_t LastGeneration)
    : FOut(Out), FLast(LastGeneration), FEnabled(isatty(fileno(Out)) == 1), FPlain(PlainTerminal()),
      FStart(std::chrono::steady_clock::now()), FNext(FStart + FirstAfter)
{
}

std::string TProgress::Line(std::int32_t Generation, std::int32_t Last, double Seconds)
{
    // The product is taken in 64 bits, since 100 times a generation above 21474836 overflows 32.
    // The division truncates: 999 of 1000 is 99%.
    const auto Percent = static_cast<int>(static_cast<std::int64_t>(Generation) * 100 / (Last > 0 ? Last : 1));
    char Text[160];
    int Length = std::snprintf(Text, sizeof Text, "generation %d of %d (%d%%)", Generation, Last, Percent);
    // Skipped where the rate would be zero or need a division by zero. 100 of 400 generations in
    // 20 seconds give 5/s and 1:00 left.
    if (Generation > 0 && Seconds > 0) {
        const double Rate = Generation / Seconds;
        const char* Format = Rate >= 10 ? ", %.0f/s, %s left" : ", %.2g/s, %s left";
        std::snprintf(Text + Length, sizeof Text - static_cast<std::size_t>(Length), Format, Rate,
                      Duration((Last - Generation) / Rate).c_str());
    }
    return Text;
}

void TProgress::Show(std::int32_t Generation)
{
    // The clock costs tens of nanoseconds, a generation at least microseconds.
    if (!FEnabled) return;
    const auto Now = std::chrono::steady_clock::now();
    if (Now < FNext) return;
    // Counted from now, not from the missed deadline, so a slow generation is not followed by a
    // burst of redraws.
    FNext = Now + Every;
    const std::string Text = Line(Generation, FLast, std::chrono::duration<double>(Now - FStart).count());
    if (FPlain) {
        // Blanks over what a longer line before left.
        const std::size_t Pad = FWidth > Text.size() ? FWidth - Text.size() : 0;
        std::fprintf(FOut, "\r%s%*s", Text.c_str(), static_cast<int>(Pad), "");
    } else {
        std::fprintf(FOut, "\r%s\033[K", Text.c_str());
    }
    // The line has no newline, so a line-buffered stream would hold it back.
    std::fflush(FOut);
    FWidth = std::max(FWidth, Text.size());
    FShown = true;
}

void TProgress::Clear()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit one.
    if (!FShown) return;
    if (FPlain)
        std::fprintf(FOut, "\r%*s\r", static_cast<int>(FWidth), "");
    else
        std::fputs("\r\033[K", FOut);
    std::fflush(FOut);
    FShown = false;
    FWidth = 0;
}
