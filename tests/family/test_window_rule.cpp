// SPDX-License-Identifier: MIT
// The window's rule on the family engine: the same start from the same seed, then the same
// grids and colours as the window's own pass, generation after generation.
#include "automaton/frame.h"
#include "automaton/generation.h"
#include "automaton/grids.h"
#include "family/engine.h"
#include "family/palette.h"
#include "family/seed.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace family {
namespace {

// Runs the family engine beside the window's own pass and demands the same cells and colours from
// both. SeedGrids fills the window's TGrid and SeedNoise the engine's Grid from one seed;
// SameCells compares the two storage types cell by cell and expects Mine to be GridSize cells each
// way. The long test moves both sides on by one generation at a time, so a difference is reported
// where it first appears.
bool SameCells(const TGrid& Window, const Grid& Mine)
{
    for (int R = 0; R < GridSize; ++R)
        for (int C = 0; C < GridSize; ++C)
            if (Window[R][C] != Mine.At(R, C)) return false;
    return true;
}

TEST(WindowRule, SeedingGivesTheWindowsStart)
{
    for (const std::uint64_t Seed : {0ull, 1ull, 2026ull, 0x123456789ABCDEFull}) {
        auto A = std::make_unique<TGrid>();
        auto B = std::make_unique<TGrid>();
        TGenerator Generator = GeneratorFrom(Seed);
        SeedGrids(*A, *B, Generator);
        Grid Mine(GridSize, GridSize);
        SeedNoise(Mine, StateCount, Seed);
        EXPECT_TRUE(SameCells(*A, Mine)) << "seed " << Seed;
    }
}

TEST(WindowRule, PaletteIsTheWindows)
{
    const std::vector<Rgb> Palette = PaletteFor(WindowRule(1, false));
    // The size must be settled first, since the loop below indexes the palette by state.
    ASSERT_EQ(Palette.size(), 5U);
    for (int S = 0; S < 5; ++S) EXPECT_EQ(Palette[S], (Rgb{RedOf[S], GreenOf[S], BlueOf[S]})) << S;
}

TEST(WindowRule, ThreeHundredGenerationsAsTheWindowRunsThem)
{
    struct Case {
        bool Connect24;
        std::int32_t Threshold;
    };
    for (const Case Run : {Case{false, 1}, Case{false, 2}, Case{true, 3}, Case{true, 1}}) {
        // From grid to grid (Step), and as a run kept in the engine, as the companion runs.
        for (const auto& [Threads, Kept] : {std::pair{1, false}, std::pair{4, false}, std::pair{1, true}, std::pair{4, true}}) {
            auto A = std::make_unique<TGrid>();
            auto B = std::make_unique<TGrid>();
            // The generator is made anew for each run, so that no run starts from where an earlier
            // one left the random sequence.
            TGenerator Generator = GeneratorFrom(2026);
            SeedGrids(*A, *B, Generator);
            const std::unique_ptr<TBitmap> Frame = MakeFrame();
            TGrid* Src = A.get();
            TGrid* Dst = B.get();

            Engine E(WindowRule(Run.Threshold, Run.Connect24), {Threads});
            Grid Mine(GridSize, GridSize), MineNext(GridSize, GridSize);
            SeedNoise(Mine, StateCount, 2026);
            std::vector<std::uint8_t> Rgb(3 * Mine.CellCount());
            // Advance is given no grid, so the engine must have the start before the first
            // generation.
            if (Kept) E.Load(Mine);
            for (int Gen = 1; Gen <= 300; ++Gen) {
                ComputeGeneration(*Src, *Dst, *Frame, Run.Threshold, Run.Connect24);
                // After the swap Src names the newest grid and Dst the one to overwrite next; the
                // comparison below relies on this.
                std::swap(Src, Dst);
                if (Kept) {
                    E.Advance({Rgb.data(), nullptr});
                    Mine = E.Current();
                } else {
                    E.Step(Mine, MineNext, {Rgb.data(), nullptr});
                    std::swap(Mine, MineNext);
                }
                ASSERT_TRUE(SameCells(*Src, Mine))
                    << "generation " << Gen << ", 24: " << Run.Connect24 << ", T " << Run.Threshold << (Kept ? ", a run" : "");
                // With 200 rows this looks at 0, 37, 74, 111, 148 and 185, while the cells above
                // are compared in full.
                for (int R = 0; R < GridSize; R += 37) {
                    const std::uint8_t* Line = Frame->ScanLine(R);
                    for (int C = 0; C < GridSize; ++C) {
                        // Three bytes a pixel with no padding: row 37, column 2 starts at 3 * (37
                        // * 200 + 2) = 22206.
                        const std::size_t At = 3 * (static_cast<std::size_t>(R) * GridSize + static_cast<std::size_t>(C));
                        // The frame's lines hold blue, green, red and the engine's buffer red,
                        // green, blue, hence the crossed offsets.
                        ASSERT_EQ(Rgb[At], Line[3 * C + 2]) << "red, generation " << Gen;
                        ASSERT_EQ(Rgb[At + 1], Line[3 * C + 1]) << "green, generation " << Gen;
                        ASSERT_EQ(Rgb[At + 2], Line[3 * C]) << "blue, generation " << Gen;
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace family
