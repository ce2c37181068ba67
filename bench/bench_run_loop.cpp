// SPDX-License-Identifier: MIT
// The run as a user has it: the Start/Stop handler's loop (pass, show, threshold, message step
// with the repaint of the stretched picture), against the same window merely repainting its
// picture with nothing computed. Run it on any platform, for example:
//   QT_QPA_PLATFORM=offscreen build/bench/bench/bench_run_loop
//   xvfb-run -a -s "-screen 0 1280x1024x24" build/bench/bench/bench_run_loop
#include "Unit1.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

#include <benchmark/benchmark.h>

namespace {

constexpr int GenerationsPerRun = 300;

// Counts the picture's paints, so that the figures show every generation reached the screen.
class TPaintCounter : public QObject {
public:
    int Paints = 0;

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::Paint) ++Paints;
        return QObject::eventFilter(Watched, Event);
    }
};

void PressButton()
{
    QWidget* Button = Form1->Button1->Widget();
    const QPointF Centre = QRectF(Button->rect()).center();
    const QPointF Global = Button->mapToGlobal(Centre);
    QCoreApplication::postEvent(Button,
                                new QMouseEvent(QEvent::MouseButtonPress, Centre, Global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(Button,
                                new QMouseEvent(QEvent::MouseButtonRelease, Centre, Global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
}

class TWindowUnderTest {
public:
    explicit TWindowUnderTest(bool Enlarged)
    {
        Application->CreateForm(Form1);
        Form1->Show();
        if (Enlarged) Form1->Image1DblClick(Form1->Image1);
        for (int I = 0; I < 20; ++I) Application->ProcessMessages();
        Form1->Image1->Widget()->installEventFilter(&Counter);
    }
    ~TWindowUnderTest()
    {
        Form1->Close();
        delete Form1;
        Form1 = nullptr;
    }
    TPaintCounter Counter;
};

void Report(benchmark::State& State, std::int64_t Frames, int Paints)
{
    State.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(Frames), benchmark::Counter::kIsRate);
    State.counters["paints_per_frame"] = static_cast<double>(Paints) / static_cast<double>(Frames);
}

// (b): the picture area repainted and put on the screen, nothing computed.
void BM_RepaintOnly(benchmark::State& State)
{
    TWindowUnderTest Window(State.range(0) != 0);
    std::int64_t Frames = 0;
    for (auto _ : State) {
        Form1->Image1->Widget()->update();
        Application->ProcessMessages();
        ++Frames;
    }
    Report(State, Frames, Window.Counter.Paints);
}

// (a): the real handler runs GenerationsPerRun generations; a press queued by the last one's
// showing stops it, as the user's press would.
void BM_RunLoop(benchmark::State& State)
{
    TWindowUnderTest Window(State.range(0) != 0);
    int Shown = 0;
    const TNotifyEvent Show = Form1->Image1->Picture()->OnChange;
    Form1->Image1->Picture()->OnChange = [&](TObject* Sender) {
        Show(Sender);
        if (++Shown % GenerationsPerRun == 0) PressButton();
    };
    for (auto _ : State) Form1->Button1Click(Form1->Button1);
    Report(State, Shown, Window.Counter.Paints);
}

} // namespace

BENCHMARK(BM_RepaintOnly)->ArgName("enlarged")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_RunLoop)->ArgName("enlarged")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TApplication Program(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
