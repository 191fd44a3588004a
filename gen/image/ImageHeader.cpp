/*
 * Writes and reads the fixed part of an image. WriteImageHeader computes the layout and places the
 * appended sections. It then builds the header and title page in one buffer, writes the data start
 * block and the airport block, and ends with WriteSectionBlocks. Every encoder writes through
 * FieldWriter, which keeps the first field that is too small for its value. ReadImageHeader takes
 * back the fixed fields and pointers. ReadImageLayout follows those pointers to fill an
 * ImageLayout, checking that each region lies inside the file before it is used.
 */
#include "gen/image/ImageHeader.h"

#include <algorithm>
#include <ctime>
#include <cstring>

#include "common/CLocale.h"
#include "gen/image/Image.h"
#include "gen/image/ImageLayout.h"
#include "common/PartNumber.h"

namespace {

// Each date takes a month byte, a day byte and a u16 year.
constexpr uint32_t kDateSize = 4;
constexpr uint32_t kTccBlockA = 8;
constexpr uint32_t kTccBlockB = 26;
constexpr uint32_t kSuaBlock = 23;
constexpr uint32_t kFssTccEntry = 23;   // block B: entries of table m
constexpr uint32_t kTccGridNumber = 2;  // block B: grid record numbers
constexpr uint32_t kTccFrequency = 6;   // block B: TCC frequency words
// The data start block is the u16 country count followed by the u24 country table start.
constexpr uint32_t kDataStartBlock = 5;

// Sequential little-endian writer over a fixed buffer that reports fields too small for
// their value.
class FieldWriter {
public:
    // Writes start at buf and move on by field width; the caller supplies a buffer long enough for
    // every field it writes.
    FieldWriter(uint8_t* buf, const char* what) : buf_(buf), what_(what) {}
    void U16(uint32_t v, const char* field) {
        // A value that is too large is still written and the position still moves on, so the later
        // fields keep their offsets; only the result records the failure.
        if (v > 0xFFFF) Fail(v, 0xFFFF, field);
        PutU16(buf_ + at_, v);
        at_ += 2;
    }
    void U24(uint32_t v, const char* field) {
        // kAbsent24 is kept as the "absent" marker, so the largest value that can be stored is one
        // less.
        if (v >= kAbsent24) Fail(v, kAbsent24 - 1, field);
        PutU24(buf_ + at_, v);
        at_ += 3;
    }
    void Absent24() {
        PutU24(buf_ + at_, kAbsent24);
        at_ += 3;
    }
    GenResult Result() const { return result_; }

private:
    void Fail(uint32_t v, uint32_t limit, const char* field) {
        // Only the first failing field is reported.
        if (!result_.ok()) return;
        result_ = GenResult::Data(StringFormatC("%s: %s %lx does not fit its field (limit %lx)", what_, field,
                                                static_cast<unsigned long>(v), static_cast<unsigned long>(limit)));
    }
    uint8_t* buf_;
    const char* what_;
    size_t at_ = 0;
    GenResult result_;
};

void PutDate(uint8_t* p, const ImageDate& d) {
    p[0] = static_cast<uint8_t>(d.month);
    p[1] = static_cast<uint8_t>(d.day);
    PutU16(p + 2, static_cast<uint32_t>(d.year));
}

ImageDate GetDate(const uint8_t* p) { return {p[0], p[1], static_cast<int>(GetU16(p + 2))}; }

}  // namespace

GenResult EncodeSectionBlocks(const SectionDescriptor& s, uint8_t* pointerBlock, uint8_t* nameBlock) {
    FieldWriter w(pointerBlock, s.params->name);
    // Pointer block layout: cell count at 0, cell start at 2, record count at 5, grid index at 7
    // and records at 10; 2+3+2+3+3 = 13 bytes, the offsets ReadImageLayout reads back.
    w.U16(s.cellCount, "grid cell count");
    w.U24(s.cellsStart, "grid cell start");
    w.U16(s.recordCount, "record count");
    w.U24(s.gridIndexStart, "grid index start");
    w.U24(s.recordsStart, "record start");
    // A pointer-block failure returns before the name block is touched, and a section without
    // names leaves nameBlock unwritten.
    if (!w.Result().ok() || !s.params->hasNames) return w.Result();
    FieldWriter n(nameBlock, s.params->name);
    n.U16(s.cityCount, "city index count");
    n.U24(s.cityIndexStart, "city index start");
    // The facility index has one entry per record, so its count is the record count.
    n.U16(s.recordCount, "facility index count");
    n.U24(s.facilityIndexStart, "facility index start");
    return n.Result();
}

ImageDate TodayLocal() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_mon counts from 0 and tm_year from 1900.
    return {tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900};
}

uint32_t ImageCycle(const ImageDate& date) {
    // Example: December 2009 gives 9 * 100 + 12 = 912.
    return static_cast<uint32_t>((date.year % 100) * 100 + date.month);
}

GenResult EncodeTccBlocks(const ImageParams& params, const TccSectionHeader& tcc, uint32_t position,
                          uint8_t blockA[8], uint8_t blockB[26]) {
    uint32_t v[8];
    // The header values are relative to the section body; adding position turns them into image
    // offsets, and v[0] (the body length) is not used as an offset.
    for (int i = 0; i < 8; ++i) v[i] = tcc.v[i] + position;
    // No offset may exceed the body length v[0], and v[1] to v[7] must not decrease, so none of
    // the differences below can go negative.
    for (int i = 1; i < 8; ++i) {
        if (tcc.v[i] > tcc.v[0] || (i > 1 && tcc.v[i] < tcc.v[i - 1])) {
            return GenResult::Data("FSS/TCC section header values out of order");
        }
    }
    FieldWriter a(blockA, "FSS/TCC");
    // Each count is the gap between two starts divided by the entry size; for example v[1] = 100,
    // v[2] = 400 and a record size of 30 give 10 FSS records.
    a.U16((v[2] - v[1]) / params.fssRecordSize, "FSS count");
    a.U24(v[1], "FSS start");
    a.U24(position, "section start");
    if (!a.Result().ok()) return a.Result();
    FieldWriter b(blockB, "FSS/TCC");
    // The grid cells run from v[7] to the end of the body, so their count uses the relative
    // values.
    b.U16((tcc.v[0] - tcc.v[7]) / kFssTccEntry, "grid cell count");
    b.U24(v[7], "grid cell start");
    b.U16((v[7] - v[6]) / kTccGridNumber, "grid number count");
    b.U24(v[6], "grid number start");
    b.U16((v[6] - v[5]) / params.tccRecordSize, "TCC count");
    b.U24(v[5], "TCC start");
    // The byte list start is stored without a count.
    b.U24(v[4], "byte list start");
    b.U16((v[4] - v[3]) / kTccFrequency, "vertex count");
    b.U24(v[3], "vertex start");
    b.U24(v[2], "frequency start");
    return b.Result();
}

GenResult EncodeSuaBlock(const SuaSectionHeader& sua, uint32_t position, uint8_t block[23]) {
    using H = SuaSectionHeader;
    FieldWriter w(block, "SUA");
    // The header holds counts and offsets in pairs; each pair is written as a u16 count and a u24
    // start, 4 * 5 + 3 = 23 bytes.
    const int counts[4] = {H::C0, H::C1, H::C2, H::C3};
    const int offsets[4] = {H::O0, H::O1, H::O2, H::O3};
    for (int i = 0; i < 4; ++i) {
        w.U16(sua.v[counts[i]], "count");
        w.U24(sua.v[offsets[i]] + position, "table start");
    }
    w.U24(sua.v[H::S] + position, "section start");
    return w.Result();
}

AppendedPositions PlaceAppendedSections(ImageLayout& layout, const TccSectionHeader* tcc,
                                        const SuaSectionHeader* sua) {
    // Appended sections go behind the VOR area, FSS/TCC first.
    AppendedPositions placed;
    // The length is reset so a repeated call does not add the sections twice; the SUA position is
    // taken after the FSS/TCC length has been added.
    layout.appendedLength = 0;
    if (tcc) {
        placed.tcc = layout.ImageEnd();
        layout.appendedLength += tcc->v[0];
    }
    if (sua) {
        placed.sua = layout.ImageEnd();
        layout.appendedLength += sua->v[SuaSectionHeader::L];
    }
    return placed;
}

GenResult WriteSectionBlocks(Image& image, const TccSectionHeader* tcc, const SuaSectionHeader* sua,
                             const AppendedPositions& placed) {
    const ImageParams& p = image.Params();
    const ImageLayout& layout = image.Layout();
    for (const SectionDescriptor& s : layout.sections) {
        uint8_t pointerBlock[13];
        uint8_t nameBlock[10];
        // The first error returns at once, so sections already handled stay written.
        if (GenResult r = EncodeSectionBlocks(s, pointerBlock, nameBlock); !r) return r;
        if (GenResult r = image.Write(s.infoStart + kInfoPointerBlock, pointerBlock, sizeof pointerBlock); !r) return r;
        if (s.params->hasNames) {
            if (GenResult r = image.Write(s.infoStart + kInfoNameBlock, nameBlock, sizeof nameBlock); !r) return r;
        }
    }

    // FSS/TCC and SUA blocks.
    if (tcc) {
        uint8_t blockA[kTccBlockA];
        uint8_t blockB[kTccBlockB];
        if (GenResult r = EncodeTccBlocks(p, *tcc, placed.tcc, blockA, blockB); !r) return r;
        if (GenResult r = image.Write(p.fssBlockA, blockA, sizeof blockA); !r) return r;
        if (GenResult r = image.Write(p.fssBlockB, blockB, sizeof blockB); !r) return r;
    }
    if (sua) {
        uint8_t block[kSuaBlock];
        if (GenResult r = EncodeSuaBlock(*sua, placed.sua, block); !r) return r;
        if (GenResult r = image.Write(p.suaBlock, block, sizeof block); !r) return r;
    }
    return GenResult::Ok();
}

GenResult WriteImageHeader(Image& image, const HeaderInput& input, AppendedPositions* positions) {
    const ImageParams& p = image.Params();
    ImageLayout& layout = image.Layout();
    // The layout must be computed before the appended sections are placed at its end.
    layout.Compute();

    const AppendedPositions placed = PlaceAppendedSections(layout, input.tcc, input.sua);
    layout.fssBlockA = input.tcc ? p.fssBlockA : kAbsent24;
    layout.fssBlockB = input.tcc ? p.fssBlockB : kAbsent24;
    layout.suaBlock = input.sua ? p.suaBlock : kAbsent24;
    if (positions) *positions = placed;

    // Header and title page.
    std::vector<uint8_t> head(p.dataStart, 0);
    // Bytes below headerSize stay 0, which includes the sumcheck field; the rest up to dataStart
    // gets the title-page fill.
    std::memset(head.data() + p.headerSize, kTitlePageFill, p.dataStart - p.headerSize);
    PutU16(&head[p.cycleOffset], ImageCycle(input.date));
    // The same date is written three times: the valid-from, valid-to and creation dates that
    // ReadImageHeader reads back.
    for (int i = 0; i < 3; ++i) PutDate(&head[p.cycleOffset + 2 + kDateSize * i], input.date);
    PackPartNumber(&head[p.partNumberOffset], MakePartNumberText(input.title, p.partNumber));
    // The packet count is left at 0, and the bytes from behind it up to the pointer block are set
    // to 0xFF.
    for (uint32_t i = p.packetCountOffset + 2; i < p.pointerBlockOffset; ++i) head[i] = 0xFF;

    // The pointer order is: data start, names table, one info area per section, one absent slot,
    // FSS/TCC block A and B, the SUA block, then two absent slots; ImageHeader::Pointer indexes
    // this block in 3-byte steps.
    FieldWriter ptr(&head[p.pointerBlockOffset], "Header");
    ptr.U24(p.dataStart, "data start");
    ptr.U24(layout.namesStart, "names table start");
    for (int s = 0; s < kSectionCount; ++s) ptr.U24(layout.sections[s].infoStart, "info area");
    ptr.Absent24();
    if (input.tcc) {
        ptr.U24(layout.fssBlockA, "FSS/TCC block");
        ptr.U24(layout.fssBlockB, "FSS/TCC block");
    } else {
        ptr.Absent24();
        ptr.Absent24();
    }
    if (input.sua) ptr.U24(layout.suaBlock, "SUA block"); else ptr.Absent24();
    ptr.Absent24();
    ptr.Absent24();
    if (!ptr.Result().ok()) return ptr.Result();
    for (int s = 0; s < kSectionCount; ++s) {
        // The family's info-pointer offsets must match the 3-byte slots written above, or readers
        // would look up the wrong pointers.
        if (p.sections[s].infoPointerOffset != p.pointerBlockOffset + kPtrInfoApt + 3 * s) {
            return GenResult::Internal("Program error: info-area pointer out of place");
        }
    }
    const size_t titleRoom = p.dataStart - p.titleOffset;
    // A title longer than the room is cut; a shorter one leaves the fill bytes behind it.
    std::memcpy(&head[p.titleOffset], input.title.data(), std::min(input.title.size(), titleRoom));
    if (GenResult r = image.Write(0, head.data(), head.size()); !r) return r;

    // Data start block.
    uint8_t dataBlock[kDataStartBlock];
    FieldWriter d(dataBlock, "Country table");
    d.U16(layout.countryCount, "country count");
    d.U24(layout.countryStart, "start");
    if (!d.Result().ok()) return d.Result();
    if (GenResult r = image.Write(p.dataStart, dataBlock, sizeof dataBlock); !r) return r;

    // Airport block.
    uint8_t airportBlock[8];
    FieldWriter a(airportBlock, "APT");
    a.U24(layout.detailStart, "rwy/com/appr table start");
    if (p.approaches && layout.approachIdCount > 0) {
        // 0xFFFF marks "no table", so at most 65534 approach IDs can be stored.
        if (layout.approachIdCount >= 0xFFFF) {
            return GenResult::Data(StringFormatC("Too many approach IDs: %u (limit 65534)", layout.approachIdCount));
        }
        a.U16(layout.approachIdCount, "approach ID count");
        a.U24(layout.approachIdStart, "approach ID table start");
    } else {
        // With no approach table, the count 0xFFFF and an absent start are stored; ReadImageLayout
        // reads either one as a count of 0.
        a.U16(0xFFFF, "approach ID count");
        a.Absent24();
    }
    if (!a.Result().ok()) return a.Result();
    const uint32_t aptInfo = layout.sections[kSectionApt].infoStart;
    if (GenResult r = image.Write(aptInfo + kInfoAirportBlock, airportBlock, sizeof airportBlock); !r) return r;

    return WriteSectionBlocks(image, input.tcc, input.sua, placed);
}

GenResult ReadImageHeader(const Image& image, ImageHeader* header) {
    const ImageParams& p = image.Params();
    // The pointer block may end behind the data start (a family whose fixed area begins early).
    std::vector<uint8_t> head(std::max<size_t>(p.dataStart, p.pointerBlockOffset + kPointerBlockLength), 0xFF);
    if (const long got = image.Read(0, head.data(), head.size()); got != static_cast<long>(head.size())) {
        // A read that failed is no short file.
        if (got < 0 || image.ReadError() != 0) return image.CannotRead();
        return GenResult::Data(StringFormatC("%s is too short for an image", image.Path().c_str()));
    }
    ImageHeader h;
    // The sumcheck is the first fieldLength bytes of the header.
    h.sumcheck.assign(head.begin(), head.begin() + p.sumcheck.fieldLength);
    h.cycle = GetU16(&head[p.cycleOffset]);
    h.validFrom = GetDate(&head[p.cycleOffset + 2]);
    h.validTo = GetDate(&head[p.cycleOffset + 2 + kDateSize]);
    h.created = GetDate(&head[p.cycleOffset + 2 + 2 * kDateSize]);
    h.partNumberText = UnpackPartNumberText(&head[p.partNumberOffset]);
    h.partNumber = DecodePartNumber(head.data(), head.size(), p.partNumberOffset);
    h.packetCount = GetU16(&head[p.packetCountOffset]);
    for (uint32_t i = 0; i < kPointerBlockLength / 3; ++i) h.pointers[i] = GetU24(&head[p.pointerBlockOffset + 3 * i]);
    h.title.assign(reinterpret_cast<const char*>(&head[p.titleOffset]), p.dataStart - p.titleOffset);
    while (!h.title.empty() && (h.title.back() == ' ' || h.title.back() == '\0')) h.title.pop_back();
    *header = std::move(h);
    return GenResult::Ok();
}

GenResult ReadImageLayout(const Image& image, ImageLayout* layout) {
    const uint64_t fileLength = image.FileLength();
    ImageHeader header;
    if (GenResult r = ReadImageHeader(image, &header); !r) return r;
    // The sum is done in 64 bits so large pointers cannot wrap; a region that ends exactly at the
    // end of the file is accepted.
    auto inside = [&](uint64_t start, uint64_t length, const char* what) -> GenResult {
        if (start + length > fileLength) {
            return GenResult::Data(StringFormatC("Damaged image: %s at %llx lies outside the file", what,
                                                 static_cast<unsigned long long>(start)));
        }
        return GenResult::Ok();
    };
    // Whether FSS/TCC and SUA sections are present is judged by whether their header pointers are
    // absent.
    layout->SetFixed(header.Pointer(kPtrFssBlockA) != kAbsent24, header.Pointer(kPtrSuaBlock) != kAbsent24);

    const uint32_t dataStart = header.Pointer(kPtrDataStart);
    if (GenResult r = inside(dataStart, kDataStartBlock, "data start block"); !r) return r;
    layout->countryCount = image.ReadU16(dataStart);
    layout->countryStart = image.ReadU24(dataStart + 2);
    if (GenResult r = inside(layout->countryStart, uint64_t{kCountryRecordSize} * layout->countryCount,
                             "country table");
        !r) {
        return r;
    }
    layout->namesStart = header.Pointer(kPtrNames);

    for (int s = 0; s < kSectionCount; ++s) {
        SectionDescriptor& d = layout->sections[s];
        d.infoStart = header.Pointer(static_cast<HeaderPointer>(kPtrInfoApt + 3 * s));
        // The length checked covers the airport block for APT, the name block for sections with
        // names, and for the others only the part before the name block.
        const uint32_t infoLength = s == kSectionApt ? kInfoAirportBlock + 8
                                    : d.params->hasNames ? kInfoNameBlock + 10 : kInfoNameBlock;
        if (GenResult r = inside(d.infoStart, infoLength, d.params->name); !r) return r;
        d.recordCount = image.ReadU16(d.infoStart + kInfoRecordCount);
        const uint32_t block = d.infoStart + kInfoPointerBlock;
        d.cellCount = image.ReadU16(block);
        d.cellsStart = image.ReadU24(block + 2);
        d.gridIndexStart = image.ReadU24(block + 7);
        d.recordsStart = image.ReadU24(block + 10);
        if (d.params->hasNames) {
            const uint32_t names = d.infoStart + kInfoNameBlock;
            d.cityCount = image.ReadU16(names);
            d.cityIndexStart = image.ReadU24(names + 2);
            d.facilityIndexStart = image.ReadU24(names + 7);
        } else {
            // A section without names gets no index starts of its own, so its records start is
            // used for both.
            d.cityIndexStart = d.facilityIndexStart = d.recordsStart;
        }
        if (GenResult r = inside(d.recordsStart, uint64_t{d.params->recordSize} * d.recordCount, "records"); !r) return r;
        if (GenResult r = inside(d.gridIndexStart, 2ull * d.recordCount, "grid index"); !r) return r;
        if (GenResult r = inside(d.cellsStart, uint64_t{kGridCellSize} * d.cellCount, "grid cells"); !r) return r;
        if (GenResult r = inside(d.cityIndexStart, 2ull * d.cityCount, "city index"); !r) return r;
        if (d.params->hasNames) {
            if (GenResult r = inside(d.facilityIndexStart, 2ull * d.recordCount, "facility index"); !r) return r;
        }
    }

    const uint32_t airport = layout->sections[kSectionApt].infoStart + kInfoAirportBlock;
    layout->detailStart = image.ReadU24(airport);
    const uint32_t approachCount = image.ReadU16(airport + 3);
    const uint32_t approachStart = image.ReadU24(airport + 5);
    // A family without approaches has no approach ID table (its airport block may end sooner).
    const bool noApproaches = !image.Params().approaches;
    // The count is 0 when the family has no approaches, when the 0xFFFF marker is stored or when
    // the start is absent.
    layout->approachIdCount =
        (noApproaches || approachCount >= 0xFFFF || approachStart == kAbsent24) ? 0 : approachCount;
    layout->approachIdStart = layout->approachIdCount ? approachStart : kAbsent24;
    // The names table ends where the next table begins: the approach ID table when there is one,
    // otherwise the detail table.
    const uint32_t namesEnd = layout->approachIdCount ? layout->approachIdStart : layout->detailStart;
    if (namesEnd < layout->namesStart || namesEnd > fileLength) {
        return GenResult::Data("Damaged image: names table bounds out of order");
    }
    layout->namesLength = namesEnd - layout->namesStart;
    // With no approach IDs this checks start 0 and length 0, which always passes.
    if (GenResult r = inside(layout->approachIdCount ? layout->approachIdStart : 0,
                             uint64_t{kApproachIdSize} * layout->approachIdCount, "approach ID table");
        !r) {
        return r;
    }
    const uint32_t aptAreaStart = layout->sections[kSectionApt].facilityIndexStart;
    // The detail table runs up to the APT facility index; a facility index that starts before it
    // gives length 0.
    layout->detailLength = aptAreaStart >= layout->detailStart ? aptAreaStart - layout->detailStart : 0;
    return GenResult::Ok();
}
