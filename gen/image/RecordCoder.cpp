/*
 * Turns APT, INT, NDB and VOR database records into section records. Resolving copies a record's
 * ident and position and maps its country serial to an index; for the named sections it also maps
 * the facility and city serials to names-table positions. Point then zeroes the record and writes
 * the position, country byte, ident code and name pointers, and each section coder ORs or stores
 * its own fields over that. The record overloads chain resolve, sort keys and coding, while the
 * free Encode and InputFrom functions run one step and turn its false return into the GenResult it
 * left.
 */
#include "gen/image/FieldCoding.h"

#include <cstring>

#include "common/Bits.h"
#include "common/CLocale.h"
#include "dblib/dfAPTS.h"
#include "dblib/dfINTS.h"
#include "dblib/dfNDBS.h"
#include "dblib/dfVORS.h"
#include "gen/image/IdentCoder.h"
#include "gen/image/SectionRecordWriter.h"
#include "gen/image/SerialMap.h"

namespace {

// The APT detail value keeps its top 3 bits at bit 40 and its low 16 bits in the two bytes at
// detailByte.
constexpr uint32_t kDetailBits = 19;
// Elevation codes take 12 bits: the low 8 go in byte 6 and the high 4 at bit 60.
constexpr uint32_t kMaxElevationCode = 0xFFF;

bool DetailFits(uint32_t detailValue) { return detailValue < (1u << kDetailBits); }

std::string RecordName(const PointRecordInput& in) { return "\"" + TrimmedIdent(in.ident) + "\""; }

// The ident, position and country index of a database record.
bool ResolveCommon(const char (&ident)[8], int32_t lat, int32_t lon, int32_t country, const SerialMap& countries,
                   PointRecordInput* in, GenResult* error) {
    in->ident = Ident7::Field(ident);
    in->lat = lat;
    in->lon = lon;
    if (countries.Find(country, &in->countryIndex)) return true;
    *error = MissingCountry(country);
    return false;
}

// Facility is looked up before city, so a record missing both reports the facility serial;
// negative and 65535 serials resolve as absent.
bool ResolveNames(int32_t facility, int32_t city, const NameMap& names, PointRecordInput* in, GenResult* error) {
    if (!names.Lookup(facility, &in->facility)) {
        *error = NameMap::MissingName(facility);
        return false;
    }
    if (!names.Lookup(city, &in->city)) {
        *error = NameMap::MissingName(city);
        return false;
    }
    return true;
}

bool ResolveApt(const AptRecord& rec, const SerialMap& countries, const NameMap& names, AptRecordInput* in,
                GenResult* error) {
    // A country failure stops before fuel, height and names are read.
    if (!ResolveCommon(rec.aident, rec.alat, rec.along, rec.acountry, countries, in, error)) return false;
    in->afuel = rec.afuel;
    in->aheight = rec.aheight;
    return ResolveNames(rec.afacil, rec.acity, names, in, error);
}

bool ResolveInt(const IntRecord& rec, const SerialMap& countries, IntRecordInput* in, GenResult* error) {
    in->icompat = rec.icompat;
    return ResolveCommon(rec.iident, rec.ilat, rec.ilong, rec.icountry, countries, in, error);
}

bool ResolveNdb(const NdbRecord& rec, const SerialMap& countries, const NameMap& names, NdbRecordInput* in,
                GenResult* error) {
    if (!ResolveCommon(rec.bident, rec.blat, rec.blong, rec.bcountry, countries, in, error)) return false;
    in->bfreq = rec.bfreq;
    in->bcompat = rec.bcompat;
    return ResolveNames(rec.bfacil, rec.bcity, names, in, error);
}

bool ResolveVor(const VorRecord& rec, const SerialMap& countries, const NameMap& names, VorRecordInput* in,
                GenResult* error) {
    if (!ResolveCommon(rec.vident, rec.vlat, rec.vlong, rec.vcountry, countries, in, error)) return false;
    in->vfreq = rec.vfreq;
    in->vdme = rec.vdme;
    return ResolveNames(rec.vfacil, rec.vcity, names, in, error);
}

// The result of a coder that reports through `error`.
template <class Code>
GenResult Outcome(Code code) {
    // error is read only when code returns false.
    GenResult error;
    return code(&error) ? GenResult::Ok() : error;
}

}  // namespace

// Rounds to the nearest ten feet with halves going up, adds 500 and clamps to 0..0xFFF, so 1234
// gives 623 and 1235 gives 624. A negative remainder never rounds, so -1236 gives 377 just as
// -1234 does, and the code reaches 0xFFF from 35945 ft up.
uint32_t ElevationCode(int32_t feet) {
    int32_t code = feet / 10 + (feet % 10 >= 5 ? 1 : 0) + 500;
    if (code < 0) code = 0;
    if (code > static_cast<int32_t>(kMaxElevationCode)) code = kMaxElevationCode;
    return static_cast<uint32_t>(code);
}

bool VorFrequencyCode(int32_t vfreq, uint8_t* code) {
    // Steps of 5 above the lowest frequency, with the remainder dropped, so lowest + 12 gives 2.
    const int32_t value = (vfreq - kLowestVorFrequency) / 5;
    // The test is on vfreq itself, because anything up to 4 below the lowest would also divide to
    // 0.
    if (vfreq < kLowestVorFrequency || value > 255) return false;
    *code = static_cast<uint8_t>(value);
    return true;
}

std::string FrequencyRangeText(int32_t lowest, int32_t highest, int decimals, const char* unit) {
    // One decimal scales by 10 and any other count by 100, with zero padding, so 10800 with two
    // decimals reads 108.00.
    const int32_t scale = decimals == 1 ? 10 : 100;
    return StringFormatC("%d.%0*d to %d.%0*d %s", lowest / scale, decimals, lowest % scale, highest / scale, decimals,
                         highest % scale, unit);
}

// The section params, ident places and name places are worked out once; the Resolve and record
// overloads read through countryMap_ and nameMap_.
PointSectionCoder::PointSectionCoder(const ImageParams& params, int section, const SerialMap* countries,
                                     const NameMap* names, Checks checks)
    : params_(params),
      section_(params.sections[section]),
      ident_(params.sections[section]),
      names_(params, params.sections[section]),
      countryMap_(countries),
      nameMap_(names),
      checks_(checks) {}

bool PointSectionCoder::Point(const PointRecordInput& in, uint8_t* out, GenResult* error) const {
    const SectionParams& s = section_;
    // Zeroed first so the section coders can OR their bits in.
    std::memset(out, 0, s.recordSize);
    EncodePosition(out, in.lat, in.lon);
    if (in.countryIndex >= kMaxCountries) {
        *error = CountryError(in, out);
        return false;
    }
    out[s.countryByte] = static_cast<uint8_t>(in.countryIndex);
    // bad receives the character the ident coder could not code.
    if (char bad = 0; !PackIdentCodeAt(ident_, in.ident, out, &bad)) {
        *error = UncodableIdentError(s, in.ident, bad);
        return false;
    }
    // Sections without names end here.
    if (!s.hasNames) return true;
    // Facility comes first, so its error wins when both fail.
    if (!PutNamePointerAt(names_, NameField::Facility, in.facility, out)) {
        *error = NamePointerError(params_, s, NameField::Facility, in.facility, in.ident);
        return false;
    }
    if (!PutNamePointerAt(names_, NameField::City, in.city, out)) {
        *error = NamePointerError(params_, s, NameField::City, in.city, in.ident);
        return false;
    }
    return true;
}

// The error of a country index beyond its byte, unless the ident is checked first and fails.
GenResult PointSectionCoder::CountryError(const PointRecordInput& in, uint8_t* out) const {
    const SectionParams& s = section_;
    // Only Checks::IdentFirst tries the ident here; otherwise the country error stands whatever
    // the ident holds.
    if (char bad = 0; checks_ == Checks::IdentFirst && !PackIdentCodeAt(ident_, in.ident, out, &bad)) {
        return UncodableIdentError(s, in.ident, bad);
    }
    return GenResult::Data(StringFormatC("%s %s: country index %u does not fit its byte (limit %u)", s.name,
                                         RecordName(in).c_str(), in.countryIndex, kMaxCountries - 1));
}

void PointSectionCoder::SortKeys(const PointRecordInput& in, RecordSortKeys* keys) const {
    // The name keys are the names' bit positions in the table, or kNoName when absent; sections
    // without names leave them as the caller set them.
    keys->lat = HeldLatitude(in.lat);
    keys->lon = HeldLongitude(in.lon);
    if (!section_.hasNames) return;
    keys->facility = in.facility.absent ? RecordSortKeys::kNoName : in.facility.bit;
    keys->city = in.city.absent ? RecordSortKeys::kNoName : in.city.bit;
}

bool PointSectionCoder::Apt(const AptRecordInput& in, uint8_t* out, GenResult* error) const {
    // Checked before Point, so an oversized detail is reported ahead of the record's other errors.
    if (!DetailFits(in.detailValue)) {
        *error = GenResult::Data(StringFormatC("APT %s: rwy/com/appr %s %lx does not fit its 19-bit field (limit 7ffff)",
                                               RecordName(in).c_str(), in.detailIsOffset ? "offset" : "value",
                                               static_cast<unsigned long>(in.detailValue)));
        return false;
    }
    if (!Point(in, out, error)) return false;
    const auto flags = static_cast<uint32_t>(in.afuel);
    // Fuel bits 1 to 4 go into byte 5 as they stand, and fuel bit 8 becomes bit 6 of byte 8.
    out[5] |= static_cast<uint8_t>(flags & 0x1E);
    const uint32_t elevation = ElevationCode(in.aheight);
    out[6] = static_cast<uint8_t>(elevation);
    PutBits(60, 4, out, elevation >> 8);
    out[8] |= static_cast<uint8_t>(((flags >> 8) & 1) << 6);
    // The detail was already checked, so this returns true.
    return PutAptDetail(in.detailValue, in.detailIsOffset, out);
}

// For example, 0x5ABCD puts 5 at bit 40, then bytes CD and AB, low byte first; an offset also sets
// the top bit of byte 8.
bool PointSectionCoder::PutAptDetail(uint32_t detailValue, bool detailIsOffset, uint8_t* out) const {
    if (!DetailFits(detailValue)) return false;
    PutBits(40, 3, out, detailValue >> 16);
    if (detailIsOffset) out[8] |= 0x80;
    out[section_.detailByte] = static_cast<uint8_t>(detailValue);
    out[section_.detailByte + 1] = static_cast<uint8_t>(detailValue >> 8);
    return true;
}

bool PointSectionCoder::Int(const IntRecordInput& in, uint8_t* out, GenResult* error) const {
    if (!Point(in, out, error)) return false;
    // Only compat bit 1 is kept.
    out[5] |= static_cast<uint8_t>(in.icompat & 2);
    return true;
}

bool PointSectionCoder::Ndb(const NdbRecordInput& in, uint8_t* out, GenResult* error) const {
    if (!NdbFrequencyFits(in.bfreq)) {
        *error = GenResult::Data(StringFormatC("NDB %s: frequency %d does not fit its 15-bit field (limit %d)",
                                               RecordName(in).c_str(), in.bfreq, kMaxNdbFrequency));
        return false;
    }
    if (!Point(in, out, error)) return false;
    const auto compat = static_cast<uint32_t>(in.bcompat);
    // Compat bit 1 stays and bit 3 moves to bit 2 of byte 5; bit 2 becomes frequency bit 15 and
    // bit 0 becomes bit 5 of byte 14. Compat 15 therefore gives byte 5 |= 6, frequency | 0x8000
    // and byte 14 |= 0x20.
    out[5] |= static_cast<uint8_t>((compat & 2) | ((compat >> 1) & 4));
    const uint32_t freq = static_cast<uint32_t>(in.bfreq) | ((compat >> 2) & 1) << 15;
    // The frequency goes low byte first into bytes 8 and 9.
    out[8] = static_cast<uint8_t>(freq);
    out[9] = static_cast<uint8_t>(freq >> 8);
    out[14] |= static_cast<uint8_t>((compat & 1) << 5);
    return true;
}

bool PointSectionCoder::Vor(const VorRecordInput& in, uint8_t* out, GenResult* error) const {
    uint8_t code = 0;
    // Checked before Point, and the message gives the valid range as text.
    if (!VorFrequencyCode(in.vfreq, &code)) {
        *error = GenResult::Data(StringFormatC(
            "VOR %s: frequency %d does not fit the frequency code (%s)", RecordName(in).c_str(), in.vfreq,
            FrequencyRangeText(kLowestVorFrequency, kHighestVorFrequency, 2, "MHz").c_str()));
        return false;
    }
    if (!Point(in, out, error)) return false;
    const auto dme = static_cast<uint32_t>(in.vdme);
    // DME bits 1 and 2 go to byte 5 and bit 0 to bit 5 of byte 12; bits 16-23 and 8-15 are stored
    // whole in bytes 14 and 15, after the frequency code in byte 13.
    out[5] |= static_cast<uint8_t>(dme & 6);
    out[12] |= static_cast<uint8_t>((dme & 1) << 5);
    out[13] = code;
    out[14] = static_cast<uint8_t>(dme >> 16);
    out[15] = static_cast<uint8_t>(dme >> 8);
    return true;
}

// These need the maps given at construction.
bool PointSectionCoder::Resolve(const AptRecord& rec, AptRecordInput* in, GenResult* error) const {
    return ResolveApt(rec, *countryMap_, *nameMap_, in, error);
}

bool PointSectionCoder::Resolve(const NdbRecord& rec, NdbRecordInput* in, GenResult* error) const {
    return ResolveNdb(rec, *countryMap_, *nameMap_, in, error);
}

bool PointSectionCoder::Resolve(const VorRecord& rec, VorRecordInput* in, GenResult* error) const {
    return ResolveVor(rec, *countryMap_, *nameMap_, in, error);
}

bool PointSectionCoder::Apt(const AptRecord& rec, uint32_t detailValue, bool detailIsOffset, uint8_t* out,
                            Ident7* ident, RecordSortKeys* keys, GenResult* error) const {
    AptRecordInput in;
    if (!ResolveApt(rec, *countryMap_, *nameMap_, &in, error)) return false;
    in.detailValue = detailValue;
    in.detailIsOffset = detailIsOffset;
    *ident = in.ident;
    SortKeys(in, keys);
    return Apt(in, out, error);
}

bool PointSectionCoder::Int(const IntRecord& rec, uint8_t* out, Ident7* ident, RecordSortKeys* keys,
                            GenResult* error) const {
    IntRecordInput in;
    if (!ResolveInt(rec, *countryMap_, &in, error)) return false;
    *ident = in.ident;
    // Same order as Apt: the ident and keys come first.
    SortKeys(in, keys);
    return Int(in, out, error);
}

bool PointSectionCoder::Ndb(const NdbRecord& rec, uint8_t* out, Ident7* ident, RecordSortKeys* keys,
                            GenResult* error) const {
    NdbRecordInput in;
    if (!ResolveNdb(rec, *countryMap_, *nameMap_, &in, error)) return false;
    *ident = in.ident;
    SortKeys(in, keys);
    return Ndb(in, out, error);
}

bool PointSectionCoder::Vor(const VorRecord& rec, uint8_t* out, Ident7* ident, RecordSortKeys* keys,
                            GenResult* error) const {
    VorRecordInput in;
    if (!ResolveVor(rec, *countryMap_, *nameMap_, &in, error)) return false;
    *ident = in.ident;
    SortKeys(in, keys);
    return Vor(in, out, error);
}

GenResult EncodeAptRecord(const ImageParams& params, const AptRecordInput& in, uint8_t* out) {
    // A coder for the section is built on each call, and Outcome returns the error Apt left when
    // it returns false.
    return Outcome([&](GenResult* error) { return PointSectionCoder(params, kSectionApt).Apt(in, out, error); });
}

GenResult EncodeIntRecord(const ImageParams& params, const IntRecordInput& in, uint8_t* out) {
    return Outcome([&](GenResult* error) { return PointSectionCoder(params, kSectionInt).Int(in, out, error); });
}

GenResult EncodeNdbRecord(const ImageParams& params, const NdbRecordInput& in, uint8_t* out) {
    return Outcome([&](GenResult* error) { return PointSectionCoder(params, kSectionNdb).Ndb(in, out, error); });
}

GenResult EncodeVorRecord(const ImageParams& params, const VorRecordInput& in, uint8_t* out) {
    return Outcome([&](GenResult* error) { return PointSectionCoder(params, kSectionVor).Vor(in, out, error); });
}

GenResult AptInputFrom(const AptRecord& rec, const SerialMap& countries, const NameMap& names, AptRecordInput* in) {
    // Resolves only; nothing is coded.
    return Outcome([&](GenResult* error) { return ResolveApt(rec, countries, names, in, error); });
}

GenResult IntInputFrom(const IntRecord& rec, const SerialMap& countries, IntRecordInput* in) {
    return Outcome([&](GenResult* error) { return ResolveInt(rec, countries, in, error); });
}

GenResult NdbInputFrom(const NdbRecord& rec, const SerialMap& countries, const NameMap& names, NdbRecordInput* in) {
    return Outcome([&](GenResult* error) { return ResolveNdb(rec, countries, names, in, error); });
}

GenResult VorInputFrom(const VorRecord& rec, const SerialMap& countries, const NameMap& names, VorRecordInput* in) {
    return Outcome([&](GenResult* error) { return ResolveVor(rec, countries, names, in, error); });
}
