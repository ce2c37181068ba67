// SPDX-License-Identifier: MIT
#pragma once
// What the render tests share beside formats_fixture.h: the program run as a user runs it, and
// the core run in the test itself for reference.

#include "formats_fixture.h"

#include "automaton/grids.h"
#include "toolkit/core/graphics.h"

#include <cstdint>
#include <string>
#include <vector>

struct TProgramResult {
    int ExitCode = -1; // 128 + signal when killed by one
    std::string Out;
    std::string Err;
};
// Runs zorvella-render with Args, no shell in between, standard input empty.
TProgramResult RunRender(const std::vector<std::string>& Args);

// Where the started program's standard descriptors go instead of the usual (standard input
// empty, standard output and error captured).
struct TDescriptors {
    std::string In;          // a file to read standard input from
    std::string Out;         // a file standard output replaces, as the shell's ">" does
    std::vector<int> Closed; // descriptors closed at start, as the shell's ">&-" does
};

// The same, started; Finish waits for it, killing it after TimeoutSeconds.
class TRunningRender {
public:
    explicit TRunningRender(const std::vector<std::string>& Args, const TDescriptors& Descriptors = {});
    ~TRunningRender();
    int Pid() const { return FPid; }
    TProgramResult Finish(int TimeoutSeconds = 60);

private:
    TScratch FCapture;
    int FPid = -1;
};

// The core run in this process: Start in both grids, then Generations passes.
struct TReference {
    std::vector<TGrid> Generations; // [0] the start
};
using TPass = void (*)(const TGrid&, TGrid&, TBitmap&, std::int32_t, bool);
TReference RunCore(const TGrid& Start, std::int32_t Threshold, bool Connect24, int Generations, TPass Pass);
