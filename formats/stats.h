// SPDX-License-Identifier: MIT
#pragma once
// The counts a run writes for each generation: the cells in each state and the cells changed.

#include "family/census.h"
#include "formats/output_file.h"

#include <cstdint>
#include <string>

// CSV: the header "generation,state0,...,state{States-1},changed", then a row per Write.
class TStatsWriter {
public:
    // Without the header when WithHeader is false: the rows of a continued run follow those of
    // the run it continues.
    TStatsWriter(TOutputFile& File, int States, bool WithHeader);
    void Write(std::int64_t Generation, const family::Census& Census);

private:
    TOutputFile& FFile;
    std::string FLine;
};
