/*
 * Loads an image's in-memory information and answers name and country lookups from it.
 * LoadImageInfo runs LoadInfo, which reads the header and layout (through the family's readLayout
 * when set) and builds the section map. It then reads the country, approach ID, names and detail
 * ranges with ReadRange, and the sections' ident buckets; a failed file read anywhere turns the
 * result into the image's read error. IndexNames walks the names bit stream once to list each
 * name's start bit and text, then builds nameAtByte so NameStartIndex finds a start with one look.
 * NameIndexFromPointer caches its last answer in the info's mutable fields, which LoadInfo resets.
 */
#include "gen/image/ImageInfo.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "common/CLocale.h"
#include "common/LineWriter.h"
#include "common/NameCode.h"
#include "gen/image/ApproachId.h"
#include "gen/image/FieldCoding.h"
#include "gen/image/DebugBits.h"
#include "gen/image/Image.h"
#include "gen/image/ImageReader.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

namespace {

// Written in the current folder only when the debug level has the apidgen bit and the image has
// approach IDs.
inline constexpr const char* kApidgenFile = "apidgen.txt";

// A zero-filled block of the bytes [start, end) of the file, cut at the file's end.
std::vector<uint8_t> ReadRange(const Image& image, uint64_t fileLength, uint32_t start, uint32_t end) {
    // E.g. start 0x100, end 0x300 and a file of 0x200 bytes give a block of 0x100 bytes; a range
    // starting at or past the file's end gives an empty block.
    const uint64_t stop = std::min<uint64_t>(end, fileLength);
    if (stop <= start) return {};
    std::vector<uint8_t> block(static_cast<size_t>(stop - start), 0);
    constexpr size_t kPiece = 16384;
    for (size_t at = 0; at < block.size(); at += kPiece) {
        const size_t n = std::min(kPiece, block.size() - at);
        // A short read stops the loop and leaves the rest zero; LoadImageInfo checks the image's
        // read error after loading.
        if (image.Read(start + at, block.data() + at, n) < static_cast<long>(n)) break;
    }
    return block;
}

// The bit positions of the names of the table, one after the other, into info.nameStarts, and
// their listed texts into info.nameText; a name that does not end before the table does is not
// counted.
void ListNameStarts(ImageInfo& info) {
    info.nameText.reserve(info.names.size() * 2);
    const std::vector<uint8_t>& names = info.names;
    std::vector<uint32_t>& starts = info.nameStarts;
    starts.clear();
    info.nameText.clear();
    // nameTextAt starts with 0 and gains one end offset per listed name, so it keeps one more
    // entry than nameStarts.
    info.nameTextAt.assign(1, 0);
    const auto bits = static_cast<uint32_t>(names.size() * 8);
    uint32_t bit = 0;
    std::string text;
    while (bit < bits) {
        uint32_t next = bit;
        // Listing stops at the first name that fails to decode or does not move the bit position
        // forward, which would otherwise loop forever; names after it are not listed.
        if (!DecodeNameText(names.data(), bit, bits, &text, &next) || next <= bit) break;
        starts.push_back(bit);
        if (next - bit <= kNameCodeMaxBits) {
            // Decoded within DecodeName's bound: its text is this one with each run of '/' kept
            // as one.
            if (text.find("//") == std::string::npos) {
                info.nameText += text;
            } else {
                for (size_t i = 0; i < text.size(); ++i) {
                    // Keeps a '/' only when it does not follow another: "A///B" becomes "A/B".
                    if (text[i] != '/' || i == 0 || text[i - 1] != '/') info.nameText += text[i];
                }
            }
        } else {
            // A name longer than the bound is listed as DecodeName gives it within this buffer, so
            // the stored text matches what listings show.
            char bounded[kNameCodeMaxBits / 3 + 2] = {};
            DecodeName(names.data(), names.size(), bounded, sizeof bounded, bit);
            info.nameText += bounded;
        }
        info.nameTextAt.push_back(static_cast<uint32_t>(info.nameText.size()));
        bit = next;
    }
}

constexpr uint32_t kStartsInByte = 8;

// ImageInfo::nameAtByte of a names table of `bytes` bytes.
std::vector<uint32_t> IndexNameStarts(const std::vector<uint32_t>& starts, size_t bytes) {
    // One entry per byte plus one past the end. The scan only moves i forward, so each start is
    // passed once. E.g. starts {0, 13, 20} in 3 bytes give 0x08, 0x1D (index 1, flag 8, bit 5),
    // 0x2C and 0x30 (index 3, no start in the byte).
    std::vector<uint32_t> first(bytes + 1);
    size_t i = 0;
    for (size_t b = 0; b <= bytes; ++b) {
        while (i < starts.size() && starts[i] < 8 * b) ++i;
        uint32_t entry = static_cast<uint32_t>(i) << 4;
        if (i < starts.size() && starts[i] / 8 == b) entry |= kStartsInByte | (starts[i] & 7);
        first[b] = entry;
    }
    return first;
}

// The approach idents, one a line; a file that cannot be written is said among the lines.
void WriteApidgen(const std::vector<std::string>& ids, const InfoLineSink& lines) {
    platform::AtomicFile file;
    int error = 0;
    if (!file.Open(kApidgenFile, platform::AtomicFile::Start::Empty, platform::Share::DenyNone)) {
        error = errno;
    } else {
        LineWriter out(file.Descriptor());
        // Each line is the index in hex, padded to three places, then the ID: index 10 is written
        // as "  a".
        for (size_t i = 0; i < ids.size(); ++i) out.WriteLineF("%3x %s", static_cast<unsigned>(i), ids[i].c_str());
        if (!out.Flush()) error = out.ErrorNumber();
    }
    // Commit runs only when the open and every write succeeded; its error falls back to errno when
    // the file gives none.
    if (error == 0 && !file.Commit()) error = file.ErrorNumber() ? file.ErrorNumber() : errno;
    // The failure is only reported, never returned, so a debug file that cannot be written does
    // not stop the load.
    if (error != 0 && lines) lines(platform::WithReason(std::string("Cannot write ") + kApidgenFile, error));
}

}  // namespace

std::string ImageInfo::SizeLine() const {
    const uint32_t limit = params->sizeLimit;
    const uint32_t end = map.imageEnd;
    // E.g. a limit of 0x100000 with an end of 0xF0000 gives "(10000 free)", and an end of 0x110000
    // gives "(10000 oversize)"; an end equal to the limit is free with 0.
    const bool free = end <= limit;
    return StringFormatC("Image size (hex): %06x bytes (%x %s)", static_cast<unsigned>(end),
                         static_cast<unsigned>(free ? limit - end : end - limit), free ? "free" : "oversize");
}

namespace {

GenResult LoadInfo(const Image& image, uint32_t debugLevel, ImageInfo* info, const InfoLineSink& lines) {
    ImageInfo& in = *info;
    const ImageParams& p = *in.params;
    in.fileLength = image.FileLength();
    if (GenResult r = ReadImageHeader(image, &in.header); !r) return r;
    // Zero-filled to dataStart bytes first; the read's result is not checked here but through the
    // image's read error afterwards.
    in.headerBytes.assign(p.dataStart, 0);
    image.Read(0, in.headerBytes.data(), in.headerBytes.size());
    if (p.readLayout) {
        // The family's own layout; its FSS/TCC and SUA blocks where its reader finds them.
        uint32_t tccBlock = kAbsent24;
        uint32_t suaBlock = kAbsent24;
        if (GenResult r = p.readLayout(image, &in.layout, &tccBlock, &suaBlock); !r) return r;
        // The pointer array holds one entry per u24 pointer, so a byte offset in the block divided
        // by 3 is its index.
        in.header.pointers[kPtrFssBlockA / 3] = tccBlock;
        in.header.pointers[kPtrSuaBlock / 3] = suaBlock;
    } else if (GenResult r = ReadImageLayout(image, &in.layout); !r) {
        return r;
    }

    std::vector<std::string> debug;
    // Debug lines are collected only when debugLevel is not 0, then passed on in order.
    DumpSectionMap(image, in.header, in.layout, &in.map, debugLevel ? &debug : nullptr);
    for (const std::string& line : debug) lines(line);
    const SectionMap& m = in.map;

    const std::vector<uint8_t> countries = ReadRange(image, in.fileLength, m.countryStart, m.countryEnd);
    // Only whole 9-byte records count: a range of 20 bytes gives two countries.
    in.countries.assign(countries.size() / kCountryRecordSize, {});
    for (size_t i = 0; i < in.countries.size(); ++i) {
        std::copy_n(countries.begin() + static_cast<long>(i * kCountryRecordSize), kCountryRecordSize,
                    in.countries[i].begin());
    }
    // Cleared before the texts are made, so FormatCountry sees the cache differ from the table in
    // size and decodes each record instead of returning old text.
    in.countryTexts.clear();
    std::vector<std::string> countryTexts;
    for (uint32_t i = 0; i < in.countries.size(); ++i) countryTexts.push_back(FormatCountry(in, i));
    in.countryTexts = std::move(countryTexts);

    in.approachIds.clear();
    if (m.approachIdCount) {
        const std::vector<uint8_t> ids =
            ReadRange(image, in.fileLength, m.approachIdStart, m.approachIdStart + kApproachIdSize * m.approachIdCount);
        // Only whole 4-byte IDs are unpacked, so a range cut by the file's end gives fewer IDs
        // than approachIdCount.
        for (size_t at = 0; at + kApproachIdSize <= ids.size(); at += kApproachIdSize) {
            in.approachIds.push_back(UnpackApproachId(&ids[at]));
        }
        if (debugLevel & kDebugApidgen) WriteApidgen(in.approachIds, lines);
    }

    in.names = ReadRange(image, in.fileLength, m.namesStart, m.namesEnd);
    // Rebuilds nameStarts, nameText and nameAtByte from the new table; every name lookup depends
    // on them.
    IndexNames(&in);
    if (debugLevel) {
        lines(StringFormatC("TXT:ST=%lx, ND=%lx, NAMES=%d", static_cast<unsigned long>(m.namesStart),
                            static_cast<unsigned long>(m.namesEnd), static_cast<int>(in.nameStarts.size())));
    }
    in.detail = ReadRange(image, in.fileLength, m.detailStart, m.detailEnd);

    for (int s = 0; s < kSectionCount; ++s) ReadIdentBuckets(image, in.layout, s, in.buckets[s]);
    // Resets NameIndexFromPointer's cache, whose last answer would refer to the previous table.
    in.lastPointer = 0xFFFFFFFF;
    in.lastIndex = kNameIndexUnset;
    return GenResult::Ok();
}

}  // namespace

GenResult LoadImageInfo(const Image& image, uint32_t debugLevel, ImageInfo* info, const InfoLineSink& lines) {
    const GenResult loaded = LoadInfo(image, debugLevel, info, lines);
    // A read that failed left zeros behind it: what was made of them says nothing of the image.
    if (image.ReadError() != 0) return image.CannotRead();
    return loaded;
}

void IndexNames(ImageInfo* info) {
    ListNameStarts(*info);
    info->nameAtByte = IndexNameStarts(info->nameStarts, info->names.size());
}

std::string FormatCountry(const ImageInfo& info, uint32_t index) {
    // The texts made at load are used only when they match the table in size; otherwise the record
    // is decoded here.
    if (info.countryTexts.size() == info.countries.size() && index < info.countryTexts.size()) {
        return info.countryTexts[index];
    }
    // E.g. index 0x1f3 gives "?1f3?".
    if (index >= info.countries.size()) return StringFormatC("?%02x?", index);
    std::string id;
    std::string name;
    UnpackCountryRecord(info.countries[index].data(), &id, &name);
    while (!id.empty() && id.back() == ' ') id.pop_back();
    return name + "-" + id;
}

int32_t NameStartIndex(const ImageInfo& info, uint32_t bit) {
    const std::vector<uint32_t>& starts = info.nameStarts;
    size_t i = 0;
    // The one-look index is used when it fits the names table and the start count fits the 28 bits
    // above the 4 flag bits; otherwise a binary search over the ascending starts.
    if (info.nameAtByte.size() == info.names.size() + 1 && starts.size() < (1u << 28)) {
        if (bit / 8 >= info.nameAtByte.size()) return -1;
        const uint32_t entry = info.nameAtByte[bit / 8];
        // No name starts in the byte, or the first one starts behind the bit.
        if (!(entry & kStartsInByte) || (entry & 7) > (bit & 7)) return -1;
        // With starts {0, 13, 20}, bit 13 reads byte 1's entry 0x1D and returns 1; bit 12 gets -1
        // since the start is at bit 5; bit 14 scans on from index 1, reaches 20 and gets -1.
        if ((entry & 7) == (bit & 7)) return static_cast<int32_t>(entry >> 4);
        // A later name in the same byte (a name of one character).
        i = entry >> 4;
        while (i < starts.size() && starts[i] < bit) ++i;
    } else {
        i = static_cast<size_t>(std::lower_bound(starts.begin(), starts.end(), bit) - starts.begin());
    }
    return i < starts.size() && starts[i] == bit ? static_cast<int32_t>(i) : -1;
}

int32_t NameIndexFromPointer(const ImageInfo& info, const NamePosition& name, const InfoLineSink& lines) {
    // An unset pointer neither reports nor touches the cache.
    if (name.absent) return kNameIndexUnset;
    // A repeat of the last pointer returns the cached answer, corrupt ones included, so one bad
    // pointer met many times in a row is reported once.
    if (name.bit == info.lastPointer) return info.lastIndex;
    const int32_t found = NameStartIndex(info, name.bit);
    int32_t index = kNameIndexCorrupt;
    if (found >= 0) {
        index = found;
    } else if (lines) {
        lines(StringFormatC("******Corrupt name pointer in image file: name %x(%x) not present", name.bit >> 3,
                            name.bit & 7));
    }
    // Hits and misses alike are cached; the fields are mutable so a const ImageInfo can hold them.
    info.lastPointer = name.bit;
    info.lastIndex = index;
    return index;
}
