// SPDX-License-Identifier: MIT
#pragma once
// What a run of a given size takes, worked out before anything is allocated, and what the
// machine has free, so that a caller can refuse a size that would not fit and say by how much.

#include "family/rule.h"

#include <cstdint>
#include <optional>

namespace family {

struct OutputsWanted {
    bool Rgb = false;     // a 3-byte-a-cell picture of a generation
    bool Indexed = false; // a 1-byte-a-cell picture (the states)
};

// Bytes of an engine's run (its grids and scratch) with Threads threads (0: one a core) and the
// pictures wanted. Throws FamilyError for a size or rule out of bounds.
std::uint64_t EstimateBytes(int Width, int Height, const Rule& R, OutputsWanted Outputs, int Threads = 0);

// Memory available to a new allocation: MemAvailable from /proc/meminfo, else the free pages
// sysconf reports, and no more than an address-space limit (ulimit -v) leaves beside what the
// process already holds; nothing when none of them can be read.
std::optional<std::uint64_t> AvailableBytes();

} // namespace family
