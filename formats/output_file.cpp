// SPDX-License-Identifier: MIT
#include "formats/output_file.h"

#include "formats/standard_descriptors.h"
#include "formats/stop_signals.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <fcntl.h>
#include <limits.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// As the system counts them (ELOOP).
constexpr int MaxLinksFollowed = 40;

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

fs::path DirectoryOf(const fs::path& Path)
{
    const fs::path Directory = Path.parent_path();
    return Directory.empty() ? fs::path(".") : Directory;
}

// /proc/self/fd/N and the like are links the kernel resolves by itself, to pipes and open files
// as well: their text is no name to write beside.
bool IsProcessLink(const fs::path& Link)
{
    struct statfs Info;
    return statfs(DirectoryOf(Link).c_str(), &Info) == 0 && Info.f_type == PROC_SUPER_MAGIC;
}

// The writing side of a stream's FILE: each write waits until the descriptor can take a pipe's
// worth without blocking, or a stop signal comes, so that a reader that reads nothing cannot keep
// the program from stopping. The descriptor stays blocking (it may be shared with the shell), so
// no more than PIPE_BUF bytes go at once: a pipe that polls writable takes that much whole. All
// of Data is written or the write fails: stdio takes a short count for an error, and the count
// written so far is returned then with errno set (a -1 upsets glibc's large fwrite). A regular
// file (standard output redirected to one) never waits for a reader and is written plainly.
struct TStreamCookie {
    int Fd;
    bool MayBlock; // a pipe, a socket or a device
};

ssize_t WriteStream(void* Cookie, const char* Data, std::size_t Size)
{
    const int Fd = static_cast<TStreamCookie*>(Cookie)->Fd;
    const bool Watch = static_cast<TStreamCookie*>(Cookie)->MayBlock && StopSignalFd() >= 0;
    std::size_t Done = 0;
    while (Done < Size) {
        if (Watch) {
            if (StopSignal() != 0) {
                errno = EINTR;
                return static_cast<ssize_t>(Done);
            }
            pollfd Wait[2] = {{Fd, POLLOUT, 0}, {StopSignalFd(), POLLIN, 0}};
            if (poll(Wait, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return static_cast<ssize_t>(Done);
            }
            if (Wait[0].revents == 0) continue; // the signal: seen at the top
        }
        const std::size_t Chunk = Watch ? std::min<std::size_t>(Size - Done, PIPE_BUF) : Size - Done;
        const ssize_t Written = write(Fd, Data + Done, Chunk);
        if (Written < 0) {
            if (errno == EINTR && Watch) continue;
            return static_cast<ssize_t>(Done);
        }
        Done += static_cast<std::size_t>(Written);
    }
    return static_cast<ssize_t>(Done);
}

int CloseStream(void* Cookie)
{
    auto* Stream = static_cast<TStreamCookie*>(Cookie);
    const int Result = close(Stream->Fd);
    delete Stream;
    return Result;
}

std::FILE* OpenStreamFile(int Fd, bool MayBlock)
{
    auto* Cookie = new (std::nothrow) TStreamCookie{Fd, MayBlock};
    if (Cookie == nullptr) {
        errno = ENOMEM;
        return nullptr;
    }
    const cookie_io_functions_t Functions = {nullptr, &WriteStream, nullptr, &CloseStream};
    std::FILE* Stream = fopencookie(Cookie, "wb", Functions);
    if (Stream == nullptr) delete Cookie;
    return Stream;
}

} // namespace

TOutputFile::TOutputFile(std::string Label, std::string Name, bool StandardOutputAllowed) : FLabel(std::move(Label)), FName(std::move(Name))
{
    if (FName == "-" && StandardOutputAllowed) {
        if (StandardOutputWasClosed()) Fail("standard output is closed");
        const int Fd = fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        if (Fd < 0) Fail("standard output is closed");
        AdoptStream(Fd);
        return;
    }
    // The links are followed once, here; what they lead to is where the file is put in place.
    fs::path Path = FName;
    for (int Followed = 0;; ++Followed) {
        struct stat Info;
        if (lstat(Path.c_str(), &Info) != 0) {
            if (errno != ENOENT) Fail(SystemReason(errno));
            FTarget = Path;
            break;
        }
        if (S_ISLNK(Info.st_mode)) {
            if (IsProcessLink(Path)) {
                // Appending: an open file behind it has been written to, or is meant to be
                // added to (">>"); a pipe or a device has no end to seek.
                OpenStream(FName, O_APPEND);
                RefuseClosedStandardOutput();
                return;
            }
            if (Followed == MaxLinksFollowed) Fail(SystemReason(ELOOP));
            std::error_code Error;
            const fs::path Text = fs::read_symlink(Path, Error);
            if (Error) Fail(Error.message());
            Path = Text.is_absolute() ? Text : Path.parent_path() / Text;
            continue;
        }
        if (S_ISDIR(Info.st_mode)) Fail("it is a directory");
        if (S_ISREG(Info.st_mode)) {
            FTarget = Path;
            FTargetExisted = true;
            FTargetInode = Info.st_ino;
            FTargetDevice = Info.st_dev;
            break;
        }
        if (S_ISSOCK(Info.st_mode)) Fail("it is a socket");
        if (S_ISBLK(Info.st_mode)) Fail("it is a block device, which is not written over");
        OpenStream(Path, 0); // a character device or a pipe
        return;
    }
    try {
        OpenTemporary();
    } catch (...) {
        if (FDirectory >= 0) close(FDirectory);
        FDirectory = -1;
        throw;
    }
}

void TOutputFile::OpenTemporary()
{
    const std::string Name = FTarget.filename().string();
    if (Name.empty() || Name == "." || Name == "..") Fail("no file name");
    FDirectory = open(DirectoryOf(FTarget).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (FDirectory < 0) Fail(SystemReason(errno));
    FTargetName = Name;
    // A dot name beside the target: same file system, so the rename is atomic, and out of the way
    // of listings. The name is cut so that the suffix and the backup's still fit the limit.
    static constexpr char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string Temporary(1, '.');
    Temporary.append(Name, 0, 200).append(".XXXXXX");
    int Fd = -1;
    for (int Try = 0; Try < 100 && Fd < 0; ++Try) {
        unsigned char Random[6];
        if (getrandom(Random, sizeof Random, 0) != static_cast<ssize_t>(sizeof Random)) Fail(SystemReason(errno));
        for (std::size_t K = 0; K < sizeof Random; ++K)
            Temporary[Temporary.size() - sizeof Random + K] = Letters[Random[K] % (sizeof Letters - 1)];
        Fd = openat(FDirectory, Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (Fd < 0 && errno != EEXIST) Fail(SystemReason(errno));
    }
    if (Fd < 0) Fail(SystemReason(EEXIST));
    FTemporaryName = Temporary;
    FTemporary = DirectoryOf(FTarget) / Temporary;
    struct stat Info;
    if (fchmod(Fd, NewFileMode()) != 0 || fstat(Fd, &Info) != 0 || (FStream = fdopen(Fd, "wb")) == nullptr) {
        const int Error = errno;
        close(Fd);
        unlinkat(FDirectory, FTemporaryName.c_str(), 0);
        FTemporary.clear();
        FTemporaryName.clear();
        Fail(SystemReason(Error));
    }
    FInode = Info.st_ino;
    FDevice = Info.st_dev;
}

void TOutputFile::CheckDirectoryInPlace() const
{
    struct stat Held;
    struct stat Named;
    if (fstat(FDirectory, &Held) != 0 || stat(DirectoryOf(FTarget).c_str(), &Named) != 0 || Held.st_dev != Named.st_dev ||
        Held.st_ino != Named.st_ino)
        Fail("its directory " + Quoted(DirectoryOf(FTarget).string()) + " was moved or removed during the run");
}

void TOutputFile::RefuseClosedStandardOutput()
{
    struct stat Info;
    if (!StandardOutputWasClosed() || fstat(STDOUT_FILENO, &Info) != 0 || Info.st_dev != FDevice || Info.st_ino != FInode) return;
    std::fclose(FStream);
    FStream = nullptr;
    Fail("it is standard output, which is closed");
}

void TOutputFile::OpenStream(const fs::path& Path, int ExtraFlags)
{
    // Blocks on a pipe without a reader until one comes; a stop signal ends the wait (EINTR).
    const int Fd = open(Path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | ExtraFlags);
    if (Fd < 0) {
        ThrowIfStopped();
        Fail(SystemReason(errno));
    }
    AdoptStream(Fd);
}

void TOutputFile::AdoptStream(int Fd)
{
    struct stat Info;
    if (fstat(Fd, &Info) != 0 || (FStream = OpenStreamFile(Fd, !S_ISREG(Info.st_mode))) == nullptr) {
        const int Error = errno;
        close(Fd);
        Fail(SystemReason(Error));
    }
    FInode = Info.st_ino;
    FDevice = Info.st_dev;
    FCharacterDevice = S_ISCHR(Info.st_mode);
}

TOutputFile::~TOutputFile()
{
    if (FStream != nullptr) std::fclose(FStream);
    if (!FPlaced && !FTemporaryName.empty()) unlinkat(FDirectory, FTemporaryName.c_str(), 0);
    if (FDirectory >= 0) close(FDirectory);
}

void TOutputFile::Fail(const std::string& Reason) const
{
    throw EFileError("cannot write " + FLabel + " " + Quoted(FName) + ": " + Reason);
}

void TOutputFile::FailSystem(int Error) const
{
    // A write given up for a stop signal (EINTR) ends the run as the stop does.
    ThrowIfStopped();
    if (Error == EPIPE && !IsTemporary() && StopSignalsCaught()) throw EStopped(SIGPIPE);
    Fail(SystemReason(Error));
}

void TOutputFile::Write(const void* Data, std::size_t Size)
{
    if (FStream == nullptr) Fail("the file is already closed");
    if (std::fwrite(Data, 1, Size, FStream) != Size) {
        const int Error = errno;
        ThrowIfStopped();
        FailSystem(Error);
    }
}

void TOutputFile::Close()
{
    if (FStream == nullptr) return;
    // Without the fsync a crash soon after the rename could leave the target empty. A stream has
    // nothing to sync.
    const bool Flushed = std::fflush(FStream) == 0 && (!IsTemporary() || fsync(fileno(FStream)) == 0);
    const int Error = errno;
    const bool Closed = std::fclose(FStream) == 0;
    FStream = nullptr;
    if (!Flushed || !Closed) ThrowIfStopped();
    if (!Flushed) FailSystem(Error);
    if (!Closed) FailSystem(errno);
}
