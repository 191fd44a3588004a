/*
 * Defines the parameter set of the 92/190 family and writes its image header. WriteImageHeader92
 * computes the layout and places the TCC and SUA sections before anything is written, so their
 * positions can be returned. It then writes the header with the dates, part number, 0xFF fill and
 * pointer block. Next come the data-start block with the country count and start, and the VLR
 * pointer inside the APT information area. The section blocks are written last, through
 * WriteSectionBlocks.
 */
#include "genmodels/ImageFile92.h"

#include <algorithm>
#include <cstring>

#include "common/CLocale.h"
#include "common/PartNumber.h"
#include "gen/api/ImageFile.h"
#include "genmodels/PointRecords92.h"

namespace {

// Records of the 92/190 family: 18-bit name pointers, VOR records of 14 bytes.
constexpr SectionParams kApt92 = {"APT", 68, 245, 18, true, 12, 58, 56, 66, 69, 0, 9, 11, 4, 16};
// These match the 90 family's Section90 values except for the header pointer offset and the
// information area start.
constexpr SectionParams kInt92 = {"INT", 71, 601, 9, false, 0, 0, 0, 0, 0, 7, 8, 7, 5, 0};
constexpr SectionParams kNdb92 = {"NDB", 74, 944, 15, true, 10, 112, 118, 42, 115, 7, 7, 6, 3, 0};
constexpr SectionParams kVor92 = {"VOR", 77, 1297, 14, true, 8, 96, 102, 42, 99, 7, 7, 6, 3, 0};

constexpr int kPartNumber92 = 11;
constexpr uint32_t kDateSize = 4;

void PutDate(uint8_t* p, const ImageDate& d) {
    p[0] = static_cast<uint8_t>(d.month);
    p[1] = static_cast<uint8_t>(d.day);
    PutU16(p + 2, static_cast<uint32_t>(d.year));
}

// Values at or above kAbsent24 are refused, so a real start can never read back as the absent
// marker. The message gives kAbsent24 - 1 as the limit.
GenResult PutPointer(uint8_t* p, uint32_t value, const char* what) {
    if (value >= kAbsent24) {
        return GenResult::Data(StringFormatC("Header: %s %lx does not fit its field (limit %lx)", what,
                                             static_cast<unsigned long>(value),
                                             static_cast<unsigned long>(kAbsent24 - 1)));
    }
    PutU24(p, value);
    return GenResult::Ok();
}

}  // namespace

// The family's type names of SUA(b) areas: code 7 is "Unknown Type", and there is no ADIZ.
constinit const char* const kSuaTypesB92[16] = {
    "Alert Area", "Caution Area", "Danger Area", "MOA", "Prohibited Area", "Restricted Area", "Training Area",
    "Unknown Type", "Warning Area", "Mode C Veil", "Mode-C Veil", "Unknown AreaB", "Unknown AreaC", "Unknown AreaD",
    "Unknown AreaE", "Unknown AreaF",
};

// Unlike the 90 family, all three limits are kImage92Size. The sumcheck uses 0x20000-byte chunks
// with a 12-byte field and a cap of 12, packets are counted by PacketCountBlocks, and no layout
// reader is set.
constinit const ImageParams ImageParams92 = {
    5, kPartNumber92, false,
    kImage92HeaderSize, 12, 29, 53, 62, kImage92DataStartBlock, kImage92DataStartBlock,
    2003, 2011, 2037, kImage92CountryStart, 9, 18,
    18, 0x40000,
    kImage92Size, kImage92Size, kImage92Size, nullptr, 0, nullptr,
    0x20000, CutBehindImageEnd, PacketCountBlocks,
    {12, 0x20000, 12, AssembleChunkChecks},
    {kApt92, kInt92, kNdb92, kVor92},
    AptEntryOffset92,
    nullptr,
    kSuaTypesB92,
    kSuaNoAirport92,
};

std::string ImageLabel92(const std::string& title) {
    // The label is the first kImage92LabelLength characters of the part number text built from the
    // title.
    return MakePartNumberText(title, kPartNumber92).substr(0, kImage92LabelLength);
}

std::string PartNumberText92(const std::string& label) { return label + "006-D0011-03"; }

GenResult WriteImageHeader92(Image& image, const Header92Input& input, AppendedPositions* positions) {
    const ImageParams& p = image.Params();
    ImageLayout& layout = image.Layout();
    layout.Compute();

    // Sections are placed right after Compute and before any pointer is written, so the returned
    // positions and the blocks written last share one placement.
    const AppendedPositions placed = PlaceAppendedSections(layout, input.tcc, input.sua);
    if (positions) *positions = placed;

    uint8_t head[kImage92HeaderSize] = {};
    PutU16(head + p.cycleOffset, ImageCycle(input.date));
    for (uint32_t i = 0; i < 3; ++i) PutDate(head + p.cycleOffset + 2 + kDateSize * i, input.date);
    PackPartNumber(head + p.partNumberOffset, PartNumberText92(input.label));
    // Fills with 0xFF from three bytes past the packet count offset up to the pointer block; the
    // three bytes at the packet count offset stay zero.
    std::memset(head + p.packetCountOffset + 3, 0xFF, p.pointerBlockOffset - p.packetCountOffset - 3);
    uint8_t* ptr = head + p.pointerBlockOffset;
    PutU16(ptr + kPtrDataStart, p.dataStart);
    if (GenResult r = PutPointer(ptr + kPtrNames, layout.namesStart, "names text start"); !r) return r;
    for (int s = 0; s < kSectionCount; ++s) PutU24(ptr + kPtrInfoApt + 3 * s, layout.sections[s].infoStart);
    PutU24(ptr + kPtrFifth, kAbsent24);
    // The two FSS pointers are set only when TCC data is given, and the SUA pointer only with SUA
    // data; otherwise they hold kAbsent24.
    PutU24(ptr + kPtrFssBlockA, input.tcc ? p.fssBlockA : kAbsent24);
    PutU24(ptr + kPtrFssBlockB, input.tcc ? p.fssBlockB : kAbsent24);
    PutU24(ptr + kPtrSuaBlock, input.sua ? p.suaBlock : kAbsent24);
    PutU24(ptr + kPtrSpare1, kAbsent24);
    PutU24(ptr + kPtrSpare2, kAbsent24);
    if (GenResult r = image.Write(0, head, sizeof head); !r) return r;

    // Data-start block: the country count and table start.
    uint8_t dataBlock[5];
    // A count above 65535 is refused before the block is written at the data start.
    if (layout.countryCount > 0xFFFF) return GenResult::Data("Header: country count does not fit its field");
    PutU16(dataBlock, layout.countryCount);
    PutU24(dataBlock + 2, layout.countryStart);
    if (GenResult r = image.Write(p.dataStart, dataBlock, sizeof dataBlock); !r) return r;

    uint8_t vlr[3];
    if (GenResult r = PutPointer(vlr, layout.detailStart, "VLR start"); !r) return r;
    // The VLR start passes PutPointer's range check and is written inside the APT information area
    // at kImage92VlrPointer.
    if (GenResult r = image.Write(layout.sections[kSectionApt].infoStart + kImage92VlrPointer, vlr, sizeof vlr); !r) {
        return r;
    }
    // The TCC and SUA blocks go last, at the positions placed above.
    return WriteSectionBlocks(image, input.tcc, input.sua, placed);
}
