// Folders whose files reach the disk together: while a DeferredSyncs of a folder lives, a file
// committed into it (AtomicFile) is renamed in place without a sync of its own nor of the folder,
// because the folder's owner syncs every file in it and the folder before any of them counts
// (a folder built beside another and swapped in whole, which a crash before then throws away).
// Process-wide; a folder is known by its identity on the disk, not by the spelling of its path.
#pragma once

#include <string>
#include <sys/types.h>

namespace platform {

class DeferredSyncs {
public:
    // Nothing is deferred when the folder cannot be looked at.
    explicit DeferredSyncs(const std::string& folder);
    ~DeferredSyncs();
    DeferredSyncs(const DeferredSyncs&) = delete;
    DeferredSyncs& operator=(const DeferredSyncs&) = delete;

private:
    dev_t device_ = 0;
    ino_t inode_ = 0;
    bool listed_ = false;
};

// Whether the syncs of files committed into the folder are deferred (a DeferredSyncs of it lives).
bool SyncsDeferredIn(const std::string& folder);

}  // namespace platform
