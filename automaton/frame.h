#pragma once
// The state colours and the off-screen frame each generation is painted into.

#include "toolkit/graphics.h"

#include <cstdint>

// Indexed by state: red, pale orange, white, green, blue.
constexpr std::uint8_t RedOf[5] = {255, 255, 255, 0, 0};
constexpr std::uint8_t GreenOf[5] = {0, 200, 255, 255, 0};
constexpr std::uint8_t BlueOf[5] = {0, 150, 255, 0, 255};

// 200 x 200, 24 bits per pixel, one pixel per cell; made by CreateFrame, gone after ReleaseFrame.
extern TBitmap* Frame;

void CreateFrame();
// Frees the frame and clears the reference, so that nothing can reach the freed bitmap.
void ReleaseFrame();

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
