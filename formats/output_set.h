// SPDX-License-Identifier: MIT
#pragma once
// Every output of one run, put in place together or not at all.
//
// Streams (standard output, devices, pipes) are written as the run goes. Regular files are
// written to temporaries beside their targets; Place then, for each target, keeps its older
// file under a backup name beside it (a hard link, so the target never goes missing) and renames
// the temporary over it. If any step fails, or a stop signal comes before the end, the targets
// already placed get their older files back (the same files, byte for byte) or are removed when
// they had none, and the error is thrown. Only once all are placed are the backups removed.
// Place holds an advisory lock (flock) on each target's directory throughout, taken in one fixed
// order, so that runs placing files of the same names at once do so one after the other.
//
// If the machine stops in the middle of Place, each target holds either its older file or its
// whole new one, never a mix; beside it, in its directory, may remain the new file not yet
// placed (".NAME.XXXXXX") and the older file of a target already replaced (".NAME.XXXXXX.old").

#include "formats/output_file.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class TOutputSet {
public:
    TOutputSet() = default;
    TOutputSet(const TOutputSet&) = delete;
    TOutputSet& operator=(const TOutputSet&) = delete;
    // Without Place, every temporary is removed and the targets stay as they were.
    ~TOutputSet();

    // Opens an output (see TOutputFile). Throws EFileError when it cannot be written or when
    // it is the same file as an output added before.
    TOutputFile& Add(const std::string& Label, const std::string& Name, bool StandardOutputAllowed);
    // Closes every output, streams first, then puts the regular files in place together. Once.
    void Place();

private:
    // The output added before that is the same file as Output, if any; Place is set to Output's
    // place key when it is a temporary.
    const TOutputFile* Clash(const TOutputFile& Output, std::string& Place) const;

    std::vector<std::unique_ptr<TOutputFile>> FOutputs;
    // Looked up by key, so that thousands of frames cost no more each than the first.
    std::unordered_map<std::string, const TOutputFile*> FPlaces;      // temporaries by directory and name
    std::unordered_map<std::string, const TOutputFile*> FTargetFiles; // files that temporaries will replace
    std::unordered_map<std::string, const TOutputFile*> FStreamFiles; // streams that are not devices
    bool FPlaced = false;
};
