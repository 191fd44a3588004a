/*
 * Compiles the airway text into the AWYS and AWPS files, in steps whose state sits in an
 * AirwayPart on the compile session. Reading turns each "AWY" line into an airway record with a
 * head point, and each following line into a level point or a waypoint point found by country and
 * ident. CloseAirway then gives that airway's points their serials and follow bits. Only after the
 * whole text is read without error are both files emptied and written, one airway per call. The
 * changes are then committed and the airway grid file removed.
 */
#include "gen696/CompileAirway696.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "common/IdentDigits.h"
#include "gen/api/Compile.h"
#include "gen/api/Database.h"
#include "gen/api/Model.h"
#include "gen696/CompileText696.h"
#include "gen696/EraseRecordFile696.h"
#include "gen696/Tessily696.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

constexpr const char* kExplanation =
    "Waypoint and Level lines are fixed format and compilation fails if words are not spaced correctly";

constexpr int kErrWaypointNotFound = 49;
constexpr size_t kTypeColumn = 5;
constexpr size_t kIdentColumn = 10;
constexpr size_t kNameLength = 5;
constexpr uint8_t kHeadCode = 12;
constexpr uint8_t kFollowed = 8;
constexpr uint8_t kWaypointFlags = 0x36;  // the bits a waypoint's bracketed value may set
// The largest value 18 bits can hold, as Put24 stores it and as the airway header's first-point
// field carries it.
constexpr int32_t kMaxNumber = (1 << 18) - 1;
constexpr size_t kMaxPoints = 383;        // points of one airway, its head included

struct Airway {
    AwysRecord record{};
    std::vector<AwpsRecord> points;
};

// State kept across the step calls. The text is read and checked whole into airways, and writing
// then goes one airway per call.
struct AirwayPart : CompilerPart {
    bool started = false;
    bool writing = false;
    int lineNumber = 0;
    std::vector<Airway> airways;  // the whole text, checked
    size_t written = 0;
    int32_t nextPoint = 0;        // serial of the next point over the whole file
};

AirwayPart& Part(CompileSession& s) {
    if (!s.part) s.part = std::make_unique<AirwayPart>();
    return static_cast<AirwayPart&>(*s.part);
}

// Stores the low 18 bits: two whole bytes, then bits 16-17 in the low two bits of the third byte,
// keeping its upper six. For example, 0x2ABCD gives 0xCD, 0xAB and 2.
void Put24(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>((p[2] & 0xFC) | ((v >> 16) & 3));
}
void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// The value of a hex number in square brackets at the start of a line (0 when absent).
uint32_t LeadingHex(const std::string& line) {
    // strtoul stops at the closing bracket, so "[1F]" gives 0x1F.
    return !line.empty() && line[0] == '[' ? static_cast<uint32_t>(std::strtoul(line.c_str() + 1, nullptr, 16)) : 0;
}

// Takes up to count characters from column from, cut at the first space; empty when the line is
// shorter than from.
std::string Column(const std::string& line, size_t from, size_t count) {
    if (from >= line.size()) return std::string();
    std::string text = line.substr(from, count);
    return text.erase(std::min(text.find(' '), text.size()));
}

GenResult AirwayLine(AirwayPart& a, const std::string& line) {
    std::string name;
    // The name is up to five characters from column 5, upper-cased, ending at a space or '('.
    for (size_t i = kTypeColumn; i < line.size() && name.size() < kNameLength && line[i] != ' ' && line[i] != '('; ++i) {
        name.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(line[i]))));
    }
    if (name.empty()) return GenResult::Compile(kErrLineFormat);
    // Airway numbers are the airways' positions, so their count may not pass 18 bits.
    if (a.airways.size() > static_cast<size_t>(kMaxNumber)) {
        return FieldTooLarge("airway number", static_cast<long long>(a.airways.size()), kMaxNumber);
    }
    const auto number = static_cast<int32_t>(a.airways.size());
    Airway w;
    AwysRecord& r = w.record;
    r.wsno = number;
    std::memcpy(r.wname, name.data(), name.size());
    const std::string rest = line.substr(kTypeColumn + name.size());
    // The level words are matched with case: "(low)" gives 2, "(High)" 8, anything else 6.
    r.wrec[0] = rest.find("(low)") != std::string::npos ? 2 : rest.find("(High)") != std::string::npos ? 8 : 6;
    // The name in six-bit characters, most significant bit first, over bytes 4, 3, 2, 1.
    uint32_t bits = 0;
    for (size_t i = 0; i < kNameLength; ++i) {
        const char ch = i < name.size() ? name[i] : ' ';
        // Padding spaces encode as 0. The first character lands in bits 26-31 and bits 0-1 stay
        // clear, so wrec[4] holds the first character and the top two bits of the second.
        bits |= static_cast<uint32_t>((ch - 32) & 63) << (26 - 6 * i);
    }
    for (int i = 0; i < 4; ++i) r.wrec[1 + i] = static_cast<uint8_t>(bits >> (8 * i));
    const size_t open = rest.find('[');
    // Only the first bracketed hex value after the name counts, cut to six bits.
    const uint32_t extra = open == std::string::npos ? 0 : std::strtoul(rest.c_str() + open + 1, nullptr, 16) & 0x3F;
    const auto first = static_cast<uint32_t>(a.nextPoint);
    // The point serial counter as it stands now, in 18 bits: bits 16-17 go above the six extra
    // bits of wrec[5], and the low 16 bits go in wrec[6] and wrec[7].
    r.wrec[5] = static_cast<uint8_t>((first >> 16 & 3) << 6 | extra);
    r.wrec[6] = static_cast<uint8_t>(first);
    r.wrec[7] = static_cast<uint8_t>(first >> 8);

    // Each airway's points begin with a head point of code 12 carrying the airway number.
    AwpsRecord head{};
    head.wpwno = number;
    head.wprec[0] = kHeadCode;
    Put24(head.wprec + 1, static_cast<uint32_t>(number));
    w.points.push_back(head);
    a.airways.push_back(w);
    return GenResult::Ok();
}

// Finds the waypoint of a point line: its serial number, or an error.
GenResult FindWaypoint(const std::string& line, const std::string& type, int32_t* serial) {
    // The country is found from the line as a whole. The ident is the five-character column from
    // 10, passed through EncodeIdentDigits before the lookup.
    const int32_t country = FindCountryFromIdent(line.c_str());
    if (country < 0) return GenResult::Compile(kErrCountry);
    std::string ident = Column(line, kIdentColumn, kNameLength);
    EncodeIdentDigits(ident.data());
    bool found = false;
    if (type == "INT") {
        IntRecord r{};
        found = FindIdentInCountry("iident", &IntRecord::iident, &IntRecord::icountry, ident, country, &r);
        *serial = r.isno;
    } else if (type == "NDB") {
        NdbRecord r{};
        found = FindIdentInCountry("bident", &NdbRecord::bident, &NdbRecord::bcountry, ident, country, &r);
        *serial = r.bsno;
    } else if (type == "VOR") {
        VorRecord r{};
        found = FindIdentInCountry("vident", &VorRecord::vident, &VorRecord::vcountry, ident, country, &r);
        *serial = r.vsno;
    }
    // A type other than INT, NDB or VOR finds nothing and so gives error 49, as does a blank
    // ident.
    if (!found || ident.empty()) return GenResult::Compile(kErrWaypointNotFound);
    if (*serial < 0 || *serial > kMaxNumber) {
        return FieldTooLarge("waypoint serial number", *serial, kMaxNumber);
    }
    return GenResult::Ok();
}

GenResult PointLine(AirwayPart& a, const std::string& line) {
    if (a.airways.empty()) return GenResult::Compile(kErrLineFormat);
    Airway& w = a.airways.back();
    // The count reported is the one this point would make.
    if (w.points.size() >= kMaxPoints) {
        return FieldTooLarge("airway points", static_cast<long long>(w.points.size()) + 1, kMaxPoints);
    }
    AwpsRecord p{};
    p.wpwno = w.record.wsno;
    const uint32_t hex = LeadingHex(line);
    // A blank or missing column 5 marks a level line; anything else is a waypoint line.
    if (line.size() <= kTypeColumn || line[kTypeColumn] == ' ') {
        // A level line: the level, optionally " to " and a second level.
        const std::string text = line.size() > kIdentColumn ? line.substr(kIdentColumn) : std::string();
        const size_t to = text.find(" to ");
        const int32_t lower = AirwayLevelCode696(text.substr(0, to));
        const int32_t upper = to == std::string::npos ? 0 : AirwayLevelCode696(text.substr(to + 4));
        if (lower < 0 || upper < 0) {
            return GenResult::Compile(kErrFieldValue, "A level is beyond FL1023 or 102300 feet");
        }
        // Three 16-bit words: the lower level code times 16 plus 1, the line's leading hex value,
        // and the upper code (0 without " to "). For example, "FL240 to FL450" gives 1264 * 16 + 1
        // = 20225 and 1474.
        Put16(p.wprec, static_cast<uint32_t>(lower) * 16 + 1);
        Put16(p.wprec + 2, hex & 0xFFFF);
        Put16(p.wprec + 4, static_cast<uint32_t>(upper));
    } else {
        const std::string type = line.substr(kTypeColumn, 3);
        int32_t serial = 0;
        if (GenResult r = FindWaypoint(line, type, &serial); !r) return r;
        static const char* const kTypes[3] = {"INT", "NDB", "VOR"};
        int kind = 0;
        while (type != kTypes[kind]) ++kind;
        // Kind 1-3 goes in bits 6-7 and the bracketed flags, masked to kWaypointFlags, below it.
        // Bit 3 is left for CloseAirway.
        p.wprec[0] = static_cast<uint8_t>((kind + 1) << 6 | (hex & kWaypointFlags));
        Put24(p.wprec + 1, static_cast<uint32_t>(serial));
        const size_t brace = line.rfind('{');
        if (brace != std::string::npos) {
            // The value after the last '{', cut to six bits, fills bits 2-7 of byte 3, above the
            // serial's top two bits.
            p.wprec[3] |= static_cast<uint8_t>((std::strtoul(line.c_str() + brace + 1, nullptr, 16) & 0x3F) << 2);
        }
    }
    w.points.push_back(p);
    return GenResult::Ok();
}

// Numbers the points of the airway in hand and marks each one that another follows.
void CloseAirway(AirwayPart& a) {
    if (a.airways.empty()) return;
    Airway& w = a.airways.back();
    for (size_t i = 0; i < w.points.size(); ++i) {
        AwpsRecord& p = w.points[i];
        // Serials run on over the whole file, while wpseq restarts at 0 with each airway's head.
        p.wpsno = a.nextPoint++;
        p.wpseq = static_cast<int32_t>(i);
        if (i + 1 < w.points.size()) {
            p.wprec[0] |= kFollowed;
        } else {
            p.wprec[0] &= static_cast<uint8_t>(~kFollowed);
        }
    }
}

GenResult AirwayTextLine(AirwayPart& a, const std::string& line) {
    if (!StartsWith(line.c_str(), "AWY")) return PointLine(a, line);
    // Checked before a new airway is begun, since its header stores the counter in 18 bits.
    if (a.nextPoint > kMaxNumber) return FieldTooLarge("airway point serial number", a.nextPoint, kMaxNumber);
    return AirwayLine(a, line);
}

// The grid of the airway files, made from the airways it replaces: removed once the new airways
// are committed, so that a compilation cut short before leaves it with the airways it was made of.
void RemoveGridFile(OperationContext& c) {
    std::string actual;
    const std::string path = CompileFolder(c) + "/" + kAirwayGridFile696;
    if (platform::FileExists(path, &actual) && !platform::DeleteFile(actual)) {
        platform::ShowMessage(actual + " - Cannot Unlink");
    }
}

// Writes one airway of the checked text; the first call empties both files.
void WriteAirway(AirwayPart& a) {
    // Both files are emptied only on the first call, before any airway is added.
    if (a.written == 0) {
        EraseRecordFile696(kFileAwys);
        EraseRecordFile696(kFileAwps);
    }
    if (a.written >= a.airways.size()) return;
    const Airway& w = a.airways[a.written++];
    BatchAddRecord(w.record, "AWYS", w.record.wsno);
    for (const AwpsRecord& p : w.points) BatchAddRecord(p, "AWPS", p.wpsno);
}

}  // namespace

int32_t AirwayLevelCode696(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ') ++p;
    // Flight levels 0-1023 give 1024-2047, so FL240 gives 1264; a level above FL1023 gives -1.
    if (StartsWith(p, "FL") && std::isdigit(static_cast<unsigned char>(p[2]))) {
        const long level = std::strtol(p + 2, nullptr, 10);
        return level > 1023 ? -1 : static_cast<int32_t>(level + 1024);
    }
    if (std::isdigit(static_cast<unsigned char>(*p))) {
        // Feet give whole hundreds from 0 to 1023, so 5000 gives 50. Anything under 100 gives 0,
        // the same as an unrecognized text, and anything from 102400 up gives -1.
        const long hundreds = std::strtol(p, nullptr, 10) / 100;
        return hundreds > 1023 ? -1 : static_cast<int32_t>(hundreds);
    }
    if (StartsWith(p, "See Chart")) return 2;
    if (StartsWith(p, "unknown")) return 1;
    return 0;
}

// Works one step per call, returning false while work remains. The text is first read block by
// block, each successful read closing the airway last begun; then one airway is written per call.
bool CompileAirwayText(OperationContext& c) {
    CompileSession& s = Session(c);
    AirwayPart& a = Part(s);
    // The first call clears the error report and reads the first source line before any block.
    if (!a.started) {
        a.started = true;
        s.ResetErrorReport();
        ReadSourceLine(s);
    }
    ++c.step;
    if (!a.writing) {
        bool ended = false;
        GenResult read = ReadTextBlock696(
            c, s, &a.lineNumber, "AWY", [&](const std::string& line) { return AirwayTextLine(a, line); }, &ended);
        if (read) CloseAirway(a);
        // A text that ends with no airway is refused as having no data.
        if (read && ended && a.airways.empty()) read = GenResult::Compile(kErrNoData);
        if (!s.Note(read)) return FailTextCompile696(c, kExplanation);
        // Writing starts only once the whole text has been read without error, so a bad line
        // leaves both files as they were.
        a.writing = ended;
        return false;
    }
    WriteAirway(a);
    if (a.written < a.airways.size()) return false;
    // The files are closed and the changes committed before the grid file is removed.
    dbif_close<AwysRecord>();
    dbif_close<AwpsRecord>();
    CommitCompileChanges(c);
    RemoveGridFile(c);
    return FinishTextCompile696(c);
}

void InstallCompileAirway696(GenModel& model) {
    InstallTextCompiler696(model, kModeCompileAwy, "Compile AWY Text", CompileAirwayText);
}
