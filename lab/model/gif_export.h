// SPDX-License-Identifier: MIT
#pragma once
// The next generations of the model's run as an animated GIF, as zorvella-render --from with
// --gif makes it from a picture of the same state: the state itself first, then a frame a
// generation, 25 a second. Made on a thread of the caller's choosing, cancellable, and put in
// place only when whole.

#include "family/grid.h"
#include "family/rule.h"
#include "lab/model/run_export.h"

#include <atomic>
#include <memory>
#include <string>

namespace lab {

class LabModel;

class GifExport : public RunExport {
public:
    // Takes a copy of the model's state and opens the output beside Path. Throws LabError when
    // the export would not fit in memory or Path cannot be written.
    GifExport(const LabModel& Model, const std::string& Path, int Generations);
    ~GifExport() override;

    int Generations() const noexcept override { return Generations_; }
    bool Run(const std::atomic<bool>& Cancel, std::atomic<int>& Done) override;

private:
    struct Outputs;
    family::Rule Rule_;
    family::Grid Start_;
    int Generations_;
    std::unique_ptr<Outputs> Out_;
};

} // namespace lab
