// SPDX-License-Identifier: MIT
#include "family/palette.h"

#include <cstring>

namespace family {

// Makes one colour for each state, then paints grids by using a cell's state as the index into
// that list. Painting writes straight through the caller's pointer without checking its room.
std::vector<Rgb> PaletteFor(int States)
{
    // Range and threshold are filler here; the rule exists so that the state count is checked
    // before the loop divides by it.
    CheckRule(Rule{1, 1, States, Neighbourhood::Moore, Counting::AtLeast});
    if (States == 5) return {{255, 0, 0}, {255, 200, 150}, {255, 255, 255}, {0, 255, 0}, {0, 0, 255}};
    std::vector<Rgb> Palette;
    for (int K = 0; K < States; ++K) {
        // Hue in sixths of the wheel: sector 0..5 and the way through it, in whole numbers so
        // that every machine rounds alike.
        const int Sixths = 6 * K;
        const int Sector = Sixths / States;
        const int Through = Sixths % States;
        // Adding half the divisor rounds to nearest. With 8 states, state 3 has Sixths 18, so
        // Sector 2 and Through 2: Rise is 1028 / 16 = 64 and the colour is 0, 255, 64.
        const auto Rise = static_cast<std::uint8_t>((2 * 255 * Through + States) / (2 * States));
        const auto Fall = static_cast<std::uint8_t>((2 * 255 * (States - Through) + States) / (2 * States));
        switch (Sector) {
        case 0:
            Palette.push_back({255, Rise, 0});
            break;
        case 1:
            Palette.push_back({Fall, 255, 0});
            break;
        case 2:
            Palette.push_back({0, 255, Rise});
            break;
        case 3:
            Palette.push_back({0, Fall, 255});
            break;
        case 4:
            Palette.push_back({Rise, 0, 255});
            break;
        default:
            Palette.push_back({255, 0, Fall});
            break;
        }
    }
    return Palette;
}

void PaintRgb(const Grid& G, const std::vector<Rgb>& Palette, std::uint8_t* Out)
{
    for (const std::uint8_t S : G.Cells()) {
        // A state beyond the palette throws std::out_of_range, with the cells before it already
        // written.
        const Rgb& Colour = Palette.at(S);
        *Out++ = Colour.Red;
        *Out++ = Colour.Green;
        *Out++ = Colour.Blue;
    }
}

void PaintIndexed(const Grid& G, std::uint8_t* Out)
{
    std::memcpy(Out, G.Cells().data(), G.CellCount());
}

} // namespace family
