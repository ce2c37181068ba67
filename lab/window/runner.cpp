// SPDX-License-Identifier: MIT
#include "lab/window/runner.h"

#include "family/palette.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace lab {

QImage PictureOf(const family::Grid& Cells, const family::Rule& Rule)
{
    QImage Picture(Cells.Width(), Cells.Height(), QImage::Format_Indexed8);
    QList<QRgb> Colours;
    for (const family::Rgb& C : family::PaletteFor(Rule)) Colours.push_back(qRgb(C.Red, C.Green, C.Blue));
    Picture.setColorTable(Colours);
    for (int Row = 0; Row < Cells.Height(); ++Row)
        std::memcpy(Picture.scanLine(Row), Cells.RowData(Row), static_cast<std::size_t>(Cells.Width()));
    // Drawn many times, converted once.
    return Picture.convertToFormat(QImage::Format_RGB32);
}

void Runner::Run(const RunJob& Job)
{
    try {
        QElapsedTimer Clock;
        Clock.start();
        const std::shared_ptr<family::Grid> From = Job.Cells ? Job.Cells : Last_;
        if (!From) throw std::logic_error("a job without a grid before any result");
        // As the companion does: without a count the engine times teams and keeps the fastest,
        // and keeps what it found while the rule stays.
        if (!Engine_ || Engine_->GetRule() != Job.Rule) {
            family::EngineOptions Options;
            Options.Threads = Threads_;
            Engine_ = std::make_unique<family::Engine>(Job.Rule, Options);
        }
        std::vector<family::Census> Counts(static_cast<std::size_t>(std::max(Job.Generations, 1)));
        auto Result = std::make_shared<family::Grid>(From->Width(), From->Height());
        Engine_->Step(*From, *Result, {nullptr, &Counts[0]});
        if (Job.Generations > 1) {
            family::Grid Other(Result->Width(), Result->Height());
            for (std::size_t I = 1; I < Counts.size(); ++I) {
                Engine_->Step(*Result, Other, {nullptr, &Counts[I]});
                std::swap(*Result, Other);
            }
        }
        const double Seconds = static_cast<double>(Clock.nsecsElapsed()) * 1e-9;
        Last_ = std::make_shared<family::Grid>(*Result);
        emit Finished({Job.Revision, Result, std::move(Counts), PictureOf(*Result, Job.Rule), Seconds});
    } catch (const std::exception& Error) {
        emit Failed(QString::fromStdString(Error.what()));
    }
}

} // namespace lab
