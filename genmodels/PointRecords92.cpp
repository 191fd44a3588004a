/*
 * Encodes the APT and VOR records of the 92/190 layout on top of the shared point coder. Range
 * checks that can fail run before the coder writes the record, so a rejected input fails before
 * the coder is called. Then the family's extra bits are ORed or stored into bytes the coder
 * filled. The APT detail word is an 18-bit value that PutAptWord92 writes and AptVlrOffset92 reads
 * back.
 */
#include "genmodels/PointRecords92.h"

#include <cstring>

#include "common/Bits.h"
#include "common/CLocale.h"
#include "gen/api/ImageFile.h"
#include "gen/api/RecordCoding.h"
#include "genmodels/OlderModelCoding.h"

namespace {

constexpr uint32_t kAfuelBits = 0x3E;
constexpr uint32_t kVlrHighBit = 64;     // stream bits 64-65
constexpr uint32_t kElevationHighBit = 60;
constexpr uint32_t kVlrLowByte = 16;

std::string RecordName(const PointRecordInput& in) { return "\"" + TrimmedIdent(in.ident) + "\""; }

}  // namespace

PointSectionCoder PointCoder92(const ImageParams& params, int section, const SerialMap* countries,
                               const NameMap* names) {
    return PointSectionCoder(params, section, countries, names, kChecks92);
}

GenResult EncodeAptRecord92(const PointSectionCoder& coder, const AptRecordInput& in, uint8_t tableFlags,
                            uint8_t* out) {
    // Checked here as well as in PutAptWord92 so that an offset too large fails with a message
    // before Point writes anything; the later call's result can then be ignored.
    if (in.detailIsOffset && in.detailValue >= kVlrOffsetLimit92) {
        return GenResult::Data(StringFormatC("APT %s: VLR offset %lx does not fit its 18-bit field (limit 3ffff)",
                                             RecordName(in).c_str(), static_cast<unsigned long>(in.detailValue)));
    }
    GenResult error;
    if (!coder.Point(in, out, &error)) return error;
    // Only bits 1 to 5 of the fuel value land in byte 5; bit 0 holds part of the position and bits
    // 6 and 7 come from the table flags.
    out[5] |= static_cast<uint8_t>(static_cast<uint32_t>(in.afuel) & kAfuelBits);
    const uint32_t elevation = OlderElevationCode(in.aheight);
    // The 12-bit code is split: its low 8 bits go to byte 6 and its high 4 bits to stream bits
    // 60-63.
    out[6] = static_cast<uint8_t>(elevation);
    PutBits(kElevationHighBit, 4, out, elevation >> 8);
    (void)PutAptWord92(tableFlags, in.detailValue, in.detailIsOffset, out);
    return GenResult::Ok();
}

bool PutAptWord92(uint8_t tableFlags, uint32_t value, bool isOffset, uint8_t* out) {
    if (isOffset && value >= kVlrOffsetLimit92) return false;
    out[5] |= static_cast<uint8_t>(tableFlags & 0xC0);
    // An offset such as 0x2ABCD stores 2 in stream bits 64-65 and 0xABCD in bytes 16-17. A value
    // that is not an offset keeps only its low 16 bits.
    if (isOffset) PutBits(kVlrHighBit, 2, out, value >> 16);
    PutU16(out + kVlrLowByte, value & 0xFFFF);
    return true;
}

GenResult EncodeVorRecord92(const PointSectionCoder& coder, const VorRecordInput& in, uint8_t* out) {
    uint8_t code = 0;
    // For example, 113.50 MHz arrives as 11350 and gives (11350 - 10800) / 5 = 110 in byte 13.
    if (!OlderVorFrequencyByte(in.vfreq, &code)) {
        return GenResult::Data(StringFormatC("VOR %s: frequency %d does not fit the frequency byte (108.00 to 120.75 MHz)",
                                             RecordName(in).c_str(), in.vfreq));
    }
    GenResult error;
    if (!coder.Point(in, out, &error)) return error;
    const auto dme = static_cast<uint32_t>(in.vdme);
    // The DME value is split: its bits 1 and 2 go to byte 5, and its bit 0 goes to bit 5 of byte
    // 12.
    out[5] |= static_cast<uint8_t>(dme & 6);
    out[12] |= static_cast<uint8_t>((dme & 1) << 5);
    out[13] = code;
    return GenResult::Ok();
}

GenResult EncodeAptRecord92(const ImageParams& params, const AptRecordInput& in, uint8_t tableFlags, uint8_t* out) {
    // The coder here is built from the params and section alone, once per call.
    return EncodeAptRecord92(PointCoder92(params, kSectionApt), in, tableFlags, out);
}

GenResult EncodeVorRecord92(const ImageParams& params, const VorRecordInput& in, uint8_t* out) {
    return EncodeVorRecord92(PointCoder92(params, kSectionVor), in, out);
}

uint32_t AptVlrOffset92(const uint8_t* record) {
    return GetBits(kVlrHighBit, 2, record) << 16 | GetU16(record + kVlrLowByte);
}

bool AptEntryOffset92(const uint8_t* record, uint32_t* offset) {
    // Only a record whose byte 5 carries the kAptHasVlr92 flag has an entry offset; otherwise
    // *offset is left untouched.
    if (!(record[5] & kAptHasVlr92)) return false;
    *offset = AptVlrOffset92(record);
    return true;
}
