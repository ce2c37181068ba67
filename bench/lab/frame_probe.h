// SPDX-License-Identifier: MIT
#pragma once
// What the lab's benchmarks and the minimal window they compare it with observe alike: the end
// of each frame a top-level window puts on screen, the paints of one widget inside it, the
// process's peak memory and the time since the benchmark started a process.
//
// A frame is the handling of the top-level widget's UpdateRequest or of its window's Expose:
// Qt paints every dirty widget into the backing store there and flushes it to the screen before
// returning, so the moment it returns is the moment the frame was handed to the display.

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>

namespace labbench {

inline std::int64_t MonotonicNs()
{
    timespec T{};
    clock_gettime(CLOCK_MONOTONIC, &T);
    return static_cast<std::int64_t>(T.tv_sec) * 1'000'000'000 + T.tv_nsec;
}

// The environment variable through which a benchmark hands a process the monotonic time it
// started it at, in nanoseconds.
inline constexpr const char* StartedAtVariable = "ZORVELLA_BENCH_STARTED_NS";

// Milliseconds since the benchmark started this process; negative when it did not say.
inline double MsSinceStarted()
{
    const char* Text = std::getenv(StartedAtVariable);
    if (Text == nullptr) return -1;
    return static_cast<double>(MonotonicNs() - std::strtoll(Text, nullptr, 10)) * 1e-6;
}

// A field of /proc/self/status in kB ("VmHWM", "VmRSS"); -1 when missing.
inline long StatusKb(const std::string& Field)
{
    std::ifstream Status("/proc/self/status");
    std::string Line;
    while (std::getline(Status, Line))
        if (Line.rfind(Field + ":", 0) == 0) return std::strtol(Line.c_str() + Field.size() + 1, nullptr, 10);
    return -1;
}

class FrameProbe : public QObject {
public:
    // Watches Top's frames and the paints of Painted, a widget inside it.
    FrameProbe(QWidget* Top, QWidget* Painted) : Top_(Top), Painted_(Painted)
    {
        Top_->installEventFilter(this);
        Painted_->installEventFilter(this);
    }

    // Called at the end of each frame with the paints of the watched widget it held.
    std::function<void(int Paints)> OnFrame;
    // Called as the watched widget's paint begins, before any of its drawing.
    std::function<void()> OnPaint;
    long long Paints() const { return Paints_; }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Watched == Painted_ && Event->type() == QEvent::Paint) {
            ++Paints_;
            ++InFrame_;
            if (OnPaint) OnPaint();
            return false;
        }
        if (Watched == Top_ && Event->type() == QEvent::Show && Top_->windowHandle() != nullptr && !WatchesWindow_) {
            Top_->windowHandle()->installEventFilter(this);
            WatchesWindow_ = true;
        }
        const bool Frame = (Watched == Top_ && Event->type() == QEvent::UpdateRequest) ||
                           (Top_->windowHandle() != nullptr && Watched == Top_->windowHandle() && Event->type() == QEvent::Expose);
        if (!Frame || Inside_) return false;
        // Handled here in full, so that its end is seen.
        Inside_ = true;
        InFrame_ = 0;
        Watched->event(Event);
        Inside_ = false;
        if (OnFrame) OnFrame(InFrame_);
        return true;
    }

private:
    QWidget* Top_;
    QWidget* Painted_;
    bool WatchesWindow_ = false;
    bool Inside_ = false;
    int InFrame_ = 0;
    long long Paints_ = 0;
};

// Prints the time from the process's start to its first frame that showed Painted on screen and
// the peak memory then, and leaves the event loop.
inline void ReportFirstFrame(QWidget* Top, QWidget* Painted)
{
    auto* Probe = new FrameProbe(Top, Painted);
    Probe->setParent(Top);
    Probe->OnFrame = [Top, Probe](int) {
        if (Probe->Paints() == 0 || Top->windowHandle() == nullptr || !Top->windowHandle()->isExposed()) return;
        const double Ms = MsSinceStarted();
        std::printf("first_frame_ms %.3f\nvmhwm_kb %ld\n", Ms, StatusKb("VmHWM"));
        std::fflush(stdout);
        Probe->OnFrame = nullptr;
        // Leaves the loop once this frame's handling has returned to it.
        QCoreApplication::exit(0);
    };
}

} // namespace labbench
