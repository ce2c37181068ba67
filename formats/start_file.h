// SPDX-License-Identifier: MIT
#pragma once
// The start of a run read from a file: a PNG (indexed, RGB or grey, 8 or 16 bits) whose pixels
// are the rule's colours, or a multi-state RLE pattern. Which one is told by the content: a PNG
// signature is a PNG; anything else is a pattern when the name ends in ".rle" or its first line
// that is not a comment starts with 'x'; otherwise it is refused.
//
// The header is read first, so that the run can settle its rule and size, and refuse a size
// that does not fit, before the cells are decoded.

#include "family/grid.h"
#include "family/palette.h"
#include "family/rule.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct TPngReading;

class TStartFile {
public:
    // Opens and reads the header. Throws EFileError starting with the quoted path and saying
    // what is wrong, EStopped when a stop signal ends the wait for a pipe's writer.
    // With DashIsStandardInput, "-" is read from standard input.
    explicit TStartFile(const std::filesystem::path& Path, bool DashIsStandardInput = false);
    ~TStartFile();
    TStartFile(const TStartFile&) = delete;
    TStartFile& operator=(const TStartFile&) = delete;

    bool IsPng() const noexcept { return FIsPng; }
    int Width() const noexcept { return FWidth; }
    int Height() const noexcept { return FHeight; }
    // What the file records of the run that made it: the rule (a PNG's text or the pattern's
    // header), and for a PNG this program wrote, the generation and the seed.
    const std::optional<family::Rule>& Rule() const noexcept { return FRule; }
    const std::optional<std::int64_t>& Generation() const noexcept { return FGeneration; }
    const std::optional<std::uint64_t>& Seed() const noexcept { return FSeed; }

    // The cells under rule R: every pixel one of PaletteFor(R)'s colours, opaque, or every
    // pattern state below R.States. Once.
    family::Grid Cells(const family::Rule& R);

private:
    void ReadPngHeader();
    void ReadPatternHeader();

    std::string FName; // quoted, for messages
    int FFd = -1;
    bool FIsPng = false;
    int FWidth = 0;
    int FHeight = 0;
    std::optional<family::Rule> FRule;
    std::optional<std::int64_t> FGeneration;
    std::optional<std::uint64_t> FSeed;
    std::unique_ptr<TPngReading> FPng;
    std::string FText; // a pattern's whole text
};
