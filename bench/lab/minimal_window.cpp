// SPDX-License-Identifier: MIT
// The comparison point for the lab window's start and memory: an empty QMainWindow of the lab's
// size with one plain central widget, measured as bench_lab measures the lab (frame_probe.h).
// bench_lab start and bench_lab memory run it; by hand it prints its figures and exits.

#include "bench/lab/frame_probe.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication App(argc, argv);
    QMainWindow Window;
    auto* Central = new QWidget(&Window);
    Window.setCentralWidget(Central);
    Window.resize(1100, 780);
    labbench::ReportFirstFrame(&Window, Central);
    Window.show();
    return QApplication::exec();
}
