// SPDX-License-Identifier: MIT
// The progress line: its text, and the bytes the program writes to a terminal as its standard
// error, with escape sequences only where TERM names a terminal that knows them.
#include "render_fixture.h"

#include "render/progress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

TEST(ProgressLine, ShowsTheRateAndTheTimeLeft)
{
    const struct {
        std::int32_t Generation, Last;
        double Seconds;
        const char* Expected;
    } Cases[] = {
        {1200, 5000, 1.0, "generation 1200 of 5000 (24%), 1200/s, 0:04 left"},
        {3, 100, 2.0, "generation 3 of 100 (3%), 1.5/s, 1:05 left"},
        {1000, 100000, 1.0, "generation 1000 of 100000 (1%), 1000/s, 1:39 left"},
        {50, 2000000, 0.5, "generation 50 of 2000000 (0%), 100/s, 5:33:20 left"},
        {0, 100, 0.5, "generation 0 of 100 (0%)"},
    };
    for (const auto& Case : Cases) EXPECT_EQ(TProgress::Line(Case.Generation, Case.Last, Case.Seconds), Case.Expected);
}

struct TTerminalRun {
    int ExitCode = -1;
    std::string Bytes; // what the program wrote to the terminal
};

// Runs a long run with a pseudo-terminal as standard error and TERM as given (unset without
// one), interrupts it once two progress lines have been drawn, and returns what it wrote.
TTerminalRun RunOnTerminal(const std::optional<std::string>& Term)
{
    const int Master = posix_openpt(O_RDWR | O_NOCTTY);
    if (Master < 0 || grantpt(Master) != 0 || unlockpt(Master) != 0) throw std::runtime_error("no pseudo-terminal");
    const std::string SlaveName = ptsname(Master);
    // Held open here too, so that the terminal stays up until everything written has been read.
    const int Slave = open(SlaveName.c_str(), O_RDWR | O_NOCTTY);
    if (Slave < 0) throw std::runtime_error("cannot open " + SlaveName);
    const pid_t Pid = fork();
    if (Pid == 0) {
        const int Null = open("/dev/null", O_RDWR);
        dup2(Null, 0);
        dup2(Null, 1);
        dup2(Slave, 2);
        if (Term)
            setenv("TERM", Term->c_str(), 1);
        else
            unsetenv("TERM");
        execl(ZORVELLA_RENDER_PROGRAM, "zorvella-render", "--seed", "1", "--size", "1000x1000", "--threads", "1", "--generations",
              "2000000000", static_cast<char*>(nullptr));
        _exit(127);
    }
    TTerminalRun Result;
    bool Interrupted = false;
    const auto GiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        pollfd Ready{Master, POLLIN, 0};
        while (poll(&Ready, 1, 100) > 0) {
            char Buffer[4096];
            const ssize_t N = read(Master, Buffer, sizeof Buffer);
            if (N <= 0) break;
            Result.Bytes.append(Buffer, static_cast<std::size_t>(N));
        }
        int Status = 0;
        if (waitpid(Pid, &Status, WNOHANG) == Pid) {
            Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
            // Whatever it wrote last.
            while (poll(&Ready, 1, 0) > 0) {
                char Buffer[4096];
                const ssize_t N = read(Master, Buffer, sizeof Buffer);
                if (N <= 0) break;
                Result.Bytes.append(Buffer, static_cast<std::size_t>(N));
            }
            break;
        }
        const std::size_t First = Result.Bytes.find(" left");
        if (!Interrupted && First != std::string::npos && Result.Bytes.find(" left", First + 1) != std::string::npos) {
            kill(Pid, SIGINT);
            Interrupted = true;
        }
        if (std::chrono::steady_clock::now() > GiveUp) {
            kill(Pid, SIGKILL);
            waitpid(Pid, nullptr, 0);
            ADD_FAILURE() << "no progress line in time: '" << Result.Bytes << "'";
            break;
        }
    }
    close(Slave);
    close(Master);
    return Result;
}

TEST(ProgressOnATerminal, PlainWhereTheTerminalIsDumbOrUnnamed)
{
    for (const std::optional<std::string>& Term : {std::optional<std::string>("dumb"), std::optional<std::string>()}) {
        SCOPED_TRACE(Term ? "TERM=" + *Term : std::string("TERM unset"));
        const TTerminalRun Run = RunOnTerminal(Term);
        EXPECT_EQ(Run.ExitCode, 128 + SIGINT) << Run.Bytes;
        EXPECT_EQ(Run.Bytes.find('\033'), std::string::npos) << "an escape sequence in '" << Run.Bytes << "'";
        EXPECT_NE(Run.Bytes.find("\rgeneration "), std::string::npos) << Run.Bytes;
        EXPECT_NE(Run.Bytes.find("/s, "), std::string::npos) << Run.Bytes;
        // Erased with blanks before the program's last words.
        const std::size_t Line = Run.Bytes.rfind("\rgeneration ");
        const std::size_t Erased = Run.Bytes.find("     \r", Line);
        EXPECT_NE(Erased, std::string::npos) << Run.Bytes;
        EXPECT_EQ(Run.Bytes.find("generation", Erased), std::string::npos) << Run.Bytes;
    }
}

TEST(ProgressOnATerminal, ErasesWithAnEscapeWhereTheTerminalKnowsOne)
{
    const TTerminalRun Run = RunOnTerminal(std::string("xterm"));
    EXPECT_EQ(Run.ExitCode, 128 + SIGINT) << Run.Bytes;
    EXPECT_NE(Run.Bytes.find("\rgeneration "), std::string::npos) << Run.Bytes;
    EXPECT_NE(Run.Bytes.find(" left\033[K"), std::string::npos) << Run.Bytes;
    const std::size_t Erased = Run.Bytes.rfind("\r\033[K");
    ASSERT_NE(Erased, std::string::npos) << Run.Bytes;
    EXPECT_EQ(Run.Bytes.find("generation", Erased), std::string::npos) << Run.Bytes;
}

} // namespace
