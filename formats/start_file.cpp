// SPDX-License-Identifier: MIT
#include "formats/start_file.h"

#include "formats/errors.h"
#include "formats/png_io.h"
#include "formats/standard_descriptors.h"
#include "formats/stop_signals.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "formats/rle.h"

namespace {

// Far more than any pattern of the largest grid needs; a bound on what is read in.
constexpr std::size_t MaxPatternSize = std::size_t{1} << 30;

// Up to Size bytes, fewer only at the end of the file. A pipe is waited on together with the stop
// signals, so that an interrupt ends a wait for a writer that never comes.
std::size_t ReadUpTo(int Fd, std::uint8_t* Data, std::size_t Size, const std::string& Name)
{
    // Done counts bytes already stored, so a short read from a pipe is continued: 3 of 8 bytes
    // leave the next read to ask for 5 at Data + 3.
    std::size_t Done = 0;
    while (Done < Size) {
        ThrowIfStopped();
        // The wait comes before the read because a read from a FIFO opened without blocking
        // returns 0 while no writer has it open, which would pass for the end of the file. The
        // second entry counts only when there is a stop descriptor; the timeout of -1 sets no
        // limit.
        pollfd Wait[2] = {{Fd, POLLIN, 0}, {StopSignalFd(), POLLIN, 0}};
        if (poll(Wait, StopSignalFd() >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            throw EFileError(Name + " cannot be read: " + std::strerror(errno));
        }
        if (Wait[0].revents == 0) continue; // woken by a signal: checked above
        const ssize_t Got = read(Fd, Data + Done, Size - Done);
        if (Got == 0) break;
        if (Got < 0) {
            // The path is opened with O_NONBLOCK, so a read may find nothing even after poll woke.
            // That is no error: the loop goes back to waiting.
            if (errno == EAGAIN || errno == EINTR) continue;
            throw EFileError(Name + " cannot be read: " + std::strerror(errno));
        }
        Done += static_cast<std::size_t>(Got);
    }
    return Done;
}

// The result is a view into the caller's characters, empty when all are blank. The casts matter
// because std::isspace is undefined for negative char values.
std::string_view Trim(std::string_view S)
{
    while (!S.empty() && std::isspace(static_cast<unsigned char>(S.front()))) S.remove_prefix(1);
    while (!S.empty() && std::isspace(static_cast<unsigned char>(S.back()))) S.remove_suffix(1);
    return S;
}

// The first line that is not a comment, or nothing.
std::string_view HeaderLine(std::string_view Text)
{
    // Blank lines are passed over as well as comments. The line returned is trimmed, which also
    // drops a carriage return before the line break, and it points into Text, so it is valid only
    // as long as that storage.
    while (!Text.empty()) {
        const std::size_t End = Text.find('\n');
        const std::string_view Line = Text.substr(0, End);
        Text = End == std::string_view::npos ? std::string_view() : Text.substr(End + 1);
        const std::string_view Trimmed = Trim(Line);
        if (!Trimmed.empty() && Trimmed.front() != '#') return Trimmed;
    }
    return {};
}

bool EndsInRle(const std::string& Name)
{
    // Without this check the subtraction below would wrap around for a shorter name.
    if (Name.size() < 4) return false;
    std::string End = Name.substr(Name.size() - 4);
    for (char& Ch : End) Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
    return End == ".rle";
}

// A whole number of plain digits, or nothing.
template <typename T>
std::optional<T> WholeNumber(std::string_view Text, T Largest)
{
    // 20 digits are enough for the largest 64-bit value, 18446744073709551615. Leading zeros count
    // towards the length, and empty text is refused rather than read as 0.
    if (Text.empty() || Text.size() > 20) return std::nullopt;
    unsigned long long Value = 0;
    for (const char Ch : Text) {
        if (Ch < '0' || Ch > '9') return std::nullopt;
        // 20 digits can still be too many: 99999999999999999999 passes the length check and is
        // caught here, as the builtins return true on overflow.
        if (__builtin_mul_overflow(Value, 10ull, &Value) || __builtin_add_overflow(Value, static_cast<unsigned>(Ch - '0'), &Value))
            return std::nullopt;
    }
    // Compared at full width before the cast, so narrowing to T cannot change the value. Largest
    // must not be negative.
    if (Value > static_cast<unsigned long long>(Largest)) return std::nullopt;
    return static_cast<T>(Value);
}

std::string ColourText(std::uint32_t Red, std::uint32_t Green, std::uint32_t Blue, bool Wide)
{
    // The wide form needs the most room: '#', 12 digits and the closing zero make 14 characters,
    // given samples of at most 65535.
    char Colour[16];
    if (Wide)
        std::snprintf(Colour, sizeof Colour, "#%04X%04X%04X", Red, Green, Blue);
    else
        std::snprintf(Colour, sizeof Colour, "#%02X%02X%02X", Red, Green, Blue);
    return Colour;
}

std::string PaletteName(int States)
{
    return States == 5 ? "the five state colours" : "the rule's " + std::to_string(States) + " state colours";
}

// Given to libpng in place of its default handler, which would print to standard error. Reading
// goes on after a warning.
void OnPngWarning(png_structp, png_const_charp) {}

// Room for an embedded colour profile or a long comment; the run's own text chunks are short.
constexpr png_alloc_size_t MaxPngChunkBytes = 8 << 20;
constexpr png_uint_32 MaxPngChunks = 1000;

} // namespace

// libpng reports errors by longjmp: what it is called with is plain C data, and an exception
// from reading the file waits here until libpng has returned.
struct TPngReading {
    // Borrowed from TStartFile, which closes it; the destructor here frees only the libpng
    // structures.
    int Fd = -1;
    const std::string* Name = nullptr;
    std::exception_ptr Failure;
    // A copy, because libpng may build its message in a local buffer that is gone after the
    // longjmp.
    char Message[200] = {};
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    // The chunks as they pass, whatever pieces libpng asks for: the header being read, or what
    // is left of a chunk's data and check sum.
    std::uint8_t Header[8] = {};
    // Kept between calls, since one read may end in the middle of a chunk header; the next read
    // fills in the rest.
    std::size_t HeaderGot = 0;
    // 64 bits wide, because a declared length near the 32-bit limit plus the 4 bytes of check sum
    // would wrap in 32.
    std::uint64_t ChunkLeft = 0;
    // libpng accepts null pointers here, so this also serves when creating either structure
    // failed.
    ~TPngReading() { png_destroy_read_struct(&Png, &Info, nullptr); }

    // Called once a guarded libpng step has returned false. An exception kept from the file read
    // goes first, so a stop or a system error is reported as itself and not as a damaged PNG.
    [[noreturn]] void Fail() const
    {
        if (Failure) std::rethrow_exception(Failure);
        throw EFileError(*Name + " is a damaged PNG (" + Message + ")");
    }
};

namespace {

void OnPngError(png_structp Png, png_const_charp Message)
{
    auto* Self = static_cast<TPngReading*>(png_get_error_ptr(Png));
    std::snprintf(Self->Message, sizeof Self->Message, "%s", Message);
    // libpng does not allow its error handler to return. Control lands in the setjmp of whichever
    // step function below is running, and that function returns false.
    png_longjmp(Png, 1);
}

void ReadPngBytes(png_structp Png, png_bytep Data, png_size_t Length)
{
    // No C++ exception may pass through libpng's C frames, so it is stored here and png_error is
    // raised instead. That happens after the catch block has ended: a longjmp out of the handler
    // would skip the handler's own clean-up.
    auto* Self = static_cast<TPngReading*>(png_get_io_ptr(Png));
    std::size_t Got = 0;
    bool Failed = false;
    try {
        Got = ReadUpTo(Self->Fd, Data, Length, *Self->Name);
    } catch (...) {
        Self->Failure = std::current_exception();
        Failed = true;
    }
    if (Failed) png_error(Png, "read failed");
    // libpng allocates a chunk's whole length before it reads the data: the length is judged here,
    // before libpng sees it. The image data is read in pieces and may be as long as it is.
    for (std::size_t At = 0; At < Got;) {
        // Inside a chunk nothing is examined; the bytes are only counted off, up to the end of the
        // chunk or of this read, whichever comes first.
        if (Self->ChunkLeft > 0) {
            const std::size_t Skip = static_cast<std::size_t>(std::min<std::uint64_t>(Self->ChunkLeft, Got - At));
            Self->ChunkLeft -= Skip;
            At += Skip;
            continue;
        }
        // The constructor has already consumed the 8 signature bytes, so the first byte to arrive
        // here begins a chunk header: 4 bytes of length, then 4 of type.
        Self->Header[Self->HeaderGot++] = Data[At++];
        if (Self->HeaderGot < sizeof Self->Header) continue;
        Self->HeaderGot = 0;
        const std::uint8_t* H = Self->Header;
        // The length is stored high byte first. The bytes 00 00 00 0D before IHDR give 13, so
        // ChunkLeft becomes 17 with the check sum, and the byte after those 17 starts the next
        // header.
        const std::uint32_t Size =
            static_cast<std::uint32_t>(H[0]) << 24 | static_cast<std::uint32_t>(H[1]) << 16 | static_cast<std::uint32_t>(H[2]) << 8 | H[3];
        if (Size > MaxPngChunkBytes && std::memcmp(H + 4, "IDAT", 4) != 0) png_error(Png, "chunk data is too large");
        Self->ChunkLeft = static_cast<std::uint64_t>(Size) + 4;
    }
    // ReadUpTo returns less only at the end of the file. libpng expects the whole buffer filled,
    // so it must not go on with a partial one.
    if (Got < Length) png_error(Png, "the file ends early");
}

bool ReadInfo(TPngReading& R)
{
    // A jump buffer is valid only while the function that called setjmp is still running, so each
    // libpng step has a small function that sets its own. They hold no locals with destructors,
    // which a longjmp would skip.
    if (setjmp(png_jmpbuf(R.Png))) return false;
    png_set_read_fn(R.Png, &R, &ReadPngBytes);
    // Tells libpng that the signature has already been read; otherwise it would look for it in the
    // first chunk header.
    png_set_sig_bytes(R.Png, 8);
    // Stops at the start of the image data, so text chunks placed after the image are not among
    // those ReadPngHeader sees.
    png_read_info(R.Png, R.Info);
    return true;
}

// The transformations for Cells: indices a byte each for a palette, else RGB or RGBA samples as
// stored (no gamma or colour conversion), 8 or 16 bits.
bool SetUpSamples(TPngReading& R, bool Palette, int& Passes)
{
    if (setjmp(png_jmpbuf(R.Png))) return false;
    if (Palette) {
        // Spreads indices of 1, 2 or 4 bits to a byte each: the 4-bit pair 0x21 becomes the bytes
        // 2 and 1.
        png_set_packing(R.Png);
    } else {
        png_set_expand(R.Png); // grey below 8 bits to 8, tRNS to alpha: exact
        if ((png_get_color_type(R.Png, R.Info) & PNG_COLOR_MASK_COLOR) == 0) png_set_gray_to_rgb(R.Png);
    }
    // 1 for a plain picture, 7 for an interlaced one. It has to be asked for before the update
    // below, which fixes the row layout.
    Passes = png_set_interlace_handling(R.Png);
    // From here on the depth and channel count describe the transformed rows, which is what Cells
    // measures its buffers by.
    png_read_update_info(R.Png, R.Info);
    return true;
}

bool ReadRows(TPngReading& R, png_bytepp Rows, png_uint_32 Count)
{
    // Rows come in file order: each call goes on where the last one stopped.
    if (setjmp(png_jmpbuf(R.Png))) return false;
    png_read_rows(R.Png, Rows, nullptr, Count);
    return true;
}

bool ReadImage(TPngReading& R, png_bytepp Rows)
{
    // Runs through all interlace passes itself, so Rows must hold a pointer for every row of the
    // picture.
    if (setjmp(png_jmpbuf(R.Png))) return false;
    png_read_image(R.Png, Rows);
    return true;
}

// The chunks after the image, to IEND: a file cut short is damaged even when its rows are whole.
bool ReadEnd(TPngReading& R)
{
    if (setjmp(png_jmpbuf(R.Png))) return false;
    // The null argument means that what follows the image is read and checked but not kept.
    png_read_end(R.Png, nullptr);
    return true;
}

} // namespace

TStartFile::TStartFile(const std::filesystem::path& Path, bool DashIsStandardInput) : FName(Quoted(Path.string()))
{
    const bool Standard = DashIsStandardInput && Path == "-";
    // Asked before duplicating, because descriptor 0 may by now be an open /dev/null and would
    // read as an empty file.
    if (Standard && StandardInputWasClosed()) throw EFileError(FName + " cannot be read: standard input is closed");
    // Standard input is duplicated to 3 or above, so closing FFd leaves descriptor 0 alone.
    // O_NONBLOCK lets the opening of a FIFO return without a writer; the waiting is then done in
    // ReadUpTo, where a stop signal can end it.
    FFd = Standard ? fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 3) : open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (FFd < 0) throw EFileError(FName + " cannot be read: " + std::strerror(errno));
    struct stat Info;
    if (fstat(FFd, &Info) != 0) {
        // Saved first, since close may change errno. The destructor does not run when a
        // constructor throws, so each failure from here on closes FFd itself.
        const int Error = errno;
        close(FFd);
        throw EFileError(FName + " cannot be read: " + std::strerror(Error));
    }
    // Opening a directory for reading succeeds, so it has to be refused explicitly.
    if (S_ISDIR(Info.st_mode)) {
        close(FFd);
        throw EFileError(FName + " is a directory");
    }
    try {
        std::uint8_t Signature[8];
        const std::size_t Got = ReadUpTo(FFd, Signature, sizeof Signature, FName);
        if (Got == sizeof Signature && png_sig_cmp(Signature, 0, 8) == 0) {
            FIsPng = true;
            ReadPngHeader();
            return;
        }
        // These bytes are the start of the text, not something apart. If there were fewer than 8,
        // the file has ended and the loop below does not run.
        FText.assign(reinterpret_cast<const char*>(Signature), Got);
        const bool NamedPattern = EndsInRle(Path.string());
        for (std::vector<std::uint8_t> Chunk(65536); Got == sizeof Signature;) {
            const std::size_t More = ReadUpTo(FFd, Chunk.data(), Chunk.size(), FName);
            // Checked before appending, so FText stays within the bound even when a pipe goes on
            // without end.
            if (FText.size() + More > MaxPatternSize)
                throw EFileError(FName + (NamedPattern ? " is too large for a pattern" : " is not a PNG file or an RLE pattern"));
            FText.append(reinterpret_cast<const char*>(Chunk.data()), More);
            if (More < Chunk.size()) break;
        }
        const std::string_view Header = HeaderLine(FText);
        // A name ending in ".rle" skips this check, so that a bad header gets a message about the
        // pattern.
        if (!NamedPattern && (Header.empty() || Header.front() != 'x')) throw EFileError(FName + " is not a PNG file or an RLE pattern");
        ReadPatternHeader();
    } catch (...) {
        FPng.reset();
        close(FFd);
        throw;
    }
}

TStartFile::~TStartFile()
{
    FPng.reset();
    close(FFd);
}

void TStartFile::ReadPngHeader()
{
    // libpng keeps the address of this object for its callbacks, so it lives on the heap and stays
    // in place until Cells has finished with it.
    FPng = std::make_unique<TPngReading>();
    TPngReading& R = *FPng;
    R.Fd = FFd;
    R.Name = &FName;
    R.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &R, &OnPngError, &OnPngWarning);
    if (R.Png == nullptr || (R.Info = png_create_info_struct(R.Png)) == nullptr) throw std::bad_alloc();
    // A start needs a few short text chunks beside the image: a chunk (other than the image
    // data, which libpng reads in pieces) is refused before it is allocated when it declares more
    // than that, and so is a file of thousands of them.
    png_set_chunk_malloc_max(R.Png, MaxPngChunkBytes);
    png_set_chunk_cache_max(R.Png, MaxPngChunks);
    if (!ReadInfo(R)) R.Fail();
    const png_uint_32 Width = png_get_image_width(R.Png, R.Info);
    const png_uint_32 Height = png_get_image_height(R.Png, R.Info);
    // Refused while still unsigned and before any memory is taken for cells; the casts below then
    // cannot overflow.
    if (Width > family::MaxSide || Height > family::MaxSide)
        throw EFileError(FName + " is " + std::to_string(Width) + " x " + std::to_string(Height) + " pixels; a side is at most " +
                         std::to_string(family::MaxSide));
    FWidth = static_cast<int>(Width);
    FHeight = static_cast<int>(Height);

    png_textp Texts = nullptr;
    const int Count = png_get_text(R.Png, R.Info, &Texts, nullptr);
    // Collected first and interpreted after the loop, because the chunks may come in any order and
    // the counting only makes sense once the rule is parsed. If a key is repeated, the last one
    // counts.
    std::optional<std::string> RuleText;
    std::optional<std::string> CountText;
    for (int K = 0; K < Count; ++K) {
        const std::string_view Key = Texts[K].key;
        const std::string Value(Texts[K].text, Texts[K].text_length);
        const auto Bad = [&](const std::string& Why) {
            throw EFileError(FName + ": its " + std::string(Key) + " " + Quoted(Value) + " " + Why);
        };
        if (Key == RuleKey) {
            RuleText = Value;
        } else if (Key == CountKey) {
            CountText = Value;
        } else if (Key == GenerationKey) {
            FGeneration = WholeNumber<std::int64_t>(Value, INT64_MAX);
            if (!FGeneration) Bad("is not a generation number");
        } else if (Key == SeedKey) {
            FSeed = WholeNumber<std::uint64_t>(Value, UINT64_MAX);
            if (!FSeed) Bad("is not a seed");
        }
    }
    if (RuleText) {
        try {
            FRule = family::ParseRule(*RuleText);
        } catch (const family::FamilyError& Error) {
            throw EFileError(FName + ": its " + std::string(RuleKey) + " cannot be read: " + Error.what());
        }
    }
    if (CountText) {
        // The counting chunk overrides whatever the rule's own text gave for Count, so it needs a
        // rule to apply to.
        if (!FRule) throw EFileError(FName + ": its " + std::string(CountKey) + " comes without a " + std::string(RuleKey));
        if (*CountText == CountingName(family::Counting::Exact))
            FRule->Count = family::Counting::Exact;
        else if (*CountText == CountingName(family::Counting::AtLeast))
            FRule->Count = family::Counting::AtLeast;
        else
            throw EFileError(FName + ": its " + std::string(CountKey) + " " + Quoted(*CountText) + " is not at-least or exact");
    }
}

void TStartFile::ReadPatternHeader()
{
    // The size and the rule without the cells, as ReadRle reads them; anything it would refuse is
    // left for it to name.
    const std::string_view Header = HeaderLine(FText);
    // The items may come in any order. "x = 5, y = 2, rule = 1/3/3/NM" splits at the commas and
    // sets FWidth to 5, FHeight to 2 and FRule.
    bool HaveX = false;
    bool HaveY = false;
    bool Readable = !Header.empty();
    for (std::string_view Line = Header; Readable && !Line.empty();) {
        const std::size_t Comma = Line.find(',');
        const std::string_view Item = Line.substr(0, Comma);
        Line = Comma == std::string_view::npos ? std::string_view() : Line.substr(Comma + 1);
        const std::size_t Equals = Item.find('=');
        if (Equals == std::string_view::npos) {
            Readable = false;
            break;
        }
        const std::string_view Key = Trim(Item.substr(0, Equals));
        const std::string_view Value = Trim(Item.substr(Equals + 1));
        if (Key == "x" || Key == "y") {
            const std::optional<int> Side = WholeNumber<int>(Value, family::MaxSide);
            Readable = Side && *Side >= family::MinSide;
            (Key == "x" ? HaveX : HaveY) = true;
            (Key == "x" ? FWidth : FHeight) = Side.value_or(0);
        } else if (Key == "rule") {
            try {
                FRule = family::ParseRule(Value);
            } catch (const family::FamilyError&) {
                Readable = false;
            }
        } else {
            Readable = false;
        }
    }
    // The cells are still unread here; errors in them come out when Cells is called.
    if (Readable && HaveX && HaveY) return;
    try {
        // Called for its exception, which names the line and the fault; the pattern itself is
        // dropped. Should it accept the text after all, the header is still refused below, so this
        // path always ends in a throw.
        formats::ReadRle(FText);
    } catch (const family::FamilyError& Error) {
        throw EFileError(FName + ": " + Error.what());
    }
    throw EFileError(FName + ": the pattern's header cannot be read");
}

family::Grid TStartFile::Cells(const family::Rule& R)
{
    const std::vector<family::Rgb> Palette = family::PaletteFor(R);
    if (!FIsPng) {
        try {
            // R.States is the limit even when the header names a rule with another number of
            // states.
            formats::Pattern Read = formats::ReadRle(FText, R.States);
            FText = std::string();
            return std::move(Read.Cells);
        } catch (const family::FamilyError& Error) {
            throw EFileError(FName + ": " + Error.what());
        }
    }
    if (!FPng) throw Exception("The cells of a start are read once");
    TPngReading& Reading = *FPng;
    // Asked before the transformations are set up, because it decides which of them apply.
    const bool Indexed = png_get_color_type(Reading.Png, Reading.Info) == PNG_COLOR_TYPE_PALETTE;
    int Passes = 1;
    if (!SetUpSamples(Reading, Indexed, Passes)) Reading.Fail();
    const int Depth = png_get_bit_depth(Reading.Png, Reading.Info);
    const int Channels = png_get_channels(Reading.Png, Reading.Info);
    // The strides and buffer sizes below rest on this layout, so anything else is refused before a
    // row is read.
    if (Indexed ? (Depth != 8 || Channels != 1) : ((Depth != 8 && Depth != 16) || (Channels != 3 && Channels != 4)))
        throw EFileError(FName + " is a damaged PNG (unexpected sample layout)");
    const bool Wide = Depth == 16;
    // RGBA at 16 bits takes 4 * 2 = 8 bytes a pixel, so a row 100 wide is 800 bytes.
    const std::size_t PixelBytes = static_cast<std::size_t>(Channels) * (Wide ? 2 : 1);
    const std::size_t Line = static_cast<std::size_t>(FWidth) * PixelBytes;

    // A palette's entries are looked up once; samples through a table of the rule's colours.
    constexpr int Foreign = -1;
    // Both markers are negative, so they cannot be mistaken for a state and one test, State < 0,
    // finds either.
    constexpr int Translucent = -2;
    std::vector<int> StateOfIndex;
    std::vector<std::uint32_t> IndexColour;
    if (Indexed) {
        png_colorp Colours = nullptr;
        int ColourCount = 0;
        png_get_PLTE(Reading.Png, Reading.Info, &Colours, &ColourCount);
        png_bytep Alpha = nullptr;
        int AlphaCount = 0;
        png_get_tRNS(Reading.Png, Reading.Info, &Alpha, &AlphaCount, nullptr);
        // One entry for each value a byte can have: an index beyond the file's palette stays
        // Foreign and is refused when a pixel uses it.
        StateOfIndex.assign(256, Foreign);
        IndexColour.assign(256, 0);
        for (int K = 0; K < ColourCount; ++K) {
            const png_color C = Colours[K];
            IndexColour[static_cast<std::size_t>(K)] =
                static_cast<std::uint32_t>(C.red) << 16 | static_cast<std::uint32_t>(C.green) << 8 | C.blue;
            // The alpha list may be shorter than the palette; entries past its end are opaque. A
            // translucent or foreign entry matters only if some pixel uses it.
            if (K < AlphaCount && Alpha[K] != 255) {
                StateOfIndex[static_cast<std::size_t>(K)] = Translucent;
                continue;
            }
            for (std::size_t S = 0; S < Palette.size(); ++S)
                if (Palette[S] == family::Rgb{C.red, C.green, C.blue}) {
                    StateOfIndex[static_cast<std::size_t>(K)] = static_cast<int>(S);
                    break;
                }
        }
    }
    // 200 becomes 51400, or 0xC8C8. A 16-bit sample whose two bytes differ thus matches no colour
    // and is refused rather than rounded.
    const std::uint32_t Unit = Wide ? 257 : 1; // 16-bit samples are 8-bit values times 257
    std::unordered_map<std::uint64_t, int> StateOfColour;
    // Backwards, so that if two states share a colour the lower one is written last and wins, as
    // in the palette search above.
    for (std::size_t S = Palette.size(); S-- > 0;) {
        const std::uint64_t Key = static_cast<std::uint64_t>(Palette[S].Red * Unit) << 32 |
                                  static_cast<std::uint64_t>(Palette[S].Green * Unit) << 16 | Palette[S].Blue * Unit;
        StateOfColour[Key] = static_cast<int>(S);
    }

    family::Grid Cells(FWidth, FHeight);
    // Interlaced pictures come whole; the others a row at a time.
    const bool Whole = Passes > 1;
    // Rows point into this buffer, so it must not be resized while they are in use.
    std::vector<std::uint8_t> Samples(Line * (Whole ? static_cast<std::size_t>(FHeight) : 1));
    std::vector<png_bytep> Rows(Whole ? static_cast<std::size_t>(FHeight) : 1);
    for (std::size_t Y = 0; Y < Rows.size(); ++Y) Rows[Y] = Samples.data() + Y * Line;
    if (Whole && !ReadImage(Reading, Rows.data())) Reading.Fail();
    const auto SampleAt = [&](const std::uint8_t* P, int K) -> std::uint32_t {
        // PNG stores 16-bit samples high byte first.
        return Wide ? (static_cast<std::uint32_t>(P[2 * K]) << 8 | P[2 * K + 1]) : P[K];
    };
    const std::uint32_t Full = Wide ? 65535 : 255;
    for (int Y = 0; Y < FHeight; ++Y) {
        if (!Whole && !ReadRows(Reading, Rows.data(), 1)) Reading.Fail();
        const std::uint8_t* Row = Whole ? Rows[static_cast<std::size_t>(Y)] : Rows[0];
        std::uint8_t* Out = Cells.MutableRowData(Y);
        // Colour keys use 48 bits at most, so this value equals none of them and the first pixel
        // of a row is looked up. Neighbours of the same colour then reuse the answer without a
        // search.
        std::uint64_t LastKey = UINT64_MAX;
        int LastState = Foreign;
        for (int X = 0; X < FWidth; ++X) {
            const std::uint8_t* P = Row + static_cast<std::size_t>(X) * PixelBytes;
            int State;
            std::uint32_t Red, Green, Blue;
            if (Indexed) {
                State = StateOfIndex[*P];
                Red = IndexColour[*P] >> 16;
                Green = IndexColour[*P] >> 8 & 0xFF;
                Blue = IndexColour[*P] & 0xFF;
            } else {
                Red = SampleAt(P, 0);
                Green = SampleAt(P, 1);
                Blue = SampleAt(P, 2);
                const std::uint64_t Key = static_cast<std::uint64_t>(Red) << 32 | static_cast<std::uint64_t>(Green) << 16 | Blue;
                if (Key != LastKey) {
                    const auto Found = StateOfColour.find(Key);
                    LastKey = Key;
                    LastState = Found == StateOfColour.end() ? Foreign : Found->second;
                }
                // Alpha is not part of the key, so it is tested for each pixel and not remembered
                // with the colour. A pixel that is both translucent and foreign is reported as not
                // opaque.
                State = Channels == 4 && SampleAt(P, 3) != Full ? Translucent : LastState;
            }
            if (State < 0) {
                const std::string Where = FName + ": the pixel at column " + std::to_string(X) + ", row " + std::to_string(Y) + " is ";
                if (State == Translucent) throw EFileError(Where + "not opaque");
                throw EFileError(Where + ColourText(Red, Green, Blue, Wide) + ", not one of " + PaletteName(R.States));
            }
            Out[X] = static_cast<std::uint8_t>(State);
        }
    }
    // Done before the cells are handed out, so a file with a damaged tail yields none.
    if (!ReadEnd(Reading)) Reading.Fail();
    // Frees libpng's memory and makes a second call throw; the descriptor stays open until the
    // destructor.
    FPng.reset();
    return Cells;
}
