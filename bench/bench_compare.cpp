// SPDX-License-Identifier: MIT
// The program's passes against the comparison points of comparison_points.h, each pair timed
// back to back in one process (see paired.h), so that a ratio holds on a shared machine:
//
// - BM_WindowOverPlain: the window's pass (ComputeGeneration, int32 grids, frame painted) over
//   the plain int32 pass; below 1 the window's pass is faster.
// - BM_EngineOverBytes: the family engine running the window's rule on one thread (a run kept in
//   the engine, picture painted) over the byte pass.
// - BM_Floor: the memory floors alone, in bytes a second; BM_EngineOverFloor: an engine step on
//   a large grid over the floor for the same bytes on as many threads.
//
// Every pair runs the same generations on both sides, and a benchmark whose two sides end on
// different grids fails. Before any benchmark the comparison points are checked against the
// window's definition (ComputeGenerationCellByCell); --verify runs only that check.
#include "comparison_points.h"
#include "paired.h"

#include "automaton/frame.h"
#include "automaton/generation.h"
#include "automaton/grids.h"
#include "family/engine.h"
#include "family/named_rules.h"
#include "family/seed.h"

#include "toolkit/core/cpu_dispatch.h"

#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace {

using TPass = void (*)(const TGrid&, TGrid&, TBitmap&, std::int32_t, bool);

// Two grids taking turns and a frame: a run of one pass.
struct TRun {
    alignas(64) TGrid A;
    alignas(64) TGrid B;
    TGrid* Src = &A;
    TGrid* Dst = &B;
    std::unique_ptr<TBitmap> Frame = MakeFrame();

    explicit TRun(const TGrid& Start) : A(Start), B(Start) {}
    void Step(TPass Pass, std::int32_t Threshold, bool Connect24)
    {
        Pass(*Src, *Dst, *Frame, Threshold, Connect24);
        std::swap(Src, Dst);
    }
};

TGrid Seeded(std::uint64_t Seed)
{
    TGrid A;
    TGrid B;
    TGenerator Generator = GeneratorFrom(Seed);
    SeedGrids(A, B, Generator);
    return A;
}

// A seeded grid after Generations of the window's pass: the patterns a run shows.
TGrid Evolved(std::uint64_t Seed, std::int32_t Threshold, bool Connect24, int Generations)
{
    TRun Run(Seeded(Seed));
    for (int K = 0; K < Generations; ++K) Run.Step(&ComputeGeneration, Threshold, Connect24);
    return *Run.Src;
}

family::Grid ToFamily(const TGrid& G)
{
    family::Grid F(GridSize, GridSize);
    for (int Row = 0; Row < GridSize; ++Row)
        for (int Col = 0; Col < GridSize; ++Col)
            F.Set(Row, Col, static_cast<std::uint8_t>(G[static_cast<std::size_t>(Row)][static_cast<std::size_t>(Col)]));
    return F;
}

bool SameFrames(const TBitmap& A, const TBitmap& B)
{
    for (int Row = 0; Row < GridSize; ++Row)
        if (std::memcmp(A.ScanLine(Row), B.ScanLine(Row), 3 * GridSize) != 0) return false;
    return true;
}

bool SameStates(const TGrid& G, const points::TBytePass& P)
{
    for (int Row = 0; Row < GridSize; ++Row)
        for (int Col = 0; Col < GridSize; ++Col)
            if (G[static_cast<std::size_t>(Row)][static_cast<std::size_t>(Col)] != P.At(Row, Col)) return false;
    return true;
}

bool SameStates(const family::Grid& G, const points::TBytePass& P)
{
    for (int Row = 0; Row < GridSize; ++Row)
        for (int Col = 0; Col < GridSize; ++Col)
            if (G.At(Row, Col) != P.At(Row, Col)) return false;
    return true;
}

// ---- the check of the comparison points

struct TChecks {
    int Passed = 0;
    int Failed = 0;
    void Expect(bool Ok, const std::string& What)
    {
        if (Ok) {
            ++Passed;
        } else {
            ++Failed;
            std::fprintf(stderr, "comparison point differs: %s\n", What.c_str());
        }
    }
};

// Two states, one of them the other's successor, mostly the first: many exact counts.
TGrid TwoStates(std::uint64_t Seed)
{
    TGrid G = Seeded(Seed);
    for (auto& Row : G)
        for (auto& S : Row) S = S == 0 ? 3 : 2;
    return G;
}

bool Verify()
{
    TChecks Checks;
    const std::int32_t Thresholds[] = {INT_MIN, -1, 0, 1, 2, 3, 5, 8, 9, 23, 24, 25, 255, 256, INT_MAX};
    for (const bool Connect24 : {false, true}) {
        const std::string Hood = Connect24 ? "24 neighbours" : "8 neighbours";
        const std::pair<const char*, TGrid> Grids[] = {
            {"seeded", Seeded(1)}, {"seeded", Seeded(2)}, {"evolved", Evolved(3, 1, Connect24, 300)}, {"two states", TwoStates(4)}};
        // One pass from each grid under every threshold: the plain pass against the definition,
        // grid and frame; the byte pass, both paths, against the plain pass.
        for (const auto& [Name, Start] : Grids)
            for (const std::int32_t T : Thresholds) {
                const std::string Case = Hood + ", " + Name + ", threshold " + std::to_string(T);
                TRun Definition(Start);
                TRun Plain(Start);
                Definition.Step(&ComputeGenerationCellByCell, T, Connect24);
                Plain.Step(&points::PlainPass, T, Connect24);
                Checks.Expect(*Definition.Src == *Plain.Src && SameFrames(*Definition.Frame, *Plain.Frame), "plain pass, " + Case);
                for (const bool Avx2 : {false, true}) {
                    points::TBytePass Bytes(T, Connect24, Avx2);
                    const auto Frame = MakeFrame();
                    Bytes.Load(Start);
                    Bytes.Advance(*Frame);
                    Checks.Expect(SameStates(*Plain.Src, Bytes) && SameFrames(*Plain.Frame, *Frame),
                                  std::string(Bytes.UsesAvx2() ? "AVX2" : "plain") + " byte pass, " + Case);
                }
            }
        // Consecutive generations, each checked: the byte pass keeps its ghost cells right, and the
        // engine under the window's rule makes the same states.
        for (const std::int32_t T : {1, 2, 3}) {
            const std::string Case = Hood + ", threshold " + std::to_string(T) + ", generation ";
            TRun Plain(Seeded(5));
            points::TBytePass Fast(T, Connect24, true);
            points::TBytePass Slow(T, Connect24, false);
            const auto FastFrame = MakeFrame();
            const auto SlowFrame = MakeFrame();
            Fast.Load(*Plain.Src);
            Slow.Load(*Plain.Src);
            family::Engine Engine(family::WindowRule(T, Connect24), {1});
            Engine.Load(ToFamily(*Plain.Src));
            bool Ok = true;
            for (int K = 1; K <= 60 && Ok; ++K) {
                Plain.Step(&points::PlainPass, T, Connect24);
                Fast.Advance(*FastFrame);
                Slow.Advance(*SlowFrame);
                Engine.Advance();
                Ok = SameStates(*Plain.Src, Fast) && SameFrames(*Plain.Frame, *FastFrame) && SameStates(*Plain.Src, Slow) &&
                     SameFrames(*Plain.Frame, *SlowFrame) && SameStates(Engine.Current(), Fast);
                Checks.Expect(Ok, Case + std::to_string(K));
            }
        }
    }
    std::fprintf(stderr, "comparison points: %d checks passed, %d failed\n", Checks.Passed, Checks.Failed);
    return Checks.Failed == 0;
}

// ---- the benchmarks

void SetPairCounters(benchmark::State& State, PairedRatio& Pair, const char* Ratio, const char* Base, const char* Other, double Cells)
{
    State.counters[Ratio] = Pair.Median();
    State.counters[std::string(Base) + "_ns_per_cell"] = Pair.BaseMedian() * 1e9 / Cells;
    State.counters[std::string(Other) + "_ns_per_cell"] = Pair.OtherMedian() * 1e9 / Cells;
}

// The window's pass over the plain int32 pass, both runs going on from one grid seeded and grown
// for 300 generations.
void BM_WindowOverPlain(benchmark::State& State)
{
    const bool Connect24 = State.range(0) == 24;
    const auto T = static_cast<std::int32_t>(State.range(1));
    const TGrid Start = Evolved(2026, T, Connect24, 300);
    TRun Window(Start);
    TRun Plain(Start);
    const auto WithPlain = [&] { Plain.Step(&points::PlainPass, T, Connect24); };
    const auto WithWindow = [&] { Window.Step(&ComputeGeneration, T, Connect24); };
    WithPlain();
    WithWindow();
    PairedRatio Pair;
    for (auto _ : State) {
        Pair.Time(WithPlain, WithWindow);
        benchmark::DoNotOptimize(Window.Src);
        benchmark::DoNotOptimize(Plain.Src);
    }
    if (*Window.Src != *Plain.Src || !SameFrames(*Window.Frame, *Plain.Frame)) State.SkipWithError("the two passes differ");
    SetPairCounters(State, Pair, "window_over_plain", "plain", "window", GridSize * GridSize);
    const TCpuLevel Level = CpuLevel();
    State.SetLabel(Level == cpuAvx512 ? "avx512" : Level == cpuAvx2 ? "avx2" : Level == cpuSsse3 ? "ssse3" : "baseline");
}
BENCHMARK(BM_WindowOverPlain)->ArgsProduct({{8, 24}, {1, 3}})->ArgNames({"nb", "T"});

// The family engine under the window's rule over the byte pass: one thread, a run in each going
// on from one grid, each generation painted (the engine as red, green, blue into a buffer, the
// byte pass as the window's frame: the same bytes).
void BM_EngineOverBytes(benchmark::State& State)
{
    const bool Connect24 = State.range(0) == 24;
    const auto T = static_cast<std::int32_t>(State.range(1));
    const TGrid Start = Evolved(2026, T, Connect24, 300);
    family::Engine Engine(family::WindowRule(T, Connect24), {1});
    Engine.Load(ToFamily(Start));
    std::vector<std::uint8_t> Rgb(3 * GridSize * GridSize);
    const family::StepOutputs Out{Rgb.data(), nullptr};
    points::TBytePass Bytes(T, Connect24);
    Bytes.Load(Start);
    const auto Frame = MakeFrame();
    const auto WithBytes = [&] { Bytes.Advance(*Frame); };
    const auto WithEngine = [&] { Engine.Advance(Out); };
    WithBytes();
    WithEngine();
    PairedRatio Pair;
    for (auto _ : State) {
        Pair.Time(WithBytes, WithEngine);
        benchmark::DoNotOptimize(Rgb.data());
    }
    if (!SameStates(Engine.Current(), Bytes)) State.SkipWithError("the engine and the byte pass differ");
    SetPairCounters(State, Pair, "engine_over_bytes", "bytes", "engine", GridSize * GridSize);
    State.SetLabel(std::string(Engine.UsesAvx512() ? "engine avx512"
                               : Engine.UsesAvx2() ? "engine avx2"
                                                   : "engine baseline") +
                   (Bytes.UsesAvx2() ? ", bytes avx2" : ", bytes plain"));
}
BENCHMARK(BM_EngineOverBytes)->ArgsProduct({{8, 24}, {1, 3}})->ArgNames({"nb", "T"});

// The floors alone: kind 0 a read of the grid, 1 a copy of it, 2 the copy and a 3-byte-a-cell
// picture written; bytes_per_second counts the bytes read and written.
void BM_Floor(benchmark::State& State)
{
    const int Kind = static_cast<int>(State.range(0));
    const int Side = static_cast<int>(State.range(1));
    points::TFloorBuffers Buffers(Side, Side);
    points::TTeam Team(static_cast<int>(State.range(2)));
    const double Cells = static_cast<double>(Buffers.Src.size());
    const auto Once = [&] {
        if (Kind == 0)
            benchmark::DoNotOptimize(points::FloorRead(Buffers, Team));
        else if (Kind == 1)
            points::FloorCopy(Buffers, Team);
        else
            points::FloorCopyPaint(Buffers, Team);
    };
    Once();
    for (auto _ : State) {
        Once();
        benchmark::ClobberMemory();
    }
    const double Bytes = Kind == 0 ? Cells : Kind == 1 ? 2 * Cells : 5 * Cells;
    State.SetBytesProcessed(static_cast<std::int64_t>(Bytes * static_cast<double>(State.iterations())));
    State.counters["ns_per_cell"] =
        benchmark::Counter(Cells * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    State.SetLabel(Kind == 0 ? "read" : Kind == 1 ? "copy" : "copy and picture");
}
BENCHMARK(BM_Floor)
    ->ArgsProduct({{0, 1, 2}, {1000, 4000}, {1, 4, 8}})
    ->ArgNames({"kind", "side", "threads"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// An engine step on a large grid over the floor for the same bytes on as many threads: rule 0 the
// window's rule (threshold 1, 8 neighbours), 1 Cyclic Spirals as BM_ThreadSpeedup runs it;
// painted 1 a step from grid to grid with the picture against the copy and picture, 0 a run kept in
// the engine without a picture (as BM_ThreadSpeedupRun) against the copy.
void BM_EngineOverFloor(benchmark::State& State)
{
    const family::Rule R = State.range(0) == 0 ? family::WindowRule(1, false) : family::RuleNamed("Cyclic Spirals");
    const int Side = static_cast<int>(State.range(1));
    const int Threads = static_cast<int>(State.range(2));
    const bool Painted = State.range(3) != 0;
    family::Engine Engine(R, {Threads});
    family::Grid Start(Side, Side);
    family::SeedNoise(Start, R.States, 2024);
    family::Grid Src(Side, Side);
    Engine.Step(Start, Src);
    family::Grid Dst(Side, Side);
    std::vector<std::uint8_t> Rgb(Painted ? 3 * Src.CellCount() : 0);
    const family::StepOutputs Out{Painted ? Rgb.data() : nullptr, nullptr};
    if (!Painted) Engine.Load(Src);
    points::TFloorBuffers Buffers(Side, Side);
    points::TTeam Team(Threads);
    const auto WithFloor = [&] {
        if (Painted)
            points::FloorCopyPaint(Buffers, Team);
        else
            points::FloorCopy(Buffers, Team);
    };
    const auto WithEngine = [&] {
        if (Painted)
            Engine.Step(Src, Dst, Out);
        else
            Engine.Advance();
    };
    WithFloor();
    WithEngine();
    PairedRatio Pair;
    for (auto _ : State) Pair.Time(WithFloor, WithEngine);
    SetPairCounters(State, Pair, "engine_over_floor", "floor", "engine", static_cast<double>(Src.CellCount()));
    State.SetLabel(family::FormatRule(R) + (Painted ? " step with picture" : " run without picture"));
}
BENCHMARK(BM_EngineOverFloor)
    ->ArgNames({"rule", "side", "threads", "painted"})
    ->ArgsProduct({{0, 1}, {1000}, {1}, {0, 1}})
    ->Args({1, 1000, 4, 1})
    ->Args({1, 1000, 4, 0})
    ->Args({1, 4000, 1, 1})
    ->Args({1, 4000, 8, 1})
    ->Args({1, 4000, 8, 0})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    bool OnlyVerify = false;
    int Kept = 1;
    for (int I = 1; I < argc; ++I) {
        if (std::strcmp(argv[I], "--verify") == 0)
            OnlyVerify = true;
        else
            argv[Kept++] = argv[I];
    }
    argc = Kept;
    if (!Verify()) return 1;
    if (OnlyVerify) return 0;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
