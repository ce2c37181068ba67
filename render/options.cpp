// SPDX-License-Identifier: MIT
#include "render/options.h"

#include <cstddef>
#include <functional>
#include <limits>
#include <set>
#include <string_view>

#ifndef ZORVELLA_VERSION
#error "ZORVELLA_VERSION comes from the project version in CMakeLists.txt"
#endif

namespace {

[[noreturn]] void Refuse(const std::string& Message)
{
    throw EUsageError(Message);
}

// Plain decimal digits only: a count or a seed with a sign, blanks or a hexadecimal prefix is
// more likely a mistake than a wish.
std::uint64_t ParseWhole(std::string_view Name, const std::string& Value, std::uint64_t Low, std::uint64_t High)
{
    const auto Bad = [&]() -> std::uint64_t {
        Refuse(std::string(Name) + " needs a whole number from " + std::to_string(Low) + " to " + std::to_string(High) + ", not " +
               Quoted(Value));
    };
    if (Value.empty()) Bad();
    std::uint64_t Result = 0;
    for (const char Ch : Value) {
        if (Ch < '0' || Ch > '9') Bad();
        if (__builtin_mul_overflow(Result, 10u, &Result) || __builtin_add_overflow(Result, static_cast<unsigned>(Ch - '0'), &Result)) Bad();
    }
    if (Result < Low || Result > High) Bad();
    return Result;
}

std::int32_t ParseCount(std::string_view Name, const std::string& Value, std::int32_t Low)
{
    return static_cast<std::int32_t>(ParseWhole(Name, Value, static_cast<std::uint64_t>(Low), std::numeric_limits<std::int32_t>::max()));
}

std::string ParsePath(std::string_view Name, const std::string& Value)
{
    if (Value.empty()) Refuse(std::string(Name) + " needs a file name");
    return Value;
}

struct TOptionRule {
    std::string_view Name;
    bool TakesValue;
    std::function<void(TRenderOptions&, const std::string&)> Apply;
};

const TOptionRule Rules[] = {
    {"--threshold", true,
     [](TRenderOptions& O, const std::string& V) {
         // Read as the window reads its edit box.
         try {
             O.Threshold = StrToInt(V);
         } catch (const EConvertError&) {
             Refuse("--threshold needs an integer from -2147483648 to 2147483647, not " + Quoted(V));
         }
     }},
    {"--connect24", false, [](TRenderOptions& O, const std::string&) { O.Connect24 = true; }},
    {"--generations", true, [](TRenderOptions& O, const std::string& V) { O.Generations = ParseCount("--generations", V, 0); }},
    {"--seed", true,
     [](TRenderOptions& O, const std::string& V) { O.Seed = ParseWhole("--seed", V, 0, std::numeric_limits<std::uint64_t>::max()); }},
    {"--from", true, [](TRenderOptions& O, const std::string& V) { O.From = ParsePath("--from", V); }},
    {"--scale", true,
     [](TRenderOptions& O, const std::string& V) { O.Scale = static_cast<std::int32_t>(ParseWhole("--scale", V, 1, MaxScale)); }},
    {"--png", true, [](TRenderOptions& O, const std::string& V) { O.Png = ParsePath("--png", V); }},
    {"--frames", true, [](TRenderOptions& O, const std::string& V) { O.Frames = ParsePath("--frames", V); }},
    {"--gif", true, [](TRenderOptions& O, const std::string& V) { O.Gif = ParsePath("--gif", V); }},
    {"--every", true, [](TRenderOptions& O, const std::string& V) { O.Every = ParseCount("--every", V, 1); }},
    {"--stats", true, [](TRenderOptions& O, const std::string& V) { O.Stats = ParsePath("--stats", V); }},
    {"--help", false, [](TRenderOptions& O, const std::string&) { O.Help = true; }},
    {"--version", false, [](TRenderOptions& O, const std::string&) { O.Version = true; }},
};

const TOptionRule* FindRule(std::string_view Name)
{
    if (Name == "-h") Name = "--help";
    for (const TOptionRule& Rule : Rules)
        if (Rule.Name == Name) return &Rule;
    return nullptr;
}

// Options that only mean something together with others: refused alone, since they were most
// likely meant for an option that is missing or misspelt.
void CheckCombinations(const TRenderOptions& O, const std::set<std::string_view>& Given)
{
    if (Given.count("--seed") && Given.count("--from")) Refuse("--seed and --from exclude each other: a run starts from one or the other");
    if (Given.count("--every") && O.Frames.empty() && O.Gif.empty()) Refuse("--every needs --frames or --gif");
    if (Given.count("--scale") && O.Png.empty() && O.Frames.empty() && O.Gif.empty()) Refuse("--scale needs --png, --frames or --gif");
}

} // namespace

TRenderOptions ParseOptions(const std::vector<std::string>& Args)
{
    TRenderOptions Options;
    std::set<std::string_view> Given;
    for (std::size_t I = 0; I < Args.size(); ++I) {
        const std::string& Arg = Args[I];
        if (Arg.size() < 2 || Arg[0] != '-') Refuse("unexpected argument " + Quoted(Arg));
        // --name=value as well as --name value.
        const std::size_t Equals = Arg.rfind("--", 0) == 0 ? Arg.find('=') : std::string::npos;
        const std::string Name = Arg.substr(0, Equals);
        const TOptionRule* Rule = FindRule(Name);
        if (Rule == nullptr) Refuse("unknown option " + Quoted(Name));
        if (!Given.insert(Rule->Name).second) Refuse(std::string(Rule->Name) + " is given twice");
        std::string Value;
        if (Equals != std::string::npos) {
            if (!Rule->TakesValue) Refuse(std::string(Rule->Name) + " takes no value");
            Value = Arg.substr(Equals + 1);
        } else if (Rule->TakesValue) {
            // The next argument, unless it is the next option: "--png --gif a.gif" lacks a name
            // for the PNG rather than naming it "--gif". A negative number is a value.
            if (I + 1 == Args.size() || Args[I + 1].rfind("--", 0) == 0) Refuse(std::string(Rule->Name) + " needs a value");
            Value = Args[++I];
        }
        Rule->Apply(Options, Value);
        if (Options.Help || Options.Version) return Options;
    }
    CheckCombinations(Options, Given);
    return Options;
}

std::string VersionText()
{
    return std::string("zorvella-render ") + ZORVELLA_VERSION + "\n";
}

std::string UsageText()
{
    return "Usage: zorvella-render [OPTION]...\n"
           "Runs the Zorvella cyclic cellular automaton (a 200 x 200 torus of five states) without a\n"
           "window and writes pictures and counts of the run.\n"
           "\n"
           "Start and rule:\n"
           "  --seed S         start from random states drawn from seed S (0 to 18446744073709551615);\n"
           "                   a seed gives the same run on every machine. Without --seed or --from a\n"
           "                   seed is taken from the clock and printed as 'seed: S' on standard error\n"
           "  --from FILE      start from a 200 x 200 PNG whose pixels are the five state colours\n"
           "  --threshold N    a cell advances when exactly N neighbours hold its successor state\n"
           "                   (default 1; decimal, or hexadecimal after $ or 0x)\n"
           "  --connect24      count the 24 cells of the 5 x 5 square instead of the 8 around a cell\n"
           "  --generations G  run G generations (default 500); generation 0 is the start\n"
           "\n"
           "Outputs, each put in place only when the whole run has succeeded:\n"
           "  --png FILE       a picture of the last generation\n"
           "  --frames DIR     DIR/gen-000000.png, a picture of generation 0 and of every K-th one\n"
           "  --gif FILE       an animated GIF of generation 0 and of every K-th one, 25 a second\n"
           "  --every K        K for --frames and --gif (default 1)\n"
           "  --scale K        draw each cell as K x K pixels, 1 to 16 (default 1)\n"
           "  --stats FILE     CSV, a row per generation from 0: the cells in each state and the\n"
           "                   cells changed since the generation before (0 for generation 0)\n"
           "\n"
           "  -h, --help       show this and stop\n"
           "  --version        show the version and stop\n"
           "\n"
           "Exit status: 0 done; 2 a bad option or start picture, or an output that cannot be\n"
           "written; 128 + the signal's number when stopped by SIGINT, SIGTERM or SIGHUP; 1 an\n"
           "internal error. No output is written unless the status is 0.\n";
}
