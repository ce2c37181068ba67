// SPDX-License-Identifier: MIT
// The manual pages against the program: every option zorvella-render --help lists has its own
// paragraph in zorvella-render(1), the page documents no option the program lacks, and the pages
// and the packaging documents name the project's version.
#include "help_options.h"
#include "render_fixture.h"

#include <algorithm>
#include <sstream>

namespace {

const fs::path Source = ZORVELLA_SOURCE_DIR;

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
    const std::set<std::string> Documented = OptionsInPage(ReadBytes(Source / "docs/man/zorvella-render.1"));
    for (const std::string& Option : OptionNamesInHelp(Help()))
        EXPECT_TRUE(Documented.count(Option)) << Option << " is in --help but has no paragraph in zorvella-render(1)";
}

TEST(Manual, DocumentsNoOptionTheProgramLacks)
{
    const std::set<std::string> Listed = OptionNamesInHelp(Help());
    for (const std::string& Option : OptionsInPage(ReadBytes(Source / "docs/man/zorvella-render.1")))
        EXPECT_TRUE(Listed.count(Option)) << Option << " is documented in zorvella-render(1) but not in --help";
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
