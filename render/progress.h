// SPDX-License-Identifier: MIT
#pragma once
// A line on a terminal counting the generations of a long run. Nothing when the output is not a
// terminal, so that logs and pipes get only the seed and errors.

#include <chrono>
#include <cstdint>
#include <cstdio>

class TProgress {
public:
    TProgress(std::FILE* Out, std::int32_t LastGeneration);
    TProgress(const TProgress&) = delete;
    TProgress& operator=(const TProgress&) = delete;
    ~TProgress() { Clear(); }

    // Called after every generation; redraws the line a few times a second once the run has taken
    // long enough to be worth one.
    void Show(std::int32_t Generation);
    // Erases the line, before anything else is printed.
    void Clear();

private:
    std::FILE* FOut;
    std::int32_t FLast;
    bool FEnabled;
    bool FShown = false;
    std::chrono::steady_clock::time_point FNext;
};
