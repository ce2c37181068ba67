// SPDX-License-Identifier: MIT
#include "lab/model/gif_export.h"

#include "family/engine.h"
#include "family/memory.h"
#include "family/palette.h"
#include "formats/gif_writer.h"
#include "formats/output_set.h"
#include "lab/model/lab_model.h"

#include <algorithm>

namespace lab {

// Runs a copy of the model's state forward and adds each generation to one GIF, placed only when
// the last frame is in. The constructor checks memory, then opens file and writer, so those
// failures come before Run; Run moves the start grid into its engine and ends the writer, so an
// object serves one run.
struct GifExport::Outputs {
    TOutputSet Set;
    std::unique_ptr<TGifWriter> Gif; // destroyed before its file, which the set holds
};

namespace {

// 25 frames a second, as the companion's.
constexpr int DelayCentiseconds = 4;

} // namespace

// A negative count becomes 0, which gives a GIF of the start state alone.
GifExport::GifExport(const LabModel& Model, const std::string& Path, int Generations)
    : Rule_(Model.Rule()), Start_(Model.Cells()), Generations_(std::max(0, Generations)), Out_(std::make_unique<Outputs>())
{
    const int Width = Start_.Width();
    const int Height = Start_.Height();
    const std::vector<family::Rgb> Palette = family::PaletteFor(Rule_);
    const int Threads = family::DefaultThreads();
    try {
        const std::uint64_t Needed = family::EstimateBytes(Width, Height, Rule_, {false, true}, 0) +
                                     TGifWriter::MemoryFor(Width, Height, 1, Palette.size(), Threads);
        if (const std::optional<std::uint64_t> Available = AvailableMemory(); Available && Needed > *Available)
            throw LabError("a GIF of " + SizeText(Width, Height) + " cells needs " + Mebibytes(Needed) + " of memory, and " +
                           Mebibytes(*Available) + " are available");
        TOutputFile& File = Out_->Set.Add("GIF", Path, false);
        Out_->Gif = std::make_unique<TGifWriter>(File, Width, Height, Palette, 1, DelayCentiseconds, Threads);
    } catch (const Exception& Error) {
        throw LabError(Error.Message());
    }
}

GifExport::~GifExport() = default;

bool GifExport::Run(const std::atomic<bool>& Cancel, std::atomic<int>& Done)
{
    try {
        family::Engine Engine(Rule_, EngineOptionsFor(Generations_));
        // Added before the next line moves the grid away. Done counts generations, not frames:
        // three generations make four frames and end at 3.
        Out_->Gif->AddFrame(Start_);
        Engine.Load(std::move(Start_));
        for (int I = 0; I < Generations_; ++I) {
            if (Cancel.load()) return false;
            Engine.Advance();
            Out_->Gif->AddFrame(Engine.Current());
            Done.store(I + 1);
        }
        if (Cancel.load()) return false;
        // The order matters: the stream is ended, the writer destroyed while the set still holds
        // its file, and only then is the file placed.
        Out_->Gif->Finish();
        Out_->Gif.reset();
        Out_->Set.Place();
        return true;
    } catch (const Exception& Error) {
        throw LabError(Error.Message());
    } catch (const family::FamilyError& Error) {
        throw LabError(Error.what());
    }
}

} // namespace lab
