/*
 * Parses the hexadecimal header line of a compiled airspace file and turns its values into a list
 * of body pieces: raw byte spans, and tables of fixed-size records whose layout depends on whether
 * the image uses 20-bit name offsets. AirspaceSource::Open must succeed first; it checks the
 * header and body size and resets both cursors. After that, two independent walks run over the
 * same pieces. NextRecord hands out table records one per call, skipping raw pieces. CopyStep
 * writes raw chunks or relocated records into the image one per call.
 */
#include "gen/image/AirspaceFile.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>

#include "gen/image/Image.h"
#include "platform/FileSystem.h"

namespace {

// Bytes per entry of the SUA record-number table, so that table takes count C1 x 2 bytes.
constexpr uint32_t kSuaRecordNumber = 2;
constexpr uint32_t kSuaGridCell = 20;
// Size of the largest record layout, so CopyStep's stack buffer can always hold one whole record.
constexpr uint32_t kMaxRecordSize = 32;

// A -1 result is what ends the digit loop in ParseHexLine.
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// `count` hexadecimal values separated by '|', after the tag when there is one, closed by '<'.
bool ParseHexLine(const uint8_t* text, size_t n, const char* tag, uint32_t* values, int count, uint32_t* lineLength) {
    size_t at = 0;
    if (tag) {
        const size_t t = std::strlen(tag);
        if (n < t || std::memcmp(text, tag, t) != 0) return false;
        at = t;
    }
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            if (at >= n || text[at] != '|') return false;
            ++at;
        }
        uint64_t value = 0;
        size_t digits = 0;
        // Digits are read until the first non-hex byte. The 64-bit accumulator lets a value beyond
        // 32 bits be caught before it wraps.
        for (int h; at < n && (h = HexValue(text[at])) >= 0; ++at, ++digits) {
            value = value * 16 + static_cast<uint64_t>(h);
            if (value > 0xFFFFFFFFu) return false;
        }
        // An empty field such as "||" or "|<" rejects the line.
        if (digits == 0) return false;
        values[i] = static_cast<uint32_t>(value);
    }
    // The length includes the '<'. For example, tag "TCC_02|" (7 bytes) followed by "1A<" gives
    // 10.
    if (at >= n || text[at] != '<') return false;
    *lineLength = static_cast<uint32_t>(at + 1);
    return true;
}

// Empty spans are dropped, so a table with no records adds no piece and both walks skip nothing
// extra.
void AddPiece(std::vector<AirspacePiece>& pieces, uint64_t offset, uint64_t length,
              const AirspaceRecordLayout* layout = nullptr, uint32_t offsetBase = 0) {
    if (length == 0) return;
    pieces.push_back({static_cast<uint32_t>(offset), static_cast<uint32_t>(length), layout, offsetBase});
}

const AirspaceLayouts kLayouts496 = {&kFssRecord496, &kTccRecord496, &kSuaRecordA496, &kSuaRecordB496};
const AirspaceLayouts kLayouts18 = {&kFssRecord18, &kTccRecord18, &kSuaRecordA18, &kSuaRecordB18};

// A 20-bit name offset marks the tagged family, which uses the "_02|" header tags and the 496
// record layouts.
bool Tagged(const ImageParams& params) { return params.nameOffsetBits == 20; }

}  // namespace

// The 18-bit records keep the high name bits in the byte that the 20-bit records use for
// other fields: FSS byte 8 bits 0-1, TCC byte 17 bits 6-7, SUA byte 17 bits 6-7 and 4-5.
const AirspaceRecordLayout kFssRecord18 = {"FSS", 9, 1, {{6, 70, 67}, {0, 0, 0}}, -1, 0, -1};
const AirspaceRecordLayout kTccRecord18 = {"TCC", 18, 1, {{10, 136, 104}, {0, 0, 0}}, 14, 24, -1};
const AirspaceRecordLayout kSuaRecordA18 = {"SUA", 24, 2, {{18, 136, 40}, {20, 138, 88}}, 14, 21, 22};
const AirspaceRecordLayout kSuaRecordB18 = {"SUA", 22, 2, {{18, 136, 40}, {20, 138, 88}}, 14, 21, -1};

const AirspaceLayouts& AirspaceLayoutsOf(const ImageParams& params) {
    return Tagged(params) ? kLayouts496 : kLayouts18;
}

bool ParseTccHeaderLine(const uint8_t* text, size_t n, bool tagged, TccSectionHeader* out, uint32_t* lineLength) {
    return ParseHexLine(text, n, tagged ? "TCC_02|" : nullptr, out->v, 8, lineLength);
}

bool ParseSuaHeaderLine(const uint8_t* text, size_t n, bool tagged, SuaSectionHeader* out, uint32_t* lineLength) {
    return ParseHexLine(text, n, tagged ? "SUA_02|" : nullptr, out->v, 11, lineLength);
}

// v[0] is the body length. The loop requires v[1] <= v[2] <= ... <= v[7] <= v[0], which also keeps
// every subtraction below from wrapping.
std::vector<AirspacePiece> TccPieces(const ImageParams& params, const TccSectionHeader& h) {
    const uint32_t* v = h.v;
    for (int i = 1; i < 8; ++i) {
        const uint32_t next = i < 7 ? v[i + 1] : v[0];
        if (v[i] > next) return {};
    }
    const AirspaceLayouts& layouts = AirspaceLayoutsOf(params);
    // Each table must hold whole records. For example, if FSS runs from 10 to 28 with 9-byte
    // records, that is 2 records; 10 to 30 rejects the header.
    if ((v[2] - v[1]) % layouts.fss->size != 0 || (v[6] - v[5]) % layouts.tcc->size != 0) return {};
    std::vector<AirspacePiece> pieces;
    AddPiece(pieces, 0, v[1]);
    AddPiece(pieces, v[1], v[2] - v[1], layouts.fss);
    AddPiece(pieces, v[2], v[5] - v[2]);
    // The TCC table's relocation adds v[4] to the section's image position. The spans 0..v[1],
    // v[2]..v[5] and v[6]..v[0] are copied unchanged.
    AddPiece(pieces, v[5], v[6] - v[5], layouts.tcc, v[4]);
    AddPiece(pieces, v[6], v[0] - v[6]);
    return pieces;
}

std::vector<AirspacePiece> SuaPieces(const ImageParams& params, const SuaSectionHeader& h) {
    using H = SuaSectionHeader;
    const AirspaceLayouts& layouts = AirspaceLayoutsOf(params);
    // Table sizes are computed in 64 bits from record counts, so a huge count cannot overflow
    // before the offset comparisons.
    const uint64_t a = uint64_t{h.v[H::C2]} * layouts.suaA->size;
    const uint64_t b = uint64_t{h.v[H::C3]} * layouts.suaB->size;
    const uint64_t numbers = uint64_t{h.v[H::C1]} * kSuaRecordNumber;
    const uint64_t cells = uint64_t{h.v[H::C0]} * kSuaGridCell;
    // Table m from the start, then tables a, b, the record numbers and the grid cells.
    const bool inOrder = h.v[H::S] == 0 && h.v[H::E] >= h.v[H::S] && h.v[H::O2] == h.v[H::E] &&
                         h.v[H::O3] == h.v[H::O2] + a && h.v[H::O1] == h.v[H::O3] + b &&
                         h.v[H::O0] == h.v[H::O1] + numbers && h.v[H::L] == h.v[H::O0] + cells;
    // Any gap or overlap between the tables, or a body length that does not end right after the
    // grid cells, rejects the header.
    if (!inOrder) return {};
    std::vector<AirspacePiece> pieces;
    AddPiece(pieces, 0, h.v[H::E]);
    AddPiece(pieces, h.v[H::O2], a, layouts.suaA, h.v[H::S]);
    AddPiece(pieces, h.v[H::O3], b, layouts.suaB, h.v[H::S]);
    // The record numbers and grid cells sit next to each other, so they are copied as one raw
    // piece.
    AddPiece(pieces, h.v[H::O1], numbers + cells);
    return pieces;
}

GenResult AirspaceSource::Open(const std::string& path, const ImageParams& params) {
    // Closing first releases any file from an earlier Open before the new one is tried.
    Close();
    params_ = &params;
    const int fd = platform::OpenFile(path, O_RDONLY, platform::Share::DenyNone);
    // Any open failure, not only a missing file, leaves the source closed and returns success.
    if (fd < 0) return GenResult::Ok();
    const GenResult corrupt = GenResult::Data(kind_ == AirspaceKind::Tcc ? kTccCorruptText : kSuaCorruptText);
    uint8_t head[kAirspaceHeaderRead];
    const long got = platform::ReadAt(fd, head, sizeof head, 0);
    const size_t minimum = kind_ == AirspaceKind::Tcc ? kTccHeaderMinimum : kSuaHeaderMinimum;
    // A read shorter than the minimum line is already corrupt. A longer file is read only up to 96
    // bytes.
    bool ok = got >= static_cast<long>(minimum);
    uint32_t lineLength = 0;
    if (ok && kind_ == AirspaceKind::Tcc) {
        ok = ParseTccHeaderLine(head, static_cast<size_t>(got), Tagged(params), &tcc_, &lineLength);
        if (ok) {
            bodyLength_ = tcc_.v[0];
            pieces_ = TccPieces(params, tcc_);
        }
    } else if (ok) {
        ok = ParseSuaHeaderLine(head, static_cast<size_t>(got), Tagged(params), &sua_, &lineLength);
        if (ok) {
            bodyLength_ = sua_.v[SuaSectionHeader::L];
            pieces_ = SuaPieces(params, sua_);
        }
    }
    // The tables must follow one another in the body, and the file must hold the whole body.
    ok = ok && (bodyLength_ == 0 || !pieces_.empty()) &&
         platform::FileSize(fd) >= static_cast<int64_t>(lineLength) + bodyLength_;
    // On failure the pieces are cleared, so a later NextRecord or CopyStep finds nothing to do.
    if (!ok) {
        platform::CloseQuietly(fd);
        pieces_.clear();
        return corrupt;
    }
    fd_ = fd;
    headerLength_ = lineLength;
    recordPiece_ = copyPiece_ = 0;
    recordAt_ = copyAt_ = 0;
    return GenResult::Ok();
}

void AirspaceSource::Close() {
    if (fd_ >= 0) platform::CloseQuietly(fd_);
    fd_ = -1;
}

GenResult AirspaceSource::ReadBody(uint32_t offset, uint8_t* buf, uint32_t length) const {
    // Body offsets are shifted past the header line. A short read, such as from a file that shrank
    // since Open, counts as corrupt.
    if (platform::ReadAt(fd_, buf, length, int64_t{headerLength_} + offset) != static_cast<long>(length)) {
        return GenResult::Data(kind_ == AirspaceKind::Tcc ? kTccCorruptText : kSuaCorruptText);
    }
    return GenResult::Ok();
}

GenResult AirspaceSource::NextRecord(uint8_t* buf, const AirspaceRecordLayout** layout, bool* found) {
    *found = false;
    // The cursor stays on the current piece between calls. Moving to the next piece resets
    // recordAt_ to 0, and raw pieces are skipped.
    for (; recordPiece_ < pieces_.size(); ++recordPiece_, recordAt_ = 0) {
        const AirspacePiece& p = pieces_[recordPiece_];
        if (!p.layout || recordAt_ >= p.length) continue;
        if (GenResult r = ReadBody(p.offset + recordAt_, buf, p.layout->size); !r) return r;
        recordAt_ += p.layout->size;
        *layout = p.layout;
        *found = true;
        return GenResult::Ok();
    }
    return GenResult::Ok();
}

GenResult AirspaceSource::CopyStep(Image& image, uint32_t position, const NameMap& names,
                                   const SerialMap& airports, bool* done) {
    *done = copyPiece_ >= pieces_.size();
    if (*done) return GenResult::Ok();
    const AirspacePiece& p = pieces_[copyPiece_];
    uint8_t buf[std::max(kAirspaceCopyPiece, kMaxRecordSize)];
    // Records are copied one whole record per call. Raw spans are copied in chunks of up to 160
    // bytes, so a 400-byte span takes 160, 160 and then 80.
    const uint32_t length = p.layout ? p.layout->size : std::min(kAirspaceCopyPiece, p.length - copyAt_);
    if (GenResult r = ReadBody(p.offset + copyAt_, buf, length); !r) return r;
    if (p.layout) {
        // The record is relocated in the buffer before writing, against the section's image
        // position plus the piece's offsetBase.
        if (GenResult r = RelocateAirspaceRecord(*params_, *p.layout, buf, names, position + p.offsetBase, airports);
            !r) {
            return r;
        }
    }
    // The image offset is the section position plus the body offset, summed in 64 bits.
    if (GenResult r = image.Write(uint64_t{position} + p.offset + copyAt_, buf, length); !r) return r;
    copyAt_ += length;
    if (copyAt_ >= p.length) {
        ++copyPiece_;
        copyAt_ = 0;
    }
    *done = copyPiece_ >= pieces_.size();
    return GenResult::Ok();
}
