// SPDX-License-Identifier: MIT
#pragma once
// An animated GIF of a run: the rule's colours as its palette, a whole picture per frame,
// looping for ever.

#include "family/grid.h"
#include "family/palette.h"
#include "render/gif_lzw.h"
#include "render/output_file.h"

#include <gif_lib.h>

#include <cstdint>
#include <vector>

class TGifWriter {
public:
    // Writes the header into File, which must outlive the writer. Frames are Width x Height
    // cells, each Scale x Scale pixels (at most 65535 pixels a side), in Palette's colours (1 to
    // 256); each stays DelayCentiseconds on screen.
    TGifWriter(TOutputFile& File, int Width, int Height, const std::vector<family::Rgb>& Palette, int Scale, int DelayCentiseconds);
    TGifWriter(const TGifWriter&) = delete;
    TGifWriter& operator=(const TGifWriter&) = delete;
    ~TGifWriter();

    // One frame showing Cells, of the writer's size; ERangeError when a state has no colour.
    void AddFrame(const family::Grid& Cells);
    // Writes the trailer; File can then be closed.
    void Finish();

private:
    static int Output(GifFileType* Gif, const GifByteType* Data, int Length);
    [[noreturn]] void Fail() const;

    TOutputFile& FFile;
    int FWidth;
    int FHeight;
    int FColours;
    int FScale;
    int FDelay;
    GifFileType* FGif = nullptr;
    int FWriteError = 0; // errno of a failed write, which giflib reports only as "write failed"
    TGifLzw FLzw;
    std::vector<std::uint8_t> FRow;
};
