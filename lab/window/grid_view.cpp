// SPDX-License-Identifier: MIT
#include "lab/window/grid_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace lab {

// Draws a grid owned by the caller and turns mouse input into signals that name cells. Painting
// and hit testing share one mapping: a widget point is Origin_ plus the cell position times
// Scale_. Fitting, zooming and panning change these values, then repaint and emit ViewChanged. A
// press chooses the drag mode, moves carry it on by that mode rather than by the current tool, and
// a release ends it.
GridView::GridView(QWidget* Parent) : QWidget(Parent)
{
    setMouseTracking(false);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(160, 120);
    // Qt no longer clears the background, so paintEvent has to fill the whole widget itself, even
    // without cells.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(tr("Grid"));
}

void GridView::SetCells(const family::Grid* Cells, const ColourTable& Colours)
{
    // The caller's cells may have changed size in place: the size is the one last shown.
    const QSize Size = Cells != nullptr ? QSize(Cells->Width(), Cells->Height()) : QSize();
    const bool NewSize = Size != Shown_;
    Cells_ = Cells;
    Shown_ = Size;
    Colours_ = Colours;
    // Cells of the same size keep the user's zoom and pan.
    if (NewSize) {
        Fitted_ = true;
        Fit();
    }
    update();
}

QImage GridView::Picture() const
{
    return Cells_ != nullptr ? PictureOf(*Cells_, Colours_) : QImage();
}

void GridView::SetGridLines(bool On)
{
    GridLines_ = On;
    update();
}

double GridView::FitScale() const
{
    if (Cells_ == nullptr) return 1;
    // The smaller ratio lets both sides fit: 400 by 200 cells in 800 by 600 pixels give min(2, 3)
    // = 2.
    return std::min(static_cast<double>(width()) / CellColumns(), static_cast<double>(height()) / CellRows());
}

double GridView::MinScale() const
{
    // At most 1, so that one-to-one is within reach even when a small grid would fit at a larger
    // scale.
    return std::min({FitScale(), 1.0, MaxScale});
}

void GridView::Fit()
{
    // A 10 by 10 grid in 800 by 600 would fit at 60 but is held to 32; its 320 pixels are then
    // centred with the origin at (240, 140).
    Scale_ = std::clamp(FitScale(), MinScale(), MaxScale);
    Origin_ = QPointF((width() - CellColumns() * Scale_) / 2, (height() - CellRows() * Scale_) / 2);
    Fitted_ = true;
    update();
    emit ViewChanged();
}

void GridView::OneToOne()
{
    SetScale(1, QPointF(width() / 2.0, height() / 2.0));
}

void GridView::ZoomAbout(QPointF At, double Factor)
{
    SetScale(Scale_ * Factor, At);
}

void GridView::SetScale(double Scale, QPointF At)
{
    Scale = std::clamp(Scale, MinScale(), MaxScale);
    // The cell position under At stays under At.
    const QPointF Cells = (At - Origin_) / Scale_;
    // Replaced only after the cell position was worked out with the old scale. With At 100, origin
    // 20 and scale 4 the cell is 20; at scale 8 the origin becomes 100 - 160 = -60.
    Scale_ = Scale;
    Origin_ = At - Cells * Scale_;
    Fitted_ = false;
    Clamp();
    update();
    emit ViewChanged();
}

void GridView::Clamp()
{
    // At least a quarter of the view, or the whole grid when smaller, stays covered.
    const double W = CellColumns() * Scale_;
    const double H = CellRows() * Scale_;
    const double KeepX = std::min(W, width() / 4.0);
    const double KeepY = std::min(H, height() / 4.0);
    // A grid 1000 pixels wide in a view of 400 keeps 100 covered, so the origin runs from -900 to
    // 300. The bounds cannot cross, as KeepX exceeds neither W nor the view's width.
    Origin_.setX(std::clamp(Origin_.x(), KeepX - W, width() - KeepX));
    Origin_.setY(std::clamp(Origin_.y(), KeepY - H, height() - KeepY));
}

std::optional<Cell> GridView::CellAt(QPointF Point) const
{
    const QPointF P = (Point - Origin_) / Scale_;
    // Floor, not a plain cast: -0.3 must become column -1, outside the grid, where a cast would
    // give 0.
    const int Column = static_cast<int>(std::floor(P.x()));
    const int Row = static_cast<int>(std::floor(P.y()));
    if (Column < 0 || Row < 0 || Column >= CellColumns() || Row >= CellRows()) return std::nullopt;
    return Cell{Row, Column};
}

void GridView::paintEvent(QPaintEvent*)
{
    ++Frames_;
    QPainter Painter(this);
    Painter.fillRect(rect(), palette().color(QPalette::Dark));
    if (Cells_ == nullptr) return;
    // Solid blocks: no smoothing at any scale.
    Painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // Only the cells in view are drawn, so that a huge grid costs what the window shows.
    const int Left = std::max(0, static_cast<int>(std::floor(-Origin_.x() / Scale_)));
    const int Top = std::max(0, static_cast<int>(std::floor(-Origin_.y() / Scale_)));
    const int Right = std::min(CellColumns(), static_cast<int>(std::ceil((width() - Origin_.x()) / Scale_)) + 1);
    const int Bottom = std::min(CellRows(), static_cast<int>(std::ceil((height() - Origin_.y()) / Scale_)) + 1);
    if (Left >= Right || Top >= Bottom) return;
    const QRectF Target(Origin_.x() + Left * Scale_, Origin_.y() + Top * Scale_, (Right - Left) * Scale_, (Bottom - Top) * Scale_);
    const double Ratio = devicePixelRatioF();
    // Compared in device pixels: at scale 0.5 and a ratio of 2 a cell still has a pixel of its
    // own.
    if (Scale_ * Ratio >= 1) {
        // No more cells than pixels: the cells in view, each enlarged to its block.
        DrawCells(*Cells_, Colours_, QRect(Left, Top, Right - Left, Bottom - Top), Scratch_);
        Painter.drawImage(Target, Scratch_);
    } else {
        // More cells than pixels: a pixel the cell under its centre.
        const QRectF Shown = Target & QRectF(rect());
        // Rounded outwards to whole device pixels. QRect's second corner is inclusive, hence the
        // -1: 10.2 to 20.5 becomes pixels 10 to 20.
        const QRect Pixels(
            QPoint(static_cast<int>(std::floor(Shown.left() * Ratio)), static_cast<int>(std::floor(Shown.top() * Ratio))),
            QPoint(static_cast<int>(std::ceil(Shown.right() * Ratio)) - 1, static_cast<int>(std::ceil(Shown.bottom() * Ratio)) - 1));
        SampleCells(*Cells_, Colours_, Origin_ * Ratio, Scale_ * Ratio, Pixels, Scratch_);
        // Makes the painter draw the image at its device resolution instead of enlarging it by
        // Ratio.
        Scratch_.setDevicePixelRatio(Ratio);
        Painter.drawImage(QPointF(Pixels.left() / Ratio, Pixels.top() / Ratio), Scratch_);
    }
    if (GridLines_ && Scale_ >= GridLinesFrom) {
        Painter.setPen(QColor(0, 0, 0, 96));
        // Runs through Right itself to close the last column's far edge.
        for (int Column = Left; Column <= Right; ++Column) {
            const double X = Origin_.x() + Column * Scale_;
            Painter.drawLine(QPointF(X, Target.top()), QPointF(X, Target.bottom()));
        }
        for (int Row = Top; Row <= Bottom; ++Row) {
            const double Y = Origin_.y() + Row * Scale_;
            Painter.drawLine(QPointF(Target.left(), Y), QPointF(Target.right(), Y));
        }
    }
    if (FillFrom_ && FillTo_) {
        const int L = std::min(FillFrom_->Column, FillTo_->Column);
        const int T = std::min(FillFrom_->Row, FillTo_->Row);
        // The + 1 takes in the far cell, whichever way the drag went: columns 5 to 2 give L = 2
        // and R = 6, four cells.
        const int R = std::max(FillFrom_->Column, FillTo_->Column) + 1;
        const int B = std::max(FillFrom_->Row, FillTo_->Row) + 1;
        Painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        Painter.setBrush(QColor(255, 255, 255, 64));
        Painter.drawRect(QRectF(Origin_.x() + L * Scale_, Origin_.y() + T * Scale_, (R - L) * Scale_, (B - T) * Scale_));
    }
}

void GridView::resizeEvent(QResizeEvent*)
{
    // A zoomed or panned view keeps its scale, but the limits on its origin depend on the new
    // size.
    if (Fitted_)
        Fit();
    else
        Clamp();
}

void GridView::wheelEvent(QWheelEvent* Event)
{
    // A usual wheel notch is 120; finer devices give fractions. The power makes steps add up, so a
    // notch in and a notch out cancel unless a scale limit intervenes.
    const double Steps = Event->angleDelta().y() / 120.0;
    if (Steps != 0) ZoomAbout(Event->position(), std::pow(1.25, Steps));
    Event->accept();
}

void GridView::mousePressEvent(QMouseEvent* Event)
{
    const QPointF At = Event->position();
    if (Event->button() == Qt::MiddleButton || Event->button() == Qt::RightButton ||
        (Event->button() == Qt::LeftButton && Tool_ == Tool::Pan)) {
        Drag_ = Drag::Pan;
        DragFrom_ = At;
        // Moves are measured from the press, not from the last move, so a pan held at a limit
        // follows the pointer again once it returns.
        OriginFrom_ = Origin_;
        setCursor(Qt::ClosedHandCursor);
        return;
    }
    if (Event->button() != Qt::LeftButton) return;
    const std::optional<Cell> C = CellAt(At);
    switch (Tool_) {
    case Tool::Draw:
        Drag_ = Drag::Draw;
        LastCell_ = C.value_or(Cell{-1, -1});
        // A press off the grid still starts a stroke, with no cells, and leaves the (-1, -1) mark
        // for the first move.
        emit Drawn(C ? std::vector<Cell>{*C} : std::vector<Cell>{}, false);
        break;
    case Tool::Pick:
        if (C) emit Picked(*C);
        break;
    case Tool::Fill:
        // Off the grid no drag starts, so the release emits nothing.
        if (C) {
            Drag_ = Drag::Fill;
            FillFrom_ = FillTo_ = C;
            update();
        }
        break;
    case Tool::Pan:
        break;
    }
}

std::vector<Cell> GridView::LineOfCells(Cell From, Cell To) const
{
    // Every cell on the segment, so that a fast stroke leaves no gaps.
    std::vector<Cell> Cells;
    const int Steps = std::max(std::abs(To.Row - From.Row), std::abs(To.Column - From.Column));
    // Starts at 1 because From was already reported. From (0, 0) to (2, 4) there are 4 steps: (1,
    // 1), (1, 2), (2, 3), (2, 4).
    for (int I = 1; I <= Steps; ++I) {
        const double T = static_cast<double>(I) / Steps;
        Cells.push_back({static_cast<int>(std::lround(From.Row + (To.Row - From.Row) * T)),
                         static_cast<int>(std::lround(From.Column + (To.Column - From.Column) * T))});
    }
    return Cells;
}

void GridView::mouseMoveEvent(QMouseEvent* Event)
{
    const QPointF At = Event->position();
    switch (Drag_) {
    case Drag::Pan:
        Origin_ = OriginFrom_ + (At - DragFrom_);
        Fitted_ = false;
        Clamp();
        update();
        emit ViewChanged();
        break;
    case Drag::Draw: {
        const QPointF P = (At - Origin_) / Scale_;
        // Not CellAt: a stroke goes on beyond the edge so that it re-enters in line, and Drawn can
        // therefore carry cells outside the grid.
        const Cell C{static_cast<int>(std::floor(P.y())), static_cast<int>(std::floor(P.x()))};
        if (C == LastCell_) break;
        // With both indices negative, as after a press off the grid, there is nothing to join and
        // the stroke resumes at C alone.
        std::vector<Cell> Cells = LastCell_.Row < 0 && LastCell_.Column < 0 ? std::vector<Cell>{C} : LineOfCells(LastCell_, C);
        LastCell_ = C;
        emit Drawn(Cells, true);
        break;
    }
    case Drag::Fill:
        // Off the grid the rectangle keeps the last cell it reached.
        if (const std::optional<Cell> C = CellAt(At)) {
            FillTo_ = C;
            update();
        }
        break;
    case Drag::None:
        break;
    }
}

void GridView::mouseReleaseEvent(QMouseEvent*)
{
    // Emitted before the resets below clear the corners, in drag order rather than sorted.
    if (Drag_ == Drag::Fill && FillFrom_ && FillTo_) emit Filled(*FillFrom_, *FillTo_);
    FillFrom_.reset();
    FillTo_.reset();
    Drag_ = Drag::None;
    unsetCursor();
    update();
}

} // namespace lab
