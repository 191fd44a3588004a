/*
 * Moves the section files (.DAT) into and out of the 696 image. A file is a run of text block
 * headers, "NAME_version|position|count|size|length<", each followed by its raw bytes, and the
 * writer closes it with a header of zeros. DatFileCopy696 and DatFileWriter696 each do one small
 * step per Piece call: one header, one chunk of at most kDatPiece696 bytes, or one record. Callers
 * repeat Piece until `done` is set. During the copy, the records of sections 29, 33, 39 and 40
 * have their name numbers and section-relative offsets turned into image pointers and absolute
 * starts; writing converts them back.
 */
#include "gen696/SectionFile696.h"

#include <cerrno>
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <memory>

#include "common/CLocale.h"
#include "gen696/ImageFile696.h"
#include "platform/FileSystem.h"

// Each file's sections in the order the writer emits their blocks; 0 stands for the header block.
const SectionFileDecl696 kHdrFile696{"HDR+", {0}};
const SectionFileDecl696 kStaFile696{"STA+", {1, 75, 100, 44, 76, 28}};
const SectionFileDecl696 kNam2File696{"NAM2+", {87}};
const SectionFileDecl696 kTccFile696{"TCC+", {30, 29, 36, 35, 34, 32, 31, 33}};
const SectionFileDecl696 kSuaFile696{"SUA+", {41, 38, 37, 39, 40, 69}};
const SectionFileDecl696 kOddsFile696{"ODDS+", {43, 42, 63, 56, 57, 58, 59, 71, 65, 72, 50, 83, 53,
                                                 49, 48, 51, 52, 68, 60, 61, 55, 54, 80, 81, 82}};
const SectionFileDecl696 kTrlFile696{"TRL+", {66}};

namespace {

// Sizes both the reader's stdio buffer and the amount the writer collects before each write.
constexpr size_t kFileBuffer = 1 << 16;
constexpr int kSectionStatic = 1;
constexpr int kSectionFss = 29;
constexpr int kSectionTcc = 33;
constexpr int kSectionTccData = 34;
constexpr int kSectionSuaA = 39;
constexpr int kSectionSuaB = 40;
constexpr int kSectionSuaShapes = 41;
// Copying writes picsLen, little-endian, into the two bytes of section 1 that start at this
// offset.
constexpr uint32_t kPicsLenByte = 6;   // value 3 of section 1

// Little-endian 24-bit value.
uint32_t U24(const uint8_t* p) { return p[0] | (p[1] << 8) | (static_cast<uint32_t>(p[2]) << 16); }
void PutU24(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
}
// Bits of a record numbered from the most significant bit of byte 0.
void PutBitsAt(uint8_t* rec, uint32_t first, uint32_t width, uint32_t value) {
    // Example: first 66, width 3 touches byte 8 under masks 0x20, 0x10 and 0x08. The value's most
    // significant bit goes first.
    for (uint32_t i = 0; i < width; ++i) {
        const uint32_t bit = first + i;
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
        if ((value >> (width - 1 - i)) & 1) {
            rec[bit / 8] |= mask;
        } else {
            rec[bit / 8] &= static_cast<uint8_t>(~mask);
        }
    }
}
uint32_t GetBitsAt(const uint8_t* rec, uint32_t first, uint32_t width) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) {
        const uint32_t bit = first + i;
        // Reads back what PutBitsAt writes, most significant bit first.
        v = (v << 1) | ((rec[bit / 8] >> (7 - bit % 8)) & 1);
    }
    return v;
}

// The smallest record size each converted section needs.
size_t NeededSize(int section) {
    // Records shorter than this are left unconverted; 0 lets every record of other sections
    // through.
    switch (section) {
    case kSectionFss: return 9;
    case kSectionTcc: return 19;
    case kSectionSuaA: return 30;
    case kSectionSuaB: return 27;
    default: return 0;
    }
}

GenResult PointerOf(const SectionLinks696& links, uint32_t number, uint32_t* offset, int* bit) {
    *offset = 0;
    *bit = 7;
    // The no-name number becomes offset 0, bit 7. A number the lookup cannot place, or no lookup
    // at all, is an internal error.
    if (number == kNoNameNumber696) return GenResult::Ok();
    if (links.pointerOf && links.pointerOf(number, offset, bit)) return GenResult::Ok();
    return GenResult::Internal(StringFormatC("Program error: cannot find name sno %d", static_cast<int>(number)));
}

// The text of the next block header: the bytes up to and including "<", at most
// kDatHeaderMax696 of them (fewer at the file's end).
std::string ReadDatHeaderText(FILE* f) {
    std::string text;
    // The cap keeps a damaged file from being read without end; a text cut off without "<" then
    // fails ParseDatHeader.
    while (text.size() < kDatHeaderMax696) {
        const int c = getc_unlocked(f);
        if (c == EOF) break;
        text.push_back(static_cast<char>(c));
        if (c == '<') break;
    }
    return text;
}

}  // namespace

std::string FormatDatHeader(const char* name, uint32_t position, uint32_t count, uint32_t size, uint32_t length) {
    // Position and length are in hex, count and size in decimal. Example: ("TRL+", 0x210, 5, 9,
    // 0x2D) gives "TRL+_V|210|5|9|2d<", where V is kDatVersion696.
    return StringFormatC("%s_%s|%x|%d|%d|%x<", name, kDatVersion696, position, static_cast<int>(count),
                         static_cast<int>(size), length);
}

std::string SuaDatHeader696(int section, uint32_t count, uint32_t size, uint32_t length) {
    // -64 asks for the closing header. Otherwise, for example, section 39 gets position 512 + 8 *
    // 39 = 824.
    if (section == -64) return FormatDatHeader(kSuaFile696.name, 0, 0, 0, 0);
    return FormatDatHeader(kSuaFile696.name, static_cast<uint32_t>(512 + 8 * section), count, size, length);
}

bool ParseDatHeader(std::string_view text, const char* name, DatBlockHeader* out) {
    // ReadDatHeaderText stops at "<", so a text without it was cut short by the file's end.
    if (text.empty() || text.back() != '<') return false;
    const std::string prefix = std::string(name) + "_" + kDatVersion696 + "|";
    if (text.substr(0, prefix.size()) != prefix) return false;
    const std::string rest(text.substr(prefix.size()));
    unsigned position = 0, length = 0;
    int count = 0, size = 0;
    char close = 0;
    // The trailing %c must read "<", so any other character after the length is refused.
    if (std::sscanf(rest.c_str(), "%x|%d|%d|%x%c", &position, &count, &size, &length, &close) != 5 || close != '<') {
        return false;
    }
    // Size must fit the byte the directory entry keeps, and count must fit in 24 bits.
    if (count < 0 || size < 0 || size > 255 || count > 0xFFFFFF) return false;
    *out = DatBlockHeader{position, static_cast<uint32_t>(count), static_cast<uint32_t>(size), length};
    return true;
}

std::string SectionFilePath696(const std::string& folder, const char* name) {
    const std::string path = folder + "/" + name + ".DAT";
    std::string actual;
    // The path as FileExists reports it when it finds the file; otherwise the built one, so the
    // open's error names it.
    if (platform::FileExists(path, &actual)) return actual;
    return path;
}

bool RecordSection696(int section) {
    // These sections go through record by record when copied into the image; the others go through
    // as raw bytes.
    return section == kSectionStatic || section == kSectionFss || section == kSectionTcc ||
           section == kSectionSuaA || section == kSectionSuaB;
}

namespace {

// The bytes a section's count and size give; section 41's block (its start lowered by 3) also
// holds the 3 bytes before the section.
uint64_t SectionExtent(const std::vector<ImageDirectoryEntry>& directory, int section) {
    const ImageDirectoryEntry& e = directory[static_cast<size_t>(section)];
    // Example: 10 records of 27 bytes give 270, or 273 for section 41.
    return static_cast<uint64_t>(e.count) * e.size + (section == kSectionSuaShapes ? 3 : 0);
}

// Whether the section holds none of the bytes at its start: it has no records while another
// section that starts there has some (an empty section takes the start of the one after it).
bool EmptyAtSharedStart(const std::vector<ImageDirectoryEntry>& directory, int section) {
    if (SectionExtent(directory, section) != 0) return false;
    const uint32_t start = directory[static_cast<size_t>(section)].start;
    // Entry 0 is the directory itself and is never compared.
    for (size_t n = 1; n < directory.size(); ++n) {
        if (static_cast<int>(n) != section && directory[n].start == start &&
            SectionExtent(directory, static_cast<int>(n)) != 0) {
            return true;
        }
    }
    return false;
}

// The nearest directory start above the section's own; 0 when there is none.
uint32_t NextStart(const std::vector<ImageDirectoryEntry>& directory, int section) {
    const uint32_t start = directory[static_cast<size_t>(section)].start;
    uint32_t next = 0;
    for (size_t n = 1; n < directory.size(); ++n) {
        const uint32_t s = directory[n].start;
        if (s > start && (next == 0 || s < next)) next = s;
    }
    return next;
}

}  // namespace

uint32_t SectionEnd696(const std::vector<ImageDirectoryEntry>& directory, int section) {
    const uint32_t start = directory[static_cast<size_t>(section)].start;
    // Without data, the end is the start itself; the last section with data also ends at its
    // start, since no later start bounds it.
    if (start == 0 || EmptyAtSharedStart(directory, section)) return start;
    const uint32_t next = NextStart(directory, section);
    return next ? next : start;
}

uint32_t SectionDataLength696(const std::vector<ImageDirectoryEntry>& directory, int section) {
    const uint32_t start = directory[static_cast<size_t>(section)].start;
    if (start == 0 || EmptyAtSharedStart(directory, section)) return 0;
    // Example: start 0x1000 with the next start at 0x1200 gives 0x200. The last section falls back
    // to count * size.
    if (const uint32_t next = NextStart(directory, section)) return next - start;
    return static_cast<uint32_t>(SectionExtent(directory, section));
}

GenResult RecordIntoImage696(int section, uint8_t* rec, size_t size, const ImageFile696& image,
                             const SectionLinks696& links) {
    // A record too short for the fields below is left as it came.
    if (size < NeededSize(section)) return GenResult::Ok();
    uint32_t offset = 0;
    int bit = 7;
    switch (section) {
    case kSectionFss:
        if (GenResult r = PointerOf(links, U24(rec + 6), &offset, &bit); !r) return r;
        // Offsets of 0x80000 or more do not fit the 19 bits stored, so the record gets the no-name
        // pointer instead.
        if (offset >= 0x80000) {
            offset = 0;
            bit = 7;
        }
        // Bytes 6-7 take the low 16 offset bits; in byte 8, bits 66-68 take the bit number and
        // bits 69-71 take offset bits 16-18.
        rec[6] = static_cast<uint8_t>(offset);
        rec[7] = static_cast<uint8_t>(offset >> 8);
        PutBitsAt(rec, 66, 3, static_cast<uint32_t>(bit));
        PutBitsAt(rec, 69, 3, offset >> 16);
        return GenResult::Ok();
    case kSectionTcc: {
        // The TCC name number is spread over bytes 10, 11 and 18; byte 18 is then rebuilt as bit
        // number plus offset bits 16-20.
        const uint32_t number = rec[10] | (rec[11] << 8) | (static_cast<uint32_t>(rec[18]) << 16);
        if (GenResult r = PointerOf(links, number, &offset, &bit); !r) return r;
        rec[10] = static_cast<uint8_t>(offset);
        rec[11] = static_cast<uint8_t>(offset >> 8);
        PutBitsAt(rec, 144, 3, static_cast<uint32_t>(bit));
        PutBitsAt(rec, 147, 5, offset >> 16);
        // Bytes 14-16 hold an offset into section 34, made absolute by adding its start, wrapped
        // to 24 bits.
        PutU24(rec + 14, (U24(rec + 14) + image.Entry(kSectionTccData).start) & 0xFFFFFF);
        return GenResult::Ok();
    }
    case kSectionSuaA:
    case kSectionSuaB: {
        // Two name fields at bytes 21 and 24 take 21-bit offsets; the bit numbers go to bits 43-45
        // and 99-101.
        const uint32_t at[2] = {21, 24};
        const uint32_t bitAt[2] = {43, 99};
        for (int k = 0; k < 2; ++k) {
            const uint32_t number = U24(rec + at[k]);
            if (GenResult r = PointerOf(links, number, &offset, &bit); !r) return r;
            PutU24(rec + at[k], offset & 0x1FFFFF);
            PutBitsAt(rec, bitAt[k], 3, static_cast<uint32_t>(bit));
        }
        // The file offset counts from the block, which starts 3 bytes before section 41, hence
        // start - 3, matching the start NextBlock raises by 3.
        PutU24(rec + 17, (U24(rec + 17) + image.Entry(kSectionSuaShapes).start - 3) & 0xFFFFFF);
        if (section == kSectionSuaA) {
            const uint32_t ref = U24(rec + 27);
            // The low 18 bits hold the airport reference and are replaced by its record number;
            // the top 6 bits stay. With no lookup, the value is kNoAirport696.
            const uint32_t record = links.airportRecord ? links.airportRecord(ref & 0x3FFFF) : kNoAirport696;
            PutU24(rec + 27, (ref & ~0x3FFFFu) | (record & 0x3FFFF));
        }
        return GenResult::Ok();
    }
    default:
        return GenResult::Ok();
    }
}

void RecordIntoFile696(int section, uint8_t* rec, size_t size, const std::function<uint32_t(int)>& sectionStart,
                       const SectionLinks696& links) {
    if (size < NeededSize(section)) return;
    auto number = [&](uint32_t offset, int bit) {
        // With no lookup, every name becomes the no-name number.
        return links.numberOf ? links.numberOf(section, offset, bit) : kNoNameNumber696;
    };
    switch (section) {
    case kSectionFss: {
        const uint32_t offset = rec[6] | (rec[7] << 8) | (GetBitsAt(rec, 69, 3) << 16);
        PutU24(rec + 6, number(offset, static_cast<int>(GetBitsAt(rec, 66, 3))));
        break;
    }
    case kSectionTcc: {
        // Reassembles the offset from the same bytes and bits the copy wrote, then puts the number
        // back in bytes 10, 11 and 18.
        const uint32_t offset = rec[10] | (rec[11] << 8) | (GetBitsAt(rec, 147, 5) << 16);
        const uint32_t n = number(offset, static_cast<int>(GetBitsAt(rec, 144, 3)));
        rec[10] = static_cast<uint8_t>(n);
        rec[11] = static_cast<uint8_t>(n >> 8);
        rec[18] = static_cast<uint8_t>(n >> 16);
        PutU24(rec + 14, (U24(rec + 14) - sectionStart(kSectionTccData)) & 0xFFFFFF);
        break;
    }
    case kSectionSuaA:
    case kSectionSuaB: {
        const uint32_t at[2] = {21, 24};
        const uint32_t bitAt[2] = {43, 99};
        for (int k = 0; k < 2; ++k) {
            const uint32_t offset = U24(rec + at[k]) & 0x1FFFFF;
            PutU24(rec + at[k], number(offset, static_cast<int>(GetBitsAt(rec, bitAt[k], 3))));
        }
        PutU24(rec + 17, (U24(rec + 17) - sectionStart(kSectionSuaShapes)) & 0xFFFFFF);
        break;
    }
    default:
        break;
    }
}

// ---- Copy into the image -------------------------------------------------------------------

DatFileCopy696::~DatFileCopy696() { Close(); }

void DatFileCopy696::Close() {
    // Clearing `started_` makes the next Piece open the file anew.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    started_ = false;
}

GenResult DatFileCopy696::Piece(const std::string& folder, const SectionFileDecl696& decl, ImageFile696& image,
                                const SectionLinks696& links, int areaCode, int picsLen, bool* done) {
    *done = false;
    if (!started_) {
        Close();
        started_ = true;
        path_ = SectionFilePath696(folder, decl.name);
        file_ = std::fopen(path_.c_str(), "rb");
        if (!file_) {
            return GenResult::Data(StringFormatC("Cannot Open %s: %s", path_.c_str(), std::strerror(errno)));
        }
        // A buffer of our own: given none, the library keeps its small default size.
        if (!buffer_) buffer_ = std::make_unique<char[]>(kFileBuffer);
        // setvbuf must come before any read on the stream.
        std::setvbuf(file_, buffer_.get(), _IOFBF, kFileBuffer);
        bytesPending_ = recordsPending_ = 0;
    }
    if (bytesPending_ > 0) {
        // Raw bytes go in pieces of at most kDatPiece696 bytes, so each call stays short.
        const uint32_t n = std::min<uint32_t>(bytesPending_, kDatPiece696);
        uint8_t* piece = image.AppendRoom(n);
        if (!piece) {
            return GenResult::Data("Cannot write the image file");
        }
        if (fread_unlocked(piece, 1, n, file_) != n) {
            return GenResult::Data(StringFormatC("Error while reading %s datfile header", decl.name));
        }
        // The area code byte is patched only in the header block, only when it falls inside this
        // piece, and only for a nonzero code.
        if (block_.IsHeaderBlock() && areaCode != 0 && sectionOffset_ <= kAreaOffset696 &&
            kAreaOffset696 < sectionOffset_ + n) {
            piece[kAreaOffset696 - sectionOffset_] = static_cast<uint8_t>(areaCode);
        }
        bytesPending_ -= n;
        sectionOffset_ += n;
        return GenResult::Ok();
    }
    if (recordsPending_ > 0) {
        const size_t size = block_.size;
        uint8_t* record = image.AppendRoom(size);
        if (!record) {
            return GenResult::Data("Cannot write the image file");
        }
        // A record size of 0 reads nothing.
        if (size > 0 && fread_unlocked(record, 1, size, file_) != size) {
            return GenResult::Data(StringFormatC("Error while reading %s datfile header", decl.name));
        }
        const int section = block_.Section();
        if (section == kSectionStatic) {
            // Both bytes must lie inside this record. Example: a 4-byte record at section offset 4
            // gets picsLen in its bytes 2 and 3.
            if (sectionOffset_ <= kPicsLenByte && kPicsLenByte + 2 <= sectionOffset_ + size) {
                record[kPicsLenByte - sectionOffset_] = static_cast<uint8_t>(picsLen);
                record[kPicsLenByte - sectionOffset_ + 1] = static_cast<uint8_t>(picsLen >> 8);
            }
        } else if (GenResult r = RecordIntoImage696(section, record, size, image, links); !r) {
            return r;
        }
        --recordsPending_;
        sectionOffset_ += static_cast<uint32_t>(size);
        return GenResult::Ok();
    }
    return NextBlock(decl, image, done);
}

GenResult DatFileCopy696::NextBlock(const SectionFileDecl696& decl, ImageFile696& image, bool* done) {
    const std::string text = ReadDatHeaderText(file_);
    if (!ParseDatHeader(text, decl.name, &block_)) {
        return GenResult::Data(StringFormatC("Error while reading %s datfile header", decl.name));
    }
    if (block_.End()) {
        Close();
        *done = true;
        return GenResult::Ok();
    }
    // The first block after the header moves the image end up to kSectionsStart696, leaving room
    // for the directory; an empty image is left alone.
    if (image.End() >= 1 && image.End() < kSectionsStart696 && !image.MoveEnd(kSectionsStart696)) {
        return GenResult::Data("Cannot write the image file");
    }
    sectionOffset_ = 0;
    if (block_.IsHeaderBlock()) {
        // The header block claims directory entry 0 for the directory itself.
        if (!image.SetDirectoryEntry(0, kDirectoryStart696, kDirectoryEntries696, kEntrySize696)) {
            return GenResult::Data("Cannot write the image file");
        }
        bytesPending_ = block_.length;
        return GenResult::Ok();
    }
    const int section = block_.Section();
    if (section < 1 || section >= static_cast<int>(kDirectoryEntries696)) {
        return GenResult::Data(StringFormatC("Error while reading %s datfile header", decl.name));
    }
    uint32_t start = image.End();
    // An empty block gets start 0, which SectionEnd696 and SectionDataLength696 treat as no data.
    if (block_.count == 0 && block_.length == 0) start = 0;
    // Section 41's block carries 3 bytes ahead of the section, so its directory start lies 3 past
    // the block.
    if (section == kSectionSuaShapes && start != 0) start += 3;
    if (!image.SetDirectoryEntry(section, start, block_.count, static_cast<uint8_t>(block_.size))) {
        return GenResult::Data("Cannot write the image file");
    }
    if (RecordSection696(section)) {
        // Section 1 is read by record, so a length that disagrees with count * size marks the file
        // as damaged.
        if (section == kSectionStatic && block_.length != block_.count * block_.size) {
            return GenResult::Data(StringFormatC("Error while reading %s datfile header", decl.name));
        }
        recordsPending_ = block_.count;
    } else {
        bytesPending_ = block_.length;
    }
    return GenResult::Ok();
}

namespace {

// The blocks of a section file in file order, read one at a time; the bytes of a block that
// `wanted` turns down are passed over unread.
GenResult VisitBlocks(
    const std::string& folder, const SectionFileDecl696& decl,
    const std::function<bool(const DatBlockHeader& header)>& wanted,
    const std::function<void(const DatBlockHeader& header, const uint8_t* data, size_t size)>& visit) {
    const std::string path = SectionFilePath696(folder, decl.name);
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        return GenResult::Data(StringFormatC("Cannot Open %s: %s", path.c_str(), std::strerror(errno)));
    }
    // Closes the file on every return.
    const std::unique_ptr<FILE, int (*)(FILE*)> closer(f, std::fclose);
    const int64_t length = platform::FileSize(fileno(f));
    const std::string damaged = StringFormatC("Error while reading %s datfile header", decl.name);
    std::vector<uint8_t> data;
    int64_t at = 0;
    for (;;) {
        const std::string text = ReadDatHeaderText(f);
        DatBlockHeader h;
        if (!ParseDatHeader(text, decl.name, &h)) {
            return GenResult::Data(damaged);
        }
        at += static_cast<int64_t>(text.size());
        if (h.End()) return GenResult::Ok();
        // Record sections take count * size from the header; the header block and raw sections
        // take its length.
        const uint64_t bytes = RecordSection696(h.Section()) && !h.IsHeaderBlock()
                                   ? static_cast<uint64_t>(h.count) * h.size
                                   : h.length;
        // A block longer than what remains of the file is refused before `data` is sized from it;
        // an unknown file size counts as damage.
        if (length < 0 || bytes > static_cast<uint64_t>(length - at)) {
            return GenResult::Data(damaged);
        }
        if (wanted(h)) {
            data.resize(static_cast<size_t>(bytes));
            if (fread_unlocked(data.data(), 1, data.size(), f) != data.size()) {
                return GenResult::Data(damaged);
            }
            visit(h, data.data(), data.size());
        } else if (std::fseek(f, static_cast<long>(bytes), SEEK_CUR) != 0) {
            return GenResult::Data(damaged);
        }
        at += static_cast<int64_t>(bytes);
    }
}

}  // namespace

GenResult VisitDatBlocks696(
    const std::string& folder, const SectionFileDecl696& decl,
    const std::function<void(const DatBlockHeader& header, const uint8_t* data, size_t size)>& visit) {
    return VisitBlocks(folder, decl, [](const DatBlockHeader&) { return true; }, visit);
}

GenResult VisitDatRecords696(const std::string& folder, const SectionFileDecl696& decl,
                             const std::vector<int>& sections,
                             const std::function<void(int section, const uint8_t* record, size_t size)>& visit) {
    return VisitBlocks(
        folder, decl,
        [&](const DatBlockHeader& h) {
            // The header block and zero-size blocks never reach `visit`.
            if (h.IsHeaderBlock() || h.size == 0) return false;
            return std::find(sections.begin(), sections.end(), h.Section()) != sections.end();
        },
        [&](const DatBlockHeader& h, const uint8_t* data, size_t) {
            // One call per record, each `h.size` bytes long.
            for (uint32_t r = 0; r < h.count; ++r) visit(h.Section(), data + static_cast<size_t>(r) * h.size, h.size);
        });
}

// ---- Write from an image -------------------------------------------------------------------

DatFileWriter696::~DatFileWriter696() { Abandon(); }

void DatFileWriter696::Abandon() {
    file_.Abandon();
    // Buffered bytes are dropped, and the next Piece starts the file anew.
    out_.clear();
    started_ = false;
}

bool DatFileWriter696::Put(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    out_.insert(out_.end(), bytes, bytes + size);
    // Bytes collect until kFileBuffer, then go out in one write; the buffer is cleared even when
    // the write fails.
    if (out_.size() < kFileBuffer) return true;
    const bool ok = file_.Write(out_.data(), out_.size());
    out_.clear();
    return ok;
}

GenResult DatFileWriter696::Piece(const std::string& folder, const SectionFileDecl696& decl, const uint8_t* image,
                                  uint64_t imageSize, const std::vector<ImageDirectoryEntry>& directory,
                                  const SectionLinks696& links, bool* done) {
    *done = false;
    // The file and the system's reason: the open, or a write, sync or rename that failed.
    auto failed = [&](const char* what) {
        // Falls back from the file's own error to errno, then to EIO, so the message never reports
        // success.
        const int err = file_.ErrorNumber() != 0 ? file_.ErrorNumber() : (errno != 0 ? errno : EIO);
        GenResult r = GenResult::Data(StringFormatC("%s %s: %s", what, path_.c_str(), std::strerror(err)));
        Abandon();
        return r;
    };
    auto writeFailed = [&] { return failed("Cannot write"); };
    if (!started_) {
        Abandon();
        started_ = true;
        path_ = SectionFilePath696(folder, decl.name);
        if (!file_.Open(path_, platform::AtomicFile::Start::Empty)) return failed("Cannot Open");
        listPos_ = 0;
        bytesPending_ = recordsPending_ = 0;
    }
    // The next `n` bytes of the image; null when they run past its end.
    auto readSource = [&](uint32_t n) -> const uint8_t* {
        const uint64_t at = readAt_;
        readAt_ += n;
        // The test is written so that `at + n` is never formed and cannot overflow. `readAt_`
        // advances even when it fails.
        return at <= imageSize && n <= imageSize - at ? image + at : nullptr;
    };
    if (bytesPending_ > 0) {
        const uint32_t n = std::min<uint32_t>(bytesPending_, kDatPiece696);
        const uint8_t* piece = readSource(n);
        if (!piece) {
            Abandon();
            return GenResult::Data("Cannot read the image file");
        }
        if (!Put(piece, n)) return writeFailed();
        bytesPending_ -= n;
        return GenResult::Ok();
    }
    if (recordsPending_ > 0) {
        const uint8_t* record = readSource(recordSize_);
        if (!record) {
            Abandon();
            return GenResult::Data("Cannot read the image file");
        }
        // The image is const and the conversion edits in place, so the record is copied into
        // `record_` first.
        std::copy(record, record + recordSize_, record_.begin());
        RecordIntoFile696(section_, record_.data(), recordSize_,
                          [&directory](int s) { return directory[static_cast<size_t>(s)].start; }, links);
        if (!Put(record_.data(), recordSize_)) return writeFailed();
        --recordsPending_;
        return GenResult::Ok();
    }
    for (;;) {
        if (listPos_ >= decl.sections.size()) {
            const std::string end = FormatDatHeader(decl.name, 0, 0, 0, 0);
            // The closing header, the rest of the buffer and the commit; `started_` is cleared
            // whether they succeed or not.
            const bool ok = Put(end.data(), end.size()) && file_.Write(out_.data(), out_.size()) && file_.Commit();
            out_.clear();
            started_ = false;
            if (!ok) return writeFailed();
            *done = true;
            return GenResult::Ok();
        }
        section_ = decl.sections[listPos_++];
        // Sections beyond the directory are skipped without a block.
        if (section_ >= static_cast<int>(directory.size())) continue;
        std::string header;
        if (section_ == 0) {
            // The header block is the first kHeaderBlockLength696 bytes of the image.
            header = FormatDatHeader(decl.name, 0, 0, 0, kHeaderBlockLength696);
            readAt_ = 0;
            bytesPending_ = kHeaderBlockLength696;
        } else {
            const ImageDirectoryEntry& e = directory[static_cast<size_t>(section_)];
            const uint32_t length = SectionDataLength696(directory, section_);
            header = FormatDatHeader(decl.name, e.position, e.count, e.size, length);
            readAt_ = e.start;
            // Section 1 is written as raw bytes, since it needs no conversion.
            const bool byRecord = RecordSection696(section_) && section_ != kSectionStatic;
            if (byRecord) {
                recordsPending_ = e.count;
                recordSize_ = e.size;
                record_.assign(recordSize_, 0);
            } else {
                bytesPending_ = length;
            }
        }
        if (!Put(header.data(), header.size())) return writeFailed();
        // One header per call; its data follows on the calls after.
        return GenResult::Ok();
    }
}
