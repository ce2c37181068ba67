// SPDX-License-Identifier: MIT
#pragma once
// What the tests of the formats and of zorvella-render share: scratch directories, files read and
// written whole, and pictures of the window's grids read and written with libpng and giflib
// directly (not through the code under test).

#include "automaton/grids.h"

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

// The window's start for Seed, as the window seeds it.
TGrid SeededGrid(std::uint64_t Seed);
