// The text pieces of the listings that read image records: names, countries, idents, record
// positions and runway designators, the airport's runway-and-frequency lines, approach titles
// and waypoints (the SUA vertex texts are in ListingFormatSua.h); and the record lines of the
// point sections built from them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "common/ListingLine.h"
#include "gen/image/ImageReader.h"
#include "gen/listing/AirportLoader.h"
#include "gen/listing/ListingToBatchLine.h"

// What a listing line depends on besides the image.
struct ListingFlags {
    bool recordNumbers = false;  // View > Record Numbers, -r
    uint32_t debugLevel = 0;     // -d
    uint32_t extraLevel = 0;     // -x
    bool dump = false;           // Save As dumps: raw-code forms
    bool decimal = false;        // decimal coordinates (one Save As form)
    bool rawReferences = false;  // -p: runway remarks show their raw values
    bool frequencyPart = true;   // an airport's runway-and-frequency line shows its frequency
    bool runwayPart = true;      // ... and its runway
    // Where a dump line of a point record keeps the record's names as it shows them (null:
    // nowhere); batch text takes them from there.
    RecordNames* names = nullptr;
    // A point record's line in the dump is given as its batch line where FormatPointBatchLine
    // can build it.
    bool batchLines = false;
    bool keepOtherEnd = false;  // ... with a runway's other end as the dump line shows it

    bool RawCoordinates() const;  // debug bit 16: coordinates as raw values
    // The dump that batch text is made from (the SBS forms read the decimal one): every value
    // the batch lines need is on its lines.
    bool BatchSource() const { return dump && !decimal; }
};

// The name text of a pointer with at most limit - 1 characters, or "<UNSET>",
// "<**name ptr too big**>", "<**name ptr corrupt**>".
std::string FormatName(const ImageInfo& info, const NamePosition& name, size_t limit = kListingNameLimit);
// The same into `text` (room for `limit` and for kListingNameLimit bytes, NUL included);
// returns the text's length.
size_t FormatNameTo(const ImageInfo& info, const NamePosition& name, char* text, size_t limit = kListingNameLimit);

// FormatCountry as a pointer to the text kept in the image information, or written into `scratch`
// (16 bytes) when it keeps none.
const char* CountryText(const ImageInfo& info, uint32_t index, char scratch[16]);

// The ident of record `number` of a point section: the first character from the bucket table,
// the others from the record; trailing blanks cut.
std::string FormatIdent(const ImageReader& reader, int section, uint32_t number, const uint8_t* record);

// The position of a point record: latitude, a blank, longitude in notation 1 (4 when decimal).
std::string FormatPositionPair(const uint8_t* record, const ListingFlags& flags);

// A runway end: "%02d%c", " .." (forward) or ".." (reciprocal) for number 0.
std::string FormatRunwayId(uint32_t designator, bool reciprocal);

// Sub-line `index` (0-79) of the airport's runway and frequency lines into the line (which the
// call clears); false when there is no such line. `frequencyAlone` and `runwayAlone`, when given,
// receive the same line with only its frequency or only its runway, whatever the flags show.
bool FormatRunwayFrequencyLine(const AirportTables& tables, uint32_t index, const GeoPoint& airport,
                               const ListingFlags& flags, ListingLine& line, ListingLine* frequencyAlone = nullptr,
                               ListingLine* runwayAlone = nullptr);

// The fields of the batch lines of sub-line `index` of the airport's runway and frequency lines in
// the dump that batch text is made from, behind the airport's head: the frequency's FRQ fields
// ("Tower|118.70|R:...") and the runway's RWY fields ("8000x150|09|hard|ft lts|00 0000 00000000"),
// "" for a part the line does not have. They are what the conversion of the line's parts gives.
// False where the line would not show each field whole at its column, or has no part: the caller
// converts the line then.
bool FormatDetailBatchFields(const AirportTables& tables, uint32_t index, const GeoPoint& airport,
                             const ListingFlags& flags, std::string& frequency, std::string& runway);

// "%s Approach: %s" of approach `index` of the list.
std::string FormatApproachTitle(const ImageInfo& info, const ApproachList& list, uint32_t index,
                                const ListingFlags& flags);

// The text of waypoint `w` of approach `index`. `recordLine` gives the line of an INT, NDB or
// VOR record (section, record number).
using RecordLineFormatter = std::function<std::string(int section, uint32_t number)>;
std::string FormatApproachWaypoint(const AirportTables& tables, const ApproachList& list, uint32_t index, uint32_t w,
                                   const GeoPoint& airport, const ListingFlags& flags,
                                   const RecordLineFormatter& recordLine);

// Latitude and longitude in notation 3 (5 when decimal), as AppendPositionPair writes them.
std::string PositionPairText(const GeoPoint& p, const ListingFlags& flags);

// Lines of the title, country and name listings that every image family shares: the counts
// line "(%u APTs, %u INTs, %u NDBs, %u VORs, %u TOTAL)", a country with its number from 1
// ("%3ld: %s") when record numbers are shown, and a name with the byte offset ("%6lx: %s", at a
// debug level "%6lx(%ld): %s" with its start bit) when record numbers are shown.
std::string PointCountsLine(const uint32_t counts[4]);
std::string CountryListingLine(const std::string& country, uint32_t index, const ListingFlags& flags);
std::string NameListingLine(const std::string& name, unsigned long offset, uint32_t bit, const ListingFlags& flags);

// The record lines of the point sections: the shared prefix (type or record number, ident,
// position), the name and country part, and the airport, INT, NDB and VOR lines built from them.

// Columns of the record lines.
constexpr int kIdentColumn = 5;
constexpr int kPositionColumn = 11;
constexpr int kValueColumn = 35;

// Clears the line and writes the type name at column 0 ("%4x" of the record number with Record
// Numbers on and the dump flag off), the ident at column 5 and the position from column 11;
// returns the column after the position.
// The start of a point line: the type name (or "%4x" of the record number when record numbers
// are shown outside a dump), the ident at kIdentColumn and the position at kPositionColumn;
// returns the column after the position.
int FormatPointPrefix(const char* typeName, const std::string& ident, int32_t latitude, int32_t longitude,
                      uint32_t number, const ListingFlags& flags, ListingLine& line);
int FormatRecordPrefix(const ImageReader& reader, const ListingFlags& flags, int section, uint32_t number,
                       const uint8_t* record, ListingLine& line);

// Writes the names (city name first, or the facility name when there is none; the facility name
// in brackets when it differs), "[PRV]"/"[MIL]" for airports whose `airportFlags` have bit 128 or
// 64, and the country text, from column + 1. INT records get the country text only. A dump
// line keeps the names it shows in `flags.names` too.
void FormatRecordNames(const ImageReader& reader, const ListingFlags& flags, int section, const uint8_t* record,
                       int column, uint32_t airportFlags, ListingLine& line);

// The airport record line: prefix, elevation, flag letters, names. `infoFlags` is the first byte
// of the airport's rwy/com/appr entry, or -1 when it has none. The line replaces `out`.
void FormatAirportRecordLine(const ImageReader& reader, const ListingFlags& flags, uint32_t number,
                             const uint8_t* record, int infoFlags, std::string& out);

// The line of an INT, NDB or VOR record (section 1, 2 or 3); it replaces `out`.
void FormatWaypointLine(const ImageReader& reader, const ListingFlags& flags, int section, uint32_t number,
                        const uint8_t* record, std::string& out);

// The batch line ("ADD|APT|...") of an APT, INT, NDB or VOR record in the dump that batch text
// is made from, built from the record's fields: the line that the conversion of its dump line
// gives. False, with `out` unspecified, where that line would not show each field whole at its
// column (a field too wide, a NUL, a country that the conversion would read otherwise): the
// caller converts the dump line then.
bool FormatPointBatchLine(const ImageReader& reader, const ListingFlags& flags, int section, uint32_t number,
                          const uint8_t* record, int infoFlags, std::string& out);

// The line of record `number` of a point section read from the image; a record outside its
// section gives a line that says so.
std::string FormatWaypointLineOf(const ImageReader& reader, const ListingFlags& flags, int section, uint32_t number);

// The record's bytes, each " %02x".
std::string FormatRawRecord(const uint8_t* record, uint32_t size);
