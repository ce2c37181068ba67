// SPDX-License-Identifier: MIT
#pragma once
// The state colours and the off-screen frame each generation is painted into.

#include "toolkit/core/graphics.h"

#include <cstdint>
#include <memory>

// Indexed by state: red, pale orange, white, green, blue.
constexpr std::uint8_t RedOf[5] = {255, 255, 255, 0, 0};
constexpr std::uint8_t GreenOf[5] = {0, 200, 255, 255, 0};
constexpr std::uint8_t BlueOf[5] = {0, 150, 255, 0, 255};

// A frame to paint a generation into: 200 x 200, 24 bits per pixel, one pixel per cell.
std::unique_ptr<TBitmap> MakeFrame();

// Refuses, with an Exception, a frame that is not one MakeFrame makes: the passes write
// 600 bytes into each of its 200 rows.
void CheckFrame(const TBitmap& Frame);

// Paints a whole row from states known to lie in 0..4, as PaintCell would cell by cell.
void PaintRow(const std::uint8_t* States, std::uint8_t* Row);

// Writes the colour of state S into pixel C of a frame row, as blue, green, red.
inline void PaintCell(std::uint8_t* Row, int C, std::int32_t S)
{
    if (S < 0 || S > 4) throw ERangeError();
    Row[3 * C + 2] = RedOf[S];
    Row[3 * C + 1] = GreenOf[S];
    Row[3 * C] = BlueOf[S];
}
