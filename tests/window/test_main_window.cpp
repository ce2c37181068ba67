// SPDX-License-Identifier: MIT
#include "main_window_fixture.h"

#include <QCloseEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

struct TGeometry {
    int Left, Top, Width, Height;
    bool operator==(const TGeometry&) const = default;
};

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
    EXPECT_EQ(Form1->Widget()->focusWidget(), Form1->Edit1->Widget());
}

TEST_F(MainWindow, HasAFixedFrameWithoutMaximising)
{
    const QWidget* Window = Form1->Widget();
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
    for (int Y = 0; Y < 400; Y += 7)
        for (int X = 0; X < 400; X += 7) ASSERT_EQ(Shown.pixel(X, Y), qRgb(255, 255, 255));

    // A checkerboard of single pixels becomes 2 x 2 blocks, with no colours in between.
    for (int R = 0; R < 200; ++R)
        for (int C = 0; C < 200; ++C) {
            std::uint8_t* P = Bitmap->ScanLine(R) + 4 * C;
            P[0] = P[1] = P[2] = (R + C) % 2 ? 255 : 0;
        }
    Shown = Form1->Image1->Widget()->grab().toImage();
    for (int Y = 0; Y < 400; ++Y)
        for (int X = 0; X < 400; ++X)
            ASSERT_EQ(Shown.pixel(X, Y), (X / 2 + Y / 2) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0)) << X << "," << Y;
}

TEST_F(MainWindow, TheFrameExistsWhileTheWindowDoes)
{
    ASSERT_NE(Frame, nullptr);
    EXPECT_EQ(Frame->PixelFormat(), pf24bit);
    EXPECT_EQ(Frame->Width(), 200);
    EXPECT_EQ(Frame->Height(), 200);
}

TEST_F(MainWindow, WindowedControlsLieInFrontOfThePictureAndThePictureOverTheLabel)
{
    const QObjectList& Order = Form1->Widget()->children(); // back to front
    const auto Index = [&](TControl* C) { return Order.indexOf(C->Widget()); };
    EXPECT_LT(Index(Form1->Label1), Index(Form1->Image1));
    for (TControl* Windowed : std::initializer_list<TControl*>{Form1->Edit1, Form1->Button1, Form1->CheckBox1})
        EXPECT_GT(Index(Windowed), Index(Form1->Image1));
}

TEST_F(MainWindow, TheCheckBoxGovernsTheNeighbourhood)
{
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
    EXPECT_EQ(GeometryOf(Form1->Image1), (TGeometry{4, 4, 1024, 768}));
    EXPECT_EQ(Form1->FormStyle(), fsStayOnTop);
    EXPECT_TRUE(Form1->Widget()->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(Form1->Widget()->isVisible());
    EXPECT_EQ(Form1->Edit1->Text(), "7");
    EXPECT_EQ(GeometryOf(Form1->Button1), (TGeometry{309, 422, 75, 25}));
    EXPECT_TRUE(Form1->Button1->Widget()->isVisible());
    EXPECT_EQ(Form1->Widget()->minimumSize(), Form1->Widget()->maximumSize()) << "still a fixed frame";

    // The white picture, cut off at the window's right and bottom edges.
    const QImage Shown = Form1->Widget()->grab().toImage();
    EXPECT_EQ(Shown.pixel(1000, 700), qRgb(255, 255, 255));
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

TEST_F(MainWindow, ClosingReleasesTheFrameAndEndsWithoutAMessage)
{
    TReportWatcher Watcher;
    QCoreApplication::postEvent(Form1->Widget(), new QCloseEvent);
    QApplication::processEvents();
    EXPECT_TRUE(Form1->Closed());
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
    QCoreApplication::postEvent(Button, new QMouseEvent(QEvent::MouseButtonPress, Centre, Button->mapToGlobal(Centre), Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(Button, new QMouseEvent(QEvent::MouseButtonRelease, Centre, Button->mapToGlobal(Centre), Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
    QCoreApplication::postEvent(Form1->Image1->Widget(), new QMouseEvent(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5),
                                                                         Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QApplication::processEvents();
    EXPECT_EQ(Frame, nullptr);
    EXPECT_FALSE(Running) << "no run started on the released frame";
    EXPECT_EQ(Form1->Button1->Caption(), "Start");
    EXPECT_NE(Form1->Width(), 1024);
    EXPECT_TRUE(Watcher.Reports.empty());
}

} // namespace
