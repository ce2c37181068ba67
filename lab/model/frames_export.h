// SPDX-License-Identifier: MIT
#pragma once
// The next generations of the model's run as a PNG picture each in a directory, as
// zorvella-render --from with --frames makes them from a picture of the same state: one a
// generation after the state, named gen-NNNNNN.png and recording rule, generation and seed, so
// that each continues the run.

#include "family/grid.h"
#include "family/rule.h"
#include "lab/model/run_export.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lab {

class LabModel;

class FramesExport : public RunExport {
public:
    // Takes a copy of the model's state. Throws LabError when Directory is not a directory or
    // the export would not fit in memory.
    FramesExport(const LabModel& Model, const std::string& Directory, int Generations);
    ~FramesExport() override;

    int Generations() const noexcept override { return Generations_; }
    bool Run(const std::atomic<bool>& Cancel, std::atomic<int>& Done) override;

private:
    struct Outputs;
    family::Rule Rule_;
    family::Grid Start_;
    std::int64_t StartGeneration_;
    std::optional<std::uint64_t> Seed_;
    std::string Directory_;
    int Generations_;
    std::unique_ptr<Outputs> Out_;
};

} // namespace lab
