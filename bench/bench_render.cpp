// SPDX-License-Identifier: MIT
// zorvella-render's run per generation, to set beside BM_Pass in bench_pass: with no picture
// written, and with an animated GIF frame every 10 generations. Same start and cases as BM_Pass:
// seed 2026, grown for 300 generations before the timing.
#include "render/run.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

class TScratchDirectory {
public:
    TScratchDirectory()
    {
        std::string Template = (std::filesystem::temp_directory_path() / "zorvella-bench-XXXXXX").string();
        if (mkdtemp(Template.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        FPath = Template;
    }
    ~TScratchDirectory() { std::filesystem::remove_all(FPath); }
    const std::filesystem::path& Path() const { return FPath; }

private:
    std::filesystem::path FPath;
};

void Render(benchmark::State& State, bool WithGif)
{
    const TScratchDirectory Dir;
    TRenderOptions Options;
    Options.Seed = 2026;
    Options.Connect24 = State.range(0) == 24;
    Options.Threshold = static_cast<std::int32_t>(State.range(1));
    Options.Generations = std::numeric_limits<std::int32_t>::max();
    if (WithGif) {
        Options.Gif = (Dir.Path() / "bench.gif").string();
        Options.Every = 10;
    }
    {
        TRenderRun Run(Options);
        for (int K = 0; K < 300; ++K) Run.Step();
        for (auto _ : State) {
            Run.Step();
            benchmark::ClobberMemory();
        }
    } // never finished: the GIF's temporary goes with the run
    const auto Generations = static_cast<double>(State.iterations());
    State.counters["generations_per_s"] = benchmark::Counter(Generations, benchmark::Counter::kIsRate);
}

void BM_RenderNoOutput(benchmark::State& State)
{
    Render(State, false);
}
void BM_RenderGifEvery10(benchmark::State& State)
{
    Render(State, true);
}

const std::vector<std::vector<std::int64_t>> Cases = {{8, 24}, {1, 3}};

} // namespace

BENCHMARK(BM_RenderNoOutput)->ArgNames({"ring", "threshold"})->ArgsProduct(Cases);
BENCHMARK(BM_RenderGifEvery10)->ArgNames({"ring", "threshold"})->ArgsProduct(Cases);

BENCHMARK_MAIN();
