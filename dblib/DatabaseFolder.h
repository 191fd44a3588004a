// The database folder made whole or not at all: its fifteen record files are made and stamped
// in a temporary folder beside it, synced, and the folder renamed to its name.
#pragma once

#include <string>

// Makes `folder` with every record file, empty and stamped with the version mark. A folder of
// that name made meanwhile by another program is taken as it is (the temporary one is
// removed). False, errno set, when the folder cannot be made; a failure the database library
// reports through its fatal path (to its error hook) ends the process as ever, and the
// temporary folder goes first. While it is made, the parent folder holds a shared lock; a
// program killed meanwhile leaves the temporary folder behind.
// With `failed`, the path at fault: a record file of the temporary folder that could not be
// made, stamped or synced, the temporary folder, or `folder`.
[[nodiscard]] bool MakeDatabaseFolder(const std::string& folder, std::string* failed = nullptr);

// Removes the temporary folders ("db50.new-XXXXXX") in `parent` left by programs killed before
// their rename, unless a live program is making one there. Returns how many were removed.
int RemoveAbandonedDatabaseFolders(const std::string& parent);

// Makes a temporary folder ("db50.new-XXXXXX") beside `folder`, held as MakeDatabaseFolder holds
// its own (a shared lock of the parent) until the descriptor returned is closed; -1 with errno
// set when it cannot be made. *path is its path.
[[nodiscard]] int MakeHeldDatabaseTemp(const std::string& folder, std::string* path);

// Syncs a file or folder by path (nothing when the transactions do not sync); false, errno
// set, when the sync failed.
[[nodiscard]] bool SyncDatabasePath(const std::string& path, bool folder);

// Commits that do not wait for the disk for the life of the object: the files of a folder that
// takes its name only once whole need no journal syncs of their own, one sync each at the end.
class UnsyncedCommits {
public:
    UnsyncedCommits();
    ~UnsyncedCommits();
    UnsyncedCommits(const UnsyncedCommits&) = delete;
    UnsyncedCommits& operator=(const UnsyncedCommits&) = delete;

private:
    bool m_was;
};

// Removes a folder and what it holds; errno is kept.
void RemoveDatabaseTemp(const std::string& path);
