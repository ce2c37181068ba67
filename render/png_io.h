// SPDX-License-Identifier: MIT
#pragma once
// PNG pictures of the automaton: a frame written out, and a start picture read in.

#include "automaton/grids.h"
#include "render/atomic_file.h"
#include "toolkit/core/graphics.h"

#include <cstdint>
#include <filesystem>
#include <vector>

// Writes 24-bit frames, each pixel as a Scale x Scale block. Keeps its buffer between pictures.
class TPngWriter {
public:
    explicit TPngWriter(int Scale) : FScale(Scale) {}
    // Frame: GridSize x GridSize, pf24bit, as MakeFrame makes it.
    void Write(TAtomicFile& File, const TBitmap& Frame);

private:
    int FScale;
    std::vector<std::uint8_t> FPixels;
};

// The states shown by a GridSize x GridSize PNG whose every pixel is opaque and has one of the
// five state colours. Throws ERenderError starting with the quoted path and saying what is wrong.
TGrid ReadStartPng(const std::filesystem::path& Path);
