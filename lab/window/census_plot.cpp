// SPDX-License-Identifier: MIT
#include "lab/window/census_plot.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <numeric>

namespace lab {

CensusPlot::CensusPlot(QWidget* Parent) : QWidget(Parent)
{
    setMinimumSize(200, 100);
    setAccessibleName(tr("Census plot"));
    setToolTip(tr("Each state's share of the cells, and dashed in black the cells changed by each generation, each on its own scale"));
}

void CensusPlot::Show(const CensusSeries& Series, const std::vector<QColor>& Colours)
{
    Rows_ = Series.Empty() ? std::vector<CensusRow>{} : Series.Rows(MaxGenerations);
    Colours_ = Colours;
    update();
}

void CensusPlot::paintEvent(QPaintEvent*)
{
    QPainter Painter(this);
    Painter.fillRect(rect(), Qt::white);
    Painter.setPen(QColor(200, 200, 200));
    Painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (Rows_.size() < 2) return;
    Painter.setRenderHint(QPainter::Antialiasing, true);
    const double Left = 2;
    const double Top = 2;
    const double Width = width() - 4.0;
    const double Height = height() - 4.0;
    const auto First = static_cast<double>(Rows_.front().Generation);
    const double Span = std::max(1.0, static_cast<double>(Rows_.back().Generation) - First);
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
    for (const CensusRow& Row : Rows_) {
        States = std::max(States, Row.Count.States.size());
        for (const std::uint64_t Count : Row.Count.States) {
            Highest = std::max(Highest, static_cast<double>(Count) / Cells(Row));
            Lowest = std::min(Lowest, static_cast<double>(Count) / Cells(Row));
        }
        HighestChanged = std::max(HighestChanged, static_cast<double>(Row.Count.Changed) / Cells(Row));
    }
    for (std::size_t S = 0; S <= States; ++S) {
        QPainterPath Path;
        for (std::size_t I = 0; I < Rows_.size(); ++I) {
            const CensusRow& Row = Rows_[I];
            const double Count = S == States ? static_cast<double>(Row.Count.Changed)
                                             : (S < Row.Count.States.size() ? static_cast<double>(Row.Count.States[S]) : 0.0);
            const double Share = Count / Cells(Row);
            const double Low = S == States ? 0 : Lowest;
            const double Range = (S == States ? HighestChanged : Highest - Lowest) * 1.05;
            const QPointF P(X(Row), Top + Height * (1 - (Range > 0 ? (Share - Low) / Range : 0)));
            if (I == 0)
                Path.moveTo(P);
            else
                Path.lineTo(P);
        }
        const QColor Colour = S == States ? QColor(Qt::black) : (S < Colours_.size() ? Colours_[S] : QColor(Qt::gray));
        Painter.setPen(QPen(Colour, S == States ? 1.0 : 1.5, S == States ? Qt::DashLine : Qt::SolidLine));
        Painter.drawPath(Path);
    }
}

} // namespace lab
