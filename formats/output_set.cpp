// SPDX-License-Identifier: MIT
#include "formats/output_set.h"

#include "formats/stop_signals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What outputs are compared by. Two temporaries clash when they go to one name in one
// directory (the directory by device and inode, so that links and ".." count as what they lead
// to); a stream clashes with a stream or a target that is the same file.
std::string FileKey(dev_t Device, ino_t Inode)
{
    return std::to_string(Device) + ":" + std::to_string(Inode);
}

std::string DirectoryKey(const TOutputFile& Output)
{
    struct stat Info;
    if (fstat(Output.DirectoryFd(), &Info) == 0) return FileKey(Info.st_dev, Info.st_ino);
    std::error_code Error;
    return fs::absolute(Output.Target().parent_path(), Error).lexically_normal().string();
}

std::string PlaceKey(const TOutputFile& Output)
{
    return DirectoryKey(Output) + "/" + Output.TargetName();
}

// One target on its way into place, and what it takes to undo it.
struct TPlacing {
    TOutputFile* Output;
    std::string Backup;     // the older file's second name in the directory, when there was one
    bool MovedAway = false; // the older file was renamed to Backup, not linked
    bool Placed = false;    // the temporary has been renamed over the target
};

// Back to how things were: older files to their names, new files removed. Best effort: it runs
// after a failure and must not stop half-way.
void Undo(std::vector<TPlacing>& Steps) noexcept
{
    for (auto Step = Steps.rbegin(); Step != Steps.rend(); ++Step) {
        const int Directory = Step->Output->DirectoryFd();
        const char* Target = Step->Output->TargetName().c_str();
        if (!Step->Backup.empty() && (Step->Placed || Step->MovedAway)) {
            renameat(Directory, Step->Backup.c_str(), Directory, Target);
        } else {
            if (!Step->Backup.empty()) unlinkat(Directory, Step->Backup.c_str(), 0);
            // The name is removed only while it still holds the file this run wrote.
            struct stat Info;
            if (Step->Placed && fstatat(Directory, Target, &Info, AT_SYMLINK_NOFOLLOW) == 0 &&
                Info.st_ino == Step->Output->TemporaryInode() && Info.st_dev == Step->Output->Device())
                unlinkat(Directory, Target, 0);
        }
        if (Step->Placed) Step->Output->MarkPlaced(); // the temporary's name is gone either way
    }
}

void SyncDirectory(const TOutputFile& Output)
{
    const std::string Name = Output.Target().parent_path().empty() ? std::string(".") : Output.Target().parent_path().string();
    const int Fd = openat(Output.DirectoryFd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0) throw EFileError("cannot sync " + Quoted(Name) + ": " + std::strerror(errno));
    const bool Synced = fsync(Fd) == 0;
    const int Error = errno;
    close(Fd);
    if (!Synced) throw EFileError("cannot sync " + Quoted(Name) + ": " + std::strerror(Error));
}

// An advisory lock on a target's directory (flock on the directory itself), held while the
// run's files are placed: runs writing the same names at once place them one run at a time, so
// each finds the names as a whole run left them, and the files left are all from one run. The
// wait for another run ends on a stop signal.
class TDirectoryLock {
public:
    explicit TDirectoryLock(const TOutputFile& Output) : FFd(openat(Output.DirectoryFd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        if (FFd < 0) Output.Fail(std::string("cannot lock its directory: ") + std::strerror(errno));
        while (flock(FFd, LOCK_EX | LOCK_NB) != 0) {
            const int Error = errno;
            if (Error != EWOULDBLOCK && Error != EINTR) {
                close(FFd);
                Output.Fail(std::string("cannot lock its directory: ") + std::strerror(Error));
            }
            if (StopSignalFd() >= 0) {
                pollfd Wait = {StopSignalFd(), POLLIN, 0};
                poll(&Wait, 1, 10);
            } else {
                usleep(10000);
            }
            if (StopSignal() != 0) {
                close(FFd);
                ThrowIfStopped();
            }
        }
    }
    TDirectoryLock(const TDirectoryLock&) = delete;
    TDirectoryLock& operator=(const TDirectoryLock&) = delete;
    ~TDirectoryLock() { close(FFd); } // the lock goes with the descriptor

private:
    int FFd;
};

// Keeps the older file at Step.Target under a second name. A file system without hard links
// has it moved there instead, leaving the target missing until the new file comes.
void KeepOlderFile(TPlacing& Step)
{
    TOutputFile& Output = *Step.Output;
    const int Directory = Output.DirectoryFd();
    const char* Target = Output.TargetName().c_str();
    struct stat Info;
    if (fstatat(Directory, Target, &Info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return;
        Output.Fail(std::strerror(errno));
    }
    if (S_ISDIR(Info.st_mode)) Output.Fail("it became a directory during the run");
    if (!S_ISREG(Info.st_mode)) Output.Fail("it is no longer a regular file");
    const std::string Backup = Output.TemporaryName() + ".old";
    if (linkat(Directory, Target, Directory, Backup.c_str(), 0) == 0) {
        Step.Backup = Backup;
        return;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) Output.Fail(std::strerror(errno));
    if (renameat(Directory, Target, Directory, Backup.c_str()) != 0) Output.Fail(std::strerror(errno));
    Step.Backup = Backup;
    Step.MovedAway = true;
}

} // namespace

TOutputSet::~TOutputSet() = default;

const TOutputFile* TOutputSet::Clash(const TOutputFile& Output, std::string& Place) const
{
    const auto Find = [](const std::unordered_map<std::string, const TOutputFile*>& Map, const std::string& Key) -> const TOutputFile* {
        const auto Found = Map.find(Key);
        return Found == Map.end() ? nullptr : Found->second;
    };
    if (Output.IsTemporary()) {
        Place = PlaceKey(Output);
        if (const TOutputFile* Other = Find(FPlaces, Place)) return Other;
        return Output.TargetExisted() ? Find(FStreamFiles, FileKey(Output.TargetDevice(), Output.TargetInode())) : nullptr;
    }
    if (Output.IsCharacterDevice()) return nullptr;
    const std::string Key = FileKey(Output.Device(), Output.TemporaryInode());
    if (const TOutputFile* Other = Find(FStreamFiles, Key)) return Other;
    return Find(FTargetFiles, Key);
}

TOutputFile& TOutputSet::Add(const std::string& Label, const std::string& Name, bool StandardOutputAllowed)
{
    auto Output = std::make_unique<TOutputFile>(Label, Name, StandardOutputAllowed);
    std::string Place;
    if (const TOutputFile* Other = Clash(*Output, Place)) {
        // Standard output is named by what it is: the user may not see that it is that file.
        const bool OutputIsStandard = !Output->IsTemporary() && Output->Name() == "-" && StandardOutputAllowed;
        if (OutputIsStandard || (!Other->IsTemporary() && Other->Name() == "-"))
            throw EFileError(OutputIsStandard
                                 ? Label + " writes to standard output, which is the file of " + Other->Label() + " " +
                                       Quoted(Other->Name())
                                 : Other->Label() + " writes to standard output, which is the file of " + Label + " " + Quoted(Name));
        throw EFileError(
            (Other->Label() == Label ? Label + " names the same file " : Other->Label() + " and " + Label + " name the same file ") +
            Quoted(Other->Name()));
    }
    const TOutputFile* Added = Output.get();
    if (Added->IsTemporary()) {
        FPlaces.emplace(Place, Added);
        if (Added->TargetExisted()) FTargetFiles.emplace(FileKey(Added->TargetDevice(), Added->TargetInode()), Added);
    } else if (!Added->IsCharacterDevice()) {
        FStreamFiles.emplace(FileKey(Added->Device(), Added->TemporaryInode()), Added);
    }
    FOutputs.push_back(std::move(Output));
    return *FOutputs.back();
}

void TOutputSet::Place()
{
    if (FPlaced) return;
    FPlaced = true;
    // Everything written out first, so that any write error shows before a single file is
    // replaced; a stream cannot be taken back, so it is done before the files.
    for (const auto& Output : FOutputs)
        if (!Output->IsTemporary()) Output->Close();
    for (const auto& Output : FOutputs)
        if (Output->IsTemporary()) Output->Close();

    std::vector<TPlacing> Steps;
    std::map<std::string, const TOutputFile*> Directories; // one output for each directory
    // Latest added first: the frames, then the single outputs. Any order would do.
    for (auto Output = FOutputs.rbegin(); Output != FOutputs.rend(); ++Output)
        if ((*Output)->IsTemporary()) {
            Steps.push_back({Output->get(), {}, false, false});
            Directories.emplace(DirectoryKey(**Output), Output->get());
        }
    // Locked in the order of their keys, the same in every run, so two runs cannot each hold a
    // lock the other waits for.
    std::vector<std::unique_ptr<TDirectoryLock>> Locks;
    for (const auto& [Key, Output] : Directories) Locks.push_back(std::make_unique<TDirectoryLock>(*Output));

    const TStopSignalsHeld Held;
    ThrowIfStopped();
    try {
        for (const TPlacing& Step : Steps) Step.Output->CheckDirectoryInPlace();
        for (TPlacing& Step : Steps) {
            KeepOlderFile(Step);
            const int Directory = Step.Output->DirectoryFd();
            if (renameat(Directory, Step.Output->TemporaryName().c_str(), Directory, Step.Output->TargetName().c_str()) != 0)
                Step.Output->Fail(std::strerror(errno));
            Step.Placed = true;
        }
        // The renames on the disk before the backups go: a crash keeps the older files findable.
        for (const auto& [Key, Output] : Directories) SyncDirectory(*Output);
        ThrowIfStopped(); // the last moment at which a stop undoes the run
    } catch (...) {
        Undo(Steps);
        throw;
    }
    for (TPlacing& Step : Steps) {
        if (!Step.Backup.empty()) unlinkat(Step.Output->DirectoryFd(), Step.Backup.c_str(), 0);
        Step.Output->MarkPlaced();
    }
}
