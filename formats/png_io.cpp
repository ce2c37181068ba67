// SPDX-License-Identifier: MIT
#include "formats/png_io.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

namespace {

// libpng reports errors by longjmp: the writing keeps to plain C data, and its messages are
// collected here.
struct TEncoding {
    std::FILE* Stream;
    int WriteError; // errno of a failed write
    char Message[200];
};

void OnPngError(png_structp Png, png_const_charp Message)
{
    auto* Encoding = static_cast<TEncoding*>(png_get_error_ptr(Png));
    std::snprintf(Encoding->Message, sizeof Encoding->Message, "%s", Message);
    png_longjmp(Png, 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

void WriteToStream(png_structp Png, png_bytep Data, png_size_t Length)
{
    auto* Encoding = static_cast<TEncoding*>(png_get_io_ptr(Png));
    if (std::fwrite(Data, 1, Length, Encoding->Stream) != Length) {
        Encoding->WriteError = errno != 0 ? errno : EIO;
        png_error(Png, "write failed");
    }
}

void FlushNothing(png_structp) {}

struct TPngWriteGuard {
    png_structp Png;
    png_infop Info;
    ~TPngWriteGuard() { png_destroy_write_struct(&Png, &Info); }
};

// Everything libpng is called with, set up before the setjmp so that nothing with a destructor
// lives in the function that longjmp returns to.
struct TPicture {
    png_uint_32 Width;
    png_uint_32 Height;
    int Depth;
    png_color Colours[256];
    int ColourCount;
    png_text Texts[4];
    int TextCount;
    TPngCompression Compression;
    const std::uint8_t* (*RowAt)(void* Context, png_uint_32 Y);
    int (*FilterAt)(void* Context, png_uint_32 Y);
    void* Context;
};

bool Encode(png_structp Png, png_infop Info, TEncoding& Encoding, const TPicture& Picture)
{
    if (setjmp(png_jmpbuf(Png))) return false;
    png_set_write_fn(Png, &Encoding, &WriteToStream, &FlushNothing);
    png_set_IHDR(Png, Info, Picture.Width, Picture.Height, Picture.Depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_filter(Png, PNG_FILTER_TYPE_BASE, Picture.Compression.RowByRow ? PNG_FILTER_NONE | PNG_FILTER_UP : PNG_FILTER_NONE);
    png_set_compression_level(Png, Picture.Compression.Level);
    png_set_compression_strategy(Png, Picture.Compression.Strategy);
    png_set_PLTE(Png, Info, Picture.Colours, Picture.ColourCount);
    png_set_text(Png, Info, Picture.Texts, Picture.TextCount);
    png_write_info(Png, Info);
    png_set_packing(Png); // a byte an index in, packed to the bit depth
    for (png_uint_32 Y = 0; Y < Picture.Height; ++Y) {
        // From the second row: libpng keeps the row above only for filters set when it starts.
        if (Picture.Compression.RowByRow && Y > 0) png_set_filter(Png, PNG_FILTER_TYPE_BASE, Picture.FilterAt(Picture.Context, Y));
        png_write_row(Png, Picture.RowAt(Picture.Context, Y));
    }
    png_write_end(Png, Info);
    return true;
}

struct TRows {
    const family::Grid& Cells;
    int Scale;
    std::vector<std::uint8_t>& Row;
    int Filled = -1; // the grid row Row holds
};

const std::uint8_t* ScaledRow(void* Context, png_uint_32 Y)
{
    auto& Rows = *static_cast<TRows*>(Context);
    const int Source = static_cast<int>(Y) / Rows.Scale;
    if (Rows.Scale == 1) return Rows.Cells.RowData(Source);
    if (Rows.Filled != Source) {
        const std::uint8_t* In = Rows.Cells.RowData(Source);
        std::uint8_t* Out = Rows.Row.data();
        for (int C = 0; C < Rows.Cells.Width(); ++C)
            for (int K = 0; K < Rows.Scale; ++K) *Out++ = In[C];
        Rows.Filled = Source;
    }
    return Rows.Row.data();
}

// The filter for pixel row Y: "up" when the differences from the row above break into fewer
// runs, and fewer of them other than zero, than the row itself: a run-only deflate codes runs,
// and zeros, the commonest bytes, in the fewest bits. A cell's pixels repeat, so
// the cells' rows tell; a row repeating the one above is all zeros as "up".
int RowFilter(void* Context, png_uint_32 Y)
{
    const auto& Rows = *static_cast<TRows*>(Context);
    const int Source = static_cast<int>(Y) / Rows.Scale;
    const int Above = static_cast<int>(Y - 1) / Rows.Scale;
    if (Source == Above) return PNG_FILTER_UP;
    const std::uint8_t* Now = Rows.Cells.RowData(Source);
    const std::uint8_t* Before = Rows.Cells.RowData(Above);
    std::size_t Plain = Now[0] != 0;
    std::size_t Up = Now[0] != Before[0];
    for (int C = 1; C < Rows.Cells.Width(); ++C) {
        const auto Difference = static_cast<std::uint8_t>(Now[C] - Before[C]);
        Plain += static_cast<std::size_t>(Now[C] != Now[C - 1]) + static_cast<std::size_t>(Now[C] != 0);
        Up += static_cast<std::size_t>(Difference != static_cast<std::uint8_t>(Now[C - 1] - Before[C - 1])) +
              static_cast<std::size_t>(Difference != 0);
    }
    return Up < Plain ? PNG_FILTER_UP : PNG_FILTER_NONE;
}

} // namespace

std::string_view CountingName(family::Counting Count)
{
    return Count == family::Counting::Exact ? "exact" : "at-least";
}

int BitDepthFor(int States)
{
    return States <= 2 ? 1 : States <= 4 ? 2 : States <= 16 ? 4 : 8;
}

TPngCompression TPngCompression::Fast()
{
    return {Z_DEFAULT_COMPRESSION, Z_RLE, true};
}

TPngCompression TPngCompression::Classic()
{
    return {Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY, false};
}

std::uint64_t TPngWriter::MemoryFor(int PictureWidth)
{
    // A byte a pixel here; libpng's packed row and the one before it (one byte more each, for
    // the filter); deflate's window, hash chains and pending output, well within a mebibyte.
    const auto Row = static_cast<std::uint64_t>(PictureWidth) + 1;
    return 3 * Row + (std::uint64_t{1} << 20);
}

void TPngWriter::Write(TOutputFile& File, const family::Grid& Cells, const std::vector<family::Rgb>& Palette, const TRunRecord& Record)
{
    if (Palette.empty() || Palette.size() > 256) throw Exception("A PNG palette holds 1 to 256 colours");
    family::CheckStates(Cells, static_cast<int>(Palette.size()));
    if (File.Stream() == nullptr) File.Fail("the file is already closed");

    TPicture Picture = {};
    Picture.Width = static_cast<png_uint_32>(Cells.Width()) * static_cast<png_uint_32>(FScale);
    Picture.Height = static_cast<png_uint_32>(Cells.Height()) * static_cast<png_uint_32>(FScale);
    Picture.Depth = BitDepthFor(static_cast<int>(Palette.size()));
    Picture.ColourCount = static_cast<int>(Palette.size());
    Picture.Compression = FCompression;
    for (std::size_t K = 0; K < Palette.size(); ++K) Picture.Colours[K] = {Palette[K].Red, Palette[K].Green, Palette[K].Blue};

    std::string Values[4] = {family::FormatRule(Record.Rule), std::string(CountingName(Record.Rule.Count)),
                             std::to_string(Record.Generation), Record.Seed ? std::to_string(*Record.Seed) : std::string()};
    const std::string_view Keys[4] = {RuleKey, CountKey, GenerationKey, SeedKey};
    std::string KeyStorage[4];
    for (int K = 0; K < 4; ++K) {
        if (K == 3 && !Record.Seed) break;
        KeyStorage[K] = std::string(Keys[K]);
        png_text& Text = Picture.Texts[Picture.TextCount++];
        Text.compression = PNG_TEXT_COMPRESSION_NONE;
        Text.key = KeyStorage[K].data();
        Text.text = Values[K].data();
        Text.text_length = Values[K].size();
    }

    FRow.resize(Picture.Width);
    TRows Rows{Cells, FScale, FRow};
    Picture.RowAt = &ScaledRow;
    Picture.FilterAt = &RowFilter;
    Picture.Context = &Rows;

    TEncoding Encoding = {File.Stream(), 0, {}};
    TPngWriteGuard Guard{png_create_write_struct(PNG_LIBPNG_VER_STRING, &Encoding, &OnPngError, &OnPngWarning), nullptr};
    if (Guard.Png == nullptr || (Guard.Info = png_create_info_struct(Guard.Png)) == nullptr) throw std::bad_alloc();
    if (!Encode(Guard.Png, Guard.Info, Encoding, Picture)) {
        if (Encoding.WriteError != 0) File.FailSystem(Encoding.WriteError);
        File.Fail(Encoding.Message);
    }
}
