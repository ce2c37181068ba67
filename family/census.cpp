// SPDX-License-Identifier: MIT
#include "family/census.h"

namespace family {

// Tallies the states and the differences from Previous in one pass over the cells.
Census CountCensus(const Grid& G, const Grid* Previous, int Count)
{
    Census Result;
    Result.States.assign(static_cast<std::size_t>(Count), 0);
    const std::span<const std::uint8_t> Cells = G.Cells();
    for (std::size_t I = 0; I < Cells.size(); ++I) {
        // The checked at() throws std::out_of_range for a state of Count or more.
        ++Result.States.at(Cells[I]);
        if (Previous != nullptr && Previous->Cells()[I] != Cells[I]) ++Result.Changed;
    }
    return Result;
}

} // namespace family
