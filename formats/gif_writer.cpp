// SPDX-License-Identifier: MIT
#include "formats/gif_writer.h"

#include "formats/byte_scan.h"

#include <algorithm>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <span>
#include <utility>

namespace {

// GIF palettes come in powers of two, of at least 4 entries (giflib codes no fewer than 2 bits).
// An entry past the states, if there is one, is the cells a frame leaves as they were; a bit
// more a code for it would cost more than it saves.
int CodeSizeFor(std::size_t Colours)
{
    int Bits = 2;
    while ((std::size_t{1} << Bits) < Colours) ++Bits;
    return Bits;
}

// Frames are compressed a batch at a time when they are small, several a thread: the threads
// of a batch wait (spinning, then asleep) while the next is computed, and fewer, longer batches
// waste less of their time. A large frame is shared out by its segments alone and waits for no
// other. With one thread a frame is written as it comes.
std::size_t BatchFramesFor(int Width, int Height, int Scale, int Threads)
{
    if (Threads <= 1) return 1;
    constexpr std::uint64_t BatchPixels = std::uint64_t{1} << 22;
    constexpr std::uint64_t FramesAThread = 8;
    const std::uint64_t Pixels = static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height) *
                                 static_cast<std::uint64_t>(Scale) * static_cast<std::uint64_t>(Scale);
    return static_cast<std::size_t>(
        std::clamp<std::uint64_t>(BatchPixels / Pixels, 1, FramesAThread * static_cast<std::uint64_t>(Threads)));
}

constexpr std::uint8_t ExtensionIntroducer = 0x21;
constexpr std::uint8_t ImageSeparator = 0x2C;

} // namespace

int TGifWriter::Output(GifFileType* Gif, const GifByteType* Data, int Length)
{
    auto* Self = static_cast<TGifWriter*>(Gif->UserData);
    if (Self->FFile.Stream() == nullptr) return 0;
    const std::size_t Written = std::fwrite(Data, 1, static_cast<std::size_t>(Length), Self->FFile.Stream());
    if (Written != static_cast<std::size_t>(Length) && Self->FWriteError == 0) Self->FWriteError = errno;
    return static_cast<int>(Written);
}

void TGifWriter::Fail() const
{
    if (FWriteError != 0) FFile.FailSystem(FWriteError);
    FFile.Fail(GifErrorString(FGif->Error));
}

TGifWriter::TGifWriter(TOutputFile& File, int Width, int Height, const std::vector<family::Rgb>& Palette, int Scale, int DelayCentiseconds,
                       int Threads, std::size_t SegmentPixels, bool Background)
    : FFile(File), FWidth(Width), FHeight(Height), FColours(static_cast<int>(Palette.size())), FScale(Scale), FDelay(DelayCentiseconds),
      FThreads(std::max(Threads, 1)), FBackground(Background && FThreads > 1), FBatchFrames(BatchFramesFor(Width, Height, Scale, FThreads)),
      FSpareIndex(Palette.size() < (std::size_t{1} << CodeSizeFor(Palette.size())) ? static_cast<int>(Palette.size()) : -1),
      FLzw(CodeSizeFor(Palette.size()), SegmentPixels)
{
    if (Palette.empty() || Palette.size() > 256 || Width < 1 || Height < 1 || Scale < 1 ||
        static_cast<std::int64_t>(Width) * Scale > 65535 || static_cast<std::int64_t>(Height) * Scale > 65535)
        throw Exception("A GIF has 1 to 256 colours and 1 to 65535 pixels a side");
    int Error = 0;
    FGif = EGifOpen(this, &TGifWriter::Output, &Error);
    if (FGif == nullptr) FFile.Fail(GifErrorString(Error));
    EGifSetGifVersion(FGif, true); // the frame delays and the loop need GIF89a

    GifColorType Colours[256] = {};
    for (std::size_t S = 0; S < Palette.size(); ++S) Colours[S] = {Palette[S].Red, Palette[S].Green, Palette[S].Blue};
    ColorMapObject* Map = GifMakeMapObject(1 << FLzw.CodeSize(), Colours);
    if (Map == nullptr) FFile.Fail("out of memory");
    const int Put = EGifPutScreenDesc(FGif, Width * FScale, Height * FScale, 8, 0, Map); // giflib keeps a copy
    GifFreeMapObject(Map);
    if (Put != GIF_OK) Fail();

    // The NETSCAPE2.0 application extension, loop count 0: for ever.
    static const GifByteType Netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType LoopForEver[] = {1, 0, 0};
    if (EGifPutExtensionLeader(FGif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(FGif, sizeof Netscape, Netscape) != GIF_OK ||
        EGifPutExtensionBlock(FGif, sizeof LoopForEver, LoopForEver) != GIF_OK || EGifPutExtensionTrailer(FGif) != GIF_OK)
        Fail();
}

std::uint64_t TGifWriter::MemoryFor(int Width, int Height, int Scale, std::size_t Colours, int Threads, std::size_t SegmentPixels,
                                    bool Background)
{
    const auto Cells = static_cast<std::uint64_t>(Width) * static_cast<std::uint64_t>(Height);
    const std::uint64_t Pixels = Cells * static_cast<std::uint64_t>(Scale) * static_cast<std::uint64_t>(Scale);
    const std::size_t Batch = BatchFramesFor(Width, Height, Scale, std::max(Threads, 1));
    // In the background a batch fills while the one before is written: both keep their cells and
    // pictures, beside the cells of the frames each is drawn over.
    const std::uint64_t Batches = Background && Threads > 1 ? 2 : 1;
    return 2 * Cells + Batches * Batch * (Cells + Pixels) + TGifLzw::MemoryFor(CodeSizeFor(Colours), Pixels, Batch, Threads, SegmentPixels);
}

TGifWriter::~TGifWriter()
{
    try {
        FWriter.Wait(); // its frames written or failed before the handle goes
    } catch (...) {
        // The GIF is abandoned either way; its file is removed unless put in place.
    }
    if (FGif != nullptr) EGifCloseFile(FGif, nullptr);
}

void TGifWriter::AddFrame(const family::Grid& Cells)
{
    if (FGif == nullptr) throw Exception("A frame added to a finished GIF");
    if (Cells.Width() != FWidth || Cells.Height() != FHeight) throw Exception("A GIF frame of another size");
    // A state without a colour would index past the compressor's table; refused as the core's
    // painting refuses it.
    if (Cells.StatesBelow() == 0 || Cells.StatesBelow() > FColours) {
        std::uint8_t Largest = 0;
        for (const std::uint8_t S : Cells.Cells()) Largest = std::max(Largest, S);
        if (Largest >= FColours) throw ERangeError();
    }
    if (FPending == FBatch.size()) FBatch.emplace_back();
    TByteScan::Copy(Cells.Cells(), FBatch[FPending].Cells);
    if (++FPending == FBatchFrames) Flush();
}

void TGifWriter::Flush()
{
    if (FPending == 0) return;
    const std::size_t Frames = FPending;
    FPending = 0; // a failed write ends the GIF: none of these is written again
    if (!FBackground) {
        WriteFrames(FBatch, Frames, FPrevious);
        std::swap(FPrevious, FBatch[Frames - 1].Cells);
        return;
    }
    FWriter.Wait(); // the batch before is written: its buffers take the next
    std::swap(FWriting, FBatch);
    std::swap(FBefore, FPrevious);
    // The next batch is drawn over this one's last frame; FBefore stays this one's own.
    FPrevious = FWriting[Frames - 1].Cells;
    FWriter.Start([this, Frames] { WriteFrames(FWriting, Frames, FBefore); });
}

void TGifWriter::WriteFrames(std::vector<TFrame>& Frames, std::size_t Count, const std::vector<std::uint8_t>& Before)
{
    // Each frame is drawn from its own cells and those of the frame before it, so the frames of
    // a batch are drawn at once.
    const auto Draw = [&](std::size_t F) {
        DrawFrame(Frames[F], F > 0 ? Frames[F - 1].Cells.data() : Before.empty() ? nullptr : Before.data());
    };
    if (Count == 1) {
        Draw(0);
    } else {
        TFirstError Error; // a frame's pixels that cannot be allocated, thrown after the region
#pragma omp parallel for schedule(dynamic) num_threads(CodingThreads())
        for (std::size_t F = 0; F < Count; ++F) Error.Run([&] { Draw(F); });
        Error.Rethrow();
    }
    std::vector<std::span<const std::uint8_t>> Pictures;
    for (std::size_t F = 0; F < Count; ++F) Pictures.emplace_back(Frames[F].Pixels);
    FLzw.Encode(Pictures, CodingThreads());
    // Each frame's bytes as giflib's EGifPutExtension, EGifPutImageDesc and EGifPutCode write
    // them, in three writes: giflib would make a call to the file for every block and clear its
    // own compressor's table for every frame, for nothing.
    static constexpr std::uint8_t Terminator = 0;
    for (std::size_t F = 0; F < Count; ++F) {
        const TFrame& Frame = Frames[F];
        GraphicsControlBlock Control = {};
        Control.DisposalMode = DISPOSE_DO_NOT; // each frame is drawn over the one before
        Control.DelayTime = FDelay;
        Control.TransparentColor = Frame.Transparent >= 0 ? Frame.Transparent : NO_TRANSPARENT_COLOR;
        // The graphics control extension (its 4 bytes, as giflib packs them), the image
        // descriptor (no palette of its own, not interlaced) and the code size.
        std::uint8_t Head[19] = {ExtensionIntroducer, GRAPHICS_EXT_FUNC_CODE, 4};
        EGifGCBToExtension(&Control, Head + 3);
        Head[8] = ImageSeparator;
        const TBox& Box = Frame.Box;
        const int Place[4] = {Box.Left * FScale, Box.Top * FScale, Box.Width * FScale, Box.Height * FScale};
        for (int I = 0; I < 4; ++I) {
            Head[9 + 2 * I] = static_cast<std::uint8_t>(Place[I] & 0xFF);
            Head[10 + 2 * I] = static_cast<std::uint8_t>(Place[I] >> 8);
        }
        Head[18] = static_cast<std::uint8_t>(FLzw.CodeSize());
        Write(Head, sizeof Head);
        const std::vector<std::uint8_t>& Blocks = FLzw.Blocks(F);
        Write(Blocks.data(), Blocks.size());
        Write(&Terminator, 1);
    }
}

void TGifWriter::Write(const std::uint8_t* Data, std::size_t Size)
{
    constexpr std::size_t Most = std::size_t{1} << 30; // what giflib's int length holds
    for (std::size_t At = 0; At < Size; At += Most) {
        const auto Length = static_cast<int>(std::min(Most, Size - At));
        if (Output(FGif, Data + At, Length) != Length) {
            if (FWriteError == 0) FWriteError = EIO;
            Fail();
        }
    }
}

void TGifWriter::DrawFrame(TFrame& Frame, const std::uint8_t* Before) const
{
    const std::uint8_t* Now = Frame.Cells.data();
    Frame.Box = {0, 0, FWidth, FHeight};
    Frame.Transparent = -1;
    if (Before != nullptr) {
        Frame.Box = ChangedBox(Now, Before);
        // A frame that changes nothing still takes its time on screen: one cell, as it was.
        if (Frame.Box.Width == 0) Frame.Box = {0, 0, 1, 1};
        // Unless two thirds of the box are as they were, the spare index only adds to what is coded.
        if (FSpareIndex >= 0 && 3 * SameCells(Now, Before, Frame.Box) >=
                                    2 * static_cast<std::size_t>(Frame.Box.Width) * static_cast<std::size_t>(Frame.Box.Height))
            Frame.Transparent = FSpareIndex;
    }
    const TBox& Box = Frame.Box;
    const int Transparent = Frame.Transparent;
    const auto Scale = static_cast<std::size_t>(FScale);
    const auto Width = static_cast<std::size_t>(Box.Width);
    const auto Stride = static_cast<std::size_t>(FWidth);
    Frame.Pixels.resize(Width * static_cast<std::size_t>(Box.Height) * Scale * Scale);
    std::uint8_t* Pixel = Frame.Pixels.data();
    const auto Spare = static_cast<std::uint8_t>(Transparent);
    for (int R = Box.Top; R < Box.Top + Box.Height; ++R) {
        const std::size_t First = static_cast<std::size_t>(R) * Stride + static_cast<std::size_t>(Box.Left);
        const std::uint8_t* States = Now + First;
        std::uint8_t* Row = Pixel;
        if (Transparent >= 0) {
            const std::uint8_t* Was = Before + First;
            for (std::size_t C = 0; C < Width; ++C) Row[C] = States[C] == Was[C] ? Spare : States[C];
        } else {
            std::memcpy(Row, States, Width);
        }
        if (Scale > 1) {
            // Widened in place from the right, so that no cell is overwritten before it is read.
            for (std::size_t C = Width; C-- > 0;) std::memset(Row + C * Scale, Row[C], Scale);
            for (std::size_t K = 1; K < Scale; ++K) std::memcpy(Row + K * Width * Scale, Row, Width * Scale);
        }
        Pixel += Width * Scale * Scale;
    }
}

TGifWriter::TBox TGifWriter::ChangedBox(const std::uint8_t* Now, const std::uint8_t* Before) const
{
    const auto Row = [&](const std::uint8_t* Base, int R) { return Base + static_cast<std::size_t>(R) * static_cast<std::size_t>(FWidth); };
    const auto Same = [&](int R) { return std::memcmp(Row(Now, R), Row(Before, R), static_cast<std::size_t>(FWidth)) == 0; };
    int Top = 0;
    while (Top < FHeight && Same(Top)) ++Top;
    if (Top == FHeight) return {0, 0, 0, 0};
    int Bottom = FHeight;
    while (Same(Bottom - 1)) --Bottom;
    // Each row only looked at outside the columns already known to have changed.
    int Left = FWidth;
    int Right = 0;
    for (int R = Top; R < Bottom; ++R) {
        Left = TByteScan::FirstDifference(Row(Now, R), Row(Before, R), 0, Left);
        Right = TByteScan::LastDifference(Row(Now, R), Row(Before, R), Right, FWidth);
    }
    return {Left, Top, Right - Left, Bottom - Top};
}

std::size_t TGifWriter::SameCells(const std::uint8_t* Now, const std::uint8_t* Before, const TBox& Box) const
{
    std::size_t Same = 0;
    for (int R = Box.Top; R < Box.Top + Box.Height; ++R) {
        const std::size_t First = static_cast<std::size_t>(R) * static_cast<std::size_t>(FWidth) + static_cast<std::size_t>(Box.Left);
        std::uint32_t Row = 0;
        for (int C = 0; C < Box.Width; ++C) Row += Now[First + C] == Before[First + C] ? 1u : 0u;
        Same += Row;
    }
    return Same;
}

void TGifWriter::Finish()
{
    if (FGif == nullptr) return;
    Flush();
    FWriter.Wait();
    GifFileType* Gif = FGif;
    FGif = nullptr;
    int Error = 0;
    // EGifCloseFile frees the handle even when the trailer cannot be written.
    const bool Closed = EGifCloseFile(Gif, &Error) == GIF_OK;
    if (FWriteError != 0) FFile.FailSystem(FWriteError);
    if (!Closed) FFile.Fail(GifErrorString(Error));
}
