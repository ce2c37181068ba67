// SPDX-License-Identifier: MIT
#include "render/gif_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// GIF palettes come in powers of two, of at least 4 entries (giflib codes no fewer than 2 bits);
// the entries past the rule's states are never used.
int CodeSizeFor(std::size_t Colours)
{
    int Bits = 2;
    while ((std::size_t{1} << Bits) < Colours) ++Bits;
    return Bits;
}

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
    if (FWriteError != 0) FFile.Fail(std::strerror(FWriteError));
    FFile.Fail(GifErrorString(FGif->Error));
}

TGifWriter::TGifWriter(TOutputFile& File, int Width, int Height, const std::vector<family::Rgb>& Palette, int Scale, int DelayCentiseconds)
    : FFile(File), FWidth(Width), FHeight(Height), FColours(static_cast<int>(Palette.size())), FScale(Scale), FDelay(DelayCentiseconds),
      FLzw(CodeSizeFor(Palette.size()))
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
    FRow.resize(static_cast<std::size_t>(Width) * static_cast<std::size_t>(FScale));
}

TGifWriter::~TGifWriter()
{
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
    GraphicsControlBlock Control = {};
    Control.DisposalMode = DISPOSE_DO_NOT;
    Control.DelayTime = FDelay;
    Control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType Extension[4];
    const auto Length = static_cast<int>(EGifGCBToExtension(&Control, Extension));
    if (EGifPutExtension(FGif, GRAPHICS_EXT_FUNC_CODE, Length, Extension) != GIF_OK) Fail();

    if (EGifPutImageDesc(FGif, 0, 0, FWidth * FScale, FHeight * FScale, false, nullptr) != GIF_OK) Fail();
    // The first pixel opens the compressor's first string; the loops start after it.
    FLzw.Begin(Cells.CellCount() * static_cast<std::size_t>(FScale) * static_cast<std::size_t>(FScale), Cells.At(0, 0));
    for (int R = 0; R < FHeight; ++R) {
        const std::uint8_t* States = Cells.RowData(R);
        const std::size_t Skip = R == 0 ? 1 : 0;
        if (FScale == 1) {
            FLzw.Put(States + Skip, static_cast<std::size_t>(FWidth) - Skip);
            continue;
        }
        std::uint8_t* Pixel = FRow.data();
        for (int C = 0; C < FWidth; ++C)
            for (int K = 0; K < FScale; ++K) *Pixel++ = States[C];
        FLzw.Put(FRow.data() + Skip, FRow.size() - Skip);
        for (int K = 1; K < FScale; ++K) FLzw.Put(FRow.data(), FRow.size());
    }
    // EGifPutImageDesc has written the code size; the blocks follow, then the empty one.
    const std::vector<std::uint8_t>& Blocks = FLzw.End();
    for (std::size_t At = 0; At < Blocks.size(); At += 1u + Blocks[At])
        if ((At == 0 ? EGifPutCode(FGif, FLzw.CodeSize(), &Blocks[At]) : EGifPutCodeNext(FGif, &Blocks[At])) != GIF_OK) Fail();
    if (EGifPutCodeNext(FGif, nullptr) != GIF_OK) Fail();
}

void TGifWriter::Finish()
{
    if (FGif == nullptr) return;
    GifFileType* Gif = FGif;
    FGif = nullptr;
    int Error = 0;
    // EGifCloseFile frees the handle even when the trailer cannot be written.
    const bool Closed = EGifCloseFile(Gif, &Error) == GIF_OK;
    if (FWriteError != 0) FFile.Fail(std::strerror(FWriteError));
    if (!Closed) FFile.Fail(GifErrorString(Error));
}
