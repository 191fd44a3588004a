// Byte-range file access with an optional process-wide block cache, and the library's
// message hooks and fatal-error path shared by every layer of the database engine.
#pragma once

#include "dblib/Transaction.h"

#include <cstdint>
#include <functional>
#include <string>

// ---- Library messages ----------------------------------------------------------------
// Every report is formatted into one 128-byte message buffer (cut to 127 characters).

using IsamHook = std::function<void(const char* text)>;
using IsamExitHandler = std::function<void(int code)>;

// Receives progress texts (index rebuilds). None by default: texts are dropped.
void IsamSetStatusHook(IsamHook hook);
// Receives fatal texts before the process ends. None by default. Returns the hook it replaces.
IsamHook IsamSetErrorHook(IsamHook hook);
// Replaces the final step of the fatal path (std::exit of the code by default). A handler may
// throw to leave the failing call; if it returns, the process ends with _Exit. Returns the
// handler it replaces.
IsamExitHandler IsamSetExitHandler(IsamExitHandler handler);

// Formats a status text and passes it to the status hook.
void IsamStatus(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats a fatal text, passes it to the error hook and ends the process with exit code 1.
// From the first fatal report on, the library writes nothing more to any file.
[[noreturn]] void IsamFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// IsamFatal for the program's end (an exit handler): the message said as IsamFatal says it, the
// output flushed, then the process ends with status 1 at once.
[[noreturn]] void IsamFatalAtExit(const char* format, ...) __attribute__((format(printf, 1, 2)));

// True once a fatal error was reported in this process (file writes are suppressed).
bool IsamFatalPending();
// Lets a process that survived a fatal report (through a throwing exit handler) write again.
void IsamClearFatal();

// Fatal texts of the library.
inline constexpr const char* kIsamOutOfSync = "Error: Program and Data Files out of sync!";
inline constexpr const char* kIsamOutOfMemory = "Error: Out of Memory!";

// ---- DiskMgr -------------------------------------------------------------------------

class DiskMgr {
public:
    static constexpr int kCached = 0;
    static constexpr int kUncached = 1;

    // Mode kUncached goes straight to the file; any other mode goes through the BlockCache.
    // The first live DiskMgr of the process builds the cache, the last one writes it back.
    explicit DiskMgr(int mode);
    ~DiskMgr();
    DiskMgr(const DiskMgr&) = delete;
    DiskMgr& operator=(const DiskMgr&) = delete;

    // Opens with the given O_* flags, denying reading and writing to every other opener;
    // permission bits for a created file. Returns the descriptor, or -1 with errno ENOENT
    // (missing) or EACCES (held elsewhere).
    [[nodiscard]] int Open(const std::string& path, int flags, int permission = 0);
    // Keeps a descriptor that was opened as Open opens `path` with `flags` (its lock held) for
    // the next Open of that path with those flags, which takes it instead of opening the file
    // again: a check that opened the file hands it on with no gap for another program.
    // `spelt` is the path the descriptor was opened by.
    static void KeepForOpen(const std::string& path, int flags, int fd, const std::string& spelt);
    // Closes the descriptor kept for `path` that no Open took (nothing when none); with `fd`,
    // only when that is the descriptor kept.
    static void DropKept(const std::string& path, int fd = -1);
    // Creates the file (emptying one there), held as Open holds it, with `length` bytes of
    // `content` written before the transaction layer knows it (no part of an open transaction).
    // A create right after an Open of the same path found it missing takes the spelling that
    // Open settled. Returns the descriptor; -1 with errno set when it cannot be opened, and -1
    // with `writeError` set (the descriptor closed, the file left) when the content cannot be
    // written.
    [[nodiscard]] int Create(const std::string& path, const void* content, int length, int permission,
                             int& writeError);
    // Reads up to length bytes at offset; returns the count delivered (short at end of file).
    [[nodiscard]] long Read(int fd, void* buffer, int64_t offset, int length);
    // The length bytes at offset in place, when an uncached file's page in memory holds them
    // all (valid until the next access to a file); null otherwise, for Read to serve them.
    [[nodiscard]] const uint8_t* Peek(int fd, int64_t offset, int length) {
        const uint8_t* bytes = Cached() || length < 0 ? nullptr : dbtx::ReadInPlace(fd, offset, size_t(length));
        if (bytes) m_readError = 0;
        return bytes;
    }
    // Of a cached file: Read's bytes in place in the block cache, with Read's effects on it
    // (valid until the next access to a file); null when Read would deliver fewer.
    [[nodiscard]] const uint8_t* PeekCached(int fd, int64_t offset, int length);
    // The system's reason why the last Read failed (an errno value), 0 when it did not fail.
    int ReadError() const { return m_readError; }
    // Writes length bytes at offset; returns the count taken (the full length when cached).
    [[nodiscard]] long Write(int fd, const void* buffer, int64_t offset, int length);
    // Writes back and forgets every cache entry of the descriptor, then closes it.
    [[nodiscard]] int Close(int fd);

    int Mode() const { return m_mode; }
    bool Cached() const { return m_mode != kUncached; }

    // A reader's process (the viewer): every file opens for reading only, shared with other
    // readers and held against writers; nothing is created, and any write fails (EROFS).
    static void SetReadOnly(bool on);
    static bool ReadOnly();

    // Number of live DiskMgr objects in the process.
    static int InstanceCount();
    // The path a descriptor of Open was opened with ("" when unknown), for messages.
    static const std::string& PathOf(int fd);
    // Reports a failed write of the descriptor's file through the fatal path, with the
    // system's reason from errno (EIO when none).
    [[noreturn]] static void WriteFailed(int fd);

private:
    int m_mode;
    int m_readError = 0;
};
