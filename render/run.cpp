// SPDX-License-Identifier: MIT
#include "render/run.h"

#include "family/memory.h"
#include "family/seed.h"
#include "formats/rle.h"
#include "formats/start_file.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>
#include <utility>

#include <pthread.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

int DigitsOf(std::int64_t Value)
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

// The generations whose pictures --frames writes: multiples of Every from First (after it, for a
// continued run) to Last.
struct TFrameRange {
    std::int64_t First;
    std::int64_t Last;
    std::int32_t Every;
};

bool IsFrameOfRun(const fs::path& Name, const TFrameRange& Range)
{
    const std::string Text = Name.string();
    const std::size_t Width = static_cast<std::size_t>(std::max(6, DigitsOf(Range.Last)));
    if (Text.size() != 4 + Width + 4 || Text.rfind("gen-", 0) != 0 || Text.substr(4 + Width) != ".png") return false;
    std::int64_t Generation = 0;
    for (std::size_t I = 4; I < 4 + Width; ++I) {
        if (Text[I] < '0' || Text[I] > '9') return false;
        Generation = Generation * 10 + (Text[I] - '0');
    }
    return Generation >= Range.First && Generation <= Range.Last && Generation % Range.Every == 0;
}

// A frame written later in the run that is also another output: refused before the run starts
// rather than when the frame comes (TOutputSet refuses the other clashes as outputs are added).
void CheckOutputsDiffer(const TRenderOptions& O, const TFrameRange& Range)
{
    const std::pair<const char*, const std::string*> Files[] = {
        {"--png", &O.Png}, {"--gif", &O.Gif}, {"--stats", &O.Stats}, {"--rle", &O.Rle}};
    const fs::path FramesDir = O.Frames.empty() ? fs::path() : Resolved(O.Frames);
    for (std::size_t I = 0; I < std::size(Files); ++I) {
        if (Files[I].second->empty() || *Files[I].second == "-") continue;
        const fs::path Path = Resolved(*Files[I].second);
        if (!FramesDir.empty() && Path.parent_path() == FramesDir && IsFrameOfRun(Path.filename(), Range))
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

// What a thread's stack takes: the default every new thread (OpenMP's included) gets.
std::uint64_t ThreadStackBytes()
{
    std::size_t Size = 0;
    pthread_attr_t Attributes;
    if (pthread_getattr_default_np(&Attributes) == 0) {
        pthread_attr_getstacksize(&Attributes, &Size);
        pthread_attr_destroy(&Attributes);
    }
    return Size > 0 ? Size : std::uint64_t{8} << 20;
}

// The pattern's text at its longest, a token of up to two characters a cell and a line's end
// for every seventy, with the copy it is grown from.
std::uint64_t RleBytes(int Width, int Height, int States)
{
    const std::uint64_t Cells = static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height);
    const std::uint64_t Token = States <= 25 ? 1 : 2;
    return 2 * (Token * Cells + Cells / 70 + static_cast<std::uint64_t>(Height) + 256);
}

std::string Mebibytes(std::uint64_t Bytes)
{
    char Text[32];
    std::snprintf(Text, sizeof Text, "%.1f MiB", static_cast<double>(Bytes) / (1024.0 * 1024.0));
    return Text;
}

std::string SizeText(int Width, int Height)
{
    return std::to_string(Width) + " x " + std::to_string(Height);
}

// A GIF frame and a PNG are compressed on every core unless told otherwise: their cost does not
// depend on the rule, and at small sizes it outweighs a generation.
int OutputThreads(const TRenderOptions& Options)
{
    return Options.Threads > 0 ? Options.Threads : family::DefaultThreads();
}

} // namespace

bool SmallForATeam(int Width, int Height)
{
    return static_cast<std::int64_t>(Width) * Height < 2 * CellsPerThread || family::DefaultThreads() == 1;
}

TRenderRun::TRenderRun(const TRenderOptions& Options)
    : FOptions(Options), FPngWriter(Options.Scale, TPngCompression::Fast(), OutputThreads(Options))
{
    if (!FOptions.Seed && FOptions.From.empty()) throw Exception("A run starts from a seed or a picture");
    if (FOptions.Generations < 0 || FOptions.Every < 1 || FOptions.Scale < 1 || FOptions.Scale > MaxScale)
        throw Exception("Generations, Every or Scale out of range");
    if (!FOptions.Frames.empty()) CheckFramesDirectory(FOptions.Frames);

    // The start's header first: the rule, the size and the generation it gives settle the run
    // before anything large is allocated.
    std::unique_ptr<TStartFile> Start;
    TGridSize Size = FOptions.Size.value_or(TGridSize{});
    FRule = RuleOf(FOptions);
    FSeed = FOptions.Seed;
    if (!FOptions.From.empty()) {
        try {
            Start = std::make_unique<TStartFile>(FOptions.From, true);
        } catch (const EFileError& Error) {
            throw EFileError("--from " + Error.Message());
        }
        const std::string Name = "--from " + Quoted(FOptions.From);
        const TGridSize Its{Start->Width(), Start->Height()};
        if (FOptions.Size && *FOptions.Size != Its)
            throw ERenderError(Name + " is " + SizeText(Its.Width, Its.Height) + (Start->IsPng() ? " pixels" : " cells") + ", not " +
                               SizeText(FOptions.Size->Width, FOptions.Size->Height) + " as --size says");
        Size = Its;
        if (Start->Rule()) {
            if (FOptions.RuleGiven && FRule != *Start->Rule())
                throw ERenderError(Name + " has the rule " + family::FormatRule(*Start->Rule()) + ", not " + family::FormatRule(FRule) +
                                   " as given");
            FRule = *Start->Rule();
        }
        FContinued = Start->Generation().has_value();
        FFirst = Start->Generation().value_or(0);
        FSeed = Start->Seed();
    }
    FPalette = family::PaletteFor(FRule);
    if (FFirst > std::numeric_limits<std::int64_t>::max() - FOptions.Generations)
        throw ERenderError("--from " + Quoted(FOptions.From) + " is at generation " + std::to_string(FFirst) + ", too late to go on");
    FGeneration = FFirst;
    FLast = FFirst + FOptions.Generations;
    CheckOutputsDiffer(FOptions, {FContinued ? FFirst + 1 : FFirst, FLast, FOptions.Every});

    const bool Pictures = !FOptions.Png.empty() || !FOptions.Frames.empty() || !FOptions.Gif.empty();
    const std::int64_t PictureWidth = static_cast<std::int64_t>(Size.Width) * FOptions.Scale;
    const std::int64_t PictureHeight = static_cast<std::int64_t>(Size.Height) * FOptions.Scale;
    if (Pictures && (PictureWidth > MaxPictureSide || PictureHeight > MaxPictureSide))
        throw ERenderError("--scale " + std::to_string(FOptions.Scale) + " makes pictures of " + std::to_string(PictureWidth) + " x " +
                           std::to_string(PictureHeight) + " pixels; a side is at most " + std::to_string(MaxPictureSide));

    // What the run takes: the grids and the engine's scratch, and a GIF frame's codes. Without
    // --threads the engine times teams up to one a processor and keeps the fastest: the scratch
    // and the stacks are counted for the largest it may try.
    const int Threads = FOptions.Threads;
    const int Team = Threads > 0 ? Threads : family::DefaultThreads();
    std::uint64_t Needed = family::EstimateBytes(Size.Width, Size.Height, FRule, {false, Pictures}, Threads);
    const int GifThreads = OutputThreads(FOptions);
    // Generations on one thread leave the others idle: the GIF is written beside them. Without
    // --threads that is a grid too small for the engine to gain from a team.
    const bool GifInBackground = Threads > 0 ? Threads == 1 : SmallForATeam(Size.Width, Size.Height);
    if (!FOptions.Gif.empty())
        Needed += TGifWriter::MemoryFor(Size.Width, Size.Height, FOptions.Scale, FPalette.size(), GifThreads, TGifLzw::DefaultSegmentPixels,
                                        GifInBackground);
    const bool Png = !FOptions.Png.empty() || !FOptions.Frames.empty();
    if (Png) Needed += TPngWriter::MemoryFor(static_cast<int>(PictureWidth), OutputThreads(FOptions));
    if (!FOptions.Rle.empty()) Needed += RleBytes(Size.Width, Size.Height, FRule.States);
    // Each thread's stack, which an address-space limit counts in full: the engine's team (the
    // main thread's GIF and PNG teams share it) and, for a GIF in the background, its thread and
    // team.
    const std::uint64_t Stacks = static_cast<std::uint64_t>(std::max(Team, FOptions.Gif.empty() && !Png ? 1 : OutputThreads(FOptions))) +
                                 (GifInBackground && !FOptions.Gif.empty() ? static_cast<std::uint64_t>(GifThreads) : 0);
    Needed += Stacks * ThreadStackBytes();
    if (const std::optional<std::uint64_t> Available = family::AvailableBytes(); Available && Needed > *Available)
        throw ERenderError("a " + SizeText(Size.Width, Size.Height) + " run of " + family::FormatRule(FRule) + " needs " +
                           Mebibytes(Needed) + " of memory, and " + Mebibytes(*Available) + " are available");

    family::Grid First = [&] {
        if (!Start) {
            family::Grid Seeded(Size.Width, Size.Height);
            family::SeedNoise(Seeded, FRule.States, *FSeed);
            return Seeded;
        }
        try {
            return Start->Cells(FRule);
        } catch (const EFileError& Error) {
            throw EFileError("--from " + Error.Message());
        }
    }();
    Start.reset();
    family::CheckStates(First, FRule.States);
    family::EngineOptions Engine;
    Engine.Threads = Threads;
    Engine.Generations = FOptions.Generations;
    FEngine = std::make_unique<family::Engine>(FRule, Engine);
    // The engine keeps the run: the cells are copied out only for the outputs that show them.
    FEngine->Load(std::move(First));

    // Every output is opened before the first generation, so that one that cannot be written
    // stops the run before it costs anything.
    for (const auto& [Label, Name] : {std::pair<const char*, const std::string*>{"--png", &FOptions.Png}, {"--gif", &FOptions.Gif}})
        if (*Name == "-" && isatty(STDOUT_FILENO))
            throw ERenderError(std::string(Label) +
                               " '-' would put a picture's bytes on the terminal: redirect standard output to a file or a pipe");
    if (!FOptions.Png.empty()) FPngFile = &FOutputs.Add("--png", FOptions.Png, true);
    if (!FOptions.Gif.empty()) FGifFile = &FOutputs.Add("--gif", FOptions.Gif, true);
    if (!FOptions.Stats.empty()) FStatsFile = &FOutputs.Add("--stats", FOptions.Stats, true);
    if (!FOptions.Rle.empty()) FRleFile = &FOutputs.Add("--rle", FOptions.Rle, true);
    if (FStatsFile != nullptr) {
        FStats.emplace(*FStatsFile, FRule.States, !FContinued);
        if (!FContinued) FStats->Write(FGeneration, family::CountCensus(FEngine->Current(), nullptr, FRule.States));
    }
    if (FGifFile != nullptr)
        FGif = std::make_unique<TGifWriter>(*FGifFile, Size.Width, Size.Height, FPalette, FOptions.Scale, GifDelayCentiseconds, GifThreads,
                                            TGifLzw::DefaultSegmentPixels, GifInBackground);
    if (!FContinued) {
        WritePictures();
    } else if (FGif) {
        FGif->AddFrame(FEngine->Current()); // an animation of its own, from its start
    }
}

TRenderRun::~TRenderRun() = default;

TRunRecord TRenderRun::Record() const
{
    return {FRule, FGeneration, FSeed};
}

void TRenderRun::WritePictures()
{
    if (!FOptions.Frames.empty()) {
        TOutputFile& File = FOutputs.Add("--frames", (fs::path(FOptions.Frames) / FrameFileName(FGeneration, FLast)).string(), false);
        FPngWriter.Write(File, FEngine->Current(), FPalette, Record());
        File.Close(); // thousands of frames must not keep thousands of files open
    }
    if (FGif) FGif->AddFrame(FEngine->Current());
}

void TRenderRun::Step()
{
    if (Done() || FFinished) return;
    ++FGeneration;
    // Nothing is painted: every picture is drawn from the states themselves.
    FEngine->Advance({nullptr, FStats ? &FCensus : nullptr});
    if (FStats) FStats->Write(FGeneration, FCensus);
    if (FGeneration % FOptions.Every == 0) WritePictures();
}

void TRenderRun::Finish()
{
    if (FFinished) return;
    FFinished = true;
    if (FPngFile != nullptr) FPngWriter.Write(*FPngFile, FEngine->Current(), FPalette, Record());
    if (FRleFile != nullptr) {
        const std::string Pattern = formats::WriteRle(FEngine->Current(), FRule);
        FRleFile->Write(Pattern.data(), Pattern.size());
    }
    if (FGif) FGif->Finish();
    FOutputs.Place();
}
