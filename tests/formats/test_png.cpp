// SPDX-License-Identifier: MIT
// Indexed PNGs written by the formats library and read back by libpng alone: every bit depth,
// scale and band count, the same bytes on any number of threads.
#include "formats_fixture.h"

#include "family/definition.h"
#include "family/palette.h"
#include "family/rule.h"
#include "family/seed.h"
#include "formats/output_set.h"
#include "formats/png_io.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Writes pictures of cell grids and reads them back with libpng, so that the writer is not checked
// by its own code. Cells seeds and steps a grid, WritePicture puts it through an output set and
// returns the file's bytes, and Decode fills a TDecoded by way of ReadInto. For both compressions
// the file written on one thread is the reference: the files from more threads must equal it byte
// for byte, and it alone is decoded and compared with the grid, palette and texts.
struct TDecoded {
    int Width = 0;
    int Height = 0;
    int Depth = 0;
    std::vector<family::Rgb> Palette;
    std::vector<std::uint8_t> Indices; // a byte a pixel, row by row
    std::map<std::string, std::string> Texts;
};

// libpng does not allow an error handler to return, so this records the message and jumps back to
// the setjmp in ReadInto.
void OnReadError(png_structp Png, png_const_charp Message)
{
    ADD_FAILURE() << "libpng: " << Message;
    png_longjmp(Png, 1);
}

// Kept free of objects with destructors between the setjmp and the reads.
bool ReadInto(png_structp Png, png_infop Info, std::FILE* File, TDecoded& Out)
{
    // setjmp gives 0 on the direct call and 1 when OnReadError jumps here; Out then keeps whatever
    // was read before the error.
    if (setjmp(png_jmpbuf(Png))) return false;
    png_init_io(Png, File);
    png_read_info(Png, Info);
    Out.Width = static_cast<int>(png_get_image_width(Png, Info));
    Out.Height = static_cast<int>(png_get_image_height(Png, Info));
    // Taken before png_read_update_info, after which the unpacked depth of 8 would be reported
    // instead of the file's own.
    Out.Depth = png_get_bit_depth(Png, Info);
    if (png_get_color_type(Png, Info) != PNG_COLOR_TYPE_PALETTE) return false;
    png_colorp Colours = nullptr;
    int Count = 0;
    png_get_PLTE(Png, Info, &Colours, &Count);
    // The entries belong to libpng and go with its structs, so they are copied out.
    for (int K = 0; K < Count; ++K) Out.Palette.push_back({Colours[K].red, Colours[K].green, Colours[K].blue});
    png_textp Texts = nullptr;
    // png_read_info stops at the pixel data, so the texts found here are those stored ahead of it.
    const int TextCount = png_get_text(Png, Info, &Texts, nullptr);
    for (int K = 0; K < TextCount; ++K) Out.Texts[Texts[K].key] = std::string(Texts[K].text, Texts[K].text_length);
    // Spreads pixels of 1, 2 or 4 bits to a byte each, as Indices expects; it must be set before
    // the info is updated.
    png_set_packing(Png);
    png_read_update_info(Png, Info);
    Out.Indices.resize(static_cast<std::size_t>(Out.Width) * static_cast<std::size_t>(Out.Height));
    for (int Y = 0; Y < Out.Height; ++Y)
        png_read_row(Png, Out.Indices.data() + static_cast<std::size_t>(Y) * static_cast<std::size_t>(Out.Width), nullptr);
    // Reads on to the end chunk, so a file cut off after its last row still fails.
    png_read_end(Png, nullptr);
    return true;
}

// A file that cannot be opened gives an empty TDecoded, whose width of 0 then stops the test at
// its size check.
TDecoded Decode(const fs::path& Path)
{
    TDecoded Out;
    std::FILE* File = std::fopen(Path.c_str(), "rb");
    if (File == nullptr) {
        ADD_FAILURE() << "cannot open " << Path;
        return Out;
    }
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnReadError, nullptr);
    png_infop Info = png_create_info_struct(Png);
    // By default libpng only warns about a bad checksum in an optional chunk such as a text; here
    // that is an error too.
    png_set_crc_action(Png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    if (!ReadInto(Png, Info, File, Out)) ADD_FAILURE() << Path << " is not a whole indexed PNG";
    png_destroy_read_struct(&Png, &Info, nullptr);
    std::fclose(File);
    return Out;
}

struct TPngCase {
    const char* Name;
    const char* Rule;
    // In cells, not pixels. At one bit a pixel a width of 13 takes two bytes and leaves three bits
    // of the second unused.
    int Width;
    int Height;
    int Scale;
    int Generations; // of structure after the seed's noise
};

void PrintTo(const TPngCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// One row to many, a band to several (a band is a quarter of a mebibyte of pixel bytes), each
// bit depth, odd widths that leave a byte part-filled, cells drawn as blocks.
const TPngCase PngCases[] = {
    {"one_cell_two_states", "1/1/2/NM", 1, 1, 1, 0},          {"odd_width_two_states", "1/1/2/NM", 13, 9, 1, 1},
    {"four_states_scaled", "1/1/4/NM", 7, 5, 3, 2},           {"five_states_odd_width", "1/1/5/NM/exact", 301, 200, 1, 20},
    {"sixteen_states_bands", "3/5/16/NM", 1001, 1200, 1, 10}, {"many_states_scaled_bands", "1/1/200/NN", 300, 700, 5, 3},
    {"wide_rows_many_bands", "2/5/8/NM", 4096, 300, 1, 10},
};

// Stepped by the rule's definition, not the engine, from a fixed seed, so a case gives the same
// grid each time; zero generations leave the plain noise.
family::Grid Cells(const TPngCase& Case, const family::Rule& Rule)
{
    family::Grid Grid(Case.Width, Case.Height);
    family::SeedNoise(Grid, Rule.States, 7);
    family::Grid Next(Case.Width, Case.Height);
    for (int G = 0; G < Case.Generations; ++G) {
        family::DefinitionStep(Rule, Grid, Next);
        // The newest cells are in Grid again and the older buffer becomes the next output.
        std::swap(Grid, Next);
    }
    return Grid;
}

std::string WritePicture(const fs::path& Path, const family::Grid& Grid, const family::Rule& Rule, int Scale, TPngCompression Compression,
                         int Threads)
{
    {
        TOutputSet Outputs;
        // 12 and 99 are the generation and seed that the test expects back as texts.
        TPngWriter(Scale, Compression, Threads).Write(Outputs.Add("--png", Path, false), Grid, family::PaletteFor(Rule), {Rule, 12, 99});
        Outputs.Place();
    }
    // Read once the set is gone, so these are the bytes of the placed file.
    return ReadBytes(Path);
}

class Png : public ::testing::TestWithParam<TPngCase> {};

TEST_P(Png, ReadsBackAsTheCellsOnAnyNumberOfThreads)
{
    const TPngCase& Case = GetParam();
    const family::Rule Rule = family::ParseRule(Case.Rule);
    const family::Grid Grid = Cells(Case, Rule);
    const TScratch Dir;
    for (const bool Classic : {false, true}) {
        SCOPED_TRACE(Classic ? "classic" : "fast");
        const TPngCompression Compression = Classic ? TPngCompression::Classic() : TPngCompression::Fast();
        const std::string One = WritePicture(Dir / "one.png", Grid, Rule, Case.Scale, Compression, 1);
        for (const int Threads : {2, 3, 8})
            EXPECT_EQ(WritePicture(Dir / "many.png", Grid, Rule, Case.Scale, Compression, Threads), One) << Threads << " threads";

        // The files of the other thread counts have the same bytes, so decoding this one covers
        // them.
        const TDecoded Picture = Decode(Dir / "one.png");
        // A fatal check, as the loop below derives cell positions from the picture's size and
        // would leave the grid if it were too large.
        ASSERT_EQ(Picture.Width, Case.Width * Case.Scale);
        ASSERT_EQ(Picture.Height, Case.Height * Case.Scale);
        EXPECT_EQ(Picture.Depth, BitDepthFor(Rule.States));
        EXPECT_EQ(Picture.Palette, family::PaletteFor(Rule));
        // at() throws on a missing key, which fails the test as a missing text should.
        EXPECT_EQ(Picture.Texts.at(std::string(RuleKey)), family::FormatRule(Rule));
        EXPECT_EQ(Picture.Texts.at(std::string(GenerationKey)), "12");
        EXPECT_EQ(Picture.Texts.at(std::string(SeedKey)), "99");
        // Counted, not checked one by one, so a broken picture gives one failure instead of one a
        // pixel. Division maps a pixel to its cell: at scale 5, column 1499 belongs to cell 299.
        int Wrong = 0;
        for (int Y = 0; Y < Picture.Height; ++Y)
            for (int X = 0; X < Picture.Width; ++X)
                Wrong +=
                    Picture.Indices[static_cast<std::size_t>(Y) * static_cast<std::size_t>(Picture.Width) + static_cast<std::size_t>(X)] !=
                    Grid.At(Y / Case.Scale, X / Case.Scale);
        EXPECT_EQ(Wrong, 0) << "pixels other than their cell's state";
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, Png, ::testing::ValuesIn(PngCases), [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
