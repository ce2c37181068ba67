// SPDX-License-Identifier: MIT
#pragma once
// An animated GIF of a run: the five state colours as its palette, a whole picture per frame,
// looping for ever.

#include "automaton/grids.h"
#include "render/gif_lzw.h"
#include "render/output_file.h"

#include <gif_lib.h>

#include <cstdint>
#include <vector>

class TGifWriter {
public:
    // Writes the header into File, which must outlive the writer. Each cell is Scale x Scale
    // pixels; each frame stays DelayCentiseconds on screen.
    TGifWriter(TOutputFile& File, int Scale, int DelayCentiseconds);
    TGifWriter(const TGifWriter&) = delete;
    TGifWriter& operator=(const TGifWriter&) = delete;
    ~TGifWriter();

    // One frame showing Cells; ERangeError when a state lies outside 0..4.
    void AddFrame(const TGrid& Cells);
    // Writes the trailer; File can then be closed.
    void Finish();

private:
    static int Output(GifFileType* Gif, const GifByteType* Data, int Length);
    [[noreturn]] void Fail() const;

    TOutputFile& FFile;
    int FScale;
    int FDelay;
    GifFileType* FGif = nullptr;
    int FWriteError = 0; // errno of a failed write, which giflib reports only as "write failed"
    TGifLzw FLzw;
    std::vector<std::uint8_t> FRow;
};
