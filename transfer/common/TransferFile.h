// A binary file read or written from a current position, as the transfer programs use their
// send, receive and listing files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/AtomicFile.h"

class TransferFile {
public:
    TransferFile() = default;
    ~TransferFile();
    TransferFile(const TransferFile&) = delete;
    TransferFile& operator=(const TransferFile&) = delete;

    // Opens an existing file for reading (sharing it with other readers); never a folder.
    bool OpenRead(const std::string& path);
    // Opens for writing, created when missing; truncate empties it, otherwise writing
    // begins at its end.
    [[nodiscard]] bool OpenWrite(const std::string& path, bool truncate);
    // Opens a new file that replaces the path whole at SyncAndClose: until then the bytes go to
    // a temporary file beside it, and a Close (or the end of the program) leaves an existing
    // file of the name as it was. False (errno set) when the file cannot be made.
    [[nodiscard]] bool OpenReplace(const std::string& path);
    // Closes; a file opened by OpenReplace is dropped.
    void Close();
    // Flushes what was written to the medium and closes (a file opened by OpenReplace then
    // takes its name); false (errno set) when either fails.
    [[nodiscard]] bool SyncAndClose();
    bool IsOpen() const { return fd_ >= 0; }
    // Changes with every open: what was learnt of the file's content holds while it stays.
    uint64_t OpenSerial() const { return openSerial_; }

    // The system's reason (an errno value) why the last read from the file failed, 0 when
    // none failed since it was opened.
    int ReadError() const { return readError_; }
    // Reads up to len bytes at the current position; returns the count read (0 at the end,
    // and on an error: ReadError says which).
    size_t Read(void* buf, size_t len) {
        // Most reads are small and lie in the buffer.
        const uint64_t at = static_cast<uint64_t>(position_ - bufferStart_);
        if (at < bufferLength_ && len <= bufferLength_ - at) {
            std::memcpy(buf, buffer_.get() + at, len);
            position_ += static_cast<int64_t>(len);
            return len;
        }
        return ReadThrough(buf, len);
    }
    // The bytes from the current position as the read buffer holds them, without moving the
    // position: at least `wanted` (at most the buffer's size) where the file has them, refilled
    // when fewer are held. The view holds until the next read, write or close.
    size_t Peek(const uint8_t*& data, size_t wanted) {
        const uint64_t at = static_cast<uint64_t>(position_ - bufferStart_);
        if (at > bufferLength_ || bufferLength_ - at < wanted) return Refill(data);
        data = reinterpret_cast<const uint8_t*>(buffer_.get()) + at;
        return bufferLength_ - at;
    }
    // Writes at the current position; false when not all was written.
    [[nodiscard]] bool Write(const void* buf, size_t len);
    void Rewind() { position_ = 0; }
    void Seek(int64_t position) { position_ = position < 0 ? 0 : position; }
    int64_t Position() const { return position_; }
    int64_t Size() const;
    // Reads made from the file itself (not served by the buffer) since the object was made.
    uint64_t FileReads() const { return fileReads_; }

    // Reads go through a buffer of this many of the file's bytes from bufferStart_; writes drop it.
    static constexpr size_t kBufferSize = 64 * 1024;

private:
    size_t ReadThrough(void* buf, size_t len);
    size_t Refill(const uint8_t*& data);

    int fd_ = -1;
    std::unique_ptr<platform::AtomicFile> replacing_;  // the file of OpenReplace, until closed
    int64_t position_ = 0;
    uint64_t openSerial_ = 0;
    std::unique_ptr<char[]> buffer_;
    int64_t bufferStart_ = 0;
    size_t bufferLength_ = 0;
    int readError_ = 0;
    uint64_t fileReads_ = 0;
};
