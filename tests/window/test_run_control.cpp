// SPDX-License-Identifier: MIT
#include "main_window_fixture.h"

#include <QCloseEvent>

namespace {

using TInputs = TRunProbe::TInputs;

// Drives the window's run from inside itself and checks how presses, typed thresholds, the check
// box and closing affect later passes. A Start press returns only when its run has stopped, halted
// or been closed, so a test sets OnStep first and lets that callback, called with the pass number
// after a pass, do what the user would do meanwhile. The probe gathers the inputs of each pass in
// Used, and the tests compare these with the window's globals. A pass computes with the threshold
// already held, and the box is read after it.
class RunControl : public MainWindow {};

TEST_F(RunControl, TheFirstPassAfterStartUpUsesThresholdZeroThenTheBox)
{
    TRunProbe Probe;
    Probe.OnStep = [](int Pass) {
        if (Pass == 4) Click(Form1->Button1);
    };
    Click(Form1->Button1);
    // Pass 1 runs on the initial 0 because the box is read only after a pass. That read takes the
    // "1" the box opens with, which passes 2 to 4 then use.
    EXPECT_EQ(Probe.Used, (std::vector<TInputs>{{0, false}, {1, false}, {1, false}, {1, false}}));
    EXPECT_EQ(Probe.Wrong, 0);
    EXPECT_EQ(Probe.Unobserved, 0);
    EXPECT_EQ(Probe.Passes, 4) << "no pass after the press that stopped it";
    EXPECT_EQ(Form1->Button1->Caption(), "Start");
    EXPECT_FALSE(Running);
    EXPECT_TRUE(PictureShows(*DstGrid)) << "the picture keeps the last generation";
    EXPECT_TRUE(Probe.Watcher.Reports.empty());
}

TEST_F(RunControl, AStartAfterAStopBeginsWithTheLastValueRead)
{
    TRunProbe Probe;
    TypeInto(Form1->Edit1, "2");
    // The probe's pass number does not restart with a run. The first run ends at pass 2, so the
    // second one covers passes 3 to 5 and its callback has to wait for 5.
    Probe.OnStep = [](int Pass) {
        if (Pass == 2) Click(Form1->Button1);
    };
    Click(Form1->Button1);
    const TGrid LastOfFirstRun = *DstGrid;
    TypeInto(Form1->Edit1, "3");
    Probe.OnStep = [](int Pass) {
        if (Pass == 5) Click(Form1->Button1);
    };
    Click(Form1->Button1);
    // The first run read 2 after both of its passes. Pass 3 opens the second run with that kept 2,
    // although the box already says 3; the read after pass 3 brings 3 in for passes 4 and 5.
    EXPECT_EQ(Probe.Used, (std::vector<TInputs>{{0, false}, {2, false}, {2, false}, {3, false}, {3, false}}));
    EXPECT_EQ(Probe.Wrong, 0);
    EXPECT_EQ(Probe.Unobserved, 0);
    // A fresh random start, not a continuation: the second run's first pass read a new seed.
    EXPECT_NE(*SrcGrid, LastOfFirstRun);
}

TEST_F(RunControl, EveryStartSeedsAnew)
{
    TRunProbe Probe;
    std::vector<TGrid> Seeds;
    // The stop comes in the step after the first pass, so each run is one pass long and the source
    // grid still holds its seed when copied. The two address checks show that a new run starts
    // from the same grid roles, whatever the previous run left.
    Probe.OnStep = [&](int) {
        Seeds.push_back(*SrcGrid); // the first pass of a run reads the seed
        EXPECT_EQ(SrcGrid, &GridB);
        EXPECT_EQ(DstGrid, &GridA);
        Click(Form1->Button1);
    };
    Click(Form1->Button1);
    Click(Form1->Button1);
    ASSERT_EQ(Seeds.size(), 2u);
    EXPECT_NE(Seeds[0], Seeds[1]);
}

// The text typed after pass 2 arrives when that pass's read is already done. Pass 3 therefore
// still uses 1, the read after it takes 3, and pass 4 is the first to use it.
TEST_F(RunControl, ATypedThresholdGovernsFromTheSecondPassAfterTheKeystroke)
{
    TRunProbe Probe;
    Probe.OnStep = [](int Pass) {
        if (Pass == 2) TypeInto(Form1->Edit1, "3");
        if (Pass == 5) Click(Form1->Button1);
    };
    Click(Form1->Button1);
    EXPECT_EQ(Probe.Used, (std::vector<TInputs>{{0, false}, {1, false}, {1, false}, {3, false}, {3, false}}));
    EXPECT_EQ(Probe.Wrong, 0);
}

TEST_F(RunControl, TheCheckBoxGovernsTheVeryNextPass)
{
    TRunProbe Probe;
    Click(Form1->CheckBox1); // ticked before the start: the first pass already counts 24
    Probe.OnStep = [](int Pass) {
        if (Pass == 2 || Pass == 3) Click(Form1->CheckBox1);
        if (Pass == 5) Click(Form1->Button1);
    };
    Click(Form1->Button1);
    // The box is ticked for passes 1 and 2, cleared after pass 2 and ticked again after pass 3, so
    // only pass 3 runs without it. Unlike the threshold, the setting needs no read after a pass
    // and has no delay of one pass.
    EXPECT_EQ(Probe.Used, (std::vector<TInputs>{{0, true}, {1, true}, {1, false}, {1, true}, {1, true}}));
    EXPECT_EQ(Probe.Wrong, 0);
}

// Three passes are needed because the first still uses the threshold left by the previous text, or
// 0 for the first one. By pass 3 the typed value has governed two passes, so equal source and
// target grids show that it changes no cell. The text "$19" is hexadecimal for 25.
TEST_F(RunControl, ThresholdsNoCountReachesRunWithoutAMessage)
{
    for (const char* Text : {"25", "-3", " 9", "$19"}) {
        // A new probe for each text restarts the pass count and the reports, so the stop at pass 3
        // holds for every round.
        TRunProbe Probe;
        TypeInto(Form1->Edit1, Text);
        Probe.OnStep = [](int Pass) {
            if (Pass == 3) Click(Form1->Button1);
        };
        Click(Form1->Button1);
        EXPECT_EQ(Probe.Wrong, 0) << Text;
        EXPECT_EQ(Probe.Passes, 3) << Text;
        EXPECT_EQ(*SrcGrid, *DstGrid) << Text << ": no cell changes";
        EXPECT_TRUE(Probe.Watcher.Reports.empty()) << Text;
        EXPECT_EQ(Threshold, StrToInt(Text));
    }
}

TEST_F(RunControl, AnEmptiedBoxHaltsTheRunWithTheReport)
{
    TRunProbe Probe;
    Probe.OnStep = [](int Pass) {
        if (Pass == 2) TypeInto(Form1->Edit1, "");
    };
    Click(Form1->Button1);
    QApplication::processEvents(); // the probe looks at the pass shown before the report
    ASSERT_EQ(Probe.Watcher.Reports.size(), 1u);
    EXPECT_EQ(Probe.Watcher.Reports[0].Text, "'' is not a valid integer value.");
    EXPECT_EQ(Probe.Watcher.Reports[0].Title, "test_window");
    EXPECT_EQ(Probe.Watcher.Reports[0].Icon, QMessageBox::Critical);
    EXPECT_EQ(Probe.Passes, 3) << "the pass in progress completes, then the run halts";
    EXPECT_EQ(Probe.Wrong, 0);
    // Pass 3 still ran with the 1 read earlier; the read after it fails before anything is
    // assigned.
    EXPECT_EQ(Threshold, 1) << "the refused text leaves the threshold as it was";
    // Halted: the button still reads Stop, and nothing is computed.
    EXPECT_TRUE(Running);
    EXPECT_EQ(Form1->Button1->Caption(), "Stop");
    QApplication::processEvents();
    EXPECT_EQ(Probe.Passes, 3);
    EXPECT_TRUE(PictureShows(*DstGrid));

    // The first press only restores Start; the second starts a fresh run.
    Click(Form1->Button1);
    EXPECT_FALSE(Running);
    EXPECT_EQ(Form1->Button1->Caption(), "Start");
    EXPECT_EQ(Probe.Passes, 3);
    // The box must hold a number again before the restart, or the new run would halt after its
    // first pass as well.
    TypeInto(Form1->Edit1, "2");
    Probe.OnStep = [](int Pass) {
        if (Pass == 5) Click(Form1->Button1);
    };
    Click(Form1->Button1);
    EXPECT_EQ(Probe.Passes, 5);
    // Pass 4 opens the new run with the 1 kept across the refused read, and pass 5 uses the 2 read
    // after pass 4.
    EXPECT_EQ(Probe.Used, (std::vector<TInputs>{{0, false}, {1, false}, {1, false}, {1, false}, {2, false}}));
    EXPECT_EQ(Probe.Watcher.Reports.size(), 1u);
}

// No callback is needed to stop this run. Its first pass uses the initial 0 without looking at the
// box, and the read that follows refuses the text and ends the loop, so the press returns by
// itself.
TEST_F(RunControl, WordsInTheBoxHaltAfterOneGeneration)
{
    TRunProbe Probe;
    TypeInto(Form1->Edit1, "abc");
    Click(Form1->Button1);
    QApplication::processEvents();
    ASSERT_EQ(Probe.Watcher.Reports.size(), 1u);
    EXPECT_EQ(Probe.Watcher.Reports[0].Text, "'abc' is not a valid integer value.");
    EXPECT_EQ(Probe.Passes, 1);
    EXPECT_EQ(Probe.Used, (std::vector<TInputs>{{0, false}}));
    EXPECT_EQ(Probe.Wrong, 0);
    EXPECT_EQ(Form1->Button1->Caption(), "Stop");
}

TEST_F(RunControl, TwoPressesInOneStepGiveAFreshNestedRun)
{
    TRunProbe Probe;
    std::vector<TGrid> Seeds;
    Probe.OnStep = [&](int Pass) {
        if (Pass == 1 || Pass == 3) Seeds.push_back(*SrcGrid);
        if (Pass == 2) {
            Click(Form1->Button1); // stop
            // This press does not return until the nested run is over, so passes 3 to 5 and their
            // callbacks happen inside the callback for pass 2.
            Click(Form1->Button1); // and start again, inside the same step
        }
        // Pass 5 belongs to the nested run. Back in the outer callback Pass is still 2, so no
        // further press is made, and the outer loop finds Running cleared and ends.
        if (Pass == 5) Click(Form1->Button1);
    };
    Click(Form1->Button1);
    EXPECT_EQ(Probe.Passes, 5) << "the interrupted run does not go on after the nested one stopped";
    EXPECT_EQ(Probe.Wrong, 0);
    EXPECT_FALSE(Running);
    EXPECT_EQ(Form1->Button1->Caption(), "Start");
    ASSERT_EQ(Seeds.size(), 2u);
    EXPECT_NE(Seeds[0], Seeds[1]) << "the nested run starts from a new seed";
}

// A halt, unlike a stop, leaves Running set, and the outer loop goes by that flag. Passes 1 and 2
// are the outer run's, pass 3 the nested one's, and pass 4 the outer run's again, which gives two
// refused reads and two reports.
TEST_F(RunControl, AHaltedNestedRunLetsTheInterruptedOneGoOnUntilItHaltsToo)
{
    TRunProbe Probe;
    Probe.OnStep = [](int Pass) {
        if (Pass == 2) {
            TypeInto(Form1->Edit1, "x");
            Click(Form1->Button1); // stop
            Click(Form1->Button1); // start: one pass, then the nested run halts on "x"
        }
    };
    Click(Form1->Button1);
    QApplication::processEvents();
    // The nested run computed one pass and halted; the interrupted loop found Running still set,
    // made its next pass, and halted at its own read.
    EXPECT_EQ(Probe.Watcher.Reports.size(), 2u);
    EXPECT_EQ(Probe.Passes, 4);
    EXPECT_TRUE(Running);
    EXPECT_EQ(Form1->Button1->Caption(), "Stop");
}

TEST_F(RunControl, ClosingDuringARunEndsItWithoutAnotherPass)
{
    TRunProbe Probe;
    Probe.OnStep = [](int Pass) {
        if (Pass == 3) Form1->Widget()->close();
    };
    Click(Form1->Button1);
    // The close comes in the step after pass 3, so a count of 4 would mean that the loop computed
    // once more before noticing it.
    EXPECT_EQ(Probe.Passes, 3);
    EXPECT_TRUE(Form1->Closed());
    EXPECT_FALSE(Running);
    EXPECT_EQ(Frame, nullptr);
    QApplication::processEvents();
    EXPECT_EQ(Probe.Passes, 3);
    EXPECT_TRUE(Probe.Watcher.Reports.empty());
}

TEST_F(RunControl, APressQueuedBehindTheCloseStartsNothing)
{
    TRunProbe Probe;
    int PassesAtClose = -1;
    const TCloseEvent FormClose = Form1->OnClose;
    // The wrapper notes the pass count and then hands over to the form's own handler, which must
    // still run for the close to have its usual effect.
    Form1->OnClose = [&](TObject* Sender, TCloseAction& Action) {
        PassesAtClose = Probe.Passes;
        FormClose(Sender, Action);
    };
    Probe.OnStep = [](int Pass) {
        if (Pass != 2) return;
        QWidget* Button = Form1->Button1->Widget();
        const QPointF Centre = QRectF(Button->rect()).center();
        // Posting only queues the events, and Qt delivers those of equal priority in the order
        // posted. The close is therefore handled before the presses, which a direct call to Click
        // could not arrange. Qt deletes posted events itself, so they must come from new.
        QCoreApplication::postEvent(Form1->Widget(), new QCloseEvent);
        for (int I = 0; I < 2; ++I) { // stop and start, had they been handled
            QCoreApplication::postEvent(Button, new QMouseEvent(QEvent::MouseButtonPress, Centre, Button->mapToGlobal(Centre),
                                                                Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(Button, new QMouseEvent(QEvent::MouseButtonRelease, Centre, Button->mapToGlobal(Centre),
                                                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        }
    };
    Click(Form1->Button1);
    QApplication::processEvents();
    // The starting value -1 fails here if the close handler never ran. The bound is not an exact 2
    // because the close may be delivered in a later step than the one that posted it.
    ASSERT_GE(PassesAtClose, 2);
    EXPECT_EQ(Probe.Passes, PassesAtClose) << "no pass after the close";
    EXPECT_FALSE(Running);
    EXPECT_EQ(Frame, nullptr);
    EXPECT_EQ(Form1->Button1->Caption(), "Stop") << "no handler ran after the close";
    EXPECT_TRUE(Probe.Watcher.Reports.empty());
}

// With the run halted no loop is left to notice the close, so closing itself has to clear Running
// and Frame. The count of 1 is the report from the refused text; the close adds none.
TEST_F(RunControl, ClosingWhileHaltedEndsWithoutAMessage)
{
    TRunProbe Probe;
    TypeInto(Form1->Edit1, "abc");
    Click(Form1->Button1);
    QApplication::processEvents();
    ASSERT_EQ(Probe.Watcher.Reports.size(), 1u);
    Form1->Widget()->close();
    QApplication::processEvents();
    EXPECT_TRUE(Form1->Closed());
    EXPECT_FALSE(Running);
    EXPECT_EQ(Frame, nullptr);
    EXPECT_EQ(Probe.Watcher.Reports.size(), 1u);
}

TEST_F(RunControl, TheEnlargedViewShowsTheRunStretched)
{
    TRunProbe Probe;
    Probe.OnStep = [](int Pass) {
        // The view is enlarged after pass 1, so passes 2 and 3 are shown at the new size while the
        // run goes on.
        if (Pass == 1) QTest::mouseDClick(Form1->Image1->Widget(), Qt::LeftButton);
        if (Pass == 3) Click(Form1->Button1);
    };
    Click(Form1->Button1);
    EXPECT_EQ(Probe.Passes, 3);
    EXPECT_EQ(Probe.Wrong, 0);
    EXPECT_EQ(Form1->Image1->Width(), 1024);
    const QImage Shown = Form1->Image1->Widget()->grab().toImage();
    // Sampled at the middle of each cell's block of about 5 x 4 pixels.
    for (const auto& [R, C] : std::initializer_list<std::pair<int, int>>{{0, 0}, {10, 50}, {150, 120}, {199, 199}}) {
        const std::int32_t S = (*DstGrid)[R][C];
        // This is (C + 0.5) * 1024 / 200 in whole numbers, multiplied before dividing to keep
        // precision. Column 50 gives 101 * 1024 / 400 = 258, within its block from 256 to about
        // 261; row 10 gives 21 * 768 / 400 = 40, within 38.4 to 42.2.
        const int X = (2 * C + 1) * 1024 / 400;
        const int Y = (2 * R + 1) * 768 / 400;
        EXPECT_EQ(Shown.pixel(X, Y), qRgb(RedOf[S], GreenOf[S], BlueOf[S])) << R << "," << C;
    }
}

} // namespace
