// SPDX-License-Identifier: MIT
#pragma once
// SIGINT, SIGTERM and SIGHUP as requests to stop: caught, however often they come, and acted on
// where the program can still leave nothing behind.

#include <exception>
#include <signal.h>

// A run given up because of Signal; the program ends with 128 + Signal.
class EStopped : public std::exception {
public:
    explicit EStopped(int Signal) : FSignal(Signal) {}
    int Signal() const noexcept { return FSignal; }
    const char* what() const noexcept override { return "stopped by a signal"; }

private:
    int FSignal;
};

// Installs the handlers: they only note the first signal and wake StopSignalFd. No
// SA_RESETHAND, so a second signal is noted as well rather than killing outright; no
// SA_RESTART, so a blocking open or write returns EINTR. SIGPIPE is ignored: a write to a pipe
// whose reader has gone fails with EPIPE instead, and the run ends through the destructors that
// remove the temporaries (TOutputFile::FailSystem).
void CatchStopSignals();

// CatchStopSignals has been called: the program ends a run for a pipe's reader gone as if by
// SIGPIPE. A library caller without it gets the write's error instead.
bool StopSignalsCaught() noexcept;

// The signal that asked to stop, also one held back by TStopSignalsHeld; 0 when none came.
int StopSignal() noexcept;
// Throws EStopped when a signal asked to stop.
void ThrowIfStopped();
// Readable once a stop signal has come, for poll; -1 before CatchStopSignals.
int StopSignalFd() noexcept;

// Holds the stop signals back for its lifetime (they stay pending, StopSignal still sees them),
// so that nothing interrupts a step that must be finished or undone whole.
class TStopSignalsHeld {
public:
    TStopSignalsHeld();
    ~TStopSignalsHeld();
    TStopSignalsHeld(const TStopSignalsHeld&) = delete;
    TStopSignalsHeld& operator=(const TStopSignalsHeld&) = delete;

private:
    sigset_t FBefore;
};
