// SPDX-License-Identifier: MIT
#include "render/png_io.h"

#include "automaton/frame.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <sys/stat.h>

namespace {

// Far more than any 200 x 200 picture needs, however it is stored; a bound on what is read in.
constexpr long MaxStartFileSize = 16 << 20;

// Frees what libpng allocated for an image, however the reading ends.
struct TImageGuard {
    png_image& Image;
    ~TImageGuard() { png_image_free(&Image); }
};

struct TFileCloser {
    void operator()(std::FILE* File) const { std::fclose(File); }
};

std::vector<std::uint8_t> ReadWholeFile(const std::filesystem::path& Path)
{
    const std::string Name = Quoted(Path.string());
    const std::unique_ptr<std::FILE, TFileCloser> File(std::fopen(Path.c_str(), "rb"));
    if (!File) throw ERenderError(Name + " cannot be read: " + std::strerror(errno));
    struct stat Info;
    if (fstat(fileno(File.get()), &Info) != 0) throw ERenderError(Name + " cannot be read: " + std::strerror(errno));
    if (S_ISDIR(Info.st_mode)) throw ERenderError(Name + " is a directory");
    std::vector<std::uint8_t> Bytes;
    std::uint8_t Chunk[65536];
    std::size_t Got;
    while ((Got = std::fread(Chunk, 1, sizeof Chunk, File.get())) > 0) {
        if (Bytes.size() + Got > MaxStartFileSize) throw ERenderError(Name + " is too large for a 200 x 200 picture");
        Bytes.insert(Bytes.end(), Chunk, Chunk + Got);
    }
    if (std::ferror(File.get())) throw ERenderError(Name + " cannot be read: " + std::strerror(errno));
    return Bytes;
}

std::string HexColour(const std::uint8_t* Rgb)
{
    char Text[8];
    std::snprintf(Text, sizeof Text, "#%02X%02X%02X", Rgb[0], Rgb[1], Rgb[2]);
    return Text;
}

} // namespace

void TPngWriter::Write(TAtomicFile& File, const TBitmap& Frame)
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
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
    Image.width = static_cast<png_uint_32>(Side);
    Image.height = static_cast<png_uint_32>(Side);
    Image.format = PNG_FORMAT_BGR; // the frame's own byte order
    const TImageGuard Guard{Image};
    if (!png_image_write_to_stdio(&Image, File.Stream(), 0, FPixels.data(), static_cast<png_int_32>(Line), nullptr))
        File.Fail(std::ferror(File.Stream()) ? std::strerror(errno) : Image.message);
}

TGrid ReadStartPng(const std::filesystem::path& Path)
{
    const std::string Name = Quoted(Path.string());
    const std::vector<std::uint8_t> Bytes = ReadWholeFile(Path);
    if (Bytes.size() < 8 || png_sig_cmp(Bytes.data(), 0, 8) != 0) throw ERenderError(Name + " is not a PNG file");

    png_image Image;
    std::memset(&Image, 0, sizeof Image);
    Image.version = PNG_IMAGE_VERSION;
    const TImageGuard Guard{Image};
    if (!png_image_begin_read_from_memory(&Image, Bytes.data(), Bytes.size()))
        throw ERenderError(Name + " is a damaged PNG (" + Image.message + ")");
    // Checked before the pixels are decoded, so that a huge picture is never unpacked.
    if (Image.width != GridSize || Image.height != GridSize)
        throw ERenderError(Name + " is " + std::to_string(Image.width) + " x " + std::to_string(Image.height) + " pixels, not 200 x 200");
    Image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> Pixels(PNG_IMAGE_SIZE(Image));
    if (!png_image_finish_read(&Image, nullptr, Pixels.data(), 0, nullptr))
        throw ERenderError(Name + " is a damaged PNG (" + Image.message + ")");

    TGrid Grid;
    for (int R = 0; R < GridSize; ++R)
        for (int C = 0; C < GridSize; ++C) {
            const std::uint8_t* P = Pixels.data() + 4 * (static_cast<std::size_t>(R) * GridSize + C);
            const auto Refuse = [&](const std::string& What) {
                throw ERenderError(Name + ": the pixel at column " + std::to_string(C) + ", row " + std::to_string(R) + " is " + What);
            };
            if (P[3] != 255) Refuse("not opaque");
            std::int32_t State = 0;
            while (State < StateCount && (P[0] != RedOf[State] || P[1] != GreenOf[State] || P[2] != BlueOf[State])) ++State;
            if (State == StateCount) Refuse(HexColour(P) + ", not one of the five state colours");
            Grid[R][C] = State;
        }
    return Grid;
}
