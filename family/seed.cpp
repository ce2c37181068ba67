// SPDX-License-Identifier: MIT
#include "family/seed.h"

#include <random>

namespace family {

void SeedNoise(Grid& G, int States, std::uint64_t Seed)
{
    std::seed_seq Sequence{static_cast<std::uint32_t>(Seed), static_cast<std::uint32_t>(Seed >> 32)};
    std::mt19937 Generator(Sequence);
    const auto Count = static_cast<std::uint32_t>(States);
    // The largest draw of the last whole run of Count values below 2^32.
    const std::uint32_t Limit = 0xFFFFFFFFu - (0xFFFFFFFFu % Count + 1) % Count;
    for (std::uint8_t& Cell : G.MutableCells()) {
        std::uint32_t Value;
        do {
            Value = static_cast<std::uint32_t>(Generator());
        } while (Value > Limit);
        Cell = static_cast<std::uint8_t>(Value % Count);
    }
    CheckStates(G, States);
}

} // namespace family
