// SPDX-License-Identifier: MIT
#include "lab/window/rule_descriptions.h"

#include <array>
#include <utility>

namespace lab {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 18> Descriptions = {{
    {"313", "Three states on the eight nearest cells: small spirals that soon fill the torus."},
    {"Amoeba", "Two states: blobs with ragged edges that grow, merge and split."},
    {"Black vs White", "Two states in a wide diamond: large domains with slowly moving borders."},
    {"Black vs White 2", "Two states in a small diamond: a finer mesh of competing domains."},
    {"Boiling", "Six states: restless bubbling that never settles into spirals."},
    {"Bootstrap", "Three states: sparse seeds that grow and take over the noise."},
    {"CCA", "The classic cyclic automaton: 14 states, the four nearest cells, spiral waves from noise."},
    {"Cubism", "Three states in a diamond: squares and staircases that drift across the grid."},
    {"Cyclic Spirals", "Eight states in a 7 x 7 square: large, regular spirals after a turbulent start."},
    {"Diamond Spirals", "Fifteen states on the four nearest cells: spirals with diamond-shaped arms."},
    {"Fossil Debris", "Four states: spirals that break up and leave frozen debris behind."},
    {"Fuzz", "Seven states in a wide diamond: fine, fuzzy waves."},
    {"Lava Lamp", "Three states in a 7 x 7 square: slow, rounded blobs flowing into each other."},
    {"Lava Lamp 2", "Three states in a 5 x 5 square: smaller, faster blobs."},
    {"Maps", "Five states in a diamond: territories like a political map, with moving fronts."},
    {"Perfect Spirals", "Four states on the eight nearest cells: tight, clean spirals."},
    {"Stripes", "Five states in a wide diamond: parallel stripes that sweep across."},
    {"Turbulent Phase", "Eight states in a 5 x 5 square: turbulence that gives way to spirals."},
}};

} // namespace

std::string_view DescriptionOf(std::string_view Name)
{
    for (const auto& [Key, Text] : Descriptions)
        if (Key == Name) return Text;
    return {};
}

} // namespace lab
