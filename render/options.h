// SPDX-License-Identifier: MIT
#pragma once
// The command line of zorvella-render: where a run starts, the rule, and what it writes.

#include "family/rule.h"
#include "render/errors.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class EUsageError : public ERenderError {
public:
    using ERenderError::ERenderError;
};

// A cell is at most this many pixels wide in a picture: 3,200 pixels a side.
constexpr std::int32_t MaxScale = 16;

struct TGridSize {
    int Width = 200;
    int Height = 200;
    friend bool operator==(const TGridSize&, const TGridSize&) = default;
};

struct TRenderOptions {
    // The window's rule unless Rule is given: exactly Threshold of 8 neighbours, or of 24.
    std::int32_t Threshold = 1;
    bool Connect24 = false;
    // --rule, with --count applied when given.
    std::optional<family::Rule> Rule;
    std::optional<family::Counting> Count;
    bool RuleNamesCounting = false; // --rule ends in /exact or /atleast
    // Any of --rule, --threshold, --connect24 and --count given: a start file's own rule must then
    // be the same.
    bool RuleGiven = false;
    std::optional<TGridSize> Size; // 200 x 200, or the start file's size, when not given
    int Threads = 0;               // 0: the engine's measured team
    std::int32_t Generations = 500;
    // A run starts from Seed or from the picture From; the program takes a seed from the clock
    // when neither is given.
    std::optional<std::uint64_t> Seed;
    std::string From;
    std::int32_t Scale = 1;
    // Outputs; an empty name writes nothing.
    std::string Png;
    std::string Frames;
    std::string Gif;
    std::string Stats;
    std::string Rle;
    std::int32_t Every = 1; // of --frames and --gif
    bool Help = false;
    bool Version = false;
};

// The rule the options give: --rule (with --count), else the window's rule, exact unless --count
// says otherwise.
family::Rule RuleOf(const TRenderOptions& Options);

// The arguments after the program's name, all of them checked, also when --help or --version is
// among them. Throws EUsageError naming the first bad one.
TRenderOptions ParseOptions(const std::vector<std::string>& Args);

// The help, made from the table of options: one line "  --name ARG   description" each,
// continued below the description.
std::string UsageText();
std::string VersionText();
