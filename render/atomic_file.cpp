// SPDX-License-Identifier: MIT
#include "render/atomic_file.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The mode a plain fopen would give a new file; mkstemp's own 0600 would make outputs private.
mode_t NewFileMode()
{
    const mode_t Mask = umask(0);
    umask(Mask);
    return static_cast<mode_t>(0666 & ~Mask);
}

std::string SystemReason(int Error)
{
    return std::strerror(Error);
}

} // namespace

TAtomicFile::TAtomicFile(std::string Label, std::filesystem::path Target) : FLabel(std::move(Label)), FTarget(std::move(Target))
{
    const std::string Name = FTarget.filename().string();
    if (Name.empty()) Fail("no file name");
    struct stat Existing;
    if (stat(FTarget.c_str(), &Existing) == 0) {
        if (S_ISDIR(Existing.st_mode)) Fail("it is a directory");
        if (!S_ISREG(Existing.st_mode)) Fail("it is not a regular file");
    }
    // A dot name beside the target: same file system, so the rename is atomic, and out of the way
    // of listings. The name is cut so that the suffix still fits the system's limit.
    std::filesystem::path Directory = FTarget.parent_path();
    if (Directory.empty()) Directory = ".";
    std::string Temporary(1, '.');
    Temporary.append(Name, 0, 200).append(".XXXXXX");
    std::string Template = (Directory / Temporary).string();
    const int Fd = mkostemp(Template.data(), O_CLOEXEC);
    if (Fd < 0) Fail(SystemReason(errno));
    FTemporary = Template;
    if (fchmod(Fd, NewFileMode()) != 0 || (FStream = fdopen(Fd, "wb")) == nullptr) {
        const int Error = errno;
        close(Fd);
        unlink(FTemporary.c_str());
        FTemporary.clear();
        Fail(SystemReason(Error));
    }
}

TAtomicFile::TAtomicFile(TAtomicFile&& Other) noexcept
    : FLabel(std::move(Other.FLabel)), FTarget(std::move(Other.FTarget)), FTemporary(std::exchange(Other.FTemporary, {})),
      FStream(std::exchange(Other.FStream, nullptr)), FCommitted(Other.FCommitted)
{
}

TAtomicFile::~TAtomicFile()
{
    if (FStream != nullptr) std::fclose(FStream);
    if (!FCommitted && !FTemporary.empty()) unlink(FTemporary.c_str());
}

void TAtomicFile::Fail(const std::string& Reason) const
{
    throw ERenderError("cannot write " + FLabel + " " + Quoted(FTarget.string()) + ": " + Reason);
}

void TAtomicFile::Write(const void* Data, std::size_t Size)
{
    if (FStream == nullptr) Fail("the file is already closed");
    if (std::fwrite(Data, 1, Size, FStream) != Size) Fail(SystemReason(errno));
}

void TAtomicFile::Close()
{
    if (FStream == nullptr) return;
    // Without the fsync a crash soon after the rename could leave the target empty.
    const bool Flushed = std::fflush(FStream) == 0 && fsync(fileno(FStream)) == 0;
    const int Error = errno;
    const bool Closed = std::fclose(FStream) == 0;
    FStream = nullptr;
    if (!Flushed) Fail(SystemReason(Error));
    if (!Closed) Fail(SystemReason(errno));
}

void TAtomicFile::Commit()
{
    if (FCommitted) return;
    Close();
    if (std::rename(FTemporary.c_str(), FTarget.c_str()) != 0) Fail(SystemReason(errno));
    FCommitted = true;
}
