// SPDX-License-Identifier: MIT
#include "main_window_fixture.h"

#include <QAccessible>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWindow>

namespace {

// Checks the program's main window as a user meets it: its stored layout, focus, picture, enlarged
// view, keyboard, accessible names, fonts and closing. The MainWindow fixture creates and shows a
// fresh Form1 for every test and resets the globals Running, Threshold and Connect24 beforehand.
// Tests act through simulated or posted Qt events and then read the controls and those globals.
// Runs are followed with TRunProbe, and message boxes with TReportWatcher.
struct TGeometry {
    int Left, Top, Width, Height;
    bool operator==(const TGeometry&) const = default;
};

// Lets GoogleTest print a mismatch as, for example, 4,4 400x400.
std::ostream& operator<<(std::ostream& Out, const TGeometry& G)
{
    return Out << G.Left << "," << G.Top << " " << G.Width << "x" << G.Height;
}

TGeometry GeometryOf(const TControl* Control)
{
    return {Control->Left(), Control->Top(), Control->Width(), Control->Height()};
}

TEST_F(MainWindow, OpensAsStored)
{
    EXPECT_EQ(Form1->Caption(), "Зорвелла ");
    EXPECT_EQ(Form1->ClientWidth(), 409);
    EXPECT_EQ(Form1->ClientHeight(), 485);
    EXPECT_EQ(GeometryOf(Form1->Image1), (TGeometry{4, 4, 400, 400}));
    EXPECT_EQ(GeometryOf(Form1->Edit1), (TGeometry{116, 452, 25, 21}));
    EXPECT_EQ(GeometryOf(Form1->Button1), (TGeometry{309, 422, 75, 25}));
    EXPECT_EQ(GeometryOf(Form1->CheckBox1), (TGeometry{20, 416, 101, 17}));
    // The label sizes itself to its text from where it is stored.
    EXPECT_EQ(Form1->Label1->Left(), 16);
    EXPECT_EQ(Form1->Label1->Top(), 456);
    // With the label at 16 and the edit box at 116, the text has 100 pixels at most.
    EXPECT_LE(Form1->Label1->Left() + Form1->Label1->Width(), Form1->Edit1->Left()) << "the label's text reaches under the edit box";

    EXPECT_EQ(Form1->Label1->Caption(), "Катализация (0-24)");
    EXPECT_EQ(Form1->CheckBox1->Caption(), "24 связный КА");
    EXPECT_EQ(Form1->Button1->Caption(), "Start");
    EXPECT_TRUE(Form1->Button1->Widget()->font().bold());
    EXPECT_FALSE(Form1->Label1->Widget()->font().bold());
    EXPECT_EQ(Form1->Edit1->Text(), "1");
    EXPECT_FALSE(Form1->CheckBox1->Checked());
    EXPECT_FALSE(Connect24);
    EXPECT_TRUE(Form1->DoubleBuffered());
    // Asks the window which child holds its focus, which does not depend on the window being the
    // active one on the platform.
    EXPECT_EQ(Form1->Widget()->focusWidget(), Form1->Edit1->Widget());
}

TEST_F(MainWindow, HasAFixedFrameWithoutMaximising)
{
    const QWidget* Window = Form1->Widget();
    // Equal limits are how Qt keeps a window from being resized; the hints checked below only
    // govern its buttons.
    EXPECT_EQ(Window->minimumSize(), Window->maximumSize());
    const Qt::WindowFlags Flags = Window->windowFlags();
    EXPECT_TRUE(Flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(Flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(Flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_FALSE(Flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_FALSE(Window->windowIcon().isNull());
}

TEST_F(MainWindow, TabOrderRunsEditButtonCheckBox)
{
    EXPECT_EQ(Form1->Edit1->Widget()->nextInFocusChain(), Form1->Button1->Widget());
    EXPECT_EQ(Form1->Button1->Widget()->nextInFocusChain(), Form1->CheckBox1->Widget());
}

TEST_F(MainWindow, ThePictureIsWhiteAndStretchedWithoutSmoothing)
{
    TBitmap* Bitmap = Form1->Image1->Picture()->Bitmap();
    ASSERT_EQ(Bitmap->Width(), 200);
    ASSERT_EQ(Bitmap->Height(), 200);
    EXPECT_TRUE(Form1->Image1->Stretch());
    QImage Shown = Form1->Image1->Widget()->grab().toImage();
    ASSERT_EQ(Shown.size(), QSize(400, 400));
    // A sample every 7 pixels is enough for a plain area, and as 7 is odd it meets both pixels of
    // the doubled 2 x 2 blocks.
    for (int Y = 0; Y < 400; Y += 7)
        for (int X = 0; X < 400; X += 7) ASSERT_EQ(Shown.pixel(X, Y), qRgb(255, 255, 255));

    // A checkerboard of single pixels becomes 2 x 2 blocks, with no colours in between.
    for (int R = 0; R < 200; ++R)
        for (int C = 0; C < 200; ++C) {
            // A pixel takes four bytes; the three colour bytes are set alike to give black or
            // white, and the fourth is left as it is.
            std::uint8_t* P = Bitmap->ScanLine(R) + 4 * C;
            P[0] = P[1] = P[2] = (R + C) % 2 ? 255 : 0;
        }
    // Shown is a copy of the earlier white picture, so the widget has to be grabbed again. Each
    // bitmap pixel now covers two screen pixels each way: X of 2 and 3 both halve to column 1.
    // Smoothing would put greys at the block edges and fail the exact comparison.
    Shown = Form1->Image1->Widget()->grab().toImage();
    for (int Y = 0; Y < 400; ++Y)
        for (int X = 0; X < 400; ++X)
            ASSERT_EQ(Shown.pixel(X, Y), (X / 2 + Y / 2) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0)) << X << "," << Y;
}

TEST_F(MainWindow, TheFrameExistsWhileTheWindowDoes)
{
    // Asserted rather than expected, because the lines after it dereference the pointer.
    ASSERT_NE(Frame, nullptr);
    EXPECT_EQ(Frame->PixelFormat(), pf24bit);
    EXPECT_EQ(Frame->Width(), 200);
    EXPECT_EQ(Frame->Height(), 200);
}

TEST_F(MainWindow, WindowedControlsLieInFrontOfThePictureAndThePictureOverTheLabel)
{
    // Qt paints overlapping siblings in the order of this list, so a higher index lies further in
    // front.
    const QObjectList& Order = Form1->Widget()->children(); // back to front
    const auto Index = [&](TControl* C) { return Order.indexOf(C->Widget()); };
    EXPECT_LT(Index(Form1->Label1), Index(Form1->Image1));
    for (TControl* Windowed : std::initializer_list<TControl*>{Form1->Edit1, Form1->Button1, Form1->CheckBox1})
        EXPECT_GT(Index(Windowed), Index(Form1->Image1));
}

TEST_F(MainWindow, TheCheckBoxGovernsTheNeighbourhood)
{
    // The fixture starts with the box unticked. Four clicks bring it back to that state, so the
    // Space key afterwards must tick it.
    for (const bool Expected : {true, false, true, false}) {
        Click(Form1->CheckBox1);
        EXPECT_EQ(Form1->CheckBox1->Checked(), Expected);
        EXPECT_EQ(Connect24, Expected);
    }
    QTest::keyClick(Form1->CheckBox1->Widget(), Qt::Key_Space);
    EXPECT_TRUE(Connect24) << "the keyboard ticks it too";
}

TEST_F(MainWindow, ADoubleClickEnlargesTheViewAndKeepsItInFront)
{
    TypeInto(Form1->Edit1, "7");
    QTest::mouseDClick(Form1->Image1->Widget(), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(Form1->Left(), 0);
    EXPECT_EQ(Form1->Top(), 0);
    EXPECT_EQ(Form1->Width(), 1024);
    EXPECT_EQ(Form1->Height(), 768);
    // The picture takes the size of the whole window but keeps its offset of 4, so it reaches to
    // 1028 and 768 + 4 = 772, past the window's edges.
    EXPECT_EQ(GeometryOf(Form1->Image1), (TGeometry{4, 4, 1024, 768}));
    EXPECT_EQ(Form1->FormStyle(), fsStayOnTop);
    EXPECT_TRUE(Form1->Widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(Form1->Widget()->isVisible());
    // The text typed before the double click has to survive, which shows that the controls were
    // not loaded again from the stored layout.
    EXPECT_EQ(Form1->Edit1->Text(), "7");
    EXPECT_EQ(GeometryOf(Form1->Button1), (TGeometry{309, 422, 75, 25}));
    EXPECT_TRUE(Form1->Button1->Widget()->isVisible());
    EXPECT_EQ(Form1->Widget()->minimumSize(), Form1->Widget()->maximumSize()) << "still a fixed frame";

    // The white picture, cut off at the window's right and bottom edges.
    const QImage Shown = Form1->Widget()->grab().toImage();
    EXPECT_EQ(Shown.pixel(1000, 700), qRgb(255, 255, 255));
    // The point is (18, 462), inside the label and left of the edit box at 116, so the picture
    // alone should show there.
    EXPECT_EQ(Shown.pixel(Form1->Label1->Left() + 2, Form1->Label1->Top() + 6), qRgb(255, 255, 255)) << "the label lies under the picture";

    // Moved away, a second double click brings it back; nothing else changes.
    Form1->SetLeft(100);
    Form1->SetTop(50);
    QTest::mouseDClick(Form1->Image1->Widget(), Qt::LeftButton);
    EXPECT_EQ(Form1->Left(), 0);
    EXPECT_EQ(Form1->Top(), 0);
    EXPECT_EQ(Form1->Width(), 1024);
    EXPECT_EQ(GeometryOf(Form1->Image1), (TGeometry{4, 4, 1024, 768}));
}

TEST_F(MainWindow, OpensCentredOnTheDesktopByItsOuterSize)
{
    // The virtual geometry spans all screens of the desktop and may start away from zero, so its
    // origin is added to the centring offset.
    const QRect Desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    EXPECT_EQ(Form1->Left(), Desktop.x() + (Desktop.width() - Form1->Width()) / 2);
    EXPECT_EQ(Form1->Top(), Desktop.y() + (Desktop.height() - Form1->Height()) / 2);
}

TEST_F(MainWindow, TheEnlargedViewKeepsTheNativeWindow)
{
    // In Qt, changing a shown widget's window flags through setWindowFlags hides it and can
    // replace its native window. Comparing the id and the handle shows that the stay-on-top flag
    // was set on the existing window instead.
    const WId Before = Form1->Widget()->winId();
    const QWindow* Handle = Form1->Widget()->windowHandle();
    for (int DoubleClick = 1; DoubleClick <= 2; ++DoubleClick) {
        QTest::mouseDClick(Form1->Image1->Widget(), Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_EQ(Form1->Widget()->winId(), Before) << "after double click " << DoubleClick;
        EXPECT_EQ(Form1->Widget()->windowHandle(), Handle);
        EXPECT_TRUE(Handle->flags().testFlag(Qt::WindowStaysOnTopHint)) << "the platform window keeps it in front";
        EXPECT_TRUE(Form1->Widget()->isVisible());
    }
}

struct TEnterKey {
    const char* Name;
    Qt::Key Key;
    Qt::KeyboardModifiers Modifiers;
};

void PrintTo(const TEnterKey& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// MainWindow already derives from the Test class, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class EnterOnTheButton : public MainWindow, public ::testing::WithParamInterface<TEnterKey> {};

// Pressed with the key, the focused button starts a run; pressed again inside the run's
// message-processing step, it stops it, as a click does.
TEST_P(EnterOnTheButton, StartsAndStopsARunAsAClickDoes)
{
    QWidget* Button = Form1->Button1->Widget();
    Button->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), Button);
    // Wraps the event handlers of Image1 and Button1, so it has to be made after the window and
    // before the first key press. As a local it puts the old handlers back before TearDown deletes
    // the form.
    TRunProbe Probe;
    bool CaptionDuringTheRun = false;
    Probe.OnStep = [&](int Pass) {
        // Gathered over all steps, since the caption is back to Start by the time the run has
        // ended and the test can look.
        CaptionDuringTheRun = CaptionDuringTheRun || Form1->Button1->Caption() == "Stop";
        // This press arrives while the first one is still being handled, because the step is
        // delivered from inside the run.
        if (Pass == 3) QTest::keyClick(Button, GetParam().Key, GetParam().Modifiers);
    };
    // The run takes place inside this call, so the checks below see the state after it has
    // stopped.
    QTest::keyClick(Button, GetParam().Key, GetParam().Modifiers);
    EXPECT_TRUE(CaptionDuringTheRun);
    // The stop comes in the step that follows the third pass, so a count of 4 would mean that the
    // run went round once more before it noticed.
    EXPECT_EQ(Probe.Passes, 3) << "no pass after the press that stopped it";
    EXPECT_EQ(Probe.Wrong, 0);
    EXPECT_EQ(Form1->Button1->Caption(), "Start");
    EXPECT_FALSE(Running);
    EXPECT_TRUE(Probe.Watcher.Reports.empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, EnterOnTheButton,
                         ::testing::Values(TEnterKey{"Return", Qt::Key_Return, Qt::NoModifier},
                                           TEnterKey{"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier}),
                         [](const auto& Info) { return std::string(Info.param.Name); });

TEST_F(MainWindow, AssistiveTechnologyFindsTheThresholdBoxByItsLabelAndTheWindowByItsCaption)
{
    QAccessibleInterface* Box = QAccessible::queryAccessibleInterface(Form1->Edit1->Widget());
    ASSERT_NE(Box, nullptr);
    EXPECT_EQ(Box->role(), QAccessible::EditableText);
    EXPECT_EQ(Box->text(QAccessible::Name).toStdString(), "Катализация (0-24)");
    EXPECT_EQ(GeometryOf(Form1->Edit1), (TGeometry{116, 452, 25, 21})) << "the stored layout stays as it is";
    QAccessibleInterface* Window = QAccessible::queryAccessibleInterface(Form1->Widget());
    ASSERT_NE(Window, nullptr);
    EXPECT_EQ(Window->role(), QAccessible::Window);
    EXPECT_EQ(Window->text(QAccessible::Name).toStdString(), "Зорвелла ");
}

// The room a check box leaves its caption.
int CaptionRoom(const QCheckBox& Box)
{
    QStyleOptionButton Option;
    // Copies the widget's state into the option, because a style may base its measurements on it.
    Option.initFrom(&Box);
    // What remains of the width after the tick square and the gap beside it. A box 101 wide with a
    // 13 pixel square and a gap of 6 would leave 82.
    return Box.width() - Box.style()->pixelMetric(QStyle::PM_IndicatorWidth, &Option, &Box) -
           Box.style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &Option, &Box);
}

TEST_F(MainWindow, WithoutTheMetricCompatibleFontsNoCaptionIsCutOff)
{
    // A machine with none of the fonts made to the layout's metrics: the system's sans serif
    // font, wider, stands in.
    const auto Installed = TFont::Installed;
    // Replaces a lookup shared by the whole program, so the old one is kept above. It has to
    // change before the form is created for the new controls to get their fonts through it.
    TFont::Installed = [](const std::string&) { return false; };
    // The window made by SetUp already has its fonts, so it is taken down in the order TearDown
    // uses, frame first, and built afresh.
    ReleaseFrame();
    delete Form1;
    Form1 = nullptr;
    Application->CreateForm(Form1);
    Form1->Show();
    // Put back before the first assertion, because a failing ASSERT leaves the test at once and
    // later tests would otherwise inherit the replacement.
    TFont::Installed = Installed;

    const QString LabelText = QString::fromStdString(Form1->Label1->Caption());
    QFont Stored = Form1->Widget()->font();
    // Makes sure the test has something to prove: in the form's own font the text must exceed the
    // limit, while the label's font, checked below, must keep within it.
    ASSERT_GT(QFontMetrics(Stored).horizontalAdvance(LabelText), 96) << "the stand-in is not wider: nothing to fit";
    EXPECT_NE(Form1->Label1->Widget()->font().family(), "Liberation Sans");
    EXPECT_LE(QFontMetrics(Form1->Label1->Widget()->font()).horizontalAdvance(LabelText), 96);
    EXPECT_LE(Form1->Label1->Left() + Form1->Label1->Width(), Form1->Edit1->Left()) << "the label's text reaches under the edit box";
    const auto* Box = static_cast<const QCheckBox*>(Form1->CheckBox1->Widget());
    EXPECT_LE(QFontMetrics(Box->font()).horizontalAdvance(Box->text()), CaptionRoom(*Box));
    // The stored positions and sizes stay.
    EXPECT_EQ(Form1->Label1->Left(), 16);
    EXPECT_EQ(Form1->Label1->Top(), 456);
    EXPECT_EQ(GeometryOf(Form1->CheckBox1), (TGeometry{20, 416, 101, 17}));
    EXPECT_EQ(GeometryOf(Form1->Button1), (TGeometry{309, 422, 75, 25}));
}

TEST_F(MainWindow, WithTheMetricCompatibleFontTheCaptionsKeepTheirSize)
{
    // Without the font the sizes below could not be expected, so the test is skipped and not
    // failed.
    if (!TFont::Installed("Liberation Sans")) GTEST_SKIP() << "Liberation Sans is not installed";
    for (const TControl* Control : std::initializer_list<const TControl*>{Form1->Label1, Form1->CheckBox1}) {
        EXPECT_EQ(Control->Widget()->font().family(), "Liberation Sans");
        EXPECT_EQ(Control->Widget()->font().pixelSize(), 11);
    }
    const auto* Box = static_cast<const QCheckBox*>(Form1->CheckBox1->Widget());
    EXPECT_LE(QFontMetrics(Box->font()).horizontalAdvance(Box->text()), CaptionRoom(*Box));
}

TEST_F(MainWindow, ClosingReleasesTheFrameAndEndsWithoutAMessage)
{
    TReportWatcher Watcher;
    // Posted and not sent, so the close arrives through the event loop as a user's would. The
    // queue takes ownership of the event, which is why it is made with new.
    QCoreApplication::postEvent(Form1->Widget(), new QCloseEvent);
    QApplication::processEvents();
    EXPECT_TRUE(Form1->Closed());
    // Closing has already released the frame, and TearDown's null check then keeps it from being
    // released a second time.
    EXPECT_EQ(Frame, nullptr);
    EXPECT_FALSE(Running);
    EXPECT_TRUE(Form1->Widget()->isVisible()) << "the window is not hidden before the program ends";
    EXPECT_TRUE(Watcher.Reports.empty());
}

TEST_F(MainWindow, InputQueuedBehindTheCloseReachesNoHandler)
{
    TReportWatcher Watcher;
    QWidget* Button = Form1->Button1->Widget();
    const QPointF Centre = QRectF(Button->rect()).center();
    QCoreApplication::postEvent(Form1->Widget(), new QCloseEvent);
    // Together with the release posted next this makes up a full click. The release lists no
    // buttons, because that argument gives the state after the event.
    QCoreApplication::postEvent(Button, new QMouseEvent(QEvent::MouseButtonPress, Centre, Button->mapToGlobal(Centre), Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(Button, new QMouseEvent(QEvent::MouseButtonRelease, Centre, Button->mapToGlobal(Centre), Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(Form1->Image1->Widget(), new QMouseEvent(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5),
                                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    // Posted events of equal priority are delivered in order, so the close is handled first and
    // the click and double click find a window that is already closed.
    QApplication::processEvents();
    EXPECT_EQ(Frame, nullptr);
    EXPECT_FALSE(Running) << "no run started on the released frame";
    EXPECT_EQ(Form1->Button1->Caption(), "Start");
    // The enlarged view is 1024 wide, so this shows that the queued double click had no effect.
    EXPECT_NE(Form1->Width(), 1024);
    EXPECT_TRUE(Watcher.Reports.empty());
}

} // namespace
