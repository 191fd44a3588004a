/*
 * Temporary files and folders are marked as in use by an open-file-description read lock over the
 * whole file, and a later sweep deletes matching entries that no descriptor anywhere still locks.
 * HoldTemp sets the lock, Held probes for it from a fresh descriptor, and RemoveUnheldTemps
 * combines the probe with a directory listing.
 */
#include "platform/TempHold.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/FileSystem.h"

namespace platform {

namespace {

// A shared lock over the whole file: taken on a descriptor open for reading (a folder's too), and
// apart from the locks that the database's commits take on its folder.
struct flock WholeFile(short type) {
    // Value-initialised, so l_start and l_len are 0, which covers the whole file however long it
    // grows.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    return fl;
}

bool Held(int fd) {
    // Asking about a write lock reports any read lock from another open description, including one
    // this process holds through a different descriptor. A failed query also counts as held, so
    // the entry is kept.
    struct flock fl = WholeFile(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &fl) != 0 || fl.l_type != F_UNLCK;
}

}  // namespace

bool HoldTemp(int fd) {
    struct flock fl = WholeFile(F_RDLCK);
    return ::fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

void RemoveUnheldTemps(const std::string& folder, const std::function<bool(const std::string&)>& match) {
    // The sweep is best effort, so errno is saved here and put back at the end.
    const int err = errno;
    const std::string base = folder.empty() ? std::string(".") : folder;
    for (const std::string& name : ListDirectory(base)) {
        if (!match(name)) continue;
        const std::string path = base + "/" + name;
        // A symlink fails to open under O_NOFOLLOW and is skipped, as is any entry that cannot be
        // opened.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // An entry that is neither a folder nor a regular file is never removed; removal errors go
        // to ec and are ignored.
        if (::fstat(fd, &st) == 0 && !Held(fd)) {
            std::error_code ec;
            if (S_ISDIR(st.st_mode)) {
                std::filesystem::remove_all(path, ec);
            } else if (S_ISREG(st.st_mode)) {
                std::filesystem::remove(path, ec);
            }
        }
        ::close(fd);
    }
    errno = err;
}

bool NameBetween(const std::string& name, const std::string& prefix, const std::string& suffix) {
    // The name must be strictly longer than prefix and suffix together. With "tmp" and ".x",
    // "tmp.x" is rejected and "tmpA.x" accepted, so the two never overlap.
    return name.size() > prefix.size() + suffix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace platform
