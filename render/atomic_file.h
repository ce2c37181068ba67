// SPDX-License-Identifier: MIT
#pragma once
// An output file that appears whole or not at all: written to a temporary beside its target and
// renamed over the target only when complete, so that a failed or interrupted run leaves no
// half-written file and an older file of the same name intact.

#include "render/errors.h"

#include <cstdio>
#include <filesystem>
#include <string>

class TAtomicFile {
public:
    // Creates the temporary in the target's directory. Label names the output in messages
    // ("--png"). A target that is a directory, or exists as anything but a regular file (a device,
    // a pipe), is refused rather than replaced.
    TAtomicFile(std::string Label, std::filesystem::path Target);
    TAtomicFile(TAtomicFile&& Other) noexcept;
    TAtomicFile& operator=(TAtomicFile&&) = delete;
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;
    // Removes the temporary unless it was committed.
    ~TAtomicFile();

    // The temporary, open for writing until Close.
    std::FILE* Stream() const noexcept { return FStream; }
    // Writes the buffered data through to the disk and closes the temporary.
    void Close();
    // Renames the closed temporary over the target.
    void Commit();

    // Throws ERenderError: the output cannot be written, and why.
    [[noreturn]] void Fail(const std::string& Reason) const;
    // Writes Size bytes, or fails with the system's reason.
    void Write(const void* Data, std::size_t Size);

    const std::filesystem::path& Target() const noexcept { return FTarget; }
    const std::filesystem::path& TemporaryPath() const noexcept { return FTemporary; }

private:
    std::string FLabel;
    std::filesystem::path FTarget;
    std::filesystem::path FTemporary;
    std::FILE* FStream = nullptr;
    bool FCommitted = false;
};
