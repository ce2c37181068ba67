// SPDX-License-Identifier: MIT
#pragma once
// A rule of the cyclic family: a cell in state s takes state (s + 1) mod States when the count of
// its neighbours in that state is at least (or exactly) Threshold; otherwise it keeps s.
//
// Notation: "R/T/C/NM" or "R/T/C/NN" counts at least T, as the named rules do; a fifth part
// "/exact" counts exactly T, e.g. the window's rule "1/1/5/NM/exact".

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

// Whether a cell with Count neighbours in its successor state advances.
inline bool Advances(const Rule& R, std::int64_t Count)
{
    return R.Count == Counting::Exact ? Count == R.Threshold : Count >= R.Threshold;
}

// Reads "R/T/C/NM", "R/T/C/NN", optionally followed by "/exact" (or "/atleast"); parts may be
// surrounded by blanks, the neighbourhood and counting are read in any case.
Rule ParseRule(std::string_view Text);

// The notation ParseRule reads: "3/5/8/NM", "1/1/5/NM/exact".
std::string FormatRule(const Rule& R);

} // namespace family
