/*
 * Packs and reads the older families' records: positions and their index sort keys, idents rebuilt
 * from a bucket table plus the record's ident bits, country texts, name pointers, and the
 * listings' position texts. Most functions hand off to the shared record coding with the section
 * descriptor, and the rest add trimming, fallbacks and range checks on top. PackNameFields writes
 * the country byte before the names. NameBitAddresses reads the names back and applies the city
 * fallback.
 */
#include "genmodels/OlderModelCoding.h"

#include <cmath>
#include <cstdio>

#include "common/CLocale.h"
#include "common/LatLonText.h"
#include "gen/api/RecordCoding.h"

namespace {

constexpr uint32_t kLowKeyBits = 0x3FFF;
constexpr uint32_t kCityFallback = 0x1FFFF8;
constexpr uint32_t kDebugRawPositions = 16;
constexpr uint32_t kNoBit = 0xFFFFFFFF;

// Turns a first-character code into its letter: 0 is a blank, 1 to 31 count up from 'A' (1 gives
// 'A'), 32 to 47 count up from '0' (32 gives '0').
char BucketChar(uint32_t code) {
    if (code == 0) return ' ';
    if (code < 32) return static_cast<char>(0x40 + code);
    if (code < 48) return static_cast<char>(code + 16);
    return static_cast<char>(code - 16);
}

uint32_t BitAddress(const NamePosition& p) { return p.absent ? kNoBit : p.bit; }

}  // namespace

void PackPosition(uint8_t* record, int32_t lat, int32_t lon) { EncodePosition(record, lat, lon); }

void UnpackPosition(const uint8_t* record, int32_t* lat, int32_t* lon) { DecodePosition(record, lat, lon); }

void PositionKeys(const uint8_t* record, int32_t* lat, int32_t* lon) {
    DecodePosition(record, lat, lon);
    // The read-back position has its low 11 bits clear, so a negative value gets its low 14 bits
    // set for the sort key; for example -0x800 becomes 0xFFFFFFFF, that is -1.
    if (*lat < 0) *lat = static_cast<int32_t>(static_cast<uint32_t>(*lat) | kLowKeyBits);
    if (*lon < 0) *lon = static_cast<int32_t>(static_cast<uint32_t>(*lon) | kLowKeyBits);
}

GenResult OlderIdentBucket(const SectionParams& section, std::string_view ident, uint32_t* bucket) {
    return IdentBucket(section, ident, bucket);
}

GenResult PackOlderIdent(const SectionParams& section, std::string_view ident, uint8_t* record) {
    return PackIdentCode(section, ident, record);
}

std::string UnpackIdent92(const SectionParams& section, const uint16_t* buckets, uint32_t n, const uint8_t* record) {
    uint32_t bucket = 0;
    for (uint32_t b = 0; b < kBucketCount; ++b) {
        // 0xFFFF marks a bucket with no records, which must not end the search.
        if (buckets[b] == 0xFFFF) continue;
        // The record belongs to the last used bucket whose first record number is at most n. Each
        // bucket covers four first-character codes, so bucket 5 gives code 2, 'B'.
        if (buckets[b] > n) break;
        bucket = b;
    }
    std::string ident(1, BucketChar(bucket / 4 + 1));
    ident += UnpackIdentTail(section, record, bucket);
    while (!ident.empty() && ident.back() == ' ') ident.pop_back();
    return ident;
}

std::string UnpackCountryName92(const uint8_t* table, uint32_t count, uint32_t n) {
    if (n >= count) return "";
    std::string id;
    std::string name;
    UnpackCountryRecord(table + kCountryRecordSize * n, &id, &name);
    while (!id.empty() && id.back() == ' ') id.pop_back();
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name + "-" + id;
}

GenResult PackNameFields(const ImageParams& params, const SectionParams& section, const NamePosition& facility,
                         const NamePosition& city, uint32_t countryIndex, uint8_t* record,
                         std::string_view ident) {
    // Checked before any byte is written, so a rejected record is left unchanged.
    if (countryIndex >= kMaxCountries) {
        return GenResult::Data(StringFormatC("%s \"%s\": country index %u does not fit its byte (limit %u)",
                                             section.name, TrimmedIdent(ident).c_str(), countryIndex,
                                             kMaxCountries - 1));
    }
    record[section.countryByte] = static_cast<uint8_t>(countryIndex);
    // Sections without names stop after the country byte. Otherwise the facility is written before
    // the city, and a facility error returns before the city is touched.
    if (!section.hasNames) return GenResult::Ok();
    if (GenResult r = PutNamePointer(params, section, NameField::Facility, facility, record, ident); !r) return r;
    return PutNamePointer(params, section, NameField::City, city, record, ident);
}

void NameBitAddresses(const ImageParams& params, const SectionParams& section, const uint8_t* record,
                      uint32_t* facility, uint32_t* city) {
    *facility = BitAddress(GetNamePointer(params, section, NameField::Facility, record));
    *city = BitAddress(GetNamePointer(params, section, NameField::City, record));
    // An absent city reads as 0xFFFFFFFF, which is past the limit, so it also falls back to the
    // facility's address.
    if (*city >= kCityFallback) *city = *facility;
}

bool OlderVorFrequencyByte(int32_t vfreq, uint8_t* code) { return VorFrequencyCode(vfreq, code); }

uint32_t OlderElevationCode(int32_t feet) { return ElevationCode(feet); }

std::string FormatRecordPosition(const uint8_t* record, uint32_t debugLevel) {
    int32_t lat = 0;
    int32_t lon = 0;
    UnpackPosition(record, &lat, &lon);
    std::string out;
    if (debugLevel & kDebugRawPositions) {
        out = StringFormatC("[%08x] ", static_cast<unsigned>(lat));
    } else {
        // A full circle is 2^32 units, so the magnitude is scaled to degrees and the hemisphere
        // letter comes from the sign.
        const double degrees = std::fabs(static_cast<double>(lat)) * 360.0 / 4294967296.0;
        long whole = static_cast<long>(degrees);
        double minutes = (degrees - static_cast<double>(whole)) * 60.0;
        // Stops the minutes from printing as 60.000: 59.9996 would round up, so it becomes the
        // next whole degree with 00.000.
        if (minutes + 0.0005 >= 60.0) {
            ++whole;
            minutes = 0;
        }
        out = StringFormatC("%c %02ld\xB0%06.3f", lat < 0 ? 'S' : 'N', whole, minutes);
    }
    // Both forms fill exactly 11 columns ("[%08x] " or "N 47°26.917"), so the longitude always
    // starts at column 12.
    out.resize(11, ' ');
    out += ' ';
    char text[kLatLonTextSize];
    FormatLatLon(text, lon, true, 1);
    out += text;
    return out;
}

void AppendCompactPosition(std::string& out, int32_t lat, int32_t lon, uint32_t debugLevel) {
    if (debugLevel & kDebugRawPositions) {
        out += StringFormatC("[%08x] [%08x] ", static_cast<unsigned>(lat), static_cast<unsigned>(lon));
        return;
    }
    char text[kLatLonTextSize];
    FormatLatLon(text, lat, false, 3);
    out += text;
    out += ' ';
    FormatLatLon(text, lon, true, 3);
    out += text;
}
