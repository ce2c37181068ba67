// SPDX-License-Identifier: MIT
#include "lab/model/frames_export.h"

#include "family/engine.h"
#include "family/memory.h"
#include "family/palette.h"
#include "formats/errors.h"
#include "formats/output_set.h"
#include "formats/png_io.h"
#include "lab/model/lab_model.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace lab {

// Runs a copy of the model's state forward on an engine of its own and writes each later
// generation as a PNG. The constructor copies the state and settles directory and memory before
// any file is made; Run then computes, writes and closes the frames one by one, and places the set
// only after the last. Run moves the start grid into the engine, so an object serves one run.
struct FramesExport::Outputs {
    TOutputSet Set;
};

FramesExport::FramesExport(const LabModel& Model, const std::string& Directory, int Generations)
    : Rule_(Model.Rule()), Start_(Model.Cells()), StartGeneration_(Model.Generation()), Seed_(Model.RecordedSeed()), Directory_(Directory),
      Generations_(std::max(0, Generations)), Out_(std::make_unique<Outputs>())
{
    // With an error code, status does not throw; a path it cannot read fails the existence test as
    // a missing one does.
    std::error_code Error;
    const std::filesystem::file_status Status = std::filesystem::status(Directory, Error);
    if (!std::filesystem::exists(Status)) throw LabError("cannot write frames: " + Quoted(Directory) + " is not an existing directory");
    if (!std::filesystem::is_directory(Status)) throw LabError("cannot write frames: " + Quoted(Directory) + " is not a directory");
    const int Width = Start_.Width();
    const int Height = Start_.Height();
    // The engine and the writer are alive together, so their needs add up.
    const std::uint64_t Needed = family::EstimateBytes(Width, Height, Rule_, {false, true}, family::DefaultThreads()) +
                                 TPngWriter::MemoryFor(Width, family::DefaultThreads());
    if (const std::optional<std::uint64_t> Available = AvailableMemory(); Available && Needed > *Available)
        throw LabError("frames of " + SizeText(Width, Height) + " cells need " + Mebibytes(Needed) + " of memory, and " +
                       Mebibytes(*Available) + " are available");
}

FramesExport::~FramesExport() = default;

bool FramesExport::Run(const std::atomic<bool>& Cancel, std::atomic<int>& Done)
{
    try {
        family::Engine Engine(Rule_, EngineOptionsFor(Generations_));
        Engine.Load(std::move(Start_));
        const std::vector<family::Rgb> Palette = family::PaletteFor(Rule_);
        TPngWriter Writer(1, TPngCompression::Fast(), family::DefaultThreads());
        // From generation 100 with three to make, the frames are 101, 102 and 103; the start gets
        // none.
        const std::int64_t Last = StartGeneration_ + Generations_;
        for (int I = 1; I <= Generations_; ++I) {
            if (Cancel.load()) return false;
            Engine.Advance();
            const std::int64_t Generation = StartGeneration_ + I;
            TOutputFile& File =
                Out_->Set.Add("frame", (std::filesystem::path(Directory_) / FrameFileName(Generation, Last)).string(), false);
            Writer.Write(File, Engine.Current(), Palette, {Rule_, Generation, Seed_});
            File.Close(); // thousands of frames must not keep thousands of files open
            // Stored after the close, so Done counts finished frames.
            Done.store(I);
        }
        // Catches a cancel that came during the last frame, while nothing is placed yet.
        if (Cancel.load()) return false;
        Out_->Set.Place();
        return true;
    } catch (const Exception& Error) {
        throw LabError(Error.Message());
    } catch (const family::FamilyError& Error) {
        throw LabError(Error.what());
    }
}

} // namespace lab
