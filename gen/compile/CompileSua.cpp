/*
 * Compiles SUA area text into the binary SUA file: one area per call until the input ends, then
 * one grid cell per call. On each call CompileRecordLines feeds the lines to ParseAreaHeader (an
 * "SUA(" line), ParseVertexLine (a numbered line) or ParseCheckLine (a '[' line). CloseSuaArea
 * then checks the finished area and appends its vertex bytes to work file M and its record to work
 * file A or B. The state kept between calls lives in the session and its SuaPart: the record being
 * built, the vertex list, and the previous coordinate from which steps and arc centres are
 * measured. After the last area the grid builder runs, and WriteSuaFile builds the section header
 * and hands the five tables to FinishCompilation.
 */
#include "gen/compile/CompileSua.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/Bits.h"
#include "common/CLocale.h"
#include "common/CoordinateParse.h"
#include "gen/compile/CompileGrid.h"
#include "gen/compile/CompileSession.h"
#include "gen/createisam/CreateIsamAirspace.h"
#include "gen/image/AirspaceRelocation.h"
#include "gen/image/Image.h"
#include "gen/shell/GenModel.h"
#include "gen/image/SuaTypeNames.h"
#include "gen/shell/GenSettings.h"
#include "gen/shell/OperationContext.h"

namespace {

// Size of the per-area vertex table; ParseVertexLine gives error 19 as soon as the index reaches
// it, so an area keeps at most 767 vertexes.
constexpr int kMaxVertexes = 768;
// Significant bits asked of ReadCoordinatePair for every position this compiler reads.
constexpr int kCoordinateBits = 18;
// The low 14 coordinate bits that EncodeVertexStep drops before taking differences, so steps count
// units of 0x4000.
constexpr uint32_t kLowBits = 0x3FFF;
// Heights are kept in hundreds of feet in 10 bits, so 102,300 feet is the most a number may give.
constexpr int kMaxHeight = 1023;
// The radius has 12 bits: the low byte of the last centre byte and the high nibble of the one
// before.
constexpr int kMaxRadius = 4095;
// The arc point count fills bits 0-5 of the arc's last byte; bit 6 holds the direction.
constexpr int kMaxPoints = 63;
// Areas per file; compiling one more is error 24.
constexpr int kMaxAreas = 0xFFFF;
// The airport word written for an unknown ident when the unknown-airport switch is on.
constexpr uint32_t kNoAirport = 0xFFFF;
// Named limits are coded from 1001 on, in kNamedLimits order: "Surface" is 1001 and "SeeChart"
// 1006.
constexpr int kNamedLimitBase = 1001;
// Bit of the 24-bit field at the layout's offsetByte that SetHeightFlag sets when vertex 1 is a
// height header.
constexpr int kHeightFlagBit = 23;

// Compared with the low four bits of byte 17 of a 23-byte record when the training switch is on.
constexpr int kTrainingArea = 6;
const char* const kNamedLimits[6] = {"Surface", "MSL", "Notam", "Unknown", "Unlimited", "SeeChart"};
// The bits of each record byte that CompareCheckLine compares; a zero byte here leaves that record
// byte out of the check.
const uint8_t kCheckMask[25] = {0xff, 0xff, 0xff, 0xff, 0xff, 0x1f, 0xff, 0xff, 0xff, 0xff, 0xff, 0x1f, 0xff,
                                0xff, 0x00, 0x00, 0x80, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xff};

// One vertex line as compiled. Its bytes go to the vertex table, except when length is 0, which
// holds for vertex 0.
struct VertexEntry {
    uint8_t bytes[20];
    // 0 for a coordinate or height header, -1 for "Arc Points", -2 for "End of", -3 for a circle,
    // and the point count for an arc; CloseSuaArea builds the box only from marker-0 entries with
    // a non-zero position.
    int32_t marker;
    int length;
    // A coordinate's position, or an arc's or circle's centre.
    int32_t lat, lon;
    // The arc or circle radius in nautical miles as read.
    float number;
};

// The SUA compiler's state, kept in the session between calls; each area header resets the vertex
// list and the record.
struct SuaPart : CompilerPart {
    VertexEntry vertexes[kMaxVertexes];
    int index = 0;
    // The last coordinate vertex. The next step and any arc or circle centre are encoded relative
    // to it, and arcs and circles leave it unchanged.
    int32_t prevLat = 0, prevLon = 0;
    // Only the first layout-size bytes of the record are written.
    uint8_t record[32] = {};
    // The area's lower limit in feet, given to the compile filter.
    int32_t lowerFeet = 0;
    // The bytes of the area's '[' check line, compared with the record at close when debug is on.
    uint8_t expected[32] = {};
    bool hasCheckLine = false;
    GridBuilder grid{kSuaGrid};
};

// Makes the session's part on first use; later calls get the same object, so vertex and record
// state survives between CompileSua calls.
SuaPart& Part(CompileSession& s) {
    if (!s.part) s.part = std::make_unique<SuaPart>();
    return static_cast<SuaPart&>(*s.part);
}

// Subtracts in unsigned arithmetic so that differences wrap modulo 2^32 instead of overflowing;
// Diff(INT32_MIN, 1) gives INT32_MAX.
int32_t Diff(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }

// Where the priority lives: above a 21-bit vertex offset, else in bits 6-7 of byte 17.
void PutPriority(const AirspaceRecordLayout& layout, uint8_t* record, uint32_t priority) {
    // An offset of up to 21 bits leaves room for the two priority bits right above it (offsetBits
    // 20 puts them in bits 20-21). A wider offset sends them to bits 6-7 of byte 17, keeping the
    // type code's low 6 bits.
    if (layout.offsetBits + 2 < 24) {
        uint8_t* field = record + layout.offsetByte;
        const uint32_t shift = layout.offsetBits;
        PutU24(field, (GetU24(field) & ~(3u << shift)) | priority << shift);
    } else {
        record[17] = static_cast<uint8_t>((record[17] & 0x3F) | priority << 6);
    }
}

void SetHeightFlag(const AirspaceRecordLayout& layout, uint8_t* record) {
    uint8_t* field = record + layout.offsetByte;
    PutU24(field, GetU24(field) | 1u << kHeightFlagBit);
}

// Reads one blank-separated hex number, moving p past it, and keeps its low byte ("1ff" gives
// 0xFF). It returns -1 when no hex digit follows, which is how a closing ']' ends a list.
int HexByte(const char*& p) {
    while (*p == ' ') ++p;
    if (!std::isxdigit(static_cast<unsigned char>(*p))) return -1;
    char* end = nullptr;
    const long v = std::strtol(p, &end, 16);
    p = end;
    return static_cast<int>(v & 0xFF);
}

// A height limit: feet (hundreds kept), or a named limit; error 14 when neither.
GenResult ParseLimit(const char* p, const char* agl, int* limit, bool* above) {
    *above = false;
    // Digits are feet truncated to hundreds (2550 gives 25). The limit is above ground when the
    // text from the first blank on starts with agl, as in "2500 AGL to".
    if (std::isdigit(static_cast<unsigned char>(*p))) {
        const long feet = std::strtol(p, nullptr, 10);
        if (feet / 100 > kMaxHeight) {
            return FieldTooLarge("height (hundreds of feet)", feet / 100, kMaxHeight);
        }
        *limit = static_cast<int>(feet / 100);
        const char* blank = std::strchr(p, ' ');
        *above = blank && StartsWith(blank, agl);
        return GenResult::Ok();
    }
    // Named limits leave above false; for example "Unlimited" gives 1005.
    for (int i = 0; i < 6; ++i) {
        if (StartsWith(p, kNamedLimits[i])) {
            *limit = kNamedLimitBase + i;
            return GenResult::Ok();
        }
    }
    return GenResult::Compile(kErrHeightHeader);
}

// Negative feet are rejected too, with the same error 23.
GenResult CheckHeight(long feet, int* hundreds) {
    if (feet < 0 || feet / 100 > kMaxHeight) {
        return FieldTooLarge("height (hundreds of feet)", feet / 100, kMaxHeight);
    }
    *hundreds = static_cast<int>(feet / 100);
    return GenResult::Ok();
}

// ---- Area header ---------------------------------------------------------------------------

GenResult ParseAreaHeader(OperationContext& c, CompileSession& s, SuaPart& a, char* line) {
    a.index = 0;
    s.coordinates.farLongitude = false;
    a.hasCheckLine = false;
    // The fifth character picks the kind: "SUA(a" gives the 25-byte layout A, anything else the
    // 23-byte layout B. Because CompileSua starts recordLength at 25, an A area after any B area
    // is error 22.
    const int length = line[4] == 'a' ? 25 : 23;
    if (length == 25 && s.recordLength == 23) return GenResult::Compile(kErrOrder);
    s.recordLength = length;
    const AirspaceRecordLayout& layout = length == 25 ? *s.layoutA : *s.layoutB;
    // Zeroing the vertexes also sets every marker, length and position to 0, which
    // ParseHeightHeader's entry and CloseSuaArea's coordinate test rely on.
    std::memset(a.record, 0, sizeof a.record);
    std::memset(a.vertexes, 0, sizeof a.vertexes);
    s.recordStart = s.line;

    char* open = std::strchr(line, '{');
    if (!open) return GenResult::Compile(kErrBrackets);
    // The name runs from the seventh character to the '{', with blanks trimmed; it is empty when
    // the '{' comes first.
    const char* nameFrom = line + 6;
    while (*nameFrom == ' ' || *nameFrom == '\t') ++nameFrom;
    const std::string name = nameFrom < open ? TrimmedText(nameFrom, open) : std::string();
    char* close = std::strchr(open, '}');
    if (!close) return GenResult::Compile(kErrBrackets);
    // The braces must end in "P" and a priority digit 0-3: "{TYPE P2}" gives type "TYPE" and
    // priority 2. A non-digit is reported by its character code.
    if (close - open < 3 || close[-2] != 'P') return GenResult::Compile(kErrPriority);
    const int priority = close[-1] - '0';
    if (priority < 0 || priority > 3) {
        return FieldTooLarge("priority", close[-1] >= '0' && close[-1] <= '9' ? priority : close[-1], 3);
    }
    const std::string type = TrimmedText(open + 1, close - 2);
    const int code = SuaTypeCode(s.suaTypesB, length == 25, type);
    if (code < 0) return GenResult::Compile(kErrAirspaceType);

    // The lower limit is read in feet from two characters past the '}'; strtol yields 0 when no
    // number is there.
    const long lower = std::strtol(close + 2, nullptr, 10);
    int lowerHundreds = 0;
    if (GenResult r = CheckHeight(lower, &lowerHundreds); !r) return r;
    a.lowerFeet = static_cast<int32_t>(lower);
    // The search for " to " starts at the "P", so a " to " inside the name or the type is never
    // taken.
    const char* to = std::strstr(close - 2, " to ");
    if (!to) return GenResult::Compile(kErrToAbsent);
    int upperHundreds = 0;
    if (GenResult r = CheckHeight(std::strtol(to + 4, nullptr, 10), &upperHundreds); !r) return r;
    uint8_t* r = a.record;
    // Heights in hundreds: bytes 4 and 10 take the low 8 bits and bytes 5 and 11 the rest, at most
    // 3 since the value is at most 1023.
    r[4] = static_cast<uint8_t>(lowerHundreds);
    r[5] = static_cast<uint8_t>(lowerHundreds >> 8);
    r[10] = static_cast<uint8_t>(upperHundreds);
    r[11] = static_cast<uint8_t>(upperHundreds >> 8);
    r[17] = static_cast<uint8_t>(code);
    PutPriority(layout, r, static_cast<uint32_t>(priority));

    // The area name's number goes in name slot 1 and the agency's in slot 0.
    uint32_t areaName = 0;
    if (GenResult r = CompiledNameNumber(c, s, name, &areaName); !r) return r;
    PutNameNumber(s, layout.names[1], r, areaName);

    // The controlling agency in brackets, which may nest.
    const char* after = to + 4;
    // No bracket keeps all ones for the agency. A '(' without its match is ignored, and the
    // airport search then starts right after " to ".
    uint32_t agency = 0xFFFFFFFFu;
    if (const char* paren = std::strchr(after, '(')) {
        if (const char* q = MatchingParen(paren)) {
            if (GenResult r = CompiledNameNumber(c, s, TrimmedText(paren + 1, q), &agency); !r) return r;
            after = q + 1;
        }
    }
    PutNameNumber(s, layout.names[0], r, agency);

    // Only layouts with an airport word get one: the first {ident} after the limits and agency, or
    // the family's no-airport value when there is none.
    if (layout.airportByte >= 0) {
        uint32_t airport = s.suaNoAirport;
        const char* ob = std::strchr(after, '{');
        const char* cb = ob ? std::strchr(ob, '}') : nullptr;
        if (cb) {
            std::string ident(ob + 1, cb);
            const int32_t asno = FindAirportIdent(ident.data());
            if (asno < 0) {
                // An unknown ident is error 7 unless the unknown-airport switch is on.
                if (!(c.settings && c.settings->unknownAirportSwitch)) return GenResult::Compile(kErrAptNotFound);
                airport = kNoAirport;
            } else if (asno >= static_cast<int32_t>(kNoAirport)) {
                return FieldTooLarge("airport record number", asno, kNoAirport - 1);
            } else {
                airport = static_cast<uint32_t>(asno);
            }
        }
        PutU16(r + layout.airportByte, airport);
    }

    // The vertex table's current size is where this area's bytes will start, because only
    // CloseSuaArea appends to it. With offsetBits 21 the mask is 0x1FFFFF, so an offset of
    // 2,097,152 is error 24.
    const uint64_t offset = s.files[kWorkM].Size();
    const uint64_t mask = (1u << layout.offsetBits) - 1;
    if (offset > mask) {
        return FileTooLarge("vertex table offset", static_cast<long long>(offset), static_cast<long long>(mask));
    }
    uint8_t* field = r + layout.offsetByte;
    PutU24(field, (GetU24(field) & ~static_cast<uint32_t>(mask)) | static_cast<uint32_t>(offset));
    // State 1 lets ParseVertexLine accept numbered lines and tells CompileSua that the area must
    // be closed.
    s.recordState = 1;
    return GenResult::Ok();
}

// ---- Vertex lines --------------------------------------------------------------------------

GenResult ParseArc(CompileSession& s, SuaPart& a, VertexEntry& e, char* text, int direction) {
    // Expects a point count with "pt", one word, a radius with "nm", and a "Centre" position. The
    // word "Arc>180," makes byte 1 a 7, anything else a 5.
    int points = 0;
    char word[64] = {};
    float nm = 0;
    if (std::sscanf(text, "%dpt %63s %fnm", &points, word, &nm) != 3) {
        return GenResult::Compile(kErrArc);
    }
    char* centre = std::strstr(text, "Centre ");
    if (!centre) return GenResult::Compile(kErrArc);
    // Starts at the blank after "Centre".
    char* at = centre + 6;
    if (GenResult r = ReadCoordinatePair(s, at, &e.lat, &e.lon, kCoordinateBits); !r) return r;
    if (points < 0 || points > kMaxPoints) {
        return FieldTooLarge("arc points", points, kMaxPoints);
    }
    // Eight bytes: 3, the arc kind, five centre and radius bytes (radius in units of 500), and the
    // point count plus 64 when clockwise, so 12 points clockwise gives 76.
    e.length = 8;
    e.bytes[0] = 3;
    e.bytes[1] = std::strcmp(word, "Arc>180,") == 0 ? 7 : 5;
    e.number = nm;
    if (GenResult r = EncodeArcCentre(nm, 500, a.prevLat, a.prevLon, e.lat, e.lon, e.bytes + 2); !r) return r;
    e.bytes[7] = static_cast<uint8_t>(points + (direction > 0 ? 64 : 0));
    e.marker = points;
    return GenResult::Ok();
}

GenResult ParseCircle(CompileSession& s, SuaPart& a, VertexEntry& e, char* text) {
    float nm = 0;
    if (std::sscanf(text, "Circle, %f", &nm) != 1) return GenResult::Compile(kErrCircle);
    char* centre = std::strstr(text, "Centre ");
    if (!centre) return GenResult::Compile(kErrCircle);
    // Circles use marker -3, so they never enter the box.
    e.marker = -3;
    char* at = centre + 6;
    if (GenResult r = ReadCoordinatePair(s, at, &e.lat, &e.lon, kCoordinateBits); !r) return r;
    // Seven bytes: 3, 9, and the five centre and radius bytes with a divisor of 1000.
    e.length = 7;
    e.bytes[0] = 3;
    e.bytes[1] = 9;
    e.number = nm;
    return EncodeArcCentre(nm, 1000, a.prevLat, a.prevLon, e.lat, e.lon, e.bytes + 2);
}

GenResult ParseHeightHeader(CompileSession& s, SuaPart& a, VertexEntry& e, const char* text) {
    // Only the line numbered 1 may be a height header. Every unrecognised vertex text lands here,
    // so anywhere else it is error 14.
    if (a.index != 1) return GenResult::Compile(kErrHeightHeader);
    const AirspaceRecordLayout& layout = s.recordLength == 25 ? *s.layoutA : *s.layoutB;
    SetHeightFlag(layout, a.record);
    int lower = 0, upper = 0;
    bool lowerAgl = false, upperAgl = false;
    if (GenResult r = ParseLimit(text, " AGL ", &lower, &lowerAgl); !r) return r;
    const char* to = std::strstr(text, " to ");
    if (!to) return GenResult::Compile(kErrHeightHeader);
    if (GenResult r = ParseLimit(to + 4, " AGL", &upper, &upperAgl); !r) return r;
    // The bytes are lower's low 8 bits; then lower bits 8-9 in bits 0-1, upper bits 8-9 in bits
    // 2-3 and the AGL flags in bits 4 and 5; then upper's low 8 bits. "Surface to 4500 AGL" gives
    // E9 23 2D.
    e.length = 3;
    e.bytes[0] = static_cast<uint8_t>(lower);
    e.bytes[1] = static_cast<uint8_t>(((lower >> 8) & 3) | ((upper >> 8) & 3) << 2 | (lowerAgl ? 16 : 0) |
                                      (upperAgl ? 32 : 0));
    e.bytes[2] = static_cast<uint8_t>(upper);
    return GenResult::Ok();
}

// The check value of a vertex line at a non-zero debug level.
void CheckVertexBytes(OperationContext& c, const VertexEntry& e, const char* check) {
    // Does nothing at debug level 0 or for a vertex with no bytes. It compares the bracketed hex
    // bytes with the entry's bytes, ignoring bit 0 of the first byte, which CloseSuaArea clears on
    // the last vertex. Reading stops at the first non-hex item.
    const uint32_t debug = c.settings ? c.settings->debugLevel : 0;
    if (debug == 0 || e.length <= 0) return;
    bool differs = false;
    if (check) {
        const char* p = check;
        for (int i = 0; i < 9 && i < e.length; ++i) {
            const int v = HexByte(p);
            if (v < 0) break;
            const int mask = i == 0 ? 0xFE : 0xFF;
            if ((v & mask) != (e.bytes[i] & mask)) differs = true;
        }
        if (!differs) return;
    }
    // The line followed by its compiled bytes in hex, starred when they differ. A difference is
    // shown when debug has flag 2, and a line without check bytes when it has flag 1.
    std::string text = Session(c).line + " =[";
    for (int i = 0; i < e.length; ++i) text += StringFormatC(i ? " %02x" : "%02x", e.bytes[i]);
    text += "]";
    if (differs) text += " *************";
    if ((differs && (debug & 2)) || (!check && (debug & 1))) {
        c.ReplaceLastLine(text, true);
        if (!(c.settings && c.settings->listing)) c.AddLine("");
    }
}

GenResult ParseVertexLine(OperationContext& c, CompileSession& s, SuaPart& a, char* line) {
    // A numbered line before any header is error 8; numbers must run 0, 1, 2 from the header, else
    // error 9.
    if (s.recordState == 0) return GenResult::Compile(kErrNoSuaLine);
    char* p = line;
    const long number = std::strtol(p, &p, 10);
    if (number != a.index) return GenResult::Compile(kErrVertexSequence);
    while (*p == ' ' || *p == '\t') ++p;
    std::string check;
    bool hasCheck = false;
    // Optional check bytes in square brackets; one character after the ']' is skipped before the
    // blanks.
    if (*p == '[') {
        char* end = std::strchr(p, ']');
        if (!end) return GenResult::Compile(kErrSquareBracket);
        check.assign(p + 1, end);
        hasCheck = true;
        p = *(end + 1) ? end + 2 : end + 1;
        while (*p == ' ' || *p == '\t') ++p;
    }
    VertexEntry& e = a.vertexes[a.index];
    // A coordinate starts with N or S followed by a blank or digit. Vertex 0 adds no bytes and
    // only sets the reference point; later ones add a 2- or 3-byte step, and a step too long for 3
    // bytes is error 16.
    if ((*p == 'N' || *p == 'S') && (p[1] == ' ' || std::isdigit(static_cast<unsigned char>(p[1])))) {
        if (GenResult r = ReadCoordinatePair(s, p, &e.lat, &e.lon, kCoordinateBits); !r) return r;
        if (a.index > 0) {
            e.length = EncodeVertexStep(a.prevLat, a.prevLon, e.lat, e.lon, e.bytes);
            if (e.length == 0) return GenResult::Compile(kErrTooFarApart);
        }
        a.prevLat = e.lat;
        a.prevLon = e.lon;
    } else if (StartsWith(p, "CW ")) {
        if (GenResult r = ParseArc(s, a, e, p + 3, 1); !r) return r;
    } else if (StartsWith(p, "ACW ")) {
        if (GenResult r = ParseArc(s, a, e, p + 4, -1); !r) return r;
    } else if (StartsWith(p, "Arc Points")) {
        // "Arc Points" and "End of" are fixed two-byte entries, 03 01 and 03 03.
        e = VertexEntry{{3, 1}, -1, 2, 0, 0, 0};
    } else if (StartsWith(p, "End of")) {
        e = VertexEntry{{3, 3}, -2, 2, 0, 0, 0};
    } else if (StartsWith(p, "Circle")) {
        if (GenResult r = ParseCircle(s, a, e, p); !r) return r;
    } else if (GenResult r = ParseHeightHeader(s, a, e, p); !r) {
        return r;
    }
    CheckVertexBytes(c, e, hasCheck ? check.c_str() : nullptr);
    if (++a.index >= kMaxVertexes) return GenResult::Compile(kErrTooManyVertexes);
    return GenResult::Ok();
}

void ParseCheckLine(OperationContext& c, SuaPart& a, const char* line) {
    // Ignored at debug level 0. It reads up to 32 hex bytes after the '['; the rest of expected
    // stays zero.
    if (!(c.settings && c.settings->debugLevel != 0)) return;
    std::memset(a.expected, 0, sizeof a.expected);
    const char* p = line + 1;
    for (int i = 0; i < 32; ++i) {
        const int v = HexByte(p);
        if (v < 0) break;
        a.expected[i] = static_cast<uint8_t>(v);
    }
    a.hasCheckLine = true;
}

void CompareCheckLine(OperationContext& c, const CompileSession& s, const SuaPart& a) {
    // Compares the record's bytes (layout size, at most 25) under kCheckMask. When any differ it
    // lists the differing byte numbers in decimal, then old, new and mask rows in hex, each led by
    // the step number in hex.
    const int n = s.recordLength == 25 ? s.layoutA->size : s.layoutB->size;
    bool differs = false;
    for (int i = 0; i < n && i < 25; ++i) differs |= ((a.expected[i] ^ a.record[i]) & kCheckMask[i]) != 0;
    if (!differs) return;
    std::string positions = StringFormatC("%3x byte flr:", static_cast<unsigned>(c.step));
    for (int i = 0; i < n && i < 25; ++i) {
        const bool same = ((a.expected[i] ^ a.record[i]) & kCheckMask[i]) == 0;
        positions += same ? "   " : StringFormatC(i == 0 ? "[%02d" : " %02d", i);
    }
    c.AddLine(positions + "]");
    const uint8_t* rows[3] = {a.expected, a.record, kCheckMask};
    const char* names[3] = {"old ", "new ", "mask"};
    for (int k = 0; k < 3; ++k) {
        std::string text = StringFormatC("%3x %s flr:", static_cast<unsigned>(c.step), names[k]);
        for (int i = 0; i < n && i < 25; ++i) text += StringFormatC(i ? " %02x" : "[%02x", rows[k][i] & kCheckMask[i]);
        c.AddLine(text + "]");
    }
}

// ---- Closing an area -----------------------------------------------------------------------

GenResult CloseSuaArea(OperationContext& c, CompileSession& s, SuaPart& a) {
    s.recordState = 0;
    const int n = a.index;
    // Fewer than 2 vertexes is error 17, and so is exactly 2 when the model says so. Otherwise a
    // 2-vertex area is counted as filtered and not written.
    if (n < 2 || (n == 2 && c.model && c.model->twoVertexAreaIsError)) return GenResult::Compile(kErrTooFewVertexes);
    // CheckVertexBytes ignores this bit, so the last vertex's check bytes still match.
    a.vertexes[n - 1].bytes[0] &= 0xFE;
    if (n == 2) {
        ++s.filtered;
        if (c.settings && c.settings->listing) c.AddLine("The above record was filtered out");
        return GenResult::Ok();
    }
    auto isCoordinate = [&](int i) {
        const VertexEntry& e = a.vertexes[i];
        return e.marker == 0 && (e.lat != 0 || e.lon != 0);
    };
    int32_t north = 0, south = 0, east = 0, west = 0;
    int sw = -1;
    // The box covers coordinate vertexes from 1 on; the closing vertex repeats vertex 0. The
    // south-west vertex is the southernmost, with ties going to the smaller longitude and, at
    // equal position, to the later vertex.
    for (int i = 1; i < n; ++i) {
        if (!isCoordinate(i)) continue;
        const VertexEntry& e = a.vertexes[i];
        if (sw < 0) {
            north = south = e.lat;
            east = west = e.lon;
            sw = i;
            continue;
        }
        north = std::max(north, e.lat);
        south = std::min(south, e.lat);
        east = std::max(east, e.lon);
        west = std::min(west, e.lon);
        const VertexEntry& best = a.vertexes[sw];
        if (e.lat < best.lat || (e.lat == best.lat && e.lon <= best.lon)) sw = i;
    }
    // Runs when the parser flagged a far longitude and the box's west and east edges differ in
    // sign. The edges and the south-west vertex are recomputed; among equal latitudes a longitude
    // of 1 or more beats a negative one.
    if (sw >= 0 && s.coordinates.farLongitude && (west < 0) != (east < 0)) {
        // Across the date line: the east edge is the largest negative longitude, the west edge
        // the smallest positive one.
        bool haveEast = false, haveWest = false;
        sw = -1;
        for (int i = 1; i < n; ++i) {
            if (!isCoordinate(i)) continue;
            const VertexEntry& e = a.vertexes[i];
            if (e.lon < 0 && (!haveEast || e.lon > east)) east = e.lon, haveEast = true;
            if (e.lon >= 1 && (!haveWest || e.lon < west)) west = e.lon, haveWest = true;
            if (sw < 0) {
                sw = i;
                continue;
            }
            const VertexEntry& best = a.vertexes[sw];
            bool better = e.lat < best.lat;
            if (e.lat == best.lat) {
                const bool ePositive = e.lon >= 1, bestPositive = best.lon >= 1;
                better = ePositive != bestPositive ? ePositive : e.lon <= best.lon;
            }
            if (better) sw = i;
        }
    }
    // No vertex has both marker 0 and a non-zero position.
    if (sw < 0) return GenResult::Compile(kErrNotSouthWest, "***** all vertexes are zero *****");
    const VertexEntry& v0 = a.vertexes[0];
    int32_t swLon = a.vertexes[sw].lon;
    const int32_t swLat = a.vertexes[sw].lat;
    // With a far longitude, a one-unit difference between vertex 0 and the south-west longitude
    // counts as equal.
    const int32_t d = Diff(v0.lon, swLon);
    if (s.coordinates.farLongitude && (d == 1 || d == -1)) swLon = v0.lon;
    // Vertex 0 must be the south-west vertex, else error 20 naming the one found; at a non-zero
    // debug level both positions are added in hex.
    if (v0.lat != swLat || v0.lon != swLon) {
        std::string detail = StringFormatC("max sw vertex is number %d", sw);
        if (c.settings && c.settings->debugLevel != 0) {
            detail += StringFormatC(" (N=%08x/%08x E=%08x/%08x)", static_cast<uint32_t>(v0.lat),
                                    static_cast<uint32_t>(swLat), static_cast<uint32_t>(v0.lon),
                                    static_cast<uint32_t>(swLon));
        }
        return GenResult::Compile(kErrNotSouthWest, std::move(detail));
    }
    const VertexEntry& last = a.vertexes[n - 1];
    if (last.lat != v0.lat || last.lon != v0.lon) return GenResult::Compile(kErrNotClosed);
    // A filtered area returns success without writing anything; IsFilteredOut counts and lists it.
    if (IsFilteredOut(c, a.lowerFeet, north, east, south, west)) return GenResult::Ok();
    // With the training switch on, these 23-byte areas are dropped: neither written nor counted.
    if (c.settings && c.settings->trainingSwitch && s.recordLength == 23 && (a.record[17] & 15) == kTrainingArea) {
        return GenResult::Ok();
    }
    // At most 65535 areas; the 65536th is error 24.
    if (s.compiled >= kMaxAreas) {
        return FileTooLarge("areas", s.compiled + 1LL, kMaxAreas);
    }
    // Vertex 0 is never written. The record keeps its latitude as the south edge and its longitude
    // as an offset from the west edge.
    for (int i = 1; i < n; ++i) {
        const VertexEntry& e = a.vertexes[i];
        if (e.length > 0) s.files[kWorkM].Append(e.bytes, static_cast<size_t>(e.length));
    }
    const AirspaceRecordLayout& layout = s.recordLength == 25 ? *s.layoutA : *s.layoutB;
    const uint64_t end = s.files[kWorkM].Size();
    // The vertex table may end exactly at 2^offsetBits but not beyond, else error 24.
    if (end > (1u << layout.offsetBits)) {
        return FileTooLarge("vertex table size", static_cast<long long>(end), 1LL << layout.offsetBits);
    }
    // Bits 14-29 of vertex 0's offset east of west go in bytes 12-13. Bits 30-31 are added to
    // west, so the stored west plus the kept bits still reaches vertex 0's longitude, less its low
    // 14 bits. An offset of 0x40008000 keeps 0x0002 and moves west by 0x40000000.
    const uint32_t offset = static_cast<uint32_t>(Diff(v0.lon, west));
    PutU16(a.record + 12, (offset >> 14) & 0xFFFF);
    if (offset & 0xC0000000u) west = static_cast<int32_t>(static_cast<uint32_t>(west) + (offset & 0xC0000000u));
    uint8_t* r = a.record;
    PutCorner(r, r + 2, r + 5, 2, south, west);
    PutCorner(r + 6, r + 8, r + 11, 2, north, east);
    s.files[s.recordLength == 25 ? kWorkA : kWorkB].Append(r, layout.size);
    if (a.hasCheckLine && c.settings && c.settings->debugLevel != 0) CompareCheckLine(c, s, a);
    // The name is read back from slot 1: 16 low bits plus nameBits-16 high bits. All ones (0xFFFFF
    // for 20 bits) becomes -1 in the box list.
    const int32_t name = static_cast<int32_t>(GetU16(r + layout.names[1].lowByte) |
                                              GetBits(layout.names[1].highBit, s.nameBits - 16, r) << 16);
    s.boxes.push_back({west, south, east, north, name == static_cast<int32_t>((1u << s.nameBits) - 1) ? -1 : name});
    ++s.compiled;
    return GenResult::Ok();
}

// ---- The file ------------------------------------------------------------------------------

GenResult WriteSuaFile(OperationContext& c, CompileSession& s) {
    SuaSectionHeader h;
    using H = SuaSectionHeader;
    // The tables go out in the order M, A, B, R, G, so each offset is the sum of the sizes before
    // it: m=1000, ta=250, tb=0, tr=40 puts A at 1000, B and R at 1250 and G at 1290. Counts are
    // sizes divided by entry size, with record numbers taking 2 bytes.
    const uint64_t m = s.files[kWorkM].Size(), ta = s.files[kWorkA].Size(), tb = s.files[kWorkB].Size();
    const uint64_t tr = s.files[kWorkR].Size(), tg = s.files[kWorkG].Size();
    const uint64_t length = m + ta + tb + tr + tg;
    // Offsets and length are stored in 32 bits.
    if (length > 0xFFFFFFFFu) {
        return FileTooLarge("SUA section length", static_cast<long long>(length), 0xFFFFFFFFLL);
    }
    h.v[H::C0] = static_cast<uint32_t>(tg / kSuaGrid.cellSize);
    h.v[H::O0] = static_cast<uint32_t>(m + ta + tb + tr);
    h.v[H::C1] = static_cast<uint32_t>(tr / 2);
    h.v[H::O1] = static_cast<uint32_t>(m + ta + tb);
    h.v[H::C2] = static_cast<uint32_t>(ta / s.layoutA->size);
    h.v[H::O2] = static_cast<uint32_t>(m);
    h.v[H::C3] = static_cast<uint32_t>(tb / s.layoutB->size);
    h.v[H::O3] = static_cast<uint32_t>(m + ta);
    h.v[H::S] = 0;
    h.v[H::E] = static_cast<uint32_t>(m);
    h.v[H::L] = static_cast<uint32_t>(length);
    FinishCompilation(c, FormatSuaDatHeader(h, s.tagged), {kWorkM, kWorkA, kWorkB, kWorkR, kWorkG}, kNewSuaFile,
                      kSuaFinalFile, CompileFolder(c));
    // FinishCompilation reports its own failures, so success is returned either way.
    return GenResult::Ok();
}

}  // namespace

int EncodeVertexStep(int32_t prevLat, int32_t prevLon, int32_t lat, int32_t lon, uint8_t out[3]) {
    const int32_t dLat = Diff(static_cast<int32_t>(static_cast<uint32_t>(lat) & ~kLowBits),
                              static_cast<int32_t>(static_cast<uint32_t>(prevLat) & ~kLowBits));
    const int32_t dLon = Diff(static_cast<int32_t>(static_cast<uint32_t>(lon) & ~kLowBits),
                              static_cast<int32_t>(static_cast<uint32_t>(prevLon) & ~kLowBits));
    const int32_t limit = 1 << 24;
    if (dLat < -limit || dLat >= limit || dLon < -limit || dLon >= limit) return 0;
    const int32_t sLat = dLat >> 14;  // exact: the low bits are clear
    const int32_t sLon = dLon >> 14;
    if (sLat >= -64 && sLat <= 63 && sLon >= -64 && sLon <= 63) {
        const auto b0 = static_cast<uint8_t>(3 | (sLon & 0x3F) << 2);
        const auto b1 = static_cast<uint8_t>(((sLon >> 6) & 1) | (sLat & 0x7F) << 1);
        const bool markerLike = b0 == 3 && (b1 & 1) != 0;
        if (!markerLike && sLat != -64) {
            out[0] = b0;
            out[1] = b1;
            return 2;
        }
    }
    out[0] = static_cast<uint8_t>(1 | (sLon & 0x3F) << 2);
    out[1] = static_cast<uint8_t>(((sLon >> 6) & 0x1F) | (sLat & 7) << 5);
    out[2] = static_cast<uint8_t>((sLat >> 3) & 0xFF);
    return 3;
}

GenResult EncodeArcCentre(float number, int divisor, int32_t prevLat, int32_t prevLon, int32_t lat, int32_t lon,
                          uint8_t out[5]) {
    const float scaled = number * 6060.0f;
    if (!(scaled >= 0.0f && scaled < 2.0e9f)) {
        return FieldTooLarge("radius", static_cast<long long>(scaled / static_cast<float>(divisor)), kMaxRadius);
    }
    const auto units = static_cast<int32_t>(scaled);
    int32_t radius = units / divisor;
    if (units % divisor > divisor / 2 + divisor / 20) ++radius;
    if (radius > kMaxRadius) {
        return FieldTooLarge("radius", radius, kMaxRadius);
    }
    const int32_t sLat = (lat >> 14) - (prevLat >> 14);
    const int32_t sLon = (lon >> 14) - (prevLon >> 14);
    if (sLat < -8192 || sLat > 8191 || sLon < -8192 || sLon > 8191) return GenResult::Compile(kErrTooFarApart);
    out[0] = static_cast<uint8_t>(sLon);
    out[1] = static_cast<uint8_t>(((sLon >> 8) & 0x3F) | (sLat & 3) << 6);
    out[2] = static_cast<uint8_t>(sLat >> 2);
    out[3] = static_cast<uint8_t>(((sLat >> 10) & 0xF) | ((radius >> 8) & 0xF) << 4);
    out[4] = static_cast<uint8_t>(radius);
    return GenResult::Ok();
}

// Returns false while there is more to do, and true once the operation has ended, either on an
// error or after the grid's last cell.
bool CompileSua(OperationContext& c) {
    CompileSession& s = Session(c);
    SuaPart& a = Part(s);
    // On the first call it clears the error report, creates the work files, starts with 25-byte
    // records and reads the first source line.
    if (!s.filesOpen && !s.gridPhase) {
        s.ResetErrorReport();
        OpenCompileTempFiles(c);
        s.recordLength = 25;
        ReadSourceLine(s);
    }
    if (!s.gridPhase) {
        // Compiles lines up to the next "SUA(" line, which stays current for the next call.
        GenResult compiled = CompileRecordLines(
            c,
            [&](char* line) {
                if (StartsWith(line, "SUA(")) return ParseAreaHeader(c, s, a, line);
                if (std::isdigit(static_cast<unsigned char>(line[0]))) return ParseVertexLine(c, s, a, line);
                // A line that is not a header, not numbered and does not start with '[' is error
                // 1.
                if (line[0] != '[') return GenResult::Compile(kErrLineFormat);
                ParseCheckLine(c, a, line);
                return GenResult::Ok();
            },
            [](const char* next) { return StartsWith(next, "SUA("); });
        // The area is closed only when its lines compiled; a closing failure becomes the
        // compilation's error through Note.
        if (compiled && s.recordState != 0) compiled = s.Note(CloseSuaArea(c, s, a));
        // c.step goes up once per record call; CompareCheckLine prints it.
        ++c.step;
        if (!compiled) {
            CompileErrorText(c);
            return EndCompileOperation(c);
        }
        // With no line left, the next call starts the grid phase.
        if (!s.haveLine) s.gridPhase = true;
        return false;
    }
    // An empty compilation (no area written) makes the grid step report error 48.
    return CompileGridStep(
        c, a.grid, kSuaGrid.Cells(),
        [&] { return StringFormatC("%d records compiled, %d records filtered out", s.compiled, s.filtered); },
        s.compiled == 0, [&] { return WriteSuaFile(c, s); });
}
