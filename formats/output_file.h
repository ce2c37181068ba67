// SPDX-License-Identifier: MIT
#pragma once
// One output of a run, by the name the user gave it:
// - a regular file or a missing one (also at the end of symbolic links, followed once, here) is
//   written to a temporary beside it, which TOutputSet puts in place with the run's other files;
//   its directory is held open from the start and every name in it is made, renamed and removed
//   relative to that, so that a directory moved during the run keeps no temporary behind;
// - "-" (where allowed) is standard output, and a device, a pipe, /dev/stdout or /dev/fd/N is
//   written directly, as the run goes, and never renamed over;
// - a directory, a socket or a block device is refused.

#include "formats/errors.h"

#include <cstdio>
#include <filesystem>
#include <string>

#include <sys/types.h>

class TOutputFile {
public:
    // Label names the output in messages ("--png"). Opens the temporary or the stream; throws
    // EFileError when the output cannot be written.
    TOutputFile(std::string Label, std::string Name, bool StandardOutputAllowed);
    TOutputFile(const TOutputFile&) = delete;
    TOutputFile& operator=(const TOutputFile&) = delete;
    // Removes the temporary unless it was put in place.
    ~TOutputFile();

    // Open for writing until Close.
    std::FILE* Stream() const noexcept { return FStream; }
    // Writes Size bytes, or fails with the system's reason.
    void Write(const void* Data, std::size_t Size);
    // Writes everything through (to the disk, for a temporary) and closes.
    void Close();
    // Throws EFileError: the output cannot be written, and why.
    [[noreturn]] void Fail(const std::string& Reason) const;
    // The same with the system's reason for Error; on a stream whose reader has gone (EPIPE), in
    // a program that catches the stop signals, throws EStopped for SIGPIPE instead: the run ends
    // quietly, as a pipeline expects.
    [[noreturn]] void FailSystem(int Error) const;

    const std::string& Label() const noexcept { return FLabel; }
    const std::string& Name() const noexcept { return FName; }
    // A temporary waiting to be put in place at Target; false for a stream.
    bool IsTemporary() const noexcept { return !FTemporary.empty(); }
    // Where the temporary goes: the name given, or the end of its links. Empty for a stream.
    const std::filesystem::path& Target() const noexcept { return FTarget; }
    const std::filesystem::path& Temporary() const noexcept { return FTemporary; }
    // For a temporary: the directory of Target, held open (O_PATH), and the names in it of
    // Target and of the temporary. -1 and empty for a stream.
    int DirectoryFd() const noexcept { return FDirectory; }
    const std::string& TargetName() const noexcept { return FTargetName; }
    const std::string& TemporaryName() const noexcept { return FTemporaryName; }
    // Throws EFileError when the directory named in Target is no longer the one held open (it
    // was moved or removed during the run): nothing is placed where the user did not ask.
    void CheckDirectoryInPlace() const;
    // The temporary's file, to make sure a name still holds it before removing that name.
    ino_t TemporaryInode() const noexcept { return FInode; }
    dev_t Device() const noexcept { return FDevice; }
    // For a temporary: the file at Target when the run began, if there was one (Device and
    // inode), to compare it with the streams.
    bool TargetExisted() const noexcept { return FTargetExisted; }
    ino_t TargetInode() const noexcept { return FTargetInode; }
    dev_t TargetDevice() const noexcept { return FTargetDevice; }
    // A stream that is a character device (/dev/null, a terminal), which several outputs may share.
    bool IsCharacterDevice() const noexcept { return FCharacterDevice; }
    // Put in place by TOutputSet: the temporary's name no longer exists.
    void MarkPlaced() noexcept { FPlaced = true; }

private:
    void OpenTemporary();
    void OpenStream(const std::filesystem::path& Path, int ExtraFlags);
    // Writes to an open descriptor from now on, and notes what it is; closes it on failure.
    void AdoptStream(int Fd);
    // Throws when the stream opened is the standard output that was closed at start (and is
    // /dev/null now): what is written there would be lost without a word.
    void RefuseClosedStandardOutput();

    std::string FLabel;
    std::string FName;
    std::filesystem::path FTarget;
    std::filesystem::path FTemporary;
    int FDirectory = -1;
    std::string FTargetName;
    std::string FTemporaryName;
    std::FILE* FStream = nullptr;
    ino_t FInode = 0;
    dev_t FDevice = 0;
    bool FCharacterDevice = false;
    bool FTargetExisted = false;
    ino_t FTargetInode = 0;
    dev_t FTargetDevice = 0;
    bool FPlaced = false;
};
