// SPDX-License-Identifier: MIT
#include "formats/background_task.h"

#include <utility>

// Runs pieces of work one at a time on a single lasting thread. FWork doubles as the busy flag:
// Start fills it under FMutex, Loop empties it when the piece is done, and Wait blocks until then
// and throws any error kept. The destructor lets a pending piece finish before it joins.
TBackgroundTask::~TBackgroundTask()
{
    if (!FThread.joinable()) return;
    {
        const std::lock_guard<std::mutex> Lock(FMutex);
        FStopping = true;
    }
    FChanged.notify_all();
    FThread.join();
}

void TBackgroundTask::Start(std::function<void()> Work)
{
    Wait();
    {
        const std::lock_guard<std::mutex> Lock(FMutex);
        FWork = std::move(Work);
    }
    if (!FThread.joinable()) FThread = std::thread(&TBackgroundTask::Loop, this);
    FChanged.notify_all();
}

void TBackgroundTask::Wait()
{
    std::unique_lock<std::mutex> Lock(FMutex);
    FChanged.wait(Lock, [this] { return !FWork; });
    if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
}

void TBackgroundTask::Loop()
{
    std::unique_lock<std::mutex> Lock(FMutex);
    for (;;) {
        FChanged.wait(Lock, [this] { return FStopping || FWork; });
        if (!FWork) return; // stopping, and nothing left to do
        // Unlocked while the piece runs, so that the destructor can set FStopping meanwhile.
        Lock.unlock();
        std::exception_ptr Error;
        try {
            FWork(); // FWork is only changed or cleared once it is done
        } catch (...) {
            Error = std::current_exception();
        }
        Lock.lock();
        FError = Error;
        FWork = nullptr;
        FChanged.notify_all();
    }
}
