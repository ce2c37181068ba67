// SPDX-License-Identifier: MIT
// Waits until a window manager runs on the X display and takes requests; exit status 1 when none
// does within the time given (10000 ms unless given). Usage: wait_for_window_manager [timeout-ms]
#include "x11_session.h"

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    const int TimeoutMs = argc > 1 ? std::atoi(argv[1]) : 10000;
    TX11Session X;
    if (X.WaitForWindowManager(TimeoutMs)) return 0;
    std::fprintf(stderr, "wait_for_window_manager: no window manager answered within %d ms\n", TimeoutMs);
    return 1;
}
