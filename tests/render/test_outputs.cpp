// SPDX-License-Identifier: MIT
// The program run as a user runs it, its outputs read back with libpng and giflib, and held
// against the core run in the test itself.
#include "render_fixture.h"

#include "automaton/generation.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include <signal.h>

namespace {

// Each unequal pair adds 1, so the result runs from 0 for equal grids to GridSize squared. The
// tests use it both to prove that a run changed something and as the expected value of the CSV's
// last column.
int CellsDiffering(const TGrid& A, const TGrid& B)
{
    int Count = 0;
    for (int R = 0; R < GridSize; ++R)
        for (int C = 0; C < GridSize; ++C) Count += A[R][C] != B[R][C];
    return Count;
}

// Empty when the pictures agree, else where they first differ.
std::string Difference(const TRgbImage& Actual, const TRgbImage& Expected)
{
    // The sizes must be compared first: the loops below are bounded by Actual alone and would ask
    // a smaller Expected for pixels it does not have.
    if (Actual.Width != Expected.Width || Actual.Height != Expected.Height)
        return std::to_string(Actual.Width) + " x " + std::to_string(Actual.Height) + " pixels, not " + std::to_string(Expected.Width) +
               " x " + std::to_string(Expected.Height);
    // Rows are the outer loop, so the difference reported is the topmost one, and the leftmost
    // within its row: x 9, y 0 is found before x 0, y 1.
    for (int Y = 0; Y < Actual.Height; ++Y)
        for (int X = 0; X < Actual.Width; ++X)
            if (Actual.At(X, Y) != Expected.At(X, Y)) return "first difference at x " + std::to_string(X) + ", y " + std::to_string(Y);
    return "";
}

// Lists one level only and keeps the last part of each path, so a subdirectory shows up as a plain
// name such as "frames". The set makes the unspecified order of directory_iterator irrelevant.
std::set<std::string> NamesIn(const fs::path& Dir)
{
    std::set<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Dir)) Names.insert(Entry.path().filename().string());
    return Names;
}

// One parameter set for FromPicture. Name becomes part of the GoogleTest test name, so it must be
// unique among the cases and hold only letters, digits and underscores.
struct TRuleCase {
    const char* Name;
    std::int32_t Threshold;
    bool Connect24;
    int Generations;
    int Scale;
};
// GoogleTest finds this by argument-dependent lookup when it prints a parameter; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const TRuleCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

class FromPicture : public ::testing::TestWithParam<TRuleCase> {};

// The two cases differ in every setting, so a program that ignored one of the options would fail
// at least one of them.
const TRuleCase RuleCases[] = {{"Ring8", 1, false, 40, 1}, {"Ring24Scaled", 3, true, 25, 3}};
INSTANTIATE_TEST_SUITE_P(Rules, FromPicture, ::testing::ValuesIn(RuleCases), [](const auto& Info) { return std::string(Info.param.Name); });

// The expected grid comes from ComputeGenerationCellByCell, whereas the other tests here step the
// reference with ComputeGeneration. Start is handed over as a picture, so reading a picture is
// tested along with the rule.
TEST_P(FromPicture, TheLastPictureIsTheDefinitionRunCellByCell)
{
    const TRuleCase& Case = GetParam();
    const TScratch Dir;
    const TGrid Start = SeededGrid(77);
    WritePng(Dir / "start.png", ImageOf(Start));
    std::vector<std::string> Args = {"--from",        Dir / "start.png",
                                     "--threshold",   std::to_string(Case.Threshold),
                                     "--generations", std::to_string(Case.Generations),
                                     "--scale",       std::to_string(Case.Scale),
                                     "--png",         Dir / "last.png"};
    // The option is a bare switch without a value, so it is either added or left out.
    if (Case.Connect24) Args.push_back("--connect24");
    const TProgramResult Result = RunRender(Args);
    ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
    EXPECT_EQ(Result.Err, "") << "a run from a picture has no seed to print";

    const TReference Reference = RunCore(Start, Case.Threshold, Case.Connect24, Case.Generations, &ComputeGenerationCellByCell);
    const TGrid& Last = Reference.Generations.back();
    // If the rule left the grid nearly as it was, a program that merely copied its input would
    // pass the comparison below.
    ASSERT_GT(CellsDiffering(Last, Start), 4000) << "the rule must have changed the grid for the test to mean anything";
    // Index 0 holds the start, so size() - 2 is the generation before the last: 39 when 40 were
    // asked for. As the two differ, stopping one generation early would be noticed.
    ASSERT_GT(CellsDiffering(Last, Reference.Generations[Reference.Generations.size() - 2]), 100) << "and still be changing it";
    EXPECT_EQ(Difference(ReadPng(Dir / "last.png"), ImageOf(Last, Case.Scale)), "");
}

TEST(Seed, TheSameSeedGivesTheSameBytesAndTheCoresSeededRun)
{
    const TScratch Dir;
    // The lambda returns a string, and GoogleTest's ASSERT macros work only in functions returning
    // void, so its checks are EXPECTs.
    const auto Run = [&](const std::string& Seed, const std::string& Name) {
        const TProgramResult Result = RunRender({"--seed", Seed, "--generations", "60", "--png", Dir / Name});
        EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
        EXPECT_EQ(Result.Err, "") << "a given seed is not printed";
        return ReadBytes(Dir / Name);
    };
    const std::string First = Run("42", "a.png");
    EXPECT_EQ(Run("42", "b.png"), First);
    // Guards against a seed that is accepted but ignored, which would satisfy the equality above.
    EXPECT_NE(Run("43", "c.png"), First);

    // The command line names neither a threshold nor --connect24, so this also pins the program's
    // defaults: threshold 1 and the smaller neighbourhood.
    const TReference Reference = RunCore(SeededGrid(42), 1, false, 60, &ComputeGeneration);
    EXPECT_EQ(StatesOf(ReadPng(Dir / "a.png")), Reference.Generations.back());
}

TEST(Seed, WithoutOneTheClocksSeedIsPrintedAndRepeatsTheRun)
{
    const TScratch Dir;
    const TProgramResult Clocked = RunRender({"--generations", "30", "--png", Dir / "clocked.png"});
    ASSERT_EQ(Clocked.ExitCode, 0) << Clocked.Err;
    const std::string Prefix = "seed: ";
    // rfind with position 0 can match only at the very start, which makes this a starts-with test.
    ASSERT_EQ(Clocked.Err.rfind(Prefix, 0), 0u) << Clocked.Err;
    // The final 1 drops the newline: "seed: 42\n" has 9 characters and the prefix 6, which leaves
    // 2, "42". With nothing after the prefix the length wraps to npos and Seed is empty, and the
    // next check then fails for want of the newline.
    const std::string Seed = Clocked.Err.substr(Prefix.size(), Clocked.Err.size() - Prefix.size() - 1);
    ASSERT_EQ(Clocked.Err, Prefix + Seed + "\n");
    ASSERT_FALSE(Seed.empty());
    // Digits alone also rule out a second line of output, whose newline would have ended up inside
    // Seed.
    ASSERT_EQ(Seed.find_first_not_of("0123456789"), std::string::npos) << Seed;
    const TProgramResult Repeated = RunRender({"--seed", Seed, "--generations", "30", "--png", Dir / "repeated.png"});
    ASSERT_EQ(Repeated.ExitCode, 0) << Repeated.Err;
    EXPECT_EQ(ReadBytes(Dir / "repeated.png"), ReadBytes(Dir / "clocked.png"));
}

// A picture the program wrote is a start it reads: a run can be continued where it stopped.
TEST(Seed, ARunContinuedFromItsPictureEndsAsTheWholeRun)
{
    const TScratch Dir;
    // 30 generations here and 20 from the picture must equal the 50 of the whole run, so an extra
    // or missing pass at the join would show.
    ASSERT_EQ(RunRender({"--seed", "5", "--generations", "30", "--png", Dir / "middle.png"}).ExitCode, 0);
    ASSERT_EQ(RunRender({"--from", Dir / "middle.png", "--generations", "20", "--png", Dir / "continued.png"}).ExitCode, 0);
    ASSERT_EQ(RunRender({"--seed", "5", "--generations", "50", "--png", Dir / "whole.png"}).ExitCode, 0);
    EXPECT_EQ(ReadBytes(Dir / "continued.png"), ReadBytes(Dir / "whole.png"));
    // Had the grid already settled at generation 30, the equality above would hold even if the
    // continued run did nothing.
    EXPECT_NE(ReadBytes(Dir / "middle.png"), ReadBytes(Dir / "whole.png"));
}

TEST(Animation, TheGifShowsTheFramesAndBothShowTheRun)
{
    const TScratch Dir;
    fs::create_directory(Dir / "frames");
    const TProgramResult Result = RunRender(
        {"--seed", "7", "--generations", "40", "--every", "10", "--scale", "2", "--frames", Dir / "frames", "--gif", Dir / "run.gif"});
    ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
    const TGifContents Gif = ReadGif(Dir / "run.gif");
    // Generations 0, 10, 20, 30 and 40 make five frames. This is an ASSERT because the loop below
    // indexes Frames up to 4.
    ASSERT_EQ(Gif.Frames.size(), 5u);
    EXPECT_TRUE(Gif.LoopsForEver);
    // Parentheses matter here: they build five elements of value 4, while braces would build the
    // two elements 5 and 4.
    EXPECT_EQ(Gif.Delays, std::vector<int>(5, 4));
    const TReference Reference = RunCore(SeededGrid(7), 1, false, 40, &ComputeGeneration);
    for (int I = 0; I < 5; ++I) {
        const std::string Name = "gen-0000" + std::to_string(I) + "0.png";
        EXPECT_EQ(Difference(Gif.Frames[I], ReadPng(Dir.Path() / "frames" / Name)), "") << Name;
        // The same GIF frame is held against the PNG and against the core run, so together the two
        // checks tie the PNG to the core run as well.
        EXPECT_EQ(Difference(Gif.Frames[I], ImageOf(Reference.Generations[10 * I], 2)), "") << "generation " << 10 * I;
    }
}

struct TFramesCase {
    int Generations;
    int Every;
    std::set<std::string> Names;
};

TEST(Animation, FramesAreGenerationZeroAndEveryKthAfterIt)
{
    // In the first case 25 is no multiple of 10, so the last generation gets no frame. In the
    // second no pass is made and only the start is shown. In the third the last generation falls
    // on a multiple and appears once.
    const TFramesCase Cases[] = {
        {25, 10, {"gen-000000.png", "gen-000010.png", "gen-000020.png"}},
        {0, 3, {"gen-000000.png"}},
        {4, 2, {"gen-000000.png", "gen-000002.png", "gen-000004.png"}},
    };
    for (const TFramesCase& Case : Cases) {
        // A new scratch directory for each case keeps the frames of one out of the exact listings
        // of the next.
        const TScratch Dir;
        fs::create_directory(Dir / "frames");
        const TProgramResult Result = RunRender({"--seed", "1", "--generations", std::to_string(Case.Generations), "--every",
                                                 std::to_string(Case.Every), "--frames", Dir / "frames", "--gif", Dir / "run.gif"});
        ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
        EXPECT_EQ(NamesIn(Dir.Path() / "frames"), Case.Names) << Case.Generations << " every " << Case.Every;
        EXPECT_EQ(ReadGif(Dir / "run.gif").Frames.size(), Case.Names.size()) << Case.Generations << " every " << Case.Every;
        EXPECT_EQ(NamesIn(Dir.Path()), (std::set<std::string>{"frames", "run.gif"})) << "no temporaries left";
    }
}

// Thousands of frames, each added to the run's outputs: every one its own file, named by its
// generation and holding the picture --png writes at that generation.
TEST(Animation, TwoThousandFramesAreTwoThousandFiles)
{
    // Generation 0 is a frame too, so the run is asked for Frames - 1 passes: 1999 passes, 2000
    // files.
    constexpr int Frames = 2000;
    const TScratch Dir;
    fs::create_directory(Dir / "frames");
    const TProgramResult Result = RunRender(
        {"--seed", "1", "--size", "16x16", "--generations", std::to_string(Frames - 1), "--every", "1", "--frames", Dir / "frames"});
    ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
    std::set<std::string> Names;
    for (int K = 0; K < Frames; ++K) {
        char Name[32];
        std::snprintf(Name, sizeof Name, "gen-%06d.png", K);
        Names.insert(Name);
    }
    EXPECT_EQ(NamesIn(Dir.Path() / "frames"), Names);
    EXPECT_EQ(NamesIn(Dir.Path()), std::set<std::string>{"frames"}) << "no temporaries left";
    // The first two frames, one from the middle and the last are sampled, since each needs a
    // separate run from the seed up to generation K.
    for (const int K : {0, 1, 999, Frames - 1}) {
        const TScratch Other;
        ASSERT_EQ(RunRender({"--seed", "1", "--size", "16x16", "--generations", std::to_string(K), "--png", Other / "last.png"}).ExitCode,
                  0);
        char Name[32];
        std::snprintf(Name, sizeof Name, "gen-%06d.png", K);
        // Compared inside EXPECT_TRUE so that a failure prints the frame's name and not the bytes
        // of two PNG files.
        EXPECT_TRUE(ReadBytes(Dir.Path() / "frames" / Name) == ReadBytes(Other / "last.png")) << Name;
    }
}

// Splits off the first line into Header and reads every later line as comma-separated integers. A
// cell that does not begin with a number makes std::stoll throw, which fails the calling test.
std::vector<std::vector<std::int64_t>> ReadCsv(const std::string& Text, std::string& Header)
{
    std::istringstream In(Text);
    std::getline(In, Header);
    std::vector<std::vector<std::int64_t>> Rows;
    for (std::string Line; std::getline(In, Line);) {
        std::vector<std::int64_t> Fields;
        std::istringstream Cells(Line);
        for (std::string Cell; std::getline(Cells, Cell, ',');) Fields.push_back(std::stoll(Cell));
        Rows.push_back(Fields);
    }
    return Rows;
}

TEST(Stats, EveryGenerationsCountsAddUpAndAgreeWithTheGrids)
{
    const TScratch Dir;
    const TProgramResult Result = RunRender({"--seed", "3", "--generations", "25", "--stats", Dir / "run.csv"});
    ASSERT_EQ(Result.ExitCode, 0) << Result.Err;
    std::string Header;
    const auto Rows = ReadCsv(ReadBytes(Dir / "run.csv"), Header);
    EXPECT_EQ(Header, "generation,state0,state1,state2,state3,state4,changed");
    // 25 passes and the start make 26 rows; the loop below indexes Rows up to 25 and relies on it.
    ASSERT_EQ(Rows.size(), 26u);

    const TReference Reference = RunCore(SeededGrid(3), 1, false, 25, &ComputeGeneration);
    int AllChanges = 0;
    for (int G = 0; G <= 25; ++G) {
        const std::vector<std::int64_t>& Row = Rows[static_cast<std::size_t>(G)];
        ASSERT_EQ(Row.size(), 7u) << "generation " << G;
        EXPECT_EQ(Row[0], G);
        // Every cell is in exactly one of the five states, so the counts must add up to the whole
        // grid.
        EXPECT_EQ(Row[1] + Row[2] + Row[3] + Row[4] + Row[5], 40000) << "generation " << G;
        const TGrid& Now = Reference.Generations[static_cast<std::size_t>(G)];
        for (int S = 0; S < StateCount; ++S) {
            std::int64_t Cells = 0;
            for (const auto& Line : Now) Cells += std::count(Line.begin(), Line.end(), S);
            // Column 0 is the generation, so state S is in column S + 1: state 4 in column 5,
            // which leaves column 6 for the changes.
            EXPECT_EQ(Row[static_cast<std::size_t>(S) + 1], Cells) << "generation " << G << " state " << S;
        }
        // Generation 0 has no predecessor: its count is 0 by definition, and the conditional keeps
        // the index from going below zero.
        const int Changed = G == 0 ? 0 : CellsDiffering(Now, Reference.Generations[static_cast<std::size_t>(G) - 1]);
        EXPECT_EQ(Row[6], Changed) << "generation " << G;
        AllChanges += Changed;
    }
    // If no cell ever changed, a column of zeros would pass every check above.
    EXPECT_GT(AllChanges, 0);
}

// Stopped in the middle of a long run: every output it had begun disappears, and an older file
// of the same name stays as it was.
TEST(Interruption, SigintEndsTheRunAndLeavesNothingBehind)
{
    const TScratch Dir;
    fs::create_directory(Dir / "frames");
    WriteBytes(Dir / "run.gif", "an older animation");
    // So many generations cannot be finished before the signal comes, yet the number still fits a
    // signed 32-bit integer.
    TRunningRender Render({"--seed", "1", "--generations", "2000000000", "--every", "100", "--frames", Dir / "frames", "--gif",
                           Dir / "run.gif", "--stats", Dir / "run.csv", "--png", Dir / "last.png"});
    // Generation 0's picture is written before the first pass: the run is under way once it is.
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (NamesIn(Dir.Path() / "frames").empty() && std::chrono::steady_clock::now() < Deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Gives the run time to go on beyond generation 0, so that the signal meets it with its
    // outputs begun.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ASSERT_EQ(kill(Render.Pid(), SIGINT), 0);
    const TProgramResult Result = Render.Finish();
    // 128 plus the signal's number, 2 for SIGINT, as shells report a program ended by a signal.
    EXPECT_EQ(Result.ExitCode, 130);
    EXPECT_EQ(Result.Err, "zorvella-render: interrupted\n");
    // Both names were there before the run; run.csv and last.png must be gone, as must anything
    // temporary.
    EXPECT_EQ(NamesIn(Dir.Path()), (std::set<std::string>{"frames", "run.gif"}));
    EXPECT_EQ(NamesIn(Dir.Path() / "frames"), std::set<std::string>{});
    EXPECT_EQ(ReadBytes(Dir / "run.gif"), "an older animation");
}

TEST(Usage, HelpAndVersionGoToStandardOutput)
{
    const TProgramResult Help = RunRender({"--help"});
    EXPECT_EQ(Help.ExitCode, 0);
    EXPECT_EQ(Help.Err, "");
    // Only the presence of each name is checked here; EachOptionHasALineOfItsOwn checks the layout
    // and the full set.
    for (const char* Option : {"--threshold", "--connect24", "--generations", "--seed", "--from", "--scale", "--png", "--frames", "--gif",
                               "--every", "--stats", "--version"})
        EXPECT_NE(Help.Out.find(Option), std::string::npos) << Option;
    const TProgramResult Version = RunRender({"--version"});
    EXPECT_EQ(Version.ExitCode, 0);
    // The version macro is joined to its neighbours as adjacent string literals, so it must itself
    // expand to a string literal.
    EXPECT_EQ(Version.Out, "zorvella-render " ZORVELLA_PROJECT_VERSION "\n");
    // Beside other good options, and before or after --version, --help is what is done.
    for (const std::vector<std::string>& Args :
         {std::vector<std::string>{"--seed", "1", "--help"}, std::vector<std::string>{"--version", "-h"},
          std::vector<std::string>{"--help", "--version"}}) {
        const TProgramResult Result = RunRender(Args);
        EXPECT_EQ(Result.ExitCode, 0) << Args[0];
        EXPECT_EQ(Result.Out, Help.Out) << Args[0];
        EXPECT_EQ(Result.Err, "") << Args[0];
    }
}

// The help is made from the table of options: every option on a line of its own, at the start
// after two blanks, with its argument, then the description in one column.
TEST(Usage, EachOptionHasALineOfItsOwn)
{
    const std::string Help = RunRender({"--help"}).Out;
    std::istringstream Lines(Help);
    std::set<std::string> Options;
    for (std::string Line; std::getline(Lines, Line);) {
        // Two blanks and two dashes mark a line of the table. Other lines are free text, but may
        // not start with dashes at column 0, where an option that lost its indentation would be.
        if (Line.rfind("  --", 0) != 0) {
            EXPECT_EQ(Line.rfind("--", 0), std::string::npos) << "an option-like line outside the table: " << Line;
            continue;
        }
        // The name runs from column 2 to the next blank: in a line starting "  --seed " the blank
        // is at 8, so 6 characters are taken.
        const std::size_t End = Line.find(' ', 2);
        Options.insert(Line.substr(2, End - 2));
        EXPECT_GE(Line.size(), 20u) << Line;
        EXPECT_NE(Line[19], ' ') << "the description starts in column 19: " << Line;
        // Columns count from 0. With 17 and 18 blank, an option and its argument have columns 2 to
        // 16, 15 characters at most.
        EXPECT_EQ(Line.substr(17, 2), "  ") << Line;
    }
    // Comparing whole sets catches an option missing from the help as well as one added to it, so
    // a new option must be entered here too.
    EXPECT_EQ(Options, (std::set<std::string>{"--seed", "--from", "--threshold", "--connect24", "--generations", "--png", "--frames",
                                              "--gif", "--every", "--scale", "--stats", "--help", "--version", "--rule", "--count",
                                              "--size", "--threads", "--rle"}));
}

} // namespace
