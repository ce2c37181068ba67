// SPDX-License-Identifier: MIT
// The runner on the test's own thread: jobs called directly, results caught as they are emitted,
// and the generations it computes ahead between jobs run whenever the event loop turns.

#include "family/engine.h"
#include "family/named_rules.h"
#include "family/palette.h"
#include "family/seed.h"
#include "lab/window/runner.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

const family::Rule Spirals = family::RuleNamed("Cyclic Spirals");

family::Grid Noise(std::uint64_t Seed)
{
    family::Grid G(64, 48);
    family::SeedNoise(G, Spirals.States, Seed);
    return G;
}

// Generations of Start on one thread, with the census of each.
family::Grid Stepped(family::Grid Start, int Generations, std::vector<family::Census>* Counts = nullptr)
{
    family::EngineOptions Options;
    Options.Threads = 1;
    family::Engine Engine(Spirals, Options);
    family::Grid Next(Start.Width(), Start.Height());
    for (int I = 0; I < Generations; ++I) {
        family::Census Count;
        Engine.Step(Start, Next, {nullptr, &Count});
        std::swap(Start, Next);
        if (Counts != nullptr) Counts->push_back(Count);
    }
    return Start;
}

bool SameCells(const family::Grid& A, const family::Grid& B)
{
    return A.Width() == B.Width() && A.Height() == B.Height() && std::ranges::equal(A.Cells(), B.Cells());
}

class RunnerUnderTest {
public:
    RunnerUnderTest() : Worker(2)
    {
        QObject::connect(&Worker, &lab::Runner::Finished, [this](const lab::RunResult& R) { Results.push_back(R); });
        QObject::connect(&Worker, &lab::Runner::Failed, [this](const QString& M) { Failures.push_back(M.toStdString()); });
    }
    // A job from Cells, or going on from the last result without them.
    lab::RunResult Run(int Generations, std::optional<family::Grid> Cells = std::nullopt)
    {
        lab::RunJob Job;
        Job.Revision = ++Revision;
        Job.Rule = Spirals;
        if (Cells) Job.Cells = std::make_shared<family::Grid>(std::move(*Cells));
        Job.Generations = Generations;
        Worker.Run(Job);
        EXPECT_TRUE(Failures.empty());
        return Results.empty() ? lab::RunResult{} : Results.back();
    }
    lab::Runner Worker;
    std::vector<lab::RunResult> Results;
    std::vector<std::string> Failures;
    std::uint64_t Revision = 0;
};

struct ContinueCase {
    const char* Name;
    int First;
    bool Idle; // the event loop turned between the jobs, so that generations were computed ahead
    int Second;
    bool Fresh; // the second job brings a grid of its own
};

class RunnerContinues : public ::testing::TestWithParam<ContinueCase> {};

TEST_P(RunnerContinues, AsTheEngineSteppedAllTheGenerations)
{
    const ContinueCase& C = GetParam();
    RunnerUnderTest R;
    const lab::RunResult First = R.Run(C.First, Noise(1));
    ASSERT_EQ(First.Counts.size(), static_cast<std::size_t>(C.First));
    EXPECT_TRUE(SameCells(*First.Cells, Stepped(Noise(1), C.First)));
    if (C.Idle) QTest::qWait(100);
    const lab::RunResult Second = C.Fresh ? R.Run(C.Second, Noise(2)) : R.Run(C.Second);
    std::vector<family::Census> Counts;
    const family::Grid Expected = C.Fresh ? Stepped(Noise(2), C.Second, &Counts) : Stepped(Noise(1), C.First + C.Second, &Counts);
    ASSERT_EQ(Second.Counts.size(), static_cast<std::size_t>(C.Second));
    EXPECT_TRUE(SameCells(*Second.Cells, Expected));
    // The census of each of the second job's generations, whether computed ahead or not.
    for (std::size_t I = 0; I < Second.Counts.size(); ++I)
        EXPECT_EQ(Second.Counts[I], Counts[Counts.size() - Second.Counts.size() + I]) << "generation " << I;
    EXPECT_GT(Second.Seconds, 0);
}

INSTANTIATE_TEST_SUITE_P(Jobs, RunnerContinues,
                         ::testing::Values(ContinueCase{"Back_to_back", 3, false, 3, false}, ContinueCase{"After_ahead", 3, true, 5, false},
                                           ContinueCase{"After_ahead_the_same_count", 4, true, 4, false},
                                           ContinueCase{"Fewer_than_ahead", 4, true, 2, false},
                                           ContinueCase{"A_new_grid_after_ahead", 3, true, 2, true}),
                         [](const ::testing::TestParamInfo<ContinueCase>& Info) { return std::string(Info.param.Name); });

TEST(Runner, AJobAskingForMoreThanAFrameHoldsReturnsWithTheGenerationsDone)
{
    RunnerUnderTest R;
    const lab::RunResult Result = R.Run(100000000, Noise(3));
    ASSERT_GE(Result.Counts.size(), 1u);
    ASSERT_LT(Result.Counts.size(), 100000000u);
    EXPECT_TRUE(SameCells(*Result.Cells, Stepped(Noise(3), static_cast<int>(Result.Counts.size()))));
    // Going on from it as from any other result.
    const lab::RunResult Next = R.Run(2);
    EXPECT_TRUE(SameCells(*Next.Cells, Stepped(Noise(3), static_cast<int>(Result.Counts.size()) + 2)));
}

TEST(Runner, AJobWithoutAGridBeforeAnyResultFails)
{
    RunnerUnderTest R;
    lab::RunJob Job;
    Job.Rule = Spirals;
    R.Worker.Run(Job);
    EXPECT_TRUE(R.Results.empty());
    EXPECT_EQ(R.Failures.size(), 1u);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QCoreApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
