/*
 * Builds a new database in a temporary folder beside the old one and then swaps the two. Start
 * holds every old record file exclusively and copies the files that `keep` accepts. It then points
 * the database directory at the temporary folder and turns off commit and file syncs. Commit
 * restores syncing, syncs each file and the folder, exchanges the two folders in one rename and
 * deletes the old copy. Fail and the destructor go through Discard, which removes the temporary
 * folder and points the database directory back at the original.
 */
#include "dblib/DatabaseRebuild.h"

#include "dblib/DatabaseFolder.h"
#include "dblib/DbCheck.h"
#include "dblib/DbDir.h"
#include "platform/DeferredSyncs.h"
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cstring>

namespace {

// Copies a file whole (synced with the rest at the end); false with errno set and *failed the
// path at fault.
bool CopyFile(const std::string& from, const std::string& to, std::string* failed) {
    *failed = from;
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    if (::fstat(in, &st) != 0) {
        const int err = errno;
        ::close(in);
        errno = err;
        return false;
    }
    // The copy keeps only the source's permission bits, and O_EXCL makes an existing target an
    // error rather than something to overwrite.
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
    bool ok = out >= 0;
    if (!ok) *failed = to;
    std::vector<char> buffer(1 << 16);
    int64_t offset = 0;
    while (ok) {
        // Each chunk is written at the offset it was read from, and the loop ends at the first
        // zero-length read.
        const long got = platform::ReadAt(in, buffer.data(), buffer.size(), offset);
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0) break;
        if (platform::WriteAt(out, buffer.data(), static_cast<size_t>(got), offset) != got) {
            // A short write that leaves errno unset is reported as ENOSPC.
            if (errno == 0) errno = ENOSPC;
            *failed = to;
            ok = false;
        }
        offset += got;
    }
    // errno is saved first because closing the descriptors may change it.
    const int err = errno;
    ::close(in);
    // A failed close of the target counts only when the copy had succeeded, so an earlier reason
    // is not replaced.
    if (out >= 0 && ::close(out) != 0 && ok) {
        *failed = to;
        return false;
    }
    errno = err;
    return ok;
}

bool IsRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsRecordFile(const std::string& name) {
    const size_t n = name.size();
    // The name needs at least one character before a case-insensitive ".dta" or ".dtx"; "APTS.DTA"
    // matches and ".dta" alone does not.
    return n > 4 && (::strcasecmp(name.c_str() + n - 4, ".dta") == 0 || ::strcasecmp(name.c_str() + n - 4, ".dtx") == 0);
}

}  // namespace

DatabaseRebuild::DatabaseRebuild() = default;
DatabaseRebuild::~DatabaseRebuild() { Discard(); }

bool DatabaseRebuild::Fail(const std::string& path, std::string* error) {
    *error = "Cannot write " + path + ": " + std::strerror(errno != 0 ? errno : EIO);
    Discard();
    return false;
}

bool DatabaseRebuild::Start(const std::string& folder, const std::function<bool(const std::string&)>& keep,
                            std::string* error) {
    Discard();
    folder_ = platform::NormalizePath(folder);
    held_ = MakeHeldDatabaseTemp(folder_, &temp_);
    if (held_ < 0) {
        // No temporary path exists on this failure, so the message names the pattern. temp_ is
        // cleared because the object stays inactive.
        temp_ = platform::DirName(folder_) + "/" + kDbDirName + ".new-XXXXXX";
        const std::string path = temp_;
        temp_.clear();
        return Fail(path, error);
    }
    for (const std::string& name : platform::ListDirectory(folder_)) {
        const std::string from = folder_ + "/" + name;
        if (!IsRegularFile(from)) continue;
        if (IsRecordFile(name)) {
            // Every old record file is held from here until Commit or Discard, whether or not
            // `keep` copies it.
            const int fd = platform::OpenFile(from, O_RDWR, platform::Share::DenyReadWrite);
            if (fd < 0) {
                // Held by another program is a refusal; any other reason is the file's failure.
                const int err = errno;
                const std::string message = OpenFailureMessage(from, err);
                Discard();
                *error = message;
                return false;
            }
            oldFiles_.push_back(fd);
        }
        if (!keep(name)) continue;
        std::string failed;
        if (!CopyFile(from, temp_ + "/" + name, &failed)) return Fail(failed, error);
    }
    SetDbDir(temp_);
    unsynced_ = std::make_unique<UnsyncedCommits>();
    deferred_ = std::make_unique<platform::DeferredSyncs>(temp_);
    return true;
}

bool DatabaseRebuild::Commit(std::string* error) {
    if (!Active()) return true;
    // Both objects are reset before the syncs, since SyncDatabasePath does nothing while commits
    // are unsynced.
    unsynced_.reset();
    deferred_.reset();
    for (const std::string& name : platform::ListDirectory(temp_)) {
        const std::string path = temp_ + "/" + name;
        if (IsRegularFile(path) && !SyncDatabasePath(path, false)) return Fail(path, error);
    }
    if (!SyncDatabasePath(temp_, true)) return Fail(temp_, error);
    // One step: the new folder under the old one's name, the old one under the new one's.
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, folder_.c_str(), RENAME_EXCHANGE) != 0) {
        return Fail(folder_, error);
    }
    const std::string parent = platform::DirName(folder_);
    const bool synced = SyncDatabasePath(parent.empty() ? std::string(".") : parent, true);
    // errno is saved before closing and removing files, which could change it.
    const int err = errno;
    LetGoOfOld();
    RemoveDatabaseTemp(temp_);   // the old database now
    ::close(held_);
    held_ = -1;
    temp_.clear();
    SetDbDir(folder_);
    if (!synced) {
        // The new database is in place; only its folder's entry may not have reached the disk.
        errno = err;
        *error = "Cannot write " + (parent.empty() ? std::string(".") : parent) + ": " + std::strerror(err);
        return false;
    }
    return true;
}

void DatabaseRebuild::LetGoOfOld() {
    for (int fd : oldFiles_) platform::CloseQuietly(fd);
    oldFiles_.clear();
}

void DatabaseRebuild::Discard() {
    unsynced_.reset();
    deferred_.reset();
    LetGoOfOld();
    // The old files are released even when nothing is active, so the destructor also closes
    // handles left by a failed Start.
    if (!Active()) return;
    RemoveDatabaseTemp(temp_);
    ::close(held_);
    held_ = -1;
    temp_.clear();
    SetDbDir(folder_);
}
