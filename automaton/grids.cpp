// SPDX-License-Identifier: MIT
#include "automaton/grids.h"

#include <chrono>

namespace {

// Uniform in 0..4 by rejection rather than std::uniform_int_distribution, whose algorithm the
// standard leaves open: a seed must mean the same grid with every standard library.
std::int32_t DrawState(TGenerator& Generator)
{
    constexpr std::uint32_t Limit = 0xFFFFFFFFu - (0xFFFFFFFFu % StateCount + 1) % StateCount;
    std::uint32_t Value;
    do {
        Value = Generator();
    } while (Value > Limit);
    return static_cast<std::int32_t>(Value % StateCount);
}

} // namespace

TGenerator GeneratorFrom(std::uint64_t Seed)
{
    std::seed_seq Sequence{static_cast<std::uint32_t>(Seed), static_cast<std::uint32_t>(Seed >> 32)};
    return TGenerator(Sequence);
}

std::uint64_t ClockSeed()
{
    static std::uint64_t Calls = 0;
    const auto Now = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    return Now ^ (++Calls * 0x9E3779B97F4A7C15ull);
}

void SeedGrids(TGrid& A, TGrid& B, TGenerator& Generator)
{
    for (int R = 0; R < GridSize; ++R) {
        for (int C = 0; C < GridSize; ++C) {
            const std::int32_t V = DrawState(Generator);
            A[R][C] = V;
            B[R][C] = V;
        }
    }
}
