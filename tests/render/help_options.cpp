// SPDX-License-Identifier: MIT
#include "help_options.h"

#include <sstream>

namespace {

// Turns a help text into a set of options: a line is cut down to its option column, the column is
// split at commas, and each piece is trimmed and parted into a name and a value mark.
// OptionNamesInHelp filters that result. Both return sets, so order and repeats in the text do not
// matter.
std::string Trimmed(const std::string& Text)
{
    const auto First = Text.find_first_not_of(" \t");
    if (First == std::string::npos) return {};
    return Text.substr(First, Text.find_last_not_of(" \t") - First + 1);
}

} // namespace

std::set<THelpOption> OptionsInHelp(const std::string& Help)
{
    std::set<THelpOption> Options;
    std::istringstream Lines(Help);
    std::string Line;
    while (std::getline(Lines, Line)) {
        const auto Start = Line.find_first_not_of(" \t");
        // Continuation lines start with blanks and a word; the usage line starts with no blank.
        if (Start == 0 || Start == std::string::npos || Line[Start] != '-') continue;
        // Without two blanks find gives npos, and the rest of the line is taken.
        const std::string Column = Line.substr(Start, Line.find("  ", Start) - Start);
        std::istringstream Alternatives(Column);
        std::string Alternative;
        while (std::getline(Alternatives, Alternative, ',')) {
            Alternative = Trimmed(Alternative);
            // "--seed S" ends its name at the blank and takes a value; "-h" has no end mark and
            // takes none.
            const auto End = Alternative.find_first_of(" =");
            const std::string Name = Alternative.substr(0, End);
            if (Name.size() < 2 || Name[0] != '-') continue;
            Options.insert({Name, End != std::string::npos});
        }
    }
    return Options;
}

std::set<std::string> OptionNamesInHelp(const std::string& Help, bool LongOnly)
{
    std::set<std::string> Names;
    for (const THelpOption& Option : OptionsInHelp(Help))
        if (!LongOnly || Option.Name.rfind("--", 0) == 0) Names.insert(Option.Name);
    return Names;
}
