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

void StretchNearest(const TConstPixels32& Source, const TPixels32& Target);
