/*
 * Writes a replacement for a target file into a temporary file in the same folder and renames it
 * over the target only at Commit, so the target is either left as it was or replaced whole. A
 * process-wide set of temporaries not yet committed or abandoned is guarded by a mutex, and any
 * left in it are unlinked when the process ends through exit(). Open resolves the target, holds an
 * existing one open, creates the temporary, copies the permissions and optionally the old bytes.
 * Write and WriteAt fill it, and Commit or Abandon (also run by the destructor) ends it. An
 * existing target that is neither a directory nor a regular file is written in place, with temp_
 * left empty.
 */
#include "platform/AtomicFile.h"
#include "platform/DeferredSyncs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <set>
#include <vector>

#include "platform/TempHold.h"

namespace platform {
namespace {

// Temporary files not yet committed or removed: a process that ends through exit() removes them.
std::mutex g_tempMutex;
// The set is allocated and never deleted, so it is never destroyed and stays usable whenever
// RemoveLiveTemps runs at exit.
std::set<std::string>& LiveTemps() {
    static std::set<std::string>* temps = new std::set<std::string>;
    return *temps;
}

void RemoveLiveTemps() {
    std::lock_guard<std::mutex> g(g_tempMutex);
    for (const std::string& path : LiveTemps()) ::unlink(path.c_str());
    LiveTemps().clear();
}

void NoteTemp(const std::string& path) {
    static std::once_flag once;
    // The exit handler is registered only once, when the first temporary is noted.
    std::call_once(once, [] { std::atexit(RemoveLiveTemps); });
    std::lock_guard<std::mutex> g(g_tempMutex);
    LiveTemps().insert(path);
}

void ForgetTemp(const std::string& path) {
    std::lock_guard<std::mutex> g(g_tempMutex);
    LiveTemps().erase(path);
}

// Join("a", "b") and Join("a/", "b") both give "a/b"; an empty folder gives the bare name.
std::string Join(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Temporary files of the target left by runs that were cut off: ".<name>.<digits>.tmp" that no
// live process holds.
void RemoveLeftTemps(const std::string& target) {
    // For target "d/log.txt" the prefix is ".log.txt.", and ".log.txt.12345.tmp" yields unique
    // "12345" (the 4 is the length of ".tmp"), all digits, so it is removed when no live process
    // holds it.
    const std::string prefix = "." + BaseName(target) + ".";
    RemoveUnheldTemps(DirName(target), [&prefix](const std::string& name) {
        if (!NameBetween(name, prefix, ".tmp")) return false;
        const std::string unique = name.substr(prefix.size(), name.size() - prefix.size() - 4);
        return unique.find_first_not_of("0123456789") == std::string::npos;
    });
}

// A new file beside the target: ".<name>.<unique>.tmp", created exclusively with the usual mode
// and held while it is live.
int CreateTemp(const std::string& target, std::string* temp) {
    // Shared by every thread that creates a temporary; fetch_add gives each attempt its own value.
    static std::atomic<unsigned> counter{0};
    RemoveLeftTemps(target);
    const std::string dir = DirName(target);
    const std::string base = BaseName(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Mixes the process id, the counter and the time, cut to at most eight decimal digits, so
        // that names from other processes and earlier calls rarely clash.
        const unsigned long unique = static_cast<unsigned long>(::getpid()) * 1000003ul +
                                     counter.fetch_add(1) * 7919ul + static_cast<unsigned long>(std::time(nullptr));
        *temp = Join(dir, "." + base + "." + std::to_string(unique % 100000000ul) + ".tmp");
        // O_EXCL never opens an existing file, so a clash fails with EEXIST instead of writing
        // into another writer's temporary.
        const int fd = ::open(temp->c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) HoldTemp(fd);
        // Only a name clash leads to another attempt; any other failure returns -1 with errno from
        // open.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// Copies in 64 KiB chunks, resuming partial writes and retrying reads and writes interrupted by
// EINTR; a write of zero bytes is reported as EIO.
bool CopyAll(int from, int to) {
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::read(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (ssize_t done = 0; done < got;) {
            const ssize_t n = ::write(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                if (n == 0) errno = EIO;
                return false;
            }
            done += n;
        }
    }
}

}  // namespace

// True when another open holds a lock on the file that a denying open would conflict with.
bool HeldByAnother(const std::string& path) {
    // O_NONBLOCK keeps the open from waiting on a FIFO; a file that cannot be opened counts as not
    // held.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    // The zeroed start and length ask about the whole file; a failing fcntl counts as not held.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
    ::close(fd);
    return held;
}


AtomicFile::~AtomicFile() { Abandon(); }

// Keeps only the first error in error_, removes the temporary and releases the hold, then sets
// errno so that callers can return the result directly.
bool AtomicFile::Fail(int error) {
    if (error_ == 0) error_ = error;
    Abandon();
    errno = error;
    return false;
}

void AtomicFile::Release() {
    if (holdFd_ >= 0) CloseQuietly(holdFd_);
    holdFd_ = -1;
}

bool AtomicFile::Open(const std::string& path, Start start, Share share) {
    Abandon();
    error_ = 0;
    // Any earlier file is abandoned and its error cleared before the new target is resolved.
    target_ = ResolveCase(NormalizePath(path));
    struct stat st {};
    const bool exists = ::stat(target_.c_str(), &st) == 0;
    if (exists) {
        if (S_ISDIR(st.st_mode)) return Fail(EISDIR);
        if (!S_ISREG(st.st_mode)) {
            // A device or pipe cannot be replaced: it is written in place.
            const int flags = O_WRONLY | (start == Start::Empty ? O_TRUNC : O_APPEND);
            fd_ = OpenFile(target_, flags, share);
            return fd_ >= 0 || Fail(errno);
        }
        // A link is followed: the file it names is the one replaced.
        if (char* real = ::realpath(target_.c_str(), nullptr)) {
            target_ = real;
            std::free(real);
        }
        // The temporary and rename need only the folder's write permission, so a target that
        // cannot be written is refused here rather than replaced.
        if (::access(target_.c_str(), W_OK) != 0) return Fail(errno);
        // This descriptor is also the source when the old bytes are copied.
        holdFd_ = OpenFile(target_, O_RDONLY, share);
        if (holdFd_ < 0) return Fail(errno);
    }
    // A target that does not exist has no hold, and its temporary starts empty whatever Start is.
    fd_ = CreateTemp(target_, &temp_);
    if (fd_ < 0) {
        temp_.clear();
        return Fail(errno);
    }
    NoteTemp(temp_);
    if (exists) {
        ::fchmod(fd_, st.st_mode & 07777);  // the replacement keeps the old file's permissions
        // Reading starts from offset 0 of the held descriptor; a failure that left errno at 0 is
        // reported as EIO.
        if (start == Start::CopyOfOld && (::lseek(holdFd_, 0, SEEK_SET) != 0 || !CopyAll(holdFd_, fd_))) {
            return Fail(errno ? errno : EIO);
        }
    }
    return true;
}

bool AtomicFile::Write(const void* data, size_t length) {
    if (fd_ < 0) return Fail(EBADF);
    const char* in = static_cast<const char*>(data);
    for (size_t done = 0; done < length;) {
        const ssize_t n = ::write(fd_, in + done, length - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes is recorded as ENOSPC; the file stays open and a later Commit
            // fails with the recorded error.
            error_ = n == 0 ? ENOSPC : errno;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool AtomicFile::WriteAt(const void* data, size_t length, int64_t offset) {
    if (fd_ < 0) return Fail(EBADF);
    const long n = platform::WriteAt(fd_, data, length, offset);
    if (n != static_cast<long>(length)) {
        // A short write counts as failure: a negative result keeps errno, any other shortfall
        // becomes ENOSPC.
        error_ = n < 0 ? errno : ENOSPC;
        return false;
    }
    return true;
}

bool AtomicFile::Commit() {
    if (fd_ < 0) return Fail(EBADF);
    if (error_ != 0) return Fail(error_);
    if (temp_.empty()) {  // written in place
        const int fd = fd_;
        fd_ = -1;
        return CloseFile(fd) == 0 || Fail(errno);
    }
    // In a folder whose files reach the disk together, its owner syncs them all later.
    const bool synced = !SyncsDeferredIn(DirName(target_));
    // The data is synced before the rename so that the target's name never refers to bytes not yet
    // on disk.
    if (synced && ::fsync(fd_) != 0) return Fail(errno);
    const int fd = fd_;
    // fd_ is cleared before closing so that Fail's Abandon does not close it again.
    fd_ = -1;
    if (::close(fd) != 0) return Fail(errno);
    Release();
    if (HeldByAnother(target_)) return Fail(EACCES);
    // If the rename fails, Fail unlinks the temporary and the target is untouched.
    if (::rename(temp_.c_str(), target_.c_str()) != 0) return Fail(errno);
    // The temporary's name no longer exists, so it is forgotten and cleared; neither Abandon nor
    // the exit handler will unlink it.
    ForgetTemp(temp_);
    temp_.clear();
    // The new file is in place; a folder that did not reach the disk is still a failure.
    return !synced || SyncParentFolder(target_) || Fail(errno);
}

// Can be called repeatedly: after the first call fd_ is -1 and temp_ is empty, so later calls do
// nothing.
void AtomicFile::Abandon() {
    if (fd_ >= 0) {
        if (temp_.empty()) {
            CloseQuietly(fd_);
        } else {
            ::close(fd_);
        }
    }
    fd_ = -1;
    Release();
    if (!temp_.empty()) {
        ::unlink(temp_.c_str());
        ForgetTemp(temp_);
        temp_.clear();
    }
}

bool ReplaceFile(const std::string& from, const std::string& to) {
    const std::string source = ResolveCase(NormalizePath(from));
    const std::string target = ResolveCase(NormalizePath(to));
    // Either file held by another open refuses the rename with EACCES; a failed rename leaves
    // errno as rename set it.
    if (HeldByAnother(source) || HeldByAnother(target)) {
        errno = EACCES;
        return false;
    }
    if (::rename(source.c_str(), target.c_str()) != 0) return false;
    return SyncParentFolder(target);
}

}  // namespace platform
