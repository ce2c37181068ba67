// SPDX-License-Identifier: MIT
// The formats library called directly: outputs put in place or abandoned, and GIFs of the
// window's grids decoded by giflib.
#include "formats_fixture.h"

#include "family/palette.h"
#include "formats/gif_writer.h"
#include "formats/output_set.h"

#include <set>

#include <sys/stat.h>

namespace {

// Calls the formats library directly and judges it by what ends up on disk. The output tests check
// when a target changes: the new bytes appear at Place, and a set destroyed without it leaves the
// old target. The GIF tests build window grids, turn them into byte grids, write three frames
// through an output set and compare giflib's decoding with images drawn from the same grids. Where
// a result is inspected after a set's end, an inner scope closes the set first, so its destructor
// has run before the directory or file is read.
std::set<std::string> NamesIn(const fs::path& Dir)
{
    std::set<std::string> Names;
    for (const auto& Entry : fs::directory_iterator(Dir)) Names.insert(Entry.path().filename().string());
    return Names;
}

// Up to 80 characters as they are; a longer text by its first 40 and last 37, cut between UTF-8
// characters, escapes kept whole.
TEST(Quoted, ShortensLongTextsBetweenCharacters)
{
    // 80 characters is the longest text kept whole, so this pins the limit itself.
    EXPECT_EQ(Quoted(std::string(80, 'a')), "'" + std::string(80, 'a') + "'");
    // At 81 characters, the shortest text that is cut, "b" and three "c" go: 40 + 3 dots + 37
    // makes 80 again.
    EXPECT_EQ(Quoted(std::string(40, 'a') + "b" + std::string(40, 'c')), "'" + std::string(40, 'a') + "..." + std::string(37, 'c') + "'");
    std::string Accents;
    // Two bytes a character in UTF-8, so counting bytes instead of characters would cut the head
    // at 20 accents, not 40.
    for (int K = 0; K < 100; ++K) Accents += "\u00e9";
    std::string Head;
    std::string Tail;
    for (int K = 0; K < 40; ++K) Head += "\u00e9";
    for (int K = 0; K < 37; ++K) Tail += "\u00e9";
    EXPECT_EQ(Quoted(Accents), "'" + Head + "..." + Tail + "'");
    // The newline is the 40th character and counts as one, though it is shown as four; the head
    // then holds 39 letters and the whole escape.
    EXPECT_EQ(Quoted(std::string(39, 'a') + "\n" + std::string(60, 'b')),
              "'" + std::string(39, 'a') + "\\x0A..." + std::string(37, 'b') + "'");
}

TEST(OutputSet, PlacingReplacesTheTargetWholeWithTheUsualMode)
{
    const TScratch Dir;
    WriteBytes(Dir / "out.csv", "old");
    // With this mask a new file gets 0666 & ~027 = 0640, which neither the default mask nor a
    // private temporary would usually give.
    const mode_t Mask = umask(027);
    {
        TOutputSet Outputs;
        TOutputFile& File = Outputs.Add("--stats", Dir / "out.csv", false);
        File.Write("new", 3);
        EXPECT_EQ(ReadBytes(Dir / "out.csv"), "old") << "the target is untouched until the outputs are placed";
        Outputs.Place();
    }
    // The mask belongs to the whole process, so it is put back before later tests create files.
    umask(Mask);
    EXPECT_EQ(ReadBytes(Dir / "out.csv"), "new");
    EXPECT_EQ(NamesIn(Dir.Path()), std::set<std::string>{"out.csv"});
    struct stat Info;
    ASSERT_EQ(stat((Dir / "out.csv").c_str(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0640u) << "as a new file gets it, not the temporary's 0600";
}

TEST(OutputSet, AnAbandonedFileLeavesNothingAndTheOldTargetIntact)
{
    const TScratch Dir;
    WriteBytes(Dir / "out.png", "old");
    {
        TOutputSet Outputs;
        TOutputFile& File = Outputs.Add("--png", Dir / "out.png", false);
        File.Write("partial", 7);
        // Closing finishes the writing but does not place the file: without Place it is still
        // abandoned.
        File.Close();
        EXPECT_EQ(NamesIn(Dir.Path()).size(), 2u) << "the temporary sits beside its target";
    }
    EXPECT_EQ(NamesIn(Dir.Path()), std::set<std::string>{"out.png"});
    EXPECT_EQ(ReadBytes(Dir / "out.png"), "old");
}

// Grids that take the compressor through its corners: one long run (codes growing to 12 bits and
// a full table), noise (many resets), stripes of every state.
struct TGifCase {
    const char* Name;
    int Scale;
    // A plain function pointer; the noise cases' lambdas capture nothing and so convert to it.
    TGrid (*Make)();
};
void PrintTo(const TGifCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

TGrid Uniform()
{
    TGrid Grid;
    for (auto& Row : Grid) Row.fill(4);
    return Grid;
}

TGrid Stripes()
{
    TGrid Grid;
    // Blocks 3 rows high and 7 columns wide, shifted by one state per block: cell (3, 14) gets 3/3
    // + 14/7 = 3.
    for (int R = 0; R < GridSize; ++R)
        for (int C = 0; C < GridSize; ++C) Grid[R][C] = (R / 3 + C / 7) % StateCount;
    return Grid;
}

class GifWriter : public ::testing::TestWithParam<TGifCase> {};
const TGifCase GifCases[] = {{"Uniform", 1, &Uniform},
                             {"UniformLarge", 16, &Uniform},
                             {"Noise", 1, [] { return SeededGrid(3); }},
                             {"NoiseScaled", 3, [] { return SeededGrid(3); }},
                             {"Stripes", 2, &Stripes}};
// The prefix makes this suite Grids/GifWriter, apart from the plain GifWriter test below, which
// has another fixture class.
INSTANTIATE_TEST_SUITE_P(Grids, GifWriter, ::testing::ValuesIn(GifCases), [](const auto& Info) { return std::string(Info.param.Name); });

// The writer takes the engine's byte grids; the cases are made as the window's grids.
family::Grid BytesOf(const TGrid& Cells)
{
    family::Grid Bytes(GridSize, GridSize);
    for (int R = 0; R < GridSize; ++R)
        for (int C = 0; C < GridSize; ++C) Bytes.Set(R, C, static_cast<std::uint8_t>(Cells[R][C]));
    return Bytes;
}

// AddFrame is given no file, so the set that owns File must outlive the writer returned here.
TGifWriter WindowSizedWriter(TOutputFile& File, int Scale)
{
    return TGifWriter(File, GridSize, GridSize, family::PaletteFor(StateCount), Scale, 4);
}

TEST_P(GifWriter, GiflibDecodesEveryFrameAsWritten)
{
    const TGifCase& Case = GetParam();
    const TScratch Dir;
    const TGrid First = Case.Make();
    TGrid Second = First;
    // One cell a row moves to the next state, in column 7R wrapped to the width (row 3 changes
    // column 21); the modulo keeps it a valid state.
    for (int R = 0; R < GridSize; ++R) Second[R][(R * 7) % GridSize] = (First[R][(R * 7) % GridSize] + 1) % StateCount;
    {
        TOutputSet Outputs;
        TOutputFile& File = Outputs.Add("--gif", Dir / "grids.gif", false);
        TGifWriter Writer = WindowSizedWriter(File, Case.Scale);
        Writer.AddFrame(BytesOf(First));
        Writer.AddFrame(BytesOf(Second));
        // Going back to the first grid shows that nothing of the second frame stays behind in the
        // third.
        Writer.AddFrame(BytesOf(First));
        Writer.Finish();
        Outputs.Place();
    }
    const TGifContents Gif = ReadGif(Dir / "grids.gif");
    ASSERT_EQ(Gif.Frames.size(), 3u);
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole images.
    EXPECT_TRUE(Gif.Frames[0].Rgb == ImageOf(First, Case.Scale).Rgb);
    EXPECT_TRUE(Gif.Frames[1].Rgb == ImageOf(Second, Case.Scale).Rgb);
    EXPECT_TRUE(Gif.Frames[2].Rgb == ImageOf(First, Case.Scale).Rgb);
}

TEST(GifWriter, AStateWithoutAColourIsRefused)
{
    const TScratch Dir;
    TOutputSet Outputs;
    TGifWriter Writer = WindowSizedWriter(Outputs.Add("--gif", Dir / "bad.gif", false), 1);
    for (const std::uint8_t Bad : {5, 255}) {
        family::Grid Grid = BytesOf(Uniform());
        // A cell far from the first one, so a check of the first rows alone would miss it.
        Grid.Set(199, 199, Bad);
        // int{Bad} prints the state as a number; a uint8_t would be streamed as a character.
        EXPECT_THROW(Writer.AddFrame(Grid), ERangeError) << int{Bad};
    }
}

} // namespace
