// SPDX-License-Identifier: MIT
#pragma once
// PNG pictures of the automaton: a frame written out, and a start picture read in.

#include "automaton/grids.h"
#include "render/output_file.h"
#include "toolkit/core/graphics.h"

#include <cstdint>
#include <filesystem>
#include <vector>

// Writes 24-bit frames, each pixel as a Scale x Scale block. Keeps its buffer between pictures.
class TPngWriter {
public:
    explicit TPngWriter(int Scale) : FScale(Scale) {}
    // Frame: GridSize x GridSize, pf24bit, as MakeFrame makes it.
    void Write(TOutputFile& File, const TBitmap& Frame);

private:
    int FScale;
    std::vector<std::uint8_t> FPixels;
};

// The states shown by a GridSize x GridSize PNG whose every pixel is opaque and has one of the
// five state colours. The stored samples decide: the picture is a grid of states, not a
// photograph, so gamma and colour-space chunks are ignored; 16-bit samples count when each is an
// 8-bit value times 257. Throws ERenderError starting with the quoted path and saying what is
// wrong (a foreign colour as stored, with its first position), EStopped when a stop signal ends
// the wait for a pipe's writer.
TGrid ReadStartPng(const std::filesystem::path& Path);
