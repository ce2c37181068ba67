// SPDX-License-Identifier: MIT
#pragma once
// One run of the automaton as the options ask: the start, the generations and every output.

#include "family/census.h"
#include "family/engine.h"
#include "family/grid.h"
#include "family/palette.h"
#include "family/rule.h"
#include "formats/gif_writer.h"
#include "formats/output_set.h"
#include "formats/png_io.h"
#include "formats/stats.h"
#include "render/options.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// 25 frames a second.
constexpr int GifDelayCentiseconds = 4;

// The widest picture: GIF's limit, and far more than any screen.
constexpr std::int64_t MaxPictureSide = 65535;

// Without --threads the engine picks its team by timing them. A grid of fewer than
// 2 x CellsPerThread cells rarely gains from one (a 200 x 200 generation takes microseconds on one
// core, about what waking others costs): there a GIF is written on the other cores beside the
// generations.
constexpr std::int64_t CellsPerThread = 65536;
bool SmallForATeam(int Width, int Height);

// --frames and --gif show generation 0 and every Every-th generation after it, the last one only
// when it is such a generation (--png always shows it). A run continued from a picture that
// records its generation numbers its generations on from it; its --frames and --stats leave out
// the start, which the run before has written, and its --gif starts with it.
class TRenderRun {
public:
    // Checks the outputs, makes the start (Options.Seed or Options.From; one of them is needed),
    // settles the rule and the size, checks that the run fits in memory, opens every output and
    // writes the start where it belongs. Throws EFileError when the start cannot be read or an
    // output cannot be written, ERenderError when the rule or size conflicts with the start or
    // the run does not fit, EStopped when a stop signal ends the wait for a start in a pipe.
    explicit TRenderRun(const TRenderOptions& Options);
    TRenderRun(const TRenderRun&) = delete;
    TRenderRun& operator=(const TRenderRun&) = delete;
    // Without Finish, every output is abandoned and nothing of it is left.
    ~TRenderRun();

    // The generation shown, counted from the start of the whole run.
    std::int64_t Generation() const noexcept { return FGeneration; }
    // The generations computed by this run.
    std::int32_t Stepped() const noexcept { return static_cast<std::int32_t>(FGeneration - FFirst); }
    bool Done() const noexcept { return FGeneration >= FLast; }
    const family::Rule& Rule() const noexcept { return FRule; }
    // The generation's cells, copied out of the engine's run when they are asked for.
    const family::Grid& Cells() { return FEngine->Current(); }
    // The next generation and its outputs.
    void Step();
    // The last picture and pattern, then every output closed and put in place together
    // (TOutputSet). Once.
    void Finish();

private:
    void WritePictures();
    TRunRecord Record() const;

    TRenderOptions FOptions;
    family::Rule FRule;
    std::vector<family::Rgb> FPalette;
    std::optional<std::uint64_t> FSeed;
    bool FContinued = false; // from a picture that records its generation
    std::int64_t FFirst = 0;
    std::int64_t FGeneration = 0;
    std::int64_t FLast = 0;
    std::unique_ptr<family::Engine> FEngine; // holds the run's grids
    family::Census FCensus;
    bool FFinished = false;
    TPngWriter FPngWriter;
    TOutputSet FOutputs; // every file below belongs to it
    TOutputFile* FPngFile = nullptr;
    TOutputFile* FStatsFile = nullptr;
    TOutputFile* FGifFile = nullptr;
    TOutputFile* FRleFile = nullptr;
    std::optional<TStatsWriter> FStats;
    std::unique_ptr<TGifWriter> FGif; // declared after its file, so destroyed before it
};
