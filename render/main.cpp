// SPDX-License-Identifier: MIT
// zorvella-render: the automaton without a window, from the command line to pictures and counts.
#include "render/options.h"
#include "render/progress.h"
#include "render/run.h"

#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

namespace {

volatile std::sig_atomic_t StopSignal = 0;

void OnStopSignal(int Signal)
{
    StopSignal = Signal;
}

// SIGINT, SIGTERM and SIGHUP end the run at the next generation, through the destructors that
// remove the temporaries; a second one kills at once.
void CatchStopSignals()
{
    struct sigaction Action = {};
    Action.sa_handler = &OnStopSignal;
    Action.sa_flags = SA_RESETHAND;
    sigemptyset(&Action.sa_mask);
    sigaction(SIGINT, &Action, nullptr);
    sigaction(SIGTERM, &Action, nullptr);
    sigaction(SIGHUP, &Action, nullptr);
}

class EStopped : public std::exception {
public:
    explicit EStopped(int Signal) : FSignal(Signal) {}
    int Signal() const noexcept { return FSignal; }
    const char* what() const noexcept override { return "stopped by a signal"; }

private:
    int FSignal;
};

int Report(const std::string& Message, int Code)
{
    std::fprintf(stderr, "zorvella-render: %s\n", Message.c_str());
    return Code;
}

int Print(const std::string& Text)
{
    std::fputs(Text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return Report("cannot write to standard output", 2);
    return 0;
}

int Render(TRenderOptions Options)
{
    const bool SeedFromClock = !Options.Seed && Options.From.empty();
    if (SeedFromClock) Options.Seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    CatchStopSignals();
    TRenderRun Run(Options);
    // Only once the run is sure to start, so that bad input still gets a single line.
    if (SeedFromClock) std::fprintf(stderr, "seed: %" PRIu64 "\n", *Options.Seed);
    {
        TProgress Progress(stderr, Options.Generations);
        while (!Run.Done()) {
            if (StopSignal != 0) throw EStopped(StopSignal);
            Run.Step();
            Progress.Show(Run.Generation());
        }
    }
    Run.Finish();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        const TRenderOptions Options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (Options.Help) return Print(UsageText());
        if (Options.Version) return Print(VersionText());
        return Render(Options);
    } catch (const EUsageError& Error) {
        return Report(Error.Message() + " (see --help)", 2);
    } catch (const ERenderError& Error) {
        return Report(Error.Message(), 2);
    } catch (const EStopped& Stop) {
        return Report(Stop.Signal() == SIGINT ? "interrupted" : Stop.Signal() == SIGHUP ? "hung up" : "terminated", 128 + Stop.Signal());
    } catch (const std::exception& Error) {
        return Report(std::string("internal error: ") + Error.what(), 1);
    }
}
