// A database built anew beside the database folder and swapped in whole: the new folder
// ("db50.new-XXXXXX", held while it is filled) starts with the files of the old one that are
// kept, becomes the process's database folder while it is filled, and takes the old one's place
// only once every file in it is synced. Until then the old folder stays as it was; a run cut off
// leaves a temporary folder that the next program removes.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

class UnsyncedCommits;
namespace platform {
class DeferredSyncs;
}

class DatabaseRebuild {
public:
    DatabaseRebuild();
    ~DatabaseRebuild();
    DatabaseRebuild(const DatabaseRebuild&) = delete;
    DatabaseRebuild& operator=(const DatabaseRebuild&) = delete;

    // Makes the new folder beside `folder`, copies into it (synced) the files of `folder` for
    // whose names `keep` answers true, and makes it the database folder (SetDbDir). The old
    // folder's record files are held against other programs until the end. False with the
    // message ("Cannot write PATH: reason", "Cannot open PATH for writing: reason", or
    // InUseMessage of the folder) when that cannot be done.
    [[nodiscard]] bool Start(const std::string& folder, const std::function<bool(const std::string&)>& keep, std::string* error);
    bool Active() const { return held_ >= 0; }
    // The folder being filled.
    const std::string& Path() const { return temp_; }

    // Syncs every file of the new folder and the folder, puts it in the old one's place and
    // removes the old one; the database folder is `folder` again. False with the message when
    // that fails (the old folder then stays in place).
    [[nodiscard]] bool Commit(std::string* error);
    // Removes the new folder; the database folder is `folder` again, as it was.
    void Discard();

private:
    bool Fail(const std::string& path, std::string* error);

    void LetGoOfOld();

    std::string folder_;
    std::string temp_;
    int held_ = -1;
    std::vector<int> oldFiles_;   // the old folder's record files, kept from other programs
    // Commits in the new folder wait for no disk, nor do files written whole into it: every file
    // is synced once before it counts.
    std::unique_ptr<UnsyncedCommits> unsynced_;
    std::unique_ptr<platform::DeferredSyncs> deferred_;
};
