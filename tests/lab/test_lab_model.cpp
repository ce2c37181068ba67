// SPDX-License-Identifier: MIT
// The lab's model without files: edits and undo, generations, rule changes mid-run, sizes that do
// not fit, the command line that repeats a run, and the option values the lab shares with the
// companion.

#include "family/engine.h"
#include "family/named_rules.h"
#include "family/seed.h"
#include "lab/model/lab_model.h"
#include "lab/model/lab_options.h"
#include "render/options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using lab::Cell;
using lab::LabError;
using lab::LabModel;
using ::testing::HasSubstr;

// The tests share this rule and Window below, and their numbers rest on the state counts. The size
// refusal test expects this one to be written 3/5/8/NM, so its states run from 0 to 7, and edits
// that add one to a cell take the result modulo 8.
const family::Rule Spirals = family::RuleNamed("Cyclic Spirals");
// Five states, 0 to 4, as the message expected for the refused state 5 says. The undo cases
// therefore edit with states from 0 to 4.
const family::Rule Window = family::WindowRule(1, false);

// Each model here starts from these options, some with one field changed. The engines that compute
// expected grids are built with {1} instead, so equal cells also show that the result does not
// depend on this setting.
lab::ModelOptions Small()
{
    lab::ModelOptions Options;
    Options.Threads = 2;
    return Options;
}

// The grid a run of Rule from Seed shows after Generations, computed with the engine alone.
family::Grid Reference(const family::Rule& Rule, int Width, int Height, std::uint64_t Seed, int Generations)
{
    family::Grid A(Width, Height);
    // The seeding needs the rule's state count, so the same seed under a rule with another count
    // need not give the same grid.
    family::SeedNoise(A, Rule.States, Seed);
    family::Grid B(Width, Height);
    family::Engine Engine(Rule, {1});
    for (int I = 0; I < Generations; ++I) {
        Engine.Step(A, B);
        // After the swap A holds the newest generation and B is only the target of the next step.
        // With Generations 0 the loop is skipped and the seeded grid itself is returned, which the
        // seed test relies on.
        std::swap(A, B);
    }
    return A;
}

// A sequence of operations, and what undo then shows.
struct UndoCase {
    std::string Name;
    // Runs on a model that NewRandom has just filled, so the history already holds one entry, "New
    // Grid".
    std::function<void(LabModel&)> Operations;
    // With 0 the case checks the state that the operations themselves leave.
    int UndoSteps;           // Undo this many times after the operations
    // When the undos have taken back all the operations this is "New Grid", the entry made before
    // they began.
    std::string UndoNameNow; // what Undo would undo next, after those steps
    std::int64_t Generation; // the generation then
    // The cells then, as a function of the start grid (seed 7, 40 x 30).
    std::function<family::Grid(const family::Grid&)> Expected;
};

// G is taken by value, so the start grid a case passes in stays as it was. Cells are given row
// first and are not clipped here: callers list only cells inside the grid.
family::Grid With(family::Grid G, const std::vector<Cell>& Cells, int State)
{
    for (const Cell& C : Cells) G.Set(C.Row, C.Column, static_cast<std::uint8_t>(State));
    return G;
}

class LabUndo : public ::testing::TestWithParam<UndoCase> {};

// Compares three things after the undos: the name of the next undo, the generation and the cells.
// The expected cells come from the start grid through With or the engine alone, never from the
// model's own history.
TEST_P(LabUndo, ShowsTheStateBeforeTheUndoneChanges)
{
    const UndoCase& Case = GetParam();
    LabModel Model(Window, Small());
    Model.NewRandom(40, 30, 7);
    // A copy, taken before the operations change the model's grid.
    const family::Grid Start = Model.Cells();
    Case.Operations(Model);
    for (int I = 0; I < Case.UndoSteps; ++I) Model.Undo();
    EXPECT_EQ(Model.UndoName(), Case.UndoNameNow);
    EXPECT_EQ(Model.Generation(), Case.Generation);
    EXPECT_TRUE(Model.Cells() == Case.Expected(Start));
}

// Steps a given grid under Window, where Reference seeds one of its own. G is copied, so the
// caller can use it again.
family::Grid Stepped(const family::Grid& G, int Generations)
{
    family::Grid A = G;
    family::Grid B(G.Width(), G.Height());
    family::Engine Engine(Window, {1});
    for (int I = 0; I < Generations; ++I) {
        Engine.Step(A, B);
        std::swap(A, B);
    }
    return A;
}

const std::vector<Cell> Stroke1 = {{0, 0}, {0, 1}, {1, 1}};
// Row 29, column 39 is the last cell of the 40 x 30 grid, so this stroke also covers the far
// corner.
const std::vector<Cell> Stroke2 = {{5, 5}, {29, 39}};

INSTANTIATE_TEST_SUITE_P(Cases, LabUndo,
                         ::testing::Values(UndoCase{"OneEditUndone", [](LabModel& M) { M.SetCells(Stroke1, 4); }, 1, "New Grid", 0,
                                                    [](const family::Grid& S) { return S; }},
                                           UndoCase{"EditKept", [](LabModel& M) { M.SetCells(Stroke1, 4); }, 0, "Edit", 0,
                                                    [](const family::Grid& S) { return With(S, Stroke1, 4); }},
                                           UndoCase{"StrokeContinuedIsOneEdit",
                                                    [](LabModel& M) {
                                                        M.SetCells(std::vector<Cell>{Stroke1[0]}, 3);
                                                        // The last argument continues the stroke begun by
                                                        // the call before. The three calls then make one
                                                        // history entry, and a single undo leads straight
                                                        // back to "New Grid".
                                                        M.SetCells(std::vector<Cell>{Stroke1[1]}, 3, true);
                                                        M.SetCells(std::vector<Cell>{Stroke1[2]}, 3, true);
                                                    },
                                                    1, "New Grid", 0, [](const family::Grid& S) { return S; }},
                                           UndoCase{"TwoStrokesUndoneOneAtATime",
                                                    [](LabModel& M) {
                                                        M.SetCells(Stroke1, 3);
                                                        // Without the continuing argument a second call is
                                                        // an entry of its own. One undo removes these cells
                                                        // and leaves the first stroke in state 3, with its
                                                        // "Edit" next.
                                                        M.SetCells(Stroke2, 2);
                                                    },
                                                    1, "Edit", 0, [](const family::Grid& S) { return With(S, Stroke1, 3); }},
                                           UndoCase{"StepsUndoneBackToTheEdit",
                                                    [](LabModel& M) {
                                                        M.SetCells(Stroke1, 2);
                                                        M.Step();
                                                        // Each call to Step is one entry, however many
                                                        // generations it runs. The calls here run 1 + 3 + 1
                                                        // = 5 generations, yet three undos return to
                                                        // generation 0 with the edit still in place.
                                                        M.Step(3);
                                                        M.Step();
                                                    },
                                                    3, "Edit", 0, [](const family::Grid& S) { return With(S, Stroke1, 2); }},
                                           UndoCase{"OneStepUndone",
                                                    [](LabModel& M) {
                                                        M.Step(2);
                                                        // Undo takes back this one generation, from 3 to 2,
                                                        // and leaves the job of two before it.
                                                        M.Step();
                                                    },
                                                    1, "Generations", 2, [](const family::Grid& S) { return Stepped(S, 2); }},
                                           UndoCase{"FillUndone",
                                                    [](LabModel& M) {
                                                        M.Step(4);
                                                        // The corners come in reverse order, bottom right
                                                        // before top left. The undo has to restore the cells
                                                        // of generation 4, not the start grid.
                                                        M.FillRectangle({10, 30}, {2, 3}, 1);
                                                    },
                                                    1, "Generations", 4, [](const family::Grid& S) { return Stepped(S, 4); }},
                                           UndoCase{"FillClippedToTheGrid",
                                                    [](LabModel& M) {
                                                        // Rows -5 to 2 and columns 35 to 100 overlap the 40
                                                        // x 30 grid in rows 0 to 2 and columns 35 to 39, so
                                                        // 15 cells are filled and nothing is thrown.
                                                        M.FillRectangle({-5, 35}, {2, 100}, 1);
                                                    },
                                                    0, "Edit", 0,
                                                    [](const family::Grid& S) {
                                                        // The clipped rectangle spelled out cell by cell, so
                                                        // that the expectation does not lean on the clipping
                                                        // under test.
                                                        std::vector<Cell> Cells;
                                                        for (int R = 0; R <= 2; ++R)
                                                            for (int C = 35; C < 40; ++C) Cells.push_back({R, C});
                                                        return With(S, Cells, 1);
                                                    }},
                                           UndoCase{"ClearUndone",
                                                    [](LabModel& M) {
                                                        M.Step();
                                                        // Clearing is an entry of its own: undoing it
                                                        // returns to generation 1 with that generation's
                                                        // cells. The next case shows that a kept clear is
                                                        // named "Clear" and leaves generation 0.
                                                        M.Clear();
                                                    },
                                                    1, "Generations", 1, [](const family::Grid& S) { return Stepped(S, 1); }},
                                           UndoCase{"ClearKept", [](LabModel& M) { M.Clear(); }, 0, "Clear", 0,
                                                    [](const family::Grid& S) { return family::Grid(S.Width(), S.Height()); }},
                                           UndoCase{"UndoThenRedo",
                                                    [](LabModel& M) {
                                                        M.SetCells(Stroke2, 0);
                                                        M.Step(2);
                                                        M.Undo();
                                                        M.Undo();
                                                        // The two undos took back the steps first and then
                                                        // the edit, so one redo brings back the edit alone
                                                        // and the generation stays 0.
                                                        M.Redo();
                                                    },
                                                    0, "Edit", 0, [](const family::Grid& S) { return With(S, Stroke2, 0); }},
                                           UndoCase{"NewChangeForgetsRedo",
                                                    [](LabModel& M) {
                                                        M.Step(2);
                                                        M.Undo();
                                                        M.SetCells(Stroke1, 1);
                                                        M.Redo(); // nothing to redo: the edit replaced the steps
                                                    },
                                                    0, "Edit", 0, [](const family::Grid& S) { return With(S, Stroke1, 1); }}),
                         [](const auto& Info) { return Info.param.Name; });

// A revision names a state rather than counting changes: undo returns to the old number and redo
// to the later one. Advance depends on this to tell whether a result still belongs to the grid
// shown.
TEST(LabModel, UndoAndRedoRestoreTheRevisionsTheyLeft)
{
    LabModel Model(Window, Small());
    const std::uint64_t Start = Model.Revision();
    Model.Step();
    const std::uint64_t After = Model.Revision();
    EXPECT_NE(Start, After);
    Model.Undo();
    EXPECT_EQ(Model.Revision(), Start);
    Model.Redo();
    EXPECT_EQ(Model.Revision(), After);
    EXPECT_FALSE(Model.CanRedo());
}

TEST(LabModel, EditsThatChangeNothingAreNoUndoStep)
{
    LabModel Model(Window, Small());
    // A new model's grid is 200 x 200, so row -1 lies just above it and column 200 just past its
    // last column. Cells outside are ignored without an error, and nothing is left to undo.
    Model.SetCells(std::vector<Cell>{{-1, 0}, {0, 200}}, 1);
    EXPECT_FALSE(Model.CanUndo());
    const int Same = Model.Cells().At(3, 3);
    // Writing the state a cell already has must leave no history entry and must not mark the run
    // as edited, or its command line would be refused for no reason.
    Model.SetCells(std::vector<Cell>{{3, 3}}, Same);
    EXPECT_FALSE(Model.CanUndo());
    EXPECT_FALSE(Model.Origin().Edited);
}

TEST(LabModel, RefusesAStateTheRuleLacks)
{
    LabModel Model(Window, Small());
    const family::Grid Before = Model.Cells();
    EXPECT_THAT(
        [&] {
            // The first state past the highest. The refusal has to come before any cell is
            // written, so the grid and the history are compared afterwards.
            Model.SetCells(std::vector<Cell>{{0, 0}}, 5);
        },
        ::testing::ThrowsMessage<LabError>(HasSubstr("state 5 is not one of the rule's states 0 to 4")));
    EXPECT_TRUE(Model.Cells() == Before);
    EXPECT_FALSE(Model.CanUndo());
}

TEST(LabModel, HistoryKeepsItsBytesAndAlwaysTheLastGrid)
{
    lab::ModelOptions Options = Small();
    // No bytes at all, yet one earlier state is still kept: from generation 2 one undo reaches
    // generation 1, and the state at generation 0 is gone.
    Options.HistoryBytes = 0;
    LabModel Tight(Window, Options);
    Tight.Step();
    Tight.Step();
    Tight.Undo();
    EXPECT_EQ(Tight.Generation(), 1);
    EXPECT_FALSE(Tight.CanUndo());
}

// Past its bytes the history forgets states between steps, the older the more: undo takes back
// the latest job alone, then coarser jumps, and still reaches the state after the last edit and
// the edit itself; a history of edits alone loses its oldest.
TEST(LabModel, HistoryPastItsBytesStillReachesTheLastEdit)
{
    lab::ModelOptions Options = Small();
    // Room for six grids of 200 x 200 at one byte a cell, 240000 bytes in all. The bounds of six
    // below follow from this number.
    Options.HistoryBytes = 6 * 200 * 200;
    LabModel Model(Window, Options);
    for (int I = 0; I < 5; ++I) Model.Step();
    // Adding one modulo the state count is sure to change the cell. Writing the same state would
    // make no entry, and the rest of the test needs the edit in the history.
    Model.SetCells(std::vector<Cell>{{3, 4}}, (Model.Cells().At(3, 4) + 1) % Window.States);
    ASSERT_EQ(Model.UndoName(), "Edit");
    const family::Grid AfterEdit = Model.Cells();
    // The jobs run 1, 2, 3, 1, 2, 3 and so on. Forty of them make 13 x 6 + 1 = 79 generations, so
    // the run ends at 5 + 79 = 84 and the first undo must reach 83.
    for (int I = 0; I < 40; ++I) Model.Step(I % 3 + 1);
    const std::int64_t Last = Model.Generation();
    std::vector<std::int64_t> Generations;
    // Stops in front of the edit, so the last generation recorded is the one at which the edit was
    // made.
    while (Model.CanUndo() && Model.UndoName() == "Generations") {
        Model.Undo();
        Generations.push_back(Model.Generation());
    }
    std::string Path;
    for (const std::int64_t G : Generations) Path += " " + std::to_string(G);
    SCOPED_TRACE("undone to" + Path);
    ASSERT_LE(Generations.size(), 6u);
    // Asserted rather than expected, because front() and back() below need a vector that is not
    // empty.
    ASSERT_GE(Generations.size(), 2u);
    EXPECT_EQ(Generations.front(), Last - 1); // the last job: 39 % 3 + 1 generations
    EXPECT_EQ(Generations.back(), 5);
    EXPECT_TRUE(Model.Cells() == AfterEdit);
    // Each jump back is at least as long as the one before it.
    for (std::size_t I = 2; I < Generations.size(); ++I)
        EXPECT_GE(Generations[I - 1] - Generations[I], Generations[I - 2] - Generations[I - 1]) << "undo " << I;
    ASSERT_TRUE(Model.CanUndo());
    EXPECT_EQ(Model.UndoName(), "Edit");
    // Undoing the edit leaves the generation at 5 and changes only the cells, since an edit does
    // not advance the run.
    Model.Undo();
    EXPECT_EQ(Model.Generation(), 5);
    EXPECT_FALSE(Model.Cells() == AfterEdit);
    // Redo goes forward the same way, to the last generation.
    while (Model.CanRedo()) Model.Redo();
    EXPECT_EQ(Model.Generation(), Last);

    LabModel Edits(Window, Options);
    // Each edit changes a different cell on the diagonal, so the cells alone tell which edits are
    // still in force.
    for (int I = 0; I < 10; ++I) Edits.SetCells(std::vector<Cell>{{I, I}}, (Edits.Cells().At(I, I) + 1) % Window.States);
    int Undone = 0;
    while (Edits.CanUndo()) {
        Edits.Undo();
        ++Undone;
    }
    EXPECT_EQ(Undone, 6); // back to after the fourth edit: the first four are kept for good
    LabModel Unedited(Window, Options);
    // Both models start from the same grid. After six undos, cells 0 to 3 still carry their edits
    // and differ, while cells 4 to 9 are equal again.
    for (int I = 0; I < 10; ++I) EXPECT_EQ(Edits.Cells().At(I, I) != Unedited.Cells().At(I, I), I < 4) << "cell " << I;
}

// A rule changed after some generations applies from the next one: the same as running the
// first rule, then the second, on the engine alone.
struct RuleChangeCase {
    std::string Name;
    family::Rule First;
    // Generations run under First before the change. The model's generation must still be this
    // number right after SetRule.
    int Before;
    family::Rule Second;
    int After;
};

class LabRuleChange : public ::testing::TestWithParam<RuleChangeCase> {};

TEST_P(LabRuleChange, AppliesFromTheNextGeneration)
{
    const RuleChangeCase& Case = GetParam();
    LabModel Model(Case.First, Small());
    Model.NewRandom(64, 48, 11);
    Model.Step(Case.Before);
    // Copied before SetRule, which may rewrite cells. It is compared with the engine's run now and
    // with the undone model at the end.
    const family::Grid AtChange = Model.Cells();
    Model.SetRule(Case.Second);
    EXPECT_EQ(Model.Generation(), Case.Before);
    Model.Step(Case.After);

    family::Grid Expected = Reference(Case.First, 64, 48, 11, Case.Before);
    EXPECT_TRUE(Expected == AtChange);
    // States the second rule lacks wrap round: with five states, a cell in state 7 becomes 2.
    // Where the second rule has as many states or more, the modulo changes nothing.
    for (std::uint8_t& S : Expected.MutableCells()) S = static_cast<std::uint8_t>(S % Case.Second.States);
    family::Grid Other(64, 48);
    family::Engine Engine(Case.Second, {1});
    for (int I = 0; I < Case.After; ++I) {
        Engine.Step(Expected, Other);
        std::swap(Expected, Other);
    }
    EXPECT_TRUE(Model.Cells() == Expected);
    EXPECT_EQ(Model.Generation(), Case.Before + Case.After);
    EXPECT_TRUE(Model.Origin().RuleChanged);

    // Undone back past the change: the first rule again, at the generation of the change.
    Model.Undo();
    // The first undo took back the steps under the second rule and this one takes back the rule
    // change. The cells must be those from before any wrapping, so they cannot be recovered from
    // the wrapped ones.
    Model.Undo();
    EXPECT_EQ(Model.Rule(), Case.First);
    EXPECT_TRUE(Model.Cells() == AtChange);
    EXPECT_FALSE(Model.Origin().RuleChanged);
}

// In the first case both rules have the same states and neighbourhood and only the second number
// rises from 5 to 7. The others also change the number of states or the way neighbours are
// counted.
INSTANTIATE_TEST_SUITE_P(Cases, LabRuleChange,
                         ::testing::Values(RuleChangeCase{"ThresholdRaised", Spirals, 5,
                                                          family::Rule{3, 7, 8, family::Neighbourhood::Moore}, 6},
                                           RuleChangeCase{"MoreStates", family::RuleNamed("313"), 3, family::RuleNamed("CCA"), 4},
                                           RuleChangeCase{"FewerStatesWrapRound", family::RuleNamed("CCA"), 2, family::RuleNamed("313"), 3},
                                           RuleChangeCase{"ExactFromAtLeast", family::Rule{1, 1, 5}, 4, Window, 4}),
                         [](const auto& Info) { return Info.param.Name; });

TEST(LabModel, CensusIsUndoneWithItsGenerations)
{
    LabModel Model(Spirals, Small());
    Model.NewRandom(50, 40, 3);
    Model.Step(4);
    const std::vector<lab::CensusRow> AtFour = Model.Census().Rows();
    // One row for the start grid and one for each of the four generations.
    ASSERT_EQ(AtFour.size(), 5u);
    // At least one of the two cells must not be 0 at generation 4 of this seed, or the edit would
    // make no entry and the second undo below would take back the first four generations.
    Model.SetCells(std::vector<Cell>{{0, 0}, {0, 1}}, 0);
    Model.Step(2);
    // Five rows and two new generations make seven: the edit adds no row of its own.
    EXPECT_EQ(Model.Census().Rows().size(), 7u);
    Model.Undo();
    Model.Undo();
    const std::vector<lab::CensusRow> Again = Model.Census().Rows();
    ASSERT_EQ(Again.size(), AtFour.size());
    // The counts are compared as well as the generations, so the row of generation 4 must again be
    // the one from before the edit.
    for (std::size_t I = 0; I < Again.size(); ++I) {
        EXPECT_EQ(Again[I].Generation, AtFour[I].Generation);
        EXPECT_EQ(Again[I].Count, AtFour[I].Count);
    }
}

TEST(LabCensusSeries, KeepsItsNewestRowsAndOlderSeriesWhole)
{
    // Makes a row for generation G with counts G and 1 for two states and 0 changed cells, so rows
    // of different generations can be told apart.
    const auto Row = [](std::int64_t G) { return lab::CensusRow{G, {{static_cast<std::uint64_t>(G), 1}, 0}}; };
    lab::CensusSeries Start(Row(0));
    lab::CensusSeries S = Start;
    std::int64_t G = 0;
    // Appends in blocks of 777 until the newest generation is at least 1000 past the limit, so the
    // series must have dropped rows by the end.
    while (G < static_cast<std::int64_t>(lab::CensusSeries::MaxRows) + 1000) {
        std::vector<lab::CensusRow> Rows;
        for (int I = 0; I < 777; ++I) Rows.push_back(Row(++G));
        // Appended returns a new series and leaves the one it is called on as it was. Start is
        // checked below for that reason: it must still hold its single row.
        S = S.Appended(std::move(Rows));
    }
    EXPECT_TRUE(S.Dropped());
    EXPECT_FALSE(Start.Dropped());
    EXPECT_EQ(Start.Rows().size(), 1u);
    const std::vector<lab::CensusRow> Rows = S.Rows();
    ASSERT_FALSE(Rows.empty());
    EXPECT_LE(Rows.size(), lab::CensusSeries::MaxRows);
    EXPECT_EQ(Rows.back().Generation, G);
    // Consecutive generations throughout show that rows are dropped only from the old end, with no
    // gap inside.
    for (std::size_t I = 1; I < Rows.size(); ++I) ASSERT_EQ(Rows[I].Generation, Rows[I - 1].Generation + 1);
    EXPECT_EQ(S.Rows(10).size(), 10u);
    // The last ten rows run from G - 9 to G, oldest first.
    EXPECT_EQ(S.Rows(10).front().Generation, G - 9);
    // A recount replaces its generation's row.
    const lab::CensusSeries Recounted = S.Appended({lab::CensusRow{G, {{5, 5}, 9}}});
    EXPECT_EQ(Recounted.Rows(1).front().Count.Changed, 9u);
    // If the recount had been added as a second row for G, the last two rows would both be of G
    // and the first would not be G - 1.
    EXPECT_EQ(Recounted.Rows(2).front().Generation, G - 1);
}

TEST(LabModel, RefusesABadRuleUnchanged)
{
    LabModel Model(Window, Small());
    EXPECT_THROW(Model.SetRule(family::Rule{11, 1, 5}), LabError);
    // A rule with a single state is refused, as is the 11 in the first place above. Neither
    // attempt may change the rule or leave an entry to undo.
    EXPECT_THROW(Model.SetRule(family::Rule{1, 1, 1}), LabError);
    EXPECT_EQ(Model.Rule(), Window);
    EXPECT_FALSE(Model.CanUndo());
}

TEST(LabModel, RefusesASizeThatDoesNotFitBeforeAllocating)
{
    lab::ModelOptions Options = Small();
    // Stands in for the machine's free memory, so the outcome is the same everywhere: 8u << 20 is
    // 8388608 bytes, the 8.0 MiB in the message.
    Options.Available = [] { return std::optional<std::uint64_t>(8u << 20); };
    LabModel Model(Spirals, Options);
    const std::uint64_t Revision = Model.Revision();
    // The size itself is within bounds, but a grid of 16384 x 16384 cells at one byte each takes
    // 256 MiB, far more than the 8 MiB on offer.
    EXPECT_THAT([&] { Model.NewRandom(16384, 16384, 1); },
                ::testing::ThrowsMessage<LabError>(
                    ::testing::MatchesRegex("a 16384 x 16384 run of 3/5/8/NM needs [0-9.]+ MiB of memory, and 8.0 MiB are available")));
    EXPECT_THAT([&] { Model.NewRandom(0, 5, 1); }, ::testing::ThrowsMessage<LabError>(HasSubstr("out of bounds")));
    // One past the largest side allowed, 16384. This and the zero width above are refused for
    // their bounds, not for memory.
    EXPECT_THAT([&] { Model.NewRandom(5, 16385, 1); }, ::testing::ThrowsMessage<LabError>(HasSubstr("out of bounds")));
    EXPECT_EQ(Model.Revision(), Revision);
    EXPECT_EQ(Model.Width(), 200);
    // 60000 cells fit in the same 8 MiB, which shows that the refusals left the model usable.
    Model.NewRandom(300, 200, 1);
    EXPECT_EQ(Model.Width(), 300);
}

TEST(LabModel, NewRandomIsTheCompanionsSeed)
{
    LabModel Model(Spirals, Small());
    Model.NewRandom(123, 45, 987654321);
    EXPECT_TRUE(Model.Cells() == Reference(Spirals, 123, 45, 987654321, 0));
    EXPECT_EQ(Model.Origin().Seed, 987654321u);
    EXPECT_EQ(Model.RecordedSeed(), 987654321u);
    Model.SetCells(std::vector<Cell>{{0, 0}}, (Model.Cells().At(0, 0) + 1) % 8);
    // Once a cell is edited the seed no longer leads to the grid shown, so no seed is recorded for
    // it.
    EXPECT_EQ(Model.RecordedSeed(), std::nullopt);
}

TEST(LabModel, AdvanceTakesOnlyAResultOfTheCurrentRevision)
{
    LabModel Model(Spirals, Small());
    const std::uint64_t From = Model.Revision();
    // Equal to three generations from a new model only because such a model starts as a 200 x 200
    // grid from seed 0.
    family::Grid Next = Reference(Spirals, 200, 200, 0, 3);
    // The census of each generation, as the engine counts them.
    std::vector<family::Census> Counts(3);
    {
        family::Grid A = Reference(Spirals, 200, 200, 0, 0);
        family::Grid B(200, 200);
        family::Engine Engine(Spirals, {1});
        for (family::Census& C : Counts) {
            // The second pointer receives the census of the generation just computed. One is kept
            // for each step, as Advance wants them.
            Engine.Step(A, B, {nullptr, &C});
            std::swap(A, B);
        }
    }
    // Moves the model to another revision, so the result computed from From is out of date and
    // must be turned away.
    Model.SetCells(std::vector<Cell>{{1, 1}}, (Model.Cells().At(1, 1) + 1) % 8);
    EXPECT_FALSE(Model.Advance(From, Next, Counts));
    EXPECT_EQ(Model.Generation(), 0);
    // Returns to the revision in From. The next two refusals are therefore due to the result
    // itself: a grid of the wrong size, then a census list that is empty.
    Model.Undo();
    EXPECT_FALSE(Model.Advance(Model.Revision(), family::Grid(10, 10), Counts));
    EXPECT_FALSE(Model.Advance(Model.Revision(), Next, {}));
    EXPECT_TRUE(Model.Advance(Model.Revision(), Next, Counts));
    // Advance is given no number of generations: the three census entries stand for the three
    // steps.
    EXPECT_EQ(Model.Generation(), 3);
    EXPECT_TRUE(Model.Cells() == Next);
    // The row of the start grid and the three that came with the result.
    ASSERT_EQ(Model.Census().Size(), 4u);
    EXPECT_EQ(Model.Census().Back().Generation, 3);
    EXPECT_EQ(Model.Census().Back().Count, Counts[2]);
}

struct ReasonCase {
    std::string Name;
    std::function<void(LabModel&)> Operations;
    std::string Reason; // empty: a command is given
};

class LabCommandReason : public ::testing::TestWithParam<ReasonCase> {};

TEST_P(LabCommandReason, SaysWhyARunCannotBeRepeated)
{
    LabModel Model(Spirals, Small());
    GetParam().Operations(Model);
    const lab::CommandLine Command = Model.CommandFor();
    // A command and a reason exclude each other: without a reason there is a text to run, and with
    // one the argument list is empty.
    if (GetParam().Reason.empty()) {
        EXPECT_EQ(Command.Reason, "");
        EXPECT_THAT(Command.Text, ::testing::StartsWith("zorvella-render "));
    } else {
        EXPECT_THAT(Command.Reason, HasSubstr(GetParam().Reason));
        EXPECT_TRUE(Command.Arguments.empty());
    }
}

// The reason follows from the state of the run, not from what was once done: undoing the edit or
// setting the first rule again gives the command back. Changing to "313" wraps cell states, so the
// edited cells are named as the reason rather than the rule.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabCommandReason,
    ::testing::Values(ReasonCase{"Stepped", [](LabModel& M) { M.Step(5); }, ""},
                      ReasonCase{"Edited",
                                 [](LabModel& M) {
                                     M.FillRectangle({0, 0}, {3, 3}, 1);
                                 },
                                 "cells were edited"},
                      ReasonCase{"EditUndone",
                                 [](LabModel& M) {
                                     M.FillRectangle({0, 0}, {3, 3}, 1);
                                     M.Undo();
                                 },
                                 ""},
                      ReasonCase{"RuleChanged", [](LabModel& M) { M.SetRule(family::RuleNamed("Turbulent Phase")); }, "rule was changed"},
                      ReasonCase{"StatesWrappedRound", [](LabModel& M) { M.SetRule(family::RuleNamed("313")); }, "cells were edited"},
                      ReasonCase{"RuleChangedBack",
                                 [](LabModel& M) {
                                     M.SetRule(family::RuleNamed("Turbulent Phase"));
                                     M.SetRule(Spirals);
                                 },
                                 ""},
                      ReasonCase{"Cleared", [](LabModel& M) { M.Clear(); }, "cleared grid"}),
    [](const auto& Info) { return Info.param.Name; });

TEST(LabModel, CommandTextIsQuotedForTheShell)
{
    LabModel Model(family::WindowRule(3, true), Small());
    // The largest unsigned 64-bit value, which must appear in the text with all its digits and no
    // sign.
    Model.NewRandom(30, 20, 18446744073709551615u);
    Model.Step(2);
    // A single-quoted shell string cannot hold a single quote, so the quoting closes the string,
    // adds an escaped quote and opens it again. The backslash is doubled here only for the C++
    // literal.
    EXPECT_EQ(Model.CommandFor("it's here.png").Text,
              "zorvella-render --rule 2/3/5/NM/exact --size 30x20 --seed 18446744073709551615 --generations 2 --png 'it'\\''s here.png'");
}

// The lab's option values mean what the companion's mean, and are refused with its words.
struct OptionCase {
    std::string Option;
    std::string Value;
};

class LabOptions : public ::testing::TestWithParam<OptionCase> {};

// Gives the same value to both parsers and compares the parsed results, then the messages. An
// accepted value leaves its message empty, so the last check also fails when one side accepts what
// the other refuses.
TEST_P(LabOptions, MatchTheCompanion)
{
    const OptionCase& Case = GetParam();
    std::string Companion;
    TRenderOptions Parsed;
    try {
        Parsed = ParseOptions({Case.Option, Case.Value});
    } catch (const EUsageError& Error) {
        Companion = Error.Message();
    }
    std::string Ours;
    try {
        if (Case.Option == "--rule") {
            EXPECT_EQ(lab::ParseRuleOption(Case.Value), *Parsed.Rule);
        } else if (Case.Option == "--size") {
            // Width and height are compared one by one, since the two parsers return types of
            // their own.
            const lab::GridSize Size = lab::ParseSizeOption(Case.Value);
            EXPECT_EQ(Size.Width, Parsed.Size->Width);
            EXPECT_EQ(Size.Height, Parsed.Size->Height);
        } else {
            EXPECT_EQ(lab::ParseSeedOption(Case.Value), *Parsed.Seed);
        }
    } catch (const LabError& Error) {
        Ours = Error.what();
    }
    EXPECT_EQ(Ours, Companion);
}

// Several values sit on either side of a limit: 16384 and 16385 for a side, and for the seed the
// largest 64-bit number and the one after it. Others test the spelling, such as a sign, a
// hexadecimal prefix or a line break inside a rule.
INSTANTIATE_TEST_SUITE_P(Cases, LabOptions,
                         ::testing::Values(OptionCase{"--rule", "3/5/8/NM"}, OptionCase{"--rule", "cyclic spirals"},
                                           OptionCase{"--rule", "1/1/5/nm/exact"}, OptionCase{"--rule", "11/1/5/NM"},
                                           OptionCase{"--rule", "Nonesuch"}, OptionCase{"--rule", "1/2\n/3/NM"},
                                           OptionCase{"--rule", "1/1/1/NM"}, OptionCase{"--size", "1000x750"},
                                           OptionCase{"--size", "16384x1"}, OptionCase{"--size", "0x5"}, OptionCase{"--size", "16385x5"},
                                           OptionCase{"--size", "100"}, OptionCase{"--size", "+5x5"}, OptionCase{"--seed", "0"},
                                           OptionCase{"--seed", "18446744073709551615"}, OptionCase{"--seed", "18446744073709551616"},
                                           OptionCase{"--seed", "-1"}, OptionCase{"--seed", "0x10"}),
                         [](const auto& Info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the value is left out and the two leading dashes are cut.
                             // The index keeps the names distinct: the first case is rule_0.
                             std::string Name = Info.param.Option.substr(2) + "_" + std::to_string(Info.index);
                             return Name;
                         });

} // namespace
