// SPDX-License-Identifier: MIT
#include "family/named_rules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace family {

namespace {

// Turns a name or a piece of notation into a Rule. Text without a slash is looked up in a constant
// table by a key that drops case and blanks. Text with one is cut at the first slash, and what
// stands before it decides whether the table or ParseRule reads it. Parts after a name replace the
// counting or model of a copy of the entry.
constexpr Rule AtLeast(int Range, std::int32_t Threshold, int States, Neighbourhood Hood)
{
    return Rule{Range, Threshold, States, Hood, Counting::AtLeast};
}

constexpr auto NM = Neighbourhood::Moore;
constexpr auto NN = Neighbourhood::VonNeumann;

// The size must follow the list: too small does not compile, too large leaves entries with an
// empty name, which an empty search would match.
constexpr std::array<NamedRule, 18> Table = {{
    {"313", AtLeast(1, 3, 3, NM)},
    {"Amoeba", AtLeast(3, 10, 2, NN)},
    {"Black vs White", AtLeast(5, 23, 2, NN)},
    {"Black vs White 2", AtLeast(2, 5, 2, NN)},
    {"Boiling", AtLeast(2, 2, 6, NN)},
    {"Bootstrap", AtLeast(2, 11, 3, NM)},
    {"CCA", AtLeast(1, 1, 14, NN)},
    {"Cubism", AtLeast(2, 5, 3, NN)},
    {"Cyclic Spirals", AtLeast(3, 5, 8, NM)},
    {"Diamond Spirals", AtLeast(1, 1, 15, NN)},
    {"Fossil Debris", AtLeast(2, 9, 4, NM)},
    {"Fuzz", AtLeast(4, 4, 7, NN)},
    {"Lava Lamp", AtLeast(3, 15, 3, NM)},
    {"Lava Lamp 2", AtLeast(2, 10, 3, NM)},
    {"Maps", AtLeast(2, 3, 5, NN)},
    {"Perfect Spirals", AtLeast(1, 3, 4, NM)},
    {"Stripes", AtLeast(3, 4, 5, NN)},
    {"Turbulent Phase", AtLeast(2, 5, 8, NM)},
}};

// Lower case without blanks: the form names are compared in.
std::string Key(std::string_view Name)
{
    std::string Out;
    for (const char Ch : Name)
        if (!std::isspace(static_cast<unsigned char>(Ch))) Out += static_cast<char>(std::tolower(static_cast<unsigned char>(Ch)));
    return Out;
}

} // namespace

std::span<const NamedRule> NamedRules()
{
    return Table;
}

Rule RuleNamed(std::string_view Name)
{
    const std::string Wanted = Key(Name);
    for (const NamedRule& Entry : Table)
        if (Key(Entry.Name) == Wanted) return Entry.Definition;
    std::string Known;
    for (const NamedRule& Entry : Table) Known += (Known.empty() ? "" : ", ") + std::string(Entry.Name);
    throw FamilyError("unknown rule '" + std::string(Name) + "'; known rules: " + Known);
}

Rule RuleFromText(std::string_view Text)
{
    const auto Slash = Text.find('/');
    if (Slash == std::string_view::npos) return RuleNamed(Text);
    // A name followed by the counting or the model, "Cyclic Spirals/gh"; a head that holds no
    // digit and is no name is a misspelt one.
    const std::string_view Head = Text.substr(0, Slash);
    const bool Known = std::any_of(Table.begin(), Table.end(), [&](const NamedRule& Entry) { return Key(Entry.Name) == Key(Head); });
    // "3/5/8/NM" has a digit in its head and goes to ParseRule. "313/gh" has digits too, so the
    // table is asked first. "Mapz/gh" has none, so RuleNamed throws with the list of names instead
    // of a complaint about notation. An empty head goes to ParseRule.
    const bool Named = Known || (!Key(Head).empty() && std::none_of(Head.begin(), Head.end(), [](char Ch) {
                           return std::isdigit(static_cast<unsigned char>(Ch)) != 0;
                       }));
    return Named ? WithParts(RuleNamed(Head), Text.substr(Slash + 1), Text) : ParseRule(Text);
}

} // namespace family
