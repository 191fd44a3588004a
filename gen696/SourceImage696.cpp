/*
 * Loads a 696 image from an open descriptor and refuses it unless its size, directory entry 0,
 * section extents and length word agree, plus its CRC seal when `checkSeal_` is set. It keeps the
 * first 1536 bytes, the directory, and up to 32 little-endian values of section 1. When the seal
 * is checked, the whole file stays in `bytes_`; otherwise `bytes_` is null. SectionMapLines then
 * formats section starts, counts and ends from the directory loaded by Load. CannotRead reports
 * the first recorded read error.
 */
#include "gen696/SourceImage696.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/CLocale.h"
#include "gen696/PointSections696.h"
#include "gen696/SectionFile696.h"
#include "platform/FileSystem.h"

namespace {

// `header_` holds this many bytes at most; a shorter file gives a shorter header.
constexpr uint32_t kLoadSize = 1536;
constexpr int kSectionStatic = 1;
constexpr int kSectionSuaShapes = 41;
constexpr uint32_t kStaticValues = 32;

// Reads `size` bytes at `offset`; false when the file ends first or a read fails (then *error
// holds the system's reason, when it held none yet).
bool ReadAll(int fd, uint8_t* buf, size_t size, uint64_t offset, int* error) {
    // A short read continues from where it stopped. A read of 0 bytes means the file ended and
    // returns false without touching *error, so CannotRead then says the file ended early.
    while (size > 0) {
        const long n = platform::ReadAt(fd, buf, size, static_cast<int64_t>(offset));
        // Only the first failure is kept, so later retries cannot overwrite the reason reported.
        if (n < 0 && *error == 0) *error = errno != 0 ? errno : EIO;
        if (n <= 0) return false;
        buf += n;
        size -= static_cast<size_t>(n);
        offset += static_cast<uint64_t>(n);
    }
    return true;
}

}  // namespace

// A `readError_` of 0 means no read failed, so the only cause left is a file shorter than
// expected.
std::string SourceImage696::CannotRead(const std::string& name) const {
    return StringFormatC("Cannot read %s: %s", name.c_str(),
                         readError_ != 0 ? std::strerror(readError_) : "the file ended early");
}

// The state is reset first, so a failed load leaves `bytes_` empty and no reason from an earlier
// load.
GenResult SourceImage696::Load(int fd, const std::string& name) {
    fd_ = fd;
    readError_ = 0;
    bytes_.reset();
    // A negative descriptor is reported the same way as a file whose size cannot be had.
    const int64_t size = fd >= 0 ? platform::FileSize(fd) : -1;
    if (size < 0) {
        return GenResult::Data(StringFormatC("Cannot open %s", name.c_str()));
    }
    fileSize_ = static_cast<uint64_t>(size);
    const std::string refused = name + " is not a usable 696 image: ";
    if (fileSize_ < kSectionsStart696 + 4) {
        return GenResult::Data(refused + "the file is too short for its header and directory");
    }
    if (fileSize_ > kMaxImageLength696 + 4) {
        return GenResult::Data(refused + "the file is longer than an image can be");
    }
    // The seal covers every byte: the file is read whole, once, and checked in memory. Without
    // the seal only the header, the directory and the static values are read.
    std::unique_ptr<uint8_t[]> whole;
    if (checkSeal_) {
        whole = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(fileSize_));
        if (!ReadAll(fd, whole.get(), static_cast<size_t>(fileSize_), 0, &readError_)) {
            return GenResult::Data(CannotRead(name));
        }
    }
    // `size` bytes at `at` into `out`: from memory when the file was read whole.
    auto read = [&](uint8_t* out, size_t bytes, uint64_t at) {
        if (!whole) return ReadAll(fd, out, bytes, at, &readError_);
        // The test is written as `bytes > fileSize_ - at` so that `at + bytes` cannot wrap around.
        if (at > fileSize_ || bytes > fileSize_ - at) return false;
        std::memcpy(out, whole.get() + at, bytes);
        return true;
    };
    header_.assign(std::min<uint64_t>(kLoadSize, fileSize_), 0);
    if (!read(header_.data(), header_.size(), 0)) {
        return GenResult::Data(CannotRead(name));
    }
    // Entry 0 describes the directory itself: it must start at the directory, have the entry size,
    // and count between 1 and the maximum.
    const ImageDirectoryEntry first = UnpackDirectoryEntry(&header_[kDirectoryStart696], kDirectoryStart696);
    if (first.start != kDirectoryStart696 || first.size != kEntrySize696 || first.count < 1 ||
        first.count > kDirectoryMaxEntries696) {
        return GenResult::Data(refused + "its directory entry 0 is damaged");
    }
    directory_.clear();
    // The count from entry 0 sizes the full read, which starts at the directory again and so
    // includes entry 0.
    std::vector<uint8_t> entries(first.count * kEntrySize696);
    if (!read(entries.data(), entries.size(), kDirectoryStart696)) {
        return GenResult::Data(readError_ != 0 ? CannotRead(name) : refused + "its directory is cut short");
    }
    for (uint32_t n = 0; n < first.count; ++n) {
        directory_.push_back(UnpackDirectoryEntry(&entries[n * kEntrySize696], kDirectoryStart696 + kEntrySize696 * n));
    }
    end_ = 0;
    uint32_t highest = 0;
    // `end_` comes only from entries whose start is not below any earlier start. For example,
    // starts 0x400 (2 x 8 bytes) then 0x300 give `end_` 0x410, because 0x300 is passed over.
    for (uint32_t n = 1; n < directory_.size(); ++n) {
        const ImageDirectoryEntry& e = directory_[n];
        const uint64_t last = static_cast<uint64_t>(e.start) + static_cast<uint64_t>(e.count) * e.size;
        if (e.start > fileSize_ || last > fileSize_) {
            return GenResult::Data(refused + StringFormatC("section %u lies beyond the end of the file", n));
        }
        if (e.start >= highest) {
            highest = e.start;
            end_ = std::max(end_, static_cast<uint32_t>(last));
        }
    }
    // The length word is little-endian; the top byte is widened before the shift so it does not go
    // through a signed int.
    const uint32_t lengthWord = header_[kLengthOffset696] | (header_[kLengthOffset696 + 1] << 8) |
                                (header_[kLengthOffset696 + 2] << 16) |
                                (static_cast<uint32_t>(header_[kLengthOffset696 + 3]) << 24);
    if (lengthWord != fileSize_) {
        return GenResult::Data(refused + StringFormatC("its length word says %u bytes, the file has %llu", lengthWord,
                                                       static_cast<unsigned long long>(fileSize_)));
    }
    // Over the sealed file the register ends at 0.
    if (whole && ImageCrc696(kImageCrcStart696, whole.get(), static_cast<size_t>(fileSize_)) != 0) {
        return GenResult::Data(refused + "its CRC seal does not match its contents");
    }
    // Section 41's start is lowered to its block's start only after the extent and length checks,
    // which used the stored value. A start below 3 is left as is so it cannot wrap.
    if (directory_.size() > kSectionSuaShapes && directory_[kSectionSuaShapes].start >= 3) {
        directory_[kSectionSuaShapes].start -= 3;
    }
    staticValues_.clear();
    if (directory_.size() > kSectionStatic) {
        const ImageDirectoryEntry& e = directory_[kSectionStatic];
        // At most 64 bytes are read, which is 32 values. For example, count 10 and size 4 give 40
        // bytes and 20 values; an odd byte count drops its last byte.
        const uint32_t bytes = std::min<uint32_t>(e.count * e.size, kStaticValues * 2);
        std::vector<uint8_t> data(bytes);
        if (e.start != 0 && bytes > 0) {
            // The seal held over these bytes: a read that fails now is the file's reading, not its content.
            if (!read(data.data(), bytes, e.start)) {
                return GenResult::Data(CannotRead(name));
            }
            for (uint32_t i = 0; i + 1 < bytes; i += 2) staticValues_.push_back(data[i] | (data[i + 1] << 8));
        }
    }
    // Only now does the in-memory copy become visible, so `bytes_` is set only when the whole load
    // passed.
    bytes_ = std::move(whole);
    return GenResult::Ok();
}

std::vector<std::string> SourceImage696::SectionMapLines() const {
    // Sections past the end of the directory read as 0, so a short directory prints zeros rather
    // than failing.
    auto start = [this](int n) -> unsigned long {
        return n < static_cast<int>(directory_.size()) ? directory_[static_cast<size_t>(n)].start : 0;
    };
    auto count = [this](int n) -> unsigned {
        return n < static_cast<int>(directory_.size()) ? directory_[static_cast<size_t>(n)].count : 0;
    };
    auto end = [this](int n) -> unsigned long {
        return n < static_cast<int>(directory_.size()) ? SectionEnd696(directory_, n) : 0;
    };
    std::vector<std::string> lines;
    lines.push_back("Figures following '=' are hex addresses, and following '/' are decimal counts");
    for (const PointSections696& t : kPointSections696) {
        lines.push_back(StringFormatC("%s:X1=%lx, X4=%lx/%u, X3=%lx/%u, RECS=%lx/%u, X2=%lx/%u, X5=%lx/%u", t.name,
                                      start(t.x1), start(t.x4), count(t.x4), start(t.x3), count(t.x3), start(t.recs),
                                      count(t.recs), start(t.x2), count(t.x2), start(t.x5), count(t.x5)));
    }
    // Countries are counted as 9-byte records over section 2's span. For example, start 0x1000 and
    // end 0x1200 give 512 / 9 = 56.
    const unsigned long countries = (end(2) - start(2)) / 9;
    lines.push_back(StringFormatC("CNT:RECS=%lx/%ld", start(2), static_cast<long>(countries)));
    lines.push_back(StringFormatC("APID:RECS=%lx/%d, VLR:ST=%lx, ND=%lx", start(11), static_cast<int>(count(11)),
                                  start(10), end(10)));
    lines.push_back(StringFormatC("FSS:ST=%lx, RECS=%lx/%ld, FREQ_ST=%lx", start(30), start(29),
                                  static_cast<long>(count(29)), start(30)));
    lines.push_back(StringFormatC("TCC:ST=%lx, RECS=%lx/%ld, FREQS=%lx/%ld, STNS=%lx/%ld", start(36), start(33),
                                  static_cast<long>(count(33)), start(36), static_cast<long>(count(36)), start(35),
                                  static_cast<long>(count(35))));
    // This uses `start(41)`, the start already lowered by 3 in Load. The fixed X1 of 808 prints in
    // hex as 328.
    lines.push_back(StringFormatC("SUA:ST=%lx, ND=%lx, X1=%lx, A=%lx/%d, B=%lx/%d, INF:ST=%lx, ND=%lx, X2=%x/%d, X5=%x/%d",
                                  start(41), end(40), 808ul, start(39), static_cast<int>(count(39)), start(40),
                                  static_cast<int>(count(40)), start(41), end(41), static_cast<unsigned>(start(38)),
                                  static_cast<int>(count(38)), static_cast<unsigned>(start(37)),
                                  static_cast<int>(count(37))));
    lines.push_back(StringFormatC("AWY:RECS=%x/%d, WPTS=%x/%d, X2=%x/%d, X5=%x/%d", static_cast<unsigned>(start(45)),
                                  static_cast<int>(count(45)), static_cast<unsigned>(start(46)),
                                  static_cast<int>(count(46)), static_cast<unsigned>(start(74)),
                                  static_cast<int>(count(74)), static_cast<unsigned>(start(73)),
                                  static_cast<int>(count(73))));
    return lines;
}
