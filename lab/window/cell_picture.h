// SPDX-License-Identifier: MIT
#pragma once
// Cells as the screen shows them: each a solid block of its state's colour. The view draws only
// what is in sight, straight from the grid, so that a huge grid costs what the window shows.

#include "family/grid.h"
#include "family/rule.h"

#include <QImage>
#include <QPointF>
#include <QRect>

#include <array>

namespace lab {

// A state's colour as the screen takes it; states the rule lacks are black.
using ColourTable = std::array<QRgb, 256>;
ColourTable ColoursOf(const family::Rule& Rule);

// The whole grid, one pixel a cell.
QImage PictureOf(const family::Grid& Cells, const ColourTable& Colours);

// The cells of Region (inside the grid), one pixel a cell, into Into, which is reused when it has
// the size already.
void DrawCells(const family::Grid& Cells, const ColourTable& Colours, QRect Region, QImage& Into);

// The pixels of Target (device pixels) of a view with cell (0, 0)'s corner at Origin and Scale
// pixels a cell (both in device pixels), into Into: each pixel the colour of the cell under its
// centre, clamped to the grid's edge. For views of less than a pixel a cell, where drawing every
// cell would cost the whole grid.
void SampleCells(const family::Grid& Cells, const ColourTable& Colours, QPointF Origin, double Scale, QRect Target, QImage& Into);

} // namespace lab
