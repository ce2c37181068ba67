// SPDX-License-Identifier: MIT
// The manual pages against the program: every option zorvella-render --help lists has its own
// paragraph in zorvella-render(1) and the page documents no option the program lacks; each exit
// status the page lists, and each cause it gives for status 2, is what the program returns; the
// examples run and fit an 80-column terminal; the pages and the packaging documents name the
// project's version.
#include "help_options.h"
#include "render_fixture.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <sys/wait.h>

#if defined(__SANITIZE_ADDRESS__)
constexpr bool RunsUnderAddressSanitizer = true;
#else
constexpr bool RunsUnderAddressSanitizer = false;
#endif

namespace {

const fs::path Source = ZORVELLA_SOURCE_DIR;

std::string Page()
{
    return ReadBytes(Source / "docs/man/zorvella-render.1");
}

std::string Help()
{
    const TProgramResult Result = RunRender({"--help"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
    return Result.Out;
}

// A line of roff as it reads on screen: font changes and quotes dropped, "\\-" a dash.
std::string AsShown(const std::string& Roff)
{
    std::string Shown;
    for (std::size_t I = 0; I < Roff.size(); ++I) {
        if (Roff[I] == '"') continue;
        if (Roff[I] != '\\' || I + 1 == Roff.size()) {
            Shown += Roff[I];
            continue;
        }
        const char Escape = Roff[++I];
        if (Escape == '-') {
            Shown += '-';
        } else if (Escape == 'e') {
            Shown += '\\';
        } else if (Escape == 'f' && I + 1 < Roff.size()) {
            // \fB, \f(CW, \f[BI]
            const char Name = Roff[++I];
            if (Name == '(') I += 2;
            if (Name == '[') I = std::min(Roff.find(']', I), Roff.size() - 1);
        } else {
            Shown += '\\';
            Shown += Escape;
        }
    }
    return Shown;
}

// The tag of every .TP paragraph as it reads on screen, without its macro (".BI").
std::vector<std::string> TaggedParagraphs(const std::string& Page)
{
    std::vector<std::string> Tags;
    std::istringstream Lines(Page);
    std::string Line;
    bool TagNext = false;
    while (std::getline(Lines, Line)) {
        if (TagNext) {
            std::string Tag = AsShown(Line);
            if (Tag.rfind('.', 0) == 0) Tag = Tag.substr(std::min(Tag.find(' '), Tag.size()));
            Tags.push_back(Tag);
        }
        TagNext = Line.rfind(".TP", 0) == 0;
    }
    return Tags;
}

// The options the page's tags name: "--seed S" names --seed, "-h, --help" both.
std::set<std::string> OptionsInPage(const std::string& Page)
{
    std::set<std::string> Options;
    for (const std::string& Tag : TaggedParagraphs(Page)) {
        std::string Spaced = Tag;
        std::replace(Spaced.begin(), Spaced.end(), ',', ' ');
        std::istringstream Words(Spaced);
        std::string Word;
        while (Words >> Word)
            if (Word.size() > 1 && Word[0] == '-') Options.insert(Word.substr(0, Word.find('=')));
    }
    return Options;
}

// The lines of a section, from its .SH heading to the next.
std::vector<std::string> SectionLines(const std::string& Roff, const std::string& Heading)
{
    std::vector<std::string> Section;
    std::istringstream Lines(Roff);
    std::string Line;
    bool Inside = false;
    while (std::getline(Lines, Line)) {
        if (Line.rfind(".SH", 0) == 0) {
            if (Inside) break;
            Inside = AsShown(Line.substr(3)).find(Heading) != std::string::npos;
            continue;
        }
        if (Inside) Section.push_back(Line);
    }
    return Section;
}

// Roff lines as running text: macros' names dropped, their words kept, lines joined by blanks.
std::string RunningText(const std::vector<std::string>& Roff)
{
    std::string Text;
    for (const std::string& Line : Roff) {
        std::string Shown = Line;
        if (Shown.rfind(".\\\"", 0) == 0) continue;
        if (Shown.rfind('.', 0) == 0) {
            const std::size_t Blank = Shown.find(' ');
            const std::string Macro = Shown.substr(1, Blank == std::string::npos ? std::string::npos : Blank - 1);
            Shown = Blank == std::string::npos ? std::string() : Shown.substr(Blank + 1);
            // .BR, .IR and the like alternate fonts between their words, with no blank between.
            if (Macro.size() == 2 && std::string("BIR").find(Macro[0]) != std::string::npos &&
                std::string("BIR").find(Macro[1]) != std::string::npos) {
                std::string Joined;
                bool Quoted = false;
                for (const char Ch : Shown) {
                    if (Ch == '"') Quoted = !Quoted;
                    if (Ch != ' ' || Quoted) Joined += Ch;
                }
                Shown = Joined;
            }
        }
        Shown = AsShown(Shown);
        if (Shown.size() >= 2 && Shown.compare(Shown.size() - 2, 2, "\\c") == 0) Shown.resize(Shown.size() - 2);
        if (Shown.empty()) continue;
        if (!Text.empty()) Text += ' ';
        Text += Shown;
    }
    return Text;
}

// The EXIT STATUS section: each tagged status with its paragraph as running text.
std::map<std::string, std::string> ExitStatuses(const std::string& Roff)
{
    std::map<std::string, std::string> Statuses;
    const std::vector<std::string> Lines = SectionLines(Roff, "EXIT STATUS");
    for (std::size_t I = 0; I < Lines.size(); ++I) {
        if (Lines[I].rfind(".TP", 0) != 0 || I + 1 == Lines.size()) continue;
        const std::string Tag = RunningText({Lines[I + 1]});
        std::vector<std::string> Paragraph;
        for (I += 2; I < Lines.size() && Lines[I].rfind(".TP", 0) != 0 && Lines[I].rfind(".PP", 0) != 0; ++I) Paragraph.push_back(Lines[I]);
        --I;
        Statuses[Tag] = RunningText(Paragraph);
    }
    return Statuses;
}

// The causes the paragraph of status 2 lists in its first sentence, "a, b, c, or d.".
std::vector<std::string> CausesOfStatus2(const std::string& Paragraph)
{
    const std::string Sentence = Paragraph.substr(0, Paragraph.find(". "));
    std::vector<std::string> Causes;
    std::size_t At = 0;
    while (At < Sentence.size()) {
        // A comma inside parentheses is part of the cause.
        std::size_t End = At;
        int Depth = 0;
        for (; End < Sentence.size(); ++End) {
            if (Sentence[End] == '(') ++Depth;
            if (Sentence[End] == ')') --Depth;
            if (Depth == 0 && Sentence.compare(End, 2, ", ") == 0) break;
        }
        std::string Cause = Sentence.substr(At, End - At);
        if (Cause.rfind("or ", 0) == 0) Cause = Cause.substr(3);
        if (!Cause.empty() && Cause.back() == '.') Cause.pop_back();
        Causes.push_back(Cause);
        At = End + 2;
    }
    return Causes;
}

// Runs Script with bash in Directory, $P the program; returns its status (128 + a signal's
// number when one ended it).
int RunScript(const fs::path& Directory, const std::string& Script)
{
    WriteBytes(Directory / "script.sh", "P=" + std::string(ZORVELLA_RENDER_PROGRAM) + "\n" + Script + "\n");
    const std::string Command = "cd '" + Directory.string() + "' && bash script.sh >/dev/null 2>&1 </dev/null";
    const int Status = std::system(Command.c_str());
    if (Status == -1) return -1;
    return WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
}

TEST(HelpOptions, ReadsOptionLinesAndTheirValues)
{
    const std::string Help = "Usage: prog [OPTION]...\n"
                             "Says --not-this in a sentence.\n"
                             "  --seed S         start from S; without --seed or --from a\n"
                             "                   seed is taken --from the clock\n"
                             "  --connect24      no value\n"
                             "  --rule=NAME      a value after an equals sign\n"
                             "  -h, --help       both names\n";
    const std::set<THelpOption> Expected = {{"--connect24", false}, {"--help", false}, {"--rule", true}, {"--seed", true}, {"-h", false}};
    EXPECT_EQ(OptionsInHelp(Help), Expected);
}

TEST(Manual, HelpListsTheOptionsItIsKnownFor)
{
    // The reading above is what the checks below stand on: it must see the program's options.
    const std::set<std::string> Names = OptionNamesInHelp(Help());
    for (const char* Known : {"--help", "--version", "--seed", "--generations", "--png", "--gif", "--stats"})
        EXPECT_TRUE(Names.count(Known)) << Known;
}

TEST(Help, FitsEightyColumns)
{
    std::istringstream Lines(Help());
    std::string Line;
    int Number = 0;
    while (std::getline(Lines, Line)) {
        ++Number;
        EXPECT_LE(Line.size(), 80u) << "line " << Number << " of --help: '" << Line << "'";
    }
    EXPECT_GT(Number, 20);
}

TEST(Help, SaysThereIsAProgressLine)
{
    const std::string Text = Help();
    EXPECT_NE(Text.find("progress line"), std::string::npos);
    EXPECT_NE(Text.find("time left"), std::string::npos);
}

TEST(Manual, DocumentsEveryOptionTheHelpLists)
{
    const std::set<std::string> Documented = OptionsInPage(Page());
    for (const std::string& Option : OptionNamesInHelp(Help()))
        EXPECT_TRUE(Documented.count(Option)) << Option << " is in --help but has no paragraph in zorvella-render(1)";
}

TEST(Manual, DocumentsNoOptionTheProgramLacks)
{
    const std::set<std::string> Listed = OptionNamesInHelp(Help());
    for (const std::string& Option : OptionsInPage(Page()))
        EXPECT_TRUE(Listed.count(Option)) << Option << " is documented in zorvella-render(1) but not in --help";
}

// What the page once said wrongly stays out of it.
TEST(Manual, SaysNothingTheProgramOutgrew)
{
    std::vector<std::string> All;
    std::istringstream Lines(Page());
    for (std::string Line; std::getline(Lines, Line);) All.push_back(Line);
    const std::string Text = RunningText(All);
    for (const char* Wrong : {"torus of five states", "not 200x200", "one of --png, --gif and --stats"})
        EXPECT_EQ(Text.find(Wrong), std::string::npos) << Wrong;
    const std::string Guarantees = RunningText(SectionLines(Page(), "OUTPUT GUARANTEES"));
    EXPECT_NE(Guarantees.find("is standard output (for one of --png, --gif, --stats and --rle)"), std::string::npos) << Guarantees;
}

// Each status the page lists, provoked; status 2 once for each cause the page gives.
TEST(Manual, ExitStatusesAreWhatTheProgramReturns)
{
    const std::map<std::string, std::string> Statuses = ExitStatuses(Page());
    // The long run the signals stop, and what stops it.
    const std::string Long = "$P --seed 1 --size 1000x1000 --threads 1 --generations 2000000000 --png long.png";
    const std::map<std::string, std::vector<std::pair<std::string, int>>> Provoked = {
        {"0", {{"$P --seed 1 --generations 3 --png a.png --stats a.csv", 0}}},
        {"128 + the signal's number",
         {{Long + " & sleep 1; kill -TERM $!; wait $!", 143}, {Long + " & sleep 1; kill -HUP $!; wait $!", 129}}},
        {"141", {{"$P --seed 1 --size 300x300 --generations 100000 --stats - | head -1; exit ${PIPESTATUS[0]}", 141}}},
        {"2", {}},
        // An internal error cannot be provoked from outside.
        {"1", {}},
    };
    std::set<std::string> Listed, Known;
    for (const auto& Entry : Statuses) Listed.insert(Entry.first);
    for (const auto& Entry : Provoked) Known.insert(Entry.first);
    EXPECT_EQ(Listed, Known) << "the page's EXIT STATUS tags against the statuses this test knows";
    for (const auto& [Status, Runs] : Provoked) {
        for (const auto& [Script, Expected] : Runs) {
            TScratch Scratch;
            EXPECT_EQ(RunScript(Scratch.Path(), Script), Expected) << "status " << Status << ": " << Script;
            if (Expected != 0) {
                EXPECT_FALSE(fs::exists(Scratch.Path() / "long.png"));
            }
        }
    }

    const std::string Picture = "$P --seed 1 --size 8x8 --generations 0 --png start.png && ";
    // A 2 x 2 RGB picture in a colour no state has.
    const std::string Foreign = "python3 -c 'import struct, zlib\n"
                                "def chunk(t, d): return struct.pack(\">I\", len(d)) + t + d + "
                                "struct.pack(\">I\", zlib.crc32(t + d))\n"
                                "rows = (b\"\\0\" + bytes([1, 2, 3]) * 2) * 2\n"
                                "open(\"odd.png\", \"wb\").write(b\"\\x89PNG\\r\\n\\x1a\\n\" + "
                                "chunk(b\"IHDR\", struct.pack(\">IIBBBBB\", 2, 2, 8, 2, 0, 0, 0)) + "
                                "chunk(b\"IDAT\", zlib.compress(rows)) + chunk(b\"IEND\", b\"\"))' && ";
    const std::map<std::string, std::vector<std::string>> Causes = {
        {"a bad option or value", {"$P --bogus", "$P --seed x", "$P --seed 1 --from a.png", "$P --every 2"}},
        {"a start file that is missing", {"$P --from missing.png"}},
        {"neither a PNG nor a pattern", {"echo words > junk.txt && $P --from junk.txt"}},
        {"of another size than --size or in other colours", {Picture + "$P --from start.png --size 9x8", Foreign + "$P --from odd.png"}},
        {"a size that does not fit in the memory available", {"ulimit -v 400000 && $P --seed 1 --size 16384x16384"}},
        {"an output that cannot be written", {"$P --seed 1 --generations 1 --png no/such/a.png", "mkdir d && $P --seed 1 --png d"}},
        {"two outputs that are the same file (standard output included)",
         {"$P --seed 1 --generations 1 --stats a.csv --rle a.csv", "$P --seed 1 --generations 1 --stats - --png out.png > out.png"}},
        {"an output to a standard output that was closed when the program started", {"$P --seed 1 --generations 1 --stats - >&-"}},
        {"a picture to standard output when it is a terminal", {"script -qec \"$P --seed 1 --generations 1 --png -\" /dev/null"}},
    };
    ASSERT_TRUE(Statuses.count("2"));
    const std::vector<std::string> Listed2 = CausesOfStatus2(Statuses.at("2"));
    std::set<std::string> PageCauses(Listed2.begin(), Listed2.end()), TestedCauses;
    for (const auto& Entry : Causes) TestedCauses.insert(Entry.first);
    EXPECT_EQ(PageCauses, TestedCauses) << "the causes of status 2 in the page against those tested here";
    for (const auto& [Cause, Scripts] : Causes) {
        for (const std::string& Script : Scripts) {
            // AddressSanitizer reserves more address space than any such limit leaves.
            if (RunsUnderAddressSanitizer && Script.find("ulimit -v") != std::string::npos) continue;
            TScratch Scratch;
            EXPECT_EQ(RunScript(Scratch.Path(), Script), 2) << Cause << ": " << Script;
        }
    }
}

// The EXAMPLES section's command lines, continued lines joined, "zorvella-render" the program
// built here.
std::vector<std::string> Examples(const std::string& Roff)
{
    std::vector<std::string> Blocks;
    bool Inside = false;
    std::string Block;
    for (const std::string& Line : SectionLines(Roff, "EXAMPLES")) {
        if (Line.rfind(".EX", 0) == 0) {
            Inside = true;
            Block.clear();
        } else if (Line.rfind(".EE", 0) == 0) {
            Inside = false;
            Blocks.push_back(Block);
        } else if (Inside) {
            Block += AsShown(Line) + "\n";
        }
    }
    return Blocks;
}

TEST(Manual, ExamplesRun)
{
    const std::vector<std::string> Blocks = Examples(Page());
    ASSERT_GE(Blocks.size(), 3u);
    for (const std::string& Block : Blocks) {
        ASSERT_NE(Block.find("zorvella-render "), std::string::npos) << Block;
        std::string Script = "set -e\nzorvella-render() { \"$P\" \"$@\"; }\n" + Block;
        TScratch Scratch;
        EXPECT_EQ(RunScript(Scratch.Path(), Script), 0) << Block;
    }
}

// As man shows it on an 80-column terminal: no line wider, the examples' included.
TEST(Manual, FitsEightyColumns)
{
    TScratch Scratch;
    const fs::path Shown = Scratch.Path() / "page.txt";
    const std::string Command =
        "groff -t -man -Tascii -P-cbou -rLL=80n '" + (Source / "docs/man/zorvella-render.1").string() + "' > '" + Shown.string() + "' 2>&1";
    if (std::system("command -v groff >/dev/null") != 0) GTEST_SKIP() << "no groff to lay the page out";
    ASSERT_EQ(std::system(Command.c_str()), 0) << ReadBytes(Shown);
    std::istringstream Lines(ReadBytes(Shown));
    std::string Line;
    int Number = 0;
    bool Examples = false;
    while (std::getline(Lines, Line)) {
        ++Number;
        Examples = Examples || Line.rfind("EXAMPLES", 0) == 0;
        EXPECT_LE(Line.size(), 80u) << "line " << Number << ": '" << Line << "'";
    }
    EXPECT_TRUE(Examples) << "no EXAMPLES section in the laid-out page";
}

TEST(Manual, PagesAndPackagingNameTheProjectVersion)
{
    const std::string Version = ZORVELLA_PROJECT_VERSION;
    const std::string Quoted = "\"Zorvella " + Version + "\"";
    for (const char* Page : {"docs/man/zorvella.1", "docs/man/zorvella-render.1"}) {
        std::istringstream Lines(ReadBytes(Source / Page));
        std::string Line;
        while (std::getline(Lines, Line) && Line.rfind(".TH ", 0) != 0) {}
        EXPECT_NE(Line.find(Quoted), std::string::npos) << Page << ": " << Quoted << " not in its title line '" << Line << "'";
    }
    // The Debian changelog is made from CHANGELOG.md: its newest release, the first heading
    // after "Unreleased", is this version.
    const std::string Changelog = ReadBytes(Source / "CHANGELOG.md");
    const std::size_t Unreleased = Changelog.find("\n## [Unreleased]");
    const std::size_t From = Unreleased == std::string::npos ? 0 : Unreleased + 1;
    const std::size_t Release = Changelog.find("\n## [" + Version + "] - ", From);
    EXPECT_NE(Release, std::string::npos) << "CHANGELOG.md has no section for " << Version;
    EXPECT_EQ(Changelog.find("\n## [", From), Release) << "CHANGELOG.md's newest release is not " << Version;
    EXPECT_NE(ReadBytes(Source / "resources/io.github.zorvella.zorvella.metainfo.xml").find("<release version=\"" + Version + "\""),
              std::string::npos);
}

} // namespace
