// SPDX-License-Identifier: MIT
#pragma once
// A line on a terminal counting the generations of a long run, with their rate and the time
// left. Nothing when the output is not a terminal, so that logs and pipes get only the seed and
// errors. Where TERM is unset or "dumb" the line is drawn and erased with carriage returns and
// blanks alone, no escape sequence.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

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

    // The line's text: "generation 1200 of 5000 (24%), 830/s, 0:04 left". Seconds is the time
    // the Generation generations took.
    static std::string Line(std::int32_t Generation, std::int32_t Last, double Seconds);

private:
    std::FILE* FOut;
    std::int32_t FLast;
    bool FEnabled;
    bool FPlain; // no escape sequences: TERM unset or "dumb"
    bool FShown = false;
    std::size_t FWidth = 0; // of the line shown, for blanking it where there is no "erase line"
    std::chrono::steady_clock::time_point FStart;
    std::chrono::steady_clock::time_point FNext;
};
