// SPDX-License-Identifier: MIT
#include "render_fixture.h"

#include "automaton/frame.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts the program as a child process with its standard descriptors pointed at files, waits for
// it under a deadline and hands back its exit code and output; beside that, it steps the core in
// this process. FPid holds the child from a successful spawn until Finish has reaped it, and the
// destructor kills and reaps a child still held there. RunRender is the short way through:
// construct, then Finish at once.
extern char** environ;

TRunningRender::TRunningRender(const std::vector<std::string>& Args, const TDescriptors& Descriptors)
{
    std::vector<std::string> Argv = {ZORVELLA_RENDER_PROGRAM};
    Argv.insert(Argv.end(), Args.begin(), Args.end());
    // The pointers lead into the strings of Argv, so Argv must not change between here and the
    // spawn.
    std::vector<char*> Pointers;
    for (std::string& Arg : Argv) Pointers.push_back(Arg.data());
    Pointers.push_back(nullptr);

    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    const std::string In = Descriptors.In.empty() ? "/dev/null" : Descriptors.In;
    const std::string Out = Descriptors.Out.empty() ? std::string(FCapture / "stdout") : Descriptors.Out;
    const std::string Err = FCapture / "stderr";
    posix_spawn_file_actions_addopen(&Actions, 0, In.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&Actions, 1, Out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOCTTY, 0600);
    posix_spawn_file_actions_addopen(&Actions, 2, Err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // File actions run in the order they were added, so a descriptor in Closed is closed after the
    // opens above and stays closed.
    for (const int Fd : Descriptors.Closed) posix_spawn_file_actions_addclose(&Actions, Fd);
    pid_t Pid = -1;
    const int Error = posix_spawn(&Pid, Pointers[0], &Actions, nullptr, Pointers.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (Error != 0) throw std::runtime_error(std::string("cannot start zorvella-render: ") + std::strerror(Error));
    FPid = Pid;
}

TRunningRender::~TRunningRender()
{
    if (FPid > 0) {
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
}

TProgramResult TRunningRender::Finish(int TimeoutSeconds)
{
    TProgramResult Result;
    int Status = 0;
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(TimeoutSeconds);
    while (waitpid(FPid, &Status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > Deadline) {
            ADD_FAILURE() << "zorvella-render did not end within " << TimeoutSeconds << " s";
            kill(FPid, SIGKILL);
            waitpid(FPid, &Status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The child is reaped and its number may go to another process; -1 keeps the destructor from
    // killing that one.
    FPid = -1;
    // A child ended by SIGKILL, signal 9, gives 137.
    Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    Result.Out = ReadBytes(FCapture.Path() / "stdout");
    Result.Err = ReadBytes(FCapture.Path() / "stderr");
    return Result;
}

TProgramResult RunRender(const std::vector<std::string>& Args)
{
    return TRunningRender(Args).Finish();
}

TReference RunCore(const TGrid& Start, std::int32_t Threshold, bool Connect24, int Generations, TPass Pass)
{
    TReference Reference;
    const std::unique_ptr<TBitmap> Frame = MakeFrame();
    Reference.Generations.push_back(Start);
    for (int K = 0; K < Generations; ++K) {
        TGrid Next;
        // The pass is done with back() before push_back can move the grids.
        Pass(Reference.Generations.back(), Next, *Frame, Threshold, Connect24);
        Reference.Generations.push_back(Next);
    }
    return Reference;
}
