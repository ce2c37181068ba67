// SPDX-License-Identifier: MIT
#pragma once
// Generations computed off the user-interface thread: a job is a copy of the model's grid at a
// revision, the result the grid some generations later with their census, handed back by a
// queued signal. The model takes the result only if nothing changed in between.

#include "family/census.h"
#include "family/engine.h"
#include "family/grid.h"
#include "family/rule.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

namespace lab {

struct RunJob {
    std::uint64_t Revision = 0;
    family::Rule Rule;
    // The grid to start from; null to go on from the runner's last result, which the model took
    // unchanged.
    std::shared_ptr<family::Grid> Cells;
    // The most generations: a job returns once it has taken JobSeconds, with one generation at
    // least, so that the window has a new picture each frame however its batch was guessed.
    int Generations = 1;
};

struct RunResult {
    std::uint64_t Revision = 0;
    std::shared_ptr<family::Grid> Cells;
    std::vector<family::Census> Counts; // one a generation
    // What the generations take at the engine's pace: the median generation's time, computed
    // here or ahead, times their count. A generation that waited for the engine's threads to
    // wake after the runner was idle counts no more than any other.
    double Seconds = 0;
};

inline constexpr double JobSeconds = 1.0 / 60;

// The threads a runner asked for Threads (0: its own choice) computes a grid of Cells cells on.
int RunnerThreads(int Threads, std::int64_t Cells);

class Runner : public QObject {
    Q_OBJECT
public:
    explicit Runner(int Threads);

public slots:
    void Run(const lab::RunJob& Job);

signals:
    void Finished(const lab::RunResult& Result);
    void Failed(const QString& Message);

private:
    // One generation beyond the last result while no job waits, up to the last job's count, so
    // that a job going on from it finds them done and the engine's threads stay awake while the
    // user-interface thread shows the result.
    void Ahead();
    void DropAhead();
    family::Engine& EngineFor(const family::Rule& Rule, const family::Grid& Cells);
    family::Grid& Spare(int Index, const family::Grid& Like);

    int Threads_;
    std::unique_ptr<family::Engine> Engine_;
    // The last result, which the next job may go on from; null before the first.
    std::unique_ptr<family::Grid> Last_;
    // Generations after Last_ in two grids taking turns, Spare_[AheadAt_] the latest, with the
    // census and the seconds of each.
    std::unique_ptr<family::Grid> Spare_[2];
    int AheadAt_ = 0;
    std::vector<family::Census> AheadCounts_;
    std::vector<double> AheadSeconds_; // each generation's
    int AheadWanted_ = 0;
    QTimer* AheadTimer_ = nullptr;
};

} // namespace lab

Q_DECLARE_METATYPE(lab::RunJob)
Q_DECLARE_METATYPE(lab::RunResult)
