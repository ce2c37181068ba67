// SPDX-License-Identifier: MIT
// Runs of the whole family through the program: rules, sizes, threads, the run a picture records
// and continues, and the pattern format, checked against the family's definition run here.
#include "render_fixture.h"

#include "family/definition.h"
#include "family/named_rules.h"
#include "family/palette.h"
#include "family/seed.h"
#include "formats/rle.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

namespace {

// The header, the palette and the text chunks of a PNG, read with libpng directly.
struct TPngFacts {
    // -1 is no PNG colour type, so a picture that could not be opened fails a comparison with a
    // real type.
    int ColourType = -1;
    // The depth in the file, not that of Indices, whose pixels have been unpacked to a byte.
    int BitDepth = 0;
    int Width = 0;
    int Height = 0;
    // In the pictures the tests read, the position in the palette is the state: entry 2 is the
    // colour of state 2.
    std::vector<std::array<std::uint8_t, 3>> Palette;
    std::map<std::string, std::string> Texts;
    // Row after row without padding, Width * Height in all; stays empty if the picture is not
    // indexed.
    std::vector<std::uint8_t> Indices; // a byte a pixel
};

// Reads the header, palette and texts first and the pixels of an indexed picture last. A file that
// cannot be opened or decoded adds a failure to the running test and gives back the facts gathered
// so far, so a caller needs no check of its own to have the test fail.
TPngFacts ReadPngFacts(const fs::path& Path)
{
    TPngFacts Facts;
    std::FILE* File = std::fopen(Path.c_str(), "rb");
    if (File == nullptr) {
        ADD_FAILURE() << Path << " cannot be opened";
        return Facts;
    }
    png_structp Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    // On an error libpng jumps back to this point, so it has to be set before the first call that
    // reads. The branch then frees what the normal way out would have freed.
    if (setjmp(png_jmpbuf(Png))) {
        ADD_FAILURE() << Path << " is not a PNG libpng reads";
        png_destroy_read_struct(&Png, &Info, nullptr);
        std::fclose(File);
        return Facts;
    }
    png_init_io(Png, File);
    png_read_info(Png, Info);
    // These facts are asked for before png_read_update_info below, which makes Info describe the
    // unpacked rows; after it the depth of a 4-bit picture would read as 8.
    Facts.ColourType = png_get_color_type(Png, Info);
    Facts.BitDepth = png_get_bit_depth(Png, Info);
    Facts.Width = static_cast<int>(png_get_image_width(Png, Info));
    Facts.Height = static_cast<int>(png_get_image_height(Png, Info));
    png_colorp Colours = nullptr;
    int Count = 0;
    if (png_get_PLTE(Png, Info, &Colours, &Count) != 0)
        for (int K = 0; K < Count; ++K) Facts.Palette.push_back({Colours[K].red, Colours[K].green, Colours[K].blue});
    png_textp Texts = nullptr;
    // png_read_info stops where the pixels start, so the texts found are those written ahead of
    // them.
    const int TextCount = png_get_text(Png, Info, &Texts, nullptr);
    // A keyword that occurs twice keeps its last text.
    for (int K = 0; K < TextCount; ++K) Facts.Texts[Texts[K].key] = std::string(Texts[K].text, Texts[K].text_length);
    if (Facts.ColourType == PNG_COLOR_TYPE_PALETTE) {
        // Spreads pixels of 1, 2 or 4 bits to a byte each. A row of 90 pixels at 4 bits is 45
        // bytes in the file and 90 here, which is what the size of Indices counts on.
        png_set_packing(Png);
        png_read_update_info(Png, Info);
        Facts.Indices.resize(static_cast<std::size_t>(Facts.Width) * Facts.Height);
        // png_read_image takes a pointer for each row; they lead into Indices, so the rows land
        // there one behind the other.
        std::vector<png_bytep> Rows(static_cast<std::size_t>(Facts.Height));
        for (int Y = 0; Y < Facts.Height; ++Y)
            Rows[static_cast<std::size_t>(Y)] = Facts.Indices.data() + static_cast<std::size_t>(Y) * Facts.Width;
        png_read_image(Png, Rows.data());
    }
    png_destroy_read_struct(&Png, &Info, nullptr);
    std::fclose(File);
    return Facts;
}

// Takes palette indices as cell states, so it is meant for an indexed picture. From an RGB one
// Indices is empty and no cell would be copied.
family::Grid GridOf(const TPngFacts& Facts)
{
    family::Grid G(Facts.Width, Facts.Height);
    std::copy(Facts.Indices.begin(), Facts.Indices.end(), G.MutableCells().begin());
    return G;
}

// The reference the program is measured against: plain steps of the family's definition. The grid
// is passed by value, so the caller's start is left as it was, and 0 generations give it back
// unchanged.
family::Grid Defined(const family::Rule& R, family::Grid G, int Generations)
{
    family::Grid Next(G.Width(), G.Height());
    for (int I = 0; I < Generations; ++I) {
        family::DefinitionStep(R, G, Next);
        // After the swap G is the newest generation and Next is the grid to be overwritten.
        std::swap(G, Next);
    }
    return G;
}

// directory_iterator promises no order; a set of bare names makes two directories comparable.
// Subdirectories are listed by name and not entered.
std::set<std::string> NamesIn(const fs::path& Dir)
{
    std::set<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Dir)) Names.insert(Entry.path().filename().string());
    return Names;
}

// For runs that must succeed. A failure shows what the program wrote to standard error, and the
// test goes on to its next check.
TProgramResult Ok(const std::vector<std::string>& Args)
{
    TProgramResult Result = RunRender(Args);
    EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
    return Result;
}

// A rule of the family on a grid that is not square, against the definition cell by cell; the
// picture is indexed in the rule's colours and records the run.
TEST(FamilyRun, ARuleOnAnyGridIsTheDefinitionAndThePictureRecordsIt)
{
    const TScratch Dir;
    const family::Rule R = family::RuleNamed("Cyclic Spirals");
    Ok({"--rule", "cyclic spirals", "--size", "90x50", "--seed", "9", "--generations", "30", "--png", Dir / "last.png"});
    // The same width, height, number of states and seed as on the command line, so both sides
    // start from the same cells.
    family::Grid Start(90, 50);
    family::SeedNoise(Start, R.States, 9);
    const family::Grid Expected = Defined(R, Start, 30);
    // If generation 29 equalled generation 30, a program that ran one step too few would pass the
    // comparison below.
    ASSERT_NE(Expected, Defined(R, Start, 29)) << "the rule must still be changing the grid";

    const TPngFacts Facts = ReadPngFacts(Dir / "last.png");
    EXPECT_EQ(Facts.ColourType, PNG_COLOR_TYPE_PALETTE);
    // Eight states need indices 0 to 7, which is 3 bits; PNG has depths of 1, 2, 4 and 8, so 4 is
    // the smallest that fits.
    EXPECT_EQ(Facts.BitDepth, 4) << "8 states take 4 bits";
    const std::vector<family::Rgb> Colours = family::PaletteFor(R);
    // ASSERT_, because the loop below indexes both lists by the same number.
    ASSERT_EQ(Facts.Palette.size(), Colours.size());
    for (std::size_t S = 0; S < Colours.size(); ++S)
        EXPECT_EQ(Facts.Palette[S], (std::array<std::uint8_t, 3>{Colours[S].Red, Colours[S].Green, Colours[S].Blue})) << S;
    EXPECT_EQ(GridOf(Facts), Expected);
    // The whole map is compared, so an extra text fails as well as a missing or wrong one.
    EXPECT_EQ(Facts.Texts,
              (std::map<std::string, std::string>{
                  {"zorvella:rule", "3/5/8/NM"}, {"zorvella:count", "at-least"}, {"zorvella:generation", "30"}, {"zorvella:seed", "9"}}));
}

TEST(FamilyRun, TheDefaultRuleIsTheWindowsAndCountingCanBeChosen)
{
    const TScratch Dir;
    // With 0 generations the start itself is written; what is checked here is the recorded rule,
    // and no steps are needed for that.
    Ok({"--seed", "4", "--generations", "0", "--png", Dir / "start.png"});
    EXPECT_EQ(ReadPngFacts(Dir / "start.png").Texts.at("zorvella:rule"), "1/1/5/NM/exact");
    // --connect24 shows up as range 2 and --threshold as the second number; the 5 states and the
    // exact counting stay as in the default.
    Ok({"--seed", "4", "--connect24", "--threshold", "3", "--generations", "0", "--png", Dir / "ring.png"});
    EXPECT_EQ(ReadPngFacts(Dir / "ring.png").Texts.at("zorvella:rule"), "2/3/5/NM/exact");
    // Counting at least is the form without a suffix, so "/exact" disappears from the record.
    Ok({"--seed", "4", "--count", "at-least", "--generations", "0", "--png", Dir / "least.png"});
    EXPECT_EQ(ReadPngFacts(Dir / "least.png").Texts.at("zorvella:rule"), "1/1/5/NM");
    // The neighbourhood is given in small letters and recorded in capitals, and the counting from
    // --count joins the rule.
    Ok({"--seed", "4", "--rule", "2/4/3/nn", "--count", "exact", "--generations", "0", "--png", Dir / "exact.png"});
    const TPngFacts Exact = ReadPngFacts(Dir / "exact.png");
    EXPECT_EQ(Exact.Texts.at("zorvella:rule"), "2/4/3/NN/exact");
    EXPECT_EQ(Exact.Texts.at("zorvella:count"), "exact");
    // Three states need indices 0 to 2, which fit in 2 bits.
    EXPECT_EQ(Exact.BitDepth, 2);
}

// Greenberg-Hastings from the command line: the definition's cells, and the model in every
// record of the rule (the PNG's text, the pattern's header), whether the counting comes in the
// rule or from --count.
TEST(FamilyRun, AGreenbergHastingsRuleRunsAndIsRecorded)
{
    const TScratch Dir;
    // Recorded is the one spelling the program writes, whatever the order and case on the command
    // line: "nm/GH/exact" is recorded as "NM/exact/gh".
    struct TCase {
        std::vector<std::string> Rule;
        const char* Recorded;
        const char* Count;
    };
    for (const TCase& Case :
         {TCase{{"--rule", "3/4/8/NM/gh"}, "3/4/8/NM/gh", "at-least"}, TCase{{"--rule", "3/4/8/nm/GH/exact"}, "3/4/8/NM/exact/gh", "exact"},
          TCase{{"--rule", "3/4/8/NM/gh", "--count", "exact"}, "3/4/8/NM/exact/gh", "exact"},
          TCase{{"--rule", "cyclic spirals/gh"}, "3/5/8/NM/gh", "at-least"}}) {
        std::vector<std::string> Args = Case.Rule;
        Args.insert(Args.end(),
                    {"--size", "45x31", "--seed", "6", "--generations", "12", "--png", Dir / "last.png", "--rle", Dir / "last.rle"});
        Ok(Args);
        // The reference rule is parsed from the expected record and not from the arguments, so the
        // cells and the record are held to the same rule.
        const family::Rule R = family::ParseRule(Case.Recorded);
        family::Grid Start(45, 31);
        family::SeedNoise(Start, R.States, 6);
        const TPngFacts Facts = ReadPngFacts(Dir / "last.png");
        EXPECT_EQ(GridOf(Facts), Defined(R, Start, 12)) << Case.Recorded;
        EXPECT_EQ(Facts.Texts.at("zorvella:rule"), Case.Recorded);
        EXPECT_EQ(Facts.Texts.at("zorvella:count"), Case.Count);
        const std::string Pattern = ReadBytes(Dir / "last.rle");
        // The comparison includes the line break, so nothing may follow the rule in the header
        // line.
        EXPECT_EQ(Pattern.rfind("x = 45, y = 31, rule = " + std::string(Case.Recorded) + "\n", 0), 0u) << Pattern.substr(0, 60);
        EXPECT_EQ(formats::ReadRle(Pattern).HeaderRule, std::optional<family::Rule>(R));
    }
}

// Every thread count gives the same files, byte for byte.
TEST(FamilyRun, EveryThreadCountWritesTheSameBytes)
{
    const TScratch Dir;
    std::string First;
    // Neither 3 nor 8 divides the 170 rows, so these teams cannot share the rows evenly.
    for (const char* Threads : {"1", "3", "8"}) {
        const std::string Name = std::string("t") + Threads;
        Ok({"--rule", "2/5/8/NM", "--size", "300x170", "--seed", "2", "--generations", "25", "--threads", Threads, "--png",
            Dir / (Name + ".png"), "--stats", Dir / (Name + ".csv"), "--gif", Dir / (Name + ".gif"), "--every", "5"});
        const std::string All = ReadBytes(Dir / (Name + ".png")) + ReadBytes(Dir / (Name + ".csv")) + ReadBytes(Dir / (Name + ".gif"));
        // The run with one thread comes first and becomes the measure for the others; its own
        // comparison below holds by itself.
        if (First.empty()) First = All;
        EXPECT_EQ(All, First) << Threads << " threads";
    }
}

// Without --threads the engine tries teams on the first generations; the files stay those of one
// thread, on a grid whose GIF is written beside the generations and on one whose GIF is not.
TEST(FamilyRun, TheDefaultTeamWritesTheBytesOfOneThread)
{
    const TScratch Dir;
    for (const char* Size : {"300x170", "400x400"}) {
        std::string Files[2];
        // Index 0 is the run with --threads 1, index 1 the one without the option; the arguments
        // are otherwise alike except for the file names.
        for (int Default = 0; Default < 2; ++Default) {
            const std::string Name = std::string(Size) + (Default ? "-default" : "-one");
            std::vector<std::string> Arguments = {"--rule",        "2/5/8/NM",
                                                  "--size",        Size,
                                                  "--seed",        "3",
                                                  "--generations", "60",
                                                  "--png",         Dir / (Name + ".png"),
                                                  "--stats",       Dir / (Name + ".csv"),
                                                  "--gif",         Dir / (Name + ".gif"),
                                                  "--every",       "4"};
            if (!Default) Arguments.insert(Arguments.end(), {"--threads", "1"});
            Ok(Arguments);
            Files[Default] = ReadBytes(Dir / (Name + ".png")) + ReadBytes(Dir / (Name + ".csv")) + ReadBytes(Dir / (Name + ".gif"));
        }
        EXPECT_EQ(Files[1], Files[0]) << Size;
    }
}

// The line break at the end of the text adds no empty line, so the size of the result is the
// number of written lines.
std::vector<std::string> Lines(const std::string& Text)
{
    std::vector<std::string> Result;
    std::istringstream In(Text);
    for (std::string Line; std::getline(In, Line);) Result.push_back(Line);
    return Result;
}

TEST(FamilyRun, StatsHaveAColumnAState)
{
    const TScratch Dir;
    Ok({"--rule", "1/1/14/NN", "--size", "40x30", "--seed", "1", "--generations", "3", "--stats", Dir / "run.csv"});
    const std::vector<std::string> Rows = Lines(ReadBytes(Dir / "run.csv"));
    // A header and the generations 0 to 3: the start has a row too, so 3 generations make 4 rows.
    // ASSERT_, since Rows[0] is read next.
    ASSERT_EQ(Rows.size(), 5u);
    std::string Header = "generation";
    for (int S = 0; S < 14; ++S) Header += ",state" + std::to_string(S);
    EXPECT_EQ(Rows[0], Header + ",changed");
    for (std::size_t G = 1; G < Rows.size(); ++G) {
        std::istringstream Fields(Rows[G]);
        std::vector<long> Values;
        for (std::string Field; std::getline(Fields, Field, ',');) Values.push_back(std::stol(Field));
        // The generation, 14 states and the changed cells make 16 fields; the sum below relies on
        // these positions.
        ASSERT_EQ(Values.size(), 16u);
        EXPECT_EQ(Values[0], static_cast<long>(G - 1));
        long Sum = 0;
        // Fields 1 to 14 are the states; field 15, the changed cells, is left out of the sum.
        for (std::size_t S = 1; S <= 14; ++S) Sum += Values[S];
        // Each cell is in one state, so the counts add up to 40 * 30 = 1200 cells in any
        // generation.
        EXPECT_EQ(Sum, 1200) << Rows[G];
    }
}

// Two halves of a run, the second from the first's picture, write the whole run's files: the
// same frames, the same last picture, and the two CSV files one after the other are its counts.
TEST(FamilyRun, TwoHalfRunsWriteTheFilesOfTheWholeRun)
{
    // Half is a multiple of Every in each case, so the generation where the run is split is itself
    // a frame: with 30 and 10 the frames are 0, 10, 20, 30 and on to 60.
    struct TCase {
        std::vector<std::string> Rule;
        int Half;
        int Every;
    };
    for (const TCase& Case : {TCase{{}, 30, 10}, TCase{{"--rule", "Perfect Spirals", "--size", "64x48"}, 25, 5},
                              TCase{{"--rule", "3/4/8/NM/gh", "--size", "64x48"}, 20, 5},
                              TCase{{"--rule", "1/2/5/NN/exact/gh", "--size", "37x23", "--threads", "3"}, 15, 3}}) {
        const TScratch Dir;
        for (const char* Sub : {"whole", "halves"}) fs::create_directory(Dir.Path() / Sub);
        const auto Run = [&](std::vector<std::string> Args) {
            // The case's options go to the seeded runs alone. The run that starts from first.png
            // gets no rule and no size, so it has to take both from the picture. Args must not be
            // empty, as its first entry is read.
            if (Args[0] == "--seed") Args.insert(Args.end(), Case.Rule.begin(), Case.Rule.end());
            Ok(Args);
        };
        const std::string Every = std::to_string(Case.Every);
        Run({"--seed", "12", "--generations", std::to_string(2 * Case.Half), "--every", Every, "--frames", Dir / "whole", "--stats",
             Dir / "whole.csv", "--png", Dir / "whole.png"});
        Run({"--seed", "12", "--generations", std::to_string(Case.Half), "--every", Every, "--frames", Dir / "halves", "--stats",
             Dir / "first.csv", "--png", Dir / "first.png"});
        // Writes its frames into the directory the first half used, so that the two halves
        // together can be held against the whole run.
        Run({"--from", Dir / "first.png", "--generations", std::to_string(Case.Half), "--every", Every, "--frames", Dir / "halves",
             "--stats", Dir / "second.csv", "--png", Dir / "second.png"});

        // For the joined files to match, the second may repeat neither the header nor the row of
        // the generation the first one ended with.
        EXPECT_EQ(ReadBytes(Dir / "first.csv") + ReadBytes(Dir / "second.csv"), ReadBytes(Dir / "whole.csv"));
        // Equal bytes include the texts, so the seed, which the second half was not given, has to
        // come along from first.png.
        EXPECT_EQ(ReadBytes(Dir / "second.png"), ReadBytes(Dir / "whole.png"));
        EXPECT_EQ(ReadPngFacts(Dir / "second.png").Texts.at("zorvella:generation"), std::to_string(2 * Case.Half));
        const std::set<std::string> Frames = NamesIn(Dir.Path() / "whole");
        // Counts the start as well: 60 generations with a frame every 10 make 60 / 10 + 1 = 7
        // pictures.
        EXPECT_EQ(Frames.size(), static_cast<std::size_t>(2 * Case.Half / Case.Every + 1));
        // The names are compared first, so the loop finds a partner for each frame and no extra
        // frame goes unnoticed.
        EXPECT_EQ(NamesIn(Dir.Path() / "halves"), Frames);
        for (const std::string& Name : Frames)
            EXPECT_EQ(ReadBytes(Dir.Path() / "halves" / Name), ReadBytes(Dir.Path() / "whole" / Name)) << Name;
    }
}

// A start picture may be indexed or RGB, in the rule's colours; a given rule must be its own.
TEST(FamilyRun, AStartInTheRulesColoursOfAnySize)
{
    const TScratch Dir;
    Ok({"--rule", "313", "--size", "33x21", "--seed", "5", "--generations", "7", "--png", Dir / "indexed.png"});
    // The same cells as an RGB picture without text: the rule has to be given.
    const TPngFacts Facts = ReadPngFacts(Dir / "indexed.png");
    TRgbImage Rgb{Facts.Width, Facts.Height, {}};
    // Looks each state up in the palette, which turns an index of one byte into the three bytes of
    // its colour.
    for (const std::uint8_t S : Facts.Indices) Rgb.Rgb.insert(Rgb.Rgb.end(), Facts.Palette[S].begin(), Facts.Palette[S].end());
    WritePng(Dir / "rgb.png", Rgb);
    // The rule is given here by its numbers and in the first run by its name, 313; both must mean
    // the same rule.
    Ok({"--from", Dir / "rgb.png", "--rule", "1/3/3/NM", "--generations", "4", "--png", Dir / "from-rgb.png"});
    Ok({"--from", Dir / "indexed.png", "--generations", "4", "--png", Dir / "from-indexed.png"});
    // The cells in Facts are those of generation 7, so four more steps from them are what both
    // continued runs must show.
    const family::Grid Expected = Defined(family::RuleNamed("313"), GridOf(Facts), 4);
    EXPECT_EQ(GridOf(ReadPngFacts(Dir / "from-rgb.png")), Expected);
    EXPECT_EQ(GridOf(ReadPngFacts(Dir / "from-indexed.png")), Expected);
    EXPECT_EQ(ReadPngFacts(Dir / "from-rgb.png").Texts.at("zorvella:generation"), "4") << "a picture without a record starts at 0";
}

TEST(FamilyRun, ThePatternIsWrittenAndReadBack)
{
    const TScratch Dir;
    Ok({"--rule", "Fossil Debris", "--size", "50x20", "--seed", "3", "--generations", "10", "--rle", Dir / "last.rle", "--png",
        Dir / "last.png"});
    const std::string Pattern = ReadBytes(Dir / "last.rle");
    // Fossil Debris counts at least, so the header has no suffix behind the neighbourhood.
    EXPECT_EQ(Pattern.rfind("x = 50, y = 20, rule = 2/9/4/NM\n", 0), 0u) << Pattern.substr(0, 60);
    const formats::Pattern Read = formats::ReadRle(Pattern);
    // The pattern and the picture come from the same run, so reading either has to give the same
    // cells.
    EXPECT_EQ(Read.Cells, GridOf(ReadPngFacts(Dir / "last.png")));

    // The pattern's rule comes along; it has no generation, so a run from it counts from 0.
    Ok({"--from", Dir / "last.rle", "--generations", "5", "--png", Dir / "on.png"});
    // The reference starts from the cells read out of the pattern, so it does not depend on the
    // ten generations before it.
    EXPECT_EQ(GridOf(ReadPngFacts(Dir / "on.png")), Defined(family::RuleNamed("Fossil Debris"), Read.Cells, 5));
    EXPECT_EQ(ReadPngFacts(Dir / "on.png").Texts.at("zorvella:generation"), "5");
    // Told by its content: a pattern by any name.
    fs::copy_file(Dir / "last.rle", Dir / "pattern.txt");
    Ok({"--from", Dir / "pattern.txt", "--generations", "5", "--png", Dir / "txt.png"});
    // Whole files are compared, so the name of the start file may leave no trace in the picture.
    EXPECT_EQ(ReadBytes(Dir / "txt.png"), ReadBytes(Dir / "on.png"));
}

// A size that does not fit under an address-space limit is refused with the figures, before
// anything is written. (The sanitizers reserve more address space than any such limit allows.)
TEST(FamilyRun, ASizeThatDoesNotFitIsRefusedWithTheFigures)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit and AddressSanitizer do not go together";
#else
    const TScratch Dir;
    // The limit is in KiB, so 300000 is about 293 MiB. The grid has 16384 * 16384 cells, which is
    // 256 MiB at a byte a cell and twice that for two generations. The limit is set in the shell
    // that popen starts and does not touch the test process; exec puts the program in the shell's
    // place, so pclose reports the program's own status. The pipe carries standard output, hence
    // the redirection that adds the message.
    const std::string Command = "ulimit -v 300000 && exec '" + std::string(ZORVELLA_RENDER_PROGRAM) +
                                "' --size 16384x16384 --seed 1 --png '" + (Dir / "big.png") + "' 2>&1";
    std::FILE* Pipe = popen(Command.c_str(), "r");
    ASSERT_NE(Pipe, nullptr);
    std::string Out;
    char Buffer[512];
    // Reads to the end of the output before pclose, so the program is never left waiting on a full
    // pipe.
    for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Out.append(Buffer, N);
    const int Status = pclose(Pipe);
    // A program killed for lack of memory would end by a signal; the first half of the condition
    // tells that from an orderly exit with 2.
    EXPECT_TRUE(WIFEXITED(Status) && WEXITSTATUS(Status) == 2) << Status << " " << Out;
    EXPECT_NE(Out.find("zorvella-render: a 16384 x 16384 run of 1/1/5/NM/exact needs "), std::string::npos) << Out;
    EXPECT_NE(Out.find(" MiB of memory, and "), std::string::npos) << Out;
    EXPECT_EQ(std::count(Out.begin(), Out.end(), '\n'), 1) << Out;
    // big.png must not exist, not even empty or under another name.
    EXPECT_TRUE(NamesIn(Dir.Path()).empty());
#endif
}

} // namespace
