// SPDX-License-Identifier: MIT
#pragma once
// One generation pass: from Src into Dst under Threshold and Connect24, every cell painted into
// Frame right after its new state is stored. Showing the frame is the window's business and
// follows the pass.
//
// A state outside 0..4 in Src ends the pass with ERangeError (EIntOverflow for the largest
// integer) at the first cell, in row-by-row order, whose reading meets it; Dst then holds the new
// states of the cells before it, and Frame shows those cells.
//
// Frame must be a 200 x 200 bitmap at 24 bits per pixel, as MakeFrame makes it; any other is
// refused with an Exception before any cell is computed.

#include "automaton/grids.h"
#include "toolkit/core/graphics.h"

#include <cstdint>

// The pass the program runs: on a clean source a step of the family engine under the window's
// rule (family::WindowRule), held to the instructions CpuLevel allows; otherwise the cell-by-cell
// definition, which fails at the right cell.
void ComputeGeneration(const TGrid& Src, TGrid& Dst, TBitmap& Frame, std::int32_t Threshold, bool Connect24);

// The definition, cell by cell, with every index and addition checked.
void ComputeGenerationCellByCell(const TGrid& Src, TGrid& Dst, TBitmap& Frame, std::int32_t Threshold, bool Connect24);
