// SPDX-License-Identifier: MIT
#pragma once
// The grid on screen: every cell a solid block, zoomed with the wheel about the pointer from
// fitting the window to 32 pixels a cell, panned by dragging, with optional lines between cells
// from 8 pixels a cell. The left button uses the chosen tool; the middle and right buttons always
// pan.

#include "lab/model/lab_model.h"
#include "lab/window/cell_picture.h"

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QWidget>

#include <optional>
#include <vector>

namespace lab {

enum class Tool { Pan, Draw, Pick, Fill };

class GridView : public QWidget {
    Q_OBJECT
public:
    static constexpr double MaxScale = 32;
    static constexpr double GridLinesFrom = 8;

    explicit GridView(QWidget* Parent = nullptr);

    // The cells shown, drawn in Colours; they stay the caller's and must outlive the view or be
    // replaced (null: none). Cells of another size are fitted to the window. The view draws
    // them as they are at each paint: after a change to them, update().
    void SetCells(const family::Grid* Cells, const ColourTable& Colours);
    // What the view shows, one pixel a cell (null without cells).
    QImage Picture() const;

    void SetTool(Tool T) { Tool_ = T; }
    Tool CurrentTool() const { return Tool_; }
    void SetGridLines(bool On);
    bool GridLines() const { return GridLines_; }

    // Pixels a cell, and where cell (0, 0)'s corner is in the widget.
    double Scale() const { return Scale_; }
    QPointF Origin() const { return Origin_; }
    double FitScale() const;
    double MinScale() const;
    // The cell under a point of the widget, if any.
    std::optional<Cell> CellAt(QPointF Point) const;

    // Frames painted since the start.
    long long Frames() const { return Frames_; }

public slots:
    void Fit();
    void OneToOne();
    // Zoom by Factor keeping the point At where it is.
    void ZoomAbout(QPointF At, double Factor);

signals:
    void Drawn(const std::vector<lab::Cell>& Cells, bool Continue);
    void Picked(lab::Cell At);
    void Filled(lab::Cell From, lab::Cell To);
    void ViewChanged();

protected:
    void paintEvent(QPaintEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void wheelEvent(QWheelEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void SetScale(double Scale, QPointF At);
    // Keeps some of the grid in view.
    void Clamp();
    std::vector<Cell> LineOfCells(Cell From, Cell To) const;
    int CellColumns() const { return Cells_ != nullptr ? Cells_->Width() : 0; }
    int CellRows() const { return Cells_ != nullptr ? Cells_->Height() : 0; }

    const family::Grid* Cells_ = nullptr;
    QSize Shown_; // the cells' size when they were set
    ColourTable Colours_{};
    QImage Scratch_; // the part in view, reused from paint to paint
    double Scale_ = 1;
    QPointF Origin_;
    bool Fitted_ = true; // follows the window's size until zoomed or panned
    bool GridLines_ = false;
    Tool Tool_ = Tool::Draw;
    enum class Drag { None, Pan, Draw, Fill } Drag_ = Drag::None;
    QPointF DragFrom_;
    QPointF OriginFrom_;
    Cell LastCell_{-1, -1};
    std::optional<Cell> FillFrom_;
    std::optional<Cell> FillTo_;
    long long Frames_ = 0;
};

} // namespace lab
