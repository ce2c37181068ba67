// SPDX-License-Identifier: MIT
#pragma once
// PNG pictures of a run: indexed, the rule's colours as the palette, and what the run was in
// text chunks, so that a picture is also a start that continues the run.

#include "family/grid.h"
#include "family/palette.h"
#include "family/rule.h"
#include "formats/output_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The text chunks a picture keeps: "zorvella:rule" (the rule's notation, "1/1/5/NM/exact"),
// "zorvella:count" ("at-least" or "exact"), "zorvella:generation" and, when the run had one,
// "zorvella:seed".
inline constexpr std::string_view RuleKey = "zorvella:rule";
inline constexpr std::string_view CountKey = "zorvella:count";
inline constexpr std::string_view GenerationKey = "zorvella:generation";
inline constexpr std::string_view SeedKey = "zorvella:seed";

struct TRunRecord {
    family::Rule Rule;
    std::int64_t Generation = 0;
    std::optional<std::uint64_t> Seed;
};

// "at-least" or "exact".
std::string_view CountingName(family::Counting Count);

// The name of a run's picture of Generation among frames up to LastGeneration: "gen-000010.png",
// six digits or as many as the last generation needs, so that the names sort in the run's order.
std::string FrameFileName(std::int64_t Generation, std::int64_t LastGeneration);

// The palette's bit depth: 1, 2, 4 or 8, the least that holds States indices.
int BitDepthFor(int States);

// How the pixels are compressed. The default: deflate finding runs only, each row as it is or as
// its difference from the row above, whichever has fewer runs; a cellular automaton's pictures
// are runs of one state and rows much like the one above, and this is several times as fast as
// deflate's usual search. Classic is libpng's own (no filter for indexed pictures, level 6), kept
// to compare against.
struct TPngCompression {
    int Level;     // zlib's 0 to 9
    int Strategy;  // Z_DEFAULT_STRATEGY, Z_RLE, ...
    bool RowByRow; // each row unfiltered or "up", by its runs; else no filter
    static TPngCompression Fast();
    static TPngCompression Classic();
};

// Writes a grid as an indexed PNG, each cell a Scale x Scale block, compressing on up to Threads
// threads; the bytes are the same for any number of threads.
class TPngWriter {
public:
    explicit TPngWriter(int Scale, TPngCompression Compression = TPngCompression::Fast(), int Threads = 1)
        : FScale(Scale), FCompression(Compression), FThreads(Threads)
    {
    }
    // Palette: one colour a state; every cell must hold a state below its size.
    void Write(TOutputFile& File, const family::Grid& Cells, const std::vector<family::Rgb>& Palette, const TRunRecord& Record);
    // What writing a picture PictureWidth pixels wide on Threads threads takes at most, in bytes.
    static std::uint64_t MemoryFor(int PictureWidth, int Threads);

private:
    int FScale;
    TPngCompression FCompression;
    int FThreads;
};
