// SPDX-License-Identifier: MIT
#pragma once
// The values the lab takes on its command line and in its fields, read with zorvella-render's
// meanings and refused with its messages: "--rule: ...", "--size needs WIDTHxHEIGHT, ...".

#include "family/rule.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lab {

struct GridSize {
    int Width = 200;
    int Height = 200;
    friend bool operator==(const GridSize&, const GridSize&) = default;
};

// Each throws LabError with the companion's message for the option named.
family::Rule ParseRuleOption(const std::string& Value);
GridSize ParseSizeOption(const std::string& Value);
std::uint64_t ParseSeedOption(const std::string& Value);

// A path or an argument in single quotes, escaped so that a message stays one line.
std::string QuotedText(const std::string& Text);

} // namespace lab
