// SPDX-License-Identifier: MIT
#pragma once
// An export of the next generations of the model's run, made on a thread of the caller's
// choosing, cancellable, and put in place only when whole.

#include "family/engine.h"

#include <atomic>

namespace lab {

class RunExport {
public:
    virtual ~RunExport() = default;
    RunExport(const RunExport&) = delete;
    RunExport& operator=(const RunExport&) = delete;

    virtual int Generations() const noexcept = 0;
    // Computes the generations and their pictures, counting them in Done, then puts the output
    // in place. Returns false, leaving nothing, when Cancel is set first. Throws LabError when
    // writing fails, and then too nothing is left. Once.
    virtual bool Run(const std::atomic<bool>& Cancel, std::atomic<int>& Done) = 0;

protected:
    RunExport() = default;
    // The engine an export runs: as the companion's, it times teams and keeps the fastest, told
    // how many generations it will make, so that a short export keeps one thread.
    static family::EngineOptions EngineOptionsFor(int Generations)
    {
        family::EngineOptions Options;
        Options.Threads = 0;
        Options.Generations = Generations;
        return Options;
    }
};

} // namespace lab
