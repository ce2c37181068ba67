// SPDX-License-Identifier: MIT
#pragma once
// How many cells hold each state, and how many changed from the generation before.

#include "family/grid.h"

#include <cstdint>
#include <vector>

namespace family {

struct Census {
    std::vector<std::uint64_t> States; // indexed by state, one entry per state of the rule
    std::uint64_t Changed = 0;         // cells whose state differs from the previous generation

    friend bool operator==(const Census&, const Census&) = default;
};

// Counted cell by cell; Previous may be null (then Changed is 0). States must lie below Count.
Census CountCensus(const Grid& G, const Grid* Previous, int Count);

} // namespace family
