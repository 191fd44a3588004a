// The coding of an image's records and of the fields they share: positions and grid boxes,
// country records, the names table's letter code, runway pictures, restriction bytes and the APT,
// INT, NDB and VOR records. Each piece is defined in its own source file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "gen/image/GenResult.h"
#include "gen/image/IdentCoder.h"
#include "gen/image/ImageParams.h"
#include "gen/image/NamePointer.h"

// The position field of APT, INT, NDB and VOR records (positions kept to 2048 units), grid
// boxes and the corners of grid cells.

// The largest latitude the field holds: +90 degrees itself would read back as -90.
constexpr int32_t kMaxFieldLatitude = 0x3FFFF800;
constexpr int32_t kMinFieldLatitude = -0x40000000;

// Grid box edge in position units (a little over 2 degrees); 90 rows of 180 boxes.
constexpr int32_t kGridBoxSize = 23871488;
constexpr int32_t kGridBoxCount = 16200;
constexpr uint32_t kBoxesPerCell = 5;
constexpr uint32_t kCellsPerRow = 36;

// A latitude limited to what the field holds (+90 degrees becomes the largest value).
inline int32_t ClampFieldLatitude(int32_t lat) {
    if (lat > kMaxFieldLatitude) return kMaxFieldLatitude;
    if (lat < kMinFieldLatitude) return kMinFieldLatitude;
    return lat;
}

// Writes bytes 0-4 and bit 0 of byte 5; the other bits of byte 5 keep their values.
inline void EncodePosition(uint8_t* record, int32_t lat, int32_t lon) {
    const auto la = static_cast<uint32_t>(ClampFieldLatitude(lat));
    const auto lo = static_cast<uint32_t>(lon);
    record[0] = static_cast<uint8_t>(lo >> 16);
    record[1] = static_cast<uint8_t>(lo >> 24);
    record[2] = static_cast<uint8_t>(la >> 15);
    record[3] = static_cast<uint8_t>(la >> 23);
    record[4] = static_cast<uint8_t>(((lo >> 11) & 0x1F) | (((la >> 11) & 0x07) << 5));
    record[5] = static_cast<uint8_t>((record[5] & 0xFE) | ((la >> 14) & 1));
}

// Rebuilds the latitude and longitude of a record's position field.
inline void DecodePosition(const uint8_t* record, int32_t* lat, int32_t* lon) {
    const uint32_t latHigh = static_cast<uint32_t>(record[2] | record[3] << 8) << 16;
    const uint32_t low = static_cast<uint32_t>(record[4] | record[5] << 8) & 0x1E0;
    *lat = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int32_t>(latHigh) >> 1) | (low << 6));
    const uint32_t lonBits = (static_cast<uint32_t>(record[0] | record[1] << 8) << 5) | (record[4] & 0x1Fu);
    *lon = static_cast<int32_t>(lonBits << 11);
}

// What DecodePosition gives back for a coded latitude and longitude: the clamped latitude and
// the longitude, both without their low 11 bits.
constexpr int32_t kPositionUnitMask = -2048;
inline int32_t HeldLatitude(int32_t lat) { return ClampFieldLatitude(lat) & kPositionUnitMask; }
inline int32_t HeldLongitude(int32_t lon) { return lon & kPositionUnitMask; }

// Box number (lat / D) * 180 + (lon / D) + 8190, both divisions truncating toward zero;
// valid boxes are 0 to 16199.
int32_t GridBox(int32_t lat, int32_t lon);

// The 5-byte south-west corner of grid cell `cell` (boxes 5c to 5c + 4 of one row).
void EncodeCellCorner(uint32_t cell, uint8_t corner[5]);

// The 9-byte country record of the country table: the two-character id and the name, at most
// 12 six-bit characters, bytes reversed.

// Packs the record from the COUNTRY record's `cid` and `cname` (NUL-terminated or filling
// their fields). A missing second id character counts as a blank; the name loses trailing
// blanks and control characters. Letters are upper-cased (the code has no lower case) and
// characters it cannot hold become blanks.
void PackCountryRecord(uint8_t out[9], const char* cid, size_t cidSize, const char* cname, size_t cnameSize);

// The two id characters and the name (trailing blanks cut) of a packed record.
void UnpackCountryRecord(const uint8_t record[9], std::string* id, std::string* name);

// The letter code of the names table: a prefix code written most significant bit first.
//   000 'A' | 0010 end | 0011-0111 "ENORI" | 10000-11101 "L STUMCDHBGKPY" | 1111 + 5 bits
//   "VWFJZXQ1204367985-/,.&()+;':fm??"
// Any other character codes as the blank. '?' takes the escaped form (1111 11110), since its
// 5-bit codes 11110 and 11111 would read as the escape.

// Code of the end of a name.
constexpr uint32_t kNameEndCode = 2;
constexpr uint32_t kNameEndBits = 4;
// The longest code of a character (an escaped one).
constexpr uint32_t kMaxNameCharBits = 9;

// Bits that EncodeNameText writes for the text, end code included.
uint32_t NameCodeBits(const char* text);

// Codes the text (upper-cased character by character) from bit position `bit` of buf, followed
// by the end code; returns the bit position behind the end code. buf must hold the bits. The
// bits before `bit` keep their values; those behind the end code in its last byte become 0.
uint32_t EncodeNameText(std::string_view text, uint32_t bit, uint8_t* buf);

// Decodes one name from bit position `bit`, reading no bit at or beyond `endBit`. Returns true
// when the end code was reached (*next is the bit behind it); false when the bits ran out.
bool DecodeNameText(const uint8_t* buf, uint32_t bit, uint32_t endBit, std::string* text, uint32_t* next);

// The picture values of a runway (`rpicst`, `rpic`) from a picture kind and the two runway-end
// words (`rnpic`, `rnpic2`: latitude offset in the high 16 bits, longitude offset in the low 16
// bits, units of 128), and back.

struct RunwayPicture {
    uint16_t start = 0;    // rpicst
    uint32_t picture = 0;  // rpic
};

// Kind k (0-3): bit 0 and bit 1 are the two picture-side bits. Both words 0 give start 0 and
// picture 0. Only bits 4-14 of each half of a word are kept.
RunwayPicture PackRunwayPicture(uint32_t kind, int32_t a, int32_t b);

// The kind and the two words back: the kept 11-bit fields of each half, sign-extended within
// their halves; the other bits are 0.
void UnpackRunwayPicture(const RunwayPicture& picture, uint32_t* kind, int32_t* a, int32_t* b);

// The runway-end words (`rnpic`, `rnpic2`) as the picture values keep them: what an image gives
// back, and what a runway read from end positions stores, so that both agree. Returns the
// picture kind (the two picture-side bits of `rpicfl`).
uint32_t RunwayPictureEnds(int32_t rpicst, int32_t rpic, int32_t* rnpic, int32_t* rnpic2);

// The restriction text of a frequency ("R:" text of batch FRQ lines) as the self-delimiting
// restriction bytes kept in RESTR records and in the airport's rwy/com/appr entry:
//   byte 0 count of the bytes that follow; byte 1 flags; then, when their flag is set, the
//   sector (two bearing low bytes; flag 1, bearing bit 8 in flags 64 and 128), "BELOW" (u16
//   height + 5000; flag 4), "ABOVE" (flag 2), the remote VOR ident (3 bytes; flag 8) and the
//   remaining text in the name code (flag 16; "UNK20 " before it gives flag 32).

constexpr size_t kMaxRestrictionBytes = 128;

// The bytes of the text; empty when it does not begin with "R:" or holds nothing recognised.
// More than 128 bytes, or a height that does not fit its field, is an error naming the limit.
// Without `unk20Keyword` "UNK20 " is plain text (its flag is never set).
GenResult EncodeRestrictionText(const std::string& text, std::vector<uint8_t>* bytes, bool unk20Keyword = true);

// What differs between the families' readings of the text.
struct RestrictionTextRules {
    bool unk20Keyword = true;   // "UNK20 " sets its flag
    bool quotedText = false;    // the text part is the text between double quotes (none without them)
    bool emptyForm = false;     // a text with no part still gives its two bytes (count 1, flags 0)
};
GenResult EncodeRestrictionText(const std::string& text, std::vector<uint8_t>* bytes, const RestrictionTextRules& rules);

// The APT, INT, NDB and VOR records of an image, coded from database records whose
// references (country, names, rwy/com/appr entry) have been resolved to image positions.

struct AptRecord;
struct IntRecord;
struct NdbRecord;
struct VorRecord;
class NameMap;
class SerialMap;
struct RecordSortKeys;

// What every point record carries.
struct PointRecordInput {
    Ident7 ident;               // ImageIdent form: digits restored, blank-padded to 7
    int32_t lat = 0;
    int32_t lon = 0;
    uint32_t countryIndex = 0;  // position in the country table
    NamePosition facility;      // not in INT records
    NamePosition city;
};

struct AptRecordInput : PointRecordInput {
    int32_t afuel = 0;          // the airport's flag word
    int32_t aheight = 0;        // feet
    uint32_t detailValue = 0;   // entry offset in the rwy/com/appr table, or the main-runway summary
    bool detailIsOffset = false;
};

struct IntRecordInput : PointRecordInput {
    int32_t icompat = 0;
};

struct NdbRecordInput : PointRecordInput {
    int32_t bfreq = 0;          // kHz x 10
    int32_t bcompat = 0;
};

struct VorRecordInput : PointRecordInput {
    int32_t vfreq = 0;          // MHz x 100
    int32_t vdme = 0;
};

// Elevation code: feet / 10 (truncating), + 1 when the remainder is 5 or more, + 500; held to
// the 12 bits of its field.
uint32_t ElevationCode(int32_t feet);

// VOR frequency code: (vfreq - 10800) / 5 (108.00 MHz gives 0, 117.95 MHz 199); false when the
// frequency does not fit the byte (below kLowestVorFrequency, or a code above 255).
constexpr int32_t kLowestVorFrequency = 10800;                           // MHz x 100, code 0
constexpr int32_t kHighestVorFrequency = kLowestVorFrequency + 255 * 5;  // code 255: 120.75 MHz
bool VorFrequencyCode(int32_t vfreq, uint8_t* code);

// The NDB frequencies a record holds in its 15-bit field: 0 to 3276.7 kHz (kHz x 10).
constexpr int32_t kMaxNdbFrequency = 0x7FFF;
constexpr bool NdbFrequencyFits(int32_t bfreq) { return bfreq >= 0 && bfreq <= kMaxNdbFrequency; }

// A range of frequencies kept with `decimals` decimals (MHz x 100: 2, kHz x 10: 1) as messages
// give it: "108.00 to 120.75 MHz".
std::string FrequencyRangeText(int32_t lowest, int32_t highest, int decimals, const char* unit);

// Encoders: fill a record of the section's size (bytes not named by the layout are 0). Values
// that do not fit their fields are errors that name the record.
GenResult EncodeAptRecord(const ImageParams& params, const AptRecordInput& in, uint8_t* out);
GenResult EncodeIntRecord(const ImageParams& params, const IntRecordInput& in, uint8_t* out);
GenResult EncodeNdbRecord(const ImageParams& params, const NdbRecordInput& in, uint8_t* out);
GenResult EncodeVorRecord(const ImageParams& params, const VorRecordInput& in, uint8_t* out);

// Inputs from database records: ident, position, country index and name positions looked up
// in the maps of the image being built.
GenResult AptInputFrom(const AptRecord& rec, const SerialMap& countries, const NameMap& names, AptRecordInput* in);
GenResult IntInputFrom(const IntRecord& rec, const SerialMap& countries, IntRecordInput* in);
GenResult NdbInputFrom(const NdbRecord& rec, const SerialMap& countries, const NameMap& names, NdbRecordInput* in);
GenResult VorInputFrom(const VorRecord& rec, const SerialMap& countries, const NameMap& names, VorRecordInput* in);

// The coders of one section's records, with what they look up for every record worked out once
// for the section (field places, the country table and the name positions of the image being
// built). The Encode*Record and *InputFrom functions above code through it; so does Create
// Image, which codes a whole section with one. A value that does not fit, or a reference that
// is not in the maps, makes a method return false with the same error as those functions.
class PointSectionCoder {
public:
    // The order of the checks of Point: the older families check the ident before the country.
    enum class Checks { CountryFirst, IdentFirst };

    // Without maps only the coders of inputs are usable.
    PointSectionCoder(const ImageParams& params, int section, const SerialMap* countries = nullptr,
                      const NameMap* names = nullptr, Checks checks = Checks::CountryFirst);

    // Clears the record and codes position, country index, ident code and (with names) both
    // name pointers: the fields every point section shares, for coders of other layouts.
    bool Point(const PointRecordInput& in, uint8_t* out, GenResult* error) const;

    // A database record's input, looked up in the maps as the *InputFrom functions do.
    bool Resolve(const AptRecord& rec, AptRecordInput* in, GenResult* error) const;
    bool Resolve(const NdbRecord& rec, NdbRecordInput* in, GenResult* error) const;
    bool Resolve(const VorRecord& rec, VorRecordInput* in, GenResult* error) const;

    // Codes a record of the section's size from its input.
    bool Apt(const AptRecordInput& in, uint8_t* out, GenResult* error) const;
    bool Int(const IntRecordInput& in, uint8_t* out, GenResult* error) const;
    bool Ndb(const NdbRecordInput& in, uint8_t* out, GenResult* error) const;
    bool Vor(const VorRecordInput& in, uint8_t* out, GenResult* error) const;

    // Codes a database record, resolved as the *InputFrom functions do; *ident is its image ident
    // and *keys the sort keys SectionRecordWriter reads back from the coded record.
    bool Apt(const AptRecord& rec, uint32_t detailValue, bool detailIsOffset, uint8_t* out, Ident7* ident,
             RecordSortKeys* keys, GenResult* error) const;
    bool Int(const IntRecord& rec, uint8_t* out, Ident7* ident, RecordSortKeys* keys, GenResult* error) const;
    bool Ndb(const NdbRecord& rec, uint8_t* out, Ident7* ident, RecordSortKeys* keys, GenResult* error) const;
    bool Vor(const VorRecord& rec, uint8_t* out, Ident7* ident, RecordSortKeys* keys, GenResult* error) const;

    // Puts the rwy/com/appr word into an APT record coded with a zero word (value 0, not an
    // offset), which then reads as coded with this word; false, the record unchanged, when the
    // value does not fit its field (Apt fails then, with the record's name in its error).
    bool PutAptDetail(uint32_t detailValue, bool detailIsOffset, uint8_t* out) const;

private:
    [[gnu::cold]] GenResult CountryError(const PointRecordInput& in, uint8_t* out) const;
    void SortKeys(const PointRecordInput& in, RecordSortKeys* keys) const;

    const ImageParams& params_;
    const SectionParams& section_;
    IdentCodePlace ident_;
    NamePointerPlaces names_;
    const SerialMap* countryMap_;
    const NameMap* nameMap_;
    Checks checks_;
};
