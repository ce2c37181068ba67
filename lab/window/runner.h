// SPDX-License-Identifier: MIT
#pragma once
// Generations computed off the user-interface thread: a job is a copy of the model's grid at a
// revision, the result the grid some generations later with its picture, handed back by a queued
// signal. The model takes the result only if nothing changed in between.

#include "family/census.h"
#include "family/engine.h"
#include "family/grid.h"
#include "family/rule.h"

#include <QImage>
#include <QObject>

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
    int Generations = 1;
};

struct RunResult {
    std::uint64_t Revision = 0;
    std::shared_ptr<family::Grid> Cells;
    std::vector<family::Census> Counts; // one a generation
    QImage Picture;
    double Seconds = 0; // what the generations took
};

// The picture of a grid, one pixel a cell, in the rule's colours.
QImage PictureOf(const family::Grid& Cells, const family::Rule& Rule);

// The threads a runner asked for Threads (0: its own choice) computes a grid of Cells cells on.
int RunnerThreads(int Threads, std::int64_t Cells);

class Runner : public QObject {
    Q_OBJECT
public:
    explicit Runner(int Threads) : Threads_(Threads) {}

public slots:
    void Run(const lab::RunJob& Job);

signals:
    void Finished(const lab::RunResult& Result);
    void Failed(const QString& Message);

private:
    int Threads_;
    std::unique_ptr<family::Engine> Engine_;
    // A copy of the last result, made here rather than on the user-interface thread.
    std::shared_ptr<family::Grid> Last_;
};

} // namespace lab

Q_DECLARE_METATYPE(lab::RunJob)
Q_DECLARE_METATYPE(lab::RunResult)
