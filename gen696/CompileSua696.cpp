/*
 * Compiles special-use airspace text into a new SUA DAT file in steps, reading the text twice. A
 * checking pass validates each record and counts shape bytes and kind A and B records without
 * touching the database. StartCompiling then rewinds the source, and the compiling pass assigns
 * name numbers and builds the shape table, the fixed-size A and B records and one bounding box per
 * record. A "SUA(" header line opens a record in Sua696Part, numbered vertex lines add its encoded
 * entries, and the next header or the end of the text closes it through FinishRecord. A grid phase
 * then lists, for each run of five grid boxes, the records touching them, and WriteFile joins all
 * tables with the existing file's section 69.
 */
#include "gen696/CompileSua696.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/CLocale.h"
#include "common/LineReader.h"
#include "gen/api/Compile.h"
#include "gen/api/Model.h"
#include "gen696/CompileText696.h"
#include "gen696/SectionFile696.h"
#include "gen696/SuaKinds696.h"

namespace {

// At most 767 vertex lines per record, and at most 1024 lines read per call.
constexpr int kMaxVertexes = 767;
constexpr int kLinesPerCall = 1024;
// Positions are masked to multiples of kUnit, so steps and centre offsets count whole kUnit steps.
constexpr int kCoordinateBits = 22;  // positions held to multiples of 1024 units
constexpr int32_t kUnit = 1024;
// Header heights are hundreds of feet in 13 bits, which leaves the top 3 bits of record bytes 5
// and 12 free for PutEdges.
constexpr int kMaxHundreds = 0x1FFF;
constexpr int kNamedHeightBase = 233;
const char* const kNamedHeights[6] = {"Surface", "MSL", "Notam", "Unknown", "Unlimited", "SeeChart"};
// A kind B record has the kind A layout cut to 27 bytes, so it has no airport at bytes 27-29.
constexpr int kRecordA = 30;
constexpr int kRecordB = 27;

// The grid: boxes of 23871488 units, 89 rows of 36 runs of 5 boxes.
constexpr int64_t kGridBox = 23871488;
constexpr int kGridRows = 89;
constexpr int kGridRuns = 36;
constexpr int kRunBoxes = 5;
constexpr int kGridRecord = 26;
// The 18-bit first-entry index of a grid box that no record touches.
constexpr uint32_t kNoEntry = 0x3FFFF;

// Entry bytes: 3 for marks, short steps and height headers, 4 for long steps, 10 for circles, 11
// for arcs, and none for the first vertex. coordinate, lat and lon are set only for position
// vertices.
struct Vertex {
    uint8_t bytes[11] = {};
    int length = 0;
    bool coordinate = false;
    int32_t lat = 0, lon = 0;
};

struct Box {
    int32_t west, south, east, north;
};

struct Sua696Part : CompilerPart {
    // The text is read twice: in the checking pass, then from its start in the compiling pass.
    size_t lineNumber = 0;  // of the line read last in this pass
    std::string lastLine;
    bool started = false;
    std::string headerLine;  // the record's header, named when closing the record fails
    bool compiling = false;  // second pass: names added, records kept
    int entries = 0;         // shape entries written

    // inRecord is true while a header's vertices are read. Once seenB is set, kind A headers are
    // refused. record holds the header fields until FinishRecord adds the edges. prevLat/prevLon
    // hold the last position, the base for the next step and for arc and circle centres.
    bool inRecord = false;
    bool kindB = false;
    bool seenB = false;
    uint8_t record[kRecordA] = {};
    int32_t floorFeet = 0;
    std::vector<Vertex> vertexes;
    int32_t prevLat = 0, prevLon = 0;

    // What the checking pass found, so the compiling pass sizes its tables once.
    size_t checkedShapeBytes = 0;
    size_t checkedA = 0, checkedB = 0;

    std::vector<uint8_t> shapes{0, 0, 0};  // the section-41 block begins 3 bytes before the first shape
    // The records and boxes of each kind grow together, so record number i (all A, then B) has box
    // i.
    std::vector<uint8_t> recordsA, recordsB;
    std::vector<Box> boxesA, boxesB;
    std::vector<uint8_t> gridRecords, gridLists;
    std::vector<std::vector<uint32_t>> runCandidates;  // per grid run: the records that may touch it
};

Sua696Part& Part(CompileSession& s) {
    if (!s.part) s.part = std::make_unique<Sua696Part>();
    return static_cast<Sua696Part&>(*s.part);
}

// Little-endian stores; bits above the width are dropped.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void Put24(uint8_t* p, uint32_t v) {
    Put16(p, v);
    p[2] = static_cast<uint8_t>(v >> 16);
}

// A wrapping 32-bit difference, so a step across the wrap stays small: Diff(INT32_MIN, INT32_MAX -
// 1023) is 1024.
int32_t Diff(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// The name number of a text: in the checking pass only looked up, so the database stays as it was.
GenResult NameNumber(OperationContext& c, CompileSession& s, const Sua696Part& a, const std::string& text,
                     uint32_t* out) {
    if (!a.compiling) {
        *out = 0;
        return GenResult::Ok();
    }
    if (GenResult r = CompiledNameNumber(c, s, text, out); !r) return r;
    // A name without a number is stored as kNoNameNumber696.
    if (*out == 0xFFFFFFFFu) *out = kNoNameNumber696;
    return GenResult::Ok();
}

int KindCode(bool kindB, const std::string& type) {
    // The code is the type name's index (0-15) in the kind A or kind B column; it is -1 when no
    // name matches.
    for (int code = 0; code < 16; ++code) {
        if (type == kSuaKinds696[code][kindB ? 1 : 0]) return code;
    }
    return -1;
}

GenResult Hundreds(const char* text, int* out) {
    // Example: "1500" gives 15. A negative value or more than 0x1FFF hundreds is error 15.
    const long feet = std::strtol(text, nullptr, 10);
    if (feet < 0 || feet / 100 > kMaxHundreds) return GenResult::Compile(15);
    *out = static_cast<int>(feet / 100);
    return GenResult::Ok();
}

// ---- Header line ---------------------------------------------------------------------------

GenResult ParseHeader(OperationContext& c, CompileSession& s, Sua696Part& a, char* line) {
    // The fifth character decides the kind: 'a' is A, anything else B. All A records must come
    // before the first B.
    const bool kindB = line[4] != 'a';
    if (!kindB && a.seenB) return GenResult::Compile(kErrOrder);
    a.seenB = a.seenB || kindB;
    a.kindB = kindB;
    a.vertexes.clear();
    std::memset(a.record, 0, sizeof a.record);
    // Errors now refer to this header, and the far-longitude flag that FinishRecord checks for the
    // date line starts clear.
    s.recordStart = s.line;
    s.coordinates.farLongitude = false;

    char* open = std::strchr(line, '{');
    if (!open) return GenResult::Compile(kErrBrackets);
    char* close = std::strchr(open, '}');
    if (!close) return GenResult::Compile(kErrBrackets);
    // The name runs from column 6 to '{', trimmed. The braces hold the type text, then 'P' and a
    // priority digit 0-3, so "... P2}" is priority 2.
    const char* nameFrom = line + std::min<size_t>(6, std::strlen(line));
    const std::string name = nameFrom < open ? TrimmedText(nameFrom, open) : std::string();
    if (close - open < 3 || close[-2] != 'P' || !std::isdigit(static_cast<unsigned char>(close[-1]))) {
        return GenResult::Compile(kErrPriority);
    }
    const int priority = close[-1] - '0';
    if (priority > 3) return GenResult::Compile(kErrPriority);
    const int code = KindCode(kindB, TrimmedText(open + 1, close - 2));
    if (code < 0) return GenResult::Compile(kErrAirspaceType);

    int floor = 0, ceiling = 0;
    // The floor follows '}' and the ceiling follows " to ", both as hundreds of feet. floorFeet
    // keeps the floor's raw feet for filtering.
    if (GenResult r = Hundreds(close + 1, &floor); !r) return r;
    const char* to = std::strstr(close, " to ");
    if (!to) return GenResult::Compile(kErrToAbsent);
    if (GenResult r = Hundreds(to + 4, &ceiling); !r) return r;
    a.floorFeet = static_cast<int32_t>(std::strtol(close + 1, nullptr, 10));
    // Layout: floor at 4-5, ceiling at 11-12, shape offset at 17-19, kind code with priority in
    // bits 5-6 at 20, controller name at 21-23, name at 24-26, and airport at 27-29 for kind A. In
    // the checking pass the names are 0.
    uint8_t* r = a.record;
    Put16(r + 4, static_cast<uint32_t>(floor));
    Put16(r + 11, static_cast<uint32_t>(ceiling));
    r[20] = static_cast<uint8_t>(code | priority << 5);

    uint32_t number = 0;
    if (GenResult r = NameNumber(c, s, a, name, &number); !r) return r;
    Put24(r + 24, number);

    // The controlling unit in brackets, which may nest; a single blank when none is given.
    const char* after = to + 4;
    std::string controller = " ";
    if (const char* paren = std::strchr(after, '(')) {
        if (const char* q = MatchingParen(paren)) {
            controller = TrimmedText(paren + 1, q);
            after = q + 1;
        }
    }
    if (GenResult r = NameNumber(c, s, a, controller, &number); !r) return r;
    Put24(r + 21, number);

    if (!kindB) {
        // Without braces, kNoAirport696 is stored. With braces, an airport that is not found or
        // does not fit below kNoAirport696 is an error unless the unknown-airport setting is on,
        // in which case kNoAirport696 is stored.
        uint32_t airport = kNoAirport696;
        const char* ob = std::strchr(after, '{');
        const char* cb = ob ? std::strchr(ob, '}') : nullptr;
        if (cb) {
            std::string ident = TrimmedText(ob + 1, cb);
            const int32_t asno = FindAirportIdent(ident.data());
            if (asno >= 0 && static_cast<uint32_t>(asno) < kNoAirport696) {
                airport = static_cast<uint32_t>(asno);
            } else if (!(c.settings && c.settings->unknownAirportSwitch)) {
                return GenResult::Compile(kErrAptNotFound);
            }
        }
        Put24(r + 27, airport);
    }
    // The offset where FinishRecord will append this record's entries. The table starts with 3
    // bytes, so the first offset is 3.
    Put24(r + 17, static_cast<uint32_t>(a.shapes.size()));
    a.inRecord = true;
    return GenResult::Ok();
}

// ---- Vertex lines --------------------------------------------------------------------------

// The centre of an arc or circle as a step from the previous vertex, into bytes 3-7.
GenResult PutCentre(CompileSession& s, const Sua696Part& a, Vertex& v, char* text, int errorCode) {
    char* centre = std::strstr(text, "Centre ");
    if (!centre) return GenResult::Compile(errorCode);
    // Points at the blank after "Centre", where the coordinates begin.
    char* at = centre + 6;
    if (GenResult r = ReadCoordinatePair(s, at, &v.lat, &v.lon, kCoordinateBits); !r) return r;
    // Offsets in kUnit steps from the previous position must fit 18 signed bits, -131072 to
    // 131071. The centre itself is not masked, and the division truncates.
    const int32_t dLat = Diff(v.lat, a.prevLat) / kUnit;
    const int32_t dLon = Diff(v.lon, a.prevLon) / kUnit;
    if (dLat < -(1 << 17) || dLat >= (1 << 17) || dLon < -(1 << 17) || dLon >= (1 << 17)) {
        return GenResult::Compile(kErrTooFarApart);
    }
    // Bytes 3-4 hold the longitude's low 16 bits. Bytes 5-7 hold the 18-bit latitude shifted up 2
    // above the longitude's top 2 bits.
    const uint32_t lon = static_cast<uint32_t>(dLon) & 0x3FFFF;
    Put16(v.bytes + 3, lon);
    Put24(v.bytes + 5, (static_cast<uint32_t>(dLat) & 0x3FFFF) << 2 | lon >> 16);
    return GenResult::Ok();
}

// The radius in the record's units, or the number in parentheses after the centre.
uint32_t Radius(const char* text, double nm, int divisor) {
    const char* centre = std::strstr(text, "Centre ");
    // A number in parentheses after the centre is taken as the radius as it stands.
    if (const char* paren = centre ? std::strchr(centre, '(') : nullptr) {
        if (std::isdigit(static_cast<unsigned char>(paren[1]))) {
            return static_cast<uint32_t>(std::strtoul(paren + 1, nullptr, 10));
        }
    }
    // Otherwise the radius is nautical miles times 96920 over the divisor: a 5 nm arc (divisor
    // 500) gives 969, and a 5 nm circle (divisor 1000) gives 485.
    return static_cast<uint32_t>(std::lround(nm * 96920.0 / divisor));
}

GenResult ParseArc(CompileSession& s, const Sua696Part& a, Vertex& v, char* text, bool clockwise) {
    int points = 0;
    char word[64] = {};
    float nm = 0;
    // For example, "12pt Arc>180, 5nm ..." reads 12 points, the word "Arc>180," and 5 nm. The
    // point count must fit 6 bits.
    if (std::sscanf(text, "%dpt %63s %fnm", &points, word, &nm) != 3 || points < 0 || points > 63 || nm < 0) {
        return GenResult::Compile(kErrArc);
    }
    const uint32_t radius = Radius(text, nm, 500);
    if (radius > 0xFFFF) return GenResult::Compile(kErrArc);
    v.length = 11;
    v.bytes[0] = 3;
    // The arc entry is 3, then 0x7F for the word "Arc>180," else 0x5F, the centre at 3-7, the
    // radius at 8-9, and the points plus 64 when clockwise at 10.
    v.bytes[1] = std::strcmp(word, "Arc>180,") == 0 ? 0x7F : 0x5F;
    if (GenResult r = PutCentre(s, a, v, text, kErrArc); !r) return r;
    Put16(v.bytes + 8, radius);
    v.bytes[10] = static_cast<uint8_t>(points + (clockwise ? 64 : 0));
    return GenResult::Ok();
}

GenResult ParseCircle(CompileSession& s, const Sua696Part& a, Vertex& v, char* text) {
    float nm = 0;
    if (std::sscanf(text, "Circle, %fnm", &nm) != 1 || nm < 0) return GenResult::Compile(kErrCircle);
    const uint32_t radius = Radius(text, nm, 1000);
    if (radius > 0xFFFF) return GenResult::Compile(kErrCircle);
    v.length = 10;
    v.bytes[0] = 3;
    // The circle entry is 3, 0x9F, the centre and the radius: 10 bytes.
    v.bytes[1] = 0x9F;
    if (GenResult r = PutCentre(s, a, v, text, kErrCircle); !r) return r;
    Put16(v.bytes + 8, radius);
    return GenResult::Ok();
}

// A height limit: feet (hundreds) or a named limit; -1 when neither, -2 when out of range.
int HeightCode(const char* p, bool* named) {
    *named = false;
    if (std::isdigit(static_cast<unsigned char>(*p))) {
        const long feet = std::strtol(p, nullptr, 10);
        // Numeric limits up to 0x3FF hundreds: 30000 gives 300 (0x12C). Its low byte is stored,
        // and bits 8-9 go into the flags.
        return feet / 100 > 0x3FF ? -2 : static_cast<int>(feet / 100);
    }
    for (int i = 0; i < 6; ++i) {
        if (StartsWith(p, kNamedHeights[i])) {
            *named = true;
            return kNamedHeightBase + i;
        }
    }
    return -1;
}

GenResult ParseHeightHeader(Sua696Part& a, Vertex& v, const char* text) {
    // Accepted only as the record's second vertex line, number 1.
    if (a.vertexes.size() != 1) return GenResult::Compile(kErrHeightHeader);
    const char* to = std::strstr(text, " to ");
    if (!to) return GenResult::Compile(kErrHeightHeader);
    bool floorNamed = false, ceilingNamed = false;
    const int floor = HeightCode(text, &floorNamed);
    const int ceiling = HeightCode(to + 4, &ceilingNamed);
    if (floor == -1 || ceiling == -1) return GenResult::Compile(kErrHeightHeader);
    if (floor == -2 || ceiling == -2) return GenResult::Compile(15);
    const std::string floorText(text, to);
    const char* ceilingEnd = std::strchr(to + 4, '(');
    const std::string ceilingText(to + 4, ceilingEnd ? ceilingEnd : to + 4 + std::strlen(to + 4));
    // Flags: the floor's bits 8-9 (3 if named) in bits 0-1, and the ceiling's in bits 2-3. 16 and
    // 32 mark AGL in the floor or ceiling text. Bits 6-7 come from the text after the last '(': 1
    // for exactly "(4", 2 for "(8", 3 otherwise.
    int flags = floorNamed ? 3 : (floor >> 8) & 3;
    flags |= (ceilingNamed ? 3 : (ceiling >> 8) & 3) << 2;
    if (floorText.find("AGL") != std::string::npos) flags |= 16;
    if (ceilingText.find("AGL") != std::string::npos) flags |= 32;
    if (const char* paren = std::strrchr(text, '(')) {
        flags |= (std::strcmp(paren, "(4") == 0 ? 1 : std::strcmp(paren, "(8") == 0 ? 2 : 3) << 6;
    }
    v.length = 3;
    v.bytes[0] = static_cast<uint8_t>(floor);
    v.bytes[1] = static_cast<uint8_t>(flags);
    v.bytes[2] = static_cast<uint8_t>(ceiling);
    // Bit 4 of byte 20 marks a record that has a height header line.
    a.record[20] |= 0x10;
    return GenResult::Ok();
}

GenResult ParseVertex(CompileSession& s, Sua696Part& a, char* line) {
    if (!a.inRecord) return GenResult::Compile(kErrNoSuaLine);
    char* p = line;
    const long number = std::strtol(p, &p, 10);
    // Vertex numbers must run 0, 1, 2, ... with no gap; a bracketed part after the number is
    // skipped.
    if (number != static_cast<long>(a.vertexes.size())) return GenResult::Compile(kErrVertexSequence);
    while (*p == ' ' || *p == '\t') ++p;
    if (*p == '[') {
        char* end = std::strchr(p, ']');
        if (!end) return GenResult::Compile(kErrSquareBracket);
        p = end + 1;
        while (*p == ' ' || *p == '\t') ++p;
    }
    if (a.vertexes.size() >= kMaxVertexes) return GenResult::Compile(kErrTooManyVertexes);
    Vertex v;
    // A position starts with N or S, then a blank or a digit; it is masked to whole kUnit steps.
    if ((*p == 'N' || *p == 'S') && (p[1] == ' ' || std::isdigit(static_cast<unsigned char>(p[1])))) {
        if (GenResult r = ReadCoordinatePair(s, p, &v.lat, &v.lon, kCoordinateBits); !r) return r;
        v.lat = static_cast<int32_t>(static_cast<uint32_t>(v.lat) & ~static_cast<uint32_t>(kUnit - 1));
        v.lon = static_cast<int32_t>(static_cast<uint32_t>(v.lon) & ~static_cast<uint32_t>(kUnit - 1));
        v.coordinate = true;
        // The first position gets no bytes, because it is placed through the record's edges and
        // offset. Each later position is a step from the previous one.
        if (!a.vertexes.empty()) {
            v.length = EncodeSuaStep696(Diff(v.lat, a.prevLat), Diff(v.lon, a.prevLon), v.bytes);
            if (v.length == 0) return GenResult::Compile(kErrTooFarApart);
        }
        a.prevLat = v.lat;
        a.prevLon = v.lon;
    } else if (StartsWith(p, "CW ")) {
        if (GenResult r = ParseArc(s, a, v, p + 3, true); !r) return r;
    } else if (StartsWith(p, "ACW ")) {
        if (GenResult r = ParseArc(s, a, v, p + 4, false); !r) return r;
    } else if (StartsWith(p, "Arc Points")) {
        // "Arc Points" and "End of" become fixed 3-byte marks; any other text must be a height
        // header.
        v = Vertex{{3, 0x1F, 0}, 3};
    } else if (StartsWith(p, "End of")) {
        v = Vertex{{3, 0x3F, 0}, 3};
    } else if (StartsWith(p, "Circle")) {
        if (GenResult r = ParseCircle(s, a, v, p); !r) return r;
    } else if (GenResult r = ParseHeightHeader(a, v, p); !r) {
        return r;
    }
    a.vertexes.push_back(v);
    return GenResult::Ok();
}

// ---- Finishing a record --------------------------------------------------------------------

void PutEdges(uint8_t* r, int32_t lat, int32_t lon, int bytes16, int bytesLat, int flagByte, int bitsByte) {
    // Longitude bits 16-31 and latitude bits 15-30 go in as words. Longitude bits 10-12 go into
    // the top 3 bits of flagByte, keeping its low 5 bits of height. Longitude bits 13-15 and
    // latitude bits 10-14 go into bitsByte.
    const auto ulat = static_cast<uint32_t>(lat), ulon = static_cast<uint32_t>(lon);
    Put16(r + bytes16, ulon >> 16);
    Put16(r + bytesLat, ulat >> 15);
    r[flagByte] = static_cast<uint8_t>((r[flagByte] & 0x1F) | ((ulon >> 10) & 7) << 5);
    r[bitsByte] = static_cast<uint8_t>(((ulon >> 13) & 7) | ((ulat >> 10) & 0x1F) << 3);
}

GenResult FinishRecord(OperationContext& c, CompileSession& s, Sua696Part& a) {
    a.inRecord = false;
    const std::vector<Vertex>& v = a.vertexes;
    const int n = static_cast<int>(v.size());
    // A record needs at least three vertex lines.
    if (n < 3) return GenResult::Compile(kErrTooFewVertexes);
    int32_t north = 0, south = 0, east = 0, west = 0;
    int sw = -1;
    for (int i = 0; i < n; ++i) {
        // Bounds use only positions, skipping any at 0,0. sw is the southernmost position, the
        // westernmost of them on a tie.
        if (!v[i].coordinate || (v[i].lat == 0 && v[i].lon == 0)) continue;
        if (sw < 0) {
            north = south = v[i].lat;
            east = west = v[i].lon;
            sw = i;
            continue;
        }
        north = std::max(north, v[i].lat);
        south = std::min(south, v[i].lat);
        east = std::max(east, v[i].lon);
        west = std::min(west, v[i].lon);
        if (v[i].lat < v[sw].lat || (v[i].lat == v[sw].lat && v[i].lon < v[sw].lon)) sw = i;
    }
    if (sw < 0) return GenResult::Compile(kErrNotSouthWest, "***** all vertexes are zero *****");
    if (s.coordinates.farLongitude && west < 0 && east > 0) {
        // Across the date line: the west edge is the smallest positive longitude, the east edge
        // the largest negative one.
        int32_t w = INT32_MAX, e = INT32_MIN;
        for (const Vertex& x : v) {
            if (!x.coordinate) continue;
            if (x.lon >= 0) w = std::min(w, x.lon);
            if (x.lon < 0) e = std::max(e, x.lon);
        }
        // The result has its west edge east of its east edge, which BucketGridRuns treats as a
        // wrapped box.
        west = w;
        east = e;
    }
    // The first vertex must lie on the southernmost latitude; only latitude is compared.
    if (v[0].lat != v[sw].lat) {
        std::string detail = StringFormatC("max sw vertex is number %d", sw);
        if (c.settings && c.settings->debugLevel != 0) {
            detail += StringFormatC(" (N=%08x/%08x E=%08x/%08x)", static_cast<uint32_t>(v[0].lat),
                                    static_cast<uint32_t>(v[sw].lat), static_cast<uint32_t>(v[0].lon),
                                    static_cast<uint32_t>(v[sw].lon));
        }
        return GenResult::Compile(kErrNotSouthWest, std::move(detail));
    }
    // The last vertex must be a position equal to the first.
    if (!v[n - 1].coordinate || v[n - 1].lat != v[0].lat || v[n - 1].lon != v[0].lon) {
        return GenResult::Compile(kErrNotClosed);
    }
    size_t length = 0;
    // Counts the entry bytes of every vertex after the first; the first has none.
    for (int i = 1; i < n; ++i) length += static_cast<size_t>(v[i].length);
    // The checking pass stops here with the counts StartCompiling reserves from.
    if (!a.compiling) {
        a.checkedShapeBytes += length;
        ++(a.kindB ? a.checkedB : a.checkedA);
        return GenResult::Ok();
    }
    // A filtered-out record adds no entries, record or box.
    if (IsFilteredOut(c, a.floorFeet, north, east, south, west)) return GenResult::Ok();

    // The record's entries in one piece: the table grows once per record, not once per vertex.
    size_t at = a.shapes.size();
    a.shapes.resize(at + length);
    for (int i = 1; i < n; ++i) {
        for (int b = 0; b < v[i].length; ++b) a.shapes[at++] = v[i].bytes[b];
        ++a.entries;
    }
    // The table is held to 0xFFFFFF bytes because record offsets are 24-bit.
    if (a.shapes.size() > 0xFFFFFF) {
        return FileTooLarge("shape table size", static_cast<long long>(a.shapes.size()), 0xFFFFFF);
    }
    uint8_t* r = a.record;
    // South-west corner at bytes 0-6, north-east corner at 7-13.
    PutEdges(r, south, west, 0, 2, 5, 6);
    PutEdges(r, north, east, 7, 9, 12, 13);
    // The first vertex's longitude east of the west edge: bits 16-31 at 14-15 and bits 10-15 at
    // 16.
    const uint32_t offset = static_cast<uint32_t>(Diff(v[0].lon, west));
    Put16(r + 14, offset >> 16);
    r[16] = static_cast<uint8_t>((offset >> 10) & 0x3F);
    std::vector<uint8_t>& out = a.kindB ? a.recordsB : a.recordsA;
    out.insert(out.end(), r, r + (a.kindB ? kRecordB : kRecordA));
    (a.kindB ? a.boxesB : a.boxesA).push_back({west, south, east, north});
    ++s.compiled;
    return GenResult::Ok();
}

// ---- Grid index ----------------------------------------------------------------------------

bool Touches(const Box& b, int64_t west, int64_t south) {
    // Overlap of the record's box with the grid box [west, west+kGridBox) by [south,
    // south+kGridBox), counting the record box's own edges as inside.
    return west <= b.east && b.west < west + kGridBox && b.south < south + kGridBox && b.north >= south;
}

// Rounds toward minus infinity: FloorDiv(-1, 5) is -1 and FloorDiv(-6, 5) is -2, where plain
// division gives 0 and -1.
int64_t FloorDiv(int64_t value, int64_t by) { return value >= 0 ? value / by : -((-value + by - 1) / by); }

// The record numbers that may touch each run (row by row, 36 runs a row), in record-number order:
// a box goes to the runs around its rows and columns, a box whose west edge lies east of its
// east edge to every run of its rows; the touch rule decides in the end.
void BucketGridRuns(Sua696Part& a) {
    a.runCandidates.assign(static_cast<size_t>(kGridRows) * kGridRuns, {});
    uint32_t number = 0;
    for (const std::vector<Box>* boxes : {&a.boxesA, &a.boxesB}) {
        for (const Box& box : *boxes) {
            // Rows are offset by 44 and runs by 18 so indexes start at 0. One row and one run of
            // margin are added on each side, clamped to the grid.
            const int64_t rowFirst = std::max<int64_t>(FloorDiv(box.south, kGridBox) + 44 - 1, 0);
            const int64_t rowLast = std::min<int64_t>(FloorDiv(box.north, kGridBox) + 44 + 1, kGridRows - 1);
            int64_t first = 0, last = kGridRuns - 1;
            if (box.west <= box.east) {
                first = std::max<int64_t>(FloorDiv(box.west, kRunBoxes * kGridBox) + 18 - 1, 0);
                last = std::min<int64_t>(FloorDiv(box.east, kRunBoxes * kGridBox) + 18 + 1, kGridRuns - 1);
            }
            for (int64_t row = rowFirst; row <= rowLast; ++row) {
                for (int64_t run = first; run <= last; ++run) a.runCandidates[row * kGridRuns + run].push_back(number);
            }
            ++number;
        }
    }
}

// One run of five boxes: its record and the record numbers of its boxes when any box is touched.
void AddGridRun(Sua696Part& a, int run) {
    // The buckets are built when run 0 is asked for, so run 0 must come first.
    if (run == 0) BucketGridRuns(a);
    const int row = run / kGridRuns;
    const int column = run % kGridRuns;
    // Row 0, column 0 lies 44 boxes south and 90 boxes west of zero.
    const int64_t west = static_cast<int64_t>(column - 18) * kRunBoxes * kGridBox;
    const int64_t south = static_cast<int64_t>(row - 44) * kGridBox;
    uint32_t counts[kRunBoxes] = {}, firsts[kRunBoxes] = {};
    bool any = false;
    const size_t countA = a.boxesA.size();
    for (int b = 0; b < kRunBoxes; ++b) {
        const int64_t boxWest = west + b * kGridBox;
        firsts[b] = kNoEntry;
        for (const uint32_t number : a.runCandidates[static_cast<size_t>(run)]) {
            const Box& box = number < countA ? a.boxesA[number] : a.boxesB[number - countA];
            if (!Touches(box, boxWest, south)) continue;
            // Entries are 3 bytes, so firsts counts entries of section 38. A box that nothing
            // touches keeps kNoEntry.
            if (counts[b] == 0) firsts[b] = static_cast<uint32_t>(a.gridLists.size() / 3);
            const size_t at = a.gridLists.size();
            a.gridLists.resize(at + 3);
            Put24(&a.gridLists[at], number);
            ++counts[b];
        }
        any = any || counts[b] != 0;
    }
    // A run that nothing touches gets no grid record.
    if (!any) return;
    uint8_t r[kGridRecord] = {};
    const auto w = static_cast<uint32_t>(west);
    // West bits 14-31 and south*2 bits 15-31 fill bytes 0-4. Then each box gets a 16-bit count and
    // the low 16 bits of its first entry. The high 2 bits of the five firsts go into bytes 4 and
    // 25.
    const auto s2 = static_cast<uint32_t>(south * 2);
    Put16(r, w >> 16);
    Put16(r + 2, s2 >> 16);
    r[4] = static_cast<uint8_t>(((w >> 14) & 3) | ((s2 >> 15) & 1) << 2 | ((firsts[0] >> 16) & 3) << 3 |
                                ((firsts[1] >> 16) & 3) << 5);
    for (int b = 0; b < kRunBoxes; ++b) {
        Put16(r + 5 + 4 * b, counts[b]);
        Put16(r + 7 + 4 * b, firsts[b] & 0xFFFF);
    }
    r[25] = static_cast<uint8_t>(((firsts[2] >> 16) & 3) | ((firsts[3] >> 16) & 3) << 2 | ((firsts[4] >> 16) & 3) << 4);
    a.gridRecords.insert(a.gridRecords.end(), r, r + kGridRecord);
}

// ---- The file ------------------------------------------------------------------------------

void AddBlock(std::string& out, int section, uint32_t count, uint32_t size, const std::vector<uint8_t>& bytes) {
    out += SuaDatHeader696(section, count, size, static_cast<uint32_t>(bytes.size()));
    out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void WriteFile(OperationContext& c, Sua696Part& a) {
    const std::string folder = CompileFolder(c);
    std::string section69;
    const GenResult read = VisitDatBlocks696(
        folder, kSuaFile696,
        [&](const DatBlockHeader& h, const uint8_t* data, size_t size) {
            // Keeps section 69 of the existing SUA file. If several are visited the last one
            // stays, and if there is none, none is written.
            if (h.IsHeaderBlock() || h.Section() != 69) return;
            section69 = FormatDatHeader(kSuaFile696.name, h.position, h.count, h.size, h.length);
            section69.append(reinterpret_cast<const char*>(data), size);
        });
    // An unreadable existing file fails the compile before the new file is made.
    if (!read) {
        c.AddLine(read.text);
        c.failed = true;
        CloseCompileTempFiles(c);
        return;
    }
    std::string file;
    // Room for every block and its header, so the file is not copied as it grows.
    file.reserve(a.shapes.size() + a.gridLists.size() + a.gridRecords.size() + a.recordsA.size() +
                 a.recordsB.size() + section69.size() + 7 * 64);
    // Order: 41 shape entries (counted in entries, not bytes), 38 grid lists, 37 grid records, 39
    // kind A, 40 kind B, then the kept section 69 and a closing header.
    AddBlock(file, 41, static_cast<uint32_t>(a.entries), 1, a.shapes);
    AddBlock(file, 38, static_cast<uint32_t>(a.gridLists.size() / 3), 3, a.gridLists);
    AddBlock(file, 37, static_cast<uint32_t>(a.gridRecords.size() / kGridRecord), kGridRecord, a.gridRecords);
    AddBlock(file, 39, static_cast<uint32_t>(a.recordsA.size() / kRecordA), kRecordA, a.recordsA);
    AddBlock(file, 40, static_cast<uint32_t>(a.recordsB.size() / kRecordB), kRecordB, a.recordsB);
    file += section69;
    file += SuaDatHeader696(-64, 0, 0, 0);
    FinishCompilation(c, file, {}, kNewSuaFile696, kSuaFinalFile696, folder);
}

// The current line with its number in the text.
std::string LineText(const Sua696Part& a) {
    return StringFormatC("Line %d: %s", static_cast<int>(a.lineNumber), a.lastLine.c_str());
}

// One line of the text: a header, a comparison line (changes nothing) or a vertex.
GenResult CompileLine(OperationContext& c, CompileSession& s, Sua696Part& a, char* line) {
    if (StartsWith(line, "SUA(")) {
        // Closes the record in hand first; an error there is reported against that record's header
        // line.
        if (a.inRecord) {
            if (GenResult r = FinishRecord(c, s, a); !r) {
                s.recordStart = a.headerLine;
                return r;
            }
        }
        GenResult r = ParseHeader(c, s, a, line);
        // Stored even when parsing failed, for a later error on closing.
        a.headerLine = LineText(a);
        return r;
    }
    // Lines starting with '[' are comparison lines and are passed over.
    if (line[0] == '[') return GenResult::Ok();
    if (std::isdigit(static_cast<unsigned char>(line[0]))) return ParseVertex(s, a, line);
    return GenResult::Compile(kErrLineFormat);
}

// The second pass starts from the first line with the state of a fresh compilation.
// The compiling pass: the text from its start again; false when it cannot be read again.
bool StartCompiling(OperationContext& c, CompileSession& s, Sua696Part& a) {
    // The source descriptor must be rewindable; on failure the caller reports errno.
    if (::lseek(s.sourceFd, 0, SEEK_SET) != 0) return false;
    s.source = std::make_unique<LineReader>(LineReader::FromDescriptor(s.sourceFd));
    s.sourceEnded = false;
    // Undoes what the checking pass changed. shapes keeps its 3 leading bytes, and the tables are
    // reserved from the checked counts.
    c.step = 0;
    a.compiling = true;
    a.lineNumber = 0;
    a.inRecord = false;
    a.seenB = false;
    s.compiled = s.filtered = 0;
    a.shapes.reserve(a.shapes.size() + a.checkedShapeBytes);
    a.recordsA.reserve(a.checkedA * kRecordA);
    a.recordsB.reserve(a.checkedB * kRecordB);
    a.boxesA.reserve(a.checkedA);
    a.boxesB.reserve(a.checkedB);
    return true;
}

}  // namespace

int EncodeSuaStep696(int32_t dLat, int32_t dLon, uint8_t out[4]) {
    // Steps in whole kUnit units; positions are masked, so the differences divide exactly.
    const int32_t sLat = dLat / kUnit;
    const int32_t sLon = dLon / kUnit;
    if (sLat >= -1024 && sLat <= 1023 && sLon >= -1024 && sLon <= 1023) {
        // 3-byte form (low bits 11): 11-bit signed steps of longitude in bits 2-12 and latitude in
        // bits 13-23, -1024 to 1023.
        const uint32_t value = 3u | (static_cast<uint32_t>(sLon) & 0x7FF) << 2 | (static_cast<uint32_t>(sLat) & 0x7FF) << 13;
        Put24(out, value);
        // A step that would read as a mark (03, low 5 bits 0x1F, 00) takes the 4-byte form
        // instead. For example, 64 steps west and 0 north gives 03 1F 00, the "Arc Points" mark.
        const bool markLike = out[0] == 3 && (out[1] & 0x1F) == 0x1F && out[2] == 0;
        if (!markLike) return 3;
    }
    // 4-byte form (low bits 01) takes 15-bit steps, -16384 to 16383; 0 means too far apart.
    if (sLat < -16384 || sLat > 16383 || sLon < -16384 || sLon > 16383) return 0;
    const uint32_t value = 1u | (static_cast<uint32_t>(sLon) & 0x7FFF) << 2 | (static_cast<uint32_t>(sLat) & 0x7FFF) << 17;
    Put24(out, value);
    out[3] = static_cast<uint8_t>(value >> 24);
    return 4;
}

bool CompileSua696(OperationContext& c) {
    CompileSession& s = Session(c);
    Sua696Part& a = Part(s);
    if (!a.started) {
        a.started = true;
        s.ResetErrorReport();
        s.errorFrame = kErrorFrame;
        OpenCompileTempFiles(c);
    }
    if (!s.gridPhase) {
        // First the checking pass over the source, then the compiling pass; a call takes the
        // lines of one record (up to the next header line), at most kLinesPerCall of them.
        for (int n = 0; n < kLinesPerCall; ++n) {
            // Each line read is counted and kept for error text; at the end of the text the last
            // line stays.
            const bool ended = !ReadSourceLine(s);
            if (!ended) {
                ++a.lineNumber;
                a.lastLine = s.raw;
            }
            s.recordStart.clear();
            const char* text = s.raw.c_str();
            while (*text == ' ' || *text == '\t') ++text;
            const bool header = !ended && StartsWith(text, "SUA(");
            // c.step counts the record headers read.
            if (header) ++c.step;
            GenResult compiled;
            if (!ended) {
                if (char* line = ReadCompileLine(c)) compiled = CompileLine(c, s, a, line);
            } else if (a.inRecord) {
                compiled = FinishRecord(c, s, a);
                if (!compiled) s.recordStart = a.headerLine;
            }
            if (!s.Note(compiled)) {
                // An error with no record to name is reported against the current line.
                if (s.recordStart.empty()) s.recordStart = LineText(a);
                CompileErrorText696(c);
                return EndCompileOperation(c);
            }
            if (ended) {
                // After the checking pass, rewind and compile from the next call; after the
                // compiling pass, start the grid phase.
                if (!a.compiling) {
                    if (!StartCompiling(c, s, a)) {
                        c.AddLine(StringFormatC("Cannot read the text again: %s", std::strerror(errno)));
                        c.failed = true;
                        return EndCompileOperation(c);
                    }
                } else {
                    s.gridPhase = true;
                }
                return false;
            }
            // A call ends once it has handled a header line other than its first; the record that
            // header opened continues in the next call.
            if (header && n > 0) break;
        }
        return false;
    }
    // Grid phase: one run per step over all 89 by 36 runs, then WriteFile.
    return CompileGridStep(
        c,
        [&](int run) {
            AddGridRun(a, run);
            return GenResult::Ok();
        },
        kGridRows * kGridRuns,
        [&] { return StringFormatC("%d records compiled, %d records filtered out", s.compiled, s.filtered); },
        s.compiled == 0,
        [&] {
            WriteFile(c, a);   // a file that cannot be made is reported there
            return GenResult::Ok();
        });
}

void InstallCompileSua696(GenModel& model) {
    model.compileModes.emplace_back(kModeCompileSua, kModeTexts[kModeCompileSua].comboText);
    model.drivers[kModeCompileSua] = CompileSua696;
    model.openers[kModeCompileSua] = OpenCompileSource;
    // Chains onto the previous stop handler so it still runs, and ends the compile session only
    // for this mode.
    model.onStop = [previous = model.onStop](OperationContext& context, int mode) {
        if (previous) previous(context, mode);
        if (mode == kModeCompileSua) EndCompileSession(context);
    };
}
