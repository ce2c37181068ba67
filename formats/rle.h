// SPDX-License-Identifier: MIT
#pragma once
// Multi-state run-length encoded patterns, as pattern editors of the Golly kind read and write
// them:
//
//   x = 5, y = 2, rule = 1/3/3/NM
//   .2AB$3.A!
//
// State 0 is '.', states 1 to 24 are 'A' to 'X', then 'pA' to 'pX' (25 to 48), 'qA' to 'qX',
// and so on to 'yO' (255). A count before a cell repeats it; '$' ends a row (a count ends
// several), '!' ends the pattern; cells left out at the end of a row are 0, and so are rows left
// out at the end. The rule is written in the family's notation (see family/rule.h), so an exact rule
// reads "rule = 1/1/5/NM/exact". Text only: reading and writing files is the caller's business.

#include "family/grid.h"
#include "family/rule.h"

#include <optional>
#include <string>
#include <string_view>

namespace formats {

struct Pattern {
    family::Grid Cells;
    std::optional<family::Rule> HeaderRule; // the header's rule, when it gives one
};

// Reads a pattern. Lines starting with '#' are comments; blanks and line breaks between items
// are ignored; the two-state letters 'b' (0) and 'o' (1) are read too. States must lie below
// States when given, else below the header rule's states, else below 256. Throws
// family::FamilyError, naming the line, for a missing or malformed header, a size out of bounds,
// an unknown character, a row longer than the width, more rows than the height, a state out of
// range, or a pattern without its closing '!'.
Pattern ReadRle(std::string_view Text, std::optional<int> States = std::nullopt);

// Writes G under R, lines of at most 70 characters, ending in a line break.
std::string WriteRle(const family::Grid& G, const family::Rule& R);

} // namespace formats
