// SPDX-License-Identifier: MIT
#include "lab/window/rule_descriptions.h"

#include <QCoreApplication>

#include <array>
#include <utility>

namespace lab {

namespace {

// Pairs each rule name with one English sentence, and DescriptionOf below searches the pairs and
// translates the match. QT_TRANSLATE_NOOP only marks a literal for the translation tools and
// leaves it unchanged, so the table can stay constexpr and the translating waits until lookup. The
// size is written out: a new entry needs the 18 raised, and too large a number would leave entries
// with an empty key and a null text at the end.
constexpr std::array<std::pair<std::string_view, const char*>, 18> Descriptions = {{
    {"313", QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Three states on the eight nearest cells: small spirals that soon fill the torus.")},
    {"Amoeba", QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Two states: blobs with ragged edges that grow, merge and split.")},
    {"Black vs White",
     QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Two states in a wide diamond: large domains with slowly moving borders.")},
    {"Black vs White 2", QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Two states in a small diamond: a finer mesh of competing domains.")},
    {"Boiling", QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Six states: restless bubbling that never settles into spirals.")},
    {"Bootstrap", QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Three states: sparse seeds that grow and take over the noise.")},
    {"CCA", QT_TRANSLATE_NOOP("lab::RuleDescriptions",
                              "The classic cyclic automaton: 14 states, the four nearest cells, spiral waves from noise.")},
    {"Cubism", QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Three states in a diamond: squares and staircases that drift across the grid.")},
    {"Cyclic Spirals",
     QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Eight states in a 7 x 7 square: large, regular spirals after a turbulent start.")},
    {"Diamond Spirals",
     QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Fifteen states on the four nearest cells: spirals with diamond-shaped arms.")},
    {"Fossil Debris", QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Four states: spirals that break up and leave frozen debris behind.")},
    {"Fuzz", QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Seven states in a wide diamond: fine, fuzzy waves.")},
    {"Lava Lamp",
     QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Three states in a 7 x 7 square: slow, rounded blobs flowing into each other.")},
    {"Lava Lamp 2", QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Three states in a 5 x 5 square: smaller, faster blobs.")},
    {"Maps", QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Five states in a diamond: territories like a political map, with moving fronts.")},
    {"Perfect Spirals", QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Four states on the eight nearest cells: tight, clean spirals.")},
    {"Stripes", QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Five states in a wide diamond: parallel stripes that sweep across.")},
    {"Turbulent Phase",
     QT_TRANSLATE_NOOP("lab::RuleDescriptions", "Eight states in a 5 x 5 square: turbulence that gives way to spirals.")},
}};

} // namespace

// Compares whole names, case included, so "Lava Lamp" does not stop at "Lava Lamp 2" and "cca"
// finds nothing. The translation is looked up on each call, so the language is that of the
// translators installed at that moment.
QString DescriptionOf(std::string_view Name)
{
    // The context string here has to equal the one in the table's QT_TRANSLATE_NOOP marks, or the
    // lookup misses and the English text comes back.
    for (const auto& [Key, Text] : Descriptions)
        if (Key == Name) return QCoreApplication::translate("lab::RuleDescriptions", Text);
    // An unknown name gives an empty string, which clears the panel's description label.
    return {};
}

} // namespace lab
