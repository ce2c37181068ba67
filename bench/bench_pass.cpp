// One generation pass (rule and painting into the frame), as the run loop makes it: exchange,
// then pass, on a grid seeded and grown for a few hundred generations first.
#include "automaton/frame.h"
#include "automaton/generation.h"
#include "automaton/grids.h"

#include <benchmark/benchmark.h>

namespace {

void Prepare(bool Ring24, std::int32_t T)
{
    if (Frame == nullptr) CreateFrame();
    SeedGridsFrom(2026);
    Connect24 = Ring24;
    Threshold = T;
    for (int K = 0; K < 300; ++K) {
        SwapGrids();
        ComputeGeneration();
    }
}

void Report(benchmark::State& State)
{
    const auto Passes = static_cast<double>(State.iterations());
    State.counters["ns_per_cell"] =
        benchmark::Counter(Passes * GridSize * GridSize, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    State.counters["generations_per_s"] = benchmark::Counter(Passes, benchmark::Counter::kIsRate);
}

void Pass(benchmark::State& State, void (*Generation)())
{
    Prepare(State.range(0) == 24, static_cast<std::int32_t>(State.range(1)));
    for (auto _ : State) {
        SwapGrids();
        Generation();
        benchmark::DoNotOptimize(DstGrid);
        benchmark::ClobberMemory();
    }
    Report(State);
}

void BM_Pass(benchmark::State& State)
{
    Pass(State, &ComputeGeneration);
}
void BM_PassCellByCell(benchmark::State& State)
{
    Pass(State, &ComputeGenerationCellByCell);
}

// The frame copied onto a display bitmap, as the window shows it after each pass.
void BM_PassAndShow(benchmark::State& State)
{
    Prepare(State.range(0) == 24, static_cast<std::int32_t>(State.range(1)));
    TBitmap Display;
    Display.SetWidth(GridSize);
    Display.SetHeight(GridSize);
    for (auto _ : State) {
        SwapGrids();
        ComputeGeneration();
        Display.Canvas()->Draw(0, 0, Frame);
        benchmark::ClobberMemory();
    }
    Report(State);
}

const std::vector<std::vector<std::int64_t>> Cases = {{8, 24}, {1, 3}};

} // namespace

BENCHMARK(BM_Pass)->ArgNames({"ring", "threshold"})->ArgsProduct(Cases);
BENCHMARK(BM_PassAndShow)->ArgNames({"ring", "threshold"})->ArgsProduct(Cases);
BENCHMARK(BM_PassCellByCell)->ArgNames({"ring", "threshold"})->ArgsProduct(Cases);

BENCHMARK_MAIN();
