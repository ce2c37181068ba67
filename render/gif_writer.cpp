// SPDX-License-Identifier: MIT
#include "render/gif_writer.h"

#include "automaton/frame.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr int PaletteSize = 8; // GIF palettes come in powers of two; 5..7 are never used
static_assert(PaletteSize == 1 << TGifLzw::CodeSize && StateCount <= PaletteSize);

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

TGifWriter::TGifWriter(TOutputFile& File, int Scale, int DelayCentiseconds) : FFile(File), FScale(Scale), FDelay(DelayCentiseconds)
{
    int Error = 0;
    FGif = EGifOpen(this, &TGifWriter::Output, &Error);
    if (FGif == nullptr) FFile.Fail(GifErrorString(Error));
    EGifSetGifVersion(FGif, true); // the frame delays and the loop need GIF89a

    GifColorType Colours[PaletteSize] = {};
    for (int S = 0; S < StateCount; ++S) Colours[S] = {RedOf[S], GreenOf[S], BlueOf[S]};
    ColorMapObject* Palette = GifMakeMapObject(PaletteSize, Colours);
    if (Palette == nullptr) FFile.Fail("out of memory");
    const int Side = GridSize * FScale;
    const int Put = EGifPutScreenDesc(FGif, Side, Side, 8, 0, Palette); // giflib keeps a copy
    GifFreeMapObject(Palette);
    if (Put != GIF_OK) Fail();

    // The NETSCAPE2.0 application extension, loop count 0: for ever.
    static const GifByteType Netscape[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
    static const GifByteType LoopForEver[] = {1, 0, 0};
    if (EGifPutExtensionLeader(FGif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
        EGifPutExtensionBlock(FGif, sizeof Netscape, Netscape) != GIF_OK ||
        EGifPutExtensionBlock(FGif, sizeof LoopForEver, LoopForEver) != GIF_OK || EGifPutExtensionTrailer(FGif) != GIF_OK)
        Fail();
    FRow.resize(static_cast<std::size_t>(Side));
}

TGifWriter::~TGifWriter()
{
    if (FGif != nullptr) EGifCloseFile(FGif, nullptr);
}

void TGifWriter::AddFrame(const TGrid& Cells)
{
    if (FGif == nullptr) throw Exception("A frame added to a finished GIF");
    // A state without a colour would index past the compressor's table; refused as the core's
    // painting refuses it.
    std::uint32_t Largest = 0;
    for (const auto& Row : Cells)
        for (const std::int32_t S : Row) Largest = std::max(Largest, static_cast<std::uint32_t>(S));
    if (Largest >= StateCount) throw ERangeError();
    GraphicsControlBlock Control = {};
    Control.DisposalMode = DISPOSE_DO_NOT;
    Control.DelayTime = FDelay;
    Control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType Extension[4];
    const auto Length = static_cast<int>(EGifGCBToExtension(&Control, Extension));
    if (EGifPutExtension(FGif, GRAPHICS_EXT_FUNC_CODE, Length, Extension) != GIF_OK) Fail();

    const int Side = GridSize * FScale;
    if (EGifPutImageDesc(FGif, 0, 0, Side, Side, false, nullptr) != GIF_OK) Fail();
    // The first pixel opens the compressor's first string; the loops start after it.
    FLzw.Begin(static_cast<std::size_t>(Side) * Side, static_cast<std::uint8_t>(Cells[0][0]));
    for (int R = 0; R < GridSize; ++R) {
        const std::int32_t* States = Cells[R].data();
        const std::size_t Skip = R == 0 ? 1 : 0;
        if (FScale == 1) {
            FLzw.Put(States + Skip, GridSize - Skip);
            continue;
        }
        std::uint8_t* Pixel = FRow.data();
        for (int C = 0; C < GridSize; ++C)
            for (int K = 0; K < FScale; ++K) *Pixel++ = static_cast<std::uint8_t>(States[C]);
        FLzw.Put(FRow.data() + Skip, FRow.size() - Skip);
        for (int K = 1; K < FScale; ++K) FLzw.Put(FRow.data(), FRow.size());
    }
    // EGifPutImageDesc has written the code size; the blocks follow, then the empty one.
    const std::vector<std::uint8_t>& Blocks = FLzw.End();
    for (std::size_t At = 0; At < Blocks.size(); At += 1u + Blocks[At])
        if ((At == 0 ? EGifPutCode(FGif, TGifLzw::CodeSize, &Blocks[At]) : EGifPutCodeNext(FGif, &Blocks[At])) != GIF_OK) Fail();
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
