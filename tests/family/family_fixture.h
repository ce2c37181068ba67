// SPDX-License-Identifier: MIT
#pragma once
// Grids for the family's tests: noise from a seed, and grids grown from it by the definition.

#include "family/definition.h"
#include "family/grid.h"
#include "family/seed.h"

#include <cstdint>
#include <ostream>
#include <string>

namespace family {

// For gtest's messages: the size, not the bytes.
inline void PrintTo(const Grid& G, std::ostream* Out)
{
    *Out << G.Width() << " x " << G.Height() << " grid";
}

} // namespace family

namespace family::testing {

inline Grid Noise(int Width, int Height, int States, std::uint64_t Seed)
{
    Grid G(Width, Height);
    SeedNoise(G, States, Seed);
    return G;
}

// Generations of the definition from G.
inline Grid Grown(const Rule& R, Grid G, int Generations)
{
    Grid Next(G.Width(), G.Height());
    for (int I = 0; I < Generations; ++I) {
        DefinitionStep(R, G, Next);
        std::swap(G, Next);
    }
    return G;
}

// The first cell where two grids of one size differ, for messages.
inline std::string FirstDifference(const Grid& A, const Grid& B)
{
    for (int R = 0; R < A.Height(); ++R)
        for (int C = 0; C < A.Width(); ++C)
            if (A.At(R, C) != B.At(R, C))
                return "row " + std::to_string(R) + ", column " + std::to_string(C) + ": " + std::to_string(A.At(R, C)) + " vs " +
                       std::to_string(B.At(R, C));
    return "none";
}

} // namespace family::testing
