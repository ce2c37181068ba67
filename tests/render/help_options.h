// SPDX-License-Identifier: MIT
#pragma once
// The options zorvella-render --help lists, read from its output as a user reads it: an option
// line starts with blanks and a dash, and its option column ("-h, --help", "--seed S") ends where
// two blanks open the description. The tests that keep the manual page and the completion in
// step with the program take the options from here, so a new option is checked without a word
// changed in them.

#include <set>
#include <string>

struct THelpOption {
    std::string Name; // "--seed", "-h"
    bool TakesValue;  // written with a value's name: "--seed S"
    auto operator<=>(const THelpOption&) const = default;
};

std::set<THelpOption> OptionsInHelp(const std::string& Help);
// The names alone; LongOnly leaves out "-h" and the like.
std::set<std::string> OptionNamesInHelp(const std::string& Help, bool LongOnly = false);
