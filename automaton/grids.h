// SPDX-License-Identifier: MIT
#pragma once
// The cell grid, its size and states, and the random start of a run.

#include <array>
#include <cstdint>
#include <random>

constexpr int GridSize = 200;
constexpr int StateCount = 5;

// [row][column], row 0 at the top; the grid wraps round at every edge.
using TGrid = std::array<std::array<std::int32_t, GridSize>, GridSize>;

using TGenerator = std::mt19937;

// A generator that a seed fixes on every machine and with every standard library.
TGenerator GeneratorFrom(std::uint64_t Seed);
// A seed from the clock; two calls within one clock tick still differ.
std::uint64_t ClockSeed();

// Fills A and B with the same random states 0..4: one draw a cell, row by row.
void SeedGrids(TGrid& A, TGrid& B, TGenerator& Generator);
