// SPDX-License-Identifier: MIT
#pragma once
// The window's automaton as program-wide state: the two grids and their roles, the rule's
// settings and the frame, with the operations the run loop calls without arguments. Each is a
// thin layer over the functions in grids.h, generation.h and frame.h, which take their state as
// arguments and are what everything else calls.

#include "automaton/grids.h"
#include "toolkit/core/graphics.h"

#include <cstdint>

extern TGrid GridA;
extern TGrid GridB;
extern TGrid* SrcGrid;  // the generation a pass reads
extern TGrid* DstGrid;  // the generation a pass writes
extern TGrid* SwapGrid; // only for SwapGrids

extern std::int32_t Threshold; // the exact neighbour count that makes a cell advance
extern bool Connect24;         // false: the 8 surrounding cells; true: the 24 of the 5 x 5 square

// 200 x 200, 24 bits per pixel, one pixel per cell; made by CreateFrame, gone after ReleaseFrame.
extern TBitmap* Frame;

// Points SrcGrid at GridA and DstGrid at GridB and fills both with the same random states,
// from a generator seeded anew from the clock.
void SeedGrids();
void SwapGrids();

void CreateFrame();
// Frees the frame and clears the reference, so that nothing can reach the freed bitmap.
void ReleaseFrame();

// One pass from SrcGrid into DstGrid under Threshold and Connect24, painted into Frame; refuses
// to run without grids or frame.
void ComputeGeneration();
