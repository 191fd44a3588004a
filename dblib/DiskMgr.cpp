/*
 * Sends byte-range reads and writes either through the process-wide BlockCache or straight to the
 * transaction layer, chosen by each object's mode. File-scope state is shared by every DiskMgr: a
 * descriptor-to-path map for messages, the read-only switch, descriptors kept for a later Open,
 * and the path the last Open found missing. Messages are formatted into one shared buffer and
 * passed to installable hooks. The fatal path sets a pending flag that turns later writes into
 * no-ops, then ends the process. Open and Create register each descriptor with the transaction
 * layer and the path map, and Close undoes both.
 */
#include "dblib/DiskMgr.h"

#include "dblib/BlockCache.h"
#include "dblib/Transaction.h"
#include "platform/FileSystem.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace {

// Room for a message that names a file by its full path.
char g_message[4096 + 256];
IsamHook g_statusHook;
IsamHook g_errorHook;
IsamExitHandler g_exitHandler;
// Set by both fatal functions and cleared only by IsamClearFatal; while set, Write returns 0 and
// Create fails.
bool g_fatalPending = false;
int g_instances = 0;
bool g_readOnly = false;
// Filled by Open and Create, emptied by Close.
std::unordered_map<int, std::string> g_paths;   // descriptor -> path, while open
// The last Open found its path missing: the path and the spelling its look settled.
std::string g_missingPath;
// Meaningful only while g_missingPath is non-empty; Create reads it, and each Open or Create
// clears the path.
std::string g_missingSpelt;
// Descriptors kept for the next Open of their path (DiskMgr::KeepForOpen).
struct KeptOpen {
    int flags;
    int fd;
    std::string spelt;
};
// At most one entry per path; replacing an entry first closes the descriptor it held.
std::unordered_map<std::string, KeptOpen> g_kept;

void Format(const char* format, va_list args) {
    // vsnprintf cuts an overlong message to the buffer and always terminates it.
    std::vsnprintf(g_message, sizeof g_message, format, args);
}

}  // namespace

void IsamSetStatusHook(IsamHook hook) { g_statusHook = std::move(hook); }
// Returns the previous hook so a caller can put it back.
IsamHook IsamSetErrorHook(IsamHook hook) { return std::exchange(g_errorHook, std::move(hook)); }
IsamExitHandler IsamSetExitHandler(IsamExitHandler handler) {
    return std::exchange(g_exitHandler, std::move(handler));
}

void IsamStatus(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Format(format, args);
    va_end(args);
    if (g_statusHook) g_statusHook(g_message);
}

void IsamFatal(const char* format, ...) {
    g_fatalPending = true;
    va_list args;
    va_start(args, format);
    Format(format, args);
    va_end(args);
    if (g_errorHook) g_errorHook(g_message);
    // A handler may throw and leave the call with the pending flag still set; if it returns, _exit
    // ends the process without exit-time handlers.
    if (g_exitHandler) {
        g_exitHandler(1);
        _exit(1);
    }
    std::exit(1);
}

void IsamFatalAtExit(const char* format, ...) {
    g_fatalPending = true;
    va_list args;
    va_start(args, format);
    Format(format, args);
    va_end(args);
    // Flushing first puts earlier buffered output ahead of the message.
    std::fflush(nullptr);
    if (g_errorHook) g_errorHook(g_message);
    else std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, g_message);
    std::fflush(nullptr);
    // _exit keeps exit-time handlers from running a second time when this is called from one of
    // them.
    _exit(1);
}

bool IsamFatalPending() { return g_fatalPending; }
void IsamClearFatal() { g_fatalPending = false; }

DiskMgr::DiskMgr(int mode) : m_mode(mode) {
    ++g_instances;
    BlockCache::Acquire();
}

DiskMgr::~DiskMgr() {
    --g_instances;
    BlockCache::Release();
}

int DiskMgr::InstanceCount() { return g_instances; }

const std::string& DiskMgr::PathOf(int fd) {
    // A static empty string keeps the returned reference valid for descriptors not in the map.
    static const std::string none;
    auto it = g_paths.find(fd);
    return it == g_paths.end() ? none : it->second;
}

void DiskMgr::WriteFailed(int fd) {
    // A short write can leave errno at 0, which is reported as EIO.
    const int err = errno != 0 ? errno : EIO;
    IsamFatal("Cannot write %s: %s", PathOf(fd).c_str(), std::strerror(err));
}

void DiskMgr::SetReadOnly(bool on) { g_readOnly = on; }
bool DiskMgr::ReadOnly() { return g_readOnly; }

void DiskMgr::KeepForOpen(const std::string& path, int flags, int fd, const std::string& spelt) {
    DropKept(path);
    g_kept[path] = {flags, fd, spelt};
}

void DiskMgr::DropKept(const std::string& path, int fd) {
    auto it = g_kept.find(path);
    if (it == g_kept.end() || (fd >= 0 && it->second.fd != fd)) return;
    platform::CloseQuietly(it->second.fd);
    g_kept.erase(it);
}

int DiskMgr::Open(const std::string& path, int flags, int permission) {
    platform::Share share = platform::Share::DenyReadWrite;
    if (g_readOnly) {
        if (flags & O_CREAT) {
            errno = EROFS;
            return -1;
        }
        // For example, O_RDWR|O_TRUNC becomes O_RDONLY, and the kept-descriptor match below
        // compares these rewritten flags.
        flags = (flags & ~(O_ACCMODE | O_TRUNC)) | O_RDONLY;
        share = platform::Share::DenyNone;
    }
    std::string spelt;
    g_missingPath.clear();
    int fd = -1;
    // A kept descriptor is taken only on an exact flags match; otherwise it is closed and the file
    // is opened anew.
    if (auto it = g_kept.find(path); it != g_kept.end() && it->second.flags == flags) {
        fd = it->second.fd;
        spelt = std::move(it->second.spelt);
        g_kept.erase(it);
    } else {
        DropKept(path);
        fd = platform::OpenFile(path, flags, share, permission, spelt);
    }
    if (fd >= 0) {
        g_paths[fd] = path;
        dbtx::Opened(fd, spelt, (flags & O_ACCMODE) != O_RDONLY);
    } else if (errno == ENOENT && (flags & O_CREAT) == 0) {
        g_missingPath = path;
        g_missingSpelt = spelt;
    }
    return fd;
}

int DiskMgr::Create(const std::string& path, const void* content, int length, int permission, int& writeError) {
    writeError = 0;
    DropKept(path);
    // True only when no other Open or Create ran between the missing Open and this one, because
    // each of them clears g_missingPath.
    const bool settled = !g_missingPath.empty() && g_missingPath == path;
    g_missingPath.clear();
    if (g_readOnly) {
        errno = EROFS;
        return -1;
    }
    constexpr int flags = O_CREAT | O_TRUNC | O_RDWR;
    dbtx::SettleJournalEnd();
    constexpr platform::Share share = platform::Share::DenyReadWrite;
    std::string spelt = settled ? g_missingSpelt : std::string();
    const int fd = settled ? platform::OpenFileAsSpelt(spelt, flags, share, permission)
                           : platform::OpenFile(path, flags, share, permission, spelt);
    if (fd < 0) return -1;
    // With errno reset, a pending fatal or a short write that sets nothing yields writeError EIO.
    errno = 0;
    if (IsamFatalPending() || platform::WriteAt(fd, content, size_t(length), 0) != long(length)) {
        writeError = errno != 0 ? errno : EIO;
        platform::CloseQuietly(fd);
        // CloseQuietly may change errno, so the write's reason is restored.
        errno = writeError;
        return -1;
    }
    g_paths[fd] = path;
    dbtx::Opened(fd, spelt);
    return fd;
}

long DiskMgr::Read(int fd, void* buffer, int64_t offset, int length) {
    errno = 0;
    const long n = Cached() ? BlockCache::Instance()->Read(fd, buffer, offset, length)
                            : dbtx::ReadAt(fd, buffer, size_t(length), offset);
    // Any non-negative count, including a short read, clears the stored error.
    m_readError = n < 0 ? (errno != 0 ? errno : EIO) : 0;
    return n;
}

const uint8_t* DiskMgr::PeekCached(int fd, int64_t offset, int length) {
    errno = 0;
    long n = 0;
    const uint8_t* bytes = BlockCache::Instance()->Peek(fd, offset, length, n);
    m_readError = n < 0 ? (errno != 0 ? errno : EIO) : 0;
    return bytes;
}

long DiskMgr::Write(int fd, const void* buffer, int64_t offset, int length) {
    // After a fatal report, nothing reaches the file and the caller sees 0 bytes taken.
    if (IsamFatalPending()) return 0;
    if (g_readOnly) {
        errno = EROFS;
        return -1;
    }
    if (Cached()) return BlockCache::Instance()->Write(fd, buffer, offset, length);
    return dbtx::WriteAt(fd, buffer, size_t(length), offset);
}

int DiskMgr::Close(int fd) {
    // The cache forgets the descriptor while it is still open, before the transaction layer is
    // told and the file is closed.
    if (Cached()) BlockCache::Instance()->Forget(fd);
    g_paths.erase(fd);
    dbtx::Closing(fd);
    return platform::CloseFile(fd);
}
