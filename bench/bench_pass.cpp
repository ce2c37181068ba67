// SPDX-License-Identifier: MIT
// One generation pass (rule and painting into the frame), as the run loop makes it: exchange,
// then pass, on a grid seeded and grown for a few hundred generations first.
#include "automaton/frame.h"
#include "automaton/generation.h"
#include "automaton/grids.h"

#include "toolkit/core/cpu_dispatch.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <utility>

namespace {

using TPass = void (*)(const TGrid&, TGrid&, TBitmap&, std::int32_t, bool);

// Two grids taking turns, the rule and the frame, as a run has them.
struct TRun {
    alignas(64) TGrid A;
    alignas(64) TGrid B;
    TGrid* Src = &A;
    TGrid* Dst = &B;
    std::unique_ptr<TBitmap> Frame = MakeFrame();
    std::int32_t Threshold;
    bool Connect24;

    TRun(bool Ring24, std::int32_t T) : Threshold(T), Connect24(Ring24)
    {
        TGenerator Generator = GeneratorFrom(2026);
        SeedGrids(A, B, Generator);
        for (int K = 0; K < 300; ++K) Step(&ComputeGeneration);
    }
    void Step(TPass Pass)
    {
        std::swap(Src, Dst);
        Pass(*Src, *Dst, *Frame, Threshold, Connect24);
    }
};

std::unique_ptr<TRun> Prepare(const benchmark::State& State)
{
    return std::make_unique<TRun>(State.range(0) == 24, static_cast<std::int32_t>(State.range(1)));
}

void Report(benchmark::State& State)
{
    const auto Passes = static_cast<double>(State.iterations());
    State.counters["ns_per_cell"] =
        benchmark::Counter(Passes * GridSize * GridSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    State.counters["generations_per_s"] = benchmark::Counter(Passes, benchmark::Counter::kIsRate);
}

void Pass(benchmark::State& State, TPass Generation)
{
    const auto Run = Prepare(State);
    for (auto _ : State) {
        Run->Step(Generation);
        benchmark::DoNotOptimize(Run->Dst);
        benchmark::ClobberMemory();
    }
    Report(State);
}

void BM_Pass(benchmark::State& State)
{
    Pass(State, &ComputeGeneration);
}
// The AVX2 kernel, as a processor without AVX-512 would have it.
void BM_PassAvx2(benchmark::State& State)
{
    const TCpuLevelLimit Limit(cpuAvx2);
    Pass(State, &ComputeGeneration);
}
// The kernel any x86-64 runs, as a processor without AVX2 would have it.
void BM_PassBaseline(benchmark::State& State)
{
    const TCpuLevelLimit Limit(cpuSsse3);
    Pass(State, &ComputeGeneration);
}
void BM_PassCellByCell(benchmark::State& State)
{
    Pass(State, &ComputeGenerationCellByCell);
}

// The frame copied onto a display bitmap, as the window shows it after each pass.
void BM_PassAndShow(benchmark::State& State)
{
    const auto Run = Prepare(State);
    TBitmap Display;
    Display.SetWidth(GridSize);
    Display.SetHeight(GridSize);
    for (auto _ : State) {
        Run->Step(&ComputeGeneration);
        Display.Canvas()->Draw(0, 0, Run->Frame.get());
        benchmark::ClobberMemory();
    }
    Report(State);
}

const std::vector<std::vector<std::int64_t>> Cases = {{8, 24}, {1, 3}};

} // namespace

BENCHMARK(BM_Pass)->ArgNames({"ring", "threshold"})->ArgsProduct(Cases);
BENCHMARK(BM_PassAvx2)->ArgNames({"ring", "threshold"})->ArgsProduct(Cases);
BENCHMARK(BM_PassBaseline)->ArgNames({"ring", "threshold"})->ArgsProduct(Cases);
BENCHMARK(BM_PassAndShow)->ArgNames({"ring", "threshold"})->ArgsProduct(Cases);
BENCHMARK(BM_PassCellByCell)->ArgNames({"ring", "threshold"})->ArgsProduct(Cases);

BENCHMARK_MAIN();
