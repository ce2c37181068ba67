// SPDX-License-Identifier: MIT
#include "formats/stop_signals.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// Turns stop signals into a flag that code can ask for and a pipe that poll can wait on. The
// handler does no more than set the one and write to the other; StopSignal reads the flag first
// and then the pending set, which is how a signal blocked by TStopSignalsHeld is still seen.
constexpr int StopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t FirstSignal = 0;
int WakeRead = -1;
int WakeWrite = -1;
bool Caught = false;

void OnStopSignal(int Signal)
{
    // write may change errno, which the interrupted code may be about to read.
    const int SavedErrno = errno;
    if (FirstSignal == 0) FirstSignal = Signal;
    const char Byte = 1;
    [[maybe_unused]] const ssize_t Ignored = write(WakeWrite, &Byte, 1); // full: already awake
    errno = SavedErrno;
}

sigset_t StopSignalSet()
{
    sigset_t Set;
    sigemptyset(&Set);
    for (const int Signal : StopSignals) sigaddset(&Set, Signal);
    return Set;
}

} // namespace

void CatchStopSignals()
{
    // The pipe comes before the handlers that write to it, and a repeated call keeps the first
    // one. O_NONBLOCK keeps a full pipe from blocking the handler.
    if (WakeRead < 0) {
        int Ends[2];
        if (pipe2(Ends, O_CLOEXEC | O_NONBLOCK) == 0) {
            WakeRead = Ends[0];
            WakeWrite = Ends[1];
        }
    }
    struct sigaction Action = {};
    Action.sa_handler = &OnStopSignal;
    Action.sa_flags = 0;
    Action.sa_mask = StopSignalSet(); // one handler at a time
    for (const int Signal : StopSignals) sigaction(Signal, &Action, nullptr);
    struct sigaction Ignore = {};
    Ignore.sa_handler = SIG_IGN;
    sigemptyset(&Ignore.sa_mask);
    sigaction(SIGPIPE, &Ignore, nullptr);
    Caught = true;
}

bool StopSignalsCaught() noexcept
{
    return Caught;
}

int StopSignal() noexcept
{
    if (FirstSignal != 0) return FirstSignal;
    sigset_t Pending;
    if (sigpending(&Pending) != 0) return 0;
    for (const int Signal : StopSignals)
        if (sigismember(&Pending, Signal) == 1) return Signal;
    return 0;
}

void ThrowIfStopped()
{
    if (const int Signal = StopSignal()) throw EStopped(Signal);
}

int StopSignalFd() noexcept
{
    return WakeRead;
}

TStopSignalsHeld::TStopSignalsHeld()
{
    const sigset_t Set = StopSignalSet();
    pthread_sigmask(SIG_BLOCK, &Set, &FBefore);
}

TStopSignalsHeld::~TStopSignalsHeld()
{
    // Puts back the earlier mask instead of unblocking, so an inner holder's end leaves an outer
    // one's signals blocked.
    pthread_sigmask(SIG_SETMASK, &FBefore, nullptr);
}
