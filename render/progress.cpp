// SPDX-License-Identifier: MIT
#include "render/progress.h"

#include <unistd.h>

namespace {

constexpr auto FirstAfter = std::chrono::milliseconds(500);
constexpr auto Every = std::chrono::milliseconds(250);

} // namespace

TProgress::TProgress(std::FILE* Out, std::int32_t LastGeneration)
    : FOut(Out), FLast(LastGeneration), FEnabled(isatty(fileno(Out)) == 1), FNext(std::chrono::steady_clock::now() + FirstAfter)
{
}

void TProgress::Show(std::int32_t Generation)
{
    // The clock costs tens of nanoseconds, a generation at least microseconds.
    if (!FEnabled) return;
    const auto Now = std::chrono::steady_clock::now();
    if (Now < FNext) return;
    // Counted from now, so a slow generation is not followed by a burst of redraws.
    FNext = Now + Every;
    // The product is taken in 64 bits, as 32 would overflow past generation 21,474,836; a run of 0
    // generations divides by 1.
    std::fprintf(FOut, "\rgeneration %d of %d (%d%%)", Generation, FLast,
                 static_cast<int>(static_cast<std::int64_t>(Generation) * 100 / (FLast > 0 ? FLast : 1)));
    std::fflush(FOut);
    FShown = true;
}

void TProgress::Clear()
{
    // Makes repeated calls harmless, the destructor's included.
    if (!FShown) return;
    std::fputs("\r\033[K", FOut);
    std::fflush(FOut);
    FShown = false;
}
