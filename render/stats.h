// SPDX-License-Identifier: MIT
#pragma once
// The counts a run writes for each generation: the cells in each state and the cells changed.

#include "automaton/grids.h"
#include "render/output_file.h"

#include <array>
#include <cstdint>

struct TCensus {
    std::array<std::int32_t, StateCount> Cells{};
    std::int32_t Changed = 0;
};

// Now's cells by state, and those that differ from Before.
TCensus TakeCensus(const TGrid& Now, const TGrid& Before);

// CSV: the header "generation,state0,...,state4,changed", then a row per Write.
class TStatsWriter {
public:
    explicit TStatsWriter(TOutputFile& File);
    void Write(std::int32_t Generation, const TCensus& Census);

private:
    TOutputFile& FFile;
};
