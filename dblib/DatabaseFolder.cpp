#include "dblib/DatabaseFolder.h"

#include "dblib/DbCheck.h"
#include "dblib/IsamMgr.h"
#include "dblib/RecordFile.h"
#include "dblib/RecordFiles.h"
#include "dblib/Transaction.h"
#include "platform/FileSystem.h"
#include "platform/WorkerThread.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

// Syncs a file or folder by path (nothing when the transactions do not sync).
bool SyncPath(const std::string& path, int flags) {
    if (!dbtx::Synced()) return true;
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

// Syncs the files side by side, so that the device sees their flushes together; false with
// errno set as by the first of them (in order) that cannot be synced, *first its number.
bool SyncPaths(const std::vector<std::string>& paths, size_t* first) {
    if (paths.empty()) return true;
    std::vector<int> errors(paths.size(), 0);
    auto sync = [&](size_t i) {
        errno = 0;
        if (!SyncPath(paths[i], O_RDONLY)) errors[i] = errno != 0 ? errno : EIO;
    };
    {
        std::vector<platform::WorkerThread> helpers(paths.size() - 1);
        for (size_t i = 1; i < paths.size(); ++i) helpers[i - 1].Start([&sync, i] { sync(i); });
        sync(0);
        for (platform::WorkerThread& t : helpers) t.Join();
    }
    for (size_t i = 0; i < errors.size(); ++i)
        if (errors[i] != 0) {
            *first = i;
            errno = errors[i];
            return false;
        }
    return true;
}

void RemoveFolder(const std::string& path) {
    const int err = errno;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    errno = err;
}

constexpr const char* kTempPrefix = "db50.new-";

// A descriptor that holds a folder's flock until it goes (none when the folder cannot be opened
// or the lock not taken).
class FolderLock {
public:
    FolderLock(const std::string& path, int operation)
        : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (fd_ >= 0 && ::flock(fd_, operation) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FolderLock() {
        if (fd_ >= 0) {
            const int err = errno;
            ::close(fd_);
            errno = err;
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Held() const { return fd_ >= 0; }

private:
    int fd_;
};

}  // namespace

UnsyncedCommits::UnsyncedCommits() : m_was(dbtx::Synced()) { dbtx::SetSynced(false); }
UnsyncedCommits::~UnsyncedCommits() { dbtx::SetSynced(m_was); }

bool SyncDatabasePath(const std::string& path, bool folder) {
    if (!dbtx::Synced()) return true;
    const int fd = ::open(path.c_str(), (folder ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0) return false;
    // EINVAL: a file system that cannot sync a folder.
    const bool ok = ::fsync(fd) == 0 || (folder && errno == EINVAL);
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

void RemoveDatabaseTemp(const std::string& path) { RemoveFolder(path); }

int MakeHeldDatabaseTemp(const std::string& folder, std::string* path) {
    const std::string parent = platform::DirName(folder).empty() ? std::string(".") : platform::DirName(folder);
    // The parent's shared lock, held for as long as the folder is being filled: no remover of
    // abandoned folders works meanwhile.
    const int held = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (held < 0) return -1;
    while (::flock(held, LOCK_SH) != 0) {
        if (errno == EINTR) continue;
        const int err = errno;
        ::close(held);
        errno = err;
        return -1;
    }
    *path = parent + "/" + kTempPrefix + "XXXXXX";
    if (!::mkdtemp(path->data())) {
        const int err = errno;
        ::close(held);
        errno = err;
        return -1;
    }
    return held;
}

int RemoveAbandonedDatabaseFolders(const std::string& parent) {
    const std::string dir = parent.empty() ? std::string(".") : parent;
    // Programs making a folder hold the parent's shared lock: with one of them at work, nothing
    // is removed now.
    FolderLock alone(dir, LOCK_EX | LOCK_NB);
    if (!alone.Held()) return 0;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return 0;
    std::vector<std::string> found;
    while (const dirent* e = ::readdir(d)) {
        if (std::strncmp(e->d_name, kTempPrefix, std::strlen(kTempPrefix)) == 0)
            found.push_back(dir + "/" + e->d_name);
    }
    ::closedir(d);
    int removed = 0;
    for (const std::string& path : found) {
        if (!platform::IsDirectory(path)) continue;
        RemoveFolder(path);
        ++removed;
    }
    return removed;
}

// Makes and stamps every record file in `temp`; false with errno set. A failure the library
// reports through its fatal path removes `temp` before the process ends.
bool MakeRecordFilesIn(const std::string& temp, std::string* failed) {
    IsamExitHandler previous;
    previous = IsamSetExitHandler([&temp, &previous](int code) {
        RemoveFolder(temp);
        if (previous) previous(code);
        std::exit(code);
    });
    bool made = true;
    int err = 0;
    {
        UnsyncedCommits unsynced;
        const platform::ExactNamesIn onlyOurs(temp);
        // One transaction for every file: the folder is whole or not at all by its rename.
        dbtx::ImplicitTransaction transaction(temp);
        for (int i = 0; made && i < kRecordFileCount; ++i) {
            const std::string base = temp + "/" + kRecordFileNames[i];
            errno = 0;
            std::unique_ptr<RecordFile> file = MakeRecordFileObject(i, base + ".dta", base + ".dtx", IsamMgr::kModeClose);
            // A file that cannot be made is named with its own reason, not the stamp's.
            if (!file || RecordFileOpenFailed(*file, failed, &err)) {
                made = false;
                if (!file) *failed = base + ".dta";
            } else if (StampDbVersionAt(base + ".dta") != 1) {
                made = false;
                *failed = base + ".dta";
            }
            if (!made && err == 0) err = errno != 0 ? errno : EIO;
        }
        if (made) transaction.Commit();
    }
    IsamSetExitHandler(std::move(previous));
    errno = err;
    return made;
}

bool MakeDatabaseFolder(const std::string& folder, std::string* failed) {
    std::string at;
    if (!failed) failed = &at;
    *failed = folder;
    const std::string parent = platform::DirName(folder);
    std::string temp = (parent.empty() ? std::string(".") : parent) + "/" + kTempPrefix + "XXXXXX";
    // Held until the folder has its name: the temporary one is not abandoned meanwhile.
    FolderLock making(parent.empty() ? std::string(".") : parent, LOCK_SH);
    if (!::mkdtemp(temp.data())) return false;
    // The syncs' threads start while the files are made.
    if (dbtx::Synced()) platform::PrestartWorkerThreads();
    bool made = MakeRecordFilesIn(temp, failed);
    if (made) {
        std::vector<std::string> files;
        for (int i = 0; i < kRecordFileCount; ++i)
            for (const char* extension : {".dta", ".dtx"}) files.push_back(temp + "/" + kRecordFileNames[i] + extension);
        size_t first = files.size();
        made = SyncPaths(files, &first);
        if (!made && first < files.size()) *failed = files[first];
    }
    if (!made) {
        if (errno == 0) errno = EIO;
        RemoveFolder(temp);
        return false;
    }
    if (!SyncPath(temp, O_RDONLY | O_DIRECTORY)) {
        *failed = temp;
        RemoveFolder(temp);
        return false;
    }
    *failed = folder;
    if (::rename(temp.c_str(), folder.c_str()) != 0) {
        // Another program made the folder first: its folder is the one to use.
        const int err = errno;
        RemoveFolder(temp);
        if ((err == ENOTEMPTY || err == EEXIST) && platform::IsDirectory(folder)) return true;
        errno = err;
        return false;
    }
    if (SyncPath(parent.empty() ? std::string(".") : parent, O_RDONLY | O_DIRECTORY)) return true;
    *failed = parent.empty() ? std::string(".") : parent;
    return false;
}
