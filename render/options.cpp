// SPDX-License-Identifier: MIT
#include "render/options.h"

#include "family/grid.h"
#include "family/named_rules.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <functional>
#include <limits>
#include <set>
#include <string_view>
#include <utility>

#ifndef ZORVELLA_VERSION
#error "ZORVELLA_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace {

// Every refusal in this file ends here. main catches EUsageError, adds " (see --help)" and exits
// with status 2, so messages carry no closing full stop. Being noreturn, it lets a value-returning
// function such as ParseCounting finish with a refusal and no return after it.
[[noreturn]] void Refuse(const std::string& Message)
{
    throw EUsageError(Message);
}

// Plain decimal digits only: a count or a seed with a sign, blanks or a hexadecimal prefix is
// more likely a mistake than a wish.
std::uint64_t ParseWhole(std::string_view Name, const std::string& Value, std::uint64_t Low, std::uint64_t High)
{
    // Builds the message only when a value is refused. Its text gives the bounds of the calling
    // option, so one wording serves --seed, --threads, --scale and the counts alike.
    const auto Bad = [&]() -> std::uint64_t {
        Refuse(std::string(Name) + " needs a whole number from " + std::to_string(Low) + " to " + std::to_string(High) + ", not " +
               Quoted(Value));
    };
    // Without this test an empty value, as in "--seed=", would skip the loop and pass as 0
    // wherever Low is 0.
    if (Value.empty()) Bad();
    std::uint64_t Result = 0;
    for (const char Ch : Value) {
        if (Ch < '0' || Ch > '9') Bad();
        // Both steps are checked, since either can pass 64 bits. For 18446744073709551616 the
        // product 1844674407370955161 * 10 still fits, and adding the last digit, 6, is what
        // overflows; one digit more and the multiplication would fail instead. A wrapped result
        // could otherwise land inside the range and be taken as a different number.
        if (__builtin_mul_overflow(Result, 10u, &Result) || __builtin_add_overflow(Result, static_cast<unsigned>(Ch - '0'), &Result)) Bad();
    }
    // The range is tested on the finished number, so leading zeros are harmless: "007" is 7.
    if (Result < Low || Result > High) Bad();
    return Result;
}

// Low must not be negative: the cast to unsigned would turn it into a huge lower bound and refuse
// every value. The upper bound is the largest int32, so the narrowing on return loses nothing.
std::int32_t ParseCount(std::string_view Name, const std::string& Value, std::int32_t Low)
{
    return static_cast<std::int32_t>(ParseWhole(Name, Value, static_cast<std::uint64_t>(Low), std::numeric_limits<std::int32_t>::max()));
}

std::string ParsePath(std::string_view Name, const std::string& Value)
{
    // An empty name means "no such output" or "no start file" in TRenderOptions. Refusing it here
    // keeps "--png=" from silently writing nothing, and lets CheckCombinations take a non-empty
    // field as a given option.
    if (Value.empty()) Refuse(std::string(Name) + " needs a file name");
    return Value;
}

bool HasControlCharacter(std::string_view Text)
{
    // The comparison is made on unsigned values because plain char may be signed: the bytes of a
    // UTF-8 name, 0x80 and up, would then be negative and count as below 0x20.
    return std::any_of(Text.begin(), Text.end(), [](char Ch) { return static_cast<unsigned char>(Ch) < 0x20 || Ch == 0x7F; });
}

family::Rule ParseRuleOption(const std::string& Value)
{
    // The family's messages show the text as it came; one with a line break would not be one line.
    if (Value.empty() || HasControlCharacter(Value)) Refuse("--rule needs R/T/C/NM, R/T/C/NN or a rule's name, not " + Quoted(Value));
    // A FamilyError is turned into a usage error, so that main reports a bad rule like any other
    // bad option, with status 2, instead of letting it reach the handler for internal errors.
    try {
        return family::RuleFromText(Value);
    } catch (const family::FamilyError& Error) {
        Refuse(std::string("--rule: ") + Error.what());
    }
}

// Whether the rule's text, read already, names its counting: a part after R/T/C/NM or a name
// that is neither the model nor blank.
bool NamesCounting(std::string_view Text)
{
    // With no slash there is only a name or a single word, and nothing after it that could name
    // the counting.
    const auto Slash = Text.find('/');
    if (Slash == std::string_view::npos) return false;
    // Tells a rule's name from the numeric form, because the optional parts start at different
    // places. Fewer than three slashes cannot be R/T/C/NM, and a first part without a digit cannot
    // be a range. "Maps/gh" is named; "3/4/8/NM/exact/gh" has five slashes and starts with 3, so
    // it is numeric.
    const bool Named =
        std::count(Text.begin(), Text.end(), '/') < 3 || Text.substr(0, Slash).find_first_of("0123456789") == std::string_view::npos;
    std::size_t Part = 0;
    // Walks the parts between slashes, with Part as their index from 0. Optional parts start at
    // index 1 after a name and at index 4 after R/T/C/NM. In "3/4/8/NM/exact/gh" part 4 is
    // "exact", so the answer is true; in "Maps/gh" part 1 is the model, the text ends and the
    // answer is false.
    for (std::string_view Rest = Text;; ++Part) {
        const auto End = Rest.find('/');
        std::string Word;
        // Blanks are dropped and letters lowered before comparing, so " GH " is still the model.
        // The casts to unsigned char are needed because isspace and tolower are undefined for
        // negative values other than EOF.
        for (const char Ch : Rest.substr(0, End))
            if (!std::isspace(static_cast<unsigned char>(Ch))) Word += static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
        if (Part >= (Named ? 1U : 4U) && Word != "gh" && Word != "cyclic") return true;
        if (End == std::string_view::npos) return false;
        Rest.remove_prefix(End + 1);
    }
}

family::Counting ParseCounting(const std::string& Value)
{
    if (Value == "at-least" || Value == "atleast") return family::Counting::AtLeast;
    if (Value == "exact") return family::Counting::Exact;
    Refuse("--count needs at-least or exact, not " + Quoted(Value));
}

// "WxH", each side plain digits from 1 to 16384.
TGridSize ParseSize(const std::string& Value)
{
    const std::optional<family::Dimensions> Size = family::ReadSize(Value);
    if (!Size)
        Refuse("--size needs WIDTHxHEIGHT, each from " + std::to_string(family::MinSide) + " to " + std::to_string(family::MaxSide) +
               " (200x200), not " + Quoted(Value));
    return {Size->Width, Size->Height};
}

// Each option with its help: --help is made from this table.
struct TOptionRule {
    std::string_view Name;
    std::string_view Argument; // shown in the help; empty for an option that takes no value
    std::string_view Section;  // the heading it is listed under
    std::string_view Help;     // lines of at most 60 characters, '\n' between them
    // Stores the value in the options, or refuses it by throwing. For an option that takes no
    // value the string passed is empty and the function ignores it.
    std::function<void(TRenderOptions&, const std::string&)> Apply;
};

// Sections are told apart by their text, and UsageText starts a new heading whenever it changes
// from one entry to the next. Entries of one section must therefore stay together in the table, or
// the heading is printed again.
constexpr std::string_view StartSection = "Start and rule:";
constexpr std::string_view OutputSection = "Outputs (FILE '-' is standard output, for one of --png, --gif, --stats, --rle):";
constexpr std::string_view OtherSection = "";

// The one list of what the program accepts: FindRule searches it to parse, and UsageText prints it
// in this order. An entry added here is recognised and documented at once; a condition that ties
// it to other options belongs in CheckCombinations.
const TOptionRule Rules[] = {
    {"--seed", "S", StartSection,
     "start from random states drawn from seed S (0 to\n18446744073709551615); a seed gives the same run on every\nmachine. "
     "Without --seed or --from a seed is taken from the\nclock and printed as 'seed: S' on standard error",
     [](TRenderOptions& O, const std::string& V) { O.Seed = ParseWhole("--seed", V, 0, std::numeric_limits<std::uint64_t>::max()); }},
    {"--from", "FILE", StartSection,
     "start from a PNG (indexed or not) whose pixels are the rule's\ncolours, as stored (gamma and colour-space chunks are\nignored; "
     "16-bit samples are the 8-bit values times 257),\nor from a multi-state RLE pattern (a file that is not a PNG\nand whose "
     "name ends in .rle or whose text starts 'x =').\nThe size is the file's. A PNG this program wrote continues\nits run: "
     "its rule, seed and generation number come along",
     [](TRenderOptions& O, const std::string& V) { O.From = ParsePath("--from", V); }},
    {"--threshold", "N", StartSection,
     "a cell advances when exactly N neighbours hold its successor\nstate (default 1; decimal, or hexadecimal after $ or 0x)",
     [](TRenderOptions& O, const std::string& V) {
         // Read as the window reads its edit box.
         O.RuleGiven = true;
         // StrToInt reports bad text with an exception of its own, which main does not catch by
         // name. It is replaced by a usage error that states the accepted range.
         try {
             O.Threshold = StrToInt(V);
         } catch (const EConvertError&) {
             Refuse("--threshold needs an integer from -2147483648 to 2147483647, not " + Quoted(V));
         }
     }},
    {"--connect24", "", StartSection, "count the 24 cells of the 5 x 5 square instead of the 8\naround a cell",
     [](TRenderOptions& O, const std::string&) {
         // RuleGiven is set together with the value by each option that shapes the rule. A start
         // file's own rule has to match only when one of them was used, and the default values
         // alone could not show that.
         O.Connect24 = true;
         O.RuleGiven = true;
     }},
    {"--rule", "RULE", StartSection,
     "instead of the window's rule: R/T/C/NM or R/T/C/NN (range 1\nto 10, threshold, states 2 to 256, Moore or von Neumann\n"
     "neighbourhood), or a rule's name, e.g. 'Cyclic Spirals'\n(case and blanks ignored); counts at least T, or exactly\n"
     "after /exact. After /gh the Greenberg-Hastings model: a\ncell in state 0 advances as above, every other state\n"
     "advances unconditionally, e.g. 3/4/8/NM/exact/gh, 'Maps/gh'",
     [](TRenderOptions& O, const std::string& V) {
         // The rule is parsed first, so NamesCounting below sees only text that RuleFromText has
         // accepted. Whether the counting was spelt out cannot be read from the parsed rule, which
         // has a Count either way; CheckCombinations needs to know it.
         O.Rule = ParseRuleOption(V);
         O.RuleGiven = true;
         O.RuleNamesCounting = NamesCounting(V);
     }},
    {"--count", "MODE", StartSection,
     "at-least or exact: whether a cell advances with at least or\nexactly T neighbours in its successor state (default\n"
     "at-least with --rule, exact for the window's rule)",
     [](TRenderOptions& O, const std::string& V) {
         O.Count = ParseCounting(V);
         O.RuleGiven = true;
     }},
    {"--size", "WxH", StartSection, "a torus of W x H cells, 1 to 16384 each (default 200x200,\nor the size of the --from file)",
     [](TRenderOptions& O, const std::string& V) { O.Size = ParseSize(V); }},
    {"--generations", "G", StartSection, "run G generations (default 500); generation 0 is the start",
     [](TRenderOptions& O, const std::string& V) { O.Generations = ParseCount("--generations", V, 0); }},
    {"--png", "FILE", OutputSection, "a picture of the last generation",
     [](TRenderOptions& O, const std::string& V) { O.Png = ParsePath("--png", V); }},
    {"--frames", "DIR", OutputSection, "DIR/gen-000000.png, a picture of generation 0 and of every\nK-th one",
     [](TRenderOptions& O, const std::string& V) { O.Frames = ParsePath("--frames", V); }},
    {"--gif", "FILE", OutputSection, "an animated GIF of generation 0 and of every K-th one, 25 a\nsecond",
     [](TRenderOptions& O, const std::string& V) { O.Gif = ParsePath("--gif", V); }},
    {"--every", "K", OutputSection, "K for --frames and --gif (default 1)",
     [](TRenderOptions& O, const std::string& V) { O.Every = ParseCount("--every", V, 1); }},
    {"--scale", "K", OutputSection, "draw each cell as K x K pixels, 1 to 16 (default 1)",
     [](TRenderOptions& O, const std::string& V) { O.Scale = static_cast<std::int32_t>(ParseWhole("--scale", V, 1, MaxScale)); }},
    {"--stats", "FILE", OutputSection,
     "CSV, a row per generation from 0: the cells in each state and\nthe cells changed since the generation before (0 for\n"
     "generation 0). A continued run writes neither the header nor\nits start's row, so that the files of its parts join",
     [](TRenderOptions& O, const std::string& V) { O.Stats = ParsePath("--stats", V); }},
    {"--rle", "FILE", OutputSection, "the last generation as a multi-state RLE pattern",
     [](TRenderOptions& O, const std::string& V) { O.Rle = ParsePath("--rle", V); }},
    {"--threads", "N", OtherSection,
     "compute on N threads, 1 to 1024 (default: the engine times\n"
     "teams of up to one a core and keeps the fastest); the results\n"
     "are the same for every N",
     [](TRenderOptions& O, const std::string& V) { O.Threads = static_cast<int>(ParseWhole("--threads", V, 1, 1024)); }},
    {"--help", "", OtherSection, "show this and stop (also -h)", [](TRenderOptions& O, const std::string&) { O.Help = true; }},
    {"--version", "", OtherSection, "show the version and stop", [](TRenderOptions& O, const std::string&) { O.Version = true; }},
};

// Returns null for an unknown name. Names match in full and in their exact case; no abbreviations
// are tried.
const TOptionRule* FindRule(std::string_view Name)
{
    // Mapping -h to the table's name makes both spellings one option, so "-h --help" is refused as
    // given twice.
    if (Name == "-h") Name = "--help";
    for (const TOptionRule& Rule : Rules)
        if (Rule.Name == Name) return &Rule;
    return nullptr;
}

// Options that only mean something together with others: refused alone, since they were most
// likely meant for an option that is missing or misspelt.
void CheckCombinations(const TRenderOptions& O, const std::set<std::string_view>& Given)
{
    // These tests ask Given rather than the values: "--threshold 1" stores the same 1 as the
    // default, and only the set shows that it was typed.
    if (Given.count("--rule") && Given.count("--threshold"))
        Refuse("--rule and --threshold exclude each other: the rule gives the threshold");
    if (Given.count("--rule") && Given.count("--connect24"))
        Refuse("--rule and --connect24 exclude each other: the rule gives the neighbourhood");
    // Only a counting written in the rule's text can contradict --count. "3/4/8/NM/exact" with
    // "--count at-least" is refused, the same rule with "--count exact" passes, and plain
    // "3/4/8/NM" takes whatever --count says.
    if (O.Rule && O.RuleNamesCounting && O.Count && *O.Count != O.Rule->Count)
        Refuse("--count and --rule " + Quoted(family::FormatRule(*O.Rule)) + " disagree on the counting");
    if (Given.count("--seed") && Given.count("--from")) Refuse("--seed and --from exclude each other: a run starts from one or the other");
    if (Given.count("--every") && O.Frames.empty() && O.Gif.empty()) Refuse("--every needs --frames or --gif");
    if (Given.count("--scale") && O.Png.empty() && O.Frames.empty() && O.Gif.empty()) Refuse("--scale needs --png, --frames or --gif");
    // The outputs that accept '-' for standard output. --frames is left out because it names a
    // directory.
    const std::pair<const char*, const std::string*> Streams[] = {
        {"--png", &O.Png}, {"--gif", &O.Gif}, {"--stats", &O.Stats}, {"--rle", &O.Rle}};
    // Remembers the first output sent to '-', so that a second one can be refused with both names
    // in the message.
    const char* First = nullptr;
    for (const auto& [Name, Value] : Streams) {
        if (*Value != "-") continue;
        if (First != nullptr) Refuse(std::string(First) + " and " + Name + " both write to standard output ('-')");
        First = Name;
    }
}

} // namespace

// Reads the arguments from left to right, and each option is applied as soon as it is found, so
// the first bad one is what the user hears of. Conditions between options wait until all have been
// read, which makes their order on the command line irrelevant. --help and --version only set a
// flag and do not stop the reading.
TRenderOptions ParseOptions(const std::vector<std::string>& Args)
{
    TRenderOptions Options;
    // Holds views of the names in the static table, not of the local Name below, which is gone
    // after each turn of the loop.
    std::set<std::string_view> Given;
    bool OptionsEnded = false;
    for (std::size_t I = 0; I < Args.size(); ++I) {
        const std::string& Arg = Args[I];
        // The program takes no operands: after "--", everything is one that is refused.
        if (Arg == "--" && !OptionsEnded) {
            OptionsEnded = true;
            continue;
        }
        // A lone "-" is refused here too: it means standard output only as the value of an option.
        if (OptionsEnded || Arg.size() < 2 || Arg[0] != '-') Refuse("unexpected argument " + Quoted(Arg));
        // --name=value as well as --name value.
        const std::size_t Equals = Arg.rfind("--", 0) == 0 ? Arg.find('=') : std::string::npos;
        // Only the first '=' divides, so "--png=a=b.png" names the file "a=b.png". Without one,
        // Equals is npos and substr takes the whole argument.
        const std::string Name = Arg.substr(0, Equals);
        const TOptionRule* Rule = FindRule(Name);
        if (Rule == nullptr) Refuse("unknown option " + Quoted(Name));
        // insert reports false when the name is already there. Repeats are refused even when the
        // values agree, rather than letting the last one win.
        if (!Given.insert(Rule->Name).second) Refuse(std::string(Rule->Name) + " is given twice");
        std::string Value;
        if (Equals != std::string::npos) {
            if (!!Rule->Argument.empty()) Refuse(std::string(Rule->Name) + " takes no value");
            Value = Arg.substr(Equals + 1);
        } else if (!Rule->Argument.empty()) {
            // The next argument, unless it is the next option: "--png --gif a.gif" lacks a name
            // for the PNG rather than naming it "--gif". A negative number is a value.
            if (I + 1 == Args.size() || Args[I + 1].rfind("--", 0) == 0) Refuse(std::string(Rule->Name) + " needs a value");
            Value = Args[++I];
        }
        Rule->Apply(Options, Value);
    }
    CheckCombinations(Options, Given);
    return Options;
}

// --count is applied last and so replaces the counting of either kind of rule. CheckCombinations
// has already refused a --count that contradicts a counting spelt out in --rule.
family::Rule RuleOf(const TRenderOptions& Options)
{
    family::Rule Result = Options.Rule ? *Options.Rule : family::WindowRule(Options.Threshold, Options.Connect24);
    if (Options.Count) Result.Count = *Options.Count;
    return Result;
}

std::string VersionText()
{
    return std::string("zorvella-render ") + ZORVELLA_VERSION + "\n";
}

std::string UsageText()
{
    // The longest entry, "  --generations G", is 17 characters and leaves exactly the two blanks
    // wanted before column 19.
    constexpr std::size_t Column = 19; // where the descriptions start
    std::string Text = "Usage: zorvella-render [OPTION]...\n"
                       "Runs the Zorvella cyclic cellular automaton without a window and writes pictures\n"
                       "and counts of the run. By default the rule is the window's, five states on a\n"
                       "200 x 200 torus; --rule and --size choose any other of its family.\n";
    // Matches no section of the table, so the first entry always starts a new one. The section
    // with an empty heading gets just the blank line.
    std::string_view Section = "-";
    for (const TOptionRule& Rule : Rules) {
        if (Rule.Section != Section) {
            Section = Rule.Section;
            Text += "\n";
            if (!Section.empty()) Text.append(Section).append("\n");
        }
        std::string Line = "  " + std::string(Rule.Name);
        if (!Rule.Argument.empty()) Line.append(" ").append(Rule.Argument);
        // Pads to the column, but with at least two blanks: "  --seed S" is 10 characters and gets
        // 9. An entry longer than 17 would push its first line of help to the right, while its
        // other lines stay in the column.
        Line.append(Line.size() + 2 > Column ? 2 : Column - Line.size(), ' ');
        // Prints one line of help per turn. After the last line End is the size of the text and At
        // becomes one more, which ends the loop; the <= gives an option with empty help its line
        // as well.
        for (std::size_t At = 0; At <= Rule.Help.size();) {
            const std::size_t End = std::min(Rule.Help.find('\n', At), Rule.Help.size());
            Text.append(Line).append(Rule.Help.substr(At, End - At)).append("\n");
            // From the second line on, blanks stand in for the option's name.
            Line.assign(Column, ' ');
            At = End + 1;
        }
    }
    // Fixed text, not made from the table: a change to the exit statuses main returns, or to how
    // outputs are put in place, has to be repeated here by hand.
    Text += "\n"
            "On a terminal, a run longer than half a second shows a progress line on standard\n"
            "error: the generation, the rate (generations a second) and the time left.\n"
            "\n"
            "Every option is checked before anything is done: an unknown or malformed one,\n"
            "or one missing its partner, ends the program with status 2, even beside --help\n"
            "or --version (of these two, --help wins). '--' ends the options: no operand is\n"
            "taken after it.\n"
            "\n"
            "Outputs: a symbolic link is written through to its target, which is resolved\n"
            "once, at the start; a device, a pipe, /dev/stdout or /dev/fd/N is written\n"
            "directly as the run goes. Regular files are written beside their targets under\n"
            "hidden names and put in place together only when the whole run has succeeded: if\n"
            "one cannot be placed, those already placed are taken back and the older files\n"
            "restored. If the machine stops while they are placed, each target holds its\n"
            "older file or its whole new one; beside it may remain .NAME.XXXXXX (the new\n"
            "file) and .NAME.XXXXXX.old (the older one).\n"
            "\n"
            "Exit status: 0 done; 2 a bad option or start file, or an output that cannot be\n"
            "written; 128 + the signal's number when stopped by SIGINT, SIGTERM or SIGHUP (a\n"
            "wait for a pipe's writer included); 141 when the reader of a pipe written to has\n"
            "gone; 1 an internal error. No regular file is written unless the status is 0.\n";
    return Text;
}
