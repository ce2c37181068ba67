// SPDX-License-Identifier: MIT
#pragma once
// Random noise from a seed, the same on every machine and with every standard library.

#include "family/grid.h"

#include <cstdint>

namespace family {

// Fills G with states uniform in 0..States-1, one draw a cell, row by row: std::mt19937 seeded
// with std::seed_seq{low 32 bits, high 32 bits} and rejection instead of a distribution, whose
// algorithm the standard leaves open. For five states on 200 x 200 this is the window's start.
void SeedNoise(Grid& G, int States, std::uint64_t Seed);

} // namespace family
