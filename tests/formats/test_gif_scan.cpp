// SPDX-License-Identifier: MIT
// The byte scans behind the GIF coder and writer: the plain path, which other processors run,
// gives what the x86-64 path gives, so that a GIF is the same file on every processor.
#include "formats/byte_scan.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace {

constexpr int Longest = 80; // several steps of either width, and every tail

// Rows of one byte with one odd byte at each place, and rows of random bytes from two.
std::vector<std::vector<std::uint8_t>> Rows()
{
    std::vector<std::vector<std::uint8_t>> Rows;
    for (int Odd = 0; Odd <= Longest; ++Odd) {
        std::vector<std::uint8_t> Row(Longest, 7);
        if (Odd < Longest) Row[static_cast<std::size_t>(Odd)] = 200;
        Rows.push_back(Row);
    }
    std::mt19937 Random(5);
    for (int K = 0; K < 200; ++K) {
        std::vector<std::uint8_t> Row(Longest);
        for (std::uint8_t& Byte : Row) Byte = Random() % 8 == 0 ? 1 : 0;
        Rows.push_back(Row);
    }
    return Rows;
}

TEST(ByteScan, KnownAnswers)
{
    const std::vector<std::uint8_t> Run = {3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 4, 3};
    EXPECT_EQ(TPlainByteScan::RunLength(Run.data(), Run.size()), 20u);
    EXPECT_EQ(TPlainByteScan::RunLength(Run.data(), 1), 1u);
    EXPECT_TRUE(TPlainByteScan::SameSixteen(Run.data()));
    EXPECT_FALSE(TPlainByteScan::SameSixteen(Run.data() + 5));
    std::vector<std::uint8_t> Other = Run;
    Other[2] = 9;
    Other[17] = 9;
    EXPECT_EQ(TPlainByteScan::FirstDifference(Run.data(), Other.data(), 0, 22), 2);
    EXPECT_EQ(TPlainByteScan::FirstDifference(Run.data(), Other.data(), 3, 22), 17);
    EXPECT_EQ(TPlainByteScan::FirstDifference(Run.data(), Other.data(), 18, 22), 22);
    EXPECT_EQ(TPlainByteScan::LastDifference(Run.data(), Other.data(), 0, 22), 18);
    EXPECT_EQ(TPlainByteScan::LastDifference(Run.data(), Other.data(), 0, 17), 3);
    EXPECT_EQ(TPlainByteScan::LastDifference(Run.data(), Other.data(), 3, 17), 3);
    std::vector<std::uint8_t> Copy = {1};
    TPlainByteScan::Copy(Run, Copy);
    EXPECT_EQ(Copy, Run);
}

// On x86-64 the two paths differ; elsewhere TByteScan is the plain path and this holds at once.
TEST(ByteScan, ThePlainPathGivesWhatTheChosenOneGives)
{
    const std::vector<std::vector<std::uint8_t>> All = Rows();
    for (std::size_t I = 0; I < All.size(); ++I) {
        const std::uint8_t* Row = All[I].data();
        for (int From = 0; From < Longest; ++From) {
            const auto Count = static_cast<std::size_t>(Longest - From);
            ASSERT_EQ(TPlainByteScan::RunLength(Row + From, Count), TByteScan::RunLength(Row + From, Count)) << I << " from " << From;
            if (Count >= 16) {
                ASSERT_EQ(TPlainByteScan::SameSixteen(Row + From), TByteScan::SameSixteen(Row + From)) << I << " at " << From;
            }
        }
        const std::uint8_t* Against = All[(I * 7 + 3) % All.size()].data();
        for (int Begin = 0; Begin <= Longest; ++Begin)
            for (int End = Begin; End <= Longest; ++End) {
                ASSERT_EQ(TPlainByteScan::FirstDifference(Row, Against, Begin, End), TByteScan::FirstDifference(Row, Against, Begin, End))
                    << I << ": " << Begin << " to " << End;
                ASSERT_EQ(TPlainByteScan::LastDifference(Row, Against, Begin, End), TByteScan::LastDifference(Row, Against, Begin, End))
                    << I << ": " << Begin << " to " << End;
            }
        for (std::size_t Size = 0; Size <= All[I].size(); Size += 13) {
            const std::span<const std::uint8_t> Part(Row, Size);
            std::vector<std::uint8_t> Plain;
            std::vector<std::uint8_t> Chosen(3, 9);
            TPlainByteScan::Copy(Part, Plain);
            TByteScan::Copy(Part, Chosen);
            ASSERT_EQ(Plain, Chosen) << I << ", " << Size << " bytes";
        }
    }
}

} // namespace
