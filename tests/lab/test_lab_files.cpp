// SPDX-License-Identifier: MIT
// The lab's files against the companion's: a run repeated or continued by zorvella-render gives
// the lab's pictures byte for byte, files round-trip, and a bad file changes nothing.

#include "family/named_rules.h"
#include "formats/output_set.h"
#include "formats/png_io.h"
#include "lab/model/frames_export.h"
#include "lab/model/gif_export.h"
#include "lab/model/lab_model.h"
#include "lab_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using lab::LabError;
using lab::LabModel;
using labtest::ReadBytes;
using labtest::RunRender;
using labtest::Scratch;
using labtest::WriteBytes;
using ::testing::HasSubstr;

// Every model below is built from these options; the bad-file test alone adds a memory figure to
// them.
lab::ModelOptions Options()
{
    lab::ModelOptions O;
    O.Threads = 2;
    return O;
}

// One run from a seed, given as plain values so that the same numbers can drive both the model and
// the companion's command line.
struct RunCase {
    std::string Name;
    std::string Rule; // the companion's notation
    int Width;
    int Height;
    // All 64 bits count: the ManyStates case uses 18446744073709551615, the largest value there
    // is, which a detour through a signed or narrower type would change.
    std::uint64_t Seed;
    int Generations;
};

// The fixture holds no state. Each test makes its own scratch directory and model, so the cases
// can run in any order.
class LabMatchesCompanion : public ::testing::TestWithParam<RunCase> {};

// "Copy as command line" gives a command whose picture is the lab's own, byte for byte.
TEST_P(LabMatchesCompanion, CommandRepeatsTheRun)
{
    const RunCase& Case = GetParam();
    Scratch Dir;
    LabModel Model(family::ParseRule(Case.Rule), Options());
    Model.NewRandom(Case.Width, Case.Height, Case.Seed);
    // The run is split in two so that the result is shown not to depend on how the steps are
    // grouped. The second call takes the remainder, which keeps odd counts whole: 25 generations
    // become 12 and 13.
    Model.Step(Case.Generations / 2);
    Model.Step(Case.Generations - Case.Generations / 2);
    Model.SavePng(Dir / "lab.png");

    const lab::CommandLine Command = Model.CommandFor(Dir / "render.png");
    // An empty Reason means that the model could give a command. The assertion stops the test
    // here, since otherwise there would be no arguments worth running.
    ASSERT_EQ(Command.Reason, "");
    const labtest::ProgramResult Result = RunRender(Command.Arguments);
    ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
    EXPECT_EQ(ReadBytes(Dir / "lab.png"), ReadBytes(Dir / "render.png"));
}

// The census saved as CSV is the companion's --stats of the same run.
TEST_P(LabMatchesCompanion, CensusIsTheCompanionsStats)
{
    const RunCase& Case = GetParam();
    Scratch Dir;
    LabModel Model(family::ParseRule(Case.Rule), Options());
    Model.NewRandom(Case.Width, Case.Height, Case.Seed);
    // The census has to run on across separate Step calls without a gap or a repeated row. The
    // split is uneven: 25 generations become 8 and then 17.
    Model.Step(Case.Generations / 3);
    Model.Step(Case.Generations - Case.Generations / 3);
    Model.SaveCsv(Dir / "lab.csv");
    const std::string Size = std::to_string(Case.Width) + "x" + std::to_string(Case.Height);
    ASSERT_EQ(RunRender({"--rule", Case.Rule, "--size", Size, "--seed", std::to_string(Case.Seed), "--generations",
                         std::to_string(Case.Generations), "--stats", Dir / "render.csv"})
                  .ExitCode,
              0);
    EXPECT_EQ(ReadBytes(Dir / "lab.csv"), ReadBytes(Dir / "render.csv"));
}

// A picture of the companion's opened in the lab continues its run: the lab's next generations
// are those the companion continues with.
TEST_P(LabMatchesCompanion, ContinuesTheCompanionsPicture)
{
    const RunCase& Case = GetParam();
    Scratch Dir;
    const std::string Size = std::to_string(Case.Width) + "x" + std::to_string(Case.Height);
    ASSERT_EQ(RunRender({"--rule", Case.Rule, "--size", Size, "--seed", std::to_string(Case.Seed), "--generations",
                         std::to_string(Case.Generations), "--png", Dir / "start.png"})
                  .ExitCode,
              0);
    // No rule, size or seed is passed here, so the companion takes what it needs from start.png,
    // just as the model does below.
    ASSERT_EQ(
        RunRender({"--from", Dir / "start.png", "--generations", "7", "--png", Dir / "render.png", "--rle", Dir / "render.rle"}).ExitCode,
        0);

    // The starting rule is a placeholder. Open has to replace it with the one recorded in the
    // picture, which the next checks confirm.
    LabModel Model(family::RuleNamed("313"), Options());
    Model.Open(Dir / "start.png");
    EXPECT_EQ(Model.Rule(), family::ParseRule(Case.Rule));
    EXPECT_EQ(Model.Generation(), Case.Generations);
    // RecordedSeed is optional, and an empty one compares unequal to any number, so this also
    // checks that a seed was recorded at all.
    EXPECT_EQ(Model.RecordedSeed(), Case.Seed);
    Model.Step(7);
    Model.SavePng(Dir / "lab.png");
    Model.SaveRle(Dir / "lab.rle");
    EXPECT_EQ(ReadBytes(Dir / "lab.png"), ReadBytes(Dir / "render.png"));
    EXPECT_EQ(ReadBytes(Dir / "lab.rle"), ReadBytes(Dir / "render.rle"));

    // And the command for the continued run says the same.
    const lab::CommandLine Command = Model.CommandFor(Dir / "again.png");
    // The model's cells now come from an opened file plus seven generations. Whatever start the
    // command chooses, it has to arrive at that same later picture, record included.
    ASSERT_EQ(Command.Reason, "");
    ASSERT_EQ(RunRender(Command.Arguments).ExitCode, 0);
    EXPECT_EQ(ReadBytes(Dir / "lab.png"), ReadBytes(Dir / "again.png"));
}

// The third number of a rule is its count of states, here from 2 to 14. The grids are square,
// wide, tall and a single row, so a mix-up of width and height or a fault at the edges shows up as
// differing bytes.
INSTANTIATE_TEST_SUITE_P(Cases, LabMatchesCompanion,
                         ::testing::Values(RunCase{"WindowRule", "1/1/5/NM/exact", 200, 200, 42, 30},
                                           RunCase{"CyclicSpirals", "3/5/8/NM", 97, 61, 5, 40},
                                           RunCase{"TwoStates", "3/10/2/NN", 64, 64, 3, 9},
                                           RunCase{"ManyStates", "1/1/14/NN", 33, 80, 18446744073709551615u, 25},
                                           RunCase{"OneRow", "2/2/6/NN", 150, 1, 8, 12}),
                         [](const auto& Info) { return Info.param.Name; });

TEST(LabFiles, RlePatternContinuesUnderItsHeadersRule)
{
    Scratch Dir;
    // In RLE a dot is state 0, A is 1, B is 2 and C is 3; a number repeats what follows it and $
    // ends a row. The rows therefore begin 0 1 1 1, then 1 0 2, then 3 3 0 1 1 1, and the rest of
    // the 9 x 7 grid is state 0.
    WriteBytes(Dir / "glider.rle", "#C a start\nx = 9, y = 7, rule = 1/3/4/NM\n.3A$A.B$2C.3A$!\n");
    // The companion is told the rule outright, while the model below has to find the same one in
    // the pattern's header.
    ASSERT_EQ(RunRender({"--from", Dir / "glider.rle", "--rule", "1/3/4/NM", "--generations", "3", "--png", Dir / "render.png"}).ExitCode,
              0);

    LabModel Model(family::RuleNamed("Cyclic Spirals"), Options());
    Model.Open(Dir / "glider.rle");
    EXPECT_EQ(family::FormatRule(Model.Rule()), "1/3/4/NM");
    EXPECT_EQ(Model.Width(), 9);
    // The third row opens with 2C, so its first cell is in state 3.
    EXPECT_EQ(Model.Cells().At(2, 0), 3);
    Model.Step(3);
    Model.SavePng(Dir / "lab.png");
    EXPECT_EQ(ReadBytes(Dir / "lab.png"), ReadBytes(Dir / "render.png"));
    const lab::CommandLine Command = Model.CommandFor(Dir / "again.png");
    ASSERT_EQ(Command.Reason, "");
    EXPECT_THAT(Command.Arguments, ::testing::Contains("--rule"));
    ASSERT_EQ(RunRender(Command.Arguments).ExitCode, 0);
    EXPECT_EQ(ReadBytes(Dir / "lab.png"), ReadBytes(Dir / "again.png"));
}

TEST(LabFiles, PatternWithoutARuleTakesTheCurrentOne)
{
    Scratch Dir;
    // The header names no rule. G is the seventh letter and so state 7, which makes the first row
    // 7 7 7 and the second 7 0 0.
    WriteBytes(Dir / "plain.rle", "x = 3, y = 2\n3G$G!\n");
    LabModel Model(family::RuleNamed("CCA"), Options());
    Model.Open(Dir / "plain.rle");
    EXPECT_EQ(Model.Rule(), family::RuleNamed("CCA"));
    EXPECT_EQ(Model.Cells().At(0, 2), 7);
    EXPECT_EQ(Model.Generation(), 0);
}

// Edit asks for a fill after the steps, so that the cells are no longer the seed's; Png chooses
// between the two file formats.
struct RoundTripCase {
    std::string Name;
    std::string Rule;
    bool Edit;
    bool Png;
};

class LabRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(LabRoundTrip, ReopensWhatItSaved)
{
    const RoundTripCase& Case = GetParam();
    Scratch Dir;
    LabModel Model(family::ParseRule(Case.Rule), Options());
    Model.NewRandom(71, 33, 9);
    Model.Step(4);
    // The corners are (row, column) and both are included: rows 3 to 10 and columns 3 to 20, 144
    // cells in all. States - 1 is the highest state the rule has.
    if (Case.Edit) Model.FillRectangle({3, 3}, {10, 20}, family::ParseRule(Case.Rule).States - 1);
    const std::string Name = Dir / (Case.Png ? "saved.png" : "saved.rle");
    if (Case.Png)
        Model.SavePng(Name);
    else
        Model.SaveRle(Name);

    // This second model starts from another rule and shares nothing with the first, so whatever
    // agrees below has come through the file.
    LabModel Other(family::RuleNamed("313"), Options());
    Other.Open(Name);
    EXPECT_TRUE(Other.Cells() == Model.Cells());
    EXPECT_EQ(Other.Rule(), Model.Rule());
    // A picture records the generation, and the seed while the cells are the seed's.
    EXPECT_EQ(Other.Generation(), Case.Png ? 4 : 0);
    // An edited picture must not carry seed 9, because running from that seed would no longer give
    // these cells.
    EXPECT_EQ(Other.RecordedSeed(), Case.Png && !Case.Edit ? std::optional<std::uint64_t>(9) : std::nullopt);
}

// The 200-state case checks that high state numbers survive as a picture's colour indices, and the
// exact rules that the suffix is kept in both formats.
INSTANTIATE_TEST_SUITE_P(Cases, LabRoundTrip,
                         ::testing::Values(RoundTripCase{"PngSpirals", "3/5/8/NM", false, true},
                                           RoundTripCase{"PngEditedExact", "1/1/5/NM/exact", true, true},
                                           RoundTripCase{"PngManyStates", "1/1/200/NN", false, true},
                                           RoundTripCase{"RleSpirals", "3/5/8/NM", false, false},
                                           RoundTripCase{"RleEdited", "2/2/6/NN/exact", true, false}),
                         [](const auto& Info) { return Info.param.Name; });

// Writes Cells as an indexed PNG in Colours, recording Rule, as another program might.
void WritePicture(const std::string& Path, int Width, int Height, const std::vector<family::Rgb>& Colours, const family::Rule& Rule)
{
    // Cell (R, C) gets colour (R + C) mod the number of colours, so a grid with enough cells uses
    // every entry. Colours must not be empty, as its size is the divisor.
    family::Grid Cells(Width, Height);
    for (int R = 0; R < Height; ++R)
        for (int C = 0; C < Width; ++C) Cells.Set(R, C, static_cast<std::uint8_t>((R + C) % static_cast<int>(Colours.size())));
    // The order matters: Add gives the writer its destination, the picture is written there, and
    // Place then puts it at Path. The record holds generation 0 and no seed.
    TOutputSet Set;
    TPngWriter(1).Write(Set.Add("PNG", Path, false), Cells, Colours, {Rule, 0, std::nullopt});
    Set.Place();
}

struct BadFileCase {
    std::string Name;
    // May also write nothing, as the Missing case does, or make a directory in place of a file.
    std::function<void(const std::string&)> Make; // writes the file at the path given
    std::string Message;
    // Since 0 stands for plenty, a case cannot ask for a model with no memory at all.
    std::uint64_t Available = 0; // memory the model is told of; 0: plenty
};

class LabBadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(LabBadFile, IsRefusedByNameAndChangesNothing)
{
    const BadFileCase& Case = GetParam();
    Scratch Dir;
    const std::string Path = Dir / "input";
    Case.Make(Path);
    lab::ModelOptions O = Options();
    // The lambda refers to Case, which is the test's own parameter and outlives the model. With 0
    // the options stay as they were.
    if (Case.Available != 0) O.Available = [&] { return std::optional<std::uint64_t>(Case.Available); };
    LabModel Model(family::RuleNamed("Cyclic Spirals"), O);
    // Gives the model a generation, a revision and an undo entry of its own, so that an Open which
    // got halfway before failing would show in the checks at the end.
    Model.Step(3);
    // A copy, not a reference: a reference could follow the model's cells and then compare them
    // with themselves.
    const family::Grid Before = Model.Cells();
    const std::uint64_t Revision = Model.Revision();
    // Caught by hand because two things are checked in one message. Any other type of exception
    // passes through and fails the test.
    try {
        Model.Open(Path);
        ADD_FAILURE() << "opened";
    } catch (const LabError& Error) {
        EXPECT_THAT(Error.what(), HasSubstr(Case.Message));
        EXPECT_THAT(Error.what(), ::testing::StartsWith("'" + Path + "'"));
    }
    EXPECT_EQ(Model.Revision(), Revision);
    EXPECT_TRUE(Model.Cells() == Before);
    EXPECT_EQ(Model.Generation(), 3);
    // The undo entry on top is still that of Step, so the refused Open added none.
    EXPECT_EQ(Model.UndoName(), "Generations");
}

// The sizes and patterns each break one rule. 4000 x 4000 is 16 million cells against the 1u << 20
// bytes the model is told of, printed as 1.0 MiB. In AD! the D is state 4, while a rule of three
// states ends at 2. The last pattern lacks the closing exclamation mark.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabBadFile,
    ::testing::Values(
        BadFileCase{"NotAPicture", [](const std::string& P) { WriteBytes(P, "hello, world\n"); }, "is not a PNG file or an RLE pattern"},
        BadFileCase{"Missing", [](const std::string&) {}, "cannot be read"},
        BadFileCase{"Directory", [](const std::string& P) { labtest::fs::create_directory(P); }, "is a directory"},
        BadFileCase{"TruncatedPng",
                    [](const std::string& P) {
                        // A sound picture is written first and then cut to 60 bytes. PNG's
                        // signature and header chunk take the first 33, so the file is still
                        // recognised as a PNG and fails only further on.
                        WritePicture(P, 20, 20, family::PaletteFor(5), family::WindowRule(1, false));
                        WriteBytes(P, ReadBytes(P).substr(0, 60));
                    },
                    "damaged PNG"},
        BadFileCase{"TooLargeASide", [](const std::string& P) { WriteBytes(P, labtest::PngHeaderOnly(20000, 10)); }, "a side is at most"},
        BadFileCase{"TooLargeForMemory", [](const std::string& P) { WriteBytes(P, labtest::PngHeaderOnly(4000, 4000)); },
                    "of memory, and 1.0 MiB are available", 1u << 20},
        BadFileCase{"ColoursOfNoRule",
                    [](const std::string& P) {
                        // Five colours that are made up, in a picture that is otherwise well
                        // formed: the colours themselves have to be the reason for the refusal.
                        WritePicture(P, 8, 8, {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {13, 14, 15}}, family::WindowRule(1, false));
                    },
                    "not one of"},
        BadFileCase{"PatternStateOutOfRange", [](const std::string& P) { WriteBytes(P, "x = 2, y = 1, rule = 1/3/3/NM\nAD!\n"); }, "state"},
        BadFileCase{"PatternUnclosed", [](const std::string& P) { WriteBytes(P, "x = 2, y = 1, rule = 1/3/3/NM\nAA\n"); }, "!"}),
    [](const auto& Info) { return Info.param.Name; });

TEST(LabFiles, CensusFollowsEditsAndRuleChanges)
{
    Scratch Dir;
    LabModel Model(family::RuleNamed("313"), Options());
    Model.NewRandom(10, 4, 2);
    Model.Step(2);
    // On a grid 10 wide and 4 high, the corners (0, 0) and (3, 9) take in all 40 cells.
    Model.FillRectangle({0, 0}, {3, 9}, 1); // every cell in state 1
    // The rule changes in the middle of the run, and the header below has six state columns: the
    // census is laid out for the rule in force when it is saved.
    Model.SetRule(family::RuleNamed("Boiling"));
    Model.Step();
    Model.SaveCsv(Dir / "census.csv");
    const std::string Text = ReadBytes(Dir / "census.csv");
    EXPECT_THAT(Text, ::testing::StartsWith("generation,state0,state1,state2,state3,state4,state5,changed\n0,"));
    // Generation 2 recounted: all 40 cells in state 1, the cells changed still the step's.
    EXPECT_THAT(Text, ::testing::ContainsRegex("\n2,0,40,0,0,0,0,[0-9]+\n3,"));
    // One header line and generations 0 to 3. A sixth line would mean that the edit had added a
    // second row for generation 2 instead of recounting the first.
    EXPECT_EQ(std::count(Text.begin(), Text.end(), '\n'), 5);
}

// Covers two saves that cannot succeed, one into a directory that does not exist and one onto a
// directory, and then a save that replaces an older file through a link.
TEST(LabFiles, FailedSaveKeepsTheOlderFileWhole)
{
    Scratch Dir;
    LabModel Model(family::RuleNamed("Cyclic Spirals"), Options());
    EXPECT_THAT([&] { Model.SavePng(Dir / "no-such-dir/x.png"); }, ::testing::ThrowsMessage<LabError>(HasSubstr("cannot write PNG")));
    EXPECT_THAT([&] { Model.SaveRle(Dir.Path().string()); }, ::testing::ThrowsMessage<LabError>(HasSubstr("cannot write RLE")));

    // A link is written through; the file at its end is replaced whole.
    WriteBytes(Dir / "older.png", "older");
    // The link's target is relative, so it resolves in the link's own directory, which is the
    // scratch one.
    labtest::fs::create_symlink("older.png", Dir / "link.png");
    Model.SavePng(Dir / "link.png");
    EXPECT_TRUE(labtest::fs::is_symlink(Dir / "link.png"));
    EXPECT_THAT(ReadBytes(Dir / "older.png"), ::testing::StartsWith("\x89PNG"));
    // A temporary is taken to be a file whose name starts with a dot, so a change to how
    // temporaries are named has to be followed here.
    for (const auto& Entry : labtest::fs::directory_iterator(Dir.Path()))
        EXPECT_THAT(Entry.path().filename().string(), ::testing::Not(::testing::StartsWith("."))) << "a temporary left behind";
}

} // namespace

namespace {

// Serves both the GIF and the frames tests. Generations counts what the export adds after the
// model's current state, not the model's own age.
struct GifCase {
    std::string Name;
    std::string Rule;
    int Width;
    int Height;
    int Generations;
};

class LabGifExport : public ::testing::TestWithParam<GifCase> {};

// The export is the companion's GIF continued from a picture of the same state.
TEST_P(LabGifExport, IsTheCompanionsContinuation)
{
    const GifCase& Case = GetParam();
    Scratch Dir;
    LabModel Model(family::ParseRule(Case.Rule), Options());
    Model.NewRandom(Case.Width, Case.Height, 31);
    Model.Step(6);
    Model.SavePng(Dir / "state.png");
    lab::GifExport Export(Model, Dir / "lab.gif", Case.Generations);
    // Cancel carries the request in and Done the progress out. Both are atomic because another
    // thread may use them while Run is working, as the frames test does.
    std::atomic<bool> Cancel{false};
    std::atomic<int> Done{0};
    ASSERT_TRUE(Export.Run(Cancel, Done));
    EXPECT_EQ(Done.load(), Case.Generations);
    // The export went on from generation 6 without moving the model, so it has to advance cells of
    // its own.
    EXPECT_EQ(Model.Generation(), 6);
    ASSERT_EQ(
        RunRender({"--from", Dir / "state.png", "--generations", std::to_string(Case.Generations), "--gif", Dir / "render.gif"}).ExitCode,
        0);
    EXPECT_EQ(ReadBytes(Dir / "lab.gif"), ReadBytes(Dir / "render.gif"));
}

// With no generations Run still succeeds, and the file must still match the one the companion
// writes for a count of 0.
INSTANTIATE_TEST_SUITE_P(Cases, LabGifExport,
                         ::testing::Values(GifCase{"Spirals", "3/5/8/NM", 90, 70, 12}, GifCase{"ManyStates", "1/1/200/NN", 40, 30, 5},
                                           GifCase{"None", "1/1/5/NM/exact", 20, 20, 0}),
                         [](const auto& Info) { return Info.param.Name; });

TEST(LabGifExport, CancelledLeavesNothingAndAnOlderFileWhole)
{
    Scratch Dir;
    WriteBytes(Dir / "older.gif", "older");
    LabModel Model(family::RuleNamed("Cyclic Spirals"), Options());
    // Set before Run starts, so the export has to notice it before the first generation; Done
    // stays at 0.
    std::atomic<bool> Cancel{true};
    std::atomic<int> Done{0};
    {
        // The inner block ends the export's life before the directory is looked at, so whatever
        // its destructor clears away is gone by then.
        lab::GifExport Export(Model, Dir / "older.gif", 50);
        EXPECT_FALSE(Export.Run(Cancel, Done));
    }
    EXPECT_EQ(Done.load(), 0);
    EXPECT_EQ(ReadBytes(Dir / "older.gif"), "older");
    std::size_t Entries = 0;
    for ([[maybe_unused]] const auto& Entry : labtest::fs::directory_iterator(Dir.Path())) ++Entries;
    // The older file is the one entry allowed, which rules out a leftover temporary under any
    // name.
    EXPECT_EQ(Entries, 1u);
    // The refusal comes from the constructor, so a bad path is known before any generation is
    // computed.
    EXPECT_THAT([&] { lab::GifExport(Model, Dir / "missing/x.gif", 5); },
                ::testing::ThrowsMessage<LabError>(HasSubstr("cannot write GIF")));
}

class LabFramesExport : public ::testing::TestWithParam<GifCase> {};

// Maps each name in Dir to its contents, without descending into subdirectories. The map is sorted
// by name, so two directories compare equal whatever order they are listed in, and a difference in
// either name or bytes shows.
std::map<std::string, std::string> FilesIn(const labtest::fs::path& Dir)
{
    std::map<std::string, std::string> Files;
    for (const auto& Entry : labtest::fs::directory_iterator(Dir)) Files[Entry.path().filename().string()] = ReadBytes(Entry.path());
    return Files;
}

// The frames are the companion's --frames continued from a picture of the same state, names,
// records and bytes.
TEST_P(LabFramesExport, AreTheCompanionsContinuation)
{
    const GifCase& Case = GetParam();
    Scratch Dir;
    // The directory is made beforehand because FramesExport refuses one that does not exist.
    labtest::fs::create_directory(Dir / "lab");
    labtest::fs::create_directory(Dir / "render");
    LabModel Model(family::ParseRule(Case.Rule), Options());
    Model.NewRandom(Case.Width, Case.Height, 31);
    Model.Step(6);
    Model.SavePng(Dir / "state.png");
    lab::FramesExport Export(Model, Dir / "lab", Case.Generations);
    std::atomic<bool> Cancel{false};
    std::atomic<int> Done{0};
    ASSERT_TRUE(Export.Run(Cancel, Done));
    EXPECT_EQ(Done.load(), Case.Generations);
    EXPECT_EQ(Model.Generation(), 6);
    ASSERT_EQ(
        RunRender({"--from", Dir / "state.png", "--generations", std::to_string(Case.Generations), "--frames", Dir / "render"}).ExitCode,
        0);
    const auto Frames = FilesIn(Dir / "lab");
    EXPECT_EQ(Frames.size(), static_cast<std::size_t>(Case.Generations));
    // With no generations the map is empty and begin() must not be dereferenced.
    if (Case.Generations > 0) {
        // The model stands at generation 6, so the first frame is 7: the current state gets no
        // frame. Names are padded to six digits, which makes the first in sorted order the
        // earliest.
        EXPECT_EQ(Frames.begin()->first, "gen-000007.png");
    }
    EXPECT_EQ(Frames, FilesIn(Dir / "render"));
}

INSTANTIATE_TEST_SUITE_P(Cases, LabFramesExport,
                         ::testing::Values(GifCase{"Spirals", "3/5/8/NM", 90, 70, 12}, GifCase{"ManyStates", "1/1/200/NN", 40, 30, 5},
                                           GifCase{"None", "1/1/5/NM/exact", 20, 20, 0}),
                         [](const auto& Info) { return Info.param.Name; });

TEST(LabFramesExport, CancelledLeavesOnlyTheOlderFilesAndABadDirectoryIsRefused)
{
    Scratch Dir;
    // The model starts at generation 0, so this is the very name its first frame would take. A
    // cancelled export must not have replaced it.
    WriteBytes(Dir / "gen-000001.png", "older");
    LabModel Model(family::RuleNamed("Cyclic Spirals"), Options());
    std::atomic<bool> Cancel{false};
    std::atomic<int> Done{0};
    {
        // A million generations, so that the run is still going when the other thread cancels it.
        lab::FramesExport Export(Model, Dir.Path().string(), 1000000);
        // Waits for three finished generations, so that the cancellation arrives when there are
        // frames to remove. The thread ends only once Run has reported that many.
        std::thread Stopper([&] {
            while (Done.load() < 3) std::this_thread::yield();
            Cancel = true;
        });
        EXPECT_FALSE(Export.Run(Cancel, Done));
        // Joined inside the block, since destroying a std::thread that is still joinable ends the
        // program.
        Stopper.join();
    }
    // At least three, not exactly three: more generations may finish between the count being read
    // and Cancel being seen.
    EXPECT_GE(Done.load(), 3);
    // The frames finished before the cancellation are gone too, and the older file has its old
    // contents.
    EXPECT_EQ(FilesIn(Dir.Path()), (std::map<std::string, std::string>{{"gen-000001.png", "older"}}));
    EXPECT_THAT([&] { lab::FramesExport(Model, Dir / "missing", 5); },
                ::testing::ThrowsMessage<LabError>(HasSubstr("not an existing directory")));
    // The path exists but is a file, which gets a different message from the missing path above.
    EXPECT_THAT([&] { lab::FramesExport(Model, Dir / "gen-000001.png", 5); },
                ::testing::ThrowsMessage<LabError>(HasSubstr("not a directory")));
}

} // namespace
