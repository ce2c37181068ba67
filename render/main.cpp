// SPDX-License-Identifier: MIT
// zorvella-render: the automaton without a window, from the command line to pictures and counts.
#include "family/engine.h"
#include "formats/standard_descriptors.h"
#include "formats/stop_signals.h"
#include "render/options.h"
#include "render/progress.h"
#include "render/run.h"

#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include <malloc.h>
#include <sys/resource.h>

namespace {

int Report(const std::string& Message, int Code)
{
    std::fprintf(stderr, "zorvella-render: %s\n", Message.c_str());
    return Code;
}

int ReportStop(int Signal)
{
    // A reader that has gone (head -1) is an ordinary end, said by the status alone.
    if (Signal == SIGPIPE) return 128 + SIGPIPE;
    return Report(Signal == SIGINT ? "interrupted" : Signal == SIGHUP ? "hung up" : "terminated", 128 + Signal);
}

// A blocking call a stop signal cut short fails with EINTR: the signal is the reason.
int ReportRefusal(const Exception& Error)
{
    if (const int Signal = StopSignal()) return ReportStop(Signal);
    return Report(Error.Message(), 2);
}

int Print(const std::string& Text)
{
    // Closed at start, it is /dev/null now: the text would be lost without a word.
    if (StandardOutputWasClosed()) return Report("cannot write to standard output: it is closed", 2);
    std::fputs(Text.c_str(), stdout);
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) return Report("cannot write to standard output", 2);
    return 0;
}

int Render(TRenderOptions Options)
{
    const bool SeedFromClock = !Options.Seed && Options.From.empty();
    if (SeedFromClock) Options.Seed = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    // More threads than the processors the run may use only take turns, and each takes a stack:
    // a count OpenMP could not start would end the process where no temporary is removed.
    if (const int Processors = family::DefaultThreads(); Options.Threads > Processors) {
        std::fprintf(stderr, "zorvella-render: --threads %d is more than the %d processor%s this run may use: computing on %d\n",
                     Options.Threads, Processors, Processors == 1 ? "" : "s", Processors);
        Options.Threads = Processors;
    }
    // Before the first file is made: from here on every stop goes through the destructors that
    // remove the temporaries.
    CatchStopSignals();
    TRenderRun Run(Options);
    // Only once the run is sure to start, so that bad input still gets a single line.
    if (SeedFromClock) std::fprintf(stderr, "seed: %" PRIu64 "\n", *Options.Seed);
    {
        TProgress Progress(stderr, Options.Generations);
        while (!Run.Done()) {
            ThrowIfStopped();
            Run.Step();
            Progress.Show(Run.Stepped());
        }
    }
    // A stop after this has come too late: the outputs are in place, and the run is done.
    Run.Finish();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
#ifdef M_ARENA_MAX
    // Under an address-space limit (ulimit -v) every thread's malloc arena would reserve 64 MiB of
    // it, far more than the run allocates; one arena reserves nothing it does not use.
    if (rlimit Limit{}; getrlimit(RLIMIT_AS, &Limit) == 0 && Limit.rlim_cur != RLIM_INFINITY) mallopt(M_ARENA_MAX, 1);
#endif
    if (!OpenClosedStandardDescriptors()) return Report("cannot open /dev/null for a closed standard descriptor", 1);
    try {
        const TRenderOptions Options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
        if (Options.Help) return Print(UsageText());
        if (Options.Version) return Print(VersionText());
        return Render(Options);
    } catch (const EUsageError& Error) {
        return Report(Error.Message() + " (see --help)", 2);
    } catch (const ERenderError& Error) {
        return ReportRefusal(Error);
    } catch (const EFileError& Error) {
        return ReportRefusal(Error);
    } catch (const EStopped& Stop) {
        return ReportStop(Stop.Signal());
    } catch (const std::bad_alloc&) {
        // From any thread of the run: the background writer and the parallel regions carry
        // theirs here, and the temporaries have gone with the run.
        return Report("out of memory: try a smaller --size, fewer outputs or fewer --threads", 1);
    } catch (const std::exception& Error) {
        return Report(std::string("internal error: ") + Error.what(), 1);
    }
}
