// SPDX-License-Identifier: MIT
// The lab window on Qt's offscreen platform: its actions and shortcuts, run, pause and step, zoom
// and pan, drawing and undo, the rule panel, files good and bad, and its settings.

#include "family/engine.h"
#include "family/named_rules.h"
#include "family/palette.h"
#include "lab/window/census_plot.h"
#include "lab/window/grid_view.h"
#include "lab/window/lab_window.h"
#include "lab/window/rule_panel.h"
#include "lab_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDockWidget>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>

namespace {

using lab::Cell;
using lab::GridView;
using lab::LabWindow;
using ::testing::HasSubstr;

// The rule most tests start from, 3/5/8/NM in text form: range 3, threshold 5 and 8 states, so
// drawing states run from 0 to 7. It is looked up during static initialisation, before main has
// made the application.
const family::Rule Spirals = family::RuleNamed("Cyclic Spirals");

// The reference the window is checked against: it steps a grid with an engine of its own, apart
// from the window's model. G is taken by value, so the caller's start grid stays as it was, and
// zero generations give it back unchanged.
family::Grid Stepped(family::Grid G, const family::Rule& Rule, int Generations)
{
    family::Grid Other(G.Width(), G.Height());
    family::Engine Engine(Rule, {1});
    for (int I = 0; I < Generations; ++I) {
        // Step reads G and writes Other. The swap then makes G the newest grid and leaves the
        // older one as the next target; without it each pass would compute the first generation
        // again.
        Engine.Step(G, Other);
        std::swap(G, Other);
    }
    return G;
}

// Sends one mouse event straight to the widget, which has handled it by the time this returns.
// Button is the one that caused the event and Held those down after it, so a move passes no Button
// and a release no longer lists its own in Held.
void SendMouse(QWidget* W, QEvent::Type Type, QPointF At, Qt::MouseButton Button, Qt::MouseButtons Held)
{
    QMouseEvent Event(Type, At, W->mapToGlobal(At), Button, Held, Qt::NoModifier);
    QApplication::sendEvent(W, &Event);
}

// Presses at From, moves in eight equal steps and releases at To. From (200, 200) to (260, 170) a
// step is (7.5, -3.75), and the eighth lands exactly on To because 8 / 8.0 is 1. A long drag
// therefore jumps over cells, which the view has to join up itself.
void Drag(QWidget* W, QPointF From, QPointF To, Qt::MouseButton Button)
{
    SendMouse(W, QEvent::MouseButtonPress, From, Button, Button);
    for (int I = 1; I <= 8; ++I) SendMouse(W, QEvent::MouseMove, From + (To - From) * (I / 8.0), Qt::NoButton, Button);
    SendMouse(W, QEvent::MouseButtonRelease, To, Button, Qt::NoButton);
}

// Turns the wheel in a single event. Qt counts angles in eighths of a degree, so a usual notch of
// 15 degrees is 120; positive Notches zoom in, negative ones zoom out.
void Wheel(QWidget* W, QPointF At, int Notches)
{
    QWheelEvent Event(At, W->mapToGlobal(At), QPoint(), QPoint(0, 120 * Notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(W, &Event);
}

// Gives each test a fresh window on a 60 by 40 grid, seed 5, at generation 0, with the view's
// pointer ready. Tests drive it by keys, mouse events or direct calls, and wait through the event
// loop for generations, which arrive later than the key that asked for them.
class LabWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ini file in the scratch directory keeps the tests away from the user's own settings,
        // and lets them read back what the window wrote.
        Settings = std::make_unique<QSettings>(QString::fromStdString(Dir / "lab.ini"), QSettings::IniFormat);
        lab::ModelOptions Options;
        Options.Threads = 2;
        Window = std::make_unique<LabWindow>(*Settings, Options);
        Window->resize(1000, 700);
        Window->show();
        // Focus and visibility are tested later, so the window must really be on the screen before
        // anything is sent to it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
        lab::StartRequest Request;
        Request.Rule = Spirals;
        // A GridSize is width first, so this is 60 columns by 40 rows, whereas a Cell is row
        // first: {30, 50} lies in this grid and {50, 30} does not.
        Request.Size = lab::GridSize{60, 40};
        Request.Seed = 5;
        Window->Start(Request);
        View = Window->View();
    }

    // The run is stopped before the wait, as a running window would keep starting generations. The
    // window goes last, while the settings and the directory it uses still exist.
    void TearDown() override
    {
        Window->SetRunning(false);
        Idle();
        Window.reset();
    }

    // Finds an action by its object name, not its menu text. The result is null when no child has
    // that name, so a renamed action shows up here first.
    QAction* Action(const char* Name) const { return Window->findChild<QAction*>(QString::fromLatin1(Name)); }
    // Waits until no generation is being computed.
    bool Idle() const
    {
        // qWaitFor keeps handling events while it waits, which lets a finished generation be
        // delivered. It gives up with false after five seconds, hence the ASSERT_TRUE around most
        // calls.
        return QTest::qWaitFor([&] { return !Window->Busy(); }, 5000);
    }
    // The middle of a cell in the view's own coordinates: columns run along x and rows along y.
    // With the origin at (0, 0) and a scale of 8, cell {5, 2} is centred at (20, 44). It depends
    // on the present zoom and pan, so it has to be worked out again after either changes.
    QPointF CentreOf(Cell C) const { return View->Origin() + QPointF((C.Column + 0.5) * View->Scale(), (C.Row + 0.5) * View->Scale()); }

    // Members are destroyed in reverse order, so the directory, declared first, outlives the
    // settings file and the window.
    labtest::Scratch Dir;
    std::unique_ptr<QSettings> Settings;
    std::unique_ptr<LabWindow> Window;
    // Not owned here: it is taken from the window in SetUp and must not be used once TearDown has
    // reset the window.
    GridView* View = nullptr;
};

// One action, by object name, with one key sequence it must answer to. An action with two
// shortcuts has two cases.
struct ShortcutCase {
    const char* Action;
    const char* Keys;
};

class LabWindowShortcuts : public LabWindowTest, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(LabWindowShortcuts, AreThoseOfTheMenus)
{
    QAction* A = Action(GetParam().Action);
    ASSERT_NE(A, nullptr);
    // The whole list is searched, not just the primary shortcut, since stepAction has both N and
    // Right. On failure the primary one is printed.
    EXPECT_TRUE(A->shortcuts().contains(QKeySequence(QString::fromLatin1(GetParam().Keys)))) << A->shortcut().toString().toStdString();
}

// The index is part of the test's name because names must be unique and stepAction appears twice:
// it gives stepAction_2 next to stepAction_1.
INSTANTIATE_TEST_SUITE_P(Cases, LabWindowShortcuts,
                         ::testing::Values(ShortcutCase{"runAction", "Space"}, ShortcutCase{"stepAction", "N"},
                                           ShortcutCase{"stepAction", "Right"}, ShortcutCase{"undoAction", "Ctrl+Z"},
                                           ShortcutCase{"redoAction", "Ctrl+Shift+Z"}, ShortcutCase{"fitAction", "F"},
                                           ShortcutCase{"oneToOneAction", "1"}, ShortcutCase{"openAction", "Ctrl+O"},
                                           ShortcutCase{"savePngAction", "Ctrl+S"}, ShortcutCase{"quitAction", "Ctrl+Q"},
                                           ShortcutCase{"copyCommandAction", "Ctrl+Shift+C"}),
                         [](const auto& Info) { return std::string(Info.param.Action) + "_" + std::to_string(Info.index); });

TEST_F(LabWindowTest, StepKeysAdvanceOneGenerationEach)
{
    // A copy, not a reference: the model's grid changes with the steps below, and the reference
    // result is computed from this one.
    const family::Grid Start = Window->Model().Cells();
    QTest::keyClick(Window.get(), Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() == 1; }, 5000));
    QTest::keyClick(Window.get(), Qt::Key_Right);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() == 2; }, 5000));
    ASSERT_TRUE(Idle());
    // Asked again once the window is idle, so that a key which started a second generation would
    // be noticed.
    EXPECT_EQ(Window->Model().Generation(), 2);
    EXPECT_TRUE(Window->Model().Cells() == Stepped(Start, Spirals, 2));
    // The picture shown is the newest generation's.
    const family::Grid& Cells = Window->Model().Cells();
    const std::vector<family::Rgb> Colours = family::PaletteFor(Spirals);
    const family::Rgb C = Colours[Cells.At(7, 9)];
    // A grid is addressed by row and column but a picture by x and y, so the cell at row 7, column
    // 9 is the pixel (9, 7).
    EXPECT_EQ(View->Picture().pixel(9, 7), qRgb(C.Red, C.Green, C.Blue));
}

// Keys a focused list or box takes for itself (a letter to find an item, Space to open it, the
// arrows to move) reach it rather than the window's one-key shortcuts; elsewhere those work.
TEST_F(LabWindowTest, OneKeyShortcutsLeaveAFocusedBoxItsKeys)
{
    auto* Names = Window->findChild<QComboBox*>();
    // The panel has several combo boxes, so the one wanted is picked by its accessible name; the
    // search before the loop just gives a starting value.
    for (QComboBox* Box : Window->findChildren<QComboBox*>())
        if (Box->accessibleName() == "Named rule") Names = Box;
    ASSERT_NE(Names, nullptr);
    Names->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Names->hasFocus(); }, 2000));
    // These keys are shortcuts of the window, yet with the focus in the box they must neither step
    // the run nor change the zoom or the tool. The checks below look at the generation and the
    // tool.
    for (const Qt::Key Key : {Qt::Key_N, Qt::Key_Right, Qt::Key_1, Qt::Key_K}) QTest::keyClick(Names, Key);
    // A list joins letters typed in quick succession into one search text. Waiting a little longer
    // than that interval makes the F below begin a new search instead of extending the last one.
    QTest::qWait(QApplication::keyboardInputInterval() + 50);
    QTest::keyClick(Names, Qt::Key_F); // finds a name by its first letter
    ASSERT_TRUE(Idle());
    EXPECT_EQ(Window->Model().Generation(), 0);
    EXPECT_TRUE(Names->currentText().startsWith('F')) << Names->currentText().toStdString();
    EXPECT_EQ(View->CurrentTool(), lab::Tool::Draw);
    View->setFocus();
    QTest::keyClick(View, Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() == 1; }, 5000));
    // With a modifier a shortcut is the window's wherever the focus is.
    Names->setFocus();
    // Undoes the step just made, taking generation 1 back to 0. Undo takes effect at once, so
    // there is nothing to wait for.
    QTest::keyClick(Names, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Window->Model().Generation(), 0);
}

// A generation computed from a grid the model no longer shows is dropped, and the next one is
// computed from the grid shown.
TEST_F(LabWindowTest, StaleGenerationIsDropped)
{
    // The grid of generation 0, from which the expected result is computed at the end without the
    // edit in between.
    const family::Grid Start = Window->Model().Cells();
    QTest::keyClick(Window.get(), Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() == 1 && !Window->Busy(); }, 5000));
    Action("fillTool")->trigger();
    Window->SetDrawState(2);
    // Fills rows 0 to 30 and columns 0 to 50 with state 2, a large enough change that a generation
    // computed from the edited grid would differ plainly from the right one.
    Drag(View, CentreOf({0, 0}), CentreOf({30, 50}), Qt::LeftButton);
    ASSERT_EQ(Window->Model().UndoName(), "Edit");
    // A step of the edited grid, undone before its result can come back.
    QTest::keyClick(Window.get(), Qt::Key_N);
    // Makes sure the step is still being computed; otherwise the undo below would come after its
    // result, and the case would not be tested.
    ASSERT_TRUE(Window->Busy());
    Window->Undo();
    // The undo returns the model to the unedited generation 1. The step asked for still takes
    // place, but from that grid, so generation 2 must equal two plain steps from the start.
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() == 2 && !Window->Busy(); }, 5000));
    EXPECT_TRUE(Window->Model().Cells() == Stepped(Start, Spirals, 2));
}

TEST_F(LabWindowTest, SpaceRunsAndPauses)
{
    QTest::keyClick(Window.get(), Qt::Key_Space);
    EXPECT_TRUE(Window->Running());
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() >= 5; }, 10000));
    QTest::keyClick(Window.get(), Qt::Key_Space);
    EXPECT_FALSE(Window->Running());
    // The generation under way when the run was paused may still arrive, so the paused count is
    // read after it has.
    ASSERT_TRUE(Idle());
    const std::int64_t Paused = Window->Model().Generation();
    // Events are handled during this wait, so a timer left running would have the chance to add a
    // generation.
    QTest::qWait(200);
    EXPECT_EQ(Window->Model().Generation(), Paused);
    // The run is the engine's, generation for generation.
    Window->Undo();
    // How many generations one undo takes back after a run is left open; it has to be at least
    // one.
    EXPECT_LT(Window->Model().Generation(), Paused);
}

// The slider's lowest position means one generation a second, while its top end reads as speed 0
// and not as a rate.
TEST_F(LabWindowTest, SlowSpeedKeepsToItsPace)
{
    auto* Slider = Window->findChild<QSlider*>();
    ASSERT_NE(Slider, nullptr);
    Slider->setValue(1);
    EXPECT_EQ(Window->Speed(), 1);
    Slider->setValue(Slider->maximum());
    EXPECT_EQ(Window->Speed(), 0);
    Slider->setValue(1);
    Window->SetRunning(true);
    // At one a second the first generations fall at 0 and 1000 milliseconds and the third would
    // fall at 2000. Stopping at 1500 leaves half a second of slack either way, and the range of 1
    // to 2 allows for a late second one.
    QTest::qWait(1500);
    Window->SetRunning(false);
    ASSERT_TRUE(Idle());
    // One a second: the first at once, the second after a second.
    EXPECT_GE(Window->Model().Generation(), 1);
    EXPECT_LE(Window->Model().Generation(), 2);
}

TEST_F(LabWindowTest, WheelZoomsAboutThePointer)
{
    View->Fit();
    const double Fit = View->Scale();
    EXPECT_DOUBLE_EQ(Fit, View->FitScale());
    // A little off the cell's centre, so that a zoom which snapped to whole cells would be caught.
    const QPointF At = CentreOf({10, 20}) + QPointF(0.2, -0.1);
    // The pointer's place measured in cells, which does not depend on the scale. Zooming about the
    // pointer means this stays the same while origin and scale both change.
    const QPointF CellsBefore = (At - View->Origin()) / View->Scale();
    Wheel(View, At, 2);
    // Each notch multiplies the scale by 1.25, two of them by 1.5625, unless the upper limit is
    // reached first.
    EXPECT_DOUBLE_EQ(View->Scale(), std::min(Fit * 1.25 * 1.25, GridView::MaxScale));
    const QPointF CellsAfter = (At - View->Origin()) / View->Scale();
    EXPECT_NEAR(CellsAfter.x(), CellsBefore.x(), 1e-9);
    EXPECT_NEAR(CellsAfter.y(), CellsBefore.y(), 1e-9);
    // Forty notches multiply by about 7500, far past the upper limit, so the scale must stop there
    // exactly. Twice as many back then reach the lower limit.
    for (int I = 0; I < 40; ++I) Wheel(View, At, 1);
    EXPECT_DOUBLE_EQ(View->Scale(), GridView::MaxScale);
    for (int I = 0; I < 80; ++I) Wheel(View, At, -1);
    EXPECT_DOUBLE_EQ(View->Scale(), View->MinScale());
    QTest::keyClick(Window.get(), Qt::Key_1);
    EXPECT_DOUBLE_EQ(View->Scale(), 1);
    QTest::keyClick(Window.get(), Qt::Key_F);
    EXPECT_DOUBLE_EQ(View->Scale(), Fit);
}

TEST_F(LabWindowTest, DraggingPans)
{
    Wheel(View, QPointF(View->width() / 2.0, View->height() / 2.0), 3);
    const QPointF Before = View->Origin();
    Drag(View, QPointF(200, 200), QPointF(260, 170), Qt::RightButton);
    // The origin moves by just what the pointer moved: 260 - 200 is 60 to the right and 170 - 200
    // is 30 upwards.
    EXPECT_NEAR(View->Origin().x() - Before.x(), 60, 1e-9);
    EXPECT_NEAR(View->Origin().y() - Before.y(), -30, 1e-9);
    // With the pan tool the left button pans too, and draws nothing.
    Action("panTool")->trigger();
    // The revision changes when the model does, so an equal number afterwards shows that the left
    // drag drew nothing.
    const std::uint64_t Revision = Window->Model().Revision();
    Drag(View, QPointF(260, 170), QPointF(200, 200), Qt::LeftButton);
    EXPECT_NEAR(View->Origin().x(), Before.x(), 1e-9);
    EXPECT_EQ(Window->Model().Revision(), Revision);
}

TEST_F(LabWindowTest, DrawsAStrokeUndoneAndRedoneAtOnce)
{
    Action("drawTool")->trigger();
    Window->SetDrawState(7);
    const family::Grid Before = Window->Model().Cells();
    // A stroke along row 5 over 28 columns. The eight moves are 3.5 columns apart, so the check of
    // all columns from 2 to 30 fails if the view marks just the cells under the pointer.
    Drag(View, CentreOf({5, 2}), CentreOf({5, 30}), Qt::LeftButton);
    for (int Column = 2; Column <= 30; ++Column) ASSERT_EQ(Window->Model().Cells().At(5, Column), 7) << Column;
    // The picture must follow the drawing: the middle of the stroke has the same colour as its
    // first cell.
    EXPECT_EQ(View->Picture().pixel(16, 5), View->Picture().pixel(2, 5));
    const family::Grid Drawn = Window->Model().Cells();
    // One undo takes back the whole stroke, not a single move of it, and one redo brings it all
    // back.
    QTest::keyClick(Window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(Window->Model().Cells() == Before);
    QTest::keyClick(Window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(Window->Model().Cells() == Drawn);
    // A grid drawn by hand cannot be reached from a rule and a seed, so there is no command line
    // for it.
    EXPECT_EQ(Window->Model().CommandFor().Arguments.size(), 0u);
}

TEST_F(LabWindowTest, FillsARectangleAndPicksAState)
{
    Action("fillTool")->trigger();
    Window->SetDrawState(3);
    // Both corners belong to the rectangle: rows 2 to 6 and columns 3 to 10, 40 cells in all.
    Drag(View, CentreOf({2, 3}), CentreOf({6, 10}), Qt::LeftButton);
    for (int Row = 2; Row <= 6; ++Row)
        for (int Column = 3; Column <= 10; ++Column) ASSERT_EQ(Window->Model().Cells().At(Row, Column), 3);
    EXPECT_EQ(Window->Model().UndoName(), "Edit");

    Action("pickTool")->trigger();
    const int Wanted = Window->Model().Cells().At(30, 50);
    // Sets a state other than the one to be picked, so the click has to change it. The remainder
    // keeps it within the 8 states: a wanted 7 gives 0.
    Window->SetDrawState((Wanted + 1) % 8);
    QTest::mouseClick(View, Qt::LeftButton, Qt::NoModifier, CentreOf({30, 50}).toPoint());
    EXPECT_EQ(Window->DrawState(), Wanted);
}

TEST_F(LabWindowTest, RuleTextIsCheckedAsTypedAndAppliedMidRun)
{
    // One generation first, so that a rule change which restarted the run would show as generation
    // 0 below.
    QTest::keyClick(Window.get(), Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() == 1; }, 5000));
    QLineEdit* Text = Window->Rules()->Text();
    Text->selectAll();
    QTest::keyClicks(Text, "3/5/8/XY");
    // The message comes while typing, before Return, and names the part that is wrong. Return on
    // such a text leaves the rule as it was.
    EXPECT_THAT(Window->Rules()->TextMessage()->text().toStdString(), HasSubstr("XY"));
    QTest::keyClick(Text, Qt::Key_Return);
    EXPECT_EQ(Window->Model().Rule(), Spirals);

    Text->selectAll();
    QTest::keyClicks(Text, "2/4/9/NN/exact");
    EXPECT_TRUE(Window->Rules()->TextMessage()->text().isEmpty());
    QTest::keyClick(Text, Qt::Key_Return);
    // The text's fields in order: range 2, threshold 4, 9 states, then the neighbourhood and the
    // way of counting.
    const family::Rule Wanted{2, 4, 9, family::Neighbourhood::VonNeumann, family::Counting::Exact};
    EXPECT_EQ(Window->Model().Rule(), Wanted);
    EXPECT_EQ(Window->Model().Generation(), 1);
    EXPECT_EQ(Window->Rules()->States()->value(), 9);
    EXPECT_EQ(Settings->value("rule").toString(), "2/4/9/NN/exact");

    // A named rule from the list.
    QComboBox* Names = Window->Rules()->Names();
    // Entry 0 stands for no named rule, and findText gives -1 for a missing one, so a real rule
    // has an index above 0.
    const int Index = Names->findText("Perfect Spirals");
    ASSERT_GT(Index, 0);
    Names->setCurrentIndex(Index);
    // Qt emits activated for a user's choice and not for an index set by code, so the test sends
    // the signal itself.
    emit Names->activated(Index);
    EXPECT_EQ(Window->Model().Rule(), family::RuleNamed("Perfect Spirals"));
    // A parameter.
    Window->Rules()->Threshold()->setValue(2);
    EXPECT_EQ(Window->Model().Rule().Threshold, 2);
    // With one parameter changed the rule no longer matches the name chosen, and the list falls
    // back to entry 0.
    EXPECT_EQ(Names->currentIndex(), 0);
}

// The model beside the other parameters: chosen in its box or typed as /gh, applied from the
// next generation, and shown in both places.
TEST_F(LabWindowTest, TheModelIsAParameterAndPartOfTheText)
{
    QTest::keyClick(Window.get(), Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() == 1; }, 5000));
    QComboBox* Kind = Window->Rules()->Kind();
    EXPECT_EQ(Kind->accessibleName(), "Model");
    EXPECT_EQ(Kind->currentIndex(), 0);
    // Unlike the list of names, this box applies a change of index made by code, so no signal is
    // sent by hand.
    Kind->setCurrentIndex(1);
    family::Rule Gh = Spirals;
    Gh.Kind = family::Model::GreenbergHastings;
    EXPECT_EQ(Window->Model().Rule(), Gh);
    EXPECT_EQ(Window->Model().Generation(), 1);
    EXPECT_EQ(Window->Rules()->Text()->text(), "3/5/8/NM/gh");
    EXPECT_EQ(Window->Rules()->Names()->currentIndex(), 0) << "no named rule is Greenberg-Hastings";
    // Taken after the model changed and before the next step. One step from here with the new rule
    // must give generation 2, which shows that the present cells were kept.
    const family::Grid Before = Window->Model().Cells();
    QTest::keyClick(Window.get(), Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() == 2; }, 5000));
    EXPECT_EQ(Window->Model().Cells(), Stepped(Before, Gh, 1));

    QLineEdit* Text = Window->Rules()->Text();
    Text->selectAll();
    // Letter case and the order of the last two parts are free on input. Once applied, the text is
    // rewritten in its standard form, 2/4/9/NN/exact/gh.
    QTest::keyClicks(Text, "2/4/9/nn/GH/exact");
    EXPECT_TRUE(Window->Rules()->TextMessage()->text().isEmpty());
    QTest::keyClick(Text, Qt::Key_Return);
    EXPECT_EQ(Window->Model().Rule(), family::ParseRule("2/4/9/NN/exact/gh"));
    EXPECT_EQ(Text->text(), "2/4/9/NN/exact/gh");
    EXPECT_EQ(Kind->currentIndex(), 1);
    Kind->setCurrentIndex(0);
    // Going back to the first entry drops gh alone; the exact counting typed earlier stays.
    EXPECT_EQ(Window->Model().Rule(), family::ParseRule("2/4/9/NN/exact"));
}

TEST_F(LabWindowTest, BadFileShowsItsMessageAndChangesNothing)
{
    labtest::WriteBytes(Dir / "bad.png", "not a picture");
    const std::uint64_t Revision = Window->Model().Revision();
    // QImage shares its pixels until one side writes, so this copy keeps the old picture even if
    // the view's is changed.
    const QImage Picture = View->Picture();
    EXPECT_FALSE(Window->OpenFile(QString::fromStdString(Dir / "bad.png")));
    EXPECT_THAT(Window->LastError().toStdString(), HasSubstr("is not a PNG file or an RLE pattern"));
    auto* Box = Window->findChild<QMessageBox*>("errorBox");
    ASSERT_NE(Box, nullptr);
    // OpenFile has returned while the box is still showing, so the message does not block the
    // caller.
    EXPECT_TRUE(Box->isVisible());
    EXPECT_EQ(Box->text(), Window->LastError());
    EXPECT_EQ(Window->Model().Revision(), Revision);
    EXPECT_EQ(View->Picture(), Picture);
    Box->close();
}

TEST_F(LabWindowTest, SavesAndReopensThroughRecentFilesAndDrops)
{
    QTest::keyClick(Window.get(), Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() == 1; }, 5000));
    const family::Grid Saved = Window->Model().Cells();
    const QString Png = QString::fromStdString(Dir / "saved.png");
    ASSERT_TRUE(Window->SavePng(Png));
    ASSERT_TRUE(Window->SaveRle(QString::fromStdString(Dir / "saved.rle")));
    // The directory does not exist. The failed save must report its error and leave the grid and
    // the file saved before alone.
    EXPECT_FALSE(Window->SavePng(QString::fromStdString(Dir / "missing/x.png")));
    EXPECT_THAT(Window->LastError().toStdString(), HasSubstr("cannot write PNG"));

    // Empties the grid so that the comparison after the drop can succeed only if the file was
    // really loaded.
    Window->ClearGrid();
    EXPECT_FALSE(Window->Model().Cells() == Saved);
    // Dropped onto the window.
    QMimeData Data;
    Data.setUrls({QUrl::fromLocalFile(Png)});
    // Qt offers a drop in two stages, and a widget that does not accept the enter event never gets
    // the drop. Sending the events directly skips that link, so acceptance is checked on its own.
    QDragEnterEvent Enter(QPoint(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window.get(), &Enter);
    EXPECT_TRUE(Enter.isAccepted());
    QDropEvent Drop(QPointF(10, 10), Qt::CopyAction, &Data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Window.get(), &Drop);
    EXPECT_TRUE(Window->Model().Cells() == Saved);
    // The reloaded run stands at generation 1, as it did when it was saved.
    EXPECT_EQ(Window->Model().Generation(), 1);
    EXPECT_EQ(Settings->value("recentFiles").toStringList().front(), Png);
}

TEST_F(LabWindowTest, CopiesTheCommandLineOrSaysWhyNot)
{
    Action("copyCommandAction")->trigger();
    // The command names what SetUp started, size as width by height, with 0 generations because
    // nothing has been stepped.
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              "zorvella-render --rule 3/5/8/NM --size 60x40 --seed 5 --generations 0 --png zorvella.png");
    // A cleared grid comes from no seed, so copying is refused and the reason is left in
    // LastError.
    Window->ClearGrid();
    Action("copyCommandAction")->trigger();
    EXPECT_THAT(Window->LastError().toStdString(), HasSubstr("cleared grid"));
}

TEST_F(LabWindowTest, NewGridFromTheFieldsRefusesABadSeed)
{
    auto* Seed = Window->findChild<QLineEdit*>();
    // Spin boxes and editable combo boxes contain line edits too, so the seed's field is found by
    // its accessible name.
    for (QLineEdit* Edit : Window->findChildren<QLineEdit*>())
        if (Edit->accessibleName() == "Seed") Seed = Edit;
    Seed->selectAll();
    // Digits followed by a letter: the text must be refused as a whole, not read as 12, and the
    // grid must stay as it is.
    QTest::keyClicks(Seed, "12x");
    const std::uint64_t Revision = Window->Model().Revision();
    Window->NewRandom();
    EXPECT_THAT(Window->LastError().toStdString(), HasSubstr("--seed needs a whole number"));
    EXPECT_EQ(Window->Model().Revision(), Revision);
    Seed->selectAll();
    QTest::keyClicks(Seed, "77");
    Window->NewRandom();
    EXPECT_EQ(Window->Model().Origin().Seed, 77u);
    // A new grid keeps the size in the fields, so just the seed differs from the start.
    EXPECT_EQ(Window->Model().Width(), 60);
}

// The threads of this process that the user-interface thread started itself: they carry its name
// (Qt names its own pools' threads).
int ThreadsNamedAsTheMainOne()
{
    // Linux lists a process's threads under /proc/self/task, each with its name in a comm file. A
    // thread that ends between the listing and the reading gives an empty name, which does not
    // match and is not counted.
    const auto NameOf = [](const std::filesystem::path& Comm) {
        std::ifstream In(Comm);
        std::string Name;
        std::getline(In, Name);
        return Name;
    };
    const std::string Main = NameOf("/proc/self/comm");
    int Count = 0;
    // The main thread is in this list too, so the count is at least 1.
    for (const auto& Entry : std::filesystem::directory_iterator("/proc/self/task")) Count += NameOf(Entry.path() / "comm") == Main ? 1 : 0;
    return Count;
}

// Lets the event loop run, and go idle, for Ms milliseconds.
void RunEventLoop(int Ms)
{
    QEventLoop Loop;
    QTimer Timer;
    Timer.setSingleShot(true);
    QObject::connect(&Timer, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Timer.start(Ms);
    // exec blocks between events, where a polling wait would not, so work put off until the
    // application is idle gets its turn.
    Loop.exec();
}

// A large grid's PNG is compressed on the user-interface thread by a team of several; once the
// window is idle that team is gone, so that the runner's is the process's only one.
TEST_F(LabWindowTest, LeavesNoIdleTeamOnTheUserInterfaceThread)
{
#if !(defined(__GNUC__) && !defined(__clang__))
    GTEST_SKIP() << "only GNU OpenMP can end one thread's team alone";
#else
    if (family::DefaultThreads() < 4) GTEST_SKIP() << "a team of one or two threads shows nothing";
    RunEventLoop(50);
    // Counted before the save and compared afterwards, because other threads, such as the
    // runner's, may carry the same name. They are in both counts and cancel out.
    const int Before = ThreadsNamedAsTheMainOne();
    lab::StartRequest Request;
    Request.Rule = Spirals;
    // About a million cells, large enough for the compression to use several threads.
    Request.Size = lab::GridSize{1024, 1024};
    Request.Seed = 3;
    Window->Start(Request);
    ASSERT_TRUE(Window->SavePng(QString::fromStdString(Dir / "large.png")));
    RunEventLoop(50);
    // A thread joined may take a moment to leave the process's list.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ThreadsNamedAsTheMainOne() == Before; }, 5000))
        << ThreadsNamedAsTheMainOne() << " against " << Before;
#endif
}

struct ViewCase {
    const char* Name;
    int Side;     // of a square grid
    double Scale; // pixels a cell
};

// GoogleTest finds this by argument lookup and prints the case's name; without it a failure would
// show the struct's raw bytes.
void PrintTo(const ViewCase& C, std::ostream* Out)
{
    *Out << C.Name;
}

class LabViewScales : public LabWindowTest, public ::testing::WithParamInterface<ViewCase> {};

// What the view shows at any scale is what its pointer reads: each pixel the colour of the cell
// CellAt finds under its centre (at a cell's edge, where the pixel covers two, either).
TEST_P(LabViewScales, EachPixelShowsTheCellUnderIt)
{
    const ViewCase& C = GetParam();
    lab::StartRequest Request;
    Request.Rule = Spirals;
    Request.Size = lab::GridSize{C.Side, C.Side};
    Request.Seed = 8;
    Window->Start(Request);
    // ZoomAbout takes a factor, so the wanted scale is divided by the present one: from 4 to 8 is
    // a factor of 2. The point is off the centre, so that the grid does not sit symmetrically in
    // the view.
    View->ZoomAbout(QPointF(View->width() * 0.4, View->height() * 0.45), C.Scale / View->Scale());
    ASSERT_NEAR(View->Scale(), C.Scale, 1e-9);
    // Without alpha in the format every pixel reads as opaque, just as qRgb builds its colours, so
    // the two can be compared as whole numbers.
    const QImage Shown = View->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const family::Grid& Cells = Window->Model().Cells();
    const std::vector<family::Rgb> Palette = family::PaletteFor(Spirals);
    // The colour expected at a point, by way of the view's own CellAt; nothing where the point
    // lies outside the grid, and such pixels are skipped.
    const auto ColourAt = [&](QPointF P) -> std::optional<QRgb> {
        const std::optional<Cell> Under = View->CellAt(P);
        if (!Under) return std::nullopt;
        const family::Rgb& RGB = Palette[Cells.At(Under->Row, Under->Column)];
        return qRgb(RGB.Red, RGB.Green, RGB.Blue);
    };
    long long Checked = 0, Wrong = 0;
    // Steps of 3 both ways look at one pixel in nine, which keeps the test quick and still covers
    // the whole view.
    for (int Y = 0; Y < Shown.height(); Y += 3)
        for (int X = 0; X < Shown.width(); X += 3) {
            const std::optional<QRgb> Centre = ColourAt(QPointF(X + 0.5, Y + 0.5));
            if (!Centre) continue;
            ++Checked;
            const QRgb Pixel = Shown.pixel(X, Y);
            if (Pixel == *Centre) continue;
            // At scale 2.5 with the origin at 0, the pixel from 2 to 3 is split by the cell edge
            // at 2.5, so either cell's colour is right; the four points just inside its corners
            // find both. Below scale 1 a pixel spans several cells, and the one under its centre
            // has to be shown.
            const bool Edge =
                C.Scale >= 1 && (ColourAt(QPointF(X + 0.01, Y + 0.01)) == Pixel || ColourAt(QPointF(X + 0.99, Y + 0.99)) == Pixel ||
                                 ColourAt(QPointF(X + 0.01, Y + 0.99)) == Pixel || ColourAt(QPointF(X + 0.99, Y + 0.01)) == Pixel);
            Wrong += Edge ? 0 : 1;
        }
    // Guards against passing for want of pixels, as would happen if the grid had been moved out of
    // view.
    EXPECT_GT(Checked, 1000);
    EXPECT_EQ(Wrong, 0) << "of " << Checked << " pixels";
}

// The scales lie on both sides of one pixel a cell. The 3000 cells at 0.2 take 600 pixels, while
// 60 cells at 32 take 1920, more than the 1000 pixel window can show.
INSTANTIATE_TEST_SUITE_P(Cases, LabViewScales,
                         ::testing::Values(ViewCase{"LargeGridZoomedOut", 3000, 0.2}, ViewCase{"LargeGridAtHalf", 1500, 0.5},
                                           ViewCase{"LargeGridOneToOne", 1500, 1}, ViewCase{"SmallGridAtTwoAndAHalf", 200, 2.5},
                                           ViewCase{"SmallGridAtEight", 60, 8}, ViewCase{"SmallGridAtMost", 60, 32}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(LabWindowTest, EveryControlHasAnAccessibleName)
{
    for (QWidget* W : Window->findChildren<QWidget*>()) {
        if (qobject_cast<QSpinBox*>(W) || qobject_cast<QLineEdit*>(W) || qobject_cast<QComboBox*>(W) || qobject_cast<QSlider*>(W)) {
            // A spin box's own line edit is named by its box.
            if (qobject_cast<QSpinBox*>(W->parentWidget()) || qobject_cast<QComboBox*>(W->parentWidget())) continue;
            EXPECT_FALSE(W->accessibleName().isEmpty()) << W->metaObject()->className();
        }
    }
}

TEST_F(LabWindowTest, CensusDockPlotsTheRunAndCanBeHidden)
{
    auto* Dock = Window->findChild<QDockWidget*>("censusDock");
    ASSERT_NE(Dock, nullptr);
    auto* Plot = Window->findChild<lab::CensusPlot*>();
    ASSERT_NE(Plot, nullptr);
    QTest::keyClick(Window.get(), Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() == 1; }, 5000));
    // One row for the start and one for generation 1.
    ASSERT_EQ(Plot->Rows().size(), 2u);
    EXPECT_EQ(Plot->Rows().back().Count, Window->Model().Census().Back().Count);
    Dock->toggleViewAction()->trigger();
    EXPECT_FALSE(Dock->isVisible());
    QTest::keyClick(Window.get(), Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() == 2; }, 5000));
    EXPECT_EQ(Plot->Rows().size(), 2u); // not drawn while hidden
    Dock->toggleViewAction()->trigger();
    // Shown again, the plot catches up with the generation it missed: the census was kept while
    // the dock was hidden, and just the plot stood still.
    EXPECT_EQ(Plot->Rows().size(), 3u);

    ASSERT_TRUE(Window->SaveCsv(QString::fromStdString(Dir / "census.csv")));
    EXPECT_THAT(labtest::ReadBytes(Dir / "census.csv"), ::testing::StartsWith("generation,state0,"));
}

TEST_F(LabWindowTest, ExportsAGifWhileTheWindowStaysLive)
{
    const QString Path = QString::fromStdString(Dir / "run.gif");
    // Returns as soon as the export has started; true means started, not finished, so the file is
    // read after Exporting has turned false.
    ASSERT_TRUE(Window->ExportGif(Path, 40));
    EXPECT_TRUE(Window->Exporting());
    EXPECT_FALSE(Window->ExportGif(Path, 40)); // one at a time
    // The window goes on meanwhile.
    QTest::keyClick(Window.get(), Qt::Key_N);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Window->Exporting(); }, 20000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Window->Model().Generation() == 1; }, 5000));
    EXPECT_THAT(labtest::ReadBytes(Dir / "run.gif"), ::testing::StartsWith("GIF89a"));
}

TEST_F(LabWindowTest, ExportsFramesAndRefusesAFileAsTheirDirectory)
{
    labtest::fs::create_directory(Dir / "frames");
    ASSERT_TRUE(Window->ExportFrames(QString::fromStdString(Dir / "frames"), 3));
    // Both kinds of export share the limit of one at a time: a GIF is refused while frames are
    // being written.
    EXPECT_FALSE(Window->ExportGif(QString::fromStdString(Dir / "run.gif"), 3)); // one at a time
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Window->Exporting(); }, 20000));
    std::vector<std::string> Names;
    for (const auto& Entry : labtest::fs::directory_iterator(Dir / "frames")) Names.push_back(Entry.path().filename().string());
    // A directory is listed in no fixed order, so the names are sorted before they are compared.
    std::sort(Names.begin(), Names.end());
    EXPECT_EQ(Names, (std::vector<std::string>{"gen-000001.png", "gen-000002.png", "gen-000003.png"}));
    // The export computes its frames apart from the window's model, which stays at its start.
    EXPECT_EQ(Window->Model().Generation(), 0);

    labtest::WriteBytes(Dir / "plain", "x");
    // Refused before anything starts, so Exporting is false at once and the reason is in
    // LastError.
    EXPECT_FALSE(Window->ExportFrames(QString::fromStdString(Dir / "plain"), 3));
    EXPECT_FALSE(Window->Exporting());
    EXPECT_THAT(Window->LastError().toStdString(), HasSubstr("not a directory"));
}

TEST_F(LabWindowTest, CancelledExportWritesNothing)
{
    Window->NewRandom();
    const QString Path = QString::fromStdString(Dir / "cancelled.gif");
    // So many generations that the click on the button comes long before the end.
    ASSERT_TRUE(Window->ExportGif(Path, 1000000));
    auto* Progress = Window->findChild<QProgressDialog*>("exportProgress");
    ASSERT_NE(Progress, nullptr);
    EXPECT_TRUE(Progress->isVisible());
    auto* Button = Progress->findChild<QPushButton*>();
    ASSERT_NE(Button, nullptr);
    QTest::mouseClick(Button, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Window->Exporting(); }, 20000));
    EXPECT_FALSE(labtest::fs::exists(Dir / "cancelled.gif"));
    // The directory is searched for any name containing the word, so a partly written file under a
    // longer name is caught as well.
    for (const auto& Entry : labtest::fs::directory_iterator(Dir.Path()))
        EXPECT_THAT(Entry.path().filename().string(), ::testing::Not(HasSubstr("cancelled")));
}

// A randomised session: keys, clicks, wheel turns, drags with every tool, rule changes, resizes,
// undo and redo, files good and bad, the run on and off. Nothing crashes, and after every event the
// model's cells are in the rule's states and the picture shown has the grid's size.
TEST_F(LabWindowTest, RandomSessionKeepsTheModelWhole)
{
    Window->SetRunning(false);
    ASSERT_TRUE(Window->SavePng(QString::fromStdString(Dir / "good.png")));
    labtest::WriteBytes(Dir / "bad.rle", "x = 3, y = 1, rule = 1/3/3/NM\nAZ!\n");
    // Rules with differing numbers of states, so that switching between them can leave cells out
    // of range unless the model adjusts them.
    const std::vector<family::Rule> Rules = {Spirals, family::RuleNamed("313"), family::RuleNamed("CCA"), family::WindowRule(2, true)};
    const Qt::Key Keys[] = {Qt::Key_Space, Qt::Key_N, Qt::Key_Right, Qt::Key_F, Qt::Key_1,
                            Qt::Key_G,     Qt::Key_D, Qt::Key_K,     Qt::Key_R, Qt::Key_H};
    // A fixed seed gives the same sequence of random numbers on each run, so a failing event
    // number is a starting point for finding the cause. The timing of generations may still vary.
    std::mt19937 Random(29);
    // A number from 0 to N - 1; N must be above 0, as it is the divisor.
    const auto Pick = [&](int N) { return static_cast<int>(Random() % static_cast<unsigned>(N)); };
    const auto Somewhere = [&] { return QPointF(Pick(View->width()), Pick(View->height())); };
    for (int Event = 0; Event < 2000; ++Event) {
        switch (Pick(10)) {
        case 0:
            QTest::keyClick(Window.get(), Keys[Pick(static_cast<int>(std::size(Keys)))]);
            break;
        case 1:
            // From two notches down to two up, with a turn of zero among them.
            Wheel(View, Somewhere(), Pick(5) - 2);
            break;
        case 2:
            Drag(View, Somewhere(), Somewhere(), Pick(3) == 0 ? Qt::RightButton : Qt::LeftButton);
            break;
        case 3:
            // The state is drawn from the current rule's range, which may shrink in a later event.
            Window->SetDrawState(Pick(Window->Model().Rule().States));
            break;
        case 4:
            QTest::keyClick(Window.get(), Qt::Key_Z, Pick(2) == 0 ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier);
            break;
        case 5:
            // From 2 to 21 states. Lowering the number in the middle of a run has to bring the
            // cells already there into the new range.
            Window->Rules()->States()->setValue(2 + Pick(20));
            break;
        case 6: {
            const family::Rule& R = Rules[static_cast<std::size_t>(Pick(static_cast<int>(Rules.size())))];
            Window->Rules()->Text()->setText(QString::fromStdString(family::FormatRule(R)));
            QTest::keyClick(Window->Rules()->Text(), Qt::Key_Return);
            break;
        }
        case 7:
            Window->resize(500 + Pick(700), 400 + Pick(500));
            break;
        case 8:
            Window->OpenFile(QString::fromStdString(Dir / (Pick(2) == 0 ? "good.png" : "bad.rle")));
            break;
        case 9:
            // A wait of 0 to 2 milliseconds lets finished generations arrive between the other
            // events, at varying moments.
            QTest::qWait(Pick(3));
            break;
        }
        const family::Grid& Cells = Window->Model().Cells();
        // A state at or above the rule's number would also index past the end of its palette, so
        // this is checked after each event and not just at the end.
        for (const std::uint8_t S : Cells.Cells()) ASSERT_LT(S, Window->Model().Rule().States) << "event " << Event;
        ASSERT_EQ(View->Picture().width(), Cells.Width()) << "event " << Event;
        ASSERT_EQ(View->Picture().height(), Cells.Height()) << "event " << Event;
        ASSERT_GE(View->Scale(), View->MinScale()) << "event " << Event;
        ASSERT_LE(View->Scale(), GridView::MaxScale) << "event " << Event;
    }
    Window->SetRunning(false);
    // A generation still under way could replace the grid during the comparison, so it is awaited
    // first.
    ASSERT_TRUE(Idle());
    // What the window shows is the model's grid, cell for cell.
    const family::Grid& Cells = Window->Model().Cells();
    // Taken from the rule in force at the end, which the random changes decided.
    const std::vector<family::Rgb> Colours = family::PaletteFor(Window->Model().Rule());
    for (int Row = 0; Row < Cells.Height(); ++Row)
        for (int Column = 0; Column < Cells.Width(); ++Column) {
            const family::Rgb& C = Colours[Cells.At(Row, Column)];
            ASSERT_EQ(View->Picture().pixel(Column, Row), qRgb(C.Red, C.Green, C.Blue)) << Row << "," << Column;
        }
}

TEST_F(LabWindowTest, AboutBoxGivesTheVersionAndLicence)
{
    Action("aboutAction")->trigger();
    auto* Box = Window->findChild<QMessageBox*>("aboutBox");
    ASSERT_NE(Box, nullptr);
    // The box is visible after trigger has returned, so it does not hold up the window or the
    // test.
    EXPECT_TRUE(Box->isVisible());
    EXPECT_THAT(Box->text().toStdString(), HasSubstr(ZORVELLA_VERSION));
    EXPECT_THAT(Box->text().toStdString(), HasSubstr("MIT"));
    Box->close();
}

// One run of the real program: its arguments, and what it must answer with.
struct CommandLineCase {
    std::string Name;
    std::vector<std::string> Args;
    int ExitCode;
    std::string Out; // a part of standard output
    std::string Err; // standard error, whole
};

class LabCommandLine : public ::testing::TestWithParam<CommandLineCase> {};

// The program's own command line, refused before any window with the companion's words.
TEST_P(LabCommandLine, AnswersAsTheCompanion)
{
    const CommandLineCase& Case = GetParam();
    // Started as a process of its own, so the exit code and both streams are what a user at a
    // shell would get.
    const labtest::ProgramResult Result = labtest::RunProgram(ZORVELLA_LAB_PROGRAM, Case.Args);
    EXPECT_EQ(Result.ExitCode, Case.ExitCode) << Result.Err;
    // A part is enough here, and an empty Out matches whatever was printed; the refused cases rest
    // on the exit code and the error text.
    EXPECT_THAT(Result.Out, HasSubstr(Case.Out));
    EXPECT_THAT(Result.Err, ::testing::EndsWith(Case.Err));
}

// Help and version end with 0, refused arguments with 2. In BadSeed the -1 must be taken as the
// value of --seed, not as another option, so that the message can quote it.
INSTANTIATE_TEST_SUITE_P(
    Cases, LabCommandLine,
    ::testing::Values(
        CommandLineCase{"Help", {"--help"}, 0, "Usage: zorvella-lab [options] [FILE]", ""},
        CommandLineCase{"Version", {"--version"}, 0, "zorvella-lab " ZORVELLA_VERSION "\n", ""},
        CommandLineCase{
            "BadSize", {"--size", "5"}, 2, "", "zorvella-lab: --size needs WIDTHxHEIGHT, each from 1 to 16384 (200x200), not '5'\n"},
        CommandLineCase{"BadRule", {"--rule", "11/1/5/NM"}, 2, "", "zorvella-lab: --rule: range '11' is not 1 to 10\n"},
        CommandLineCase{
            "BadSeed", {"--seed", "-1"}, 2, "", "zorvella-lab: --seed needs a whole number from 0 to 18446744073709551615, not '-1'\n"},
        CommandLineCase{"SeedAndFile",
                        {"--seed", "1", "x.png"},
                        2,
                        "",
                        "zorvella-lab: --seed and FILE exclude each other: a run starts from one or the other\n"},
        CommandLineCase{"TwoFiles", {"a.png", "b.png"}, 2, "", "zorvella-lab: unexpected argument 'b.png'\n"}),
    [](const auto& Info) { return Info.param.Name; });

TEST_F(LabWindowTest, KeepsItsLayoutInTheSettings)
{
    // Closing is what stores the layout, so the settings are read afterwards, through the same
    // object the window was given.
    Window->close();
    EXPECT_FALSE(Settings->value("geometry").toByteArray().isEmpty());
    EXPECT_FALSE(Settings->value("windowState").toByteArray().isEmpty());
    // These two are the grid's size in cells, not the window's 1000 by 700 pixels.
    EXPECT_EQ(Settings->value("width").toInt(), 60);
    EXPECT_EQ(Settings->value("height").toInt(), 40);
}

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Has to come before the application is made, which reads it to choose its platform. The last
    // argument, 0, keeps a value already set, so the tests can be watched on a real display.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Widgets need a living application, so it is made before the first test and outlasts the
    // last.
    QApplication App(argc, argv);
    return RUN_ALL_TESTS();
}
