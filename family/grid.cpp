// SPDX-License-Identifier: MIT
#include "family/grid.h"

#include "family/rule.h"

#include <algorithm>
#include <string>

namespace family {

namespace {

int CheckedSide(int Side, const char* Which)
{
    if (Side < MinSide || Side > MaxSide)
        throw FamilyError(std::string(Which) + " '" + std::to_string(Side) + "' is not " + std::to_string(MinSide) + " to " +
                          std::to_string(MaxSide));
    return Side;
}

} // namespace

// Width_ and Height_ are declared before Cells_, so a bad side throws before any cell is
// allocated, and the product is at most 16384 x 16384 = 268435456.
Grid::Grid(int Width, int Height)
    : Width_(CheckedSide(Width, "width")), Height_(CheckedSide(Height, "height")),
      Cells_(static_cast<std::size_t>(Width) * static_cast<std::size_t>(Height), 0)
{
}

void CheckStates(const Grid& G, int States)
{
    const std::span<const std::uint8_t> Cells = G.Cells();
    // The largest state first, as a loop the vectoriser handles; the cell only when one is bad.
    std::uint8_t Largest = 0;
    for (const std::uint8_t S : Cells) Largest = std::max(Largest, S);
    if (Largest < States) return;
    // Largest has reached States, so the search must find a cell and Bad can be dereferenced.
    const auto Bad = std::find_if(Cells.begin(), Cells.end(), [States](std::uint8_t S) { return S >= States; });
    const auto At = static_cast<std::size_t>(Bad - Cells.begin());
    const auto Width = static_cast<std::size_t>(G.Width());
    throw FamilyError("state " + std::to_string(*Bad) + " at row " + std::to_string(At / Width) + ", column " + std::to_string(At % Width) +
                      " is not 0 to " + std::to_string(States - 1));
}

void CheckStates(Grid& G, int States)
{
    // A known bound of 4 also answers for 8 states, but a bound of 8 leaves 4 open and the cells
    // are scanned.
    if (G.StatesBelow_ != 0 && G.StatesBelow_ <= States) return;
    // The cast picks the const overload, without which this would call itself; if it throws, no
    // new bound is recorded.
    CheckStates(static_cast<const Grid&>(G), States);
    G.StatesBelow_ = States;
}

std::optional<Dimensions> ReadSize(std::string_view Text)
{
    const auto Side = [](std::string_view Digits) -> std::optional<int> {
        // Five digits keep Value at 99999 or less, so it cannot overflow; leading zeros pass,
        // signs and spaces do not.
        if (Digits.empty() || Digits.size() > 5 || Digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
        int Value = 0;
        for (const char Digit : Digits) Value = 10 * Value + (Digit - '0');
        if (Value < MinSide || Value > MaxSide) return std::nullopt;
        return Value;
    };
    // The first x splits the text; a second one falls into the height and is refused there as a
    // non-digit.
    const std::size_t By = Text.find('x');
    if (By == std::string_view::npos) return std::nullopt;
    const std::optional<int> Width = Side(Text.substr(0, By));
    const std::optional<int> Height = Side(Text.substr(By + 1));
    if (!Width || !Height) return std::nullopt;
    return Dimensions{*Width, *Height};
}

} // namespace family
