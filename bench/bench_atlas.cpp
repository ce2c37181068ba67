// SPDX-License-Identifier: MIT
// The lab's atlas: 5 x 5 thumbnails of 160 x 120 cells around a named rule (threshold across,
// states down), all a generation on at once.
//
// BM_Atlas: a generation of the whole atlas on a team of 4 (or 1), alone, and as the dock's
// worker makes a frame of it (the generation, then every thumbnail's picture). Its rate is the
// atlas's generations a second: each thumbnail advances that many.
// BM_AtlasSpeedup: 4 threads against 1, timed back to back in the same process, a batch of
// generations each, the median of the pairs' ratios (one thread's time over four's).
#include "family/named_rules.h"
#include "lab/model/atlas.h"
#include "lab/window/cell_picture.h"

#include "paired.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

struct NamedCase {
    const char* Label;
    family::Rule Rule;
};

const std::vector<NamedCase>& Cases()
{
    static const std::vector<NamedCase> All{
        {"CyclicSpirals", family::RuleNamed("Cyclic Spirals")},
        {"CCA", family::RuleNamed("CCA")},
        {"WindowRule", family::WindowRule(1, false)},
    };
    return All;
}

lab::Atlas Around(const family::Rule& R, int Threads)
{
    lab::AtlasOptions Options;
    Options.Threads = Threads;
    return lab::Atlas(lab::LayOutAtlas(R, lab::AtlasAxis::Threshold, lab::AtlasAxis::States), 2024, Options);
}

// Arguments: the case, the threads, whether the pictures are made too.
void BM_Atlas(benchmark::State& State)
{
    const NamedCase& C = Cases()[static_cast<std::size_t>(State.range(0))];
    const auto Threads = static_cast<int>(State.range(1));
    const bool Pictures = State.range(2) != 0;
    lab::Atlas A = Around(C.Rule, Threads);
    // Past the noise of the start, into the rule's own pattern.
    A.Step(20);
    for (auto _ : State) {
        A.Step();
        if (Pictures) {
            for (int I = 0; I < A.Count(); ++I) {
                QImage Picture = lab::PictureOf(A.Cells(I), lab::ColoursOf(A.Layout().Rules[static_cast<std::size_t>(I)]));
                benchmark::DoNotOptimize(Picture.constBits());
            }
        }
    }
    State.SetLabel(std::string(C.Label) + (Pictures ? " frame" : " step"));
    State.counters["atlas_gens/s"] = benchmark::Counter(static_cast<double>(State.iterations()), benchmark::Counter::kIsRate);
    State.counters["thumbnails"] = A.Count();
    State.SetItemsProcessed(State.iterations() * A.Count() * A.Options().Width * A.Options().Height);
}
BENCHMARK(BM_Atlas)
    ->ArgsProduct({{0, 1, 2}, {1, 4}, {0, 1}})
    ->ArgNames({"rule", "threads", "pictures"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_AtlasSpeedup(benchmark::State& State)
{
    const NamedCase& C = Cases()[static_cast<std::size_t>(State.range(0))];
    constexpr int Batch = 10;
    lab::Atlas One = Around(C.Rule, 1);
    lab::Atlas Four = Around(C.Rule, 4);
    One.Step(20);
    Four.Step(20);
    PairedRatio Pairs;
    for (auto _ : State) Pairs.Time([&] { Four.Step(Batch); }, [&] { One.Step(Batch); });
    State.SetLabel(C.Label);
    State.counters["speedup"] = Pairs.Median();
    State.counters["atlas_gens/s_on_4"] = Batch / Pairs.BaseMedian();
    State.counters["atlas_gens/s_on_1"] = Batch / Pairs.OtherMedian();
}
BENCHMARK(BM_AtlasSpeedup)->DenseRange(0, 2)->ArgName("rule")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
