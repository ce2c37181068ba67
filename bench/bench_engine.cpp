// SPDX-License-Identifier: MIT
// The family engine: ns a cell for sizes, named rules, ranges, thread counts and the census.
// Every step runs from the same source grid into the same destination, so that the pattern
// measured stays the one named; "evolved" grids have run 500 generations first.
//
// BM_Window is the engine's side of the byte pass comparison (bench_compare's
// BM_EngineOverBytes, which times the two pair by pair): the window's rule on 200 x 200, one
// thread, a generation plus painting a 3-byte-a-cell picture, in a run kept in the engine as the
// companion runs it (each generation from the last, the grid kept in the form the kernel reads;
// direct counting's cost does not depend on the cells). BM_WindowAvx2 is the same held to AVX2,
// BM_WindowGrids the same from grid to grid (Step); bench/compare_reference can time BM_Window
// against an external reference as an optional extra check.
#include "family/census.h"
#include "family/engine.h"
#include "family/named_rules.h"
#include "family/seed.h"

#include "paired.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <numeric>
#include <random>
#include <string>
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

// Range R, C states, Moore (Nn false) or von Neumann, at least an eighth of the neighbours
// plus one: the rule the range and method benchmarks share.
Rule RangeRule(int Range, bool Nn, int States)
{
    Rule R{Range, 2, States, Nn ? Neighbourhood::VonNeumann : Neighbourhood::Moore, Counting::AtLeast};
    R.Threshold = NeighbourCount(R) / 8 + 1;
    return R;
}

const char* MethodLabel(const Engine& E)
{
    switch (E.Chosen()) {
    case Method::Summed:
        return "summed";
    case Method::Histogram:
        return "histogram";
    default:
        return "direct";
    }
}

const char* IsaLabel(const Engine& E)
{
    if (E.UsesAvx512()) return E.CountsInHalves() ? "avx512, direct blocks counted in halves" : "avx512";
    return E.UsesAvx2() ? "avx2" : "baseline";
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
    bool Run = false; // a run kept in the engine (Load, Advance) rather than Step
    int Height = 0;   // 0: Side, a square
};

void RunSteps(benchmark::State& State, const Setup& S)
{
    Engine E(S.R, {S.Threads, S.Choice, S.Isa});
    // The source is one step of this engine from the start, as every source after the first
    // is in a run: the engine then reuses what it kept of it.
    const int Height = S.Height > 0 ? S.Height : S.Side;
    Grid Src(S.Side, Height);
    E.Step(Start(S.R, S.Side, Height, S.Evolved), Src);
    Grid Dst(S.Side, Height);
    std::vector<std::uint8_t> Rgb(S.Rgb ? 3 * Src.CellCount() : 0);
    Census Count;
    const StepOutputs Out{S.Rgb ? Rgb.data() : nullptr, S.WithCensus ? &Count : nullptr};
    E.Step(Src, Dst, Out); // scratch allocated, pages touched
    if (S.Run) {
        E.Load(Src);
        E.Advance(Out);
        for (auto _ : State) {
            E.Advance(Out);
            benchmark::DoNotOptimize(Rgb.data());
            benchmark::ClobberMemory();
        }
    } else {
        for (auto _ : State) {
            E.Step(Src, Dst, Out);
            benchmark::DoNotOptimize(Dst.Cells().data());
            benchmark::ClobberMemory();
        }
    }
    const double Cells = static_cast<double>(Src.CellCount());
    State.counters["ns_per_cell"] =
        benchmark::Counter(Cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    State.SetLabel(FormatRule(S.R) + " " + MethodLabel(E) + (S.Evolved ? " evolved " : " random ") + IsaLabel(E));
}

// The window's rule, 8 or 24 neighbours, thresholds 1 and 3, random and evolved.
Setup WindowSetup(const benchmark::State& State)
{
    Setup S{WindowRule(static_cast<std::int32_t>(State.range(1)), State.range(0) == 24), 200, 1, State.range(2) != 0};
    S.Run = true;
    return S;
}

void BM_Window(benchmark::State& State)
{
    RunSteps(State, WindowSetup(State));
}
BENCHMARK(BM_Window)->ArgsProduct({{8, 24}, {1, 3}, {0, 1}})->ArgNames({"nb", "T", "evolved"});

// The same held to AVX2, for processors without AVX-512.
void BM_WindowAvx2(benchmark::State& State)
{
    Setup S = WindowSetup(State);
    S.Isa = Instructions::Avx2;
    RunSteps(State, S);
}
BENCHMARK(BM_WindowAvx2)->ArgsProduct({{8, 24}, {1, 3}, {0, 1}})->ArgNames({"nb", "T", "evolved"});

// The same from grid to grid: each new cell stored in the destination grid as well.
void BM_WindowGrids(benchmark::State& State)
{
    Setup S = WindowSetup(State);
    S.Run = false;
    RunSteps(State, S);
}
BENCHMARK(BM_WindowGrids)->ArgsProduct({{8, 24}, {1, 3}, {0, 1}})->ArgNames({"nb", "T", "evolved"});

// The run without the picture: the rule alone.
void BM_WindowRuleOnly(benchmark::State& State)
{
    Setup S{WindowRule(1, State.range(0) == 24), 200, 1, false, false};
    S.Run = true;
    RunSteps(State, S);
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
    const Rule R = RangeRule(static_cast<int>(State.range(0)), State.range(1) != 0, static_cast<int>(State.range(2)));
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

// Running sums at range 10, 16 states, Moore (0) and von Neumann (1), on grids of about two
// million cells whose widths once put the per-state planes 2048 or 4096 bytes apart (1856, 3904)
// against 1000: the loops over states slowed by up to eight times where a plane's loads fell on
// the same offsets within a page as the stores before them.
void BM_SummedWidths(benchmark::State& State)
{
    const int Width = static_cast<int>(State.range(0));
    Setup S{RangeRule(10, State.range(1) != 0, 16), Width, 1, false};
    S.Choice = Method::Summed;
    S.Height = 2'000'000 / Width;
    RunSteps(State, S);
}
BENCHMARK(BM_SummedWidths)->ArgsProduct({{1000, 1856, 3904}, {0, 1}})->ArgNames({"width", "nn"})->Unit(benchmark::kMicrosecond);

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

// The census's share of a step: with it against without it, minus one.
void BM_CensusShare(benchmark::State& State)
{
    const Rule R = State.range(0) == 0 ? WindowRule(1, false) : RuleNamed("Cyclic Spirals");
    const int Side = static_cast<int>(State.range(1));
    Engine E(R, {1, Method::Automatic, State.range(2) == 0 ? Instructions::Best : Instructions::Avx2});
    Grid Src(Side, Side);
    E.Step(Start(R, Side, Side, true), Src);
    Grid Dst(Side, Side);
    Census Count;
    const StepOutputs Counted{nullptr, &Count};
    E.Step(Src, Dst, Counted);
    const auto Without = [&] { E.Step(Src, Dst); };
    const auto With = [&] { E.Step(Src, Dst, Counted); };
    PairedRatio Share;
    for (auto _ : State) Share.Time(Without, With);
    State.counters["census_share"] = Share.Median() - 1.0;
    State.SetLabel(FormatRule(R) + " " + IsaLabel(E));
}
BENCHMARK(BM_CensusShare)->ArgsProduct({{0, 1}, {200, 1000}, {0, 1}})->ArgNames({"spirals", "side", "isa"});

// The median of Other's step over Base's, on Src with the picture painted, the two timed back
// to back (after a step each, so that both have their scratch and padded copies).
double PairedSteps(benchmark::State& State, Engine& Base, Engine& Other, const Grid& Src)
{
    Grid Dst(Src.Width(), Src.Height());
    std::vector<std::uint8_t> Rgb(3 * Src.CellCount());
    const StepOutputs Out{Rgb.data(), nullptr};
    const auto WithBase = [&] { Base.Step(Src, Dst, Out); };
    const auto WithOther = [&] { Other.Step(Src, Dst, Out); };
    WithBase();
    WithOther();
    PairedRatio Ratio;
    for (auto _ : State) Ratio.Time(WithBase, WithOther);
    return Ratio.Median();
}

// The thread targets as one figure: a step of Cyclic Spirals on one thread over the same step
// on Threads threads, on one evolved grid (on a shared machine separate runs of BM_Threads
// drift by more than the speed-up they compare).
void BM_ThreadSpeedup(benchmark::State& State)
{
    const Rule R = RuleNamed("Cyclic Spirals");
    const int Side = static_cast<int>(State.range(0));
    Engine One(R, {1});
    Engine Many(R, {static_cast<int>(State.range(1))});
    Grid Src(Side, Side);
    One.Step(Start(R, Side, Side, true), Src);
    State.counters["speedup"] = PairedSteps(State, Many, One, Src);
    State.SetLabel(FormatRule(R) + " " + MethodLabel(One));
}
BENCHMARK(BM_ThreadSpeedup)->Args({1000, 4})->Args({4000, 8})->ArgNames({"side", "threads"})->Unit(benchmark::kMillisecond)->UseRealTime();

// The same as the companion runs it: a run kept in each engine, no picture (its outputs draw
// from the states). Both runs go on from the same grid and stay byte for byte the same.
void BM_ThreadSpeedupRun(benchmark::State& State)
{
    const Rule R = RuleNamed("Cyclic Spirals");
    const int Side = static_cast<int>(State.range(0));
    Engine One(R, {1});
    Engine Many(R, {static_cast<int>(State.range(1))});
    const Grid Src = Start(R, Side, Side, true);
    One.Load(Src);
    Many.Load(Src);
    const auto WithMany = [&] { Many.Advance(); };
    const auto WithOne = [&] { One.Advance(); };
    WithMany();
    WithOne();
    PairedRatio Ratio;
    for (auto _ : State) Ratio.Time(WithMany, WithOne);
    State.counters["speedup"] = Ratio.Median();
    State.SetLabel(FormatRule(R) + " " + MethodLabel(One));
}
BENCHMARK(BM_ThreadSpeedupRun)
    ->Args({1000, 4})
    ->Args({4000, 8})
    ->ArgNames({"side", "threads"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The range target as one figure: a range 10 step over a range 1 step, each by the method the
// cost model picks, on the rules of BM_Range (1000 x 1000, the same grids).
void BM_RangeRatio(benchmark::State& State)
{
    const auto RuleOf = [&](int Range) { return RangeRule(Range, State.range(0) != 0, static_cast<int>(State.range(1))); };
    constexpr int Side = 1000;
    Engine Near(RuleOf(1), {1});
    Engine Far(RuleOf(10), {1});
    Grid Src(Side, Side);
    Near.Step(Start(RuleOf(1), Side, Side, false), Src);
    State.counters["range10_over_range1"] = PairedSteps(State, Near, Far, Src);
    State.SetLabel(FormatRule(RuleOf(10)));
}
BENCHMARK(BM_RangeRatio)->ArgsProduct({{0, 1}, {3, 8, 16}})->ArgNames({"nn", "states"})->Unit(benchmark::kMicrosecond);

// Greenberg-Hastings against the cyclic rule of the same numbers, each method forced (0
// automatic, 1 direct counting, 2 running sums, 3 histograms or, for diamonds, the cheaper of
// the others), one thread, 1000 x 1000 from the same noise: "gh_over_cyclic" is the median
// of the one's step over the other's.
void BM_ModelRatio(benchmark::State& State)
{
    constexpr const char* Rules[] = {"1/1/5/NM/exact", "3/5/8/NM", "1/1/14/NN", "10/60/16/NM", "5/20/33/NN"};
    constexpr Method Methods[] = {Method::Automatic, Method::Direct, Method::Summed, Method::Histogram};
    const Rule R = ParseRule(Rules[State.range(0)]);
    Rule Gh = R;
    Gh.Kind = Model::GreenbergHastings;
    constexpr int Side = 1000;
    const Method M = Methods[State.range(1)];
    Engine Cyclic(R, {1, M});
    Engine Excitable(Gh, {1, M});
    Grid Src(Side, Side);
    Cyclic.Step(Start(R, Side, Side, false), Src);
    State.counters["gh_over_cyclic"] = PairedSteps(State, Cyclic, Excitable, Src);
    State.SetLabel(FormatRule(Gh) + " " + MethodLabel(Excitable));
}
BENCHMARK(BM_ModelRatio)->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1, 2, 3}})->ArgNames({"rule", "method"})->Unit(benchmark::kMicrosecond);

// Each method against direct counting on the rules of BM_Range, 500 x 500: its step time over
// direct counting's (engines on the same grids), for running sums, histograms (where they take
// the rule) and the method the cost model picks, whose counter above 1 means it picked the
// slower. For refitting the model on another processor.
void BM_MethodsOverDirect(benchmark::State& State)
{
    const Rule R = RangeRule(static_cast<int>(State.range(0)), State.range(1) != 0, static_cast<int>(State.range(2)));
    constexpr int Side = 500;
    Grid Src(Side, Side);
    Engine(R, {1}).Step(Start(R, Side, Side, false), Src);
    Grid Dst(Side, Side);
    std::vector<std::uint8_t> Rgb(3 * Src.CellCount());
    const StepOutputs Out{Rgb.data(), nullptr};
    // Each method with a direct counting engine of its own, so that the two of a pair have run
    // equally recently and neither finds more of its memory in the caches.
    const bool Histograms = R.States <= 16;
    constexpr const char* Names[] = {"summed", "histogram", "picked"};
    std::deque<Engine> Direct, Other; // (engines do not move)
    for (const Method M : {Method::Summed, Method::Histogram, Method::Automatic}) {
        Direct.emplace_back(R, EngineOptions{1, Method::Direct});
        Other.emplace_back(R, EngineOptions{1, M});
    }
    const auto Run = [&](Engine& E) { return [&, Which = &E] { Which->Step(Src, Dst, Out); }; };
    PairedRatio Ratios[3];
    for (auto _ : State)
        for (std::size_t I = 0; I < 3; ++I)
            if (I != 1 || Histograms) Ratios[I].Time(Run(Direct[I]), Run(Other[I]));
    for (std::size_t I = 0; I < 3; ++I)
        if (I != 1 || Histograms) State.counters[Names[I]] = Ratios[I].Median();
    State.SetLabel(FormatRule(R) + " picks " + MethodLabel(Other[2]));
}
BENCHMARK(BM_MethodsOverDirect)
    ->ArgsProduct({{2, 3, 4, 5, 6, 10}, {0, 1}, {3, 4, 8, 12, 16, 64, 256}})
    ->ArgNames({"range", "nn", "states"})
    ->Iterations(60)
    ->Unit(benchmark::kMicrosecond);

// The default team against fixed ones: for a named rule (its place in NamedRules()) and a
// side, a run kept in each engine from the same noise, one with Threads 0 (its trial done
// first) and one for each fixed count of 1, the powers of two and DefaultThreads(), a turn of
// each every iteration in a shuffled order.
// "vs_one" is one thread's median generation over the default's (the default no slower: at
// least 1), "vs_best" the fastest fixed count's over the default's, "team" the default's pick,
// "best" the fastest fixed count and "pick_vs_best" the fastest's over the fixed count the
// default picked.
double MedianOf(std::vector<double> Times)
{
    std::ranges::sort(Times);
    return Times[Times.size() / 2];
}

void BM_DefaultThreads(benchmark::State& State)
{
    const NamedRule& Named = NamedRules()[static_cast<std::size_t>(State.range(0))];
    const int Side = static_cast<int>(State.range(1));
    const Grid Src = Start(Named.Definition, Side, Side, false);
    std::vector<int> Counts;
    for (int T = 1; T < DefaultThreads(); T *= 2) Counts.push_back(T);
    Counts.push_back(DefaultThreads());
    std::deque<Engine> Engines;
    Engines.emplace_back(Named.Definition, EngineOptions{0});
    for (const int T : Counts) Engines.emplace_back(Named.Definition, EngineOptions{T});
    for (Engine& E : Engines) E.Load(Src);
    // The default's trial (longer turns on small grids), kept as it starts again from the same
    // cells as the others (a rule's cost changes as its grid does), and a generation of each
    // fixed count to start its threads.
    for (int I = 0, Trial = Side * Side <= 250'000 ? 200 : 40; I < Trial; ++I) Engines.front().Advance();
    Engines.front().Load(Src);
    for (Engine& E : Engines) E.Advance();
    std::vector<std::vector<double>> Times(Engines.size());
    std::vector<std::size_t> Order(Engines.size());
    std::iota(Order.begin(), Order.end(), std::size_t{0});
    std::mt19937 Shuffle(7);
    // A turn is a few generations back to back, as a run makes them, so that a team's threads
    // are as awake as in a run: about a quarter of a million cells in all. Each turn starts with
    // a generation untimed: the engines share one OpenMP pool, which ends surplus threads when a
    // smaller team starts and makes them anew for a larger one, which a run of one engine never
    // does.
    const int Burst = std::clamp(250'000 / (Side * Side), 1, 8);
    for (auto _ : State) {
        std::ranges::shuffle(Order, Shuffle);
        for (const std::size_t I : Order) {
            Engines[I].Advance();
            const auto Began = std::chrono::steady_clock::now();
            for (int G = 0; G < Burst; ++G) Engines[I].Advance();
            Times[I].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - Began).count() / Burst);
        }
    }
    const double Default = MedianOf(Times[0]);
    std::size_t Best = 1;
    for (std::size_t I = 1; I < Times.size(); ++I)
        if (MedianOf(Times[I]) < MedianOf(Times[Best])) Best = I;
    State.counters["vs_one"] = MedianOf(Times[1]) / Default;
    State.counters["vs_best"] = MedianOf(Times[Best]) / Default;
    // The fixed count the default picked against the best: whether the pick was right, apart
    // from the default engine's own turns.
    for (std::size_t I = 1; I < Times.size(); ++I)
        if (Counts[I - 1] == Engines.front().Team()) State.counters["pick_vs_best"] = MedianOf(Times[Best]) / MedianOf(Times[I]);
    State.counters["team"] = Engines.front().Team();
    State.counters["best"] = Counts[Best - 1];
    State.counters["ms_default"] = 1000 * Default;
    State.SetLabel(std::string(Named.Name) + " " + MethodLabel(Engines.front()));
}
// Fewer generations on larger grids, each size its own registration.
template <int Side>
void DefaultThreadsArgs(benchmark::internal::Benchmark* B)
{
    for (int Rule = 0; Rule < std::ssize(NamedRules()); ++Rule) B->Args({Rule, Side});
}
BENCHMARK(BM_DefaultThreads)
    ->Apply(DefaultThreadsArgs<200>)
    ->Iterations(50)
    ->ArgNames({"rule", "side"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DefaultThreads)
    ->Apply(DefaultThreadsArgs<1000>)
    ->Iterations(40)
    ->ArgNames({"rule", "side"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DefaultThreads)
    ->Apply(DefaultThreadsArgs<4000>)
    ->Iterations(40)
    ->ArgNames({"rule", "side"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

BENCHMARK_MAIN();
