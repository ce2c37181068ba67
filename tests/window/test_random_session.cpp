// SPDX-License-Identifier: MIT
// A long session at the window: a fixed-seed stream of what a user does — presses of Start and
// Stop, two presses in one message step, check-box clicks, thresholds typed (numbers in every
// form, numbers out of range, blanks, words, nothing), double clicks on the picture — ended by
// closing the window. Events during a run come from inside the run's message-processing steps.
// After every event the window must agree with a model of the run's states, and every pass must
// be the rule's under the inputs the model says the user gave.
#include "main_window_fixture.h"

#include <climits>
#include <cstdio>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace {

struct TTyped {
    const char* Text;
    std::optional<std::int32_t> Value; // empty: refused
    int Weight;
};

// What the user types; the weights keep most runs going for a while.
const TTyped Typed[] = {
    {"1", 1, 12}, // also what the box holds when the window opens
    {"2", 2, 8},
    {"3", 3, 6},
    {"0", 0, 3},
    {"8", 8, 2},
    {"24", 24, 2},
    {"25", 25, 2},
    {"-3", -3, 2},
    {" 9", 9, 2},
    {"+4", 4, 1},
    {"007", 7, 1},
    {"$1F", 31, 1},
    {"0x2", 2, 2},
    {"X18", 24, 1},
    {"$FFFFFFFF", -1, 1},
    {"2147483647", INT_MAX, 1},
    {"-2147483648", INT_MIN, 1},
    {"", std::nullopt, 2},
    {" ", std::nullopt, 1},
    {"   ", std::nullopt, 1},
    {"abc", std::nullopt, 1},
    {"ten", std::nullopt, 1},
    {"1e3", std::nullopt, 1},
    {"1 ", std::nullopt, 1},
    {"2x", std::nullopt, 1},
    {"0x", std::nullopt, 1},
    {"-", std::nullopt, 1},
    {"2147483648", std::nullopt, 1},
    {"-2147483649", std::nullopt, 1},
    {"99999999999", std::nullopt, 1},
    {"$100000000", std::nullopt, 1},
};

bool HoldsStates(const TGrid& Grid)
{
    for (const auto& Row : Grid)
        for (const std::int32_t S : Row)
            if (S < 0 || S >= StateCount) return false;
    return true;
}

class TSession {
public:
    static constexpr int EventCount = 4000;

    TSession() : FShown(Form1->Image1->Picture()->OnChange), FRandom(20260514)
    {
        for (const TTyped& T : Typed) {
            FTexts[T.Text] = T.Value;
            FTypedTotal += T.Weight;
        }
        Form1->Image1->Picture()->OnChange = [this](TObject* Sender) {
            PassBegins();
            FShown(Sender);
        };
        FProbe.OnStep = [this](int) {
            if (FModel.Closed) return;
            if (Events >= EventCount)
                CloseWindow();
            else if (Draw(10) < 6)
                Act(true);
        };
    }
    ~TSession() { Form1->Image1->Picture()->OnChange = FShown; }

    // From outside any run, until the window is closed.
    void Run()
    {
        while (!FModel.Closed) {
            if (Events >= EventCount)
                CloseWindow();
            else
                Act(false);
        }
        const int PassesAtClose = FProbe.Passes;
        for (int I = 0; I < 5; ++I) QApplication::processEvents();
        Resolve();
        Expect(FProbe.Passes == PassesAtClose, "a pass after the close");
        Expect(!Running && Frame == nullptr && Form1->Closed(), "the close did not end the run");
        Expect(!FPendingRead || FTexts.at(*FPendingRead).has_value(), "a refused threshold without a report");
        Expect(FProbe.Wrong == 0, "a pass that was not the rule's or not the picture");
        Expect(FProbe.Unobserved == 0, "a pass that no message step followed");
    }

    int Events = 0;
    int Presses = 0;
    int DoublePresses = 0;
    int Failures = 0;
    std::map<std::string, int> Kinds;

    int Passes() const { return FProbe.Passes; }
    std::size_t Reports() const { return FProbe.Watcher.Reports.size(); }

private:
    struct TModel {
        bool Running = false; // Active or Halted; Idle when false
        bool Closed = false;
        bool Ring24 = false;
        std::int32_t Threshold = 0; // the last value read from the box
        std::string Box = "1";
    };

    int Draw(int Below) { return static_cast<int>(FRandom() % static_cast<unsigned>(Below)); }

    void Expect(bool Ok, const std::string& What)
    {
        if (Ok) return;
        if (++Failures <= 10) ADD_FAILURE() << What << " (event " << Events << ", pass " << FProbe.Passes << ")";
    }

    // Reports raised since the last look; each must be that of the refused read just made.
    void Resolve()
    {
        const auto& Reports = FProbe.Watcher.Reports;
        for (; FReportsSeen < Reports.size(); ++FReportsSeen) {
            const bool Refused = FPendingRead && !FTexts.at(*FPendingRead).has_value();
            Expect(Refused, "a report without a refused threshold: " + Reports[FReportsSeen].Text);
            if (Refused)
                Expect(Reports[FReportsSeen].Text == "'" + *FPendingRead + "' is not a valid integer value.",
                       "report " + Reports[FReportsSeen].Text + " for the box's " + *FPendingRead);
            FPendingRead.reset();
        }
    }

    // Each pass: the run goes on only as the model says, with the inputs it says; the box is
    // read right after the pass, so what it holds now is what the read will take.
    void PassBegins()
    {
        Resolve();
        Expect(!FModel.Closed, "a pass after the close");
        Expect(FModel.Running, "a pass while no run was started");
        if (FPendingRead) {
            const std::optional<std::int32_t> Read = FTexts.at(*FPendingRead);
            Expect(Read.has_value(), "the run went on after reading '" + *FPendingRead + "'");
            if (Read) FModel.Threshold = *Read;
        }
        Expect(Threshold == FModel.Threshold && Connect24 == FModel.Ring24, "a pass with other inputs than the user gave");
        FPendingRead = FModel.Box;
    }

    void CheckWindow()
    {
        Resolve();
        const std::string Caption = Form1->Button1->Caption();
        Expect(Caption == "Start" || Caption == "Stop", "the button reads " + Caption);
        if (!FModel.Closed) {
            Expect(Caption == (FModel.Running ? "Stop" : "Start") && Running == FModel.Running,
                   "the button or the run flag disagrees with the run's state");
            Expect(Form1->Edit1->Text() == FModel.Box && Form1->CheckBox1->Checked() == FModel.Ring24,
                   "the controls do not show what the user did");
        }
        Expect(HoldsStates(GridA) && HoldsStates(GridB), "a cell outside 0..4");
    }

    void Press()
    {
        ++Events;
        ++Presses;
        FModel.Running = !FModel.Running; // a Start begins a run, a Stop ends every one
        Click(Form1->Button1);
        CheckWindow();
    }

    // One user event. A user reaches no window while a report is up: the report is answered first.
    void Act(bool InRun)
    {
        Resolve();
        if (QApplication::activeModalWidget() != nullptr) return;
        const int Kind = Draw(100);
        if (Kind < (InRun ? 8 : 30)) {
            ++Kinds["press"];
            Press();
            return;
        }
        if (InRun && Kind < 12) {
            ++Kinds["two presses in one step"];
            ++DoublePresses;
            Press();
            if (!FModel.Closed) Press();
            return;
        }
        ++Events;
        if (Kind < 40) {
            ++Kinds["check box"];
            FModel.Ring24 = !FModel.Ring24;
            Click(Form1->CheckBox1);
        } else if (Kind < 97) {
            int Pick = Draw(FTypedTotal);
            const TTyped* T = Typed;
            while (Pick >= T->Weight) Pick -= (T++)->Weight;
            ++Kinds[T->Value ? "number typed" : "refused text typed"];
            FModel.Box = T->Text;
            TypeInto(Form1->Edit1, T->Text);
        } else {
            ++Kinds["double click"];
            QTest::mouseDClick(Form1->Image1->Widget(), Qt::LeftButton);
        }
        CheckWindow();
    }

    void CloseWindow()
    {
        ++Events;
        ++Kinds["close"];
        FModel.Closed = true;
        FModel.Running = false;
        Form1->Widget()->close();
        CheckWindow();
    }

    TRunProbe FProbe; // before FShown, which wraps what the probe installs
    TNotifyEvent FShown;
    std::mt19937 FRandom;
    std::map<std::string, std::optional<std::int32_t>> FTexts;
    int FTypedTotal = 0;
    TModel FModel;
    std::optional<std::string> FPendingRead; // what the last pass's read took, until judged
    std::size_t FReportsSeen = 0;
};

TEST_F(MainWindow, ARandomSessionKeepsTheRunsInvariants)
{
    TSession Session;
    Session.Run();
    std::printf("random session: %d events (", Session.Events);
    const char* Separator = "";
    for (const auto& [Kind, Count] : Session.Kinds) {
        std::printf("%s%d %s", Separator, Count, Kind.c_str());
        Separator = ", ";
    }
    std::printf("), %d passes, %zu reports, %d invariant failures\n", Session.Passes(), Session.Reports(), Session.Failures);
    EXPECT_EQ(Session.Failures, 0);
    EXPECT_GE(Session.Events, TSession::EventCount);
    EXPECT_GT(Session.DoublePresses, 0);
    EXPECT_GT(Session.Reports(), 0u);
}

} // namespace
