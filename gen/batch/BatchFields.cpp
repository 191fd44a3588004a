/*
 * Decodes single fields of batch lines into record values and batch result codes for the ADD and
 * DEL handlers: numbers, positions, country ids, names, frequency types, runway designators,
 * runway size, surface, lighting and picture, and ident characters. The country, name and INT
 * lookups each open the record file, select an index and call dbif_find, so the database's current
 * record is left on what they found. Runway fields are decoded through a RunwayFieldRules, so a
 * family can supply its own surface and lighting words; the shorter ParseRunwayFields overload
 * uses the defaults kept in one static.
 */
#include "gen/batch/BatchFields.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/CLocale.h"
#include "common/CoordinateParse.h"
#include "gen/batch/BatchDatabase.h"
#include "gen/shell/CGenDBOpen.h"
#include "gen/image/FieldCoding.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// A text of 1 to 8 hexadecimal digits.
bool ReadHex(std::string_view text, int32_t* out) {
    // Eight digits are the most that fit 32 bits; values above 0x7FFFFFFF come out negative, so
    // "ffffffff" gives -1.
    if (text.empty() || text.size() > 8) return false;
    uint32_t v = 0;
    for (char c : text) {
        if (!IsHexDigit(c)) return false;
        // OR-ing 0x20 makes 'A'-'F' lower case, so 'B' (0x42) becomes 'b' and gives 'b' - 'a' + 10
        // = 11.
        v = v * 16 + static_cast<uint32_t>(IsDigit(c) ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    *out = static_cast<int32_t>(v);
    return true;
}

// Three hexadecimal numbers separated by single blanks at the given positions.
bool ReadHexTriple(std::string_view text, size_t blank1, size_t blank2, int32_t* a, int32_t* b, int32_t* c) {
    // The callers check the text's length before calling, so both blank positions lie inside it;
    // for example "ff 1234abcd 5678ef01" with blanks at 2 and 11 splits into 2, 8 and 8 digits.
    if (text[blank1] != ' ' || text[blank2] != ' ') return false;
    return ReadHex(text.substr(0, blank1), a) && ReadHex(text.substr(blank1 + 1, blank2 - blank1 - 1), b) &&
           ReadHex(text.substr(blank2 + 1), c);
}

// A type word's index here is its frequency type code, 0 to 15; kBadFrequencyType (16) is one past
// the end.
const char* const kFrequencyTypes[] = {"ATIS", "TAXI", "CLRNCE", "GROUND", "TOWER", "UNICOM", "MULTI", "OTHER",
                                       "DEP",  "APP",  "ARRIVL", "CLS B",  "TMA",   "CTA",    "CLS C", "TRSA"};
// The surface code is the word's index here, 0 to 7.
const char* const kSurfaces[] = {"hard", "turf", "sealed", "gravel", "dirt", "soft", "unkwn", "water"};
struct Lighting {
    const char* word;
    int code;
};
// DefaultLighting multiplies these codes by 8, so "pt lts" gives 32; with "turf" (1), rsl is 33.
const Lighting kLightings[] = {{"no lts", 0}, {"pc lts", 2}, {"pt lts", 4}, {"ft lts", 6}};

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// A runway end's offset from the airport in the threshold word: latitude and longitude
// differences in units of 128 in the high and low 16 bits.
int32_t ThresholdWord(int32_t airportLat, int32_t airportLon, int32_t lat, int32_t lon) {
    // Subtracting as unsigned lets the difference wrap instead of overflowing a signed int.
    auto dLat = static_cast<int32_t>(static_cast<uint32_t>(airportLat) - static_cast<uint32_t>(lat));
    auto dLon = static_cast<int32_t>(static_cast<uint32_t>(airportLon) - static_cast<uint32_t>(lon));
    // Shifting right by 7 divides by 128; only the low 16 bits of each quotient survive, so a dLat
    // of 1280 puts 10 in the high half and a dLon of -256 puts 0xFFFE in the low half.
    uint32_t high = static_cast<uint32_t>(dLat >> 7) << 16;
    uint32_t low = static_cast<uint32_t>(dLon >> 7) & 0xFFFF;
    return static_cast<int32_t>(high | low);
}

// "ff" is the flag byte the journal writes for a runway without a bearing (-1): with no picture,
// or with the picture word of a runway threshold alone, which has no picture start and bit 31
// clear (its bearing of 0-185 fills bits 23-30). A picture packed from two ends has bit 31 set, so
// an "ff" beside it is the flag byte 0xFF and stays: -1 would drop the picture from the image.
bool IsNoBearingForm(const RunwayFields& f) { return f.rpicst == 0 && (static_cast<uint32_t>(f.rpic) >> 31) == 0; }

}  // namespace

// ---- Numbers -------------------------------------------------------------------------------

int32_t LeadingInteger(std::string_view text) {
    // Blanks and tabs are skipped, and a sign with no digits after it gives 0.
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    while (i < text.size() && IsDigit(text[i])) {
        v = v * 10 + (text[i++] - '0');
        // Clamping on every digit keeps v in range however long the text is, so a negative
        // overflow ends at -2147483647, not INT32_MIN.
        if (v > INT32_MAX) v = INT32_MAX;
    }
    return static_cast<int32_t>(negative ? -v : v);
}

bool ScaledDecimal(std::string_view text, int scale, int32_t* out) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    double value = 0;
    if (ParseDoubleC(text.substr(i), &value) == 0 || !std::isfinite(value)) return false;
    // Adding 0.1 before truncating keeps a value such as 118.70 * 100, which may come out as
    // 11869.999..., from dropping to 11869: it gives 11870.
    double scaled = std::trunc(value * scale + 0.1);
    if (scaled < INT32_MIN || scaled > INT32_MAX) return false;
    *out = static_cast<int32_t>(scaled);
    return true;
}

// ---- Positions -----------------------------------------------------------------------------

size_t BatchPositionWidth(BatchType type) { return type >= kBatchUsr ? 26 : 21; }

// Types from kBatchUsr on (USR and RTE) keep 26 bits; the comparison depends on the order of the
// BatchType values.
int BatchPositionBits(BatchType type) { return type >= kBatchUsr ? 26 : 21; }

int ParseBatchPosition(std::string_view text, int32_t* angle, bool isLongitude, BatchType type) {
    const int error = isLongitude ? kBatchErrLng : kBatchErrLat;
    // Refusing wider fields also keeps the copy, at most 26 characters plus its terminator, inside
    // the 32-byte buffer.
    if (text.size() > BatchPositionWidth(type)) return error;
    char buffer[32];
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    CoordinateParseStatus status;
    ParseCoordinate(buffer, angle, BatchPositionBits(type), isLongitude, status);
    return status.error != 0 ? error : 0;
}

// ---- Country -------------------------------------------------------------------------------

std::string CountryIdOf(std::string_view text) {
    std::string_view id;
    // "USA-K" gives "K" (one character after the last dash), while "K -USA" has three characters
    // after it and so takes the text up to the first blank, "K"; "GERMANY" has neither and is cut
    // to "GERM".
    size_t lastDash = text.rfind('-');
    if (lastDash != std::string_view::npos && text.size() - lastDash - 1 >= 1 && text.size() - lastDash - 1 <= 2) {
        id = text.substr(lastDash + 1);
    } else {
        id = text.substr(0, text.find_first_of("- "));
    }
    return std::string(id.substr(0, 4));
}

std::string AddedCountryId(std::string_view text) {
    // "K -USA" gives "K", and "ED-GERMANY" gives "ED".
    std::string_view id = text.substr(0, 2);
    if (id.size() == 2 && id[1] == ' ') id = id.substr(0, 1);
    return std::string(id);
}

bool CanAddCountry(std::string_view text) {
    // "ED-GERMANY" passes because CountryIdOf also gives "ED"; "ED-DE" fails, because that field
    // would be looked up as "DE".
    if (text.size() < 4 || (text[2] != ' ' && text[2] != '-')) return false;
    const std::string id = AddedCountryId(text);
    return !id.empty() && id[0] != ' ' && CountryIdOf(text) == id;
}

int32_t FindCountryId(std::string_view text) {
    std::string id = CountryIdOf(text);
    CountryRecord buf{};
    std::memcpy(buf.cid, id.data(), id.size());
    BatchUseFile<CountryRecord>();
    dbif_index<CountryRecord>("cid");
    // The csno is read from the record that dbif_find leaves in buf.
    return dbif_find(buf) ? buf.csno : -1;
}

// ---- Names ---------------------------------------------------------------------------------

// "UNSET" (what the listings' batch text writes) and an empty field mean no name as "<UNSET>"
// does, so that batch text saved from a listing reads back without inventing a name "UNSET".
bool IsUnsetName(std::string_view text) { return text.empty() || text == "<UNSET>" || text == "UNSET"; }

std::string BatchNameText(std::string_view text) {
    char name[32];
    std::string cut(text.substr(0, 31));
    // The text is cut to 31 characters first, so with its terminator it fits the 32-byte buffer;
    // the returned string ends at the first NUL in name.
    SetRecText(name, cut.c_str(), 32);
    return name;
}

int32_t FindNameNumber(std::string_view text) {
    // The no-name texts return before any database access.
    if (IsUnsetName(text)) return kNameUnset;
    NameRecord buf{};
    std::string name = BatchNameText(text);
    std::memcpy(buf.nname, name.data(), name.size());
    BatchUseFile<NameRecord>();
    dbif_index<NameRecord>("nname");
    return dbif_find(buf) ? buf.nsno : kNameAbsent;
}

// ---- Frequency type ------------------------------------------------------------------------

int ParseFrequencyType(const BatchLine& line) {
    const std::string& word = line.Field(5);
    int type = kBadFrequencyType;
    for (int i = 0; i < 16; ++i) {
        if (word == kFrequencyTypes[i]) {
            type = i;
            break;
        }
    }
    if (type == kBadFrequencyType) return kBadFrequencyType;
    // With fewer than 7 fields, or a restriction list in field 7, the plain code is kept; "TOWER"
    // with "M" gives 4 | 128 = 132.
    if (line.count < 7 || line.Field(7).compare(0, 2, "R:") == 0) return type;
    return line.Field(7) == "M" ? type | 128 : kBadFrequencyType;
}

// ---- Runway --------------------------------------------------------------------------------

int ParseRunwayDesignator(std::string_view text, int32_t* code, bool trueLetter) {
    int32_t number = 0;
    size_t i = 0;
    while (i < text.size() && IsDigit(text[i]) && i < 6) number = number * 10 + (text[i++] - '0');
    const bool folded = number > 18;
    if (folded) number -= 18;
    // Numbers above 36 are still above 18 after folding: "40" becomes 22 and is refused.
    if (number > 18) return kBatchErrRwy;
    int32_t value = number;
    // ".." has no number, so its code starts from 0 and no letter is read.
    if (text.compare(0, 2, "..") != 0) {
        if (text.size() < 2 || !IsDigit(text[0]) || !IsDigit(text[1])) return kBatchErrRwy;
        char letter = text.size() > 2 ? text[2] : '\0';
        if (letter == 'C') value += 32;
        // L and R swap on a folded end, so "27L" and "09R" both give 9 + 96 = 105.
        if (letter == 'L') value += folded ? 96 : 64;
        if (letter == 'R') value += folded ? 64 : 96;
        if (letter == 'T' && trueLetter) value += 0x10000;
    }
    size_t dash = text.find('-');
    if (dash != std::string_view::npos && dash + 1 < text.size() && IsDigit(text[dash + 1])) {
        int32_t other = 0;
        for (size_t k = dash + 1; k < text.size() && IsDigit(text[k]) && k < dash + 7; ++k)
            other = other * 10 + (text[k] - '0');
        // Only the second number's digits count, less 18: "09L-27R" gives value 73 and other 9, so
        // the code becomes (73 | 128) + (9 << 8) = 2505, whereas "09-27" leaves 9 unchanged.
        other -= 18;
        if (other != value) {
            value |= 128;
            if (other >= 0) value += other << 8;
        }
    }
    *code = value;
    return 0;
}

namespace {

int DefaultSurface(const std::string& word) {
    for (int i = 0; i < 8; ++i) {
        if (word == kSurfaces[i]) return i;
    }
    return -1;
}

int DefaultLighting(const std::string& word) {
    for (const Lighting& l : kLightings) {
        if (word == l.word) return l.code * 8;
    }
    return -1;
}

}  // namespace

const RunwayFieldRules& DefaultRunwayFieldRules() {
    // Built once on first use; ffIsNoFlags is on for the default families.
    static const RunwayFieldRules rules{DefaultSurface, DefaultLighting, true};
    return rules;
}

int ParseRunwayFields(const BatchLine& line, int32_t airportLat, int32_t airportLon, RunwayFields* out) {
    return ParseRunwayFields(line, airportLat, airportLon, DefaultRunwayFieldRules(), out);
}

int ParseRunwayFields(const BatchLine& line, int32_t airportLat, int32_t airportLon, const RunwayFieldRules& rules,
                      RunwayFields* out) {
    RunwayFields f;
    // "5000X150" gives length 5000 and width 150; only an upper-case 'X' separates them, and
    // without one the width is 0.
    const std::string& size = line.Field(5);
    f.length = LeadingInteger(size);
    size_t x = size.find('X');
    f.width = x == std::string::npos ? 0 : LeadingInteger(std::string_view(size).substr(x + 1));

    // The rule decoders receive the word in lower case, so "TURF" matches "turf".
    const int surfaceBits = rules.surface(Lower(line.Field(7)));
    if (surfaceBits < 0) return kBatchErrSfc;
    const int lightingBits = rules.lighting(Lower(line.Field(8)));
    if (lightingBits < 0) return kBatchErrLit;
    f.rsl = surfaceBits + lightingBits;

    std::string_view rest = line.Field(9);
    // "<R-L>" sets only bit 1 of the marker; the prefix and one blank after it are removed before
    // the picture text is read.
    if (!rest.empty() && rest[0] == '<') {
        if (rest.size() < 5 || rest[2] != '-' || rest[4] != '>') return kBatchBadPicture;
        f.hasMarker = true;
        if (rest[1] == 'L') f.marker |= 1;
        if (rest[3] == 'L') f.marker |= 2;
        rest.remove_prefix(5);
        if (!rest.empty() && rest[0] == ' ') rest.remove_prefix(1);
    }

    // In the 13-field form field 9 holds only the flags, and the four positions use runway widths
    // (21 characters).
    if (line.count == 13) {
        if (!ReadHex(rest, &f.rflags)) return kBatchBadPicture;
        int32_t lat1 = 0, lon1 = 0, lat2 = 0, lon2 = 0;
        if (int r = ParseBatchPosition(line.Field(10), &lat1, false, kBatchRwy)) return r;
        if (int r = ParseBatchPosition(line.Field(11), &lon1, true, kBatchRwy)) return r;
        if (int r = ParseBatchPosition(line.Field(12), &lat2, false, kBatchRwy)) return r;
        if (int r = ParseBatchPosition(line.Field(13), &lon2, true, kBatchRwy)) return r;
        f.rnpic = ThresholdWord(airportLat, airportLon, lat1, lon1);
        f.rnpic2 = ThresholdWord(airportLat, airportLon, lat2, lon2);
        f.picture = RunwayFields::Picture::Ends;
    } else if (rest.empty()) {
        f.picture = RunwayFields::Picture::None;
    } else if (rest.size() == 20 && rest[2] == ' ' && rest[11] == ' ') {
        if (!ReadHexTriple(rest, 2, 11, &f.rflags, &f.rnpic, &f.rnpic2)) return kBatchBadPicture;
        f.picture = RunwayFields::Picture::Ends;
    } else if (rest.size() == 16 && rest[2] == ' ' && rest[7] == ' ') {
        if (!ReadHexTriple(rest, 2, 7, &f.rflags, &f.rpicst, &f.rpic)) return kBatchBadPicture;
        f.picture = RunwayFields::Picture::Words;
    } else if (rest == "0") {
        f.rflags = -1;
        f.picture = RunwayFields::Picture::Cleared;
    } else {
        return kBatchBadPicture;
    }
    if (f.picture == RunwayFields::Picture::Ends) {
        // The packing includes the "<X-Y>" marker bits, so a marker changes rpicst and rpic.
        RunwayPicture p = PackRunwayPicture(static_cast<uint32_t>(f.marker), f.rnpic, f.rnpic2);
        f.rpicst = p.start;
        f.rpic = static_cast<int32_t>(p.picture);
        // Ends given as positions keep what the picture keeps of them, as Create ISAM gives them
        // back from an image; ends given as words stay as written.
        if (line.count == 13) RunwayPictureEnds(f.rpicst, f.rpic, &f.rnpic, &f.rnpic2);
    }
    // Only an "ff" read from the text matters here: None keeps flags 0 and Cleared already has -1.
    if (f.rflags == 0xFF && rules.ffIsNoFlags && IsNoBearingForm(f)) f.rflags = -1;
    // Bit 64 is above every default rsl value (at most 7 + 6 * 8 = 55), so it only records that
    // some picture value is set.
    if (f.rpicst != 0 || f.rpic != 0 || f.rnpic != 0 || f.rnpic2 != 0) f.rsl |= 64;
    *out = f;
    return 0;
}

// ---- Ident ---------------------------------------------------------------------------------

char FindBadIdentChar(std::string_view ident, BatchType type) {
    for (char c : ident) {
        auto u = static_cast<unsigned char>(c);
        // The characters between the letters ("[\\]^_" and the backquote) are refused in the
        // idents of airports, intersections, NDBs and VORs, which images code in letters and
        // digits alone; user waypoints and routes, which no image codes, keep them.
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || IsDigit(c)) continue;
        // Codes 65 to 122 also cover "[\\]^_" and the backquote.
        if (u >= 65 && u <= 122 && type >= kBatchUsr) continue;
        if (c == '-' && type >= kBatchUsr) continue;
        // An embedded NUL is reported as a blank, because 0 means the ident passed.
        return c == '\0' ? ' ' : c;
    }
    return 0;
}

int FindIntOfCountry(std::string_view ident, int32_t csno, IntRecord* found) {
    IntRecord buf{};
    // buf is zero-filled and at most 7 characters are copied, so the 8-byte key always ends in
    // NUL.
    std::memcpy(buf.iident, ident.data(), std::min<size_t>(ident.size(), 7));
    char key[8];
    std::memcpy(key, buf.iident, sizeof key);
    BatchUseFile<IntRecord>();
    dbif_index<IntRecord>("iident");
    if (!dbif_find(buf)) return kBatchAbs;
    do {
        // The scan ends at the first record whose ident differs; each match outside the country
        // moves on to the next record.
        if (std::strncmp(buf.iident, key, sizeof key) != 0) break;
        if (buf.icountry == csno) {
            *found = buf;
            return 0;
        }
    } while (dbif_next(buf));
    return kBatchAbs;
}
