/*
 * Does binary file I/O through a descriptor with a position kept in the object. Reads and writes
 * go through positional ReadAt and WriteAt at position_, so Seek and Rewind only change a number.
 * One 64 KiB read buffer, keyed by bufferStart_ and bufferLength_, serves small reads, and any
 * write or close empties it. OpenReplace writes through an AtomicFile that only SyncAndClose
 * commits, while Close and the destructor abandon it. Every open bumps openSerial_ so callers can
 * tell when cached knowledge of the content is stale.
 */
#include "transfer/common/TransferFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <cstring>

#include "platform/FileSystem.h"

// Because Close abandons a replacing file, an object destroyed without SyncAndClose leaves the
// path as it was.
TransferFile::~TransferFile() { Close(); }

bool TransferFile::OpenRead(const std::string& path) {
    Close();
    const std::string normal = platform::NormalizePath(path);
    // A folder opens, but holds nothing to read.
    fd_ = platform::IsDirectory(normal) ? -1 : platform::OpenFile(normal, O_RDONLY, platform::Share::DenyNone);
    position_ = 0;
    readError_ = 0;
    // The serial changes even when the open fails.
    ++openSerial_;
    return fd_ >= 0;
}

bool TransferFile::OpenWrite(const std::string& path, bool truncate) {
    Close();
    const int flags = O_WRONLY | O_CREAT | (truncate ? O_TRUNC : 0);
    fd_ = platform::OpenFile(platform::NormalizePath(path), flags, platform::Share::DenyWrite);
    position_ = 0;
    ++openSerial_;
    if (fd_ < 0) return false;
    // Without truncation the position starts at the current size, so writes append.
    if (!truncate) position_ = platform::FileSize(fd_);
    return true;
}

bool TransferFile::OpenReplace(const std::string& path) {
    Close();
    auto file = std::make_unique<platform::AtomicFile>();
    // Close has already set fd_ to -1, so a failed open leaves the object closed.
    ++openSerial_;
    if (!file->Open(platform::NormalizePath(path), platform::AtomicFile::Start::Empty, platform::Share::DenyWrite)) {
        return false;
    }
    // The descriptor belongs to the AtomicFile, and Close ends it through Abandon rather than
    // closing it directly.
    fd_ = file->Descriptor();
    replacing_ = std::move(file);
    return true;
}

void TransferFile::Close() {
    if (replacing_) {
        replacing_->Abandon();
        replacing_.reset();
    } else if (fd_ >= 0) {
        // What must last goes through SyncAndClose; a Close drops the file as it stands.
        platform::CloseQuietly(fd_);
    }
    fd_ = -1;
    position_ = 0;
    // Emptying the buffer keeps bytes of a previous file from being served after a reopen.
    bufferLength_ = 0;
}

bool TransferFile::SyncAndClose() {
    if (fd_ < 0) return false;
    if (replacing_) {
        const bool committed = replacing_->Commit();
        // errno is saved before reset() and restored on failure, so the caller sees the reason the
        // commit failed.
        const int error = errno;
        replacing_.reset();
        fd_ = -1;
        position_ = 0;
        bufferLength_ = 0;
        if (!committed) errno = error;
        return committed;
    }
    // The fsync error is kept over whatever close sets. The result is false when either step
    // fails.
    const bool synced = ::fsync(fd_) == 0;
    const int error = errno;
    const bool closed = platform::CloseFile(fd_) == 0;
    fd_ = -1;
    position_ = 0;
    bufferLength_ = 0;
    if (!synced) errno = error;
    return synced && closed;
}

size_t TransferFile::ReadThrough(void* buf, size_t len) {
    if (fd_ < 0 || len == 0) return 0;
    char* out = static_cast<char*>(buf);
    size_t done = 0;
    while (done < len) {
        // A remainder of at least a full buffer is read straight into the caller's memory and does
        // not touch the buffer.
        if (len - done >= kBufferSize) {
            // Large reads go straight to the caller.
            ++fileReads_;
            const long n = platform::ReadAt(fd_, out + done, len - done, position_);
            // A failing read with errno 0 is still recorded, as EIO.
            if (n < 0) readError_ = errno != 0 ? errno : EIO;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
            position_ += n;
            continue;
        }
        // The buffer is refilled only when the position lies outside the range it holds.
        if (position_ < bufferStart_ || position_ >= bufferStart_ + static_cast<int64_t>(bufferLength_)) {
            if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
            ++fileReads_;
            const long n = platform::ReadAt(fd_, buffer_.get(), kBufferSize, position_);
            if (n < 0) readError_ = errno != 0 ? errno : EIO;
            bufferStart_ = position_;
            bufferLength_ = n > 0 ? static_cast<size_t>(n) : 0;
            // A read of 0 bytes means the end of the file, and the partial count is returned.
            if (n <= 0) break;
        }
        const size_t at = static_cast<size_t>(position_ - bufferStart_);
        // A refill can hold fewer bytes than asked for near the end of the file, so the copy takes
        // the smaller of the two.
        const size_t take = std::min(len - done, bufferLength_ - at);
        std::memcpy(out + done, buffer_.get() + at, take);
        done += take;
        position_ += static_cast<int64_t>(take);
    }
    return done;
}

size_t TransferFile::Refill(const uint8_t*& data) {
    static constexpr uint8_t kNone = 0;
    // data is pointed at a static byte first, so a closed file returns 0 with a non-null pointer.
    data = &kNone;
    if (fd_ < 0) return 0;
    if (!buffer_) buffer_ = std::make_unique<char[]>(kBufferSize);
    ++fileReads_;
    const long n = platform::ReadAt(fd_, buffer_.get(), kBufferSize, position_);
    if (n < 0) readError_ = errno != 0 ? errno : EIO;
    bufferStart_ = position_;
    bufferLength_ = n > 0 ? static_cast<size_t>(n) : 0;
    data = reinterpret_cast<const uint8_t*>(buffer_.get());
    return bufferLength_;
}

bool TransferFile::Write(const void* buf, size_t len) {
    if (fd_ < 0) return false;
    // Dropping the buffer keeps later reads from returning bytes this write has replaced.
    bufferLength_ = 0;
    size_t done = 0;
    while (done < len) {
        const long n = platform::WriteAt(fd_, static_cast<const char*>(buf) + done, len - done, position_);
        // On a short write the position has already moved past the bytes that were written.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
        position_ += n;
    }
    return true;
}

int64_t TransferFile::Size() const { return fd_ >= 0 ? platform::FileSize(fd_) : 0; }
