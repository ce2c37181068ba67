// SPDX-License-Identifier: MIT
// One run through the C++ engine as the Python module's Engine.run makes it (a start from a
// seed loaded, generations advanced, the last grid taken out), timed after one untimed run:
// the comparison point of bench/python/bench_binding.py.
//
//   engine_run RULE SIZE GENERATIONS THREADS   prints the seconds of the timed run
#include "family/engine.h"
#include "family/named_rules.h"
#include "family/seed.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

namespace {

double TimedRun(family::Engine& E, const family::Grid& Start, int Generations)
{
    const auto Begin = std::chrono::steady_clock::now();
    E.Load(family::Grid(Start));
    for (int G = 0; G < Generations; ++G) E.Advance();
    const family::Grid Last = E.Current();
    const auto End = std::chrono::steady_clock::now();
    if (Last.CellCount() == 0) std::abort();
    return std::chrono::duration<double>(End - Begin).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: engine_run RULE SIZE GENERATIONS THREADS\n");
        return 2;
    }
    try {
        const family::Rule R = family::RuleFromText(argv[1]);
        const int Size = std::stoi(argv[2]);
        const int Generations = std::stoi(argv[3]);
        family::EngineOptions Options;
        Options.Threads = std::stoi(argv[4]);
        family::Grid Start(Size, Size);
        family::SeedNoise(Start, R.States, 1);
        family::Engine E(R, Options);
        TimedRun(E, Start, Generations);
        std::printf("%.9f\n", TimedRun(E, Start, Generations));
    } catch (const std::exception& E) {
        std::fprintf(stderr, "engine_run: %s\n", E.what());
        return 1;
    }
    return 0;
}
