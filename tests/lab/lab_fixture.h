// SPDX-License-Identifier: MIT
#pragma once
// What the lab's tests share: scratch directories, files read and written whole, and the
// companion run as a user runs it.

#include <filesystem>
#include <string>
#include <vector>

namespace labtest {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it at the end of the test.
class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    std::string operator/(const std::string& Name) const { return (Path_ / Name).string(); }
    const fs::path& Path() const { return Path_; }

private:
    fs::path Path_;
};

std::string ReadBytes(const fs::path& Path);
void WriteBytes(const fs::path& Path, const std::string& Bytes);

struct ProgramResult {
    int ExitCode = -1;
    std::string Out;
    std::string Err;
};
// Runs the built zorvella-render with Args, no shell in between.
ProgramResult RunRender(const std::vector<std::string>& Args);
// Runs Program with Args the same way; standard output is kept in Out.
ProgramResult RunProgram(const std::string& Program, const std::vector<std::string>& Args);

// A PNG of the given size, 8-bit RGB, whose pixel data is empty: enough for a reader to refuse it
// by its size before any pixel.
std::string PngHeaderOnly(std::uint32_t Width, std::uint32_t Height);

} // namespace labtest
