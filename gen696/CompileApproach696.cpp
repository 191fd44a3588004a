/*
 * Compiles approach text into approach records and local waypoint records, reading one airport
 * block per step and writing nothing until the whole text has been read without error. An "APT"
 * line opens an AirportBlock for an airport found by ident and country. An approach line
 * "...:(type/id)" starts the ApprRecord held in ApproachPart::current. Exactly three "[kr]"
 * waypoint lines, with roles 0, 5 and 7, fill that record, and the next approach line or the end
 * of the block files it in the block. Waypoints resolve to intersections, NDBs or VORs by country
 * and ident, to the airport's runways through RunwayCodeOfDesignator696 and RunwayCodeMatches696,
 * or to local waypoints kept per block. After the last block, each later step hands one block to
 * ReplaceAirportApproaches, then the compile finishes.
 */
#include "gen696/CompileApproach696.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/CLocale.h"
#include "common/CoordinateParse.h"
#include "common/IdentDigits.h"
#include "gen/api/Compile.h"
#include "gen/api/Database.h"
#include "gen/api/Model.h"
#include "gen/api/RecordCoding.h"
#include "gen696/AirportInfo696.h"
#include "gen696/ApproachGroup696.h"
#include "gen696/CompileText696.h"

namespace {

// Compile error numbers. 52 is a type that is not hex or not below kLegacyTypes. 63 is a waypoint
// line out of order, an approach without exactly three waypoint lines, or an airport block with no
// approach.
constexpr int kErrRunwayNotFound = 50;
constexpr int kErrApproachType = 52;
constexpr int kErrWaypointOrder = 63;

// Fixed columns of a waypoint line: ident at 12 (six characters for navaids, five for local
// waypoints), runway designator at 9, position at 18.
constexpr size_t kIdentColumn = 12;
constexpr size_t kIdentLength = 6;
constexpr size_t kLocalIdLength = 5;
constexpr size_t kPositionColumn = 18;
constexpr size_t kRunwayColumn = 9;
// Reference stored for kind 9, a line that names no waypoint.
constexpr int32_t kNoReference = 255;
// Set in a runway waypoint's type, and carried into pwtyp, when the designator names the runway's
// other end; kIlsOtherEnd does the same inside an ILS local waypoint's type.
constexpr int32_t kOtherEndType = 0x100;
constexpr int32_t kIlsOtherEnd = 1 << 29;
constexpr uint32_t kLegacyTypes = 16;  // approach types with a legacy type

// Waypoint kinds, the high hex digit of a waypoint line's code. Kinds 1-3 are found by country and
// ident, 5 is a runway of the airport, 6-8 are local waypoints kept in the block, and 9 names
// nothing. Any other kind is rejected.
enum Kind : int {
    kKindInt = 1,
    kKindNdb = 2,
    kKindVor = 3,
    kKindRunway = 5,
    kKindLocalInt = 6,
    kKindLocalNdb = 7,
    kKindIls = 8,
    kKindNone = 9,
};

// The roles of an approach's three waypoint lines, in order: navaid, final approach fix,
// missed approach point.
constexpr int kRoles[3] = {0, 5, 7};

// One airport block as read: nothing reaches the database before the whole text is read.
struct AirportBlock {
    int32_t asno = -1;
    int32_t lat = 0, lon = 0;
    std::vector<ApprRecord> approaches;
    std::vector<LwptRecord> locals;
};

// Step state kept in the session between calls. started and writing select the phase, and blocks
// collects everything read. open, current and waypointLines track the approach being read, and
// written counts the blocks already stored.
struct ApproachPart : CompilerPart {
    bool started = false;
    bool writing = false;
    int lineNumber = 0;
    std::vector<AirportBlock> blocks;
    bool open = false;  // an approach line was read and its waypoints are coming
    ApprRecord current{};
    int waypointLines = 0;
    size_t written = 0;
};

// Created on first use and kept by the session for later steps, so every step sees the same
// blocks.
ApproachPart& Part(CompileSession& s) {
    if (!s.part) s.part = std::make_unique<ApproachPart>();
    return static_cast<ApproachPart&>(*s.part);
}

// The word at a column: up to `count` characters, ending at a blank.
std::string Word(const std::string& line, size_t from, size_t count) {
    // Example: Word(line, 5, 5) on "APT  ABCD  x" takes "ABCD " and cuts it at the blank to
    // "ABCD". A column past the end gives an empty word.
    if (from >= line.size()) return std::string();
    std::string text = line.substr(from, count);
    return text.erase(std::min(text.find(' '), text.size()));
}

// Needs ':' then '(' then '/' then ')' in that order. Without a colon the '(' search starts at the
// end and fails, so ApproachLine can search from the colon unchecked.
bool IsApproachLine(const std::string& line) {
    const size_t colon = line.find(':');
    const size_t open = line.find('(', colon == std::string::npos ? line.size() : colon);
    const size_t slash = line.find('/', open == std::string::npos ? line.size() : open);
    return slash != std::string::npos && line.find(')', slash) != std::string::npos;
}

// A waypoint line starts with a bracketed two-character code such as "[57]".
bool IsWaypointLine(const std::string& line) { return line.size() > 3 && line[0] == '[' && line[3] == ']'; }

// Ends the approach in hand: inserted into the block with its three waypoints, else error 63.
GenResult EndApproach(ApproachPart& a) {
    // Nothing to end at a block's first approach, or once its last approach was filed.
    if (!a.open) return GenResult::Ok();
    a.open = false;
    // Roles 0, 5 and 7 are checked in WaypointLine, so three lines means a complete approach;
    // fewer leaves it incomplete.
    if (a.waypointLines != 3) return GenResult::Compile(kErrWaypointOrder);
    a.blocks.back().approaches.push_back(a.current);
    return GenResult::Ok();
}

GenResult AirportLine(ApproachPart& a, const std::string& line) {
    // The step that reads a block closes that block's last approach, so an approach still open
    // when an APT line arrives is an error.
    if (a.open) return GenResult::Compile(kErrIncomplete);
    // The country comes from the whole line and the ident from columns 5-9. The airport must be
    // found by ident and then within that country, with a separate error for each failure.
    const int32_t country = FindCountryFromIdent(line.c_str());
    if (country < 0) return GenResult::Compile(kErrCountry);
    std::string ident = Word(line, 5, 5);
    if (ident.empty() || FindAirportIdent(ident.data()) < 0) return GenResult::Compile(kErrAptNotFound);
    AptRecord apt{};
    if (!FindAirport(ident, country, &apt)) return GenResult::Compile(kErrAptCountry);
    // The serial ties the block's approaches and local waypoints to the airport. The position is
    // the base that LocalAngle rounds to.
    AirportBlock block;
    block.asno = apt.asno;
    block.lat = apt.alat;
    block.lon = apt.along;
    a.blocks.push_back(block);
    return GenResult::Ok();
}

GenResult ApproachLine(OperationContext& c, ApproachPart& a, const std::string& line) {
    // An approach line before any APT line has no airport.
    if (a.blocks.empty()) return GenResult::Compile(kErrIncomplete);
    // Files the airport's previous approach first, so its waypoint count is checked before current
    // is overwritten.
    if (GenResult r = EndApproach(a); !r) return r;
    const size_t open = line.find('(', line.find(':'));
    const size_t slash = line.find('/', open);
    const size_t close = line.find(')', slash);
    char* end = nullptr;
    const std::string typeText = line.substr(open + 1, slash - open - 1);
    // The type is the hex text between '(' and '/', so "(C/...)" gives 12. An empty text, a
    // trailing non-hex character or a value of 16 or more is error 52.
    const unsigned long type = std::strtoul(typeText.c_str(), &end, 16);
    if (typeText.empty() || *end != '\0' || type >= kLegacyTypes) return GenResult::Compile(kErrApproachType);
    AirportBlock& block = a.blocks.back();
    // Counts only filed approaches, because current is filed when the next approach line or the
    // block's end arrives.
    if (block.approaches.size() >= kMaxApproaches696) {
        return FieldTooLarge("approaches at one airport", static_cast<long long>(block.approaches.size()) + 1,
                             static_cast<long long>(kMaxApproaches696));
    }
    ApprRecord& p = a.current;
    p = ApprRecord{};
    // The id is the text between '/' and ')'. pseq is the approach's index within its airport,
    // taken before it is filed.
    StoreApproachId(p.pid, line.substr(slash + 1, close - slash - 1));
    p.psno = TakeSerial(c.nextSerial, kFileAppr);
    p.paptno = block.asno;
    p.pseq = static_cast<int32_t>(block.approaches.size());
    p.p6typ = static_cast<int32_t>(type);
    // The legacy type table is indexed by the checked type, which is why types of kLegacyTypes or
    // more are refused.
    p.ptyp = kApproachTypeTable696[type];
    a.open = true;
    a.waypointLines = 0;
    return GenResult::Ok();
}

// Error `number` for a runway that the airport lacks.
GenResult NoRunway(int number, int32_t asno) {
    return GenResult::Compile(
        number, StringFormatC("Cannot find runway for this approach at airport 0x%x", static_cast<unsigned>(asno)));
}

// The serial number of the airport's runway that a designator names; -1 when none is.
int32_t FindRunway(int32_t asno, const RunwayCode696& code) {
    // Walks the runways in raptno order from the first one with this airport's serial, and stops
    // at the first runway of another airport. Only this airport's runways are tried, and the first
    // match wins.
    RwyRecord buf{};
    buf.raptno = asno;
    BatchUseFile<RwyRecord>();
    dbif_index<RwyRecord>("raptno");
    for (bool more = dbif_find(buf); more && buf.raptno == asno; more = dbif_next(buf)) {
        if (RunwayCodeMatches696(buf.rw, code)) return buf.rsno;
    }
    return -1;
}

// A local waypoint's angle as the image keeps it: the airport's angle less a whole number of
// 128-unit steps from the airport's position in the image (its angle to 128 units), the
// nearest to the text's (read to the unit, not to the 64 units of the point records).
int32_t LocalAngle(int32_t airport, int32_t text) {
    // Example: airport 1000 gives base 896. Text 650 gives difference 246, steps (246+64)/128 = 2,
    // and result 1000-256 = 744. That result keeps the airport's low 7 bits (104) above 640, the
    // step point nearest 650.
    const int32_t base = static_cast<int32_t>(static_cast<uint32_t>(airport) & ~127u);
    // Wraps in 32 bits, so angles on both sides of the 360-degree wrap still give a small
    // difference.
    const int64_t difference = static_cast<int32_t>(static_cast<uint32_t>(base) - static_cast<uint32_t>(text));
    // Rounds to the nearest whole step, half away from zero.
    const int64_t steps = (difference + (difference >= 0 ? 64 : -64)) / 128;
    return static_cast<int32_t>(static_cast<uint32_t>(airport) - static_cast<uint32_t>(steps * 128));
}

// The local waypoint of a line: found in the block by ident and type, or added.
GenResult LocalWaypoint(OperationContext& c, AirportBlock& block, int kind, int role, const std::string& line,
                        int32_t* reference) {
    const std::string lid = Word(line, kIdentColumn, kLocalIdLength);
    // The type key starts as kind*16; an ILS adds its runway, and a navaid role shifts the key
    // down.
    int32_t type = kind * 16;
    int32_t frequency = 0;
    if (kind == kKindLocalNdb) {
        const size_t close = line.rfind(')');
        if (close == std::string::npos) return GenResult::Compile(kErrNdbFrequency);
        const double khz = std::strtod(line.c_str() + close + 1, nullptr);
        // An NDB frequency is the number after the line's last ')', in tenths of kHz: 365.5
        // becomes 3655. Zero, negative or above 0x7FFF is an error.
        frequency = static_cast<int32_t>(khz * 10 + 0.5);
        if (frequency <= 0 || frequency > 0x7FFF) return GenResult::Compile(kErrNdbFrequency);
    } else if (kind == kKindIls) {
        // "... 110.30 RW16L {": the frequency before the runway, the runway before the brace.
        const size_t brace = line.rfind('{');
        const size_t runwayAt = brace == std::string::npos ? std::string::npos : line.rfind(" RW", brace);
        if (runwayAt == std::string::npos) return GenResult::Compile(kErrNdbFrequency);
        size_t from = runwayAt;
        while (from > 0 && line[from - 1] != ' ') --from;
        const std::string mhz = line.substr(from, runwayAt - from);
        if (mhz.empty() || !std::isdigit(static_cast<unsigned char>(mhz[0]))) {
            return GenResult::Compile(kErrNdbFrequency);
        }
        // An ILS frequency in hundredths of MHz: 110.30 becomes 11030.
        frequency = static_cast<int32_t>(std::lround(std::strtod(mhz.c_str(), nullptr) * 100));
        const RunwayCode696 code = RunwayCodeOfDesignator696(Word(line, runwayAt + 3, 4));
        const int32_t runway = FindRunway(block.asno, code);
        if (runway < 0) return NoRunway(kErrRunwayNotFound, block.asno);
        // The runway serial times 4096 and the other-end bit enter the type, so ILS waypoints with
        // one ident on different runways stay distinct.
        type += runway * 4096 + (code.otherEnd ? kIlsOtherEnd : 0);
    }
    // Without an ILS runway the key becomes just the kind, so an ident used as navaid and as fix
    // gives two records.
    if (role == 0) type >>= 4;
    if (lid.empty()) return GenResult::Compile(kErrWaypoint);
    // Reuses a local waypoint this block already has with the same type and ident, so each is
    // stored once per airport. strnlen covers an ident that fills its field with no terminator.
    for (const LwptRecord& l : block.locals) {
        if (l.ltyp == type && std::string(l.lid, strnlen(l.lid, sizeof l.lid)) == lid) {
            *reference = l.lsno;
            return GenResult::Ok();
        }
    }
    LwptRecord l{};
    // A new local waypoint needs a position after column 18: latitude, then longitude.
    if (line.size() <= kPositionColumn) return GenResult::Compile(kErrCoordinate);
    std::string position = line.substr(kPositionColumn);
    char* text = position.data();
    for (int32_t* angle : {&l.llat, &l.llong}) {
        const CoordinateScan scan = ScanCoordinate(text, angle == &l.llong, kListingCoordinateRules);
        if (!scan.valid) return GenResult::Compile(kErrCoordinate);
        // Degrees to 32-bit angle units, 2^32 per 360 degrees, so 90 degrees is 2^30. South or
        // west values are negated in two's complement.
        const auto units = static_cast<uint32_t>(std::llround(scan.degrees * (4294967296.0 / 360.0)));
        *angle = LocalAngle(angle == &l.llat ? block.lat : block.lon,
                            static_cast<int32_t>(scan.negative ? 0u - units : units));
        text = scan.next;
    }
    // A serial is taken only for a new record, so reused local waypoints take none.
    l.lsno = TakeSerial(c.nextSerial, kFileLwpt);
    l.laptno = block.asno;
    l.ltyp = type;
    l.lfreq = frequency;
    // At most five characters go into the zeroed record, with no terminator added.
    std::memcpy(l.lid, lid.data(), lid.size());
    block.locals.push_back(l);
    *reference = l.lsno;
    return GenResult::Ok();
}

GenResult WaypointLine(OperationContext& c, ApproachPart& a, const std::string& line) {
    if (!a.open) return GenResult::Compile(kErrIncomplete);
    // Two hex digits after '[', where strtol stops at ']': "[57]" gives kind 5 (runway) and role 7
    // (missed approach point).
    const auto code = static_cast<int32_t>(std::strtol(line.c_str() + 1, nullptr, 16) & 0xFF);
    const int kind = code >> 4;
    const int role = code & 15;
    // Roles must come as 0, 5, 7; a fourth line or a role out of place is error 63.
    if (a.waypointLines >= 3 || role != kRoles[a.waypointLines]) return GenResult::Compile(kErrWaypointOrder);
    AirportBlock& block = a.blocks.back();
    int32_t type = code;
    int32_t reference = -1;
    std::string ident = Word(line, kIdentColumn, kIdentLength);
    bool found = false;
    if (kind >= kKindInt && kind <= kKindVor) {
        // The ident's digits are recoded in place before lookup. A country is looked up only when
        // the line contains '-', otherwise it is a country error.
        EncodeIdentDigits(ident.data());
        const int32_t country = line.find('-') == std::string::npos ? -1 : FindCountryFromIdent(line.c_str());
        if (country < 0) return GenResult::Compile(kErrCountry);
        if (kind == kKindInt) {
            IntRecord r{};
            found = FindIdentInCountry("iident", &IntRecord::iident, &IntRecord::icountry, ident, country, &r);
            reference = r.isno;
        } else if (kind == kKindNdb) {
            NdbRecord r{};
            found = FindIdentInCountry("bident", &NdbRecord::bident, &NdbRecord::bcountry, ident, country, &r);
            reference = r.bsno;
        } else {
            VorRecord r{};
            found = FindIdentInCountry("vident", &VorRecord::vident, &VorRecord::vcountry, ident, country, &r);
            reference = r.vsno;
        }
        if (!found) return GenResult::Compile(kErrWaypoint);
    } else if (kind == kKindRunway) {
        const RunwayCode696 runway =
            RunwayCodeOfDesignator696(line.size() > kRunwayColumn ? line.substr(kRunwayColumn, 4) : std::string());
        if (runway.otherEnd) type |= kOtherEndType;
        reference = FindRunway(block.asno, runway);
        if (reference < 0) return NoRunway(kErrWaypoint, block.asno);
    } else if (kind >= kKindLocalInt && kind <= kKindIls) {
        if (GenResult r = LocalWaypoint(c, block, kind, role, line, &reference); !r) return r;
    } else if (kind == kKindNone) {
        reference = kNoReference;
    } else {
        return GenResult::Compile(kErrWaypointType);
    }
    ApprRecord& p = a.current;
    // Role 0 fills the navaid fields. The fix goes to slot 0 and the missed approach point to slot
    // 1, with role code 3 or 4, the other-end bit and kind*32. For example, a kind 5 missed
    // approach point on an other end gives 4|0x100|160 = 0x1A4.
    if (role == 0) {
        p.pntyp = kind;
        p.pnsno = reference;
    } else {
        const int slot = a.waypointLines - 1;
        p.pwtyp[slot] = (role == 1 ? 1 : role == 5 ? 3 : 4) | (type & kOtherEndType) | kind * 32;
        p.pwrecno[slot] = reference;
    }
    ++a.waypointLines;
    return GenResult::Ok();
}

GenResult ApproachTextLine(OperationContext& c, ApproachPart& a, const std::string& line) {
    // Tested in this order: APT lines, then bracketed waypoint lines, which may contain '(', ')'
    // and '/', then approach lines.
    if (StartsWith(line.c_str(), "APT")) return AirportLine(a, line);
    if (IsWaypointLine(line)) return WaypointLine(c, a, line);
    if (IsApproachLine(line)) return ApproachLine(c, a, line);
    return GenResult::Compile(kErrLineFormat);
}

}  // namespace

RunwayCode696 RunwayCodeOfDesignator696(const std::string& text) {
    RunwayCode696 r;
    // The letter is read at the third character, so it is found only after a two-digit number.
    int32_t n = std::isdigit(static_cast<unsigned char>(text.c_str()[0])) ? std::atoi(text.c_str()) : 0;
    const char letter = text.size() > 2 ? text[2] : ' ';
    // C, L and R use bits 5-6 (32, 64, 96), and T is 0x10000; any other letter adds nothing.
    int32_t code = letter == 'C' ? 32 : letter == 'L' ? 64 : letter == 'R' ? 96 : letter == 'T' ? 0x10000 : 0;
    r.twoEnded = text.size() > 3 && text[3] == 's';
    // A number above 18 names the other end, stored less 18 with L and R swapped (160-64 = 96). In
    // the "s" form the number and letter move up 8 bits, where the other end is kept: "34Rs" gives
    // 16<<8 | 64<<8 | 128 = 0x5080. Plain "34R" gives 0x50, the code of "16L", with otherEnd set.
    if (n > 18) {
        n -= 18;
        if (code == 64 || code == 96) code = 160 - code;
        r.otherEnd = true;
        if (r.twoEnded) {
            n <<= 8;
            code <<= 8;
        }
    }
    r.code = n | code | (r.twoEnded ? 128 : 0);
    return r;
}

bool RunwayCodeMatches696(int32_t rw, const RunwayCode696& code) {
    // A plain designator names the runway by its first end (number, letter and the 'T' mark),
    // whether or not the runway keeps its other end above them ("16L-34R" is 0x10D0).
    if (!code.twoEnded) return (rw & 0x1007F) == code.code;
    // An "s" code matches only a runway that keeps its other end, marked by 0x80.
    if ((rw & 0x80) == 0) return false;
    // A first-end "s" code compares like a plain one, without the 0x80 mark.
    if (!code.otherEnd) return (rw & 0x1007F) == (code.code & 0x1007F);
    // The other end is kept as its number less 18, with a letter of its own or the first end's.
    const int32_t letter = (rw >> 13 & 3) != 0 ? rw >> 13 & 3 : rw >> 5 & 3;
    // Example: "34Rs" (0x5080) against 0x10D0 compares number 16 with 16. The stored other-end
    // letter is 0, so the first end's letter 2 (L) is compared with 0x5080>>13&3 = 2, and they
    // match.
    return (rw >> 8 & 31) == (code.code >> 8 & 31) && letter == (code.code >> 13 & 3);
}

bool CompileApproachText696(OperationContext& c) {
    CompileSession& s = Session(c);
    ApproachPart& a = Part(s);
    if (!a.started) {
        // Runs once: resets the error report and batch serials and reads the first source line
        // before any block is read.
        a.started = true;
        s.ResetErrorReport();
        InitBatchSerials(c.nextSerial);
        ReadSourceLine(s);
    }
    ++c.step;
    if (!a.writing) {
        bool ended = false;
        // One airport block per call, each line handed to ApproachTextLine; ended reports the end
        // of the text.
        GenResult read = ReadTextBlock696(
            c, s, &a.lineNumber, "APT", [&](const std::string& line) { return ApproachTextLine(c, a, line); },
            &ended);
        if (read && !a.blocks.empty()) {
            // Files the block's last approach, then refuses an airport with no approach at all.
            read = EndApproach(a);
            if (read && a.blocks.back().approaches.empty()) read = GenResult::Compile(kErrWaypointOrder);
        }
        // A text with no airport block is error kErrNoData.
        if (read && ended && a.blocks.empty()) read = GenResult::Compile(kErrNoData);
        // Any error stops the compile before the database is touched.
        if (!s.Note(read)) return FailTextCompile696(c, "");
        // The writing phase starts on the call after the text ends.
        a.writing = ended;
        return false;
    }
    if (a.written < a.blocks.size()) {
        // One airport per call: its approaches and local waypoints replace those stored for it.
        const AirportBlock& block = a.blocks[a.written++];
        ReplaceAirportApproaches(block.asno, block.locals, block.approaches);
    }
    if (a.written < a.blocks.size()) return false;
    return FinishTextCompile696(c);
}

void InstallCompileApproach696(GenModel& model) {
    InstallTextCompiler696(model, kModeCompileApr, "Compile APR Text", CompileApproachText696);
}
