// SPDX-License-Identifier: MIT
#pragma once
// A rule of the family, of one of two models. Cyclic: a cell in state s takes state
// (s + 1) mod States when the count of its neighbours in that state is at least (or exactly)
// Threshold; otherwise it keeps s. Greenberg-Hastings: a cell in state 0 takes state 1 on the
// same condition (its neighbours in state 1 counted), and every other state s takes
// (s + 1) mod States unconditionally. Either way only a cell's successor is counted.
//
// Notation: "R/T/C/NM" or "R/T/C/NN" counts at least T, as the named rules do; a part "/exact"
// counts exactly T, e.g. the window's rule "1/1/5/NM/exact"; a last part "/gh" makes it
// Greenberg-Hastings, e.g. "3/4/8/NM/exact/gh".

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace family {

// A rule string, a name or a pattern that cannot be read; the message names the offending part.
class FamilyError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

enum class Neighbourhood : std::uint8_t {
    Moore,      // NM: 0 < max(|dr|, |dc|) <= Range
    VonNeumann, // NN: 0 < |dr| + |dc| <= Range
};

enum class Counting : std::uint8_t { AtLeast, Exact };

enum class Model : std::uint8_t { Cyclic, GreenbergHastings };

constexpr int MinRange = 1;
constexpr int MaxRange = 10;
constexpr int MinStates = 2;
constexpr int MaxStates = 256;

struct Rule {
    int Range = 1;
    std::int32_t Threshold = 1;
    int States = 5;
    Neighbourhood Hood = Neighbourhood::Moore;
    Counting Count = Counting::AtLeast;
    Model Kind = Model::Cyclic;

    friend bool operator==(const Rule&, const Rule&) = default;
};

// The window's automaton: 8 neighbours, or 24 with Connect24, five states, exact counting.
Rule WindowRule(std::int32_t Threshold, bool Connect24);

// Throws FamilyError unless range, states lie in their bounds.
void CheckRule(const Rule& R);

// How many offsets the neighbourhood has: 8, 24, ... for NM; 4, 12, ... for NN.
int NeighbourCount(const Rule& R);

struct Offset {
    int Row;
    int Column;
};

// Every offset of the neighbourhood, row by row from the top, left to right.
std::vector<Offset> NeighbourOffsets(const Rule& R);

// Whether Count neighbours in a cell's successor state reach the threshold.
inline bool Advances(const Rule& R, std::int64_t Count)
{
    return R.Count == Counting::Exact ? Count == R.Threshold : Count >= R.Threshold;
}

// Whether a cell in State with Count neighbours in its successor state advances.
inline bool Advances(const Rule& R, int State, std::int64_t Count)
{
    return (R.Kind == Model::GreenbergHastings && State != 0) || Advances(R, Count);
}

// Reads "R/T/C/NM", "R/T/C/NN", optionally followed by "/exact" (or "/atleast") and by "/gh"
// (or "/cyclic", the default), those two in either order; parts may be surrounded by blanks,
// and all but the numbers are read in any case.
Rule ParseRule(std::string_view Text);

// R with the parts ParseRule reads after a neighbourhood applied: Parts as "exact", "gh",
// "exact/gh"; Text, the whole rule, for messages.
Rule WithParts(Rule R, std::string_view Parts, std::string_view Text);

// The notation ParseRule reads, the counting before the model and each only where it is not
// the default: "3/5/8/NM", "1/1/5/NM/exact", "3/4/8/NM/gh", "3/4/8/NM/exact/gh".
std::string FormatRule(const Rule& R);

} // namespace family
