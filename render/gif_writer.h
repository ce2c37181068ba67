// SPDX-License-Identifier: MIT
#pragma once
// An animated GIF of a run: the rule's colours as its palette, looping for ever. The first frame
// is the whole picture; each one after it covers only the rectangle of cells that changed, drawn
// over the frame before, with the cells inside that did not change left transparent when they
// are at least two thirds of it (and the palette has an entry to spare). A viewer shows every frame
// whole; the file is smaller and faster to make.

#include "family/grid.h"
#include "family/palette.h"
#include "render/gif_lzw.h"
#include "render/output_file.h"

#include <gif_lib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

class TGifWriter {
public:
    // Writes the header into File, which must outlive the writer. Frames are Width x Height
    // cells, each Scale x Scale pixels (at most 65535 pixels a side), in Palette's colours (1 to
    // 256); each stays DelayCentiseconds on screen.
    // Threads: how many threads may compress a frame; the file is the same for any number.
    // SegmentPixels: see TGifLzw.
    TGifWriter(TOutputFile& File, int Width, int Height, const std::vector<family::Rgb>& Palette, int Scale, int DelayCentiseconds,
               int Threads = 1, std::size_t SegmentPixels = TGifLzw::DefaultSegmentPixels);
    // What a writer of these arguments takes at most, in bytes.
    static std::uint64_t MemoryFor(int Width, int Height, int Scale, std::size_t Colours, int Threads,
                                   std::size_t SegmentPixels = TGifLzw::DefaultSegmentPixels);
    TGifWriter(const TGifWriter&) = delete;
    TGifWriter& operator=(const TGifWriter&) = delete;
    ~TGifWriter();

    // One frame showing Cells, of the writer's size; ERangeError when a state has no colour.
    // With more than one thread, small frames are written a batch at a time.
    void AddFrame(const family::Grid& Cells);
    // Writes the frames not yet written, then the trailer; File can then be closed.
    void Finish();

private:
    static int Output(GifFileType* Gif, const GifByteType* Data, int Length);
    [[noreturn]] void Fail() const;
    struct TBox {
        int Left, Top, Width, Height; // in cells
    };
    struct TFrame {
        TBox Box;
        int Transparent; // the index of the cells left as they were, -1 for none
        std::vector<std::uint8_t> Pixels;
    };
    // The cells that differ from the frame before, or none (Width 0).
    TBox ChangedBox(const family::Grid& Cells) const;
    // How many cells of Box are as they were.
    std::size_t SameCells(const family::Grid& Cells, const TBox& Box) const;
    // The frame's box in pixels, Transparent where a cell has not changed.
    void DrawBox(const family::Grid& Cells, TFrame& Frame) const;
    // Compresses and writes the frames waiting.
    void Flush();

    TOutputFile& FFile;
    int FWidth;
    int FHeight;
    int FColours;
    int FScale;
    int FDelay;
    int FThreads;
    std::size_t FBatchFrames;
    int FSpareIndex; // the palette's first entry past the states, -1 when it has none
    GifFileType* FGif = nullptr;
    int FWriteError = 0; // errno of a failed write, which giflib reports only as "write failed"
    TGifLzw FLzw;
    std::vector<std::uint8_t> FPrevious; // the cells of the last frame, none before the first
    std::vector<TFrame> FBatch;          // the first FPending waiting to be written
    std::size_t FPending = 0;
};
