/*
 * Writes the 696 image through one descriptor: appended bytes gather in a 64 KiB buffer and go out
 * as pieces, each with its CRC register from 0, while header and directory bytes go out through
 * positioned writes that flush the buffer first. A piece that a later write covers, or that
 * MoveEnd drops, is marked stale, so SealImageCrc reads back every byte not held by a live piece.
 * Directory entries set once the sections have begun stay in a dirty range until the next flush.
 * SealImageCrc is meant to come last, after every section and directory entry.
 */
#include "gen696/ImageFile696.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include <unistd.h>

#include "platform/FileSystem.h"

namespace {

// kAppendBuffer is also the most AppendRoom can give; kSealChunk is the read-back chunk used by
// SealImageCrc.
constexpr size_t kAppendBuffer = 1 << 16;
constexpr size_t kSealChunk = 1 << 17;
// Appended bytes are sent on to the disk in runs of this many, while the image is still being made.
constexpr uint32_t kWriteBackRun = 1 << 21;
// Far beyond any image, short of the 32-bit offsets' end.
constexpr uint32_t kMaxFileLength = 0xF0000000;

// Loops over short writes; on a zero or failed write it returns false, leaving part of the data
// written.
bool WriteAll(int fd, const uint8_t* data, size_t size, uint64_t offset) {
    while (size > 0) {
        const long n = platform::WriteAt(fd, data, size, static_cast<int64_t>(offset));
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

// Little-endian fields, for example start 1344, size 12, count 3 give 40 05 00 00 0C 03 00 00;
// count bits above 24 are dropped.
void PackDirectoryEntry(uint8_t out[8], uint32_t start, uint32_t count, uint8_t size) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(start >> (8 * i));
    out[4] = size;
    for (int i = 0; i < 3; ++i) out[5 + i] = static_cast<uint8_t>(count >> (8 * i));
}

ImageDirectoryEntry UnpackDirectoryEntry(const uint8_t in[8], uint32_t position) {
    ImageDirectoryEntry e;
    // in[3] is widened first, since an int shifted left by 24 overflows for values of 128 or more.
    e.start = in[0] | (in[1] << 8) | (in[2] << 16) | (static_cast<uint32_t>(in[3]) << 24);
    e.size = in[4];
    e.count = in[5] | (in[6] << 8) | (in[7] << 16);
    e.position = position;
    return e;
}

ImageFile696::ImageFile696(int fd) : fd_(fd), entries_(kDirectoryEntries696) {
    buffer_ = std::make_unique<uint8_t[]>(kAppendBuffer);
    // Entry 103 sits at 512 + 8 * 103 = 1336, so the directory ends at kSectionsStart696 (1344).
    for (uint32_t n = 0; n < kDirectoryEntries696; ++n) entries_[n].position = kDirectoryStart696 + kEntrySize696 * n;
}

ImageFile696::~ImageFile696() {
    // A finished image was flushed and checked before its commit; any other is being dropped.
    (void)Flush();
}

bool ImageFile696::EndEarlySync() {
    earlySync_.Join();
    if (earlySyncError_ == 0) return true;
    errno = earlySyncError_;
    return false;
}

bool ImageFile696::StartEarlySync() {
    // Flushing first lets the sync cover the buffered bytes; joining the previous sync keeps only
    // one running and keeps its error.
    if (!Flush() || !EndEarlySync()) return false;
    // The worker syncs and closes a duplicate, so fd_ stays open for the writes that follow.
    const int fd = ::dup(fd_);
    if (fd < 0) return true;   // no early sync: the last one does it all
    earlySync_.Start([this, fd] {
        // EINVAL: a device or pipe written in place, which takes no sync.
        if (::fdatasync(fd) != 0 && errno != EINVAL) earlySyncError_ = errno;
        ::close(fd);
    });
    return true;
}

bool ImageFile696::WriteOut(const uint8_t* data, size_t size, uint32_t start) {
    if (!WriteAll(fd_, data, size, start)) return false;
    // Each piece keeps its register from 0, so the seal can join it without reading its bytes
    // back.
    pieces_.push_back({start, static_cast<uint32_t>(size), ImageCrc696(0, data, size), false});
    const uint32_t written = start + static_cast<uint32_t>(size);
    // Example: with writtenBack_ at 0, the first write ending past 2 MiB starts write-back of [0,
    // written) and moves writtenBack_ to that end.
    if (written > writtenBack_ + kWriteBackRun) {
        platform::StartWriteBack(fd_, writtenBack_, written - writtenBack_);
        writtenBack_ = written;
    }
    return true;
}

void ImageFile696::WrittenOver(uint32_t offset, size_t size) {
    for (Piece& p : pieces_) {
        // Half-open ranges overlap when each starts before the other ends.
        if (offset < p.start + p.size && p.start < offset + size) p.stale = true;
    }
}

bool ImageFile696::Flush() {
    bool ok = true;
    if (used_ > 0) {
        // end_ already counts the buffered bytes, so they begin used_ bytes before it.
        const uint32_t start = end_ - static_cast<uint32_t>(used_);
        ok = WriteOut(buffer_.get(), used_, start);
        used_ = 0;
    }
    if (dirtyFirst_ >= 0) {
        const size_t first = static_cast<size_t>(dirtyFirst_) * kEntrySize696;
        // One write spans first to last dirty entry; entries between them are rewritten from
        // directory_, which holds their current bytes.
        const size_t size = static_cast<size_t>(dirtyLast_ - dirtyFirst_ + 1) * kEntrySize696;
        ok = WriteAll(fd_, directory_ + first, size, kDirectoryStart696 + first) && ok;
        WrittenOver(static_cast<uint32_t>(kDirectoryStart696 + first), size);
        dirtyFirst_ = dirtyLast_ = -1;
    }
    return ok;
}

bool ImageFile696::MoveEnd(uint32_t end) {
    if (!Flush()) return false;
    if (end < end_) WrittenOver(end, end_ - end);   // to be written again
    end_ = end;
    return true;
}

bool ImageFile696::Append(const void* data, size_t size) {
    if (size == 0) return true;
    // Compared by subtraction so that end_ + size cannot wrap.
    if (size > kMaxFileLength - end_) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (used_ + size > kAppendBuffer && !Flush()) return false;
    // A block larger than the buffer skips it and becomes a piece of its own.
    if (size > kAppendBuffer) {
        if (!WriteOut(bytes, size, end_)) return false;
    } else {
        std::memcpy(buffer_.get() + used_, bytes, size);
        used_ += size;
    }
    end_ += static_cast<uint32_t>(size);
    return true;
}

size_t ImageFile696::AppendRecords(const void* data, size_t size, size_t count) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (count == 0) return 0;   // data may be null
    // With size 0 or records larger than the buffer, nothing can be batched, so each record goes
    // through Append.
    if (size == 0 || size > kAppendBuffer) {
        for (size_t i = 0; i < count; ++i) {
            if (!Append(bytes + i * size, size)) return i;
        }
        return count;
    }
    size_t done = 0;
    while (true) {
        // As many as fit both the buffer and the file's length, then the next one's flush.
        const size_t room = std::min((kAppendBuffer - used_) / size, (kMaxFileLength - end_) / size);
        const size_t take = std::min(count - done, room);
        std::memcpy(buffer_.get() + used_, bytes + done * size, take * size);
        used_ += take * size;
        end_ += static_cast<uint32_t>(take * size);
        done += take;
        // When room is 0 because the buffer is full, the flush empties it and the loop takes more;
        // when the file length leaves no room for one more record, it stops short.
        if (done == count || size > kMaxFileLength - end_ || !Flush()) return done;
    }
}

uint8_t* ImageFile696::AppendRoom(size_t size) {
    // The returned pointer lies inside the buffer, so it must be filled before any call that
    // flushes.
    if (size > kAppendBuffer || size > kMaxFileLength - end_) return nullptr;
    if (used_ + size > kAppendBuffer && !Flush()) return nullptr;
    const size_t at = used_;
    used_ += size;
    end_ += static_cast<uint32_t>(size);
    return buffer_.get() + at;
}

bool ImageFile696::WriteAt(uint32_t offset, const void* data, size_t size) {
    if (!Flush()) return false;
    WrittenOver(offset, size);
    return WriteAll(fd_, static_cast<const uint8_t*>(data), size, offset);
}

bool ImageFile696::ZeroDirectory() {
    for (ImageDirectoryEntry& e : entries_) e = ImageDirectoryEntry{0, 0, 0, e.position};
    std::memset(directory_, 0, sizeof directory_);
    dirtyFirst_ = dirtyLast_ = -1;
    return WriteAt(kDirectoryStart696, directory_, sizeof directory_);
}

bool ImageFile696::SetDirectoryEntry(int n, uint32_t start, uint32_t count, uint8_t size) {
    if (n < 0 || n >= static_cast<int>(kDirectoryEntries696)) return false;
    ImageDirectoryEntry& e = entries_[static_cast<size_t>(n)];
    e.start = start;
    e.count = count;
    e.size = size;
    uint8_t* bytes = directory_ + static_cast<size_t>(n) * kEntrySize696;
    PackDirectoryEntry(bytes, start, count, size);
    // Before the sections begin, the bytes are written at once.
    if (end_ < kSectionsStart696) return WriteAt(e.position, bytes, kEntrySize696);
    dirtyFirst_ = dirtyFirst_ < 0 ? n : std::min(dirtyFirst_, n);
    dirtyLast_ = std::max(dirtyLast_, n);
    return true;
}

bool ImageFile696::SealImageCrc() {
    if (!Flush()) return false;
    std::vector<uint8_t> chunk;
    uint32_t reg = kImageCrcStart696;
    // The bytes of [from, to) read back.
    const auto readBack = [&](uint32_t from, uint32_t to) {
        chunk.resize(kSealChunk);
        for (uint32_t at = from; at < to;) {
            const size_t want = std::min<size_t>(chunk.size(), to - at);
            const long n = platform::ReadAt(fd_, chunk.data(), want, at);
            if (n <= 0) return false;
            reg = ImageCrc696(reg, chunk.data(), static_cast<size_t>(n));
            at += static_cast<uint32_t>(n);
        }
        return true;
    };
    uint32_t at = 0;
    for (const Piece& p : pieces_) {
        // Pieces are in file order; a stale piece, one starting before bytes already counted, or
        // one past end_ is left to the read-back.
        if (p.stale || p.start < at || p.start + p.size > end_) continue;
        if (!readBack(at, p.start)) return false;
        // CRC linearity: shifting the register by the piece's length in zero bytes and XORing the
        // piece's own register equals taking its bytes.
        reg = ImageCrcShift696(reg, p.size) ^ p.reg;
        at = p.start + p.size;
    }
    if (!readBack(at, end_)) return false;
    for (int i = 0; i < 4; ++i) seal_[i] = static_cast<uint8_t>(reg >> (8 * i));
    // The seal is appended after the register is fixed, so the four seal bytes are not part of the
    // CRC.
    return Append(seal_, sizeof seal_) && Flush();
}
