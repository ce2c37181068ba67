// SPDX-License-Identifier: MIT
// A randomised session at the model: thousands of edits, steps, rule changes, new grids, undo,
// redo, stale results and files good and bad. After each the model keeps its invariants, and undo
// and redo bring back exactly the states it showed before.

#include "family/engine.h"
#include "family/named_rules.h"
#include "lab/model/lab_model.h"
#include "lab_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using lab::Cell;
using lab::LabError;
using lab::LabModel;

// What a user of the model can observe at one moment. The session keeps these as its own record of
// the history and compares them by value, so Undo must restore the revision number as well as the
// cells.
struct Shown {
    family::Rule Rule;
    family::Grid Cells;
    std::int64_t Generation;
    std::uint64_t Revision;
};

Shown ShownBy(const LabModel& M)
{
    return {M.Rule(), M.Cells(), M.Generation(), M.Revision()};
}

// A failed ASSERT returns from this helper only, so each message carries the event number to find
// the step that broke.
void ExpectSame(const Shown& A, const LabModel& M, int Event)
{
    ASSERT_EQ(A.Rule, M.Rule()) << "event " << Event;
    ASSERT_EQ(A.Generation, M.Generation()) << "event " << Event;
    ASSERT_EQ(A.Revision, M.Revision()) << "event " << Event;
    ASSERT_TRUE(A.Cells == M.Cells()) << "event " << Event;
}

// Checked after each event, whether it changed the model, was refused or went through the history.
void ExpectInvariants(const LabModel& M, int Event)
{
    ASSERT_GE(M.Width(), family::MinSide);
    ASSERT_LE(M.Width(), family::MaxSide);
    for (const std::uint8_t S : M.Cells().Cells()) ASSERT_LT(S, M.Rule().States) << "event " << Event;
    ASSERT_GE(M.Generation(), M.Origin().Generation) << "event " << Event;
    // The census's newest row counts the cells shown.
    ASSERT_EQ(M.Census().Back().Generation, M.Generation()) << "event " << Event;
    // Recounts the cells from scratch, so a census row that was not updated along with an edit
    // shows up here.
    ASSERT_EQ(M.Census().Back().Count.States, family::CountCensus(M.Cells(), nullptr, M.Rule().States).States) << "event " << Event;
    if (M.Origin().From == lab::RunOrigin::Kind::Seed) {
        ASSERT_TRUE(M.Origin().Seed.has_value());
    }
    const lab::CommandLine Command = M.CommandFor();
    // Exactly one of the two is empty: the model either gives a command line or says why there is
    // none.
    ASSERT_NE(Command.Reason.empty(), Command.Arguments.empty()) << "event " << Event;
}

TEST(LabSession, RandomEventsKeepTheInvariantsAndTheHistory)
{
    labtest::Scratch Dir;
    lab::ModelOptions Options;
    Options.Threads = 2;
    // The lists below never drop their oldest entries, so the model must not run out of room for
    // its history either. 2^40 bytes is far more than 3000 events on these small grids.
    Options.HistoryBytes = std::size_t{1} << 40;
    LabModel Model(family::RuleNamed("313"), Options);
    Model.NewRandom(24, 17, 1);
    Model.SavePng(Dir / "good.png");
    // The eight signature bytes of a PNG with no valid chunk after them, so looking at the
    // signature alone does not reject the file.
    labtest::WriteBytes(Dir / "bad.png", "\x89PNG\r\n\x1a\nnot really");
    // The header gives three rows and the pattern writes two, the second of them four cells wide
    // out of five.
    labtest::WriteBytes(Dir / "good.rle", "x = 5, y = 3, rule = 2/3/4/NN\n5C$.A.B!\n");

    const std::vector<family::Rule> Rules = {family::RuleNamed("313"), family::RuleNamed("CCA"), family::RuleNamed("Cyclic Spirals"),
                                             family::WindowRule(2, true), family::Rule{1, 1, 2, family::Neighbourhood::VonNeumann}};
    // A fixed seed, so that an event number from a failure message can be reached again with the
    // same build.
    std::mt19937 Random(20270102);
    // Gives 0 to N - 1; N must be positive, as it is the divisor.
    const auto Pick = [&](int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); };

    // The states expected from the history. The back of each list is the one that the next Undo or
    // Redo must show.
    std::vector<Shown> Undo;
    std::vector<Shown> Redo;
    bool StrokeOpen = false;
    for (int Event = 0; Event < 3000; ++Event) {
        // Taken before the event: a refused event must leave exactly this, and a change makes it
        // the next state to undo to.
        Shown Before = ShownBy(Model);
        bool Continued = false;
        const int What = Pick(13);
        try {
            switch (What) {
            case 0:
            case 1: {
                std::vector<Cell> Cells;
                // One to four cells, each up to two rows or columns outside the grid: with a
                // height of 17 the row runs from -2 to 18.
                for (int I = Pick(4); I >= 0; --I) Cells.push_back({Pick(Model.Height() + 4) - 2, Pick(Model.Width() + 4) - 2});
                Continued = What == 1 && StrokeOpen;
                // The state can equal the rule's number of states, one more than the highest that
                // a cell may hold.
                Model.SetCells(Cells, Pick(Model.Rule().States + 1), What == 1);
                break;
            }
            case 2:
                // Corners from -5 to 34 in either order, so rectangles come reversed, partly
                // outside or wholly outside the grid.
                Model.FillRectangle({Pick(40) - 5, Pick(40) - 5}, {Pick(40) - 5, Pick(40) - 5}, Pick(Model.Rule().States));
                break;
            case 3: {
                const int Count = 1 + Pick(3);
                // The expected cells come from a separate engine, stepped one generation at a
                // time, while the model takes all the steps in one call. The swap keeps the newest
                // generation in Expected.
                family::Grid Expected = Model.Cells();
                family::Grid Other(Expected.Width(), Expected.Height());
                family::Engine Engine(Model.Rule(), {1});
                for (int I = 0; I < Count; ++I) {
                    Engine.Step(Expected, Other);
                    std::swap(Expected, Other);
                }
                Model.Step(Count);
                ASSERT_TRUE(Model.Cells() == Expected) << "event " << Event;
                break;
            }
            case 4:
                Model.SetRule(Rules[static_cast<std::size_t>(Pick(static_cast<int>(Rules.size())))]);
                break;
            case 5:
                Model.NewRandom(1 + Pick(40), 1 + Pick(30), Random());
                break;
            case 6:
                Model.Clear();
                break;
            case 7:
            case 8: {
                // Redo is the mirror of Undo: the state leaves one list, and the state shown
                // before the event goes onto the other.
                const bool Undoing = What == 7;
                std::vector<Shown>& From = Undoing ? Undo : Redo;
                std::vector<Shown>& To = Undoing ? Redo : Undo;
                ASSERT_EQ(Undoing ? Model.CanUndo() : Model.CanRedo(), !From.empty()) << "event " << Event;
                if (Undoing)
                    Model.Undo();
                else
                    Model.Redo();
                if (!From.empty()) {
                    ExpectSame(From.back(), Model, Event);
                    From.pop_back();
                    To.push_back(std::move(Before));
                    StrokeOpen = false;
                }
                ExpectInvariants(Model, Event);
                // Skips the bookkeeping below, which would take the changed revision for a new
                // edit and empty the redo list.
                continue;
            }
            case 9: {
                // A result computed from this revision, or from an older one.
                const bool Stale = Pick(2) == 0;
                family::Grid Next(Model.Width(), Model.Height());
                std::vector<family::Census> Counts(1);
                family::Engine(Model.Rule(), {1}).Step(Model.Cells(), Next, {nullptr, &Counts[0]});
                // Advance must compare the revision passed in with its own: the cells are the same
                // in both cases, and only the number decides whether they are taken.
                const bool Taken = Model.Advance(Stale ? Model.Revision() - 1 : Model.Revision(), Next, Counts);
                ASSERT_EQ(Taken, !Stale) << "event " << Event;
                break;
            }
            case 10:
                // Each file comes up a third of the time: 1/3 for the bad one, then half of the
                // remaining 2/3 for each good one. The good picture is the one last saved by the
                // case below.
                Model.Open(Dir / (Pick(3) == 0 ? "bad.png" : Pick(2) == 0 ? "good.png" : "good.rle"));
                break;
            case 11:
                Model.SavePng(Dir / "good.png");
                break;
            case 12:
                Model.SaveRle(Dir / "saved.rle");
                break;
            }
        } catch (const LabError&) {
            // A refused event must have no partial effect. Exceptions of other types are not
            // caught and fail the test.
            ExpectSame(Before, Model, Event);
        }
        ExpectInvariants(Model, Event);
        // The revision is the sign of a change: an event that leaves it alone adds no step to the
        // expected history.
        const bool Changed = Model.Revision() != Before.Revision;
        if (Changed) {
            // A continued stroke adds to the edit undone next; anything else is a step of its own.
            if (!Continued) Undo.push_back(std::move(Before));
            Redo.clear();
        }
        // A stroke begins with every edit that does not continue one, and ends with any change.
        if (What == 0)
            StrokeOpen = Changed;
        else if (What == 1)
            StrokeOpen = StrokeOpen || Changed;
        else if (Changed)
            StrokeOpen = false;
        ASSERT_EQ(Model.CanUndo(), !Undo.empty()) << "event " << Event;
        ASSERT_EQ(Model.CanRedo(), !Redo.empty()) << "event " << Event;
    }
}

} // namespace
