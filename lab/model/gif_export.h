// SPDX-License-Identifier: MIT
#pragma once
// The next generations of the model's run as an animated GIF, as zorvella-render --from with
// --gif makes it from a picture of the same state: the state itself first, then a frame a
// generation, 25 a second. Made on a thread of the caller's choosing, cancellable, and put in
// place only when whole.

#include "family/grid.h"
#include "family/rule.h"

#include <atomic>
#include <memory>
#include <string>

namespace lab {

class LabModel;

class GifExport {
public:
    // Takes a copy of the model's state and opens the output beside Path. Throws LabError when
    // the export would not fit in memory or Path cannot be written.
    GifExport(const LabModel& Model, const std::string& Path, int Generations);
    ~GifExport();
    GifExport(const GifExport&) = delete;
    GifExport& operator=(const GifExport&) = delete;

    int Generations() const noexcept { return Generations_; }
    // Computes the generations and their frames, counting them in Done, then puts the file in
    // place. Returns false, leaving no file, when Cancel is set first. Throws LabError when
    // writing fails, and then too nothing is left. Once.
    bool Run(const std::atomic<bool>& Cancel, std::atomic<int>& Done);

private:
    struct Outputs;
    family::Rule Rule_;
    family::Grid Start_;
    int Generations_;
    std::unique_ptr<Outputs> Out_;
};

} // namespace lab
