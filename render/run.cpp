// SPDX-License-Identifier: MIT
#include "render/run.h"

#include "automaton/frame.h"
#include "automaton/generation.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace {

int DigitsOf(std::int32_t Value)
{
    int Digits = 1;
    for (; Value >= 10; Value /= 10) ++Digits;
    return Digits;
}

// A name for comparing outputs: symbolic links and "..", as far as they exist, resolved.
fs::path Resolved(const fs::path& Path)
{
    std::error_code Error;
    fs::path Result = fs::weakly_canonical(Path, Error);
    if (Error) Result = fs::absolute(Path, Error).lexically_normal();
    return Result;
}

bool IsFrameOfRun(const fs::path& Name, const TRenderOptions& O)
{
    const std::string Text = Name.string();
    const std::size_t Width = static_cast<std::size_t>(std::max(6, DigitsOf(O.Generations)));
    if (Text.size() != 4 + Width + 4 || Text.rfind("gen-", 0) != 0 || Text.substr(4 + Width) != ".png") return false;
    std::int64_t Generation = 0;
    for (std::size_t I = 4; I < 4 + Width; ++I) {
        if (Text[I] < '0' || Text[I] > '9') return false;
        Generation = Generation * 10 + (Text[I] - '0');
    }
    return Generation <= O.Generations && Generation % O.Every == 0;
}

// A frame written later in the run that is also another output: refused before the run starts
// rather than when the frame comes (TOutputSet refuses the other clashes as outputs are added).
void CheckOutputsDiffer(const TRenderOptions& O)
{
    const std::pair<const char*, const std::string*> Files[] = {{"--png", &O.Png}, {"--gif", &O.Gif}, {"--stats", &O.Stats}};
    const fs::path FramesDir = O.Frames.empty() ? fs::path() : Resolved(O.Frames);
    for (std::size_t I = 0; I < std::size(Files); ++I) {
        if (Files[I].second->empty() || *Files[I].second == "-") continue;
        const fs::path Path = Resolved(*Files[I].second);
        if (!FramesDir.empty() && Path.parent_path() == FramesDir && IsFrameOfRun(Path.filename(), O))
            throw ERenderError(std::string(Files[I].first) + " " + Quoted(*Files[I].second) + " is one of the --frames pictures");
    }
}

void CheckFramesDirectory(const std::string& Dir)
{
    std::error_code Error;
    const fs::file_status Status = fs::status(Dir, Error);
    if (!fs::exists(Status)) throw ERenderError("--frames " + Quoted(Dir) + " is not an existing directory");
    if (!fs::is_directory(Status)) throw ERenderError("--frames " + Quoted(Dir) + " is not a directory");
}

void PaintStart(const TGrid& Start, TBitmap& Frame)
{
    std::uint8_t States[GridSize];
    for (int R = 0; R < GridSize; ++R) {
        for (int C = 0; C < GridSize; ++C) States[C] = static_cast<std::uint8_t>(Start[R][C]);
        PaintRow(States, Frame.ScanLine(R));
    }
}

} // namespace

std::string FrameFileName(std::int32_t Generation, std::int32_t LastGeneration)
{
    std::string Digits = std::to_string(Generation);
    const int Width = std::max(6, DigitsOf(LastGeneration));
    if (static_cast<int>(Digits.size()) < Width) Digits.insert(0, static_cast<std::size_t>(Width) - Digits.size(), '0');
    return "gen-" + Digits + ".png";
}

TRenderRun::TRenderRun(const TRenderOptions& Options) : FOptions(Options), FPngWriter(Options.Scale)
{
    if (!FOptions.Seed && FOptions.From.empty()) throw Exception("A run starts from a seed or a picture");
    if (FOptions.Generations < 0 || FOptions.Every < 1 || FOptions.Scale < 1 || FOptions.Scale > MaxScale)
        throw Exception("Generations, Every or Scale out of range");
    if (!FOptions.Frames.empty()) CheckFramesDirectory(FOptions.Frames);
    CheckOutputsDiffer(FOptions);

    if (!FOptions.From.empty()) {
        try {
            *FCurrent = ReadStartPng(FOptions.From);
        } catch (const ERenderError& Error) {
            throw ERenderError("--from " + Error.Message());
        }
        *FPrevious = *FCurrent;
    } else {
        TGenerator Generator = GeneratorFrom(*FOptions.Seed);
        SeedGrids(*FCurrent, *FPrevious, Generator);
    }
    FFrame = MakeFrame();
    PaintStart(*FCurrent, *FFrame); // generation 0 has no pass to paint it

    // Every output is opened before the first generation, so that one that cannot be written
    // stops the run before it costs anything.
    if (!FOptions.Png.empty()) FPngFile = &FOutputs.Add("--png", FOptions.Png, true);
    if (!FOptions.Gif.empty()) FGifFile = &FOutputs.Add("--gif", FOptions.Gif, true);
    if (!FOptions.Stats.empty()) FStatsFile = &FOutputs.Add("--stats", FOptions.Stats, true);
    if (FStatsFile != nullptr) {
        FStats.emplace(*FStatsFile);
        FStats->Write(0, TakeCensus(*FCurrent, *FCurrent));
    }
    if (FGifFile != nullptr) FGif = std::make_unique<TGifWriter>(*FGifFile, FOptions.Scale, GifDelayCentiseconds);
    WritePictures();
}

TRenderRun::~TRenderRun() = default;

void TRenderRun::WritePictures()
{
    if (!FOptions.Frames.empty()) {
        TOutputFile& File =
            FOutputs.Add("--frames", (fs::path(FOptions.Frames) / FrameFileName(FGeneration, FOptions.Generations)).string(), false);
        FPngWriter.Write(File, *FFrame);
        File.Close(); // thousands of frames must not keep thousands of files open
    }
    if (FGif) FGif->AddFrame(*FCurrent);
}

void TRenderRun::Step()
{
    if (Done() || FFinished) return;
    ++FGeneration;
    std::swap(FCurrent, FPrevious);
    ComputeGeneration(*FPrevious, *FCurrent, *FFrame, FOptions.Threshold, FOptions.Connect24);
    if (FStats) FStats->Write(FGeneration, TakeCensus(*FCurrent, *FPrevious));
    if (FGeneration % FOptions.Every == 0) WritePictures();
}

void TRenderRun::Finish()
{
    if (FFinished) return;
    FFinished = true;
    if (FPngFile != nullptr) FPngWriter.Write(*FPngFile, *FFrame);
    if (FGif) FGif->Finish();
    FOutputs.Place();
}
