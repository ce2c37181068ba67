// SPDX-License-Identifier: MIT
// What a run produces besides the grid: colours, pictures, the census, the start from a seed,
// the memory a size takes, the threads it takes by default.
#include "family/census.h"
#include "family/engine.h"
#include "family/memory.h"
#include "family/palette.h"
#include "family/seed.h"
#include "family_fixture.h"

#include <gtest/gtest.h>

#include <omp.h>

#include <sched.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace family {
namespace {

using testing::Noise;

TEST(Palette, HuesRoundTheWheelFromRed)
{
    struct Case {
        int States, State;
        Rgb Colour;
    };
    const Case Cases[] = {
        {2, 0, {255, 0, 0}},     {2, 1, {0, 255, 255}}, {3, 1, {0, 255, 0}},     {3, 2, {0, 0, 255}},
        {4, 1, {128, 255, 0}},   {6, 1, {255, 255, 0}}, {6, 5, {255, 0, 255}},   {8, 3, {0, 255, 64}},
        {12, 11, {255, 0, 128}}, {256, 0, {255, 0, 0}}, {256, 255, {255, 0, 6}},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(PaletteFor(C.States).at(static_cast<std::size_t>(C.State)), C.Colour) << C.States << "/" << C.State;
    for (const int States : {2, 3, 7, 16, 100, 256}) {
        const std::vector<Rgb> P = PaletteFor(States);
        ASSERT_EQ(static_cast<int>(P.size()), States);
        std::set<std::tuple<int, int, int>> Distinct;
        for (const Rgb& C : P) Distinct.insert({C.Red, C.Green, C.Blue});
        EXPECT_EQ(static_cast<int>(Distinct.size()), States) << States << " states share a colour";
    }
    EXPECT_THROW(PaletteFor(1), FamilyError);
}

TEST(Palette, PaintsRgbAndIndexed)
{
    Grid G(3, 2);
    G.Set(0, 1, 1);
    G.Set(1, 2, 4);
    const std::vector<Rgb> P = PaletteFor(5);
    std::vector<std::uint8_t> Rgb(18), Indexed(6);
    PaintRgb(G, P, Rgb.data());
    PaintIndexed(G, Indexed.data());
    EXPECT_EQ(Rgb, (std::vector<std::uint8_t>{255, 0, 0, 255, 200, 150, 255, 0, 0, 255, 0, 0, 255, 0, 0, 0, 0, 255}));
    EXPECT_EQ(Indexed, (std::vector<std::uint8_t>{0, 1, 0, 0, 0, 4}));
}

TEST(Census, CountsStatesAndChanges)
{
    Grid A(4, 1), B(4, 1);
    A.Set(0, 0, 2);
    A.Set(0, 3, 1);
    B.Set(0, 0, 2);
    const Census C = CountCensus(A, &B, 3);
    EXPECT_EQ(C.States, (std::vector<std::uint64_t>{2, 1, 1}));
    EXPECT_EQ(C.Changed, 1U);
    EXPECT_EQ(CountCensus(A, nullptr, 3).Changed, 0U);
}

TEST(Census, TheEnginesCensusIsAPlainCountOfItsOutput)
{
    // Widths around the 32-cell blocks and a row long enough to need the counters emptied.
    for (const int States : {2, 5, 16, 17, 200})
        for (const int Width : {1, 31, 32, 33, 9000}) {
            const Rule R{1, 1, States, Neighbourhood::Moore, Counting::AtLeast};
            const Grid Src = Noise(Width, 3, States, 9);
            for (const Instructions Isa : {Instructions::Best, Instructions::Avx2, Instructions::Baseline}) {
                Engine E(R, {2, Method::Automatic, Isa});
                Grid Dst(Width, 3);
                Census Mine;
                E.Step(Src, Dst, {nullptr, &Mine});
                EXPECT_EQ(Mine, CountCensus(Dst, &Src, States)) << States << " states, width " << Width;
            }
        }
}

TEST(Census, CountedInTheKernelForEveryFixedNeighbourhood)
{
    // The ranges and neighbourhoods whose kernel counts the census as it computes, at state
    // counts that fill one to eight shared counters, on widths with and without an overlapping
    // last block (of 32 cells, and of 64 where the processor has AVX-512BW) and enough rows for
    // the counters to be emptied several times.
    for (const char* Text : {"1/1/5/NM/exact", "2/3/5/NM/exact", "1/1/2/NN", "2/2/3/NN/exact", "1/2/9/NM", "2/4/16/NM", "2/1/10/NN"})
        for (const int Width : {32, 45, 64, 100, 128, 200})
            for (const Instructions Isa : {Instructions::Best, Instructions::Avx2}) {
                const Rule R = ParseRule(Text);
                const Grid Src = Noise(Width, 37, R.States, 5);
                Engine E(R, {1, Method::Direct, Isa});
                Grid Dst(Width, 37);
                Census Mine;
                E.Step(Src, Dst, {nullptr, &Mine});
                EXPECT_EQ(Mine, CountCensus(Dst, &Src, R.States)) << Text << ", width " << Width << (E.UsesAvx512() ? ", AVX-512" : "");
            }
}

TEST(Seed, IsUniformAndFixedBySeed)
{
    const Grid A = Noise(300, 200, 7, 42);
    EXPECT_EQ(A, Noise(300, 200, 7, 42));
    EXPECT_NE(A, Noise(300, 200, 7, 43));
    EXPECT_NE(A, Noise(300, 200, 7, 42ull + (1ull << 32))) << "the seed's high half is ignored";
    const Census C = CountCensus(A, nullptr, 7);
    for (const std::uint64_t Count : C.States) EXPECT_NEAR(static_cast<double>(Count), 60000.0 / 7, 400.0);
    const Grid Wide = Noise(64, 64, 256, 1);
    EXPECT_EQ(CountCensus(Wide, nullptr, 256).States.size(), 256U);
}

TEST(Memory, EstimatesGridsScratchAndPictures)
{
    const Rule R = ParseRule("1/1/5/NM");
    // Direct counting runs on two padded grids, and one plain grid receives the cells.
    const std::uint64_t Plain = EstimateBytes(1000, 1000, R, {}, 1);
    EXPECT_GE(Plain, 3'000'000U);
    EXPECT_LT(Plain, 3'300'000U);
    // The running sums take turns between two plain grids.
    const Rule Summed = ParseRule("10/10/3/NM");
    EXPECT_EQ(EstimateBytes(1000, 1000, Summed, {}, 1), 2'000'000U + Engine::ScratchBytes(Summed, 1000, 1000, 1));
    EXPECT_EQ(EstimateBytes(1000, 1000, R, {true, false}, 1), Plain + 3'000'000U);
    EXPECT_EQ(EstimateBytes(1000, 1000, R, {true, true}, 1), Plain + 4'000'000U);
    EXPECT_GT(EstimateBytes(16384, 16384, ParseRule("10/10/16/NN"), {true, false}, 8), 5ull * 16384 * 16384);
    // A grid this tall is cut into more bands than threads, but scratch is one a thread.
    const Rule Far = ParseRule("2/3/8/NN");
    EXPECT_EQ(Engine::ScratchBytes(Far, 500, 4000, 4, Method::Summed), 4 * Engine::ScratchBytes(Far, 500, 4000, 1, Method::Summed));
    EXPECT_THROW(EstimateBytes(0, 10, R, {}), FamilyError);
    EXPECT_THROW(EstimateBytes(10, 16385, R, {}), FamilyError);
    EXPECT_THROW(EstimateBytes(10, 10, ParseRule("1/1/5/NM") = Rule{11, 1, 5}, {}), FamilyError);
    const auto Free = AvailableBytes();
    ASSERT_TRUE(Free.has_value());
    EXPECT_GT(*Free, 1'000'000U);
}

TEST(Grid, RefusesSizesOutOfBounds)
{
    EXPECT_THROW(Grid(0, 5), FamilyError);
    EXPECT_THROW(Grid(5, 16385), FamilyError);
    EXPECT_NO_THROW(Grid(1, 1));
}

// By default a run takes the processors it may run on, as taskset or a container's cpuset
// leaves them, not every one the machine has.
TEST(DefaultThreads, AreTheProcessorsTheProcessMayRunOn)
{
    cpu_set_t Before;
    ASSERT_EQ(sched_getaffinity(0, sizeof Before, &Before), 0);
    EXPECT_EQ(DefaultThreads(), CPU_COUNT(&Before));
    int First = 0;
    while (!CPU_ISSET(First, &Before)) ++First;
    cpu_set_t One;
    CPU_ZERO(&One);
    CPU_SET(First, &One);
    ASSERT_EQ(sched_setaffinity(0, sizeof One, &One), 0);
    const int Restricted = DefaultThreads();
    ASSERT_EQ(sched_setaffinity(0, sizeof Before, &Before), 0);
    EXPECT_EQ(Restricted, 1);
    EXPECT_LE(DefaultThreads(), static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
}

int ThreadsOfThisProcess()
{
    int Count = 0;
    for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/task")) ++Count;
    return Count;
}

// The process's threads once they are Expected, or after a few seconds what they are then: a
// thread joined may still be leaving the process's list (under an emulator, for a while).
int ThreadsSettleAt(int Expected)
{
    const auto Until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int Count = ThreadsOfThisProcess();
    while (Count != Expected && std::chrono::steady_clock::now() < Until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Count = ThreadsOfThisProcess();
    }
    return Count;
}

int TeamSum(int Threads)
{
    int Sum = 0;
#pragma omp parallel num_threads(Threads) reduction(+ : Sum)
    Sum += omp_get_thread_num() + 1;
    return Sum;
}

// A thread gives back its own idle team and no other: another thread's team goes on, and the
// next parallel region of the first makes a new team that works.
TEST(ReleaseIdleTeam, EndsOnlyTheCallersTeam)
{
#if !(defined(__GNUC__) && !defined(__clang__))
    GTEST_SKIP() << "only GNU OpenMP can end one thread's team alone";
#else
    ReleaseIdleTeam();
    const int Before = ThreadsOfThisProcess();
    std::mutex Lock;
    std::condition_variable Changed;
    bool OtherReady = false, OtherMayEnd = false;
    int OtherSum = 0, OtherSumAfter = 0;
    std::thread Other([&] {
        OtherSum = TeamSum(4);
        std::unique_lock Held(Lock);
        OtherReady = true;
        Changed.notify_all();
        Changed.wait(Held, [&] { return OtherMayEnd; });
        OtherSumAfter = TeamSum(4);
    });
    {
        std::unique_lock Held(Lock);
        Changed.wait(Held, [&] { return OtherReady; });
    }
    EXPECT_EQ(ThreadsSettleAt(Before + 4), Before + 4); // the other thread and its team of 3
    EXPECT_EQ(TeamSum(3), 6);
    EXPECT_EQ(ThreadsSettleAt(Before + 6), Before + 6);
    ReleaseIdleTeam();
    EXPECT_EQ(ThreadsSettleAt(Before + 4), Before + 4);
    ReleaseIdleTeam(); // nothing left to end
    EXPECT_EQ(ThreadsSettleAt(Before + 4), Before + 4);
    EXPECT_EQ(TeamSum(3), 6);
    {
        std::scoped_lock Held(Lock);
        OtherMayEnd = true;
    }
    Changed.notify_all();
    Other.join();
    EXPECT_EQ(OtherSum, 10);
    EXPECT_EQ(OtherSumAfter, 10);
    int Inside = -1;
#pragma omp parallel num_threads(2)
    {
#pragma omp single
        {
            ReleaseIdleTeam(); // inside a region: the team is busy, and kept
            Inside = omp_get_num_threads();
        }
    }
    EXPECT_EQ(Inside, 2);
    EXPECT_EQ(TeamSum(2), 3);
#endif
}

} // namespace
} // namespace family

namespace family {
namespace {

// A palette of the caller's paints the engine's picture in it, through every method and
// instruction set, as the cells painted one by one; one of the wrong size is refused.
TEST(Palette, GivenToTheEnginePaintsItsPicture)
{
    for (const char* Text : {"1/1/5/NM/exact", "3/5/8/NM", "1/1/14/NN", "2/3/40/NN"}) {
        const Rule R = ParseRule(Text);
        std::vector<Rgb> Colours;
        for (int S = 0; S < R.States; ++S)
            Colours.push_back({static_cast<std::uint8_t>(S), static_cast<std::uint8_t>(255 - S), static_cast<std::uint8_t>(7 * S)});
        Grid Src(37, 23);
        SeedNoise(Src, R.States, 3);
        for (const Method M : {Method::Direct, Method::Summed, Method::Histogram})
            for (const Instructions Isa : {Instructions::Baseline, Instructions::Best}) {
                EngineOptions Options;
                Options.Threads = 2;
                Options.Choice = M;
                Options.Isa = Isa;
                Options.Palette = Colours;
                Engine E(R, Options);
                Grid Dst(37, 23);
                std::vector<std::uint8_t> Picture(3 * Src.CellCount());
                E.Step(Src, Dst, {Picture.data(), nullptr});
                std::vector<std::uint8_t> Expected(Picture.size());
                PaintRgb(Dst, Colours, Expected.data());
                EXPECT_EQ(Picture, Expected) << Text << " method " << static_cast<int>(M) << " isa " << static_cast<int>(Isa);
            }
    }
    EngineOptions Short;
    Short.Palette = PaletteFor(4);
    EXPECT_THROW(Engine(ParseRule("1/1/5/NM"), Short), FamilyError);
}

} // namespace
} // namespace family
