// SPDX-License-Identifier: MIT
// The lab window (zorvella-lab) driven in-process, each figure a ratio to a comparison point
// measured in the same run. Run by hand on a display (bench/lab/run_lab_bench.sh starts Xvfb) or
// with QT_QPA_PLATFORM=offscreen:
//
//   bench_lab rate [rounds] [seconds] [threads]
//                                       Cyclic Spirals on 1000 x 1000, as fast as it goes, in a
//                                       view of about 1000 x 750: the window's generations a second
//                                       over the engine's alone on the runner's thread count (or
//                                       the count given, as the model's option), and
//                                       the view's frames a second; window and engine rounds
//                                       alternate, medians.
//   bench_lab latency [events]          4096 x 4096 running: wheel zooms and drags posted to the
//                                       view, each timed to the end of the frame that draws its
//                                       transform, and the view's repaints until then.
//   bench_lab start [rounds]            process start to the first frame on screen, the lab against
//                                       bench_lab_minimal, alternated, medians.
//   bench_lab memory [rounds] [generations] [history_mib]
//                                       peak memory after generations on 4096 x 4096 against the
//                                       minimal window's peak plus the run's grids and picture.

#include "bench/lab/frame_probe.h"
#include "family/engine.h"
#include "family/named_rules.h"
#include "family/rule.h"
#include "family/seed.h"
#include "lab/window/grid_view.h"
#include "lab/window/lab_window.h"
#include "lab/window/runner.h"
#include "toolkit/qt/application_start.h"

#include <QApplication>
#include <QDockWidget>
#include <QEventLoop>
#include <QMouseEvent>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Runs one of four measurements chosen on the command line, and doubles as the child program those
// measurements start. The rate and latency modes drive a real window inside this process through
// nested event loops, while start and memory compare fresh processes, since a first frame and a
// peak belong to a whole process. Children answer in "name value" lines on standard output, which
// RunChild collects through a pipe; their start time reaches them through an environment variable.
// Timing inside the window rests on event filters that deliver an event themselves and so know
// when its handling ended. Competing sides alternate in order, and the printed results are mostly
// medians over the rounds.
extern char** environ;

namespace {

using labbench::MonotonicNs;

// Takes its own copy because it sorts. An even count averages the two middle values, so {4, 1, 2,
// 3} gives 2.5, and an empty list gives NAN, which prints as nan.
double Median(std::vector<double> V)
{
    if (V.empty()) return NAN;
    std::sort(V.begin(), V.end());
    const std::size_t N = V.size();
    return N % 2 == 1 ? V[N / 2] : (V[N / 2 - 1] + V[N / 2]) / 2;
}

// The nearest-rank percentile, so the result is one of the measured values and not an
// interpolation. With 250 values and P = 0.99, ceil(247.5) - 1 is index 247; P = 1.0 gives the
// largest.
double Percentile(std::vector<double> V, double P)
{
    if (V.empty()) return NAN;
    std::sort(V.begin(), V.end());
    const auto Index = static_cast<std::size_t>(std::ceil(P * static_cast<double>(V.size()))) - 1;
    return V[std::min(Index, V.size() - 1)];
}

// Lets the window work for a while: a nested event loop keeps timers, paints and posted events
// going, where a plain sleep would freeze the user interface being measured. Needs a QApplication
// to exist.
void RunFor(double Seconds)
{
    QEventLoop Loop;
    QTimer Timer;
    Timer.setSingleShot(true);
    QObject::connect(&Timer, &QTimer::timeout, &Loop, &QEventLoop::quit);
    Timer.start(static_cast<int>(Seconds * 1000));
    Loop.exec();
}

// Polls IsDone between short bursts of event handling, so that a condition which depends on the
// window's own events can come true. Returns false once the time is up, and callers that ignore
// the result simply go on.
template <typename Done>
bool WaitFor(Done IsDone, double Seconds)
{
    const std::int64_t Until = MonotonicNs() + static_cast<std::int64_t>(Seconds * 1e9);
    while (!IsDone()) {
        // Looked at only after IsDone has failed, so a condition met during the last burst still
        // counts as met.
        if (MonotonicNs() > Until) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// The lab's window on settings of its own, its grid view about ViewSize, showing Width x Height
// cells of Cyclic Spirals.
class LabUnderTest {
public:
    // Brings the window to a known state: exposed, sized, and loaded with a fixed start but not
    // yet set running. It handles events throughout, so it takes the better part of a second at
    // least.
    LabUnderTest(int Width, int Height, QSize ViewSize, lab::ModelOptions Options = {})
    {
        Settings_ = std::make_unique<QSettings>(Dir_.filePath(QStringLiteral("lab.ini")), QSettings::IniFormat);
        Window = std::make_unique<lab::LabWindow>(*Settings_, std::move(Options));
        Window->show();
        WaitFor([&] { return Window->windowHandle() != nullptr && Window->windowHandle()->isExposed(); }, 10);
        // The window grown or shrunk by what the view lacks; the docks keep their sizes.
        for (int I = 0; I < 3; ++I) {
            // The view's size can't be set directly, as the window's layout decides it, so the
            // shortfall is added to the window. A view of 900 x 700 where 1000 x 750 is wanted
            // grows the window by 100 x 50. The layout may not pass on the whole change at once,
            // hence the repeats, each after time to settle.
            Window->resize(Window->size() + (ViewSize - Window->View()->size()));
            RunFor(0.2);
        }
        lab::StartRequest Request;
        Request.Rule = family::RuleNamed("Cyclic Spirals");
        Request.Size = lab::GridSize{Width, Height};
        // The same rule and seed as ChildEngine uses, so that at 1000 x 1000 the window and the
        // bare engine compute the same generations.
        Request.Seed = 1;
        Window->Start(Request);
        RunFor(0.2);
    }
    // Stops the run while the window is still whole; the members go only after this body.
    ~LabUnderTest() { Stop(); }

    void Stop()
    {
        Window->SetRunning(false);
        // Clearing the running flag does not mean that work under way has ended, so this waits
        // until the window is no longer busy, for at most a minute. Rate relies on it to keep the
        // window's work from overlapping the engine's child.
        WaitFor([&] { return !Window->Busy(); }, 60);
    }

    lab::GridView* View() const { return Window->View(); }

private:
    // Declaration order matters here: Window is destroyed first, then the settings it was given by
    // reference, then the directory that holds their file.
    QTemporaryDir Dir_;
    std::unique_ptr<QSettings> Settings_;

public:
    std::unique_ptr<lab::LabWindow> Window;
};

// The time a widget's paints take on the user-interface thread.
class PaintClock : public QObject {
public:
    explicit PaintClock(QWidget* W) { W->installEventFilter(this); }
    void Reset()
    {
        Paints = 0;
        Ms = 0;
    }
    // Zero when nothing was painted since Reset, which avoids a division by zero.
    double MsPerPaint() const { return Paints > 0 ? Ms / static_cast<double>(Paints) : 0; }
    long long Paints = 0;
    double Ms = 0;

protected:
    // Delivers the paint itself and returns true, so that Qt does not deliver it a second time.
    // Calling event() directly also passes by the widget's event filters, so filters installed
    // before this one don't see the paint. Inside_ lets a paint that arrives during another go
    // through untimed, as its time is already in the outer one.
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() != QEvent::Paint || Inside_) return false;
        Inside_ = true;
        const std::int64_t T0 = MonotonicNs();
        Watched->event(Event);
        Ms += static_cast<double>(MonotonicNs() - T0) * 1e-6;
        ++Paints;
        Inside_ = false;
        return true;
    }

private:
    bool Inside_ = false;
};

void PrintLoad()
{
    double Load[3] = {0, 0, 0};
    if (getloadavg(Load, 3) == 3) std::printf("load_average %.2f %.2f %.2f\n", Load[0], Load[1], Load[2]);
}

// A child process's figures: "name value" lines.
struct ChildFigures {
    // NAN marks a figure the child did not print: each child mode reports only some of them.
    double FirstFrameMs = NAN;
    double PeakKb = NAN;
    double Rate = NAN;
};

// Starts a program, reads its standard output to the end, waits for it and parses the figures. The
// first argument must be a path, as posix_spawn does not search PATH. Returns nothing if the pipe
// or the start fails, or if the child ends by a signal or with a non-zero status; standard error
// is not captured and goes where the parent's goes.
std::optional<ChildFigures> RunChild(const std::vector<std::string>& Arguments)
{
    int Pipe[2];
    if (pipe(Pipe) != 0) return std::nullopt;
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_adddup2(&Actions, Pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&Actions, Pipe[0]);
    std::vector<char*> Argv;
    for (const std::string& A : Arguments) Argv.push_back(const_cast<char*>(A.c_str()));
    Argv.push_back(nullptr);
    // Set in the parent's own environment just before the spawn, which passes that environment on,
    // so the time the child counts from includes the cost of starting it.
    setenv(labbench::StartedAtVariable, std::to_string(MonotonicNs()).c_str(), 1);
    pid_t Child = 0;
    // posix_spawn returns the error number instead of setting errno, which is why strerror is
    // given Failed below.
    const int Failed = posix_spawn(&Child, Argv[0], &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    // The parent's copy of the write end has to go before the reading starts; while it is open,
    // read would never report the end of the output.
    close(Pipe[1]);
    if (Failed != 0) {
        close(Pipe[0]);
        std::fprintf(stderr, "bench_lab: cannot start %s: %s\n", Argv[0], std::strerror(Failed));
        return std::nullopt;
    }
    std::string Output;
    char Buffer[4096];
    // Read to the end before waitpid: a child that filled the pipe would block on its write and
    // never exit if the parent were already waiting for it.
    for (ssize_t N; (N = read(Pipe[0], Buffer, sizeof Buffer)) > 0;) Output.append(Buffer, static_cast<std::size_t>(N));
    close(Pipe[0]);
    int Status = 0;
    waitpid(Child, &Status, 0);
    if (!WIFEXITED(Status) || WEXITSTATUS(Status) != 0) {
        std::fprintf(stderr, "bench_lab: %s failed: %s\n", Argv[0], Output.c_str());
        return std::nullopt;
    }
    ChildFigures F;
    char Name[64];
    double Value = 0;
    // One pair a line, up to the first line of another form. "first_frame_ms 212.500" followed by
    // "vmhwm_kb 90112" sets FirstFrameMs to 212.5 and PeakKb to 90112; names not listed, such as
    // vmrss_kb, are passed over. The width 63 leaves room for the terminator in Name.
    for (const char* P = Output.c_str(); std::sscanf(P, "%63s %lf", Name, &Value) == 2;) {
        if (std::strcmp(Name, "first_frame_ms") == 0) F.FirstFrameMs = Value;
        if (std::strcmp(Name, "vmhwm_kb") == 0) F.PeakKb = Value;
        if (std::strcmp(Name, "generations_per_s") == 0) F.Rate = Value;
        P = std::strchr(P, '\n');
        if (P == nullptr) break;
        ++P;
    }
    return F;
}

// The path of a program in the same directory as this one, whatever the working directory:
// /x/bench/bench_lab and "bench_lab_minimal" give /x/bench/bench_lab_minimal. If the link can't be
// read, the bare name is returned.
std::string Beside(const char* Name)
{
    std::string Self(4096, '\0');
    const ssize_t N = readlink("/proc/self/exe", Self.data(), Self.size());
    // readlink writes no terminator, so its return value sets the length; a failure's -1 is raised
    // to 0 first.
    Self.resize(static_cast<std::size_t>(std::max<ssize_t>(N, 0)));
    return Self.substr(0, Self.rfind('/') + 1) + Name;
}

// 1. Generations a second in the window against the engine alone.
int Rate(int Rounds, double Seconds, int AskedThreads)
{
    constexpr int Side = 1000;
    lab::ModelOptions Asked;
    Asked.Threads = AskedThreads;
    LabUnderTest Lab(Side, Side, QSize(1000, 750), std::move(Asked));
    const QSize ViewSize = Lab.View()->size();
    // Resolved once, so that the engine's child gets the actual thread count even when the option
    // was left at 0.
    const int Threads = lab::RunnerThreads(AskedThreads, std::int64_t{Side} * Side);
    std::vector<double> WindowRates, EngineRates, Ratios, FrameRates, ViewPaintMs, OtherPaintMs;
    // The grid view's paints, and those of every other widget in the window's docks.
    PaintClock ViewClock(Lab.View());
    // Held by pointer because a QObject can be neither copied nor moved, and each clock is
    // registered with its widget by address.
    std::vector<std::unique_ptr<PaintClock>> DockClocks;
    for (QDockWidget* Dock : Lab.Window->findChildren<QDockWidget*>())
        if (Dock->widget() != nullptr) DockClocks.push_back(std::make_unique<PaintClock>(Dock->widget()));
    for (int Round = 0; Round < Rounds; ++Round) {
        double WindowRate = 0;
        double EngineRate = 0;
        for (int Side2 = 0; Side2 < 2; ++Side2) {
            // Each side first in turn.
            if ((Side2 == 0) == (Round % 2 == 0)) {
                Lab.Window->SetRunning(true);
                // Half a second of running left out of the figures, so that they do not include
                // getting under way.
                RunFor(0.5);
                const std::int64_t G0 = Lab.Window->Model().Generation();
                const long long F0 = Lab.View()->Frames();
                ViewClock.Reset();
                for (auto& C : DockClocks) C->Reset();
                const std::int64_t T0 = MonotonicNs();
                RunFor(Seconds);
                ViewPaintMs.push_back(ViewClock.MsPerPaint());
                double Docks = 0;
                for (auto& C : DockClocks) Docks += C->Ms;
                // Spread over the view's paints, so it reads as the docks' share of each frame; at
                // least 1 in the divisor covers a round in which the view was not painted.
                OtherPaintMs.push_back(Docks / static_cast<double>(std::max<long long>(1, ViewClock.Paints)));
                const std::int64_t G1 = Lab.Window->Model().Generation();
                const long long F1 = Lab.View()->Frames();
                // The rates use the time that really passed, since the event loop may return later
                // than asked. It is taken before Stop, whose wait must not count.
                const double Took = static_cast<double>(MonotonicNs() - T0) * 1e-9;
                Lab.Stop();
                WindowRate = static_cast<double>(G1 - G0) / Took;
                FrameRates.push_back(static_cast<double>(F1 - F0) / Took);
            } else {
                // In a process of its own, as a program of its own runs it: OpenMP's teams in one
                // process change how long each of them spins.
                const std::optional<ChildFigures> F =
                    RunChild({Beside("bench_lab"), "--child-engine", std::to_string(Seconds), std::to_string(Threads)});
                if (!F) return 1;
                EngineRate = F->Rate;
            }
        }
        WindowRates.push_back(WindowRate);
        EngineRates.push_back(EngineRate);
        // The ratio is formed within each round, where both sides ran close together, and the
        // median is taken over these ratios instead of dividing one median by the other.
        Ratios.push_back(WindowRate / EngineRate);
        std::printf("round %d: window %.1f generations/s, %.1f frames/s; engine alone %.1f generations/s; ratio %.3f\n", Round + 1,
                    WindowRate, FrameRates.back(), EngineRate, Ratios.back());
        std::fflush(stdout);
    }
    std::printf("platform %s, view %d x %d, grid %d x %d, threads %d\n", qPrintable(QGuiApplication::platformName()), ViewSize.width(),
                ViewSize.height(), Side, Side, Threads);
    std::printf("window_generations_per_s %.1f\nengine_generations_per_s %.1f\nwindow_over_engine %.3f (range %.3f to %.3f)\n"
                "frames_per_s %.1f\nview_paint_ms %.2f\ndocks_paint_ms_per_frame %.2f\n",
                Median(WindowRates), Median(EngineRates), Median(Ratios), *std::min_element(Ratios.begin(), Ratios.end()),
                *std::max_element(Ratios.begin(), Ratios.end()), Median(FrameRates), Median(ViewPaintMs), Median(OtherPaintMs));
    for (std::size_t I = 0; I < DockClocks.size(); ++I)
        std::printf("dock %s (%d x %d): %lld paints, %.2f ms each\n",
                    qPrintable(Lab.Window->findChildren<QDockWidget*>()[static_cast<qsizetype>(I)]->objectName()),
                    Lab.Window->findChildren<QDockWidget*>()[static_cast<qsizetype>(I)]->width(),
                    Lab.Window->findChildren<QDockWidget*>()[static_cast<qsizetype>(I)]->height(), DockClocks[I]->Paints,
                    DockClocks[I]->MsPerPaint());
    PrintLoad();
    return 0;
}

// 2. From posting a zoom or a drag to the end of the frame that draws its transform.
class LatencyProbe {
public:
    LatencyProbe(LabUnderTest& Lab, int Events) : View_(Lab.View()), Events_(Events), Frames_(Lab.Window.get(), View_)
    {
        Frames_.OnPaint = [this] { Painted(); };
        Frames_.OnFrame = [this](int) { FrameEnded(); };
        // The transform an event made, seen as soon as the view has handled it.
        Handled_.Watch(View_, [this] { Handled(); });
        NextTimer_.setSingleShot(true);
        QObject::connect(&NextTimer_, &QTimer::timeout, [this] { Next(); });
    }

    void Run()
    {
        // Posting only queues the event, so the view does not handle it until the loop below runs.
        Next();
        QEventLoop Loop;
        Done_ = [&Loop] { Loop.quit(); };
        Loop.exec();
    }

    std::vector<double> Latencies;
    // Paints from the post up to and including the one that drew the new transform; 1 means that
    // the very next paint showed it.
    std::vector<double> Repaints;
    // Events that moved nothing are counted here and not in Latencies, so they do not use up the
    // number of events asked for.
    int Unchanged = 0;

private:
    struct Transform {
        double Scale;
        QPointF Origin;
        bool operator==(const Transform&) const = default;
    };
    Transform Now() const { return {View_->Scale(), View_->Origin()}; }

    // An event filter that calls back once the view has handled a wheel or mouse-move event.
    class AfterInput : public QObject {
    public:
        void Watch(QWidget* W, std::function<void()> Then)
        {
            Then_ = std::move(Then);
            W->installEventFilter(this);
        }

    protected:
        // Delivers the event itself so that Then_ runs after the view has updated its scale and
        // origin; a filter that merely looked on would run before. Returning true prevents a
        // second delivery.
        bool eventFilter(QObject* Watched, QEvent* Event) override
        {
            if ((Event->type() != QEvent::Wheel && Event->type() != QEvent::MouseMove) || Inside_) return false;
            Inside_ = true;
            Watched->event(Event);
            Inside_ = false;
            Then_();
            return true;
        }

    private:
        std::function<void()> Then_;
        bool Inside_ = false;
    };

    // Resets the state of the chain before the event goes out. The event must come from new, as
    // postEvent takes ownership of it. The clock is read last, so the bookkeeping is not part of
    // the latency.
    void Post(QEvent* Event, bool Measured)
    {
        Before_ = Now();
        Measured_ = Measured;
        Target_.reset();
        Shown_ = false;
        PaintsAtPost_ = Frames_.Paints();
        PostedAt_ = MonotonicNs();
        QCoreApplication::postEvent(View_, Event);
        // An unmeasured event gets no callback that would move the chain on, so the timer does it.
        if (!Measured) NextTimer_.start(10);
    }

    void Next()
    {
        if (static_cast<int>(Latencies.size()) >= Events_) {
            Done_();
            return;
        }
        const QPointF Centre(View_->width() / 2.0, View_->height() / 2.0);
        // A cycle: two notches in, a drag of six moves with the right button, two notches out.
        const int Step = Step_++ % 11;
        // The direction flips from one cycle to the next: six moves of 15 x 10 take the picture 90
        // x 60 one way, and the next cycle's drag brings it back. Without this the picture would
        // wander off steadily.
        const double Direction = (Step_ / 11) % 2 == 0 ? 1 : -1;
        auto Wheel = [&](int Notches) {
            // Qt counts wheel angles in eighths of a degree, and 120 is one notch of an ordinary
            // wheel.
            return new QWheelEvent(Centre, View_->mapToGlobal(Centre), QPoint(), QPoint(0, 120 * Notches), Qt::NoButton, Qt::NoModifier,
                                   Qt::NoScrollPhase, false);
        };
        auto Mouse = [&](QEvent::Type Type, QPointF At, Qt::MouseButtons Held) {
            // By Qt's convention a move names no button as its cause and carries the held ones
            // separately; the view can tell a drag from a plain move by Held.
            return new QMouseEvent(Type, At, View_->mapToGlobal(At), Type == QEvent::MouseMove ? Qt::NoButton : Qt::RightButton, Held,
                                   Qt::NoModifier);
        };
        DragAt_ = Step == 2 ? Centre : DragAt_;
        if (Step < 2)
            Post(Wheel(1), true);
        else if (Step == 2)
            Post(Mouse(QEvent::MouseButtonPress, DragAt_, Qt::RightButton), false);
        else if (Step < 9) {
            DragAt_ += QPointF(15 * Direction, 10 * Direction);
            Post(Mouse(QEvent::MouseMove, DragAt_, Qt::RightButton), true);
        } else if (Step == 9)
            Post(Mouse(QEvent::MouseButtonRelease, DragAt_, Qt::NoButton), false);
        else
            Post(Wheel(-1), true);
    }

    void Handled()
    {
        // Only the first input handled after a measured post fixes the target; later ones must not
        // shift it.
        if (!Measured_ || Target_) return;
        Target_ = Now();
        if (*Target_ == Before_) {
            // Already at the limit: nothing new to show.
            ++Unchanged;
            Measured_ = false;
            NextTimer_.start(10);
        }
    }

    void Painted()
    {
        // Called as the paint begins, when the probe has already counted it, hence no + 1 below. A
        // paint that starts before the view has handled the event finds no target and is ignored.
        if (Measured_ && Target_ && !Shown_ && Now() == *Target_) {
            Shown_ = true;
            Repaints.push_back(static_cast<double>(Frames_.Paints() - PaintsAtPost_));
        }
    }

    void FrameEnded()
    {
        // Frames that end before the new transform was drawn are passed over, so the time runs to
        // the end of the first frame that holds it.
        if (!Measured_ || !Shown_) return;
        Latencies.push_back(static_cast<double>(MonotonicNs() - PostedAt_) * 1e-6);
        // Closes the measurement, so that later frames showing the same transform add no second
        // figure.
        Measured_ = false;
        // The next event a while later, at a varying phase of the run's frames.
        NextTimer_.start(20 + static_cast<int>(Latencies.size() * 7 % 40));
    }

    // Must stay declared before Frames_, whose initialiser reads it.
    lab::GridView* View_;
    int Events_;
    labbench::FrameProbe Frames_;
    AfterInput Handled_;
    QTimer NextTimer_;
    std::function<void()> Done_;
    int Step_ = 0;
    QPointF DragAt_;
    Transform Before_{};
    std::optional<Transform> Target_;
    bool Measured_ = false;
    bool Shown_ = false;
    long long PaintsAtPost_ = 0;
    std::int64_t PostedAt_ = 0;
};

int Latency(int Events)
{
    constexpr int Side = 4096;
    LabUnderTest Lab(Side, Side, QSize(1000, 750));
    Lab.Window->SetRunning(true);
    RunFor(1.0);
    const std::int64_t G0 = Lab.Window->Model().Generation();
    const long long F0 = Lab.View()->Frames();
    const std::int64_t T0 = MonotonicNs();
    // Declared after Lab and so destroyed first, while the window and view that its filters are
    // installed on still exist.
    LatencyProbe Probe(Lab, Events);
    Probe.Run();
    const double Took = static_cast<double>(MonotonicNs() - T0) * 1e-9;
    const double Rate = static_cast<double>(Lab.Window->Model().Generation() - G0) / Took;
    const double Fps = static_cast<double>(Lab.View()->Frames() - F0) / Took;
    std::printf("platform %s, view %d x %d, grid %d x %d, threads %d, %zu events (%d left the view unchanged)\n",
                qPrintable(QGuiApplication::platformName()), Lab.View()->width(), Lab.View()->height(), Side, Side,
                lab::RunnerThreads(0, std::int64_t{Side} * Side), Probe.Latencies.size(), Probe.Unchanged);
    std::printf("repaints_median %.1f\nrepaints_p99 %.1f\nlatency_ms_median %.2f\nlatency_ms_p99 %.2f\nlatency_ms_max %.2f\n"
                "generations_per_s %.1f\nframes_per_s %.1f\n",
                Median(Probe.Repaints), Percentile(Probe.Repaints, 0.99), Median(Probe.Latencies), Percentile(Probe.Latencies, 0.99),
                Percentile(Probe.Latencies, 1.0), Rate, Fps);
    PrintLoad();
    return 0;
}

// Runs the lab's child and the minimal window in turn, each first in turn.
bool Alternate(int Rounds, const std::vector<std::string>& LabArguments, std::vector<ChildFigures>& Lab, std::vector<ChildFigures>& Minimal)
{
    const std::vector<std::string> MinimalArguments{Beside("bench_lab_minimal")};
    for (int Round = 0; Round < Rounds; ++Round) {
        for (int Side = 0; Side < 2; ++Side) {
            const bool LabSide = (Side == 0) == (Round % 2 == 0);
            const std::optional<ChildFigures> F = RunChild(LabSide ? LabArguments : MinimalArguments);
            if (!F) return false;
            (LabSide ? Lab : Minimal).push_back(*F);
        }
        std::printf("round %d: lab %.1f ms, %.0f kB; minimal %.1f ms, %.0f kB\n", Round + 1, Lab.back().FirstFrameMs, Lab.back().PeakKb,
                    Minimal.back().FirstFrameMs, Minimal.back().PeakKb);
        std::fflush(stdout);
    }
    return true;
}

// 3. Process start to the first frame on screen.
int Start(int Rounds)
{
    std::vector<ChildFigures> Lab, Minimal;
    if (!Alternate(Rounds, {Beside("bench_lab"), "--child-start"}, Lab, Minimal)) return 1;
    std::vector<double> L, M, Ratios;
    for (std::size_t I = 0; I < Lab.size(); ++I) {
        L.push_back(Lab[I].FirstFrameMs);
        M.push_back(Minimal[I].FirstFrameMs);
        Ratios.push_back(Lab[I].FirstFrameMs / Minimal[I].FirstFrameMs);
    }
    std::printf("platform %s\nlab_first_frame_ms %.1f\nminimal_first_frame_ms %.1f\nlab_over_minimal %.3f (range %.3f to %.3f)\n",
                qPrintable(QGuiApplication::platformName()), Median(L), Median(M), Median(Ratios),
                *std::min_element(Ratios.begin(), Ratios.end()), *std::max_element(Ratios.begin(), Ratios.end()));
    PrintLoad();
    return 0;
}

// 4. Peak memory after generations on 4096 x 4096.
int Memory(int Rounds, int Generations, int HistoryMib)
{
    std::vector<ChildFigures> Lab, Minimal;
    std::vector<std::string> Arguments{Beside("bench_lab"), "--child-memory", std::to_string(Generations)};
    // Left out when negative, so that the child keeps the model's default history size instead of
    // being told one.
    if (HistoryMib >= 0) Arguments.push_back(std::to_string(HistoryMib));
    if (!Alternate(Rounds, Arguments, Lab, Minimal)) return 1;
    std::vector<double> L, M;
    for (std::size_t I = 0; I < Lab.size(); ++I) {
        L.push_back(Lab[I].PeakKb);
        M.push_back(Minimal[I].PeakKb);
    }
    constexpr double Cells = 4096.0 * 4096.0;
    // A generation's source and result, a byte a cell, and the picture, four bytes a cell.
    const double RunKb = (2 * Cells + 4 * Cells) / 1024;
    const double Budget = 2 * RunKb + Median(M);
    std::printf("platform %s, history %s\nlab_peak_kb %.0f\nminimal_peak_kb %.0f\ngrids_and_picture_kb %.0f\n"
                "lab_over_budget %.3f (budget: twice the grids and picture plus the minimal window's peak)\n"
                "lab_minus_minimal_over_grids_and_picture %.3f\n",
                qPrintable(QGuiApplication::platformName()),
                HistoryMib >= 0 ? (std::to_string(HistoryMib) + " MiB").c_str() : "the default", Median(L), Median(M), RunKb,
                Median(L) / Budget, (Median(L) - Median(M)) / RunKb);
    PrintLoad();
    return 0;
}

// The lab as zorvella-lab starts, on settings of its own.
int ChildStart(int argc, char** argv)
{
    const std::unique_ptr<QApplication> App = StartApplication(argc, argv, "zorvella-lab");
    QTemporaryDir Dir;
    QSettings Settings(Dir.filePath(QStringLiteral("lab.ini")), QSettings::IniFormat);
    lab::LabWindow Window(Settings);
    // Installed before show(), because the probe attaches to the native window when it sees the
    // Show event, and expose events come through that window. It also ends the event loop, so exec
    // returns after the first reported frame.
    labbench::ReportFirstFrame(&Window, Window.View());
    Window.show();
    Window.Start({});
    return QApplication::exec();
}

// The engine alone on Threads threads, as the runner sets it up, stepping the window's start
// (Cyclic Spirals, 1000 x 1000, seed 1) from grid to grid with the census.
int ChildEngine(double Seconds, int Threads)
{
    family::EngineOptions Options;
    Options.Threads = Threads;
    family::Engine Engine(family::RuleNamed("Cyclic Spirals"), Options);
    family::Grid A(1000, 1000);
    family::SeedNoise(A, Engine.GetRule().States, 1);
    family::Grid B(A.Width(), A.Height());
    family::Census Count;
    // Fifty untimed generations first, so that one-time costs such as starting threads and
    // touching fresh memory stay out of the rate.
    for (int I = 0; I < 50; ++I) {
        Engine.Step(A, B, {nullptr, &Count});
        std::swap(A, B);
    }
    long long Generations = 0;
    const std::int64_t T0 = MonotonicNs();
    const std::int64_t Until = T0 + static_cast<std::int64_t>(Seconds * 1e9);
    // The last generation usually ends a little after Until, so the rate divides by the time
    // measured at the end and not by Seconds.
    while (MonotonicNs() < Until) {
        Engine.Step(A, B, {nullptr, &Count});
        std::swap(A, B);
        ++Generations;
    }
    std::printf("generations_per_s %.3f\n", static_cast<double>(Generations) / (static_cast<double>(MonotonicNs() - T0) * 1e-9));
    return 0;
}

int ChildMemory(int argc, char** argv, int Generations, int HistoryMib)
{
    const std::unique_ptr<QApplication> App = StartApplication(argc, argv, "zorvella-lab");
    lab::ModelOptions Options;
    // Widened before the shift, since 4096 MiB is already 2 to the power 32 and would not fit an
    // int.
    if (HistoryMib >= 0) Options.HistoryBytes = static_cast<std::size_t>(HistoryMib) << 20;
    LabUnderTest Lab(4096, 4096, QSize(1000, 750), std::move(Options));
    const std::int64_t From = Lab.Window->Model().Generation();
    Lab.Window->SetRunning(true);
    // Counts from the generation reached after setup. A run too slow to finish within ten minutes
    // exits with 1, which RunChild treats as a failed child.
    if (!WaitFor([&] { return Lab.Window->Model().Generation() - From >= Generations; }, 600)) return 1;
    Lab.Stop();
    RunFor(0.2);
    // VmHWM is the kernel's high-water mark and does not fall when memory is freed, so reading it
    // after the run has stopped still gives the peak.
    std::printf("vmhwm_kb %ld\nvmrss_kb %ld\n", labbench::StatusKb("VmHWM"), labbench::StatusKb("VmRSS"));
    return 0;
}

int Usage()
{
    std::fputs("usage: bench_lab rate [rounds] [seconds] [threads] | latency [events] | start [rounds] | memory [rounds] [generations] "
               "[history_mib]\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2) return Usage();
    const std::string Mode = argv[1];
    // A missing argument gives the default, while text that is not a number gives 0, as atof does.
    auto Number = [&](int At, double Default) { return argc > At ? std::atof(argv[At]) : Default; };
    // The child modes branch off before the parent's QApplication is made: a process may hold only
    // one, and two of the children create their own. It also keeps the heading line printed below
    // out of their output, where it would stop RunChild's parsing.
    if (Mode == "--child-start") return ChildStart(argc, argv);
    if (Mode == "--child-engine") return ChildEngine(Number(2, 3), static_cast<int>(Number(3, 1)));
    if (Mode == "--child-memory") return ChildMemory(argc, argv, static_cast<int>(Number(2, 100)), static_cast<int>(Number(3, -1)));
    const std::unique_ptr<QApplication> App = StartApplication(argc, argv, "bench_lab");
    std::printf("%s\n", qPrintable(QStringLiteral("bench_lab %1").arg(QString::fromLocal8Bit(argv[1]))));
    if (Mode == "rate") return Rate(static_cast<int>(Number(2, 5)), Number(3, 3), static_cast<int>(Number(4, 0)));
    if (Mode == "latency") return Latency(static_cast<int>(Number(2, 300)));
    if (Mode == "start") return Start(static_cast<int>(Number(2, 9)));
    if (Mode == "memory") return Memory(static_cast<int>(Number(2, 3)), static_cast<int>(Number(3, 100)), static_cast<int>(Number(4, -1)));
    return Usage();
}
