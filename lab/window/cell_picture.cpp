// SPDX-License-Identifier: MIT
#include "lab/window/cell_picture.h"

#include "family/palette.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace lab {

namespace {

// Turns a grid's state bytes into 32-bit images through a table with an entry for each byte value.
// One path copies a region at one pixel a cell, the other picks a single cell for each target
// pixel. Both begin by giving the caller's image the wanted size and format, allocating only when
// one of these differs, then fill it row by row.
void Reuse(QImage& Into, int Width, int Height)
{
    if (Into.width() != Width || Into.height() != Height || Into.format() != QImage::Format_RGB32)
        Into = QImage(Width, Height, QImage::Format_RGB32);
}

// The cell under the centre of each of Count pixels from First on: floor((First + I + 0.5 -
// Origin) / Scale), within [0, Cells).
std::vector<int> CellsUnder(int First, int Count, double Origin, double Scale, int Cells)
{
    std::vector<int> Under(static_cast<std::size_t>(std::max(Count, 0)));
    for (int I = 0; I < Count; ++I) {
        const double At = std::floor((First + I + 0.5 - Origin) / Scale);
        // Clamped while still a double, since casting one beyond int's range is undefined. With
        // Origin 10 and Scale 0.5, pixel 12 gives 5 and pixel 3 gives -13, so cell 0. Cells must
        // be at least 1.
        Under[static_cast<std::size_t>(I)] = static_cast<int>(std::clamp(At, 0.0, static_cast<double>(Cells - 1)));
    }
    return Under;
}

} // namespace

ColourTable ColoursOf(const family::Rule& Rule)
{
    ColourTable Colours{};
    Colours.fill(qRgb(0, 0, 0));
    const std::vector<family::Rgb> Palette = family::PaletteFor(Rule);
    for (std::size_t S = 0; S < Palette.size() && S < Colours.size(); ++S)
        Colours[S] = qRgb(Palette[S].Red, Palette[S].Green, Palette[S].Blue);
    return Colours;
}

QImage PictureOf(const family::Grid& Cells, const ColourTable& Colours)
{
    QImage Picture;
    DrawCells(Cells, Colours, QRect(0, 0, Cells.Width(), Cells.Height()), Picture);
    return Picture;
}

void DrawCells(const family::Grid& Cells, const ColourTable& Colours, QRect Region, QImage& Into)
{
    // Clipping keeps the row pointers inside the grid, and Into takes the clipped size: columns 8
    // to 12 of a 10-wide grid give 2 pixels.
    Region &= QRect(0, 0, Cells.Width(), Cells.Height());
    Reuse(Into, Region.width(), Region.height());
    if (Region.isEmpty()) return;
    for (int Row = 0; Row < Region.height(); ++Row) {
        const std::uint8_t* From = Cells.RowData(Region.top() + Row) + Region.left();
        auto* To = reinterpret_cast<QRgb*>(Into.scanLine(Row));
        for (int Column = 0; Column < Region.width(); ++Column) To[Column] = Colours[From[Column]];
    }
}

void SampleCells(const family::Grid& Cells, const ColourTable& Colours, QPointF Origin, double Scale, QRect Target, QImage& Into)
{
    Reuse(Into, Target.width(), Target.height());
    if (Target.isEmpty() || Scale <= 0) return;
    // Looked up once per column and row, so the pixel loop does no floating-point work.
    const std::vector<int> Columns = CellsUnder(Target.left(), Target.width(), Origin.x(), Scale, Cells.Width());
    const std::vector<int> Rows = CellsUnder(Target.top(), Target.height(), Origin.y(), Scale, Cells.Height());
    for (int Y = 0; Y < Target.height(); ++Y) {
        const std::uint8_t* From = Cells.RowData(Rows[static_cast<std::size_t>(Y)]);
        auto* To = reinterpret_cast<QRgb*>(Into.scanLine(Y));
        for (int X = 0; X < Target.width(); ++X) To[X] = Colours[From[Columns[static_cast<std::size_t>(X)]]];
    }
}

} // namespace lab
