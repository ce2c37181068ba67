// SPDX-License-Identifier: MIT
#pragma once
// Nearest-neighbour stretching of 32-bit pixels: what a picture control does to show a small
// picture large, with no smoothing. Each target pixel takes the source pixel under its centre.

#include <cstdint>

struct TPixels32 {
    std::uint32_t* Bits;
    int Width;
    int Height;
    int Stride; // in pixels
};

struct TConstPixels32 {
    const std::uint32_t* Bits;
    int Width;
    int Height;
    int Stride; // in pixels
};

// Part of a stretched picture of Width x Height: columns Left..Right - 1 and rows
// Top..Bottom - 1, which lie inside it. Bits holds the part's top-left pixel, Stride pixels a
// row; nothing outside the part is written. A control repainting part of itself writes that
// part straight into the window's image.
struct TStretchPart {
    int Width;
    int Height;
    int Left;
    int Top;
    int Right;
    int Bottom;
    std::uint32_t* Bits;
    int Stride; // in pixels
};

void StretchNearest(const TConstPixels32& Source, const TPixels32& Target);
void StretchNearest(const TConstPixels32& Source, const TStretchPart& Target);
