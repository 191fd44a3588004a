/*
 * Reads the maker's container files. The "pWa.d"/"wAt.d" header yields a model id, and the "KpGrd"
 * header locates the first 15-byte region record. From there each record's length leads to the
 * next record. Read turns the records into a table of at most kMaxRows rows. ExtractUsbLoader
 * walks the same chain to copy the loader region into a file, and it stops at the image region to
 * check for a part number.
 */
#include "transfer/common/RegionContainer.h"

#include <algorithm>
#include <cstring>

#include "common/CLocale.h"
#include "common/PartNumber.h"
#include "transfer/common/ImageChecks.h"
#include "transfer/common/TransferFile.h"

namespace {

constexpr size_t kHeaderBytes = 256;
constexpr size_t kRecordBytes = 15;
constexpr int kLoaderRegion = 12;

// Skips `count` zero-ended texts from `position` within `limit` bytes; -1 when they run past.
int SkipTexts(const uint8_t* bytes, int position, unsigned count, int limit) {
    for (unsigned i = 0; i < count; ++i) {
        while (position < limit && bytes[position] != 0) ++position;
        // A text with no zero byte before the limit makes the whole skip fail rather than
        // returning a position past the data.
        if (position >= limit) return -1;
        ++position;
    }
    return position;
}

struct RecordHeader {
    bool valid = false;
    int region = 0;
    uint32_t length = 0;
};

RecordHeader ReadRecordHeader(TransferFile& file, int64_t at) {
    RecordHeader h;
    uint8_t record[kRecordBytes];
    file.Seek(at);
    // A short read or a missing 'R' marks the record invalid, and that is what ends both walks
    // over the chain.
    if (file.Read(record, kRecordBytes) < kRecordBytes || record[4] != 'R') return h;
    h.valid = true;
    h.region = record[5] | record[6] << 8;
    // Byte 14 is widened to uint32_t before the 24-bit shift, because shifting the int it would
    // promote to cannot hold 0x80 << 24.
    h.length = record[11] | record[12] << 8 | record[13] << 16 | static_cast<uint32_t>(record[14]) << 24;
    return h;
}

}  // namespace

int ContainerModel(const uint8_t* header, size_t size) {
    // The 6-byte compare includes each magic's terminating zero. Eight bytes are needed so the
    // text count at bytes 6 and 7 can be read.
    if (size < 8 || (std::memcmp(header, "pWa.d", 6) != 0 && std::memcmp(header, "wAt.d", 6) != 0)) return -1;
    const int position = SkipTexts(header, 24, header[6] | header[7] << 8, static_cast<int>(size));
    // A header whose texts run past the bytes read, or whose model field lies beyond them, gives 0
    // rather than -1.
    if (position < 0 || position + 6 >= static_cast<int>(size)) return 0;
    return header[position + 5] | header[position + 6] << 8;
}

int FirstRegionRecord(const uint8_t* header, size_t size) {
    // Only the first 250 offsets are searched. p + 8 <= size keeps the text count at p + 6 and p +
    // 7 within the bytes read.
    for (size_t p = 0; p < 250 && p + 8 <= size; ++p) {
        if (std::memcmp(header + p, "KpGrd", 6) == 0) {
            return SkipTexts(header, static_cast<int>(p) + 24, header[p + 6] | header[p + 7] << 8, static_cast<int>(size));
        }
    }
    return -1;
}

void RegionContainer::Read(TransferFile& file, std::initializer_list<uint32_t> dropped) {
    rows.clear();
    model = 0;
    uint8_t header[kHeaderBytes] = {};
    file.Rewind();
    const size_t n = file.Read(header, sizeof header);
    const int m = ContainerModel(header, n);
    // Neither a missing header (-1) nor an unreadable model field (0) sets the model, so it stays
    // 0.
    if (m > 0) model = m;
    const int first = FirstRegionRecord(header, n);
    if (first < 0) return;
    const int64_t size = file.Size();
    // Only kept rows count toward kMaxRows, so dropped regions do not shorten the table.
    for (int64_t at = first; rows.size() < kMaxRows;) {
        const RecordHeader h = ReadRecordHeader(file, at);
        if (!h.valid) break;
        const int64_t dataEnd = at + static_cast<int64_t>(kRecordBytes) + h.length;
        // A record whose data would end past the file's size ends the table, so no row points
        // outside the file.
        if (dataEnd > size) break;
        if (std::find(dropped.begin(), dropped.end(), static_cast<uint32_t>(h.region)) == dropped.end()) {
            // Each row keeps the record's offset, its data offset (15 bytes later) and the data
            // length.
            rows.push_back({static_cast<uint32_t>(h.region), static_cast<uint32_t>(at),
                            static_cast<uint32_t>(at + kRecordBytes), h.length});
        }
        at = dataEnd;
    }
    // The walk leaves the position inside the file, so it is put back at the start for the next
    // reader.
    file.Rewind();
}

bool ExtractUsbLoader(const std::string& container, const std::string& loaderPath, int unitProductId, std::string& trace) {
    trace = StringFormatC("looking for rgn=12 mdl=%d in file %s", unitProductId, container.c_str());
    TransferFile file;
    if (!file.OpenRead(container)) return false;
    uint8_t header[kHeaderBytes] = {};
    const size_t n = file.Read(header, sizeof header);
    const int model = ContainerModel(header, n);
    // A file without a model header (-1) is accepted for any unit. Model 48 is also accepted for
    // unit 128. Any other mismatch, including a header with model 0, fails.
    if (model >= 0 && model != unitProductId && !(model == 48 && unitProductId == 128)) {
        trace += StringFormatC(" (fail: mdl=%d)", model);
        return false;
    }
    TransferFile loader;
    // The loader file is created and emptied before the records are walked.
    if (!loader.OpenWrite(loaderPath, true)) return false;
    const int first = FirstRegionRecord(header, n);
    int pieces = 0;
    int value = -1;
    // The loop runs only when region records were found. It ends at an invalid record or at the
    // image region.
    for (int64_t at = first; first >= 0;) {
        const RecordHeader h = ReadRecordHeader(file, at);
        if (!h.valid) break;
        // ReadRecordHeader leaves the position just after the 15-byte record, so this read takes
        // the first 256 bytes of the image's data. The part number is tried at offset 33 first,
        // then at offset 150.
        if (h.region < 2) {
            // The image behind the records must carry its part number.
            uint8_t image[kHeaderBytes] = {};
            const size_t got = file.Read(image, sizeof image);
            value = DecodePartNumber(image, got, 33);
            if (value < 0) value = DecodePartNumber(image, got, 150);
            break;
        }
        // A later region-12 record replaces the piece count from an earlier one.
        if (h.region == kLoaderRegion) pieces = CopyRecordBytes(file, loader, h.length);
        at += static_cast<int64_t>(kRecordBytes) + h.length;
    }
    // Both a copied loader and a part number are required. The trace shows the piece count only.
    if (pieces == 0 || value < 0) {
        trace += StringFormatC(" (fail: val=%d)", pieces);
        return false;
    }
    trace += " (found)";
    return true;
}
