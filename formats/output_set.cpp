// SPDX-License-Identifier: MIT
#include "formats/output_set.h"

#include "formats/stop_signals.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A name to compare targets by: the directory's real path and the file name.
fs::path Identity(const fs::path& Target)
{
    std::error_code Error;
    const fs::path Directory = Target.parent_path().empty() ? fs::path(".") : Target.parent_path();
    fs::path Real = fs::canonical(Directory, Error);
    if (Error) Real = fs::absolute(Directory, Error).lexically_normal();
    return Real / Target.filename();
}

// One target on its way into place, and what it takes to undo it.
struct TPlacing {
    TOutputFile* Output;
    fs::path Backup;        // the older file's second name, when there was one
    bool MovedAway = false; // the older file was renamed to Backup, not linked
    bool Placed = false;    // the temporary has been renamed over the target
};

// Back to how things were: older files to their names, new files removed. Best effort: it runs
// after a failure and must not stop half-way.
void Undo(std::vector<TPlacing>& Steps) noexcept
{
    for (auto Step = Steps.rbegin(); Step != Steps.rend(); ++Step) {
        const char* Target = Step->Output->Target().c_str();
        if (!Step->Backup.empty() && (Step->Placed || Step->MovedAway)) {
            std::rename(Step->Backup.c_str(), Target);
        } else {
            if (!Step->Backup.empty()) unlink(Step->Backup.c_str());
            // The name is removed only while it still holds the file this run wrote.
            struct stat Info;
            if (Step->Placed && lstat(Target, &Info) == 0 && Info.st_ino == Step->Output->TemporaryInode() &&
                Info.st_dev == Step->Output->Device())
                unlink(Target);
        }
        if (Step->Placed) Step->Output->MarkPlaced(); // the temporary's name is gone either way
    }
}

void SyncDirectory(const fs::path& Directory)
{
    const int Fd = open(Directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0) throw EFileError("cannot sync " + Quoted(Directory.string()) + ": " + std::strerror(errno));
    const bool Synced = fsync(Fd) == 0;
    const int Error = errno;
    close(Fd);
    if (!Synced) throw EFileError("cannot sync " + Quoted(Directory.string()) + ": " + std::strerror(Error));
}

// Keeps the older file at Step.Target under a second name. A file system without hard links
// has it moved there instead, leaving the target missing until the new file comes.
void KeepOlderFile(TPlacing& Step)
{
    TOutputFile& Output = *Step.Output;
    struct stat Info;
    if (lstat(Output.Target().c_str(), &Info) != 0) {
        if (errno == ENOENT) return;
        Output.Fail(std::strerror(errno));
    }
    if (S_ISDIR(Info.st_mode)) Output.Fail("it became a directory during the run");
    if (!S_ISREG(Info.st_mode)) Output.Fail("it is no longer a regular file");
    const fs::path Backup = Output.Temporary().string() + ".old";
    if (link(Output.Target().c_str(), Backup.c_str()) == 0) {
        Step.Backup = Backup;
        return;
    }
    if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) Output.Fail(std::strerror(errno));
    if (std::rename(Output.Target().c_str(), Backup.c_str()) != 0) Output.Fail(std::strerror(errno));
    Step.Backup = Backup;
    Step.MovedAway = true;
}

} // namespace

TOutputSet::~TOutputSet() = default;

void TOutputSet::CheckDiffers(const TOutputFile& Output) const
{
    for (const auto& Other : FOutputs) {
        bool Same = false;
        if (Output.IsTemporary() && Other->IsTemporary())
            Same = Identity(Output.Target()) == Identity(Other->Target());
        else if (!Output.IsTemporary() && !Other->IsTemporary())
            Same = Output.Device() == Other->Device() && Output.TemporaryInode() == Other->TemporaryInode() && !Output.IsCharacterDevice();
        if (Same) {
            const std::string Both = Other->Label() == Output.Label() ? Output.Label() + " names the same file "
                                                                      : Other->Label() + " and " + Output.Label() + " name the same file ";
            throw EFileError(Both + Quoted(Other->Name()));
        }
    }
}

TOutputFile& TOutputSet::Add(const std::string& Label, const std::string& Name, bool StandardOutputAllowed)
{
    auto Output = std::make_unique<TOutputFile>(Label, Name, StandardOutputAllowed);
    CheckDiffers(*Output);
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

    const TStopSignalsHeld Held;
    ThrowIfStopped();
    std::vector<TPlacing> Steps;
    std::set<fs::path> Directories;
    // Latest added first: the frames, then the single outputs. Any order would do.
    for (auto Output = FOutputs.rbegin(); Output != FOutputs.rend(); ++Output)
        if ((*Output)->IsTemporary()) {
            Steps.push_back({Output->get(), {}, false, false});
            const fs::path& Target = (*Output)->Target();
            Directories.insert(Target.parent_path().empty() ? fs::path(".") : Target.parent_path());
        }
    try {
        for (TPlacing& Step : Steps) {
            KeepOlderFile(Step);
            if (std::rename(Step.Output->Temporary().c_str(), Step.Output->Target().c_str()) != 0) Step.Output->Fail(std::strerror(errno));
            Step.Placed = true;
        }
        // The renames on the disk before the backups go: a crash keeps the older files findable.
        for (const fs::path& Directory : Directories) SyncDirectory(Directory);
        ThrowIfStopped(); // the last moment at which a stop undoes the run
    } catch (...) {
        Undo(Steps);
        throw;
    }
    for (TPlacing& Step : Steps) {
        if (!Step.Backup.empty()) unlink(Step.Backup.c_str());
        Step.Output->MarkPlaced();
    }
}
