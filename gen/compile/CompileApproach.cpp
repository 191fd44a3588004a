/*
 * Compiles approach text into approach and local waypoint records, one airport block per step. An
 * "APT" line opens a block, a line shaped like "A:(1A/ILS)" opens an approach, and "[type]" lines
 * add up to four waypoints to it. recordState keeps that order: 0 no block, 1 airport read, 2
 * approach open, 3 approach with a waypoint. The block is gathered in an ApproachPart held by the
 * session and written only once the whole block has compiled, by deleting the airport's stored
 * approaches and local waypoints and adding the block's. The first failing block ends the run
 * after its error text.
 */
#include "gen/compile/CompileApproach.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "common/CLocale.h"
#include "common/CoordinateParse.h"
#include "common/IdentDigits.h"
#include "gen/batch/BatchDatabase.h"
#include "gen/compile/CompileSession.h"
#include "gen/createisam/CreateIsamRecords.h"
#include "gen/image/AirportDetail.h"
#include "gen/image/ApproachId.h"
#include "gen/shell/GenSettings.h"
#include "gen/shell/OperationContext.h"

namespace {

// Up to this many waypoints per approach; WaypointLine refuses one more.
constexpr int kMaxWaypoints = 4;
constexpr int kLocalBits = 21;
constexpr int32_t kReciprocalType = 0x100;

// One airport block as it is read: nothing reaches the database before the block is complete.
struct AirportBlock {
    // Stays -1 until an airport line is accepted; CompileApproachText commits the block only when
    // this holds an airport number.
    int32_t asno = -1;
    std::vector<ApprRecord> approaches;
    std::vector<LwptRecord> locals;
    // The approach being built; EndApproach copies it into approaches.
    ApprRecord current{};
    int waypoints = 0;
};

struct ApproachPart : CompilerPart {
    AirportBlock block;
    // Position of the next approach at the current airport; each airport line resets it to 0.
    int32_t sequence = 0;
};

// Creates the part on first use and takes any part already in the session as an ApproachPart.
ApproachPart& Part(CompileSession& s) {
    if (!s.part) s.part = std::make_unique<ApproachPart>();
    return static_cast<ApproachPart&>(*s.part);
}

// Reads a fixed-column field and cuts trailing blanks and tabs; a start past the end gives "".
// Field("APT  LFPO ", 5, 5) reads "LFPO " and returns "LFPO".
std::string Field(const char* line, size_t from, size_t count) {
    const size_t n = std::strlen(line);
    if (from >= n) return std::string();
    std::string f(line + from, std::min(count, n - from));
    while (!f.empty() && (f.back() == ' ' || f.back() == '\t')) f.pop_back();
    return f;
}

// Needs ':', then '(', '/' and ')' in that order, as in "A:(1A/ILS)"; ApproachLine's unchecked
// searches depend on this test having passed first.
bool IsApproachLine(const char* line) {
    const char* colon = std::strchr(line, ':');
    const char* open = colon ? std::strchr(colon, '(') : nullptr;
    const char* slash = open ? std::strchr(open, '/') : nullptr;
    return slash && std::strchr(slash, ')');
}

// '[' comes first and ']' sits at index 1 to 3, so "[A0]" passes and "[A0B]" does not.
bool IsWaypointLine(const char* line) {
    if (line[0] != '[') return false;
    for (int i = 1; i < 4 && line[i]; ++i) {
        if (line[i] == ']') return true;
    }
    return false;
}

bool FindAirportRecord(const std::string& identText, AptRecord* out) {
    // FindAirportIdent takes a writable buffer, so it is handed a copy of the text.
    std::string ident = identText;
    const int32_t asno = FindAirportIdent(ident.data());
    if (asno < 0) return false;
    AptRecord buf{};
    buf.asno = asno;
    BatchUseFile<AptRecord>();
    dbif_index<AptRecord>("asno");
    // The asno compare rejects a find that lands on another airport's record.
    if (!dbif_find(buf) || buf.asno != asno) return false;
    *out = buf;
    return true;
}

GenResult EndApproach(CompileSession& s, ApproachPart& a) {
    // Only state 3, an approach with at least one waypoint, is complete; the state returns to 0
    // either way.
    const bool complete = s.recordState == 3;
    s.recordState = 0;
    if (!complete) return GenResult::Compile(kErrIncomplete);
    a.block.current.pnsno = -1;
    a.block.approaches.push_back(a.block.current);
    return GenResult::Ok();
}

GenResult AirportLine(CompileSession& s, ApproachPart& a, const char* line) {
    s.recordStart = s.line;
    // A new airport line is accepted only after the previous block has closed at state 0.
    if (s.recordState != 0) return GenResult::Compile(kErrIncomplete);
    const int32_t country = FindCountryFromIdent(line);
    if (country < 0) return GenResult::Compile(kErrCountry);
    AptRecord airport{};
    if (!FindAirportRecord(Field(line, 5, 5), &airport)) return GenResult::Compile(kErrAptNotFound);
    // The country from the line's ident and the stored airport's country must agree.
    if (airport.acountry != country) return GenResult::Compile(kErrAptCountry);
    a.block = AirportBlock();
    a.block.asno = airport.asno;
    a.sequence = 0;
    s.recordState = 1;
    return GenResult::Ok();
}

GenResult ApproachLine(OperationContext& c, CompileSession& s, ApproachPart& a, const char* line) {
    // Right after the airport line (state 1) there is nothing to close; in state 2 or 3 the
    // previous approach is ended first, and an approach before any airport line is incomplete.
    if (s.recordState != 1) {
        if (s.recordState == 0) return GenResult::Compile(kErrIncomplete);
        if (GenResult r = EndApproach(s, a); !r) return r;
    }
    const char* colon = std::strchr(line, ':');
    const char* open = std::strchr(colon, '(');
    const char* slash = std::strchr(open, '/');
    const char* close = std::strchr(slash, ')');
    // An image holds 64 approaches an airport.
    if (a.sequence > static_cast<int32_t>(kMaxApproachSequence)) {
        return FieldTooLarge("approaches at one airport", a.sequence + 1, kMaxApproachSequence + 1);
    }
    ApprRecord& p = a.block.current;
    p = ApprRecord{};
    StoreApproachId(p.pid, std::string(slash + 1, close));
    p.psno = TakeSerial(c.nextSerial, kFileAppr);
    p.paptno = a.block.asno;
    p.pseq = a.sequence++;
    // The hex type runs up to the '/', so "(1A/ILS)" gives 0x1A; the identifier is the text
    // between '/' and ')'.
    p.ptyp = static_cast<int32_t>(std::strtol(open + 1, nullptr, 16));
    a.block.waypoints = 0;
    s.recordState = 2;
    return GenResult::Ok();
}

// The record number of a local waypoint of the block, added to it when new.
GenResult LocalWaypoint(OperationContext& c, CompileSession& s, ApproachPart& a, int kind, const std::string& ident,
                        char* line, int32_t* number) {
    // Locals are matched on the first five characters and on the kind in ltyp's high nibble, so a
    // point used by several approaches of the block gets a single record.
    const std::string lid = ident.substr(0, 5);
    for (const LwptRecord& l : a.block.locals) {
        if ((l.ltyp & 0xF0) == kind && std::string(l.lid, strnlen(l.lid, sizeof l.lid)) == lid) {
            *number = l.lsno;
            return GenResult::Ok();
        }
    }
    int32_t frequency = 0;
    // 0xE0 points need a frequency after the last ')'. The integer part is multiplied by ten and
    // the last digit after the point is added, so ")375.5" gives 3755; a missing ')' or a zero
    // value is refused.
    if (kind == 0xE0) {
        const char* close = std::strrchr(line, ')');
        if (close) {
            char* end = nullptr;
            frequency = static_cast<int32_t>(std::strtol(close + 1, &end, 10)) * 10;
            if (*end == '.') frequency += static_cast<int32_t>(std::strtol(end + 1, nullptr, 10) % 10);
        }
        if (!close || frequency == 0) return GenResult::Compile(kErrNdbFrequency);
    }
    LwptRecord l{};
    // Coordinates start at column 18, so a line of 18 characters or fewer holds none.
    if (std::strlen(line) <= 18) return GenResult::Compile(kErrCoordinate);
    char* position = line + 18;
    if (GenResult r = ReadCoordinatePair(s, position, &l.llat, &l.llong, kLocalBits); !r) return r;
    l.lsno = TakeSerial(c.nextSerial, kFileLwpt);
    l.laptno = a.block.asno;
    l.ltyp = kind;
    l.lfreq = frequency;
    std::memcpy(l.lid, lid.data(), lid.size());
    a.block.locals.push_back(l);
    *number = l.lsno;
    return GenResult::Ok();
}

// Walks the runway index from the airport's first runway until raptno changes and returns the
// serial of the first match, or -1.
int32_t FindRunway(int32_t asno, const RunwayLookup& lookup) {
    RwyRecord buf{};
    buf.raptno = asno;
    BatchUseFile<RwyRecord>();
    dbif_index<RwyRecord>("raptno");
    if (!dbif_find(buf)) return -1;
    do {
        if (buf.raptno != asno) return -1;
        if (RunwayMatches(buf.rw, lookup)) return buf.rsno;
    } while (dbif_next(buf));
    return -1;
}

GenResult WaypointLine(OperationContext& c, CompileSession& s, ApproachPart& a, char* line) {
    if (s.recordState < 2) return GenResult::Compile(kErrIncomplete);
    // The hex type after '[' is cut to its low byte.
    int32_t type = static_cast<int32_t>(std::strtol(line + 1, nullptr, 16)) & 0xFF;
    std::string ident = Field(line, 12, 6);
    int32_t country = -1;
    // Types below 0x80 name navaids, which are found by ident within the country the line gives;
    // runways and local points use only the block's airport.
    if (type < 0x80) {
        EncodeIdentDigits(ident.data());
        country = FindCountryFromIdent(line);
        if (country < 0) return GenResult::Compile(kErrCountry);
    }
    int32_t number = -1;
    switch (type & 0xF0) {
    case 0x20: {
        IntRecord b{};
        if (FindIdentInCountry("iident", &IntRecord::iident, &IntRecord::icountry, ident, country, &b)) number = b.isno;
        break;
    }
    case 0x40: {
        NdbRecord b{};
        if (FindIdentInCountry("bident", &NdbRecord::bident, &NdbRecord::bcountry, ident, country, &b)) number = b.bsno;
        break;
    }
    case 0x60: {
        VorRecord b{};
        if (FindIdentInCountry("vident", &VorRecord::vident, &VorRecord::vcountry, ident, country, &b)) number = b.vsno;
        break;
    }
    case 0xA0: {
        const int runway = std::atoi(Field(line, 9, 2).c_str());
        const char letter = std::strlen(line) > 11 ? line[11] : ' ';
        const RunwayLookup lookup = MakeRunwayLookup(runway, letter, !ident.empty() && ident[0] == 'S');
        // The reciprocal flag sits above the low byte of the stored type.
        if (lookup.reciprocal) type |= kReciprocalType;
        number = FindRunway(a.block.asno, lookup);
        break;
    }
    case 0xC0:
    case 0xE0:
        if (GenResult r = LocalWaypoint(c, s, a, type & 0xF0, ident, line, &number); !r) return r;
        break;
    // Any other high nibble, 0x00 and 0x80 among them, is refused.
    default:
        return GenResult::Compile(kErrWaypointType);
    }
    // An unfound point is reported before the slot count is checked, so only a fifth waypoint that
    // does exist fails with kErrTooManyWaypoints.
    if (number < 0) return GenResult::Compile(kErrWaypoint);
    if (a.block.waypoints >= kMaxWaypoints) return GenResult::Compile(kErrTooManyWaypoints);
    a.block.current.pwtyp[a.block.waypoints] = type;
    a.block.current.pwrecno[a.block.waypoints] = number;
    ++a.block.waypoints;
    s.recordState = 3;
    return GenResult::Ok();
}

// Deletes every record of the airport through its airport index.
template <class Record>
void DeleteAirportRecords(const char* index, int32_t Record::*airport, int32_t asno, const char* type) {
    BatchUseFile<Record>();
    dbif_index<Record>(index);
    // Each pass looks the airport key up afresh, since the record just deleted was the one found;
    // the loop ends when no record is left or the first one found belongs to another airport.
    for (;;) {
        Record buf{};
        buf.*airport = asno;
        if (!dbif_find(buf) || buf.*airport != asno) return;
        BatchDeleteRecord<Record>(type, asno);
    }
}

// Replaces the airport's approaches and local waypoints by the block's: the one unit of work of
// an airport block.
void CommitAirportBlock(CompileSession& s, AirportBlock& block) {
    ReplaceAirportApproaches(block.asno, block.locals, block.approaches);
    s.compiled += static_cast<int>(block.approaches.size());
    // Resetting sets asno to -1, so a later step commits nothing until a new airport line is read.
    block = AirportBlock();
}

bool Finish(OperationContext& c, bool complete) {
    // Changes are committed before the closing lines and the end of the session, after an error
    // too.
    CommitCompileChanges(c);
    if (complete) {
        c.AddLine("");
        c.AddLine("Compilation Complete");
        c.AddLine("");
    }
    EndCompileSession(c);
    return true;
}

}  // namespace

void ReplaceAirportApproaches(int32_t asno, const std::vector<LwptRecord>& locals,
                              const std::vector<ApprRecord>& approaches) {
    // An empty block therefore clears the airport; locals are added before the approaches whose
    // waypoint slots hold their numbers.
    DeleteAirportRecords("paptno", &ApprRecord::paptno, asno, "APPR");
    DeleteAirportRecords("laptno", &LwptRecord::laptno, asno, "LWPT");
    for (const LwptRecord& l : locals) BatchAddRecord(l, "LWPT", l.lsno);
    for (const ApprRecord& p : approaches) BatchAddRecord(p, "APPR", p.psno);
}

RunwayLookup MakeRunwayLookup(int number, char letter, bool startsWithS) {
    RunwayLookup r;
    // For 27L, 27 is above 18, so the number becomes 9 and L turns into R, giving 9 | 0x60 = 0x69
    // with reciprocal set; with an ident starting with S it becomes 0x6980 and shifted.
    int code = letter == 'R' ? 0x60 : letter == 'L' ? 0x40 : letter == 'C' ? 0x20 : 0;
    if (number > 18) {
        number -= 18;
        if (code == 0x60) code = 0x40;
        else if (code == 0x40) code = 0x60;
        r.reciprocal = true;
    }
    r.value = (number & 0x1F) | code;
    if (startsWithS) {
        r.value = r.value << 8 | 0x80;
        r.shifted = true;
    }
    return r;
}

bool RunwayMatches(int32_t stored, const RunwayLookup& lookup) {
    if (lookup.shifted) {
        // A two-ended runway: its second end in bits 8-14, or this end as the batch stores it
        // (bits 0-6, the second end's number only above them).
        const int32_t end = (lookup.value >> 8) & 0x7F;
        // For lookup 0x6980 the end is 0x69: stored 0x6980 matches by bits 8-14 and stored 0xE9 by
        // bits 0-6, and neither would match without bit 7 set.
        return (stored & 0x80) != 0 && (((stored >> 8) & 0x7F) == end || (stored & 0x7F) == end);
    }
    // Unshifted, only the low seven bits are compared, so 0x69 matches a stored 0x69 or 0xE9.
    return (stored & 0x7F) == lookup.value;
}

bool CompileApproachText(OperationContext& c) {
    CompileSession& s = Session(c);
    ApproachPart& a = Part(s);
    // Set-up runs once, on the first step, and reads the first source line ahead.
    if (c.step == 0 && !s.filesOpen) {
        s.ResetErrorReport();
        s.recordState = 0;
        s.compiled = 0;
        s.filesOpen = true;
        InitBatchSerials(c.nextSerial);
        BatchUseFile<IntRecord>();
        BatchUseFile<NdbRecord>();
        BatchUseFile<VorRecord>();
        BatchUseFile<RwyRecord>();
        BatchUseFile<ApprRecord>();
        BatchUseFile<LwptRecord>();
        ReadSourceLine(s);
    }
    // Compiles lines until the next one starts with "APT", so each step covers one airport block.
    GenResult compiled = CompileRecordLines(
        c,
        [&](char* line) {
            if (StartsWith(line, "APT")) return AirportLine(s, a, line);
            if (IsApproachLine(line)) return ApproachLine(c, s, a, line);
            if (IsWaypointLine(line)) return WaypointLine(c, s, a, line);
            return GenResult::Compile(kErrLineFormat);
        },
        [](const char* next) { return StartsWith(next, "APT"); });
    // Closes the block's last approach here; a block that ends in state 1 or 2 is incomplete.
    if (compiled && s.recordState != 0) compiled = s.Note(EndApproach(s, a));
    ++c.step;
    // On error the block gathered so far is not committed.
    if (!compiled) {
        CompileErrorText(c);
        // At the end of the input the error lines are followed by the closing lines.
        return Finish(c, s.sourceEnded);
    }
    if (a.block.asno >= 0) CommitAirportBlock(s, a.block);
    // A line remains, so returning false asks for another step.
    if (s.haveLine) return false;
    return Finish(c, true);
}
