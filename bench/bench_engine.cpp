// SPDX-License-Identifier: MIT
// The family engine: ns a cell for sizes, named rules, ranges, thread counts and the census.
// Every step runs from the same source grid into the same destination, so that the pattern
// measured stays the one named; "evolved" grids have run 500 generations first.
//
// BM_Window matches the reference benchmark's pass (../shared/bench-ref, fused-u8): the
// window's rule on 200 x 200, one thread, the step plus painting a 3-byte-a-cell picture (the
// reference paints 3 bytes a cell too, blue, green, red); bench/compare_reference runs the two
// alternately on one core. BM_WindowAvx2 is the same held to AVX2.
#include "family/census.h"
#include "family/engine.h"
#include "family/named_rules.h"
#include "family/seed.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using namespace family;

Grid Start(const Rule& R, int Width, int Height, bool Evolved)
{
    Grid G(Width, Height);
    SeedNoise(G, R.States, 2024);
    if (Evolved) {
        Engine E(R);
        Grid Next(Width, Height);
        for (int I = 0; I < 500; ++I) {
            E.Step(G, Next);
            std::swap(G, Next);
        }
    }
    return G;
}

struct Setup {
    Rule R;
    int Side;
    int Threads = 1;
    bool Evolved = false;
    bool Rgb = true;
    bool WithCensus = false;
    Method Choice = Method::Automatic;
    Instructions Isa = Instructions::Best;
};

void RunSteps(benchmark::State& State, const Setup& S)
{
    Engine E(S.R, {S.Threads, S.Choice, S.Isa});
    // The source is one step of this engine from the start, as every source after the first
    // is in a run: the engine then reuses what it kept of it.
    Grid Src(S.Side, S.Side);
    E.Step(Start(S.R, S.Side, S.Side, S.Evolved), Src);
    Grid Dst(S.Side, S.Side);
    std::vector<std::uint8_t> Rgb(S.Rgb ? 3 * Src.CellCount() : 0);
    Census Count;
    const StepOutputs Out{S.Rgb ? Rgb.data() : nullptr, S.WithCensus ? &Count : nullptr};
    E.Step(Src, Dst, Out); // scratch allocated, pages touched
    for (auto _ : State) {
        E.Step(Src, Dst, Out);
        benchmark::DoNotOptimize(Dst.Cells().data());
        benchmark::ClobberMemory();
    }
    const double Cells = static_cast<double>(Src.CellCount());
    State.counters["ns_per_cell"] =
        benchmark::Counter(Cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    State.SetLabel(FormatRule(S.R) +
                   (E.Chosen() == Method::Summed      ? " summed"
                    : E.Chosen() == Method::Histogram ? " histogram"
                                                      : " direct") +
                   (S.Evolved ? " evolved" : " random") +
                   (E.UsesAvx512() ? " avx512"
                    : E.UsesAvx2() ? " avx2"
                                   : " baseline"));
}

// The window's rule, 8 or 24 neighbours, thresholds 1 and 3, random and evolved: as the
// reference measures fused-u8.
void BM_Window(benchmark::State& State)
{
    RunSteps(State, {WindowRule(static_cast<std::int32_t>(State.range(1)), State.range(0) == 24), 200, 1, State.range(2) != 0});
}
BENCHMARK(BM_Window)->ArgsProduct({{8, 24}, {1, 3}, {0, 1}})->ArgNames({"nb", "T", "evolved"});

// The same held to AVX2, for processors without AVX-512.
void BM_WindowAvx2(benchmark::State& State)
{
    Setup S{WindowRule(static_cast<std::int32_t>(State.range(1)), State.range(0) == 24), 200, 1, State.range(2) != 0};
    S.Isa = Instructions::Avx2;
    RunSteps(State, S);
}
BENCHMARK(BM_WindowAvx2)->ArgsProduct({{8, 24}, {1, 3}, {0, 1}})->ArgNames({"nb", "T", "evolved"});

// The same without the picture: the rule alone.
void BM_WindowRuleOnly(benchmark::State& State)
{
    RunSteps(State, {WindowRule(1, State.range(0) == 24), 200, 1, false, false});
}
BENCHMARK(BM_WindowRuleOnly)->Arg(8)->Arg(24)->ArgName("nb");

const char* const Named[] = {"CCA", "Cyclic Spirals", "Black vs White"};

void BM_Named(benchmark::State& State)
{
    RunSteps(State, {RuleNamed(Named[State.range(0)]), static_cast<int>(State.range(1)), 1, true});
}
BENCHMARK(BM_Named)->ArgsProduct({{0, 1, 2}, {200, 1000, 4000}})->ArgNames({"rule", "side"})->Unit(benchmark::kMicrosecond);

// Range 1 against range 10 on 1000 x 1000, Moore (0) and von Neumann (1), at a few state
// counts; method 0 automatic, 1 direct counting forced, 2 running sums forced, 3 histograms
// forced (the cheaper of the other two where they cannot take the rule).
// The arguments range, nn, states and method as a rule at least an eighth of whose neighbours
// count, run on a Side x Side grid.
void RunMethodCase(benchmark::State& State, int Side)
{
    Rule R{static_cast<int>(State.range(0)), 2, static_cast<int>(State.range(2)),
           State.range(1) == 0 ? Neighbourhood::Moore : Neighbourhood::VonNeumann, Counting::AtLeast};
    R.Threshold = NeighbourCount(R) / 8 + 1;
    constexpr Method Methods[] = {Method::Automatic, Method::Direct, Method::Summed, Method::Histogram};
    RunSteps(State, {R, Side, 1, false, true, false, Methods[State.range(3)]});
}

void BM_Range(benchmark::State& State)
{
    RunMethodCase(State, 1000);
}
BENCHMARK(BM_Range)
    ->ArgsProduct({{1, 10}, {0, 1}, {3, 8, 16, 64, 256}, {0, 1, 2, 3}})
    ->ArgNames({"range", "nn", "states", "method"})
    ->Unit(benchmark::kMicrosecond);

// Where the cost model's choices cross: each method forced at the middle ranges and state
// counts, 500 x 500, Moore (0) and von Neumann (1), methods numbered as in BM_Range.
void BM_Crossover(benchmark::State& State)
{
    RunMethodCase(State, 500);
}
BENCHMARK(BM_Crossover)
    ->ArgsProduct({{2, 3, 4, 5, 6}, {0, 1}, {4, 8, 12, 16}, {0, 1, 2, 3}})
    ->ArgNames({"range", "nn", "states", "method"})
    ->Unit(benchmark::kMicrosecond);

// Thread counts: the same work on 1, 2, 4 and 8 threads.
void BM_Threads(benchmark::State& State)
{
    RunSteps(State, {RuleNamed("Cyclic Spirals"), static_cast<int>(State.range(0)), static_cast<int>(State.range(1)), true});
}
BENCHMARK(BM_Threads)
    ->ArgsProduct({{1000, 4000}, {1, 2, 4, 8}})
    ->ArgNames({"side", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The census on top of a step (no picture), against the step alone; isa 0 the widest
// instructions, 1 AVX2 at most.
void BM_Census(benchmark::State& State)
{
    Setup S{State.range(1) == 0 ? WindowRule(1, false) : RuleNamed("Cyclic Spirals"),
            static_cast<int>(State.range(0)),
            1,
            true,
            false,
            State.range(2) != 0};
    S.Isa = State.range(3) == 0 ? Instructions::Best : Instructions::Avx2;
    RunSteps(State, S);
}
BENCHMARK(BM_Census)->ArgsProduct({{200, 1000}, {0, 1}, {0, 1}, {0, 1}})->ArgNames({"side", "spirals", "census", "isa"});

// The census's share of a step, robust to a noisy machine: each iteration times a step
// without and one with the census back to back on the same grids, and the counter is the
// median over iterations of (with / without - 1). Separate runs of BM_Census drift by more
// than the share itself on a shared machine; pairs a few microseconds apart do not.
void BM_CensusShare(benchmark::State& State)
{
    const Rule R = State.range(0) == 0 ? WindowRule(1, false) : RuleNamed("Cyclic Spirals");
    const int Side = static_cast<int>(State.range(1));
    Engine E(R, {1, Method::Automatic, State.range(2) == 0 ? Instructions::Best : Instructions::Avx2});
    Grid Src(Side, Side);
    E.Step(Start(R, Side, Side, true), Src);
    Grid Dst(Side, Side);
    Census Count;
    const StepOutputs Plain{};
    const StepOutputs Counted{nullptr, &Count};
    E.Step(Src, Dst, Counted);
    using Clock = std::chrono::steady_clock;
    std::vector<double> Shares;
    // The two in turns first, so that neither gains from following the other.
    bool CountedFirst = false;
    for (auto _ : State) {
        const StepOutputs& First = CountedFirst ? Counted : Plain;
        const StepOutputs& Second = CountedFirst ? Plain : Counted;
        const Clock::time_point T0 = Clock::now();
        E.Step(Src, Dst, First);
        benchmark::ClobberMemory();
        const Clock::time_point T1 = Clock::now();
        E.Step(Src, Dst, Second);
        benchmark::ClobberMemory();
        const Clock::time_point T2 = Clock::now();
        const double A = std::chrono::duration<double>(T1 - T0).count();
        const double B = std::chrono::duration<double>(T2 - T1).count();
        Shares.push_back(CountedFirst ? A / B - 1.0 : B / A - 1.0);
        CountedFirst = !CountedFirst;
    }
    std::nth_element(Shares.begin(), Shares.begin() + static_cast<std::ptrdiff_t>(Shares.size() / 2), Shares.end());
    State.counters["census_share"] = Shares.empty() ? 0.0 : Shares[Shares.size() / 2];
    State.SetLabel(FormatRule(R) + (E.UsesAvx512() ? " avx512" : E.UsesAvx2() ? " avx2" : " baseline"));
}
BENCHMARK(BM_CensusShare)->ArgsProduct({{0, 1}, {200, 1000}, {0, 1}})->ArgNames({"spirals", "side", "isa"});

} // namespace

BENCHMARK_MAIN();
