// SPDX-License-Identifier: MIT
#include "lab/window/runner.h"

#include <QElapsedTimer>

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace lab {

namespace {

constexpr std::int64_t CellsPerThread = 65536;

} // namespace

int RunnerThreads(int Threads, std::int64_t Cells)
{
    // As the companion does: one thread a core, but no more than one a CellsPerThread cells,
    // since waking a thread costs more than a small grid's share of a generation. One core is
    // left to the user-interface thread, which paints while the engine computes ahead: a team
    // member waiting for it would hold up the whole generation.
    if (Threads > 0) return Threads;
    const int Cores = family::DefaultThreads();
    return static_cast<int>(std::clamp<std::int64_t>(Cells / CellsPerThread, 1, Cores > 2 ? Cores - 1 : Cores));
}

Runner::Runner(int Threads) : Threads_(Threads)
{
    AheadTimer_ = new QTimer(this);
    AheadTimer_->setSingleShot(true);
    AheadTimer_->setInterval(0);
    connect(AheadTimer_, &QTimer::timeout, this, &Runner::Ahead);
}

family::Engine& Runner::EngineFor(const family::Rule& Rule, const family::Grid& Cells)
{
    const int Threads = RunnerThreads(Threads_, static_cast<std::int64_t>(Cells.CellCount()));
    if (!Engine_ || Engine_->GetRule() != Rule || Engine_->Threads() != Threads) {
        family::EngineOptions Options;
        Options.Threads = Threads;
        Engine_ = std::make_unique<family::Engine>(Rule, Options);
        DropAhead();
    }
    return *Engine_;
}

family::Grid& Runner::Spare(int Index, const family::Grid& Like)
{
    std::unique_ptr<family::Grid>& G = Spare_[Index];
    if (!G || G->Width() != Like.Width() || G->Height() != Like.Height()) {
        G.reset();
        G = std::make_unique<family::Grid>(Like.Width(), Like.Height());
    }
    return *G;
}

void Runner::DropAhead()
{
    AheadTimer_->stop();
    AheadCounts_.clear();
    AheadSeconds_.clear();
}

void Runner::Ahead()
{
    if (!Last_ || !Engine_ || static_cast<int>(AheadCounts_.size()) >= AheadWanted_) return;
    try {
        QElapsedTimer Clock;
        Clock.start();
        const family::Grid& From = AheadCounts_.empty() ? *Last_ : *Spare_[AheadAt_];
        const int To = AheadCounts_.empty() ? 0 : 1 - AheadAt_;
        family::Census Count;
        Engine_->Step(From, Spare(To, From), {nullptr, &Count});
        AheadAt_ = To;
        AheadCounts_.push_back(std::move(Count));
        AheadSeconds_.push_back(static_cast<double>(Clock.nsecsElapsed()) * 1e-9);
    } catch (const std::exception&) {
        // The job that wants these generations computes them again and reports the fault.
        DropAhead();
        return;
    }
    if (static_cast<int>(AheadCounts_.size()) < AheadWanted_) AheadTimer_->start();
}

void Runner::Run(const RunJob& Job)
{
    try {
        const family::Grid* From = Job.Cells ? Job.Cells.get() : Last_.get();
        if (From == nullptr) throw std::logic_error("a job without a grid before any result");
        const auto Generations = static_cast<std::size_t>(std::max(Job.Generations, 1));
        family::Engine& Engine = EngineFor(Job.Rule, *From);
        std::vector<family::Census> Counts;
        std::vector<double> Seconds;
        // The generations computed ahead serve a job that goes on from the last result with the
        // same rule (a new engine dropped them) and asks for at least as many.
        int At = -1; // the grid the generations so far end in: -1 From, else a spare
        if (!Job.Cells && !AheadCounts_.empty() && AheadCounts_.size() <= Generations) {
            Counts = std::move(AheadCounts_);
            Seconds = std::move(AheadSeconds_);
            At = AheadAt_;
        }
        DropAhead();
        Counts.reserve(Generations);
        QElapsedTimer JobClock;
        JobClock.start();
        while (Counts.size() < Generations && (Counts.empty() || static_cast<double>(JobClock.nsecsElapsed()) * 1e-9 < JobSeconds)) {
            const family::Grid& Source = At < 0 ? *From : *Spare_[At];
            const int To = At < 0 ? 0 : 1 - At;
            family::Census Count;
            QElapsedTimer Clock;
            Clock.start();
            Engine.Step(Source, Spare(To, Source), {nullptr, &Count});
            Seconds.push_back(static_cast<double>(Clock.nsecsElapsed()) * 1e-9);
            Counts.push_back(std::move(Count));
            At = To;
        }
        std::nth_element(Seconds.begin(), Seconds.begin() + static_cast<std::ptrdiff_t>(Seconds.size() / 2), Seconds.end());
        const double Took = Seconds[Seconds.size() / 2] * static_cast<double>(Counts.size());
        // The model takes a copy; the runner keeps the grid itself to go on from.
        auto Result = std::make_shared<family::Grid>(*Spare_[At]);
        std::swap(Last_, Spare_[At]);
        AheadWanted_ = static_cast<int>(Counts.size());
        emit Finished({Job.Revision, std::move(Result), std::move(Counts), Took});
        AheadTimer_->start();
    } catch (const std::exception& Error) {
        DropAhead();
        emit Failed(QString::fromStdString(Error.what()));
    }
}

} // namespace lab
