// SPDX-License-Identifier: MIT
#pragma once
// One piece of work at a time on a thread of its own, so that the run goes on computing while
// the piece is done: Start waits for the piece before it, Wait for the last, and both rethrow
// what that piece threw. The thread lives as long as the task, so that the OpenMP team it opens
// is made once and kept, not made again for every piece.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

class TBackgroundTask {
public:
    TBackgroundTask() = default;
    TBackgroundTask(const TBackgroundTask&) = delete;
    TBackgroundTask& operator=(const TBackgroundTask&) = delete;
    // Waits for the piece under way; what it threw is dropped.
    ~TBackgroundTask();

    void Start(std::function<void()> Work);
    void Wait();

private:
    void Loop();

    std::mutex FMutex;
    std::condition_variable FChanged;
    std::function<void()> FWork; // the piece waiting or under way, empty when idle
    std::exception_ptr FError;   // what the last piece threw, until Start or Wait passes it on
    bool FStopping = false;
    std::thread FThread; // started with the first piece
};

// The first exception thrown in an OpenMP region, kept to be thrown after it: one escaping a
// region's thread would end the process. Run catches what Work throws; Rethrow throws it.
class TFirstError {
public:
    template <class F>
    void Run(F&& Work) noexcept
    {
        try {
            Work();
        } catch (...) {
            const std::lock_guard<std::mutex> Lock(FMutex);
            if (!FError) FError = std::current_exception();
        }
    }
    void Rethrow()
    {
        if (FError) std::rethrow_exception(std::exchange(FError, nullptr));
    }

private:
    std::mutex FMutex;
    std::exception_ptr FError;
};
