// SPDX-License-Identifier: MIT
#pragma once
// What the render tests share: scratch directories, pictures read and written with libpng and
// giflib directly (not through the code under test), the program run as a user runs it, and the
// core run in the test itself for reference.

#include "automaton/grids.h"
#include "toolkit/core/graphics.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end of the test.
class TScratch {
public:
    TScratch();
    ~TScratch();
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;
    const fs::path& Path() const { return FPath; }
    std::string operator/(const std::string& Name) const { return (FPath / Name).string(); }

private:
    fs::path FPath;
};

struct TRgbImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgb; // row by row, red, green, blue
    std::array<std::uint8_t, 3> At(int X, int Y) const
    {
        const std::uint8_t* P = Rgb.data() + 3 * (static_cast<std::size_t>(Y) * Width + X);
        return {P[0], P[1], P[2]};
    }
};

std::array<std::uint8_t, 3> ColourOfState(std::int32_t S);
// A picture of Grid, each cell Scale x Scale pixels, in the state colours.
TRgbImage ImageOf(const TGrid& Grid, int Scale = 1);
// The states a one-pixel-per-cell picture shows; fails the test on a colour outside the palette.
TGrid StatesOf(const TRgbImage& Image);

void WritePng(const fs::path& Path, const TRgbImage& Image);
TRgbImage ReadPng(const fs::path& Path);

struct TGifContents {
    std::vector<TRgbImage> Frames;
    std::vector<int> Delays; // hundredths of a second
    bool LoopsForEver = false;
};
TGifContents ReadGif(const fs::path& Path);

std::string ReadBytes(const fs::path& Path);
void WriteBytes(const fs::path& Path, const std::string& Bytes);

// Every entry below Dir by its relative name: "file:" and the bytes, "link:" and the link's text,
// "dir", "fifo", "socket" or "other". Links are not followed.
std::map<std::string, std::string> Snapshot(const fs::path& Dir);

struct TProgramResult {
    int ExitCode = -1; // 128 + signal when killed by one
    std::string Out;
    std::string Err;
};
// Runs zorvella-render with Args, no shell in between, standard input empty.
TProgramResult RunRender(const std::vector<std::string>& Args);

// The same, started; Finish waits for it, killing it after TimeoutSeconds.
class TRunningRender {
public:
    explicit TRunningRender(const std::vector<std::string>& Args);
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
TGrid SeededGrid(std::uint64_t Seed);
