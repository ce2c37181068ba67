// SPDX-License-Identifier: MIT
#pragma once
// The main window as the program makes it, shown on the test's platform, and a probe that
// watches a run pass by pass from inside its message-processing steps.

#include "Unit1.h"
#include "automaton/frame.h"
#include "automaton/program_state.h"
#include "report_watcher.h"

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

// The rule, written plainly and independently of the program's passes.
inline TGrid ReferenceGeneration(const TGrid& Src, std::int32_t T, bool Ring24)
{
    TGrid Out;
    const int Radius = Ring24 ? 2 : 1;
    for (int R = 0; R < GridSize; ++R)
        for (int C = 0; C < GridSize; ++C) {
            const std::int32_t S = Src[R][C];
            const std::int32_t N = (S + 1) % StateCount;
            int Count = 0;
            for (int DR = -Radius; DR <= Radius; ++DR)
                for (int DC = -Radius; DC <= Radius; ++DC)
                    if ((DR != 0 || DC != 0) && Src[(R + DR + GridSize) % GridSize][(C + DC + GridSize) % GridSize] == N) ++Count;
            Out[R][C] = Count == T ? N : S;
        }
    return Out;
}

// True when every pixel of the picture's bitmap is the colour of its cell in Grid.
inline bool PictureShows(const TGrid& Grid)
{
    TBitmap* Bitmap = Form1->Image1->Picture()->Bitmap();
    for (int R = 0; R < GridSize; ++R) {
        const std::uint8_t* Row = Bitmap->ScanLine(R);
        for (int C = 0; C < GridSize; ++C) {
            const std::int32_t S = Grid[R][C];
            if (Row[4 * C] != BlueOf[S] || Row[4 * C + 1] != GreenOf[S] || Row[4 * C + 2] != RedOf[S]) return false;
        }
    }
    return true;
}

inline void Click(TControl* Control)
{
    QTest::mouseClick(Control->Widget(), Qt::LeftButton);
}

// Replaces the text of an edit box as a user would: select all, delete, type.
inline void TypeInto(TEdit* Edit, const char* Text)
{
    QTest::keyClick(Edit->Widget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(Edit->Widget(), Qt::Key_Delete);
    QTest::keyClicks(Edit->Widget(), QString::fromUtf8(Text));
}

class MainWindow : public ::testing::Test {
protected:
    void SetUp() override
    {
        Running = false;
        Threshold = 0;
        Connect24 = false;
        SrcGrid = DstGrid = nullptr;
        Application->CreateForm(Form1);
        Form1->Show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (Frame != nullptr) ReleaseFrame();
        delete Form1;
        Form1 = nullptr;
    }
};

// Inside every message-processing step of a run, checks the pass just made against the rule for
// the inputs the program had when the pass began, and that the picture shows it; then lets the
// test act as the user would at that moment.
class TRunProbe {
public:
    struct TInputs {
        std::int32_t Threshold;
        bool Ring24;
        bool operator==(const TInputs&) const = default;
    };

    TRunProbe() : FShown(Form1->Image1->Picture()->OnChange), FPressed(Form1->Button1->OnClick)
    {
        // Each pass shown queues one look, which the next message-processing step delivers; a
        // queued call, unlike a timer, is delivered in nested steps too.
        Form1->Image1->Picture()->OnChange = [this](TObject* Sender) {
            ++Passes;
            FShown(Sender);
            QTimer::singleShot(0, &FContext, [this] { Step(); });
        };
        // A press starts a pass with the settings of that moment.
        Form1->Button1->OnClick = [this](TObject* Sender) {
            Capture();
            FPressed(Sender);
        };
        Capture();
    }
    ~TRunProbe()
    {
        Form1->Image1->Picture()->OnChange = FShown;
        Form1->Button1->OnClick = FPressed;
    }

    std::function<void(int Pass)> OnStep;
    std::vector<TInputs> Used; // what each pass was computed with, checked
    int Passes = 0;            // passes shown
    int Wrong = 0;             // passes whose result or picture was not the rule's
    int Unobserved = 0;        // passes that no step saw
    TReportWatcher Watcher;

private:
    void Capture() { FNext = {Threshold, Connect24}; }

    void Step()
    {
        if (Frame == nullptr || Passes == FSeen) return;
        if (Passes != FSeen + 1) ++Unobserved;
        FSeen = Passes;
        if (*DstGrid != ReferenceGeneration(*SrcGrid, FNext.Threshold, FNext.Ring24) || !PictureShows(*DstGrid)) ++Wrong;
        Used.push_back(FNext);
        if (OnStep) OnStep(Passes);
        Capture();
    }

    TNotifyEvent FShown;
    TNotifyEvent FPressed;
    TInputs FNext{};
    int FSeen = 0;
    QObject FContext;
};
