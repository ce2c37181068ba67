// SPDX-License-Identifier: MIT
#pragma once
// Each generation's census (the cells in each state, the cells changed) along a run, shared
// between the states that undo keeps: appending makes a new series and leaves the old one as it
// was, at the cost of the rows appended.

#include "family/census.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace lab {

struct CensusRow {
    std::int64_t Generation = 0;
    family::Census Count;
};

class CensusSeries {
public:
    // The most rows a series keeps: past it the oldest are dropped.
    static constexpr std::size_t MaxRows = 1 << 18;

    CensusSeries() = default;
    // A series of one row.
    explicit CensusSeries(CensusRow First);

    bool Empty() const noexcept { return !Last_; }
    std::size_t Size() const noexcept;
    // The newest row; the series must not be empty.
    const CensusRow& Back() const;
    // A new series: this one's rows and then Rows. A row of the same generation as the one
    // before it replaces it (an edit recounts a generation).
    CensusSeries Appended(std::vector<CensusRow> Rows) const;
    // Every row, oldest first; at most the newest Count when Count is given.
    std::vector<CensusRow> Rows(std::size_t Count = MaxRows) const;
    // Whether rows were dropped from the start of the run.
    bool Dropped() const noexcept;

private:
    struct Chunk {
        std::shared_ptr<const Chunk> Before;
        std::vector<CensusRow> Rows;
        std::size_t Total = 0; // rows in this chunk and those before
        int Depth = 1;
        bool Dropped = false;
    };
    explicit CensusSeries(std::shared_ptr<const Chunk> Last) : Last_(std::move(Last)) {}

    std::shared_ptr<const Chunk> Last_;
};

} // namespace lab
