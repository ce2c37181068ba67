// SPDX-License-Identifier: MIT
#include "render/png_io.h"

#include "automaton/frame.h"
#include "render/stop_signals.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far more than any 200 x 200 picture needs, however it is stored; a bound on what is read in.
constexpr std::size_t MaxStartFileSize = 16 << 20;

// Frees what libpng allocated for an image, however the writing ends.
struct TImageGuard {
    png_image& Image;
    ~TImageGuard() { png_image_free(&Image); }
};

struct TFdCloser {
    int Fd;
    ~TFdCloser() { close(Fd); }
};

// The whole file. A pipe is waited on together with the stop signals, so that an interrupt ends
// a wait for a writer that never comes.
std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& Path)
{
    const std::string Name = Quoted(Path.string());
    // Without O_NONBLOCK the open itself would hang on a named pipe until a writer came, before
    // the stop signals could be watched. O_NOCTTY keeps a terminal given as the path from becoming
    // the controlling one.
    const int Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (Fd < 0) throw ERenderError(Name + " cannot be read: " + std::strerror(errno));
    const TFdCloser Closer{Fd};
    struct stat Info;
    if (fstat(Fd, &Info) != 0) throw ERenderError(Name + " cannot be read: " + std::strerror(errno));
    if (S_ISDIR(Info.st_mode)) throw ERenderError(Name + " is a directory");
    std::vector<std::uint8_t> Bytes;
    std::vector<std::uint8_t> Chunk(65536);
    for (;;) {
        ThrowIfStopped();
        pollfd Wait[2] = {{Fd, POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
        // Waiting before reading matters for a named pipe: a read while no writer has opened it
        // returns 0, which the loop would take for the end of the file. A negative StopSignalFd
        // leaves the second entry out.
        if (poll(Wait, StopSignalFd() >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            throw ERenderError(Name + " cannot be read: " + std::strerror(errno));
        }
        if (Wait[0].revents == 0) continue; // woken by a signal: checked above
        const ssize_t Got = read(Fd, Chunk.data(), Chunk.size());
        if (Got == 0) break;
        if (Got < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            throw ERenderError(Name + " cannot be read: " + std::strerror(errno));
        }
        if (Bytes.size() + static_cast<std::size_t>(Got) > MaxStartFileSize)
            throw ERenderError(Name + " is too large for a 200 x 200 picture");
        Bytes.insert(Bytes.end(), Chunk.begin(), Chunk.begin() + Got);
    }
    return Bytes;
}

// libpng reports errors by longjmp: the decoding keeps to plain C data, and its messages are
// collected here.
struct TDecoding {
    const std::uint8_t* Bytes;
    std::size_t Size;
    // Offset of the next byte to hand out; never above Size, which the subtraction in
    // ReadFromMemory relies on.
    std::size_t At;
    char Message[200];
    png_uint_32 Width;
    png_uint_32 Height;
    int BitDepth; // of the decoded samples: 8 or 16
    int Channels; // of the decoded samples: RGB or RGBA
};

// libpng requires that an error handler does not return. The text is kept, cut to 199 characters,
// and the jump lands at the setjmp in DecodeSamples, which then returns Damaged.
void OnPngError(png_structp Png, png_const_charp Message)
{
    auto* Decoding = static_cast<TDecoding*>(png_get_error_ptr(Png));
    std::snprintf(Decoding->Message, sizeof Decoding->Message, "%s", Message);
    png_longjmp(Png, 1);
}

// An empty handler replaces libpng's default, which prints to stderr; a picture with mere warnings
// is still decoded.
void OnPngWarning(png_structp, png_const_charp) {}

void ReadFromMemory(png_structp Png, png_bytep Data, png_size_t Length)
{
    auto* Decoding = static_cast<TDecoding*>(png_get_io_ptr(Png));
    // Comparing with what is left, rather than adding Length to At, cannot overflow. png_error
    // does not come back, so the copy below runs only with enough bytes.
    if (Length > Decoding->Size - Decoding->At) png_error(Png, "the file ends early");
    std::memcpy(Data, Decoding->Bytes + Decoding->At, Length);
    Decoding->At += Length;
}

// Tells ReadStartPng which fields of TDecoding count: Message after Damaged, Width and Height
// after WrongSize, BitDepth and Channels after Done.
enum class TDecoded { Done, Damaged, WrongSize };

// Reads the header and, when the picture is GridSize x GridSize, its samples into Samples (at
// least GridSize * GridSize * 8 bytes): palettes and grey expanded to RGB, transparency to
// alpha, values as stored, 16-bit samples big-endian. No gamma or colour conversion.
TDecoded DecodeSamples(png_structp Png, png_infop Info, TDecoding& Decoding, std::uint8_t* Samples)
{
    png_bytep Rows[GridSize];
    // Gives 0 when set and nonzero when OnPngError jumps back. It has to come before the reading
    // calls, and this function holds no object with a destructor, since the jump would skip it.
    if (setjmp(png_jmpbuf(Png))) return TDecoded::Damaged;
    png_set_read_fn(Png, &Decoding, &ReadFromMemory);
    png_read_info(Png, Info);
    Decoding.Width = png_get_image_width(Png, Info);
    Decoding.Height = png_get_image_height(Png, Info);
    // Leaves before any row is decoded: Samples has room for GridSize rows only. The sizes are
    // stored already, for the error message.
    if (Decoding.Width != GridSize || Decoding.Height != GridSize) return TDecoded::WrongSize;
    const png_byte ColourType = png_get_color_type(Png, Info);
    png_set_expand(Png); // palette to RGB, grey below 8 bits to 8, tRNS to alpha: exact
    if ((ColourType & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(Png);
    png_set_interlace_handling(Png);
    // Applies the transformations asked for above, so the depth and channels read next describe
    // the rows to come, not the file. A 4-bit palette picture, for example, gives 8 bits and 3
    // channels, or 4 with tRNS.
    png_read_update_info(Png, Info);
    Decoding.BitDepth = png_get_bit_depth(Png, Info);
    Decoding.Channels = png_get_channels(Png, Info);
    if ((Decoding.BitDepth != 8 && Decoding.BitDepth != 16) || (Decoding.Channels != 3 && Decoding.Channels != 4))
        png_error(Png, "unexpected sample layout");
    // A fixed stride for the widest layout, 4 channels of 2 bytes: 1600 bytes a row for 200
    // pixels. An 8-bit RGB row fills only the first 600.
    const std::size_t Line = static_cast<std::size_t>(GridSize) * 8;
    for (int R = 0; R < GridSize; ++R) Rows[R] = Samples + static_cast<std::size_t>(R) * Line;
    png_read_image(Png, Rows);
    // Reads on to the end chunk, so a file cut off after its pixels counts as damaged too.
    png_read_end(Png, nullptr);
    return TDecoded::Done;
}

struct TPngReadGuard {
    png_structp Png;
    png_infop Info;
    ~TPngReadGuard() { png_destroy_read_struct(&Png, &Info, nullptr); }
};

} // namespace

void TPngWriter::Write(TOutputFile& File, const TBitmap& Frame)
{
    if (Frame.PixelFormat() != pf24bit || Frame.Width() != GridSize || Frame.Height() != GridSize)
        throw Exception("A PNG is written from a 200 x 200 24-bit frame");
    if (File.Stream() == nullptr) File.Fail("the file is already closed");
    const int Side = GridSize * FScale;
    const std::size_t Line = static_cast<std::size_t>(Side) * 3;
    FPixels.resize(Line * static_cast<std::size_t>(Side));
    for (int R = 0; R < GridSize; ++R) {
        const std::uint8_t* In = Frame.ScanLine(R);
        std::uint8_t* Out = FPixels.data() + static_cast<std::size_t>(R) * FScale * Line;
        if (FScale == 1) {
            std::memcpy(Out, In, Line);
            continue;
        }
        std::uint8_t* Pixel = Out;
        for (int C = 0; C < GridSize; ++C)
            for (int K = 0; K < FScale; ++K, Pixel += 3) std::memcpy(Pixel, In + 3 * C, 3);
        for (int K = 1; K < FScale; ++K) std::memcpy(Out + K * Line, Out, Line);
    }

    png_image Image;
    // The simplified API needs the structure zeroed, and the guard below would otherwise free a
    // garbage pointer.
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
    Image.width = static_cast<png_uint_32>(Side);
    Image.height = static_cast<png_uint_32>(Side);
    Image.format = PNG_FORMAT_BGR; // the frame's own byte order
    const TImageGuard Guard{Image};
    // The stride counts components, not pixels; with 8-bit samples that equals bytes.
    if (!png_image_write_to_stdio(&Image, File.Stream(), 0, FPixels.data(), static_cast<png_int_32>(Line), nullptr))
        File.Fail(std::ferror(File.Stream()) ? std::strerror(errno) : Image.message);
}

TGrid ReadStartPng(const std::filesystem::path& Path)
{
    const std::string Name = Quoted(Path.string());
    const std::vector<std::uint8_t> Bytes = ReadWholeFile(Path);
    // The length is tested first because png_sig_cmp reads 8 bytes; an empty file ends here too.
    if (Bytes.size() < 8 || png_sig_cmp(Bytes.data(), 0, 8) != 0) throw ERenderError(Name + " is not a PNG file");

    TDecoding Decoding = {Bytes.data(), Bytes.size(), 0, {}, 0, 0, 0, 0};
    TPngReadGuard Guard{png_create_read_struct(PNG_LIBPNG_VER_STRING, &Decoding, &OnPngError, &OnPngWarning), nullptr};
    if (Guard.Png == nullptr || (Guard.Info = png_create_info_struct(Guard.Png)) == nullptr) throw std::bad_alloc();
    std::vector<std::uint8_t> Samples(static_cast<std::size_t>(GridSize) * GridSize * 8);
    switch (DecodeSamples(Guard.Png, Guard.Info, Decoding, Samples.data())) {
    case TDecoded::Damaged:
        throw ERenderError(Name + " is a damaged PNG (" + Decoding.Message + ")");
    case TDecoded::WrongSize:
        throw ERenderError(Name + " is " + std::to_string(Decoding.Width) + " x " + std::to_string(Decoding.Height) +
                           " pixels, not 200 x 200");
    case TDecoded::Done:
        break;
    }

    const bool Wide = Decoding.BitDepth == 16;
    const auto SampleAt = [&](const std::uint8_t* P, int K) -> std::uint32_t {
        return Wide ? (static_cast<std::uint32_t>(P[2 * K]) << 8 | P[2 * K + 1]) : P[K];
    };
    const std::uint32_t Full = Wide ? 65535 : 255;
    // 255 x 257 is 65535, so a component of 0x80 in 8 bits matches 0x8080 in 16, while 0x8081
    // matches no state colour.
    const std::uint32_t Unit = Wide ? 257 : 1; // 16-bit samples are 8-bit values times 257
    const std::size_t PixelBytes = static_cast<std::size_t>(Decoding.Channels) * (Wide ? 2 : 1);
    TGrid Grid;
    for (int R = 0; R < GridSize; ++R)
        for (int C = 0; C < GridSize; ++C) {
            const std::uint8_t* P = Samples.data() + static_cast<std::size_t>(R) * GridSize * 8 + static_cast<std::size_t>(C) * PixelBytes;
            const auto Refuse = [&](const std::string& What) {
                throw ERenderError(Name + ": the pixel at column " + std::to_string(C) + ", row " + std::to_string(R) + " is " + What);
            };
            if (Decoding.Channels == 4 && SampleAt(P, 3) != Full) Refuse("not opaque");
            const std::uint32_t Red = SampleAt(P, 0);
            const std::uint32_t Green = SampleAt(P, 1);
            const std::uint32_t Blue = SampleAt(P, 2);
            std::int32_t State = 0;
            // Linear search for the state whose three components all match; reaching StateCount
            // means none did. Refuse throws, so that value is never stored in the grid.
            while (State < StateCount && (Red != RedOf[State] * Unit || Green != GreenOf[State] * Unit || Blue != BlueOf[State] * Unit))
                ++State;
            if (State == StateCount) {
                char Colour[16];
                if (Wide)
                    std::snprintf(Colour, sizeof Colour, "#%04X%04X%04X", Red, Green, Blue);
                else
                    std::snprintf(Colour, sizeof Colour, "#%02X%02X%02X", Red, Green, Blue);
                Refuse(std::string(Colour) + ", not one of the five state colours");
            }
            Grid[R][C] = State;
        }
    return Grid;
}
