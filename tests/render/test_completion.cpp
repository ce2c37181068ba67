// SPDX-License-Identifier: MIT
// The bash completion of zorvella-render, run as bash runs it on Tab: bash-completion loaded, the
// words of a command line in COMP_WORDS, the completion function called and COMPREPLY read. It
// offers every option --help lists, each option once, and an option's value by its kind.
#include "help_options.h"
#include "render_fixture.h"

#include "family/named_rules.h"

#include <cctype>
#include <initializer_list>

#include <cstdio>
#include <sstream>

namespace {

std::string ShellQuoted(const std::string& Text)
{
    std::string Quoted = "'";
    for (const char Ch : Text) Quoted += Ch == '\'' ? std::string("'\\''") : std::string(1, Ch);
    return Quoted + "'";
}

// Splits the line into words as readline does for completion (blanks, and "=" a word of its own),
// then calls the completion as bash does on Tab at the end of the line.
const char* const Driver = R"(set -u
source "$1"
source "$2"
program=$3 line=$4
words=()
read -ra typed <<<"$line"
for word in ${typed[@]+"${typed[@]}"}; do
    while [[ $word == *=* ]]; do
        [[ -n ${word%%=*} ]] && words+=("${word%%=*}")
        words+=("=")
        word=${word#*=}
    done
    [[ -n $word ]] && words+=("$word")
done
[[ -z $line || $line == *[[:blank:]=] ]] && words+=("")
COMP_WORDS=("$program" "${words[@]}")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="$program $line"
COMP_POINT=${#COMP_LINE}
complete_function=$(complete -p zorvella-render) || exit 3
complete_function=${complete_function#*-F }
"${complete_function%% *}" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
if [[ -v COMPREPLY ]] && ((${#COMPREPLY[@]})); then printf '%s\n' "${COMPREPLY[@]}"; fi
)";

class Completion : public ::testing::Test {
protected:
    // What Tab offers after "zorvella-render " + Line, run in the scratch directory.
    std::set<std::string> Offered(const std::string& Line)
    {
        WriteBytes(Scratch.Path() / "driver.sh", Driver);
        const std::string Command = "cd " + ShellQuoted(Scratch / "files") + " && bash --norc --noprofile " +
                                    ShellQuoted(Scratch / "driver.sh") + " " + ShellQuoted(ZORVELLA_BASH_COMPLETION_LIBRARY) + " " +
                                    ShellQuoted(ZORVELLA_SOURCE_DIR "/completion/bash/zorvella-render") + " " +
                                    ShellQuoted(ZORVELLA_RENDER_PROGRAM) + " " + ShellQuoted(Line) + " 2>&1";
        FILE* Pipe = popen(Command.c_str(), "r");
        if (Pipe == nullptr) throw std::runtime_error("cannot start bash");
        std::string Out;
        char Buffer[4096];
        for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Out.append(Buffer, N);
        const int Status = pclose(Pipe);
        EXPECT_EQ(Status, 0) << "the completion failed after '" << Line << "': " << Out;
        std::set<std::string> Words;
        std::istringstream Lines(Out);
        for (std::string Word; std::getline(Lines, Word);) Words.insert(Word);
        return Words;
    }

    void SetUp() override
    {
        fs::create_directory(Scratch.Path() / "files");
        for (const char* Name : {"a.png", "B.PNG", "b.gif", "c.csv", "d.txt", "e.rle"}) WriteBytes(Scratch.Path() / "files" / Name, "");
        fs::create_directory(Scratch.Path() / "files" / "sub");
    }

    TScratch Scratch;
};

std::string Help()
{
    const TProgramResult Result = RunRender({"--help"});
    EXPECT_EQ(Result.ExitCode, 0) << Result.Err;
    return Result.Out;
}

TEST_F(Completion, OffersEveryOptionTheHelpLists)
{
    const std::set<std::string> Listed = OptionNamesInHelp(Help(), true);
    ASSERT_TRUE(Listed.count("--generations"));
    EXPECT_EQ(Offered("--"), Listed);
    EXPECT_EQ(Offered(""), Listed);
}

TEST_F(Completion, CompletesAPrefixAndLeavesOutOptionsGiven)
{
    EXPECT_EQ(Offered("--gen"), std::set<std::string>{"--generations"});
    EXPECT_EQ(Offered("--s"), (std::set<std::string>{"--scale", "--seed", "--size", "--stats"}));
    EXPECT_EQ(Offered("--seed 1 --s"), (std::set<std::string>{"--scale", "--size", "--stats"}));
    EXPECT_EQ(Offered("--seed=1 --stats=c.csv --s"), (std::set<std::string>{"--scale", "--size"}));
    EXPECT_EQ(Offered("--connect24 --con"), std::set<std::string>{});
    EXPECT_EQ(Offered("--connect24 --c"), std::set<std::string>{"--count"});
}

// The program refuses --seed with --from and --rule with --threshold or --connect24: once one is
// on the line, the other is not offered.
TEST_F(Completion, LeavesOutOptionsThatExcludeOnesGiven)
{
    const std::set<std::string> Listed = OptionNamesInHelp(Help(), true);
    const auto Without = [&](std::initializer_list<const char*> Left) {
        std::set<std::string> Rest = Listed;
        for (const char* Option : Left) EXPECT_EQ(Rest.erase(Option), 1u) << Option << " is not in --help";
        return Rest;
    };
    const struct {
        const char* Line;
        std::set<std::string> Expected;
    } Cases[] = {
        {"--seed 1 ", Without({"--seed", "--from"})},
        {"--seed=1 --", Without({"--seed", "--from"})},
        {"--from a.png ", Without({"--from", "--seed"})},
        {"--rule cca ", Without({"--rule", "--threshold", "--connect24"})},
        {"--threshold 2 ", Without({"--threshold", "--rule"})},
        {"--connect24 ", Without({"--connect24", "--rule"})},
        {"--seed 1 --fr", {"--frames"}},
        {"--from a.png --se", {}},
        {"--threshold 2 --r", {"--rle"}},
        {"--connect24 --ru", {}},
    };
    for (const auto& Case : Cases) EXPECT_EQ(Offered(Case.Line), Case.Expected) << "after '" << Case.Line << "'";
}

// A typed "-" stays where it means standard input or output, and an output is offered it only
// while no other output writes there.
TEST_F(Completion, CompletesADashForStandardInputAndOutput)
{
    const std::set<std::string> Dash = {"-"};
    const std::set<std::string> None;
    const struct {
        const char* Line;
        std::set<std::string> Expected;
    } Cases[] = {
        {"--from -", Dash},          {"--png -", Dash},           {"--gif=-", Dash},          {"--stats -", Dash},  {"--rle -", Dash},
        {"--stats - --png -", None}, {"--stats=- --rle -", None}, {"--from - --png -", Dash}, {"--frames -", None},
    };
    for (const auto& Case : Cases) EXPECT_EQ(Offered(Case.Line), Case.Expected) << "after '" << Case.Line << "'";
}

TEST_F(Completion, OffersAValueByItsKind)
{
    // Directories come along for every file, to go down into.
    const std::set<std::string> Png = {"a.png", "B.PNG", "sub"};
    const std::set<std::string> None;
    const struct {
        const char* Line;
        std::set<std::string> Expected;
    } Cases[] = {
        {"--png ", Png},
        {"--png=", Png},
        {"--from ", {"a.png", "B.PNG", "e.rle", "sub"}},
        {"--rle ", {"e.rle", "sub"}},
        {"--count ", {"at-least", "exact"}},
        {"--rule cyclic", {"cyclicspirals"}},
        {"--size ", None},
        {"--threads ", None},
        {"--seed 3 --png a", {"a.png"}},
        {"--gif ", {"b.gif", "sub"}},
        {"--stats ", {"c.csv", "sub"}},
        {"--frames ", {"sub"}},
        {"--frames=", {"sub"}},
        {"--seed ", None},
        {"--threshold ", None},
        {"--generations=", None},
        {"--every ", None},
    };
    for (const auto& Case : Cases) EXPECT_EQ(Offered(Case.Line), Case.Expected) << "after '" << Case.Line << "'";
}

// Every named rule, as --rule reads it, and no other name.
TEST_F(Completion, OffersTheNamedRules)
{
    std::set<std::string> Names;
    for (const family::NamedRule& Rule : family::NamedRules()) {
        std::string Key;
        for (const char Ch : Rule.Name)
            if (Ch != ' ') Key += static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
        ASSERT_NO_THROW(family::RuleNamed(Key)) << Key;
        Names.insert(Key);
    }
    EXPECT_EQ(Offered("--rule "), Names);
}

} // namespace
