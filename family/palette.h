// SPDX-License-Identifier: MIT
#pragma once
// The colour of each state, and grids painted in them.

#include "family/grid.h"
#include "family/rule.h"

#include <cstdint>
#include <vector>

namespace family {

struct Rgb {
    std::uint8_t Red;
    std::uint8_t Green;
    std::uint8_t Blue;

    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// Five states take the window's colours: red, pale orange, white, green, blue. Any other count
// takes hues evenly spaced round the colour wheel at full saturation and value, state k at hue
// 360 k / States, so state 0 is red; channels are rounded to the nearest whole value.
std::vector<Rgb> PaletteFor(int States);
inline std::vector<Rgb> PaletteFor(const Rule& R)
{
    return PaletteFor(R.States);
}

// Three bytes a cell, red, green, blue, row by row: Out holds 3 x Width x Height bytes.
void PaintRgb(const Grid& G, const std::vector<Rgb>& Palette, std::uint8_t* Out);

// One byte a cell: the palette index, which is the state itself.
void PaintIndexed(const Grid& G, std::uint8_t* Out);

} // namespace family
