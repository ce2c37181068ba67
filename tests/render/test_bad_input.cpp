// SPDX-License-Identifier: MIT
// Every kind of bad input: exit code 2, one line on standard error naming the problem, nothing
// on standard output, and the directory exactly as it was, older outputs included.
#include "render_fixture.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Runs the program once for each row of a table of faulty command lines and checks how it refuses.
// SetUp fills a scratch directory with the start files, links and socket that the rows name, and
// WithDirectory puts that directory's path in place of "@" in both the arguments and the expected
// message. The test compares the directory before and after the run, so whatever a row needs has
// to be there before the program starts. A new case is a new row, plus a file in SetUp if it names
// one that is not made yet.
struct TBadInput {
    const char* Name;
    std::vector<std::string> Args; // "@" at the start of an argument stands for the scratch directory
    std::string Problem;           // what the message must say
};
// GoogleTest finds this function by argument-dependent lookup, so it has to stay in the namespace
// of TBadInput. Without it a failing case would be shown as the raw bytes of the struct.
void PrintTo(const TBadInput& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// Problem is searched for within the message, so a row may give just the part that sets its case
// apart. Limits are tried one step outside: 2147483648 for a threshold that ends at 2147483647, 17
// for a scale that ends at 16. In LongValueShortened the value has 301 characters and is quoted as
// its first 40, three dots and its last 37, which makes 80. In ScaleTooLargeForTheSize, 5000 x 10
// cells at scale 16 make 80000 x 160 pixels.
const TBadInput BadInputs[] = {
    {"UnknownOption", {"--colour", "red"}, "unknown option '--colour'"},
    {"SingleDashOption", {"-g", "5"}, "unknown option '-g'"},
    {"StrayArgument", {"--seed", "1", "extra"}, "unexpected argument 'extra'"},
    {"MissingValueAtTheEnd", {"--threshold"}, "--threshold needs a value"},
    {"OptionWhereAValueShouldBe", {"--png", "--stats", "@/run.csv"}, "--png needs a value"},
    {"EmptyFileName", {"--png", ""}, "--png needs a file name"},
    {"ValueForAFlag", {"--connect24=yes"}, "--connect24 takes no value"},
    {"GivenTwice", {"--seed", "1", "--seed", "2"}, "--seed is given twice"},
    {"ThresholdNotANumber", {"--threshold", "abc"}, "--threshold needs an integer from -2147483648 to 2147483647, not 'abc'"},
    {"ThresholdTooLarge", {"--threshold=2147483648"}, "not '2147483648'"},
    {"NegativeGenerations", {"--generations", "-5"}, "--generations needs a whole number from 0 to 2147483647, not '-5'"},
    {"GenerationsWithJunk", {"--generations", "12x"}, "not '12x'"},
    {"GenerationsOverflow", {"--generations", "99999999999999999999"}, "not '99999999999999999999'"},
    {"SeedTooLarge", {"--seed", "18446744073709551616"}, "--seed needs a whole number from 0 to 18446744073709551615"},
    {"NegativeSeed", {"--seed", "-1"}, "--seed needs a whole number"},
    {"ScaleZero", {"--scale", "0", "--png", "@/last.png"}, "--scale needs a whole number from 1 to 16, not '0'"},
    {"ScaleTooLarge", {"--scale", "17", "--png", "@/last.png"}, "not '17'"},
    {"EveryZero", {"--every", "0", "--gif", "@/run.gif"}, "--every needs a whole number from 1 to 2147483647, not '0'"},
    {"ControlCharactersStayEscaped", {"--seed", "1\n2\x1b[2J"}, "not '1\\x0A2\\x1B[2J'"},
    // A value of hundreds of characters is quoted by its start and its end.
    {"LongValueShortened",
     {"--threshold", std::string(300, '7') + "x"},
     "--threshold needs an integer from -2147483648 to 2147483647, not '" + std::string(40, '7') + "..." + std::string(36, '7') + "x'"},
    {"SeedAndPicture", {"--seed", "1", "--from", "@/start.png"}, "--seed and --from exclude each other"},
    {"EveryWithoutAnimation", {"--every", "5", "--png", "@/last.png"}, "--every needs --frames or --gif"},
    {"ScaleWithoutPicture", {"--scale", "2", "--stats", "@/run.csv"}, "--scale needs --png, --frames or --gif"},
    {"StartMissing", {"--from", "@/missing.png"}, "--from '@/missing.png' cannot be read: No such file or directory"},
    {"StartIsADirectory", {"--from", "@/sub"}, "--from '@/sub' is a directory"},
    {"StartNotAPng", {"--from", "@/text.png"}, "--from '@/text.png' is not a PNG file"},
    {"StartEmpty", {"--from", "@/empty.png"}, "--from '@/empty.png' is not a PNG file"},
    {"StartTruncated", {"--from", "@/truncated.png"}, "--from '@/truncated.png' is a damaged PNG"},
    {"StartWrongSize", {"--from", "@/narrow.png", "--size", "200x200"}, "--from '@/narrow.png' is 199 x 200 pixels, not 200 x 200"},
    {"StartForeignColour",
     {"--from", "@/foreign.png", "--png", "@/old.png"},
     "--from '@/foreign.png': the pixel at column 3, row 7 is #FF0001, not one of the five state colours"},
    {"StartTranslucent", {"--from", "@/translucent.png"}, "the pixel at column 0, row 0 is not opaque"},
    {"OutputInAMissingDirectory", {"--png", "@/nowhere/last.png"}, "cannot write --png '@/nowhere/last.png': No such file or directory"},
    {"OutputUnderAFile", {"--gif", "@/text.png/run.gif"}, "cannot write --gif '@/text.png/run.gif': Not a directory"},
    {"OutputIsADirectory", {"--png", "@/sub"}, "cannot write --png '@/sub': it is a directory"},
    // A pipe or a device is written directly (test_file_handling); a socket cannot be.
    {"OutputIsASocket", {"--stats", "@/socket"}, "cannot write --stats '@/socket': it is a socket"},
    {"OutputIsADirectoryThroughALink", {"--gif", "@/link-to-sub"}, "cannot write --gif '@/link-to-sub': it is a directory"},
    {"LinkLoop", {"--png", "@/loop"}, "cannot write --png '@/loop': Too many levels of symbolic links"},
    {"StandardOutputTwice", {"--png", "-", "--stats", "-"}, "--png and --stats both write to standard output ('-')"},
    // Every option is read before any is acted on: --help beside a bad one is no exception.
    {"HelpThenABadOption", {"--help", "--bogus"}, "unknown option '--bogus'"},
    {"ABadOptionThenHelp", {"--bogus", "--help"}, "unknown option '--bogus'"},
    {"VersionThenABadValue", {"--version", "--seed", "x"}, "--seed needs a whole number"},
    {"HelpWithABadCombination", {"-h", "--every", "3"}, "--every needs --frames or --gif"},
    {"OptionAfterTheEndOfOptions", {"--seed", "1", "--", "--png", "@/last.png"}, "unexpected argument '--png'"},
    {"FramesDirectoryMissing", {"--frames", "@/nowhere"}, "--frames '@/nowhere' is not an existing directory"},
    {"FramesDirectoryIsAFile", {"--frames", "@/text.png"}, "--frames '@/text.png' is not a directory"},
    {"TwoOutputsOneFile", {"--png", "@/same", "--stats", "@/sub/../same"}, "--png and --stats name the same file '@/same'"},
    {"OutputIsAFrame",
     {"--frames", "@/sub", "--every", "5", "--png", "@/sub/gen-000010.png"},
     "--png '@/sub/gen-000010.png' is one of the --frames pictures"},
    // The family's options.
    {"RuleMalformed", {"--rule", "1/3/3/NX", "--seed", "1"}, "--rule: neighbourhood 'NX' is not NM (Moore) or NN (von Neumann)"},
    {"RuleRangeTooLarge", {"--rule", "11/3/3/NM"}, "--rule: range '11' is not 1 to 10"},
    {"RuleTooFewParts", {"--rule", "1/3/NM"}, "--rule: rule '1/3/NM' is not R/T/C/NM or R/T/C/NN"},
    {"RuleStatesTooMany", {"--rule", "1/3/257/NM"}, "--rule: states '257' is not 2 to 256"},
    {"RuleUnknownName", {"--rule", "Spiral Galaxy"}, "--rule: unknown rule 'Spiral Galaxy'; known rules: 313, Amoeba,"},
    {"RuleEmpty", {"--rule", ""}, "--rule needs R/T/C/NM, R/T/C/NN or a rule's name, not ''"},
    {"RuleWithALineBreak", {"--rule", "a\nb"}, "not 'a\\x0Ab'"},
    {"RuleAndThreshold", {"--rule", "313", "--threshold", "2"}, "--rule and --threshold exclude each other"},
    {"RuleAndConnect24", {"--connect24", "--rule", "313"}, "--rule and --connect24 exclude each other"},
    {"CountUnknown", {"--count", "most"}, "--count needs at-least or exact, not 'most'"},
    {"CountAgainstTheRule", {"--count", "at-least", "--rule", "1/1/5/NM/exact"}, "--count and --rule '1/1/5/NM/exact' disagree"},
    {"CountAgainstTheGhRule", {"--count", "at-least", "--rule", "3/4/8/NM/gh/exact"}, "--count and --rule '3/4/8/NM/exact/gh' disagree"},
    {"CountAgainstTheNamedRule", {"--count", "exact", "--rule", "Maps/atleast/gh"}, "--count and --rule '2/3/5/NN/gh' disagree"},
    {"RuleModelTwice", {"--rule", "3/4/8/NM/gh/gh"}, "--rule: rule '3/4/8/NM/gh/gh' names its model twice"},
    {"RuleBadCountingBesideModel", {"--rule", "3/4/8/NM/gh/often"}, "--rule: counting 'often' is not exact or atleast"},
    {"RuleBadPartAfterName", {"--rule", "Maps/often"}, "--rule: counting 'often' is not exact or atleast"},
    {"SizeWithoutHeight", {"--size", "200"}, "--size needs WIDTHxHEIGHT, each from 1 to 16384 (200x200), not '200'"},
    {"SizeZero", {"--size", "0x5"}, "not '0x5'"},
    {"SizeTooLarge", {"--size", "16385x2"}, "not '16385x2'"},
    {"SizeWithBlanks", {"--size", "20 x 20"}, "not '20 x 20'"},
    {"SizeSigned", {"--size", "+20x20"}, "not '+20x20'"},
    {"ThreadsZero", {"--threads", "0"}, "--threads needs a whole number from 1 to 1024, not '0'"},
    {"ThreadsWord", {"--threads", "all"}, "not 'all'"},
    {"RleEmptyName", {"--rle", ""}, "--rle needs a file name"},
    {"RleAndStatsOnStandardOutput", {"--stats", "-", "--rle", "-"}, "--stats and --rle both write to standard output ('-')"},
    {"RleIsADirectory", {"--rle", "@/sub"}, "cannot write --rle '@/sub': it is a directory"},
    {"StartSizeAgainstSize", {"--from", "@/start.png", "--size", "100x100"}, "is 200 x 200 pixels, not 100 x 100 as --size says"},
    {"StartRuleAgainstRule", {"--from", "@/recorded.png", "--rule", "313"}, "has the rule 1/1/5/NM/exact, not 1/3/3/NM as given"},
    {"StartRuleAgainstThreshold", {"--from", "@/recorded.png", "--threshold", "2"}, "has the rule 1/1/5/NM/exact, not 1/2/5/NM/exact"},
    {"StartInAnotherRulesColours", {"--from", "@/start.png", "--rule", "313"}, "is #FFC896, not one of the rule's 3 state colours"},
    {"StartPatternMalformed", {"--from", "@/bad.rle"}, "--from '@/bad.rle': pattern, line 2:"},
    {"StartPatternStateTooHigh", {"--from", "@/high.rle"}, "--from '@/high.rle': "},
    {"StartPatternWithoutHeader", {"--from", "@/headless.rle"}, "--from '@/headless.rle': pattern, line"},
    {"StartRecordDamaged", {"--from", "@/damaged-record.png"}, "its zorvella:generation 'soon' is not a generation number"},
    {"ScaleTooLargeForTheSize", {"--size", "5000x10", "--scale", "16", "--png", "@/last.png"}, "--scale 16 makes pictures of 80000 x 160"},
    // The outputs that could be written are abandoned with the one that cannot.
    {"LastOutputFails",
     {"--seed", "1", "--png", "@/last.png", "--stats", "@/run.csv", "--frames", "@/sub", "--gif", "@/nowhere/run.gif"},
     "cannot write --gif"},
};

// Replaces "@" wherever it stands, since messages have it in the middle: with the directory
// /tmp/d, "--from '@/sub' is a directory" becomes "--from '/tmp/d/sub' is a directory". A text
// without "@" comes back unchanged.
std::string WithDirectory(const std::string& Text, const std::string& Dir)
{
    std::string Result = Text;
    // The search goes on behind the inserted path, so an "@" in the directory's own name is not
    // replaced again, which would never end.
    for (std::size_t At = Result.find('@'); At != std::string::npos; At = Result.find('@', At + Dir.size())) Result.replace(At, 1, Dir);
    return Result;
}

// GoogleTest builds a new fixture for each row, so a case starts from its own scratch directory
// and cannot see what another one left behind.
class BadInput : public ::testing::TestWithParam<TBadInput> {
protected:
    // Makes the same set of files for every row, whichever of them the row names. The helpers are
    // void because ASSERT_ macros return from the function they stand in. A fatal failure there
    // ends the helper and not SetUp, but GoogleTest then skips the test body.
    void SetUp() override
    {
        const TRgbImage Start = ImageOf(SeededGrid(11));
        WritePng(Dir / "start.png", Start);
        // A copy of the good picture with one pixel changed, so that the colour is the one thing
        // wrong with it.
        TRgbImage Foreign = Start;
        // A pixel takes 3 bytes and a row 200 pixels, so column 3 of row 7 starts at byte 3 * 1403
        // = 4209. The three bytes make #FF0001; the row StartForeignColour expects this column,
        // row and colour in the message, so they change together.
        Foreign.Rgb[3 * (7 * 200 + 3)] = 0xFF;
        Foreign.Rgb[3 * (7 * 200 + 3) + 1] = 0x00;
        Foreign.Rgb[3 * (7 * 200 + 3) + 2] = 0x01;
        WritePng(Dir / "foreign.png", Foreign);
        TRgbImage Narrow{199, 200, {}};
        // Takes 597 of the 600 bytes of a row, which is 199 pixels, and so drops the last column.
        // The height stays 200, so the message can complain about the width alone.
        for (int Y = 0; Y < 200; ++Y) Narrow.Rgb.insert(Narrow.Rgb.end(), Start.Rgb.begin() + Y * 600, Start.Rgb.begin() + Y * 600 + 597);
        WritePng(Dir / "narrow.png", Narrow);
        WriteTranslucent(Dir / "translucent.png");
        const std::string Whole = ReadBytes(Dir / "start.png");
        // The first half still begins with the PNG signature, so the file has to be reported as a
        // damaged PNG, unlike text.png and empty.png, which are to be called no PNG at all.
        WriteBytes(Dir / "truncated.png", Whole.substr(0, Whole.size() / 2));
        WriteBytes(Dir / "text.png", "this is text, not a picture\n");
        WriteBytes(Dir / "empty.png", "");
        // The content need not be a picture: the file is named as an output in StartForeignColour,
        // and the comparison of the directory shows whether a refused run touched it.
        WriteBytes(Dir / "old.png", "an older picture");
        WriteBytes(Dir / "bad.rle", "x = 3, y = 2\n3A$Z!\n");
        // The rule has 3 states, 0 to 2. In the pattern format A is state 1, B is 2 and C is 3, so
        // the first cell is one too high.
        WriteBytes(Dir / "high.rle", "x = 3, y = 1, rule = 1/1/3/NM\nCAA!\n");
        WriteBytes(Dir / "headless.rle", "3A!\n");
        WriteRecorded(Dir / "recorded.png", "1/1/5/NM/exact", "7");
        // Differs from recorded.png in the generation alone, so the refusal must come from that
        // text and not from the rule.
        WriteRecorded(Dir / "damaged-record.png", "1/1/5/NM/exact", "soon");
        fs::create_directory(Dir / "sub");
        // The target is relative and is resolved from the directory the link lies in, so it leads
        // to Dir / "sub" wherever the tests are started.
        fs::create_directory_symlink("sub", Dir / "link-to-sub");
        // The link names itself, so following it fails with ELOOP, whose text the row LinkLoop
        // expects.
        fs::create_symlink("loop", Dir / "loop");
        MakeSocket(Dir / "socket");
    }

    static void WriteTranslucent(const fs::path& Path);
    static void WriteRecorded(const fs::path& Path, const char* Rule, const char* Generation);
    static void MakeSocket(const fs::path& Path);

    TScratch Dir;
};

// The start picture with an alpha channel and its first pixel half transparent.
void BadInput::WriteTranslucent(const fs::path& Path)
{
    const TRgbImage Start = ImageOf(SeededGrid(11));
    std::vector<std::uint8_t> Rgba;
    // Goes from 3 bytes a pixel to 4, with alpha 255, which is opaque.
    for (std::size_t P = 0; P < Start.Rgb.size(); P += 3) Rgba.insert(Rgba.end(), {Start.Rgb[P], Start.Rgb[P + 1], Start.Rgb[P + 2], 255});
    // Byte 3 is the alpha of the pixel at column 0, row 0, the place the expected message names.
    Rgba[3] = 128;
    png_image Png;
    // libpng's simplified interface wants the struct zeroed and its version set before the first
    // call.
    std::memset(&Png, 0, sizeof Png);
    Png.version = PNG_IMAGE_VERSION;
    Png.width = 200;
    Png.height = 200;
    Png.format = PNG_FORMAT_RGBA;
    // The first 0 asks for no conversion to 8 bits, the second is the row stride and means rows
    // without padding, here 800 bytes each.
    ASSERT_TRUE(png_image_write_to_file(&Png, Path.c_str(), 0, Rgba.data(), 0, nullptr)) << Png.message;
}

// The start picture with the text chunks of a run: its rule and generation.
void BadInput::WriteRecorded(const fs::path& Path, const char* Rule, const char* Generation)
{
    const TRgbImage Start = ImageOf(SeededGrid(11));
    std::FILE* File = std::fopen(Path.c_str(), "wb");
    ASSERT_NE(File, nullptr);
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    png_init_io(Png, File);
    png_set_IHDR(Png, Info, 200, 200, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // png_text takes pointers to non-const characters, so the texts are kept in strings whose
    // data() can be handed over. They have to live until png_set_text has been called.
    std::string Keys[2] = {"zorvella:rule", "zorvella:generation"};
    std::string Values[2] = {Rule, Generation};
    // Zeroed, so that the fields the loop leaves alone hold no stray values.
    png_text Texts[2] = {};
    for (int K = 0; K < 2; ++K) {
        Texts[K].compression = PNG_TEXT_COMPRESSION_NONE;
        Texts[K].key = Keys[K].data();
        Texts[K].text = Values[K].data();
        Texts[K].text_length = Values[K].size();
    }
    // Has to come before png_write_info, which writes the text chunks it finds in Info ahead of
    // the pixels.
    png_set_text(Png, Info, Texts, 2);
    png_write_info(Png, Info);
    // A row is 200 pixels of 3 bytes, hence the step of 600.
    for (int Y = 0; Y < 200; ++Y) png_write_row(Png, Start.Rgb.data() + static_cast<std::size_t>(Y) * 600);
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    // Closed after png_write_end, since the last chunk may still be in the stream's buffer until
    // then.
    std::fclose(File);
}

// Leaves a socket file that nobody listens on: bind creates the entry in the file system, and
// closing the descriptor does not remove it.
void BadInput::MakeSocket(const fs::path& Path)
{
    const int Fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(Fd, 0);
    sockaddr_un Address = {};
    Address.sun_family = AF_UNIX;
    // sun_path is a short fixed array. The strict comparison leaves room for the ending zero,
    // which the copy below takes along with its + 1.
    ASSERT_LT(Path.string().size(), sizeof Address.sun_path);
    std::memcpy(Address.sun_path, Path.c_str(), Path.string().size() + 1);
    // EXPECT_ and not ASSERT_, so that a failed bind still reaches close.
    EXPECT_EQ(bind(Fd, reinterpret_cast<const sockaddr*>(&Address), sizeof Address), 0) << std::strerror(errno);
    close(Fd);
}

TEST_P(BadInput, ExitsWithTwoAndOneLineAndLeavesEverythingAsItWas)
{
    const TBadInput& Case = GetParam();
    std::vector<std::string> Args;
    for (const std::string& Arg : Case.Args) Args.push_back(WithDirectory(Arg, Dir.Path().string()));
    // Taken after SetUp has made the files and before the program starts, so any later difference
    // is the program's doing. Its captured output lies in the scratch directory of TRunningRender
    // and not in this one.
    const auto Before = Snapshot(Dir.Path());

    const TProgramResult Result = RunRender(Args);
    EXPECT_EQ(Result.ExitCode, 2);
    EXPECT_EQ(Result.Out, "");
    // rfind with position 0 finds the text at the very start or not at all, so this asks whether
    // the message begins with the program's name.
    EXPECT_EQ(Result.Err.rfind("zorvella-render: ", 0), 0u) << Result.Err;
    // One line break in all, together with the next check that it is the last character, means
    // exactly one complete line.
    EXPECT_EQ(std::count(Result.Err.begin(), Result.Err.end(), '\n'), 1) << Result.Err;
    EXPECT_EQ(Result.Err.back(), '\n');
    // The message quotes the path as it was given, so the expected text goes through the same
    // replacement as the arguments.
    EXPECT_NE(Result.Err.find(WithDirectory(Case.Problem, Dir.Path().string())), std::string::npos) << Result.Err;
    EXPECT_EQ(Snapshot(Dir.Path()), Before);
}

// The names become the ends of the test names, so they have to be unique and made of letters,
// digits and underscores. The name UnknownOption gives a test ending in "/UnknownOption", which a
// filter can pick out.
INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::ValuesIn(BadInputs), [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace
