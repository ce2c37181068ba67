// SPDX-License-Identifier: MIT
// What the program does with the names it is given: links written through, devices and pipes
// written directly, regular files placed together or not at all, interrupts that leave nothing,
// start pictures judged on their stored samples. Each case names the exit status, the whole of
// standard error and every entry left in its directory.
#include "render_fixture.h"

#include <png.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <set>
#include <thread>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// "@" stands for the case's directory, "<stats>", "<png>" and "<from>" for what a plain run
// writes (see References).
// The fields in the order a case reads best; a few bytes of padding in a table of twenty.
struct TFileCase { // NOLINT(clang-analyzer-optin.performance.Padding)
    const char* Name;
    std::function<void(const fs::path&)> Prepare;
    std::vector<std::string> Args;
    // While the program runs: signals to send, a pipe to read or fill. Returns what it read.
    std::function<std::string(const fs::path&, TRunningRender&)> During;
    int ExitCode;
    std::string Err;
    std::string Out;
    std::map<std::string, std::string> Files;
    std::string Read = {}; // what During must have read
    int Tries = 1;
    TDescriptors Descriptors = {}; // "@" stands for the case's directory here too
};
void PrintTo(const TFileCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// The references are made with these same arguments, so a case built on them can be compared byte
// for byte. A case that changed the seed or the count could not use "<stats>" or "<png>".
const std::vector<std::string> PlainRun = {"--seed", "1", "--generations", "5000"};

std::vector<std::string> Plain(std::vector<std::string> More)
{
    std::vector<std::string> Args = PlainRun;
    Args.insert(Args.end(), More.begin(), More.end());
    return Args;
}

// The grid the start pictures show, and where the foreign pixels go.
TGrid StartGrid()
{
    return SeededGrid(5);
}
// The single pixel the foreign colour goes to. The expected messages spell it out as "column 5,
// row 9", so these numbers and those texts must change together.
constexpr int OddX = 5;
constexpr int OddY = 9;

// A PNG of StartGrid written sample by sample with libpng's own writer: Depth 8 or 16, indexed
// or RGB, with a gAMA chunk when Gamma is not 0; Change may alter a pixel's samples (0..65535
// for 16 bits) before writing.
void WriteStoredPng(const fs::path& Path, int Depth, bool Indexed, double Gamma,
                    const std::function<void(int, int, std::uint32_t*)>& Change = nullptr)
{
    const TGrid Grid = StartGrid();
    std::FILE* File = std::fopen(Path.c_str(), "wb");
    // An ASSERT leaves the function with a plain return, so a helper that uses one has to return
    // void.
    ASSERT_NE(File, nullptr);
    png_structp Png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop Info = png_create_info_struct(Png);
    png_init_io(Png, File);
    png_set_IHDR(Png, Info, GridSize, GridSize, Depth, Indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color Palette[StateCount];
    // The colours go in by state number, so the index written for a cell is its state.
    for (int S = 0; S < StateCount; ++S) Palette[S] = {ColourOfState(S)[0], ColourOfState(S)[1], ColourOfState(S)[2]};
    // The palette and the gamma have to be set before png_write_info, which writes out the chunks
    // that come ahead of the pixels. PNG allows a palette only up to 8 bits, so Indexed goes with
    // a Depth of 8.
    if (Indexed) png_set_PLTE(Png, Info, Palette, StateCount);
    if (Gamma != 0) png_set_gAMA(Png, Info, Gamma);
    png_write_info(Png, Info);
    const int Channels = Indexed ? 1 : 3;
    const int Bytes = Depth / 8;
    std::vector<png_byte> Row(static_cast<std::size_t>(GridSize * Channels * Bytes));
    for (int Y = 0; Y < GridSize; ++Y) {
        for (int X = 0; X < GridSize; ++X) {
            const std::int32_t S = Grid[Y][X];
            // For an indexed picture the first sample is the state and the other two are not
            // written. For RGB all three are replaced by the colour just below.
            std::uint32_t Samples[3] = {static_cast<std::uint32_t>(S), 0, 0};
            // Multiplying by 257 repeats the byte, which is how 8 bits become 16 exactly: 200
            // (0xC8) gives 51400 (0xC8C8), and 255 gives 65535.
            if (!Indexed)
                for (int K = 0; K < 3; ++K) Samples[K] = ColourOfState(S)[K] * (Depth == 16 ? 257u : 1u);
            // Runs after the samples are set, so Change needs to touch only the pixel it is after
            // and may leave the others alone.
            if (Change) Change(X, Y, Samples);
            for (int K = 0; K < Channels; ++K) {
                // A row is packed without gaps. In a 16-bit RGB row the green sample of column 5
                // is at (5 * 3 + 1) * 2 = byte 32.
                png_byte* At = &Row[(static_cast<std::size_t>(X) * Channels + K) * Bytes];
                // PNG stores 16-bit samples with the high byte first, whatever the machine's own
                // order: 0xC8C9 is written as C8, then C9.
                if (Bytes == 2) {
                    At[0] = static_cast<png_byte>(Samples[K] >> 8);
                    At[1] = static_cast<png_byte>(Samples[K] & 0xFF);
                } else {
                    At[0] = static_cast<png_byte>(Samples[K]);
                }
            }
        }
        png_write_row(Png, Row.data());
    }
    png_write_end(Png, Info);
    png_destroy_write_struct(&Png, &Info);
    std::fclose(File);
}

// A start picture as libpng writes it, cut to its first Keep bytes, then More appended.
void WriteCutPng(const fs::path& Path, std::size_t Keep, const std::string& More)
{
    WriteStoredPng(Path, 8, true, 0);
    std::string Bytes = ReadBytes(Path);
    ASSERT_LE(Keep, Bytes.size());
    Bytes.resize(Keep);
    WriteBytes(Path, Bytes + More);
}
// The signature and the header chunk: where the chunks after it begin.
constexpr std::size_t PngHeaderBytes = 8 + 25;
constexpr std::size_t PngEndBytes = 12; // the IEND chunk

// The reading end of a pipe that a case gives the program as its standard output, opened by
// Prepare (so that opening the writing end does not wait) and closed by During.
int HeldReader = -1;

void MakeHeldPipe(const fs::path& Dir)
{
    ASSERT_EQ(mkfifo((Dir / "pipe").c_str(), 0600), 0);
    HeldReader = open((Dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(HeldReader, 0);
}

// Reads until the program has written something, then goes, as "head -1" does.
std::string ReadSomeThenGo(const fs::path&, TRunningRender&)
{
    std::string Got;
    for (const auto Deadline = std::chrono::steady_clock::now() + 30s; Got.empty() && std::chrono::steady_clock::now() < Deadline;) {
        pollfd Wait = {HeldReader, POLLIN, 0};
        char Chunk[64];
        if (poll(&Wait, 1, 100) > 0)
            if (const ssize_t Length = read(HeldReader, Chunk, sizeof Chunk); Length > 0)
                Got.assign(Chunk, static_cast<std::size_t>(Length));
    }
    close(HeldReader);
    HeldReader = -1;
    return Got.empty() ? "nothing came" : "";
}

// Reads a pipe until its writer has come and gone, or the program has ended without one.
std::string DrainFifo(const fs::path& Path, TRunningRender& Run, const std::function<void()>& OnFirstData = nullptr)
{
    // Without O_NONBLOCK this open would wait for a writer, and would hang the test if the program
    // ended without opening the pipe.
    const int Fd = open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Fd < 0) return "cannot open the pipe";
    std::string Got;
    bool Seen = false;
    // Bounds the wait for a program that neither writes nor ends. What was read so far is
    // returned, and the comparison with the expected text decides.
    const auto Deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < Deadline) {
        pollfd Wait = {Fd, POLLIN, 0};
        // Silence for 100 ms is the moment to ask whether the program still runs; a slow one just
        // gets another round.
        if (poll(&Wait, 1, 100) == 0) {
            siginfo_t Ended = {};
            // WNOWAIT only looks and leaves the ended process to be collected later, so Finish can
            // still get its exit status. With WNOHANG a running process leaves si_pid at 0, which
            // is why Ended starts out zeroed.
            if (waitid(P_PID, static_cast<id_t>(Run.Pid()), &Ended, WEXITED | WNOHANG | WNOWAIT) != 0 || Ended.si_pid != 0) break;
            continue;
        }
        char Chunk[4096];
        const ssize_t Length = read(Fd, Chunk, sizeof Chunk);
        if (Length > 0) {
            // Called once, after the first read and before the next. A writer with more to say
            // than the pipe holds is stopped meanwhile, so the callback can change the directory
            // in the middle of the run.
            if (!Seen && OnFirstData) OnFirstData();
            Seen = true;
            // A length of 0 means the writer has closed its end, and the text is complete. EAGAIN
            // means only that nothing is there at the moment, so the loop goes on; another error
            // ends it.
            Got.append(Chunk, static_cast<std::size_t>(Length));
        } else if (Length == 0 || errno != EAGAIN) {
            break;
        }
    }
    close(Fd);
    return Got;
}

// Waits until the program has made its first temporary (the run is under way), then sends the
// signals a millisecond apart: two of one kind sent at once would arrive as one.
std::function<std::string(const fs::path&, TRunningRender&)> Signals(const std::vector<int>& Numbers)
{
    // Numbers is captured by value because the function returned is kept in the table and called
    // long after the list passed in is gone.
    return [Numbers](const fs::path& Dir, TRunningRender& Run) {
        const auto Deadline = std::chrono::steady_clock::now() + 30s;
        const auto HasTemporary = [&] {
            // A temporary is told by a leading dot in its own name, in the directory or below it.
            // No case prepares such a name, so the first one seen comes from the program.
            for (const auto& [Name, What] : Snapshot(Dir))
                if (fs::path(Name).filename().string().rfind('.', 0) == 0) return true;
            return false;
        };
        while (!HasTemporary() && std::chrono::steady_clock::now() < Deadline) std::this_thread::sleep_for(2ms);
        // A little more time, so the signals meet a run at work rather than one that has only just
        // made its file.
        std::this_thread::sleep_for(50ms);
        // The order counts: the expected status and message are those of the first signal, and the
        // second must not change them. SIGHUP then SIGINT still ends with 129 and "hung up".
        for (const int Number : Numbers) {
            kill(Run.Pid(), Number);
            std::this_thread::sleep_for(1ms);
        }
        return std::string();
    };
}

// Waits until the program holds the pipe open (it is then blocked reading it), then signals.
std::function<std::string(const fs::path&, TRunningRender&)> SignalWhileReading(const std::string& Pipe, int Number)
{
    return [Pipe, Number](const fs::path& Dir, TRunningRender& Run) {
        // Each open descriptor appears here as a link whose text is the path of the opened file.
        const fs::path Fds = "/proc/" + std::to_string(Run.Pid()) + "/fd";
        const auto HoldsPipe = [&] {
            // With an error code, a process that is gone or a descriptor closed between the
            // listing and the reading counts as no match, and the wait goes on.
            std::error_code Error;
            for (const auto& Entry : fs::directory_iterator(Fds, Error))
                if (fs::read_symlink(Entry.path(), Error) == Dir / Pipe) return true;
            return false;
        };
        for (const auto Deadline = std::chrono::steady_clock::now() + 30s; !HoldsPipe() && std::chrono::steady_clock::now() < Deadline;)
            std::this_thread::sleep_for(2ms);
        std::this_thread::sleep_for(50ms);
        // The cases that use this open no writing end, so the signal is what has to end the
        // program's wait for data.
        kill(Run.Pid(), Number);
        return std::string();
    };
}

// Holds the pipe open without reading until the program has filled it and so blocks writing,
// then interrupts it and keeps the pipe open until the program ends: a run that waits for the
// reader rather than for the signal is still there when the reader gives up.
std::string InterruptBlockedWriter(const fs::path& Dir, TRunningRender& Run)
{
    const int Reader = open((Dir / "pipe").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Reader < 0) return "cannot open the pipe";
    const int Capacity = fcntl(Reader, F_GETPIPE_SZ);
    const auto Full = [&] {
        int Queued = 0;
        return ioctl(Reader, FIONREAD, &Queued) == 0 && Queued + static_cast<int>(PIPE_BUF) > Capacity;
    };
    for (const auto Deadline = std::chrono::steady_clock::now() + 30s; !Full() && std::chrono::steady_clock::now() < Deadline;)
        std::this_thread::sleep_for(5ms);
    std::this_thread::sleep_for(100ms);
    kill(Run.Pid(), SIGINT);
    bool Ended = false;
    for (const auto Deadline = std::chrono::steady_clock::now() + 10s; !Ended && std::chrono::steady_clock::now() < Deadline;) {
        siginfo_t Info = {};
        Ended = waitid(P_PID, static_cast<id_t>(Run.Pid()), &Info, WEXITED | WNOHANG | WNOWAIT) == 0 && Info.si_pid != 0;
        if (!Ended) std::this_thread::sleep_for(5ms);
    }
    close(Reader);
    return Ended ? "" : "still writing 10 s after the interrupt";
}

// Waits until the program has made its temporary in D/d, then moves d to d.orig and interrupts.
std::string MoveDirectoryThenInterrupt(const fs::path& Dir, TRunningRender& Run)
{
    const auto HasTemporary = [&] {
        std::error_code Error;
        for (const auto& Entry : fs::directory_iterator(Dir / "d", Error))
            if (Entry.path().filename().string().rfind('.', 0) == 0) return true;
        return false;
    };
    for (const auto Deadline = std::chrono::steady_clock::now() + 30s; !HasTemporary() && std::chrono::steady_clock::now() < Deadline;)
        std::this_thread::sleep_for(2ms);
    fs::rename(Dir / "d", Dir / "d.orig");
    std::this_thread::sleep_for(50ms);
    kill(Run.Pid(), SIGINT);
    return std::string();
}

// Older files of the run's outputs, to be found again afterwards.
void OlderOutputs(const fs::path& Dir)
{
    // No older last.png is made, so a run that is interrupted must not leave one. These files and
    // OlderOutputFiles describe the same state and have to be changed together.
    fs::create_directory(Dir / "frames");
    WriteBytes(Dir / "frames" / "gen-000000.png", "an older frame");
    WriteBytes(Dir / "run.gif", "an older animation");
    WriteBytes(Dir / "run.csv", "older counts");
}

// What Snapshot must give when the older files are untouched, contents included: a frame, GIF or
// CSV replaced and not put back shows up as different.
const std::map<std::string, std::string> OlderOutputFiles = {{"frames", "dir"},
                                                             {"frames/gen-000000.png", "file:an older frame"},
                                                             {"run.gif", "file:an older animation"},
                                                             {"run.csv", "file:older counts"}};

// The count fits in a 32-bit int (at most 2147483647) and is far too large to finish during a
// test, so the run ends by its signals.
const std::vector<std::string> LongRun = {"--seed",   "1",     "--generations", "2000000000", "--every",   "100",   "--frames",
                                          "@/frames", "--gif", "@/run.gif",     "--stats",    "@/run.csv", "--png", "@/last.png"};

const TFileCase FileCases[] = {
    {"SymlinkToAFile",
     [](const fs::path& D) {
         WriteBytes(D / "target.csv", "older counts");
         // The link's text has no directory and so means the file next to the link. Afterwards the
         // link must still be one, with the counts in its target.
         fs::create_symlink("target.csv", D / "link.csv");
     },
     Plain({"--stats", "@/link.csv"}),
     nullptr,
     0,
     "",
     "",
     {{"link.csv", "link:target.csv"}, {"target.csv", "file:<stats>"}}},
    {"SymlinkToAMissingFile",
     [](const fs::path& D) { fs::create_symlink("missing.csv", D / "link.csv"); },
     Plain({"--stats", "@/link.csv"}),
     nullptr,
     0,
     "",
     "",
     {{"link.csv", "link:missing.csv"}, {"missing.csv", "file:<stats>"}}},
    // Each link's text is read from the link's own directory.
    {"ChainOfRelativeLinks",
     [](const fs::path& D) {
         fs::create_directory(D / "sub");
         WriteBytes(D / "real.png", "an older picture");
         // link.png leads to sub/inner.png, whose text "../real.png" counts from sub and so names
         // real.png in the case's directory. Read from the case's directory instead, it would
         // point one level too high.
         fs::create_symlink("sub/inner.png", D / "link.png");
         fs::create_symlink("../real.png", D / "sub" / "inner.png");
     },
     Plain({"--png", "@/link.png"}),
     nullptr,
     0,
     "",
     "",
     {{"link.png", "link:sub/inner.png"}, {"sub", "dir"}, {"sub/inner.png", "link:../real.png"}, {"real.png", "file:<png>"}}},
    {"DevNull", nullptr, Plain({"--png", "/dev/null", "--stats", "/dev/null", "--gif", "/dev/null"}), nullptr, 0, "", "", {}},
    {"FifoReadByAnotherProcess",
     [](const fs::path& D) { ASSERT_EQ(mkfifo((D / "pipe").c_str(), 0600), 0); },
     Plain({"--stats", "@/pipe"}),
     [](const fs::path& D, TRunningRender& Run) { return DrainFifo(D / "pipe", Run); },
     0,
     "",
     "",
     {{"pipe", "fifo"}},
     "<stats>"},
    {"DashIsStandardOutput", nullptr, Plain({"--png", "-"}), nullptr, 0, "", "<png>", {}},
    // The shape of /dev/stdout, made in the case's own directory.
    {"DevStdoutRedirectedToAFile",
     [](const fs::path& D) { fs::create_symlink("/proc/self/fd/1", D / "stdout"); },
     Plain({"--stats", "@/stdout"}),
     nullptr,
     0,
     "",
     "<stats>",
     {{"stdout", "link:/proc/self/fd/1"}}},
    {"DevFdOne",
     [](const fs::path& D) { fs::create_directory_symlink("/proc/self/fd", D / "fd"); },
     Plain({"--png", "@/fd/1"}),
     nullptr,
     0,
     "",
     "<png>",
     {{"fd", "link:/proc/self/fd"}}},
    // The --png target becomes a directory while the run waits on the pipe, which is read only
    // after that; the frames and the GIF, placed before the PNG, are taken back.
    {"AnOutputBecomesADirectory",
     [](const fs::path& D) {
         OlderOutputs(D);
         ASSERT_EQ(mkfifo((D / "pipe").c_str(), 0600), 0);
     },
     Plain({"--every", "1000", "--frames", "@/frames", "--gif", "@/run.gif", "--stats", "@/pipe", "--png", "@/new.png"}),
     [](const fs::path& D, TRunningRender& Run) { return DrainFifo(D / "pipe", Run, [&] { fs::create_directory(D / "new.png"); }); },
     2,
     "zorvella-render: cannot write --png '@/new.png': it became a directory during the run\n",
     "",
     {{"frames", "dir"},
      {"frames/gen-000000.png", "file:an older frame"},
      {"run.gif", "file:an older animation"},
      {"run.csv", "file:older counts"},
      {"pipe", "fifo"},
      {"new.png", "dir"}},
     "<stats>"},
    // The target's directory moved during the run: its temporary goes wherever the directory went.
    {"DirectoryMovedThenInterrupted",
     [](const fs::path& D) { fs::create_directory(D / "d"); },
     {"--seed", "1", "--generations", "2000000000", "--png", "@/d/out.png"},
     MoveDirectoryThenInterrupt,
     130,
     "zorvella-render: interrupted\n",
     "",
     {{"d.orig", "dir"}}},
    // Moved while the run waits on the pipe: nothing is placed in the moved directory either.
    {"DirectoryMovedBeforePlacing",
     [](const fs::path& D) {
         fs::create_directory(D / "d");
         WriteBytes(D / "d" / "out.png", "an older picture");
         ASSERT_EQ(mkfifo((D / "pipe").c_str(), 0600), 0);
     },
     Plain({"--stats", "@/pipe", "--png", "@/d/out.png"}),
     [](const fs::path& D, TRunningRender& Run) { return DrainFifo(D / "pipe", Run, [&] { fs::rename(D / "d", D / "d.orig"); }); },
     2,
     "zorvella-render: cannot write --png '@/d/out.png': its directory '@/d' was moved or removed during the run\n",
     "",
     {{"d.orig", "dir"}, {"d.orig/out.png", "file:an older picture"}, {"pipe", "fifo"}},
     "<stats>"},
    {"TwoInterrupts", OlderOutputs, LongRun, Signals({SIGINT, SIGINT}), 130, "zorvella-render: interrupted\n", "", OlderOutputFiles, "", 3},
    {"TwoTerminations", OlderOutputs, LongRun, Signals({SIGTERM, SIGTERM}), 143, "zorvella-render: terminated\n", "", OlderOutputFiles, "",
     3},
    {"HangUpThenInterrupt", OlderOutputs, LongRun, Signals({SIGHUP, SIGINT}), 129, "zorvella-render: hung up\n", "", OlderOutputFiles, "",
     3},
    // A reader that never reads: the interrupt ends the blocked write, not the reader's going.
    {"BlockedWriteInterrupted",
     [](const fs::path& D) { ASSERT_EQ(mkfifo((D / "pipe").c_str(), 0600), 0); },
     {"--seed", "1", "--size", "500x500", "--generations", "100000", "--gif", "@/pipe", "--png", "@/last.png"},
     InterruptBlockedWriter,
     130,
     "zorvella-render: interrupted\n",
     "",
     {{"pipe", "fifo"}}},
    {"BlockedStartInterrupted",
     [](const fs::path& D) { ASSERT_EQ(mkfifo((D / "start.fifo").c_str(), 0600), 0); },
     {"--from", "@/start.fifo", "--png", "@/last.png"},
     SignalWhileReading("start.fifo", SIGINT),
     130,
     "zorvella-render: interrupted\n",
     "",
     {{"start.fifo", "fifo"}}},
    {"BlockedStartTerminated",
     [](const fs::path& D) { ASSERT_EQ(mkfifo((D / "start.fifo").c_str(), 0600), 0); },
     {"--from", "@/start.fifo", "--png", "@/last.png"},
     SignalWhileReading("start.fifo", SIGTERM),
     143,
     "zorvella-render: terminated\n",
     "",
     {{"start.fifo", "fifo"}}},
    {"StartFromAPipe",
     [](const fs::path& D) { ASSERT_EQ(mkfifo((D / "start.fifo").c_str(), 0600), 0); },
     {"--from", "@/start.fifo", "--generations", "20", "--png", "@/last.png"},
     [](const fs::path& D, TRunningRender&) {
         const TScratch Source;
         WritePng(Source / "start.png", ImageOf(StartGrid()));
         const std::string Bytes = ReadBytes(Source / "start.png");
         int Fd = -1;
         for (const auto Deadline = std::chrono::steady_clock::now() + 30s; Fd < 0 && std::chrono::steady_clock::now() < Deadline;)
             if ((Fd = open((D / "start.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) std::this_thread::sleep_for(2ms);
         if (Fd < 0) return std::string("no reader");
         fcntl(Fd, F_SETFL, 0);
         const bool Whole = write(Fd, Bytes.data(), Bytes.size()) == static_cast<ssize_t>(Bytes.size());
         close(Fd);
         return std::string(Whole ? "" : "short write");
     },
     0,
     "",
     "",
     {{"start.fifo", "fifo"}, {"last.png", "file:<from>"}}},
    // Start pictures: their stored samples decide, whatever their gamma chunk says.
    {"StartWithGammaOne",
     [](const fs::path& D) { WriteStoredPng(D / "start.png", 8, false, 1.0); },
     {"--from", "@/start.png", "--generations", "20", "--png", "@/last.png"},
     nullptr,
     0,
     "",
     "",
     {{"start.png", "file:<start>"}, {"last.png", "file:<from>"}}},
    {"StartWithGammaOneAndAForeignPixel",
     [](const fs::path& D) {
         WriteStoredPng(D / "start.png", 8, false, 1.0, [](int X, int Y, std::uint32_t* RGB) {
             if (X != OddX || Y != OddY) return;
             RGB[0] = 255;
             RGB[1] = 150;
             RGB[2] = 79;
         });
     },
     {"--from", "@/start.png", "--generations", "20", "--png", "@/last.png"},
     nullptr,
     2,
     "zorvella-render: --from '@/start.png': the pixel at column 5, row 9 is #FF964F, not one of the five state colours\n",
     "",
     {{"start.png", "file:<start>"}}},
    {"StartOfSixteenBits",
     [](const fs::path& D) { WriteStoredPng(D / "start.png", 16, false, 0); },
     {"--from", "@/start.png", "--generations", "20", "--png", "@/last.png"},
     nullptr,
     0,
     "",
     "",
     {{"start.png", "file:<start>"}, {"last.png", "file:<from>"}}},
    {"StartOfSixteenBitsOffByOne",
     [](const fs::path& D) {
         WriteStoredPng(D / "start.png", 16, false, 0, [](int X, int Y, std::uint32_t* RGB) {
             if (X != OddX || Y != OddY) return;
             RGB[0] = 0xFFFF;
             RGB[1] = 0xC8C9;
             RGB[2] = 0x9696;
         });
     },
     {"--from", "@/start.png", "--generations", "20", "--png", "@/last.png"},
     nullptr,
     2,
     "zorvella-render: --from '@/start.png': the pixel at column 5, row 9 is #FFFFC8C99696, not one of the five state colours\n",
     "",
     {{"start.png", "file:<start>"}}},
    {"StartIndexedWithGamma",
     [](const fs::path& D) { WriteStoredPng(D / "start.png", 8, true, 0.8); },
     {"--from", "@/start.png", "--generations", "20", "--png", "@/last.png"},
     nullptr,
     0,
     "",
     "",
     {{"start.png", "file:<start>"}, {"last.png", "file:<from>"}}},
    // Standard output is one of the outputs like any other: the shell has made the file already.
    {"StandardOutputIsTheFileOfAnotherOutput",
     nullptr,
     Plain({"--png", "@/out.png", "--stats", "-"}),
     nullptr,
     2,
     "zorvella-render: --stats writes to standard output, which is the file of --png '@/out.png'\n",
     "",
     {{"out.png", "file:"}},
     "",
     1,
     {"", "@/out.png", {}}},
    {"StandardOutputIsTheFileOfALaterOutput",
     [](const fs::path& D) { WriteBytes(D / "run.csv", "older counts"); },
     Plain({"--png", "-", "--stats", "@/run.csv"}),
     nullptr,
     2,
     "zorvella-render: --png writes to standard output, which is the file of --stats '@/run.csv'\n",
     "",
     {{"run.csv", "file:"}},
     "",
     1,
     {"", "@/run.csv", {}}},
    // 44 bytes that declare a text chunk of 2 GiB: refused from its length, before it is read.
    {"StartDeclaringAHugeChunk",
     [](const fs::path& D) { WriteCutPng(D / "start.png", PngHeaderBytes, std::string("\x7F\xFF\xFF\xF0tEXtabc", 11)); },
     {"--from", "@/start.png", "--generations", "20", "--png", "@/last.png"},
     nullptr,
     2,
     "zorvella-render: --from '@/start.png' is a damaged PNG (chunk data is too large)\n",
     "",
     {{"start.png", "file:<start>"}}},
    {"StartWithoutItsEnd",
     [](const fs::path& D) {
         WriteStoredPng(D / "start.png", 8, true, 0);
         WriteCutPng(D / "start.png", fs::file_size(D / "start.png") - PngEndBytes, "");
     },
     {"--from", "@/start.png", "--generations", "20", "--png", "@/last.png"},
     nullptr,
     2,
     "zorvella-render: --from '@/start.png' is a damaged PNG (the file ends early)\n",
     "",
     {{"start.png", "file:<start>"}}},
    // Started with standard output closed: nothing else takes its number, and it is not written to.
    {"StandardOutputClosedAtStart",
     nullptr,
     Plain({"--png", "-"}),
     nullptr,
     2,
     "zorvella-render: cannot write --png '-': standard output is closed\n",
     "",
     {},
     "",
     1,
     {"", "", {1}}},
    {"HelpWithStandardOutputClosed",
     nullptr,
     {"--help"},
     nullptr,
     2,
     "zorvella-render: cannot write to standard output: it is closed\n",
     "",
     {},
     "",
     1,
     {"", "", {1}}},
    {"LinkToAClosedStandardOutput",
     [](const fs::path& D) { fs::create_symlink("/proc/self/fd/1", D / "stdout"); },
     Plain({"--gif", "@/stdout"}),
     nullptr,
     2,
     "zorvella-render: cannot write --gif '@/stdout': it is standard output, which is closed\n",
     "",
     {{"stdout", "link:/proc/self/fd/1"}},
     "",
     1,
     {"", "", {1}}},
    {"FilesWithStandardOutputClosed",
     nullptr,
     Plain({"--stats", "@/run.csv", "--png", "@/last.png"}),
     nullptr,
     0,
     "",
     "",
     {{"run.csv", "file:<stats>"}, {"last.png", "file:<png>"}},
     "",
     1,
     {"", "", {1}}},
    // "| head -1": the reader goes, and the run ends as if by SIGPIPE, quietly, its files removed.
    {"ReaderOfStandardOutputGoes",
     MakeHeldPipe,
     {"--seed", "1", "--generations", "2000000000", "--stats", "-", "--png", "@/last.png"},
     ReadSomeThenGo,
     141,
     "",
     "",
     {{"pipe", "fifo"}},
     "",
     1,
     {"", "@/pipe", {}}},
    {"StartFromStandardInput",
     [](const fs::path& D) { WritePng(D / "start.png", ImageOf(StartGrid())); },
     {"--from", "-", "--generations", "20", "--png", "@/last.png"},
     nullptr,
     0,
     "",
     "",
     {{"start.png", "file:<start>"}, {"last.png", "file:<from>"}},
     "",
     1,
     {"@/start.png", "", {}}},
    {"StartFromAClosedStandardInput",
     nullptr,
     {"--from", "-", "--generations", "20", "--png", "@/last.png"},
     nullptr,
     2,
     "zorvella-render: --from '-' cannot be read: standard input is closed\n",
     "",
     {},
     "",
     1,
     {"", "", {0}}},
    // A pseudo-terminal's master side is a terminal as isatty sees it.
    {"PictureToATerminal",
     nullptr,
     Plain({"--png", "-", "--stats", "@/run.csv"}),
     nullptr,
     2,
     "zorvella-render: --png '-' would put a picture's bytes on the terminal: redirect standard output to a file or a pipe\n",
     "",
     {},
     "",
     1,
     {"", "/dev/ptmx", {}}},
};

// The search goes on behind each value put in, so a value that contains its own token is not
// expanded again and the loop ends. With "@" standing for "/tmp/x", "@/run.csv" becomes
// "/tmp/x/run.csv". A token must not be empty, as it would match everywhere.
std::string Substituted(std::string Text, const std::map<std::string, std::string>& Tokens)
{
    for (const auto& [Token, Value] : Tokens)
        for (std::size_t At = Text.find(Token); At != std::string::npos; At = Text.find(Token, At + Value.size()))
            Text.replace(At, Token.size(), Value);
    return Text;
}

// The reference runs are made once before the first case, and every case is then compared with
// their bytes, so the expected contents are the program's own output under ordinary names.
class FileHandling : public ::testing::TestWithParam<TFileCase> {
protected:
    // What the plain runs write, made once with ordinary file names.
    static void SetUpTestSuite()
    {
        const TScratch Dir;
        ASSERT_EQ(RunRender(Plain({"--stats", Dir / "run.csv", "--png", Dir / "last.png"})).ExitCode, 0);
        WritePng(Dir / "start.png", ImageOf(StartGrid()));
        // The same start grid and the same 20 generations as the cases that expect "<from>";
        // changing one side means changing the other.
        ASSERT_EQ(RunRender({"--from", Dir / "start.png", "--generations", "20", "--png", Dir / "from.png"}).ExitCode, 0);
        // The contents are kept in memory because the scratch directory does not outlive this
        // function.
        References = {
            {"<stats>", ReadBytes(Dir / "run.csv")}, {"<png>", ReadBytes(Dir / "last.png")}, {"<from>", ReadBytes(Dir / "from.png")}};
    }
    // Static because GoogleTest makes a new object for each case while the references are shared
    // by all of them.
    static std::map<std::string, std::string> References;
};
std::map<std::string, std::string> FileHandling::References;

TEST_P(FileHandling, ExitStatusMessageAndTheFilesLeft)
{
    const TFileCase& Case = GetParam();
    for (int Try = 0; Try < Case.Tries; ++Try) {
        const TScratch Dir;
        if (Case.Prepare) Case.Prepare(Dir.Path());
        // The directory first: the pictures' bytes may hold an "@".
        const std::map<std::string, std::string> Here = {{"@", Dir.Path().string()}};
        std::map<std::string, std::string> Contents = References;
        if (fs::exists(Dir / "start.png")) Contents["<start>"] = ReadBytes(Dir / "start.png");
        const auto Expand = [&](const std::string& Text) { return Substituted(Substituted(Text, Here), Contents); };
        std::vector<std::string> Args;
        for (const std::string& Arg : Case.Args) Args.push_back(Substituted(Arg, Here));

        TDescriptors Descriptors = Case.Descriptors;
        Descriptors.In = Substituted(Descriptors.In, Here);
        Descriptors.Out = Substituted(Descriptors.Out, Here);
        TRunningRender Run(Args, Descriptors);
        const std::string Read = Case.During ? Case.During(Dir.Path(), Run) : "";
        const TProgramResult Result = Run.Finish();

        EXPECT_EQ(Result.ExitCode, Case.ExitCode) << "try " << Try;
        EXPECT_EQ(Result.Err, Substituted(Case.Err, Here)) << "try " << Try;
        EXPECT_TRUE(Result.Out == Expand(Case.Out)) << "try " << Try << ": standard output differs, " << Result.Out.size() << " bytes";
        EXPECT_TRUE(Read == Expand(Case.Read)) << "try " << Try << ": the reader got " << Read.size() << " bytes";
        std::map<std::string, std::string> Expected;
        for (const auto& [Name, What] : Case.Files) Expected[Name] = Expand(What);
        const std::map<std::string, std::string> Left = Snapshot(Dir.Path());
        EXPECT_TRUE(Left == Expected) << "try " << Try;
        for (const auto& [Name, What] : Left) {
            const auto Wanted = Expected.find(Name);
            if (Wanted == Expected.end())
                ADD_FAILURE() << "left behind: " << Name;
            else if (Wanted->second != What)
                ADD_FAILURE() << Name << " differs: " << What.substr(0, 40);
        }
        for (const auto& [Name, What] : Expected)
            if (Left.count(Name) == 0) ADD_FAILURE() << "missing: " << Name;
        struct stat Null;
        ASSERT_EQ(stat("/dev/null", &Null), 0);
        EXPECT_TRUE(S_ISCHR(Null.st_mode)) << "/dev/null is still the device";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FileHandling, ::testing::ValuesIn(FileCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

// Runs under an address-space limit (ulimit -v), through a shell: the run either fits, and
// writes its files with nothing else on standard error than Note, or is refused before it starts
// with the figures and leaves nothing. Never an allocation failure the program did not see
// coming, nor a library that ends the process with the temporaries left.
struct TLimitCase {
    const char* Name;
    int LimitKilobytes;
    std::vector<std::string> Args; // "@" stands for the case's directory
    std::set<std::string> Files;   // what a run that fits leaves
    std::string Note;              // what a run that fits says; "<processors>" as below
};
void PrintTo(const TLimitCase& Case, std::ostream* Out)
{
    *Out << Case.Name;
}

// Unused under AddressSanitizer, which skips the table below.
[[maybe_unused]] int ProcessorsAllowed()
{
    cpu_set_t Allowed;
    CPU_ZERO(&Allowed);
    return sched_getaffinity(0, sizeof Allowed, &Allowed) == 0 ? CPU_COUNT(&Allowed) : 1;
}

const TLimitCase LimitCases[] = {
    // Every output's buffers and every thread's stack counted; before, the check passed and the
    // GIF's buffers failed to allocate in a parallel region (std::terminate).
    {"GifAndPngOf4000Squared",
     360000,
     {"--seed", "1", "--size", "4000x4000", "--generations", "2", "--gif", "@/g.gif", "--png", "@/p.png"},
     {"g.gif", "p.png"},
     ""},
    // More threads than processors are cut down, and said so; before, OpenMP could not make them
    // and ended the process.
    {"ThreadsBeyondTheProcessors",
     1000000,
     {"--seed", "1", "--size", "2000x2000", "--threads", "1024", "--generations", "2", "--png", "@/out.png", "--stats", "@/s.csv"},
     {"out.png", "s.csv"},
     "zorvella-render: --threads 1024 is more than the <processors> this run may use: computing on <count>\n"},
};

class UnderALimit : public ::testing::TestWithParam<TLimitCase> {};

TEST_P(UnderALimit, FitsOrIsRefusedAndLeavesNoTemporary)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "an address-space limit and AddressSanitizer do not go together";
#else
    const TLimitCase& Case = GetParam();
    const TScratch Dir;
    std::string Command = "ulimit -v " + std::to_string(Case.LimitKilobytes) + " && exec '" + std::string(ZORVELLA_RENDER_PROGRAM) + "'";
    for (const std::string& Arg : Case.Args) Command += " '" + Substituted(Arg, {{"@", Dir.Path().string()}}) + "'";
    Command += " 2>&1 >/dev/null";
    std::FILE* Pipe = popen(Command.c_str(), "r");
    ASSERT_NE(Pipe, nullptr);
    std::string Err;
    char Buffer[512];
    for (std::size_t N; (N = std::fread(Buffer, 1, sizeof Buffer, Pipe)) > 0;) Err.append(Buffer, N);
    const int Status = pclose(Pipe);
    ASSERT_TRUE(WIFEXITED(Status)) << Status << " " << Err;
    std::set<std::string> Left;
    for (const auto& [Name, What] : Snapshot(Dir.Path())) Left.insert(Name);
    if (WEXITSTATUS(Status) == 2) {
        // A machine of many processors: their stacks do not fit.
        EXPECT_EQ(Err.rfind("zorvella-render: a ", 0), 0U) << Err;
        EXPECT_NE(Err.find(" MiB of memory, and "), std::string::npos) << Err;
        EXPECT_EQ(std::count(Err.begin(), Err.end(), '\n'), 1) << Err;
        EXPECT_TRUE(Left.empty());
        return;
    }
    EXPECT_EQ(WEXITSTATUS(Status), 0) << Err;
    const int Processors = ProcessorsAllowed();
    const std::string Count = std::to_string(Processors);
    EXPECT_EQ(Err,
              Substituted(Case.Note, {{"<processors>", Count + (Processors == 1 ? " processor" : " processors")}, {"<count>", Count}}));
    EXPECT_EQ(Left, Case.Files);
#endif
}

INSTANTIATE_TEST_SUITE_P(Cases, UnderALimit, ::testing::ValuesIn(LimitCases),
                         [](const auto& Info) { return std::string(Info.param.Name); });

} // namespace

namespace {

// Several runs at once writing the same three names: each succeeds, nothing of theirs is left
// beside the files, and the three files are the work of one run (the last to place them).
TEST(ConcurrentRuns, EachSucceedsAndTheFilesComeFromOneRun)
{
    constexpr int Runs = 12;
    constexpr int Rounds = 40;
    const auto ArgsFor = [](int Seed, const fs::path& Dir) {
        return std::vector<std::string>{"--seed", std::to_string(Seed), "--generations", "20",
                                        "--png",  Dir / "same.png",     "--stats",       Dir / "same.csv",
                                        "--rle",  Dir / "same.rle"};
    };
    std::vector<std::map<std::string, std::string>> Alone; // each seed's files, made alone
    for (int Seed = 1; Seed <= Runs; ++Seed) {
        const TScratch Dir;
        ASSERT_EQ(RunRender(ArgsFor(Seed, Dir.Path())).ExitCode, 0);
        Alone.push_back(Snapshot(Dir.Path()));
        ASSERT_EQ(Alone.back().size(), 3u);
    }
    for (int Round = 0; Round < Rounds; ++Round) {
        const TScratch Dir;
        std::vector<std::unique_ptr<TRunningRender>> Running;
        for (int Seed = 1; Seed <= Runs; ++Seed) Running.push_back(std::make_unique<TRunningRender>(ArgsFor(Seed, Dir.Path())));
        for (int Seed = 1; Seed <= Runs; ++Seed) {
            const TProgramResult Result = Running[static_cast<std::size_t>(Seed - 1)]->Finish();
            EXPECT_EQ(Result.ExitCode, 0) << "round " << Round << ", seed " << Seed;
            EXPECT_EQ(Result.Err, "") << "round " << Round << ", seed " << Seed;
        }
        const std::map<std::string, std::string> Left = Snapshot(Dir.Path());
        int FromSeed = 0;
        for (int Seed = 1; Seed <= Runs; ++Seed)
            if (Left == Alone[static_cast<std::size_t>(Seed - 1)]) FromSeed = Seed;
        if (FromSeed == 0) {
            std::string Names;
            for (const auto& [Name, What] : Left) Names += " " + Name;
            ADD_FAILURE() << "round " << Round << ": the files left are not one run's:" << Names;
        }
    }
}

} // namespace
