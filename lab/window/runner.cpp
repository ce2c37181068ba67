// SPDX-License-Identifier: MIT
#include "lab/window/runner.h"

#include "family/palette.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace lab {

namespace {

constexpr std::int64_t CellsPerThread = 65536;

} // namespace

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

int RunnerThreads(int Threads, std::int64_t Cells)
{
    // As the companion does: one thread a core, but no more than one a CellsPerThread cells,
    // since waking a thread costs more than a small grid's share of a generation.
    return Threads > 0 ? Threads : static_cast<int>(std::clamp<std::int64_t>(Cells / CellsPerThread, 1, family::DefaultThreads()));
}

void Runner::Run(const RunJob& Job)
{
    try {
        QElapsedTimer Clock;
        Clock.start();
        const std::shared_ptr<family::Grid> From = Job.Cells ? Job.Cells : Last_;
        if (!From) throw std::logic_error("a job without a grid before any result");
        const int Threads = RunnerThreads(Threads_, static_cast<std::int64_t>(From->CellCount()));
        if (!Engine_ || Engine_->GetRule() != Job.Rule || Engine_->Threads() != Threads) {
            family::EngineOptions Options;
            Options.Threads = Threads;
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
