// SPDX-License-Identifier: MIT
#include "formats_fixture.h"

#include "automaton/frame.h"

#include <gif_lib.h>
#include <png.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Makes and removes scratch directories, turns window grids into pictures and back, and reads PNG
// and GIF files into plain RGB, so that tests can compare what was written with what was meant.
// ImageOf and StatesOf are inverses at scale 1, both going through ColourOfState. The picture
// readers record a gtest failure and still return what they have, so they belong inside a running
// test and their callers carry on after an error. Snapshot reduces a directory tree to a map that
// can be compared whole.
TScratch::TScratch()
{
    // mkdtemp overwrites the six X's in place, so it needs this writable string, which holds the
    // real name only after the call.
    std::string Template = (fs::temp_directory_path() / "zorvella-render-test-XXXXXX").string();
    if (mkdtemp(Template.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FPath = Template;
}

TScratch::~TScratch()
{
    // The overload with an error code reports a failed removal there instead of throwing; an
    // exception leaving a destructor would end the whole test program.
    std::error_code Ignored;
    fs::remove_all(FPath, Ignored);
}

std::array<std::uint8_t, 3> ColourOfState(std::int32_t S)
{
    // S is used as an index unchecked, so callers must pass a valid state.
    return {RedOf[S], GreenOf[S], BlueOf[S]};
}

TRgbImage ImageOf(const TGrid& Grid, int Scale)
{
    TRgbImage Image{GridSize * Scale, GridSize * Scale, {}};
    Image.Rgb.reserve(static_cast<std::size_t>(Image.Width) * Image.Height * 3);
    for (int Y = 0; Y < Image.Height; ++Y)
        for (int X = 0; X < Image.Width; ++X) {
            // Integer division gives each cell Scale pixels both ways: at Scale 3, pixels 3 to 5
            // fall in cell 1. Y picks the row and X the column.
            const auto Colour = ColourOfState(Grid[Y / Scale][X / Scale]);
            Image.Rgb.insert(Image.Rgb.end(), Colour.begin(), Colour.end());
        }
    return Image;
}

TGrid StatesOf(const TRgbImage& Image)
{
    TGrid Grid{};
    EXPECT_EQ(Image.Width, GridSize);
    EXPECT_EQ(Image.Height, GridSize);
    // The expectations above do not stop the function, and At does not check its bounds, so a
    // picture of another size has to leave here, with a grid of zeros.
    if (Image.Width != GridSize || Image.Height != GridSize) return Grid;
    for (int R = 0; R < GridSize; ++R)
        for (int C = 0; C < GridSize; ++C) {
            // The bound is tested first, so ColourOfState is never asked for StateCount. A colour
            // that matches no state leaves S at StateCount, which is recorded as a failure and
            // stored in the cell.
            int S = 0;
            while (S < StateCount && Image.At(C, R) != ColourOfState(S)) ++S;
            EXPECT_LT(S, StateCount) << "no state has the colour at " << C << "," << R;
            Grid[R][C] = S;
        }
    return Grid;
}

void WritePng(const fs::path& Path, const TRgbImage& Image)
{
    png_image Png;
    // libpng's simplified interface expects the structure zeroed and its version set before the
    // first call.
    std::memset(&Png, 0, sizeof Png);
    Png.version = PNG_IMAGE_VERSION;
    Png.width = static_cast<png_uint_32>(Image.Width);
    Png.height = static_cast<png_uint_32>(Image.Height);
    Png.format = PNG_FORMAT_RGB;
    // The row stride of 0 means rows packed without padding, which is how TRgbImage holds them.
    // ASSERT_TRUE returns without a value, so this function has to stay void.
    ASSERT_TRUE(png_image_write_to_file(&Png, Path.c_str(), 0, Image.Rgb.data(), 0, nullptr)) << Png.message;
}

TRgbImage ReadPng(const fs::path& Path)
{
    png_image Png;
    std::memset(&Png, 0, sizeof Png);
    Png.version = PNG_IMAGE_VERSION;
    TRgbImage Image;
    if (!png_image_begin_read_from_file(&Png, Path.c_str())) {
        ADD_FAILURE() << Path << ": " << Png.message;
        return Image;
    }
    // Must come before PNG_IMAGE_SIZE, which works from the format: three bytes a pixel here, so a
    // 2 x 2 picture takes 12. libpng converts the file's own format to this one.
    Png.format = PNG_FORMAT_RGB;
    Image.Width = static_cast<int>(Png.width);
    Image.Height = static_cast<int>(Png.height);
    Image.Rgb.resize(PNG_IMAGE_SIZE(Png));
    if (!png_image_finish_read(&Png, nullptr, Image.Rgb.data(), 0, nullptr)) ADD_FAILURE() << Path << ": " << Png.message;
    png_image_free(&Png);
    return Image;
}

TGifContents ReadGif(const fs::path& Path)
{
    TGifContents Contents;
    int Error = 0;
    GifFileType* Gif = DGifOpenFileName(Path.c_str(), &Error);
    if (Gif == nullptr) {
        ADD_FAILURE() << Path << ": " << GifErrorString(Error);
        return Contents;
    }
    if (DGifSlurp(Gif) != GIF_OK) {
        ADD_FAILURE() << Path << ": " << GifErrorString(Gif->Error);
        DGifCloseFile(Gif, &Error);
        return Contents;
    }
    // Each frame as a viewer shows it: drawn over the picture so far (frames are never disposed
    // of), leaving it where a pixel is transparent. The first covers the whole screen.
    TRgbImage Screen{Gif->SWidth, Gif->SHeight, std::vector<std::uint8_t>(static_cast<std::size_t>(Gif->SWidth) * Gif->SHeight * 3, 0)};
    for (int I = 0; I < Gif->ImageCount; ++I) {
        const SavedImage& Saved = Gif->SavedImages[I];
        const GifImageDesc& Desc = Saved.ImageDesc;
        // A frame's own colour map takes precedence over the one shared by the file.
        const ColorMapObject* Map = Desc.ColorMap != nullptr ? Desc.ColorMap : Gif->SColorMap;
        EXPECT_NE(Map, nullptr);
        GraphicsControlBlock Control{};
        const bool HasControl = DGifSavedExtensionToGCB(Gif, I, &Control) == GIF_OK;
        EXPECT_TRUE(HasControl);
        EXPECT_TRUE(Control.DisposalMode == DISPOSE_DO_NOT || Control.DisposalMode == DISPOSAL_UNSPECIFIED);
        // Guards the writes into Screen below: a frame that is empty or reaches past the screen is
        // reported and not drawn.
        const bool Inside = Desc.Left >= 0 && Desc.Top >= 0 && Desc.Width >= 1 && Desc.Height >= 1 &&
                            Desc.Left + Desc.Width <= Gif->SWidth && Desc.Top + Desc.Height <= Gif->SHeight;
        EXPECT_TRUE(Inside) << "frame " << I;
        // Screen starts black, so a first frame that was smaller or had transparent pixels would
        // let that black show as if it were picture.
        if (I == 0) {
            EXPECT_EQ(Desc.Width, Gif->SWidth);
            EXPECT_EQ(Desc.Height, Gif->SHeight);
            EXPECT_EQ(Control.TransparentColor, NO_TRANSPARENT_COLOR);
        }
        for (int Y = 0; Y < Desc.Height && Map != nullptr && Inside; ++Y)
            for (int X = 0; X < Desc.Width; ++X) {
                const int Index = Saved.RasterBits[static_cast<std::size_t>(Y) * Desc.Width + X];
                // NO_TRANSPARENT_COLOR is -1, which no index from a raster byte equals, so an
                // opaque frame skips nothing.
                if (Index == Control.TransparentColor) continue;
                EXPECT_LT(Index, Map->ColorCount);
                const GifColorType Colour = Map->Colors[Index];
                // The frame's place is added to the pixel's: on a screen 120 wide, the first pixel
                // of a frame at left 9, top 15 is (15 * 120 + 9) * 3 = 5427.
                const std::size_t At = (static_cast<std::size_t>(Desc.Top + Y) * Gif->SWidth + static_cast<std::size_t>(Desc.Left + X)) * 3;
                Screen.Rgb[At] = Colour.Red;
                Screen.Rgb[At + 1] = Colour.Green;
                Screen.Rgb[At + 2] = Colour.Blue;
            }
        // Stores a copy, since the next frame goes on drawing over Screen.
        Contents.Frames.push_back(Screen);
        // Pushed for every frame, so Delays and Frames share their indices; -1 stands for a frame
        // without a control block.
        Contents.Delays.push_back(HasControl ? Control.DelayTime : -1);
        for (int E = 0; E + 1 < Saved.ExtensionBlockCount; ++E) {
            const ExtensionBlock& Block = Saved.ExtensionBlocks[E];
            const ExtensionBlock& Next = Saved.ExtensionBlocks[E + 1];
            // The loop count sits in the block after the name: a 1, then the count in two bytes,
            // low byte first, where 0 means without end. The lengths are compared first, so no
            // byte past either block is read.
            if (Block.Function == APPLICATION_EXT_FUNC_CODE && Block.ByteCount == 11 && std::memcmp(Block.Bytes, "NETSCAPE2.0", 11) == 0 &&
                Next.ByteCount == 3 && Next.Bytes[0] == 1 && Next.Bytes[1] == 0 && Next.Bytes[2] == 0)
                Contents.LoopsForEver = true;
        }
    }
    // This frees the saved images too; Contents holds only copies by now.
    DGifCloseFile(Gif, &Error);
    return Contents;
}

std::string ReadBytes(const fs::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    std::ostringstream Bytes;
    // A file that cannot be opened gives an empty string, just as an empty file does.
    Bytes << In.rdbuf();
    return Bytes.str();
}

void WriteBytes(const fs::path& Path, const std::string& Bytes)
{
    // Replaces what the file held. The stream closes on return, so a reader that follows sees the
    // bytes.
    std::ofstream Out(Path, std::ios::binary);
    Out << Bytes;
}

namespace {

void AddEntries(const fs::path& Root, const fs::path& Dir, std::map<std::string, std::string>& Entries)
{
    for (const auto& Entry : fs::directory_iterator(Dir)) {
        const std::string Name = Entry.path().lexically_relative(Root).string();
        // Asks about the link itself, not its target, so a link to a directory is never entered
        // and one pointing back up cannot make the recursion endless.
        const fs::file_status Status = Entry.symlink_status();
        if (fs::is_symlink(Status)) {
            Entries[Name] = "link:" + fs::read_symlink(Entry.path()).string();
        } else if (fs::is_regular_file(Status)) {
            Entries[Name] = "file:" + ReadBytes(Entry.path());
        } else if (fs::is_directory(Status)) {
            Entries[Name] = "dir";
            // Root stays the same while Dir goes down, so a nested file is named by its whole
            // relative path, such as "a/b".
            AddEntries(Root, Entry.path(), Entries);
        } else {
            // These are named but not opened: reading a fifo that has no writer would block the
            // test.
            Entries[Name] = fs::is_fifo(Status) ? "fifo" : fs::is_socket(Status) ? "socket" : "other";
        }
    }
}

} // namespace

std::map<std::string, std::string> Snapshot(const fs::path& Dir)
{
    // The map sorts by name, so the unspecified order of directory_iterator does not show and two
    // snapshots can be compared with ==.
    std::map<std::string, std::string> Entries;
    AddEntries(Dir, Dir, Entries);
    return Entries;
}

TGrid SeededGrid(std::uint64_t Seed)
{
    TGrid Grid;
    // SeedGrids takes two grids; the second is needed only for the call and is dropped.
    TGrid Copy;
    TGenerator Generator = GeneratorFrom(Seed);
    SeedGrids(Grid, Copy, Generator);
    return Grid;
}
