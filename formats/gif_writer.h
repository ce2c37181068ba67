// SPDX-License-Identifier: MIT
#pragma once
// An animated GIF of a run: the rule's colours as its palette, looping for ever. The first frame
// is the whole picture; each one after it covers only the rectangle of cells that changed, drawn
// over the frame before, with the cells inside that did not change left transparent when they
// are at least two thirds of it (and the palette has an entry to spare). A viewer shows every frame
// whole; the file is smaller and faster to make.
//
// With more than one thread, frames are kept a batch at a time and a whole batch is made into
// pictures and compressed at once; in the background, while the run computes the next batch, if
// asked: a frame then costs the run little more than a copy of its cells.

#include "family/grid.h"
#include "family/palette.h"
#include "formats/background_task.h"
#include "formats/gif_lzw.h"
#include "formats/output_file.h"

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
    // Background (with more than one thread): a batch is drawn, compressed and written while the
    // caller goes on, on all threads but the caller's. For a run whose generations take one
    // thread; a run on several would be slowed by two teams at once.
    TGifWriter(TOutputFile& File, int Width, int Height, const std::vector<family::Rgb>& Palette, int Scale, int DelayCentiseconds,
               int Threads = 1, std::size_t SegmentPixels = TGifLzw::DefaultSegmentPixels, bool Background = false);
    // What a writer of these arguments takes at most, in bytes.
    static std::uint64_t MemoryFor(int Width, int Height, int Scale, std::size_t Colours, int Threads,
                                   std::size_t SegmentPixels = TGifLzw::DefaultSegmentPixels, bool Background = false);
    TGifWriter(const TGifWriter&) = delete;
    TGifWriter& operator=(const TGifWriter&) = delete;
    ~TGifWriter();

    // One frame showing Cells, of the writer's size; ERangeError when a state has no colour.
    // With more than one thread, frames are written a batch at a time; in the background, a
    // failure to write one is thrown by a later AddFrame or by Finish.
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
        std::vector<std::uint8_t> Cells; // FWidth x FHeight
        TBox Box;
        int Transparent; // the index of the cells left as they were, -1 for none
        std::vector<std::uint8_t> Pixels;
    };
    // The cells of Now that differ from Before, or none (Width 0).
    TBox ChangedBox(const std::uint8_t* Now, const std::uint8_t* Before) const;
    // How many cells of Box are as they were.
    std::size_t SameCells(const std::uint8_t* Now, const std::uint8_t* Before, const TBox& Box) const;
    // The frame's box in pixels, Transparent where a cell has not changed; Before is null for
    // the first frame.
    void DrawFrame(TFrame& Frame, const std::uint8_t* Before) const;
    // Draws, compresses and writes the first Count frames of Frames, the first of them drawn
    // over Before (empty before the first frame).
    void WriteFrames(std::vector<TFrame>& Frames, std::size_t Count, const std::vector<std::uint8_t>& Before);
    // Writes Size bytes to the file, or fails.
    void Write(const std::uint8_t* Data, std::size_t Size);
    // Hands the frames waiting to be written, in the background with more than one thread.
    void Flush();
    // The threads a batch is drawn and compressed on: in the background, one is left to the
    // caller, unless that would leave the batch one alone (it costs more than the caller's work).
    int CodingThreads() const noexcept { return FBackground && FThreads > 2 ? FThreads - 1 : FThreads; }

    TOutputFile& FFile;
    int FWidth;
    int FHeight;
    int FColours;
    int FScale;
    int FDelay;
    int FThreads;
    bool FBackground;
    std::size_t FBatchFrames;
    int FSpareIndex; // the palette's first entry past the states, -1 when it has none
    GifFileType* FGif = nullptr;
    int FWriteError = 0; // errno of a failed write, which giflib reports only as "write failed"
    TGifLzw FLzw;
    std::vector<TFrame> FBatch; // the first FPending waiting to be written
    std::size_t FPending = 0;
    std::vector<TFrame> FWriting;        // the batch being written in the background
    std::vector<std::uint8_t> FPrevious; // the cells of the frame before FBatch's first, none before the first frame
    std::vector<std::uint8_t> FBefore;   // FWriting's own frame before its first
    TBackgroundTask FWriter;             // declared last: stopped before what it writes goes
};
