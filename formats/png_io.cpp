// SPDX-License-Identifier: MIT
#include "formats/png_io.h"

#include <omp.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <vector>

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
};

// Writes the signature and the chunks before the pixels: the header, the palette and the texts.
bool EncodeHeader(png_structp Png, png_infop Info, TEncoding& Encoding, const TPicture& Picture)
{
    if (setjmp(png_jmpbuf(Png))) return false;
    png_set_write_fn(Png, &Encoding, &WriteToStream, &FlushNothing);
    png_set_IHDR(Png, Info, Picture.Width, Picture.Height, Picture.Depth, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(Png, Info, Picture.Colours, Picture.ColourCount);
    png_set_text(Png, Info, Picture.Texts, Picture.TextCount);
    png_write_info(Png, Info);
    return true;
}

// The cells as the picture's rows: each cell Scale x Scale pixels, packed to the bit depth
// (the leftmost pixel in the high bits), each row led by its filter's byte.
class TPixelRows {
public:
    TPixelRows(const family::Grid& Cells, int Scale, int Depth, bool RowByRow)
        : FCells(Cells), FScale(Scale), FDepth(Depth), FRowByRow(RowByRow),
          FRowBytes((static_cast<std::size_t>(Cells.Width()) * static_cast<std::size_t>(Scale) * static_cast<std::size_t>(Depth) + 7) / 8)
    {
    }
    std::size_t RowBytes() const noexcept { return FRowBytes; }
    // Filtered row Y, its filter byte included, into Out (RowBytes() + 1 bytes), with Packed and
    // Above as scratch of RowBytes() bytes each.
    void Filtered(std::uint32_t Y, std::uint8_t* Out, std::uint8_t* Packed, std::uint8_t* Above) const
    {
        const int Source = static_cast<int>(Y) / FScale;
        const bool Up = FRowByRow && Y > 0 && UpIsBetter(Source, static_cast<int>(Y - 1) / FScale);
        Out[0] = Up ? PNG_FILTER_VALUE_UP : PNG_FILTER_VALUE_NONE;
        if (!Up) {
            Pack(Source, Out + 1);
            return;
        }
        const int SourceAbove = static_cast<int>(Y - 1) / FScale;
        if (SourceAbove == Source) {
            std::memset(Out + 1, 0, FRowBytes);
            return;
        }
        Pack(Source, Packed);
        Pack(SourceAbove, Above);
        for (std::size_t K = 0; K < FRowBytes; ++K) Out[1 + K] = static_cast<std::uint8_t>(Packed[K] - Above[K]);
    }

private:
    void Pack(int Source, std::uint8_t* Out) const
    {
        const std::uint8_t* In = FCells.RowData(Source);
        const int Width = FCells.Width();
        if (FDepth == 8) {
            if (FScale == 1) {
                std::memcpy(Out, In, static_cast<std::size_t>(Width));
                return;
            }
            for (int C = 0; C < Width; ++C)
                for (int K = 0; K < FScale; ++K) *Out++ = In[C];
            return;
        }
        const int PerByte = 8 / FDepth;
        if (FScale == 1 && FDepth == 4) {
            // The commonest case (5 to 16 states) without the general loop's shifts by a variable.
            const int Pairs = Width / 2;
            for (int C = 0; C < Pairs; ++C) Out[C] = static_cast<std::uint8_t>(In[2 * C] << 4 | In[2 * C + 1]);
            if (Width % 2 != 0) Out[Pairs] = static_cast<std::uint8_t>(In[Width - 1] << 4);
            return;
        }
        std::memset(Out, 0, FRowBytes);
        std::size_t Pixel = 0;
        for (int C = 0; C < Width; ++C)
            for (int K = 0; K < FScale; ++K, ++Pixel) {
                const int Shift = 8 - FDepth * (static_cast<int>(Pixel % static_cast<std::size_t>(PerByte)) + 1);
                Out[Pixel / static_cast<std::size_t>(PerByte)] |= static_cast<std::uint8_t>(In[C] << Shift);
            }
    }

    // "Up" when the differences from the row above break into fewer runs, and fewer of them
    // other than zero, than the row itself: a run-only deflate codes runs, and zeros, the
    // commonest bytes, in the fewest bits. A cell's pixels repeat, so the cells' rows tell; a
    // row repeating the one above is all zeros as "up".
    bool UpIsBetter(int Source, int Above) const
    {
        if (Source == Above) return true;
        const std::uint8_t* Now = FCells.RowData(Source);
        const std::uint8_t* Before = FCells.RowData(Above);
        std::size_t Plain = Now[0] != 0;
        std::size_t Up = Now[0] != Before[0];
        for (int C = 1; C < FCells.Width(); ++C) {
            const auto Difference = static_cast<std::uint8_t>(Now[C] - Before[C]);
            Plain += static_cast<std::size_t>(Now[C] != Now[C - 1]) + static_cast<std::size_t>(Now[C] != 0);
            Up += static_cast<std::size_t>(Difference != static_cast<std::uint8_t>(Now[C - 1] - Before[C - 1])) +
                  static_cast<std::size_t>(Difference != 0);
        }
        return Up < Plain;
    }

    const family::Grid& FCells;
    int FScale;
    int FDepth;
    bool FRowByRow;
    std::size_t FRowBytes;
};

// The pixels are deflated in bands of whole rows, each band a deflate stream of its own flushed
// to a byte boundary, so that the bands' streams follow one another as one stream, and the bands
// can be compressed at once on several threads. The bands are a fixed share of the picture, so
// the bytes do not depend on the number of threads. Each band starts with the end of the one
// before as its dictionary, unless deflate only looks for runs, which reach back one byte.
constexpr std::size_t BandBytes = std::size_t{1} << 18;
constexpr std::size_t DictionaryBytes = std::size_t{1} << 15;

struct TBands {
    std::uint32_t RowsPerBand;
    std::uint32_t Count;
    std::uint32_t DictionaryRows; // rows before a band its dictionary is taken from
};

TBands BandsFor(std::uint32_t Height, std::size_t FilteredRowBytes, const TPngCompression& Compression)
{
    const auto Rows = static_cast<std::uint32_t>(std::clamp<std::size_t>(BandBytes / FilteredRowBytes, 1, Height));
    const bool Dictionary = Compression.Strategy != Z_RLE && Compression.Strategy != Z_HUFFMAN_ONLY;
    const auto DictionaryRows = Dictionary ? static_cast<std::uint32_t>((DictionaryBytes + FilteredRowBytes - 1) / FilteredRowBytes) : 0;
    return {Rows, (Height + Rows - 1) / Rows, std::min(DictionaryRows, Rows)};
}

// One thread's deflate stream and buffers, made before the threads start so that nothing they
// run allocates.
struct TBandCoder {
    z_stream Stream{};
    bool Ready = false;
    std::vector<std::uint8_t> Filtered; // the dictionary's rows, then the band's
    std::vector<std::uint8_t> Packed;
    std::vector<std::uint8_t> Above;
    std::vector<std::uint8_t> Compressed;
    std::size_t CompressedBytes = 0;
    std::size_t BandInputBytes = 0;
    uLong Adler = 0;

    TBandCoder(const TPngCompression& Compression, const TBands& Bands, std::size_t RowBytes)
        : Filtered((static_cast<std::size_t>(Bands.RowsPerBand) + Bands.DictionaryRows) * (RowBytes + 1)), Packed(RowBytes), Above(RowBytes)
    {
        if (deflateInit2(&Stream, Compression.Level, Z_DEFLATED, -15, 8, Compression.Strategy) != Z_OK) throw std::bad_alloc();
        Ready = true;
        Compressed.resize(deflateBound(&Stream, static_cast<uLong>(Bands.RowsPerBand) * (RowBytes + 1)) + 16);
    }
    ~TBandCoder()
    {
        if (Ready) deflateEnd(&Stream);
    }
    TBandCoder(const TBandCoder&) = delete;
    TBandCoder& operator=(const TBandCoder&) = delete;

    // Compresses band Band; false when deflate fails, which it does only on a fault of ours.
    bool Compress(const TPixelRows& Rows, const TBands& Bands, std::uint32_t Band, std::uint32_t Height)
    {
        const std::size_t Row = Rows.RowBytes() + 1;
        const std::uint32_t First = Band * Bands.RowsPerBand;
        const std::uint32_t End = std::min(Height, First + Bands.RowsPerBand);
        const std::uint32_t From = First >= Bands.DictionaryRows ? First - Bands.DictionaryRows : 0;
        for (std::uint32_t Y = From; Y < End; ++Y) Rows.Filtered(Y, Filtered.data() + (Y - From) * Row, Packed.data(), Above.data());
        const std::size_t DictionaryLength = static_cast<std::size_t>(First - From) * Row;
        BandInputBytes = static_cast<std::size_t>(End - First) * Row;
        std::uint8_t* Input = Filtered.data() + DictionaryLength;
        Adler = adler32_z(1, Input, BandInputBytes);

        if (deflateReset(&Stream) != Z_OK) return false;
        if (DictionaryLength > 0) {
            const std::size_t Length = std::min(DictionaryLength, DictionaryBytes);
            if (deflateSetDictionary(&Stream, Input - Length, static_cast<uInt>(Length)) != Z_OK) return false;
        }
        Stream.next_in = Input;
        Stream.avail_in = static_cast<uInt>(BandInputBytes);
        Stream.next_out = Compressed.data();
        Stream.avail_out = static_cast<uInt>(Compressed.size());
        const bool Last = End == Height;
        const int Result = deflate(&Stream, Last ? Z_FINISH : Z_SYNC_FLUSH);
        CompressedBytes = Compressed.size() - Stream.avail_out;
        return Last ? Result == Z_STREAM_END : Result == Z_OK && Stream.avail_in == 0 && Stream.avail_out > 0;
    }
};

void PutBigEndian(std::uint8_t* Out, std::uint32_t Value)
{
    Out[0] = static_cast<std::uint8_t>(Value >> 24);
    Out[1] = static_cast<std::uint8_t>(Value >> 16);
    Out[2] = static_cast<std::uint8_t>(Value >> 8);
    Out[3] = static_cast<std::uint8_t>(Value);
}

struct TSpan {
    const std::uint8_t* Data;
    std::size_t Size;
};

// A chunk of Type whose data is the spans one after another; false when the stream fails.
bool WriteChunk(std::FILE* Stream, const char (&Type)[5], std::initializer_list<TSpan> Spans)
{
    std::size_t Length = 0;
    for (const TSpan& Span : Spans) Length += Span.Size;
    std::uint8_t Head[8];
    PutBigEndian(Head, static_cast<std::uint32_t>(Length));
    std::memcpy(Head + 4, Type, 4);
    uLong Crc = crc32_z(0, Head + 4, 4);
    if (std::fwrite(Head, 1, 8, Stream) != 8) return false;
    for (const TSpan& Span : Spans) {
        Crc = crc32_z(Crc, Span.Data, Span.Size);
        if (Span.Size > 0 && std::fwrite(Span.Data, 1, Span.Size, Stream) != Span.Size) return false;
    }
    std::uint8_t Tail[4];
    PutBigEndian(Tail, static_cast<std::uint32_t>(Crc));
    return std::fwrite(Tail, 1, 4, Stream) == 4;
}

// The zlib stream's two leading bytes, with the level's hint as zlib itself would set it.
std::array<std::uint8_t, 2> ZlibHeader(const TPngCompression& Compression)
{
    const int Level = Compression.Level == Z_DEFAULT_COMPRESSION ? 6 : Compression.Level;
    const int Hint = Compression.Strategy >= Z_HUFFMAN_ONLY || Level < 2 ? 0 : Level < 6 ? 1 : Level == 6 ? 2 : 3;
    const unsigned Method = 0x78; // deflate, a 32 KiB window
    unsigned Flags = static_cast<unsigned>(Hint) << 6;
    Flags += 31 - (Method * 256 + Flags) % 31;
    return {static_cast<std::uint8_t>(Method), static_cast<std::uint8_t>(Flags)};
}

constexpr std::uint8_t EndChunk[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

} // namespace

std::string_view CountingName(family::Counting Count)
{
    return Count == family::Counting::Exact ? "exact" : "at-least";
}

std::string FrameFileName(std::int64_t Generation, std::int64_t LastGeneration)
{
    std::string Digits = std::to_string(Generation);
    const std::size_t Width = std::max<std::size_t>(6, std::to_string(std::max<std::int64_t>(LastGeneration, 0)).size());
    if (Digits.size() < Width) Digits.insert(0, Width - Digits.size(), '0');
    return "gen-" + Digits + ".png";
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

std::uint64_t TPngWriter::MemoryFor(int PictureWidth, int Threads)
{
    // Each thread's band coder: a band of filtered rows with its dictionary's, two packed rows,
    // the compressed band, and deflate's window, hash chains and pending output; a band is about
    // BandBytes but never less than a row.
    const auto Row = static_cast<std::uint64_t>(PictureWidth) + 1;
    const std::uint64_t Band = std::max<std::uint64_t>(BandBytes, Row);
    const std::uint64_t Coder = 2 * Band + DictionaryBytes + 2 * Row + Row + (std::uint64_t{1} << 19);
    return static_cast<std::uint64_t>(std::max(Threads, 1)) * Coder;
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

    TEncoding Encoding = {File.Stream(), 0, {}};
    {
        TPngWriteGuard Guard{png_create_write_struct(PNG_LIBPNG_VER_STRING, &Encoding, &OnPngError, &OnPngWarning), nullptr};
        if (Guard.Png == nullptr || (Guard.Info = png_create_info_struct(Guard.Png)) == nullptr) throw std::bad_alloc();
        if (!EncodeHeader(Guard.Png, Guard.Info, Encoding, Picture)) {
            if (Encoding.WriteError != 0) File.FailSystem(Encoding.WriteError);
            File.Fail(Encoding.Message);
        }
    }

    const TPixelRows Rows(Cells, FScale, Picture.Depth, FCompression.RowByRow);
    const TBands Bands = BandsFor(Picture.Height, Rows.RowBytes() + 1, FCompression);
    const int Team = static_cast<int>(std::clamp<std::uint32_t>(Bands.Count, 1, static_cast<std::uint32_t>(std::max(FThreads, 1))));
    std::vector<std::unique_ptr<TBandCoder>> Coders;
    for (int K = 0; K < Team; ++K) Coders.push_back(std::make_unique<TBandCoder>(FCompression, Bands, Rows.RowBytes()));

    // Each thread compresses the next band not taken; the bands are written in order, each by
    // the thread that compressed it, so that no more bands wait than there are threads.
    const std::array<std::uint8_t, 2> Header = ZlibHeader(FCompression);
    uLong Adler = adler32_z(0, nullptr, 0);
    std::FILE* Stream = File.Stream();
    bool DeflateFailed = false;
    int WriteError = 0;
    const auto Count = static_cast<std::int64_t>(Bands.Count);
#pragma omp parallel for num_threads(Team) schedule(dynamic, 1) ordered if (Team > 1)
    for (std::int64_t Band = 0; Band < Count; ++Band) {
        TBandCoder& Coder = *Coders[static_cast<std::size_t>(omp_get_thread_num())];
        const bool Compressed = Coder.Compress(Rows, Bands, static_cast<std::uint32_t>(Band), Picture.Height);
#pragma omp ordered
        {
            if (!Compressed) DeflateFailed = true;
            if (!DeflateFailed && WriteError == 0) {
                Adler = adler32_combine(Adler, Coder.Adler, static_cast<z_off_t>(Coder.BandInputBytes));
                std::uint8_t Check[4];
                PutBigEndian(Check, static_cast<std::uint32_t>(Adler));
                errno = 0;
                if (!WriteChunk(Stream, "IDAT",
                                {{Header.data(), Band == 0 ? Header.size() : 0},
                                 {Coder.Compressed.data(), Coder.CompressedBytes},
                                 {Check, Band + 1 == Count ? sizeof Check : 0}}))
                    WriteError = errno != 0 ? errno : EIO;
            }
        }
    }
    if (DeflateFailed) File.Fail("deflate failed");
    if (WriteError != 0) File.FailSystem(WriteError);
    errno = 0;
    if (std::fwrite(EndChunk, 1, sizeof EndChunk, Stream) != sizeof EndChunk) File.FailSystem(errno != 0 ? errno : EIO);
}
