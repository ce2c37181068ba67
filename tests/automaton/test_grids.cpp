// SPDX-License-Identifier: MIT
#include "automaton/program_state.h"

#include <gtest/gtest.h>

#include <array>

namespace {

TEST(SeedGrids, PointsTheRolesAndFillsBothGridsAlike)
{
    SrcGrid = &GridB;
    DstGrid = &GridA;
    SeedGrids();
    EXPECT_EQ(SrcGrid, &GridA);
    EXPECT_EQ(DstGrid, &GridB);
    EXPECT_EQ(GridA, GridB);
    std::array<int, 5> Seen{};
    for (const auto& Row : GridA)
        for (const std::int32_t S : Row) {
            ASSERT_GE(S, 0);
            ASSERT_LE(S, 4);
            ++Seen[static_cast<std::size_t>(S)];
        }
    // 8,000 expected per state; the standard deviation is 80.
    for (const int Count : Seen) {
        EXPECT_GT(Count, 7600);
        EXPECT_LT(Count, 8400);
    }
}

TEST(SeedGrids, EveryStartIsDifferent)
{
    SeedGrids();
    const TGrid First = GridA;
    SeedGrids();
    EXPECT_NE(First, GridA);
}

void SeedGridsFrom(std::uint64_t Seed)
{
    TGenerator Generator = GeneratorFrom(Seed);
    SeedGrids(GridA, GridB, Generator);
}

TEST(SeedGridsFrom, ASeedGivesTheSameGridEverywhere)
{
    SeedGridsFrom(12345);
    const TGrid First = GridA;
    SeedGridsFrom(12345);
    EXPECT_EQ(First, GridA);
    // The generator and the draw are fixed by the language standard, so these values hold for
    // every compiler and machine.
    std::uint64_t Hash = 14695981039346656037ull; // FNV-1a over the states, row by row
    for (const auto& Row : GridA)
        for (const std::int32_t S : Row) Hash = (Hash ^ static_cast<std::uint64_t>(S)) * 1099511628211ull;
    EXPECT_EQ((std::array{GridA[0][0], GridA[0][1], GridA[0][2], GridA[0][3]}), (std::array{1, 0, 4, 3}));
    EXPECT_EQ(Hash, 7711183270833263068ull);
    SeedGridsFrom(12346);
    EXPECT_NE(First, GridA);
}

TEST(SwapGrids, ExchangesTheRoles)
{
    SeedGrids();
    SwapGrids();
    EXPECT_EQ(SrcGrid, &GridB);
    EXPECT_EQ(DstGrid, &GridA);
    EXPECT_EQ(SwapGrid, DstGrid);
    SwapGrids();
    EXPECT_EQ(SrcGrid, &GridA);
    EXPECT_EQ(DstGrid, &GridB);
}

} // namespace
