/*
 * Builds the listing lines of point records from their image bytes. FormatRecordPrefix decodes the
 * position and ident, and FormatPointPrefix writes the type, number, ident and position columns.
 * Each section then adds its value fields at fixed columns, and FormatRecordNames ends the line
 * with the names and country. FormatPointBatchLine builds an "ADD|..." batch line from the same
 * record and decoders. It returns false, leaving `out` as it was, whenever a field would not come
 * back intact once batch text cuts it from the listing's columns.
 */
#include "gen/listing/ListingFormat.h"

#include <cstring>

#include "common/CLocale.h"
#include "common/CoordinateFormat.h"
#include "common/Frequency.h"
#include "gen/image/Image.h"
#include "common/NumberText.h"
#include "gen/image/NamePointer.h"
#include "gen/image/FieldCoding.h"

namespace {

constexpr int kAirportFlagColumn = 42;
constexpr int kAirportNameColumn = 45;
constexpr int kNdbMarkColumn = 41;
constexpr int kNdbNameColumn = 43;
constexpr int kVorWeatherColumn = 42;
constexpr int kVorClassColumn = 45;
constexpr int kVorRangeColumn = 52;
constexpr int kVorNameColumn = 56;
// Bits of the airport flags passed in by the caller; when both are set, the private text wins.
constexpr uint32_t kPrivate = 0x80;
constexpr uint32_t kMilitary = 0x40;

// The byte and bit of the record's name-marker (the city field's "@").
bool NameMarker(int section, const uint8_t* record) {
    switch (section) {
        case kSectionApt:
            return (record[8] & 0x40) != 0;
        case kSectionNdb:
            return (record[14] & 0x20) != 0;
        case kSectionVor:
            return (record[12] & 0x20) != 0;
        default:
            return false;
    }
}

// Two absent pointers match and an absent one never matches a present one; present pointers match
// only on the same bit.
bool SamePointer(const NamePosition& a, const NamePosition& b) {
    return a.absent == b.absent && (a.absent || a.bit == b.bit);
}

// In the DME-only case, bit 0x20 of byte 15 picks "DME" over "VORDME". Otherwise bits 0x80 and
// 0x20 of that byte decide: 0x80 alone is VORTAC, both together TACAN, and 0x20 alone or neither
// is VOR.
const char* VorClass(const uint8_t* record) {
    const uint32_t d = record[15];
    const bool dmeOnly = (record[5] & 0x04) != 0;
    if (dmeOnly) return (d & 0x20) ? "DME" : "VORDME";
    switch (d & 0xA0) {
        case 0x80:
            return "VORTAC";
        case 0xA0:
            return "TACAN";
        default:
            return "VOR";
    }
}

const char* VorRange(const uint8_t* record) {
    static const char* const kRanges[4] = {"Low", "High", "Term", ""};
    // The low two bits index the table, and value 3 gives an empty text, which the batch line
    // leaves out.
    return kRanges[record[15] & 3];
}

// The text of the name shown first, with the record's mark ('@' in a dump, else a blank) before
// its last two characters. `text` has room for kListingNameLimit + 1 bytes; returns its length.
size_t MarkedNameTo(const ImageInfo& info, int section, const uint8_t* record, const NamePosition& shown, bool dump,
                    char* text) {
    size_t length = FormatNameTo(info, shown, text);
    if (NameMarker(section, record) && length >= 2) {
        // Moves the last two characters and the NUL one place right to free a slot for the mark.
        // Example: "SEATTLE" (7) becomes "SEATT@LE" (8) in a dump. Names shorter than two
        // characters stay unmarked.
        std::memmove(text + length - 1, text + length - 2, 3);
        text[length - 2] = dump ? '@' : ' ';
        ++length;
    }
    return length;
}

// The airport's elevation as listed ("%5d'"), into `text` (24 bytes); returns its length.
size_t AirportElevationText(const uint8_t* record, char* text) {
    // Twelve bits (byte 6 low, low nibble of byte 7 high), less 500, times 10: raw 500 lists as 0
    // and raw 600 as 1000; raw 0 gives -5000.
    const int elevation = (static_cast<int>(record[6] | (record[7] & 0x0Fu) << 8) - 500) * 10;
    char* end = numtext::PutSigned(text, elevation, 5);
    *end++ = '\'';
    *end = '\0';
    return static_cast<size_t>(end - text);
}

// The airport's flag letters ('J', 'A', 'M'), into `text` (4 bytes).
void AirportFlagLetters(const uint8_t* record, char* text) {
    // Letters keep the order J, A, M, so three letters and a NUL fill the four bytes; with no bit
    // set the text is empty.
    char* letter = text;
    if (record[5] & 0x10) *letter++ = 'J';
    if (record[5] & 0x04) *letter++ = 'A';
    if (record[5] & 0x08) *letter++ = 'M';
    *letter = '\0';
}

void NdbFrequencyText(const uint8_t* record, char* text) {
    // Only the low 15 bits of the 16-bit field are the frequency value.
    FormatFrequency(text, static_cast<int32_t>(GetU16(record + 8) & 0x7FFF), 10);
}

// Byte 13 maps to the values 10800 through 12075 in steps of 5.
void VorFrequencyText(const uint8_t* record, char* text) { FormatFrequency(text, (record[13] + 2160) * 5, 100); }

bool NdbLocator(const uint8_t* record) { return (record[9] & 0x80) != 0; }
bool VorWeather(const uint8_t* record) { return (record[15] & 0x40) != 0; }

// Returns null for any section but APT and when neither bit is set. The text starts with a blank
// that the listing keeps and the batch line drops.
const char* AirportFlagText(int section, uint32_t airportFlags) {
    if (section != kSectionApt || !(airportFlags & (kPrivate | kMilitary))) return nullptr;
    return (airportFlags & kPrivate) ? " [PRV]" : " [MIL]";
}

}  // namespace

// Returns the column where the position pair ends, which sections without their own value fields
// use as the start of their names.
int FormatPointPrefix(const char* typeName, const std::string& ident, int32_t latitude, int32_t longitude,
                      uint32_t number, const ListingFlags& flags, ListingLine& line) {
    line.Clear();
    line.Append(0, typeName);
    // The hex record number follows the type name directly and is left out of dumps.
    if (flags.recordNumbers && !flags.dump) {
        char text[24];
        *numtext::PutHex(text, number, 4) = '\0';
        line.Append(0, text);
    }
    line.Append(kIdentColumn, ident.data(), ident.size());
    char position[kPositionPairTextSize];
    FormatPositionPair(position, latitude, longitude, flags.decimal, flags.RawCoordinates(), !flags.BatchSource());
    return line.Append(kPositionColumn, position);
}

int FormatRecordPrefix(const ImageReader& reader, const ListingFlags& flags, int section, uint32_t number,
                       const uint8_t* record, ListingLine& line) {
    // Position starts at 0, 0 for the decoder to fill.
    int32_t lat = 0;
    int32_t lon = 0;
    DecodePosition(record, &lat, &lon);
    return FormatPointPrefix(reader.Params().sections[section].name, FormatIdent(reader, section, number, record), lat,
                             lon, number, flags, line);
}

// Without names, only the country is written, one column past `column`. Otherwise the city is
// shown when the line is a dump or the record has a city, else the facility. The facility is added
// in brackets in a dump or when it differs from the name already shown. The flag and country
// follow.
void FormatRecordNames(const ImageReader& reader, const ListingFlags& flags, int section, const uint8_t* record,
                       int column, uint32_t airportFlags, ListingLine& line) {
    const ImageInfo& info = reader.Info();
    const ImageParams& params = reader.Params();
    const SectionParams& s = params.sections[section];
    char scratch[16];
    const char* country = CountryText(info, record[s.countryByte], scratch);
    if (!s.hasNames) {
        line.Append(column + 1, country);
        return;
    }
    const NamePosition facility = GetNamePointer(params, s, NameField::Facility, record);
    const NamePosition city = GetNamePointer(params, s, NameField::City, record);
    const NamePosition& shown = (flags.dump || !city.absent) ? city : facility;
    char text[kListingNameLimit + 1];
    const size_t shownLength = MarkedNameTo(info, section, record, shown, flags.dump, text);
    int at = line.Append(column + 1, text, shownLength);
    // Names are kept only for dumps, and only when the flags carry somewhere to keep them.
    RecordNames* kept = flags.dump ? flags.names : nullptr;
    // Kept as far as a NUL, as batch text reads a name.
    if (kept) kept->city.assign(text, strnlen(text, shownLength));
    if (flags.dump || !SamePointer(facility, shown)) {
        // `text` is reused: the shown name has already been appended and, in a dump, copied.
        const size_t length = FormatNameTo(info, facility, text);
        if (kept) {
            kept->facility.assign(text, strnlen(text, length));
            kept->given = true;
        }
        at = line.Append(at, " (", 2);
        at = line.Append(at, text, length);
        at = line.Append(at, ")", 1);
    }
    if (const char* flag = AirportFlagText(section, airportFlags)) at = line.Append(at, flag);
    at = line.Append(at, " ");
    line.Append(at, country);
}

void FormatAirportRecordLine(const ImageReader& reader, const ListingFlags& flags, uint32_t number,
                             const uint8_t* record, int infoFlags, std::string& out) {
    ListingLine line;
    FormatRecordPrefix(reader, flags, kSectionApt, number, record, line);
    char text[24];
    line.Append(kValueColumn, text, AirportElevationText(record, text));
    AirportFlagLetters(record, text);
    line.Append(kAirportFlagColumn, text);
    FormatRecordNames(reader, flags, kSectionApt, record, kAirportNameColumn,
                      infoFlags < 0 ? 0 : static_cast<uint32_t>(infoFlags), line);
    // The output stops at the length Trim returns, so trailing blanks are not kept.
    out.assign(line.Text(), static_cast<size_t>(line.Trim()));
}

void FormatWaypointLine(const ImageReader& reader, const ListingFlags& flags, int section, uint32_t number,
                        const uint8_t* record, std::string& out) {
    ListingLine line;
    // The returned column is used only by sections listed through the default branch.
    const int column = FormatRecordPrefix(reader, flags, section, number, record, line);
    char frequency[kFrequencyTextSize];
    switch (section) {
        case kSectionNdb:
            NdbFrequencyText(record, frequency);
            line.Append(kValueColumn, frequency);
            if (NdbLocator(record)) line.Append(kNdbMarkColumn, "L");
            FormatRecordNames(reader, flags, section, record, kNdbNameColumn, 0, line);
            break;
        case kSectionVor:
            VorFrequencyText(record, frequency);
            line.Append(kValueColumn, frequency);
            if (VorWeather(record)) line.Append(kVorWeatherColumn, "WX");
            line.Append(kVorClassColumn, VorClass(record));
            line.Append(kVorRangeColumn, VorRange(record));
            FormatRecordNames(reader, flags, section, record, kVorNameColumn, 0, line);
            break;
        default:
            FormatRecordNames(reader, flags, section, record, column, 0, line);
            break;
    }
    out.assign(line.Text(), static_cast<size_t>(line.Trim()));
}

std::string FormatWaypointLineOf(const ImageReader& reader, const ListingFlags& flags, int section, uint32_t number) {
    uint8_t record[kMaxImageRecord];
    // An unreadable record gives a one-line message naming the section and the hex number instead
    // of a listing line.
    if (!reader.ReadRecord(section, number, record)) {
        return StringFormatC("%s %x: no such record", reader.Params().sections[section].name, number);
    }
    std::string line;
    FormatWaypointLine(reader, flags, section, number, record, line);
    return line;
}

// Each byte takes three characters: a blank, then two hex digits with leading zeros. Bytes 0x01,
// 0xAB give " 01 AB", and size 0 gives an empty string.
std::string FormatRawRecord(const uint8_t* record, uint32_t size) {
    std::string text(3 * static_cast<size_t>(size), ' ');
    for (uint32_t i = 0; i < size; ++i) numtext::PutHex(&text[3 * static_cast<size_t>(i) + 1], record[i], 2, '0');
    return text;
}

namespace {

// The widths of a point line's fields as batch text cuts them from the line.
constexpr size_t kLineWidth = ListingLine::kWidth;
constexpr size_t kIdentWidth = 5;
constexpr size_t kCoordinateWidth = 11;
// Two 11-character coordinates and the blank between them: 23.
constexpr size_t kPositionWidth = 2 * kCoordinateWidth + 1;
constexpr size_t kStarInCoordinate = 6;  // column 17, which the batch reading takes as a blank
constexpr size_t kNdbFrequencyWidth = 5;
constexpr size_t kVorFrequencyWidth = 6;

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// Every field is preceded by a '|', so empty fields still hold their place.
void AppendBatchField(std::string& out, std::string_view field) {
    out += '|';
    out.append(field);
}

}  // namespace

bool FormatPointBatchLine(const ImageReader& reader, const ListingFlags& flags, int section, uint32_t number,
                          const uint8_t* record, int infoFlags, std::string& out) {
    // The numeric range APT..VOR includes the INT section handled below, and the type name must
    // map back to the same section.
    if (!flags.BatchSource() || section < kSectionApt || section > kSectionVor) return false;
    const ImageParams& params = reader.Params();
    const SectionParams& s = params.sections[section];
    const std::string_view type = s.name;
    if (type.size() != 3 || ListingLineTypeOf(type) != section) return false;

    const std::string ident = FormatIdent(reader, section, number, record);
    // An empty ident is allowed, but any other ident must have no trailing blanks, no NUL and at
    // most five characters.
    if (ident.size() > kIdentWidth || HasNul(ident) || (!ident.empty() && TrimmedEnd(ident).size() != ident.size())) {
        return false;
    }
    int32_t lat = 0;
    int32_t lon = 0;
    DecodePosition(record, &lat, &lon);
    char position[kPositionPairTextSize];
    // Decimal notation is off here, so the pair's layout can be checked against the fixed widths
    // below.
    FormatPositionPair(position, lat, lon, false, flags.RawCoordinates(), false);
    const std::string_view pair(position);
    if (pair.size() != kPositionWidth || pair[kCoordinateWidth] != ' ' || pair[kStarInCoordinate] == '*') return false;

    // The value fields and the column the names begin at.
    char value[kFrequencyTextSize] = "";
    size_t valueWidth = 0;
    char letters[4] = "";
    // Sections without value fields start their names one column after the position pair.
    size_t namesColumn = kPositionColumn + kPositionWidth + 1;
    switch (section) {
        case kSectionApt:
            AirportElevationText(record, value);
            AirportFlagLetters(record, letters);
            namesColumn = kAirportNameColumn + 1;
            break;
        case kSectionNdb:
            NdbFrequencyText(record, value);
            valueWidth = kNdbFrequencyWidth;
            namesColumn = kNdbNameColumn + 1;
            break;
        case kSectionVor:
            VorFrequencyText(record, value);
            valueWidth = kVorFrequencyWidth;
            namesColumn = kVorNameColumn + 1;
            break;
        default:
            break;
    }
    // The elevation has no width limit, since valueWidth stays 0 for airports.
    if (valueWidth && std::strlen(value) > valueWidth) return false;

    // The names part: "CITY (FACILITY)[ [PRV]] COUNTRY-ID", or the country alone.
    const ImageInfo& info = reader.Info();
    char scratch[16];
    const std::string_view country = CountryText(info, record[s.countryByte], scratch);
    // The country must read "NAME-ID", split at its last dash, with no blank or control character
    // at its end.
    const size_t dash = country.rfind('-');
    if (country.empty() || dash == std::string_view::npos || static_cast<unsigned char>(country.back()) <= ' ' ||
        country[0] == '[' || country.substr(0, 3) == "UTC" || HasNul(country)) {
        return false;
    }
    char city[kListingNameLimit + 1];
    char facility[kListingNameLimit + 1];
    size_t cityLength = 0;
    size_t facilityLength = 0;
    const char* flag = nullptr;
    size_t namesLength = country.size();
    if (s.hasNames) {
        cityLength = MarkedNameTo(info, section, record, GetNamePointer(params, s, NameField::City, record), true, city);
        facilityLength = FormatNameTo(info, GetNamePointer(params, s, NameField::Facility, record), facility);
        if (HasNul({city, cityLength}) || HasNul({facility, facilityLength})) return false;
        flag = AirportFlagText(section, infoFlags < 0 ? 0 : static_cast<uint32_t>(infoFlags));
        // Counts city, " (", facility, ")", flag and the blank before the country. Example: city
        // 7, facility 10, no flag and country 5 gives 5 + 7 + 2 + 10 + 1 + 0 + 1 = 26.
        namesLength += cityLength + 2 + facilityLength + 1 + (flag ? std::strlen(flag) : 0) + 1;
    } else if (country.find(')') != std::string_view::npos) {
        return false;
    }
    if (namesColumn + namesLength > kLineWidth) return false;

    out.assign("ADD|");
    out.append(type);
    out += '|';
    out.append(ident);
    out += '|';
    // The ID part is padded to two characters before the name: "ABC-D" is written "D -ABC".
    const std::string_view id = country.substr(dash + 1);
    out.append(id);
    if (id.size() < 2) out.append(2 - id.size(), ' ');
    out += '-';
    out.append(country.substr(0, dash));
    bool vrp = false;
    if (s.hasNames) {
        std::string_view shownFacility(facility, facilityLength);
        // An INT facility beginning "VRP " loses that prefix, and the line gets a "|VRP" field
        // after the others.
        if (section == kSectionInt && shownFacility.substr(0, 4) == "VRP ") {
            shownFacility.remove_prefix(4);
            vrp = true;
        }
        AppendBatchField(out, {city, cityLength});
        AppendBatchField(out, shownFacility);
    }
    // Latitude and longitude become two fields, each without trailing blanks.
    AppendBatchField(out, TrimmedEnd(pair.substr(0, kCoordinateWidth)));
    AppendBatchField(out, TrimmedEnd(pair.substr(kCoordinateWidth + 1)));
    if (section != kSectionInt) AppendBatchField(out, Trimmed(value));
    if (section == kSectionApt && letters[0]) AppendBatchField(out, letters);
    if (section == kSectionVor) {
        AppendBatchField(out, VorClass(record));
        if (*VorRange(record)) AppendBatchField(out, VorRange(record));
        if (VorWeather(record)) AppendBatchField(out, "WX");
    }
    if (vrp) out += "|VRP";
    // Skipping the flag's leading blank writes "[PRV]" or "[MIL]".
    if (flag) AppendBatchField(out, flag + 1);
    // The NDB locator mark is always the last field.
    if (section == kSectionNdb && NdbLocator(record)) out += "|L";
    return true;
}
