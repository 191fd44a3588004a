#include "gen/image/Image.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "common/CLocale.h"
#include "platform/BulkMemory.h"
#include "platform/FileSystem.h"

namespace {

const char kPrefillFailed[] = "Initialisation failed - check disc space";

// 0xFF, a flush page of it: the pre-fill blocks and the file's bytes behind the memory copy.
const uint8_t* FillBytes() {
    static const std::vector<uint8_t> ff(Image::kFlushPage, 0xFF);
    return ff.data();
}

}  // namespace

Image::Image(const ImageParams& params) : params_(&params), layout_(params) {}

// Where a failed commit must be known, Commit or Close is called before: here it cannot be said.
Image::~Image() { (void)Close(); }

GenResult Image::Create(const std::string& path) {
    (void)Close();  // as in the destructor
    if (!out_.Open(path, platform::AtomicFile::Start::Empty, platform::Share::DenyReadWrite)) {
        return GenResult::Data(StringFormatC("Cannot open %s", path.c_str()));
    }
    fd_ = out_.Descriptor();
    path_ = path;
    readError_ = 0;
    building_ = true;
    length_ = 0;
    written_ = 0;
    roomChecked_ = RoomCheck::NotYet;
    changed_.clear();
    return GenResult::Ok();
}

GenResult Image::Commit() {
    if (fd_ < 0 || !building_) return GenResult::Internal("Program error: no image being built");
    GenResult flushed = Flush();
    if (!flushed) {
        Abandon();
        return flushed;
    }
    if (!out_.Commit()) {
        const int error = out_.ErrorNumber() ? out_.ErrorNumber() : errno;
        Abandon();
        return GenResult::Data(StringFormatC("Cannot write %s: %s", path_.c_str(), std::strerror(error)));
    }
    building_ = false;
    fd_ = -1;
    committed_ = true;
    FreeMemory();
    return GenResult::Ok();
}

bool Image::OpenCommitted() const {
    if (fd_ >= 0) return true;
    if (!committed_) return false;
    committed_ = false;
    fd_ = platform::OpenFile(path_, O_RDONLY, platform::Share::DenyNone);
    return fd_ >= 0;
}

void Image::Abandon() {
    if (!building_) return;
    out_.Abandon();
    fd_ = -1;
    building_ = false;
    FreeMemory();
}

GenResult Image::Open(const std::string& path) {
    (void)Close();  // as in the destructor
    fd_ = platform::OpenFile(path, O_RDONLY, platform::Share::DenyNone);
    if (fd_ < 0) return GenResult::Data(StringFormatC("Cannot open %s", path.c_str()));
    path_ = path;
    readError_ = 0;
    return GenResult::Ok();
}

GenResult Image::CannotRead(const std::string& shortRead) const {
    return GenResult::Data(StringFormatC("Cannot read %s: %s", path_.c_str(),
                                         readError_ != 0 ? std::strerror(readError_) : shortRead.c_str()));
}

GenResult Image::Close() {
    const GenResult r = building_ ? Commit() : GenResult::Ok();
    Abandon();
    // Left open here is only a file read from: closing it loses nothing.
    if (fd_ >= 0) platform::CloseQuietly(fd_);
    fd_ = -1;
    committed_ = false;
    building_ = false;
    FreeMemory();
    return r;
}

GenResult Image::DiscFailure() const {
    const int error = errno != 0 ? errno : EIO;
    return GenResult::Internal(StringFormatC("Cannot write %s: %s", path_.c_str(), std::strerror(error)));
}

GenResult Image::CannotWrite(uint64_t offset) const {
    return GenResult::Internal(
        StringFormatC("Program error: cannot write image at %llx", static_cast<unsigned long long>(offset)));
}

void Image::FreeMemory() {
    for (uint8_t* block : blocks_) platform::FreeBulk(block, kBlock);
    blocks_.clear();
    filled_ = 0;
    changed_.clear();
}

bool Image::AllocateBlocks(uint64_t end) {
    try {
        while (uint64_t{blocks_.size()} * kBlock < end) {
            blocks_.reserve(blocks_.size() + 1);
            blocks_.push_back(static_cast<uint8_t*>(platform::AllocateBulk(kBlock)));
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool Image::Reserve(uint64_t end) {
    if (end <= filled_) return true;
    if (!AllocateBlocks(end)) return false;
    // Memory is touched only as far as the image is written, a fill unit at a time.
    const uint64_t to = std::min((end + kFillUnit - 1) / kFillUnit * kFillUnit, uint64_t{blocks_.size()} * kBlock);
    FillMemory(filled_, to - filled_, 0xFF);
    filled_ = to;
    return true;
}

void Image::CopyIn(uint64_t offset, const uint8_t* data, size_t length) {
    while (length > 0) {
        const size_t in = static_cast<size_t>(offset % kBlock);
        const size_t piece = std::min<size_t>(length, kBlock - in);
        std::memcpy(blocks_[offset / kBlock] + in, data, piece);
        offset += piece;
        data += piece;
        length -= piece;
    }
}

void Image::CopyOut(uint64_t offset, uint8_t* data, size_t length) const {
    // Behind the filled memory every byte is 0xFF.
    if (offset + length > filled_) {
        const size_t behind = static_cast<size_t>(std::min<uint64_t>(length, offset + length - filled_));
        std::memset(data + (length - behind), 0xFF, behind);
        length -= behind;
    }
    while (length > 0) {
        const size_t in = static_cast<size_t>(offset % kBlock);
        const size_t piece = std::min<size_t>(length, kBlock - in);
        std::memcpy(data, blocks_[offset / kBlock] + in, piece);
        offset += piece;
        data += piece;
        length -= piece;
    }
}

void Image::FillMemory(uint64_t offset, uint64_t length, uint8_t value) {
    while (length > 0) {
        const size_t in = static_cast<size_t>(offset % kBlock);
        const size_t piece = static_cast<size_t>(std::min<uint64_t>(length, kBlock - in));
        std::memset(blocks_[offset / kBlock] + in, value, piece);
        offset += piece;
        length -= piece;
    }
}

bool Image::WriteOut(uint64_t from, uint64_t to, uint64_t* failedAt) const {
    while (from < to) {
        // Behind the filled memory the bytes are 0xFF.
        const bool behind = from >= filled_;
        const size_t in = static_cast<size_t>(from % kBlock);
        const size_t piece = behind ? static_cast<size_t>(std::min<uint64_t>(to - from, kFlushPage))
                                    : static_cast<size_t>(std::min<uint64_t>({to - from, kBlock - in, filled_ - from}));
        const uint8_t* bytes = behind ? FillBytes() : blocks_[from / kBlock] + in;
        const long n = platform::WriteAt(fd_, bytes, piece, static_cast<int64_t>(from));
        if (n != static_cast<long>(piece)) {
            *failedAt = from + static_cast<uint64_t>(std::max(n, 0L));
            return false;
        }
        from += piece;
    }
    return true;
}

// Pages below written_ that a write changes are written again at the next flush; bytes from
// written_ on are written then in any case.
void Image::MarkChanged(uint64_t offset, uint64_t end) {
    if (offset >= written_) return;
    const uint64_t first = offset / kFlushPage;
    const uint64_t last = (std::min(end, written_) - 1) / kFlushPage;
    if (last >= changed_.size()) changed_.resize(last + 1, 0);
    for (uint64_t page = first; page <= last; ++page) changed_[page] = 1;
}

GenResult Image::Write(uint64_t offset, const void* data, size_t length) {
    if (!IsOpen()) return GenResult::Internal("Program error: image file not open");
    if (!building_ || offset > kMaxBuildLength || length > kMaxBuildLength - offset) return CannotWrite(offset);
    if (length == 0) return GenResult::Ok();
    const uint64_t end = offset + length;
    if (end > filled_ && !Reserve(end)) {
        return GenResult::Internal(StringFormatC("Program error: malloc failed to allocate %lu bytes",
                                                 static_cast<unsigned long>(kBlock)));
    }
    const auto* in = static_cast<const uint8_t*>(data);
    const size_t first = static_cast<size_t>(offset % kBlock);
    if (first + length <= kBlock) std::memcpy(blocks_[offset / kBlock] + first, in, length);
    else CopyIn(offset, in, length);
    MarkChanged(offset, end);
    length_ = std::max(length_, end);
    return GenResult::Ok();
}

GenResult Image::Flush() {
    if (fd_ < 0 || !building_) return GenResult::Ok();
    return WriteBelow(length_);
}

GenResult Image::WriteBelow(uint64_t end) {
    // In file order: the changed pages, then everything from written_ on.
    uint64_t failedAt = 0;
    errno = 0;
    for (uint64_t page = 0; page < changed_.size(); ++page) {
        if (changed_[page] == 0) continue;
        uint64_t last = page;
        while (last + 1 < changed_.size() && changed_[last + 1]) ++last;
        const uint64_t from = page * kFlushPage;
        const uint64_t to = std::min((last + 1) * kFlushPage, written_);
        if (!WriteOut(from, to, &failedAt)) return DiscFailure();
        for (uint64_t p = page; p <= last; ++p) changed_[p] = 0;
        page = last;
    }
    if (!WriteOut(written_, end, &failedAt)) {
        // What reached the file stays in it; the rest goes at the next flush.
        written_ = failedAt;
        return DiscFailure();
    }
    written_ = std::max(written_, end);
    return GenResult::Ok();
}

long Image::Read(uint64_t offset, void* data, size_t length) const {
    if (!OpenCommitted()) return -1;
    size_t done = 0;
    auto* out = static_cast<uint8_t*>(data);
    if (building_) {
        const uint64_t end = offset + std::min<uint64_t>(length, length_ > offset ? length_ - offset : 0);
        if (end <= offset) return 0;
        CopyOut(offset, out, static_cast<size_t>(end - offset));
        return static_cast<long>(end - offset);
    }
    while (done < length) {
        const long n = platform::ReadAt(fd_, out + done, length - done, static_cast<int64_t>(offset + done));
        if (n < 0) {
            if (readError_ == 0) readError_ = errno != 0 ? errno : EIO;
            return done > 0 ? static_cast<long>(done) : -1;
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    return static_cast<long>(done);
}

uint64_t Image::FileLength() const {
    if (!OpenCommitted()) return 0;
    if (building_) return length_;
    const int64_t n = platform::FileSize(fd_);
    return n < 0 ? 0 : static_cast<uint64_t>(n);
}

GenResult Image::SetFileLength(uint64_t length) {
    const bool fits = !building_ || length <= kMaxBuildLength;
    const GenResult failed = GenResult::Internal(
        StringFormatC("Program error: cannot set image length %llx", static_cast<unsigned long long>(length)));
    if (!OpenCommitted() || !fits) return failed;
    // Everything pending that the file keeps goes to it first.
    if (building_) {
        if (GenResult r = WriteBelow(std::min(length, length_)); !r) return r;
        if (!Reserve(length)) return failed;
    }
    if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) return building_ ? DiscFailure() : failed;
    if (building_) {
        // Bytes the file gains are zeros; bytes it loses are a gap's 0xFF again in memory, those
        // behind the fill unit of the new end by being filled again when written.
        if (length > length_) {
            FillMemory(length_, length - length_, 0);
        } else if (length < filled_) {
            const uint64_t unitEnd = (length + kFillUnit - 1) / kFillUnit * kFillUnit;
            filled_ = std::min(filled_, unitEnd);
            FillMemory(length, filled_ - length, 0xFF);
        }
        length_ = length;
        written_ = length;
        changed_.clear();
    }
    return GenResult::Ok();
}

GenResult Image::WriteU16(uint64_t offset, uint32_t value) {
    uint8_t b[2];
    PutU16(b, value);
    return Write(offset, b, 2);
}

GenResult Image::WriteU24(uint64_t offset, uint32_t value, bool absentAllowed) {
    if (value > 0xFFFFFF || (value == kAbsent24 && !absentAllowed)) {
        return GenResult::Data(StringFormatC(
            "Image offset %lx does not fit a 24-bit pointer (limit %x)", static_cast<unsigned long>(value), kAbsent24));
    }
    uint8_t b[3];
    PutU24(b, value);
    return Write(offset, b, 3);
}

uint32_t Image::ReadU16(uint64_t offset) const {
    uint8_t b[2] = {0, 0};
    Read(offset, b, 2);
    return GetU16(b);
}

uint32_t Image::ReadU24(uint64_t offset) const {
    uint8_t b[3] = {0, 0, 0};
    Read(offset, b, 3);
    return GetU24(b);
}

uint32_t Image::PrefillBlockCount() const { return params_->prefillSize / kPrefillBlock; }

GenResult Image::PrefillBlock(uint32_t index) {
    static_assert(kPrefillBlock <= kFlushPage);
    const uint64_t end = (uint64_t{index} + 1) * kPrefillBlock;
    // The reason of the failed write goes with the text.
    const auto failed = [this] {
        const int error = errno;
        return GenResult::Internal(error != 0 ? StringFormatC("%s: %s: %s", kPrefillFailed, path_.c_str(), std::strerror(error))
                                                : StringFormatC("%s: %s", kPrefillFailed, path_.c_str()));
    };
    errno = 0;
    if (building_ && end - kPrefillBlock >= length_ && end <= kMaxBuildLength) {
        // Behind the file's end: the memory copy is 0xFF there without memory until written.
        length_ = end;
    } else if (!Write(end - kPrefillBlock, FillBytes(), kPrefillBlock)) {
        return failed();
    }
    if (end % kFlushPage != 0 && index + 1 < PrefillBlockCount()) return GenResult::Ok();
    // At its first page: where the disc has room for the whole pre-fill, its bytes go with the
    // image's at the cut. Where it has not, the pre-fill reaches the file page by page, so that
    // the run stops at the page the disc cannot take.
    if (roomChecked_ == RoomCheck::NotYet && building_) {
        const uint64_t whole = uint64_t{PrefillBlockCount()} * kPrefillBlock;
        roomChecked_ = platform::RoomFor(fd_, whole) ? RoomCheck::Room : RoomCheck::NoRoom;
    }
    if (roomChecked_ != RoomCheck::Room && !Flush()) return failed();
    return GenResult::Ok();
}

GenResult Image::Cut(uint32_t imageEnd) {
    const uint64_t length = FileLength();
    const uint64_t cut = params_->cutLength(*params_, imageEnd, length);
    if (cut > length) {
        // The cut lies behind the bytes written: extend with 0xFF, never with a file hole.
        const uint8_t ff = 0xFF;
        if (GenResult r = Write(cut - 1, &ff, 1); !r) return r;
    } else if (cut < length) {
        if (GenResult r = SetFileLength(cut); !r) return r;
    }
    return Flush();
}
