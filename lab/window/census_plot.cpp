// SPDX-License-Identifier: MIT
#include "lab/window/census_plot.h"

#include <QPainter>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lab {

CensusPlot::CensusPlot(QWidget* Parent) : QWidget(Parent)
{
    setMinimumSize(200, 100);
    setAccessibleName(tr("Census plot"));
    setToolTip(tr("Each state's share of the cells, and dashed in black the cells changed by each generation, each on its own scale"));
    Later_ = new QTimer(this);
    Later_->setSingleShot(true);
    connect(Later_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void CensusPlot::Show(const CensusSeries& Series, const std::vector<QColor>& Colours)
{
    Series_ = Series;
    Colours_ = Colours;
    if (Later_->isActive()) return;
    const qint64 Since = Painted_.isValid() ? Painted_.elapsed() : RepaintEveryMs;
    if (Since >= RepaintEveryMs)
        update();
    else
        Later_->start(static_cast<int>(RepaintEveryMs - Since));
}

std::vector<CensusRow> CensusPlot::Rows() const
{
    return Series_.Empty() ? std::vector<CensusRow>{} : Series_.Rows(MaxGenerations);
}

void CensusPlot::paintEvent(QPaintEvent*)
{
    Painted_.start();
    QPainter Painter(this);
    Painter.fillRect(rect(), Qt::white);
    Painter.setPen(QColor(200, 200, 200));
    Painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const std::vector<CensusRow> Shown = Rows();
    if (Shown.size() < 2) return;
    Painter.setRenderHint(QPainter::Antialiasing, true);
    const double Left = 2;
    const double Top = 2;
    const double Width = width() - 4.0;
    const double Height = height() - 4.0;
    const auto First = static_cast<double>(Shown.front().Generation);
    const double Span = std::max(1.0, static_cast<double>(Shown.back().Generation) - First);
    const auto X = [&](const CensusRow& Row) { return Left + Width * (static_cast<double>(Row.Generation) - First) / Span; };
    const auto Cells = [](const CensusRow& Row) {
        return std::max<double>(1,
                                static_cast<double>(std::accumulate(Row.Count.States.begin(), Row.Count.States.end(), std::uint64_t{0})));
    };
    std::size_t States = 0;
    // The states' shares from the lowest to the highest, and the cells changed from none to the
    // most, so that the shares of many states stay apart.
    double Lowest = 1;
    double Highest = 0;
    double HighestChanged = 0;
    for (const CensusRow& Row : Shown) {
        States = std::max(States, Row.Count.States.size());
        for (const std::uint64_t Count : Row.Count.States) {
            Highest = std::max(Highest, static_cast<double>(Count) / Cells(Row));
            Lowest = std::min(Lowest, static_cast<double>(Count) / Cells(Row));
        }
        HighestChanged = std::max(HighestChanged, static_cast<double>(Row.Count.Changed) / Cells(Row));
    }
    for (std::size_t S = 0; S <= States; ++S) {
        const auto Y = [&](const CensusRow& Row) {
            const double Count = S == States ? static_cast<double>(Row.Count.Changed)
                                             : (S < Row.Count.States.size() ? static_cast<double>(Row.Count.States[S]) : 0.0);
            const double Share = Count / Cells(Row);
            const double Low = S == States ? 0 : Lowest;
            const double Range = (S == States ? HighestChanged : Highest - Lowest) * 1.05;
            return Top + Height * (1 - (Range > 0 ? (Share - Low) / Range : 0));
        };
        // Where several generations share a column of pixels, the first, the lowest, the highest
        // and the last of them: the line looks the same, and its cost follows the plot's width
        // rather than the generations shown.
        QPolygonF Line;
        Line.reserve(static_cast<qsizetype>(4 * Width + 8));
        std::size_t I = 0;
        while (I < Shown.size()) {
            const double Column = std::floor(X(Shown[I]));
            std::size_t End = I + 1;
            while (End < Shown.size() && std::floor(X(Shown[End])) == Column) ++End;
            const QPointF First(X(Shown[I]), Y(Shown[I]));
            Line.append(First);
            if (End - I > 1) {
                std::size_t Low = I;
                std::size_t High = I;
                for (std::size_t J = I; J < End; ++J) {
                    if (Y(Shown[J]) < Y(Shown[High])) High = J;
                    if (Y(Shown[J]) > Y(Shown[Low])) Low = J;
                }
                for (const std::size_t J : {std::min(Low, High), std::max(Low, High), End - 1})
                    if (J != I) Line.append(QPointF(X(Shown[J]), Y(Shown[J])));
            }
            I = End;
        }
        const QColor Colour = S == States ? QColor(Qt::black) : (S < Colours_.size() ? Colours_[S] : QColor(Qt::gray));
        // Cosmetic lines a pixel wide: a wider pen strokes a long line of many turns in a time
        // that grows far faster than its length.
        QPen Pen(Colour, 0, S == States ? Qt::DashLine : Qt::SolidLine);
        Pen.setCosmetic(true);
        Painter.setPen(Pen);
        Painter.drawPolyline(Line);
    }
}

} // namespace lab
