// SPDX-License-Identifier: MIT
#include "family/rule.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <span>

namespace family {

namespace {

// Reads rules from notation, checks their bounds, works out their neighbourhoods and writes them
// back as text. ParseRule splits the text at its slashes, reads four fixed parts in order and
// hands the rest to ApplyParts, which WithParts also uses for what follows a name. Text that
// cannot be read throws FamilyError quoting the part or the whole rule. FormatRule leaves defaults
// out, and for a rule within bounds its result parses back to an equal one.
std::string_view Trim(std::string_view S)
{
    while (!S.empty() && std::isspace(static_cast<unsigned char>(S.front()))) S.remove_prefix(1);
    while (!S.empty() && std::isspace(static_cast<unsigned char>(S.back()))) S.remove_suffix(1);
    return S;
}

std::string Lower(std::string_view S)
{
    std::string Out(S);
    for (char& Ch : Out) Ch = static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
    return Out;
}

// A whole decimal number, optionally signed, that fits in 64 bits; false for anything else.
bool ReadInteger(std::string_view S, std::int64_t& Value)
{
    if (S.empty()) return false;
    const char* First = S.data();
    // from_chars takes a minus but no plus, so a plus is stepped over here.
    if (*First == '+') ++First;
    // Refuses a lone "+", and "+-3", which would otherwise read as -3.
    if (First == S.data() + S.size() || (*First == '-' && S.data() != First)) return false;
    const auto [End, Error] = std::from_chars(First, S.data() + S.size(), Value);
    // from_chars stops at the first non-digit without an error, so "12x" is only caught by End; a
    // number too big for 64 bits is caught by Error.
    return Error == std::errc() && End == S.data() + S.size();
}

std::string Quoted(std::string_view S)
{
    return "'" + std::string(S) + "'";
}

// The parts after the neighbourhood, each trimmed: at most one names the model, and what is
// left, at most one part, is the counting.
void ApplyParts(Rule& R, std::span<const std::string_view> Parts, std::string_view Text)
{
    std::vector<std::string_view> Counts;
    bool ModelGiven = false;
    for (const std::string_view Given : Parts) {
        const std::string Part = Lower(Given);
        if (Part != "gh" && Part != "cyclic") {
            // Judged after the loop, so the model may stand before or after the counting. An empty
            // part, as a trailing slash leaves, lands here too and is refused below as a counting.
            Counts.push_back(Given);
            continue;
        }
        if (ModelGiven) throw FamilyError("rule " + Quoted(Text) + " names its model twice");
        ModelGiven = true;
        R.Kind = Part == "gh" ? Model::GreenbergHastings : Model::Cyclic;
    }
    if (Counts.size() > 1)
        throw FamilyError("rule " + Quoted(Text) + " is not R/T/C/NM or R/T/C/NN (range/threshold/states/neighbourhood)");
    if (!Counts.empty()) {
        const std::string Counting = Lower(Counts[0]);
        // The local string hides the enum of the same name, but lookup before "::" skips
        // variables, so Counting::Exact still finds the enum.
        if (Counting == "exact")
            R.Count = Counting::Exact;
        else if (Counting == "atleast" || Counting == "at-least")
            R.Count = Counting::AtLeast;
        else
            throw FamilyError("counting " + Quoted(Counts[0]) + " is not exact or atleast");
    }
}

std::vector<std::string_view> SplitParts(std::string_view Text)
{
    std::vector<std::string_view> Parts;
    std::string_view Rest = Text;
    for (;;) {
        const auto Slash = Rest.find('/');
        // On the last part Slash is npos and substr takes all that is left, so there is one part
        // more than there are slashes, and one even for empty text. The parts are views into Text,
        // which must outlive them.
        Parts.push_back(Trim(Rest.substr(0, Slash)));
        if (Slash == std::string_view::npos) break;
        Rest.remove_prefix(Slash + 1);
    }
    return Parts;
}

} // namespace

Rule WindowRule(std::int32_t Threshold, bool Connect24)
{
    return Rule{Connect24 ? 2 : 1, Threshold, 5, Neighbourhood::Moore, Counting::Exact};
}

void CheckRule(const Rule& R)
{
    if (R.Range < MinRange || R.Range > MaxRange)
        throw FamilyError("range '" + std::to_string(R.Range) + "' is not " + std::to_string(MinRange) + " to " + std::to_string(MaxRange));
    if (R.States < MinStates || R.States > MaxStates)
        throw FamilyError("states '" + std::to_string(R.States) + "' is not " + std::to_string(MinStates) + " to " +
                          std::to_string(MaxStates));
}

int NeighbourCount(const Rule& R)
{
    const int Side = 2 * R.Range + 1;
    // The Moore square less its centre, at range 2: 5 x 5 - 1 = 24. The von Neumann diamond at
    // range 2: 2 x 2 x 3 = 12.
    return R.Hood == Neighbourhood::Moore ? Side * Side - 1 : 2 * R.Range * (R.Range + 1);
}

std::vector<Offset> NeighbourOffsets(const Rule& R)
{
    std::vector<Offset> Offsets;
    for (int Dr = -R.Range; Dr <= R.Range; ++Dr)
        for (int Dc = -R.Range; Dc <= R.Range; ++Dc) {
            // At range 2 the offset (1, 2) is at distance 2 for Moore and kept, but at 3 for von
            // Neumann and dropped. Distance 0 is the cell itself.
            const int Distance = R.Hood == Neighbourhood::Moore ? std::max(std::abs(Dr), std::abs(Dc)) : std::abs(Dr) + std::abs(Dc);
            if (Distance > 0 && Distance <= R.Range) Offsets.push_back({Dr, Dc});
        }
    return Offsets;
}

Rule ParseRule(std::string_view Text)
{
    const std::vector<std::string_view> Parts = SplitParts(Text);
    if (Parts.size() < 4 || Parts.size() > 6)
        throw FamilyError("rule " + Quoted(Text) + " is not R/T/C/NM or R/T/C/NN (range/threshold/states/neighbourhood)");

    Rule R;
    std::int64_t Value = 0;
    if (!ReadInteger(Parts[0], Value) || Value < MinRange || Value > MaxRange)
        throw FamilyError("range " + Quoted(Parts[0]) + " is not 1 to 10");
    R.Range = static_cast<int>(Value);
    // Value is 64 bits wide, so a threshold beyond 32 bits is still read and then refused, not cut
    // short by the cast.
    if (!ReadInteger(Parts[1], Value) || Value < std::numeric_limits<std::int32_t>::min() ||
        Value > std::numeric_limits<std::int32_t>::max())
        throw FamilyError("threshold " + Quoted(Parts[1]) + " is not a 32-bit whole number");
    R.Threshold = static_cast<std::int32_t>(Value);
    if (!ReadInteger(Parts[2], Value) || Value < MinStates || Value > MaxStates)
        throw FamilyError("states " + Quoted(Parts[2]) + " is not 2 to 256");
    R.States = static_cast<int>(Value);
    const std::string Hood = Lower(Parts[3]);
    if (Hood == "nm")
        R.Hood = Neighbourhood::Moore;
    else if (Hood == "nn")
        R.Hood = Neighbourhood::VonNeumann;
    else
        throw FamilyError("neighbourhood " + Quoted(Parts[3]) + " is not NM (Moore) or NN (von Neumann)");
    // With just four parts the span is empty and the counting and model keep their defaults.
    ApplyParts(R, std::span(Parts).subspan(4), Text);
    return R;
}

Rule WithParts(Rule R, std::string_view Parts, std::string_view Text)
{
    const std::vector<std::string_view> Split = SplitParts(Parts);
    // SplitParts gives at least one part, so "Maps/" brings an empty one that ApplyParts refuses.
    if (Split.size() > 2) throw FamilyError("rule " + Quoted(Text) + " has more parts than a counting and a model after its name");
    ApplyParts(R, Split, Text);
    return R;
}

std::string FormatRule(const Rule& R)
{
    std::string Out = std::to_string(R.Range) + "/" + std::to_string(R.Threshold) + "/" + std::to_string(R.States) + "/" +
                      (R.Hood == Neighbourhood::Moore ? "NM" : "NN");
    if (R.Count == Counting::Exact) Out += "/exact";
    if (R.Kind == Model::GreenbergHastings) Out += "/gh";
    return Out;
}

} // namespace family
