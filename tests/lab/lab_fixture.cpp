// SPDX-License-Identifier: MIT
#include "lab_fixture.h"

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef ZORVELLA_RENDER_PROGRAM
#error "ZORVELLA_RENDER_PROGRAM is the built zorvella-render, from tests/lab/CMakeLists.txt"
#endif

// Gives the lab's tests temporary directories, whole-file access, child processes with their
// output captured, and a PNG built by hand. RunRender hands over to RunProgram, which sends the
// child's output to files in its own Scratch and reads them back before that directory goes. The
// child inherits this process's environment through environ.
extern char** environ;

namespace labtest {

Scratch::Scratch()
{
    std::string Template = (fs::temp_directory_path() / "zorvella-lab-test-XXXXXX").string();
    // mkdtemp writes the name it chose over the X's, hence the mutable string.
    if (mkdtemp(Template.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    Path_ = Template;
}

Scratch::~Scratch()
{
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    std::error_code Ignored;
    fs::remove_all(Path_, Ignored);
}

std::string ReadBytes(const fs::path& Path)
{
    std::ifstream In(Path, std::ios::binary);
    if (!In) throw std::runtime_error("cannot read " + Path.string());
    std::ostringstream Out;
    Out << In.rdbuf();
    return Out.str();
}

void WriteBytes(const fs::path& Path, const std::string& Bytes)
{
    std::ofstream Out(Path, std::ios::binary);
    Out << Bytes;
    if (!Out) throw std::runtime_error("cannot write " + Path.string());
}

ProgramResult RunRender(const std::vector<std::string>& Args)
{
    return RunProgram(ZORVELLA_RENDER_PROGRAM, Args);
}

ProgramResult RunProgram(const std::string& Program, const std::vector<std::string>& Args)
{
    Scratch Capture;
    const std::string ErrName = Capture / "stderr";
    const std::string OutName = Capture / "stdout";
    std::vector<std::string> All{Program};
    All.insert(All.end(), Args.begin(), Args.end());
    std::vector<char*> Argv;
    // The pointers lead into All's strings, so All must stay unchanged until the spawn.
    for (std::string& A : All) Argv.push_back(A.data());
    Argv.push_back(nullptr);
    posix_spawn_file_actions_t Actions;
    posix_spawn_file_actions_init(&Actions);
    posix_spawn_file_actions_addopen(&Actions, 0, "/dev/null", O_RDONLY, 0);
    // Files, not pipes: a child with much output cannot block while the parent waits for it.
    posix_spawn_file_actions_addopen(&Actions, 1, OutName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&Actions, 2, ErrName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t Pid = -1;
    // Returns an error number, and takes the program as a path without searching PATH.
    const int Failed = posix_spawn(&Pid, Argv[0], &Actions, nullptr, Argv.data(), environ);
    posix_spawn_file_actions_destroy(&Actions);
    if (Failed != 0) throw std::runtime_error("cannot start " + All[0]);
    int Status = 0;
    waitpid(Pid, &Status, 0);
    ProgramResult Result;
    // A child ended by signal 9 reports 137, as in a shell.
    Result.ExitCode = WIFEXITED(Status) ? WEXITSTATUS(Status) : 128 + WTERMSIG(Status);
    Result.Out = ReadBytes(OutName);
    Result.Err = ReadBytes(ErrName);
    return Result;
}

namespace {

std::uint32_t Crc32(const std::string& Bytes)
{
    std::uint32_t Crc = 0xFFFFFFFFu;
    for (const char Ch : Bytes) {
        Crc ^= static_cast<unsigned char>(Ch);
        // The subtraction turns the lowest bit into a mask of all ones or zeros.
        for (int Bit = 0; Bit < 8; ++Bit) Crc = (Crc >> 1) ^ (0xEDB88320u & (0u - (Crc & 1u)));
    }
    return ~Crc;
}

std::string BigEndian(std::uint32_t Value)
{
    return {static_cast<char>(Value >> 24), static_cast<char>(Value >> 16), static_cast<char>(Value >> 8), static_cast<char>(Value)};
}

} // namespace

std::string PngHeaderOnly(std::uint32_t Width, std::uint32_t Height)
{
    // The chunk's type is part of Body because the checksum covers it but not the length: 4 + 4 +
    // 5 = 13 data bytes. The explicit 5 keeps the zero bytes.
    const std::string Body = "IHDR" + BigEndian(Width) + BigEndian(Height) + std::string("\x08\x02\x00\x00\x00", 5);
    const std::string Data = "IDAT";
    const std::string End = "IEND";
    return std::string("\x89PNG\r\n\x1a\n", 8) + BigEndian(13) + Body + BigEndian(Crc32(Body)) + BigEndian(0) + Data +
           BigEndian(Crc32(Data)) + BigEndian(0) + End + BigEndian(Crc32(End));
}

} // namespace labtest
