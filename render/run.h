// SPDX-License-Identifier: MIT
#pragma once
// One run of the automaton as the options ask: the start, the generations and every output.

#include "automaton/grids.h"
#include "render/gif_writer.h"
#include "render/options.h"
#include "render/output_set.h"
#include "render/png_io.h"
#include "render/stats.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// 25 frames a second.
constexpr int GifDelayCentiseconds = 4;

// --frames and --gif show generation 0 and every Every-th generation after it, the last one only
// when it is such a generation (--png always shows it).
//
// "gen-000010.png": six digits, or as many as the last generation needs, so that the names of a
// run sort in its order.
std::string FrameFileName(std::int32_t Generation, std::int32_t LastGeneration);

class TRenderRun {
public:
    // Checks the outputs, makes the start (Options.Seed or Options.From; one of them is needed),
    // sets the rule, opens every output and writes generation 0 where it belongs. Throws
    // ERenderError when the start cannot be read or an output cannot be written, EStopped when a
    // stop signal ends the wait for a start in a pipe. Each run has its own grids and frame.
    explicit TRenderRun(const TRenderOptions& Options);
    TRenderRun(const TRenderRun&) = delete;
    TRenderRun& operator=(const TRenderRun&) = delete;
    // Without Finish, every output is abandoned and nothing of it is left.
    ~TRenderRun();

    std::int32_t Generation() const noexcept { return FGeneration; }
    bool Done() const noexcept { return FGeneration >= FOptions.Generations; }
    // The next generation and its outputs.
    void Step();
    // The last picture, then every output closed and put in place together (TOutputSet). Once.
    void Finish();

private:
    void WritePictures();

    TRenderOptions FOptions;
    // Two grids that take turns: *FCurrent holds the generation shown, *FPrevious the one before.
    std::unique_ptr<TGrid[]> FGrids = std::make_unique<TGrid[]>(2);
    TGrid* FCurrent = &FGrids[0];
    TGrid* FPrevious = &FGrids[1];
    std::unique_ptr<TBitmap> FFrame;
    std::int32_t FGeneration = 0;
    bool FFinished = false;
    TPngWriter FPngWriter;
    TOutputSet FOutputs; // every file below belongs to it
    TOutputFile* FPngFile = nullptr;
    TOutputFile* FStatsFile = nullptr;
    TOutputFile* FGifFile = nullptr;
    std::optional<TStatsWriter> FStats;
    std::unique_ptr<TGifWriter> FGif; // declared after its file, so destroyed before it
};
