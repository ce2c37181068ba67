// SPDX-License-Identifier: MIT
#pragma once
// A torus of Width x Height cells, one byte a state, row by row from the top.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace family {

constexpr int MinSide = 1;
constexpr int MaxSide = 16384;

class Grid {
public:
    // Throws FamilyError unless both sides lie in 1..16384. Every cell starts in state 0.
    Grid(int Width, int Height);

    int Width() const { return Width_; }
    int Height() const { return Height_; }
    std::size_t CellCount() const { return Cells_.size(); }

    std::uint8_t At(int Row, int Column) const { return Cells_[Index(Row, Column)]; }
    const std::uint8_t* RowData(int Row) const { return Cells_.data() + Index(Row, 0); }
    std::span<const std::uint8_t> Cells() const { return Cells_; }

    // Writing forgets that the states were checked (see StatesBelow).
    void Set(int Row, int Column, std::uint8_t State)
    {
        Forget();
        Cells_[Index(Row, Column)] = State;
    }
    std::uint8_t* MutableRowData(int Row)
    {
        Forget();
        return Cells_.data() + Index(Row, 0);
    }
    std::span<std::uint8_t> MutableCells()
    {
        Forget();
        return Cells_;
    }

    // A bound every state is known to lie below, 0 when not known. The engine sets it on the
    // grids it writes, so that only grids filled from outside are scanned before a step.
    int StatesBelow() const { return StatesBelow_; }

    friend bool operator==(const Grid& A, const Grid& B) { return A.Width_ == B.Width_ && A.Height_ == B.Height_ && A.Cells_ == B.Cells_; }

private:
    friend void CheckStates(Grid& G, int States);
    void Forget()
    {
        StatesBelow_ = 0;
        Stamp_ = 0;
    }
    friend class Engine;

    std::size_t Index(int Row, int Column) const
    {
        return static_cast<std::size_t>(Row) * static_cast<std::size_t>(Width_) + static_cast<std::size_t>(Column);
    }

    int Width_;
    int Height_;
    int StatesBelow_ = 0;
    // Set by the engine that wrote the grid, so that it can tell its own output again and reuse
    // what it kept of it; 0 once written from outside.
    std::uint64_t Stamp_ = 0;
    std::vector<std::uint8_t> Cells_;
};

struct Dimensions {
    int Width;
    int Height;
};

// "WxH" in decimal, each side MinSide to MaxSide, as the programs' --size takes it; nothing for
// anything else.
std::optional<Dimensions> ReadSize(std::string_view Text);

// Throws FamilyError naming the first cell, row by row, whose state is States or more; otherwise
// records that every state lies below States.
void CheckStates(Grid& G, int States);

// The same check without recording it.
void CheckStates(const Grid& G, int States);

} // namespace family
