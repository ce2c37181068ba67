// SPDX-License-Identifier: MIT
#pragma once
// A plot of the census along the run: each state's share of the cells in its colour, and the
// cells changed by each generation dashed in black, each on its own scale, over the newest
// generations.

#include "lab/model/census_series.h"

#include <QColor>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <vector>

namespace lab {

class CensusPlot : public QWidget {
    Q_OBJECT
public:
    // The most generations drawn: the newest ones.
    static constexpr std::size_t MaxGenerations = 2000;
    // A run shows a new census with every frame; the plot follows at most this often, its
    // newest rows always drawn in the end.
    static constexpr int RepaintEveryMs = 100;

    explicit CensusPlot(QWidget* Parent = nullptr);
    void Show(const CensusSeries& Series, const std::vector<QColor>& Colours);
    // The rows the plot draws: the newest MaxGenerations of the series shown.
    std::vector<CensusRow> Rows() const;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    // Kept as the series (its rows shared with the model's), so that a frame's new census costs
    // nothing until a paint draws it.
    CensusSeries Series_;
    std::vector<QColor> Colours_;
    QElapsedTimer Painted_;
    QTimer* Later_ = nullptr;
};

} // namespace lab
