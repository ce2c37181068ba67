// SPDX-License-Identifier: MIT
// zorvella-render's run per generation, to set beside BM_Pass in bench_pass: with no picture
// written, with --stats (the census on top of a generation), with an animated GIF frame every 10
// generations and every generation, and a GIF frame alone. Same start and cases as BM_Pass:
// seed 2026, grown for 300 generations before the timing, then 2,000 generations timed: with
// threshold 1 and 8 neighbours the grid is still alive throughout, and every frame holds what a
// generation changes. Threads as the program picks them (one at 200 x 200, the GIF written in the
// background on the others); --threads N as the benchmark's --threads argument is not, so the
// program's default is what is measured.
#include "family/named_rules.h"
#include "render/run.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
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

enum class TOutput { None, Stats, GifEvery10, GifEvery1 };

void Render(benchmark::State& State, TOutput Output)
{
    const TScratchDirectory Dir;
    TRenderOptions Options;
    Options.Seed = 2026;
    Options.Connect24 = State.range(0) == 24;
    Options.Threshold = static_cast<std::int32_t>(State.range(1));
    Options.Generations = std::numeric_limits<std::int32_t>::max();
    if (Output == TOutput::GifEvery10 || Output == TOutput::GifEvery1) {
        Options.Gif = (Dir.Path() / "bench.gif").string();
        Options.Every = Output == TOutput::GifEvery10 ? 10 : 1;
    }
    if (Output == TOutput::Stats) Options.Stats = (Dir.Path() / "bench.csv").string();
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
    Render(State, TOutput::None);
}
void BM_RenderStats(benchmark::State& State)
{
    Render(State, TOutput::Stats);
}
void BM_RenderGifEvery10(benchmark::State& State)
{
    Render(State, TOutput::GifEvery10);
}
void BM_RenderGifEvery1(benchmark::State& State)
{
    Render(State, TOutput::GifEvery1);
}

// One GIF frame of a grown grid, compressed and written, without the generation: two
// generations in turn, so that each frame holds what one generation changes. On as many threads
// as the third argument.
void BM_GifFrame(benchmark::State& State)
{
    const TScratchDirectory Dir;
    TRenderOptions Options;
    Options.Seed = 2026;
    Options.Connect24 = State.range(0) == 24;
    Options.Threshold = static_cast<std::int32_t>(State.range(1));
    Options.Generations = 301;
    TRenderRun Run(Options);
    for (int K = 0; K < 300; ++K) Run.Step();
    const family::Grid Before = Run.Cells();
    Run.Step();
    const family::Grid After = Run.Cells();
    TOutputSet Outputs;
    TGifWriter Writer(Outputs.Add("--gif", (Dir.Path() / "frame.gif").string(), false), Before.Width(), Before.Height(),
                      family::PaletteFor(Run.Rule()), 1, 4, static_cast<int>(State.range(2)));
    bool Odd = false;
    for (auto _ : State) {
        Writer.AddFrame(Odd ? After : Before);
        Odd = !Odd;
    }
    State.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
}

const std::vector<std::vector<std::int64_t>> Cases = {{8, 24}, {1, 3}};

// A PNG of a 4096 x 4096 grid, written whole, against the same picture with libpng's classic
// settings in the same run (second argument 1), compressed on 1, 4 or 8 threads. The pictures: the seed's noise, then the
// window's rule, Cyclic Spirals and 2/5/8/NM after 300 generations. Reports the file's bytes and
// the pixels written a second (a byte a pixel).
const char* const PngPictures[] = {"noise", "window", "cyclic spirals", "2/5/8/NM"};

struct TPngPicture {
    family::Grid Cells;
    std::vector<family::Rgb> Palette;
};

const TPngPicture& PngPicture(std::int64_t Index)
{
    static std::map<std::int64_t, TPngPicture> Pictures;
    if (const auto Found = Pictures.find(Index); Found != Pictures.end()) return Found->second;
    TRenderOptions Options;
    Options.Seed = 2026;
    Options.Size = TGridSize{4096, 4096};
    if (Index >= 2) {
        Options.Rule = Index == 2 ? family::RuleNamed(PngPictures[Index]) : family::ParseRule(PngPictures[Index]);
        Options.RuleGiven = true;
    }
    Options.Generations = Index == 0 ? 0 : 300;
    TRenderRun Run(Options);
    while (!Run.Done()) Run.Step();
    return Pictures.emplace(Index, TPngPicture{Run.Cells(), family::PaletteFor(Run.Rule())}).first->second;
}

void BM_PngWrite(benchmark::State& State)
{
    const TPngPicture& Picture = PngPicture(State.range(0));
    const TScratchDirectory Dir;
    TOutputSet Outputs;
    TOutputFile& File = Outputs.Add("--png", (Dir.Path() / "bench.png").string(), false);
    TPngWriter Writer(1, State.range(1) == 1 ? TPngCompression::Classic() : TPngCompression::Fast(), static_cast<int>(State.range(2)));
    long Bytes = 0;
    for (auto _ : State) {
        std::rewind(File.Stream());
        Writer.Write(File, Picture.Cells, Picture.Palette, {});
        Bytes = std::ftell(File.Stream());
    }
    State.SetLabel(PngPictures[State.range(0)]);
    State.counters["bytes"] = static_cast<double>(Bytes);
    const double Pixels = static_cast<double>(Picture.Cells.Width()) * Picture.Cells.Height();
    State.counters["MB_per_s"] = benchmark::Counter(Pixels * static_cast<double>(State.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

} // namespace

constexpr benchmark::IterationCount TimedGenerations = 2000;
BENCHMARK(BM_RenderNoOutput)->ArgNames({"ring", "threshold"})->ArgsProduct(Cases)->Iterations(TimedGenerations);
BENCHMARK(BM_RenderStats)->ArgNames({"ring", "threshold"})->ArgsProduct(Cases)->Iterations(TimedGenerations);
BENCHMARK(BM_RenderGifEvery10)->ArgNames({"ring", "threshold"})->ArgsProduct(Cases)->Iterations(TimedGenerations);
BENCHMARK(BM_RenderGifEvery1)->ArgNames({"ring", "threshold"})->ArgsProduct(Cases)->Iterations(TimedGenerations);
BENCHMARK(BM_GifFrame)->ArgNames({"ring", "threshold", "threads"})->ArgsProduct({Cases[0], Cases[1], {1, 4, 8}});

BENCHMARK(BM_PngWrite)
    ->ArgNames({"picture", "classic", "threads"})
    ->ArgsProduct({{0, 1, 2, 3}, {0, 1}, {1, 4, 8}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
