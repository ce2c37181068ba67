// SPDX-License-Identifier: MIT
// The GIF compressor cut into many independent segments, long runs taken whole, and frames that
// cover only what changed: every frame decoded by giflib index for index, and the same file for
// any number of threads.
#include "formats_fixture.h"

#include "family/grid.h"
#include "family/palette.h"
#include "formats/errors.h"
#include "formats/gif_writer.h"
#include "formats/output_set.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

struct TSegmentCase {
    const char* Name;
    int Colours;
    int Width;
    int Height;
    int Scale;
    std::size_t SegmentPixels;
};

// Every colour different, so that a wrong index cannot decode to the right picture.
std::vector<family::Rgb> DistinctPalette(int Colours)
{
    std::vector<family::Rgb> Palette;
    for (int I = 0; I < Colours; ++I)
        Palette.push_back({static_cast<std::uint8_t>(I), static_cast<std::uint8_t>(255 - I), static_cast<std::uint8_t>(I * 7)});
    return Palette;
}

family::Grid Filled(int Width, int Height, const std::function<std::uint8_t(int, int)>& State)
{
    family::Grid Grid(Width, Height);
    for (int R = 0; R < Height; ++R)
        for (int C = 0; C < Width; ++C) Grid.Set(R, C, State(R, C));
    return Grid;
}

// Random states, long runs of one state (a string the table grows long for), a gradient whose
// strings repeat, so that the table fills and resets within a segment, then frames that change
// a patch, a corner cell and nothing.
std::vector<family::Grid> FramesFor(const TSegmentCase& Case)
{
    std::mt19937 Random(static_cast<std::uint32_t>(Case.Colours * 1000 + Case.Width));
    std::uniform_int_distribution<int> Any(0, Case.Colours - 1);
    const auto Colours = Case.Colours;
    const int W = Case.Width;
    const int H = Case.Height;
    std::vector<family::Grid> Frames = {
        Filled(W, H, [&](int, int) { return static_cast<std::uint8_t>(Any(Random)); }),
        Filled(W, H, [](int, int) { return std::uint8_t{0}; }),
        Filled(W, H, [&](int R, int C) { return static_cast<std::uint8_t>((R / 3 + C / 5) % Colours); }),
        Filled(W, H, [&](int R, int C) { return static_cast<std::uint8_t>((R * 31 + C * C) % Colours); }),
        // Runs between strings that fill the table, so that it fills during a run too.
        Filled(W, H, [&](int R, int C) { return R % 4 == 0 || C % 50 < 20 ? std::uint8_t{1} : static_cast<std::uint8_t>(Any(Random)); })};
    const family::Grid Last = Frames.back();
    Frames.push_back(Filled(W, H, [&](int R, int C) {
        const bool Patch = R >= H / 3 && R <= H / 2 && C >= W / 4 && C <= W / 2 && (R + C) % 3 != 0;
        return Patch ? static_cast<std::uint8_t>((Last.At(R, C) + 1) % Colours) : Last.At(R, C);
    }));
    const family::Grid Patched = Frames.back();
    Frames.push_back(Filled(W, H, [&](int R, int C) {
        return R == H - 1 && C == W - 1 ? static_cast<std::uint8_t>((Patched.At(R, C) + 1) % Colours) : Patched.At(R, C);
    }));
    Frames.push_back(Frames.back());
    return Frames;
}

std::string WriteGif(const TScratch& Dir, const TSegmentCase& Case, const std::vector<family::Grid>& Frames, int Threads,
                     bool Background = false)
{
    std::string Name = std::to_string(Threads);
    Name.insert(0, 1, Background ? 'b' : 't');
    Name += ".gif";
    {
        TOutputSet Outputs;
        TGifWriter Writer(Outputs.Add("--gif", Dir / Name, false), Case.Width, Case.Height, DistinctPalette(Case.Colours), Case.Scale, 4,
                          Threads, Case.SegmentPixels, Background);
        for (const family::Grid& Frame : Frames) Writer.AddFrame(Frame);
        Writer.Finish();
        Outputs.Place();
    }
    return ReadBytes(Dir / Name);
}

// The colour indices of every frame as giflib decodes them, each drawn over the frames before.
std::vector<std::vector<std::uint8_t>> DecodedIndices(const std::string& Path)
{
    std::vector<std::vector<std::uint8_t>> Frames;
    int Error = 0;
    GifFileType* Gif = DGifOpenFileName(Path.c_str(), &Error);
    if (Gif == nullptr) {
        ADD_FAILURE() << Path << ": " << GifErrorString(Error);
        return Frames;
    }
    if (DGifSlurp(Gif) != GIF_OK) {
        ADD_FAILURE() << Path << ": " << GifErrorString(Gif->Error);
    } else {
        std::vector<std::uint8_t> Screen(static_cast<std::size_t>(Gif->SWidth) * static_cast<std::size_t>(Gif->SHeight));
        for (int I = 0; I < Gif->ImageCount; ++I) {
            const SavedImage& Saved = Gif->SavedImages[I];
            const GifImageDesc& Desc = Saved.ImageDesc;
            GraphicsControlBlock Control{};
            DGifSavedExtensionToGCB(Gif, I, &Control);
            for (int Y = 0; Y < Desc.Height; ++Y)
                for (int X = 0; X < Desc.Width; ++X) {
                    const int Index = Saved.RasterBits[static_cast<std::size_t>(Y) * Desc.Width + X];
                    if (Index != Control.TransparentColor)
                        Screen.at(static_cast<std::size_t>(Desc.Top + Y) * Gif->SWidth + static_cast<std::size_t>(Desc.Left + X)) =
                            static_cast<std::uint8_t>(Index);
                }
            Frames.push_back(Screen);
        }
    }
    DGifCloseFile(Gif, &Error);
    return Frames;
}

std::vector<std::uint8_t> PixelsOf(const family::Grid& Cells, int Scale)
{
    std::vector<std::uint8_t> Pixels;
    for (int R = 0; R < Cells.Height() * Scale; ++R)
        for (int C = 0; C < Cells.Width() * Scale; ++C) Pixels.push_back(Cells.At(R / Scale, C / Scale));
    return Pixels;
}

class GifSegments : public ::testing::TestWithParam<TSegmentCase> {};
const TSegmentCase SegmentCases[] = {
    {"TwoColoursOnePixelSegments", 2, 13, 11, 1, 1},  {"ThreeColoursOddSegments", 3, 200, 200, 1, 7},
    {"FiveColoursSmallSegments", 5, 200, 200, 1, 97}, {"FiveColoursDefault", 5, 200, 200, 1, TGifLzw::DefaultSegmentPixels},
    {"FiveColoursScaled", 5, 61, 37, 3, 500},         {"SixteenColoursOneColumn", 16, 1, 999, 1, 64},
    {"SeventeenColours", 17, 333, 29, 1, 1000},       {"SixtyFourColoursLongSegments", 64, 250, 250, 1, 30000},
    {"AllColours", 256, 257, 100, 1, 4099},           {"AllColoursOneSegment", 256, 120, 120, 2, 1u << 30},
};
INSTANTIATE_TEST_SUITE_P(Cases, GifSegments, ::testing::ValuesIn(SegmentCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_P(GifSegments, GiflibDecodesEveryPixelAndThreadsChangeNoByte)
{
    const TSegmentCase& Case = GetParam();
    const TScratch Dir;
    const std::vector<family::Grid> Frames = FramesFor(Case);
    const std::string One = WriteGif(Dir, Case, Frames, 1);
    const std::vector<std::vector<std::uint8_t>> Decoded = DecodedIndices(Dir / "t1.gif");
    ASSERT_EQ(Decoded.size(), Frames.size());
    for (std::size_t F = 0; F < Frames.size(); ++F) EXPECT_TRUE(Decoded[F] == PixelsOf(Frames[F], Case.Scale)) << "frame " << F;
    for (const int Threads : {2, 3, 8}) {
        EXPECT_TRUE(WriteGif(Dir, Case, Frames, Threads) == One) << Threads << " threads";
        EXPECT_TRUE(WriteGif(Dir, Case, Frames, Threads, true) == One) << Threads << " threads, in the background";
    }
}

// Many batches in the background, each drawn over the last frame of the one before while the
// next fills: the same file as frames written one by one.
TEST(GifSegments, BatchesWrittenInTheBackgroundMakeTheSameFile)
{
    const TScratch Dir;
    const TSegmentCase Case{"", 5, 200, 200, 1, TGifLzw::DefaultSegmentPixels};
    const std::vector<family::Grid> Some = FramesFor(Case);
    std::vector<family::Grid> Frames;
    for (int F = 0; F < 61; ++F) Frames.push_back(Some[static_cast<std::size_t>(F * 5 % 7)]); // 2 threads: batches of 16
    const std::string One = WriteGif(Dir, Case, Frames, 1);
    EXPECT_EQ(DecodedIndices(Dir / "t1.gif").size(), Frames.size());
    for (const int Threads : {2, 3}) EXPECT_TRUE(WriteGif(Dir, Case, Frames, Threads, true) == One) << Threads << " threads";
}

// A write that fails in the background is reported by a later frame or by the end, never lost.
TEST(GifSegments, AWriteThatFailsInTheBackgroundIsReported)
{
    const TSegmentCase Case{"", 5, 200, 200, 1, TGifLzw::DefaultSegmentPixels};
    const std::vector<family::Grid> Some = FramesFor(Case);
    for (const int Frames : {1, 20, 200}) {
        TOutputSet Outputs;
        TGifWriter Writer(Outputs.Add("--gif", "/dev/full", false), Case.Width, Case.Height, DistinctPalette(Case.Colours), 1, 4, 2,
                          Case.SegmentPixels, true);
        const auto WriteAll = [&] {
            for (int F = 0; F < Frames; ++F) Writer.AddFrame(Some[static_cast<std::size_t>(F % 7)]);
            Writer.Finish();
            Outputs.Place(); // what the stream still holds
        };
        try {
            WriteAll();
            ADD_FAILURE() << Frames << " frames: no error";
        } catch (const EFileError& Error) {
            EXPECT_NE(std::string(Error.what()).find("cannot write --gif '/dev/full'"), std::string::npos) << Error.what();
        }
    }
}

// Frames after the first cover the cells that changed, the others inside left transparent.
TEST(GifSegments, AFrameCoversOnlyWhatChanged)
{
    const TScratch Dir;
    const TSegmentCase Case{"", 5, 40, 30, 3, TGifLzw::DefaultSegmentPixels};
    const family::Grid First = Filled(40, 30, [](int R, int C) { return static_cast<std::uint8_t>((R + 2 * C) % 5); });
    family::Grid Second = First;
    Second.Set(5, 7, static_cast<std::uint8_t>((First.At(5, 7) + 1) % 5));
    Second.Set(9, 3, static_cast<std::uint8_t>((First.At(9, 3) + 2) % 5));
    WriteGif(Dir, Case, {First, Second, Second}, 1);
    int Error = 0;
    GifFileType* Gif = DGifOpenFileName((Dir / "t1.gif").c_str(), &Error);
    ASSERT_NE(Gif, nullptr);
    ASSERT_EQ(DGifSlurp(Gif), GIF_OK);
    ASSERT_EQ(Gif->ImageCount, 3);
    const auto DescOf = [&](int I) {
        const GifImageDesc& D = Gif->SavedImages[I].ImageDesc;
        return std::vector<int>{D.Left, D.Top, D.Width, D.Height};
    };
    EXPECT_EQ(DescOf(0), (std::vector<int>{0, 0, 120, 90}));
    EXPECT_EQ(DescOf(1), (std::vector<int>{9, 15, 15, 15})); // columns 3 to 7, rows 5 to 9, 3 pixels a cell
    EXPECT_EQ(DescOf(2), (std::vector<int>{0, 0, 3, 3}));    // nothing changed: one cell, left as it was
    GraphicsControlBlock Control{};
    ASSERT_EQ(DGifSavedExtensionToGCB(Gif, 1, &Control), GIF_OK);
    EXPECT_EQ(Control.TransparentColor, 5);
    int Opaque = 0;
    for (int P = 0; P < 15 * 15; ++P) Opaque += Gif->SavedImages[1].RasterBits[P] != 5 ? 1 : 0;
    EXPECT_EQ(Opaque, 2 * 9);
    DGifCloseFile(Gif, &Error);
}

// Each segment starts from an empty table: more of them cost bytes, never pixels.
TEST(GifSegments, MoreSegmentsMakeALargerFileOfTheSamePictures)
{
    const TScratch Dir;
    TSegmentCase Whole{"", 5, 200, 200, 1, 1u << 30};
    TSegmentCase Cut = Whole;
    Cut.SegmentPixels = 1000;
    const std::vector<family::Grid> Frames = FramesFor(Whole);
    const std::size_t WholeSize = WriteGif(Dir, Whole, Frames, 1).size();
    const std::size_t CutSize = WriteGif(Dir, Cut, Frames, 4).size();
    EXPECT_GT(CutSize, WholeSize);
    EXPECT_TRUE(DecodedIndices(Dir / "t4.gif") == DecodedIndices(Dir / "t1.gif"));
}

} // namespace
