#include "automaton/grids.h"

#include <chrono>
#include <random>

alignas(64) TGrid GridA{};
alignas(64) TGrid GridB{};
TGrid* SrcGrid = nullptr;
TGrid* DstGrid = nullptr;
TGrid* SwapGrid = nullptr;

std::int32_t Threshold = 0;
bool Connect24 = false;

namespace {

// Uniform in 0..4 by rejection rather than std::uniform_int_distribution, whose algorithm the
// standard leaves open: a seed must mean the same grid with every standard library.
std::int32_t DrawState(std::mt19937& Generator)
{
    constexpr std::uint32_t Limit = 0xFFFFFFFFu - (0xFFFFFFFFu % StateCount + 1) % StateCount;
    std::uint32_t Value;
    do {
        Value = Generator();
    } while (Value > Limit);
    return static_cast<std::int32_t>(Value % StateCount);
}

} // namespace

void SeedGridsFrom(std::uint64_t Seed)
{
    SrcGrid = &GridA;
    DstGrid = &GridB;
    std::seed_seq Sequence{static_cast<std::uint32_t>(Seed), static_cast<std::uint32_t>(Seed >> 32)};
    std::mt19937 Generator(Sequence);
    for (int R = 0; R < GridSize; ++R) {
        for (int C = 0; C < GridSize; ++C) {
            const std::int32_t V = DrawState(Generator);
            GridA[R][C] = V;
            GridB[R][C] = V;
        }
    }
}

void SeedGrids()
{
    // Two starts within one clock tick still get different seeds.
    static std::uint64_t Starts = 0;
    const auto Now = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    SeedGridsFrom(Now ^ (++Starts * 0x9E3779B97F4A7C15ull));
}

void SwapGrids()
{
    SwapGrid = SrcGrid;
    SrcGrid = DstGrid;
    DstGrid = SwapGrid;
}
