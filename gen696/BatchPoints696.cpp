// Tessily's ADD handlers of point records and the dispatch of its batch lines. Fields by
// BatchLine numbering (1 the command):
//   APT: 4 country, 5 city, 6 facility, 7 latitude, 8 longitude, 9 height, 10 on attributes
//   INT: 4 country, 5 name, 6 parent, 7 latitude, 8 longitude, 9 "VRP"
//   NDB: 4 country, 5 city, 6 facility, 7 latitude, 8 longitude, 9 kHz, 10 attribute (L)
//   VOR: 4 country, 5 city, 6 facility, 7 latitude, 8 longitude, 9 MHz, 10 kind, 11 on classes
//   USR: 4 latitude, 5 longitude, 6 comment
#include <strings.h>

#include "gen/api/Batch.h"
#include "gen/api/Database.h"
#include "gen696/Batch696.h"
#include "gen696/PointRecords696.h"
#include "gen696/Tessily696.h"
#include "gen696/Words696.h"

namespace {

// afuel bits.
constexpr int32_t kFuelBrief = 1;
constexpr int32_t kFuelA = 4;
constexpr int32_t kFuelM = 8;
constexpr int32_t kFuelJ = 16;
constexpr int32_t kFuelAt = 32;
constexpr int32_t kFuelMilitary = 64;
constexpr int32_t kFuelPrivate = 128;
constexpr int32_t kFuelHeli = 256;
// autc stays 31 when no UTC word is given; kDst is added to a zone marked +DST.
constexpr int32_t kNoTimeZone = 31;
constexpr int32_t kDst = 32;
// The a221507 of a new airport, or of one whose a212025 is -1.
constexpr int32_t kNewA221507 = 0x100000;

constexpr int32_t kIntVrp = 256;
constexpr int32_t kVorWx = 4;
constexpr int32_t kVorNoRange = 3;

bool Same(const std::string& field, const char* word) { return ::strcasecmp(field.c_str(), word) == 0; }

// afuel bits and time zone of fields 10 on; false when a UTC word's hours do not fit.
bool AirportAttributes(const BatchLine& l, int32_t* fuel, int32_t* utc) {
    // Fields 10 to the last are read in order. Bits are only ever set, and a later UTC word
    // replaces an earlier zone.
    for (size_t i = 10; i <= l.count; ++i) {
        std::string word = l.Field(i);
        // Bracketed words are matched with case and must match exactly.
        if (word == "[MIL]") {
            *fuel |= kFuelMilitary;
        } else if (word == "[PRV]") {
            *fuel |= kFuelPrivate;
        } else if (word == "[HEL]") {
            *fuel |= kFuelHeli;
        } else if (!word.empty() && word[0] == '[') {
            // other bracketed texts say nothing here
        } else if (word.compare(0, 3, "UTC") == 0) {
            // The zone is 12 less the hours, plus 32 with +DST: hours read as 3 give 9, and with
            // +DST 41. It is computed in 64 bits and refused when it falls outside int32.
            const size_t dst = word.find("+DST");
            if (dst != std::string::npos) word.erase(dst);
            const int64_t zone =
                int64_t{12} - LeadingInteger(std::string_view(word).substr(3)) + (dst != std::string::npos ? kDst : 0);
            if (zone < INT32_MIN || zone > INT32_MAX) return false;
            *utc = static_cast<int32_t>(zone);
        } else {
            // Any other word sets one bit per letter it holds, matched with case. "JA" sets kFuelJ
            // and kFuelA, and a word without J, M or A sets nothing.
            if (word.find('J') != std::string::npos) *fuel |= kFuelJ;
            if (word.find('M') != std::string::npos) *fuel |= kFuelM;
            if (word.find('A') != std::string::npos) *fuel |= kFuelA;
        }
    }
    return true;
}

// The index of a word in a table, compared without case; -1 when absent.
template <size_t N>
int WordIndex(const std::string& word, const char* const (&table)[N]) {
    for (size_t i = 0; i < N; ++i) {
        if (Same(word, table[i])) return static_cast<int>(i);
    }
    return -1;
}

// The VOR class word of fields 11 on: vtr, vmag and whether a range class was given; false for
// a field that is none of them.
bool VorClasses(const BatchLine& l, int32_t* vtr, int32_t* vmag) {
    bool range = false;
    for (size_t i = 11; i <= l.count; ++i) {
        const std::string& word = l.Field(i);
        // WX sets bit 2 and does not count as a range class.
        if (Same(word, "WX")) {
            *vtr |= kVorWx;
            continue;
        }
        // A range class adds its index times 8, so a kind of 1 with range index 2 and WX gives 32
        // | 16 | 4 = 52. Two range words OR their codes together.
        const int r = WordIndex(word, kVorRanges696);
        if (r >= 0) {
            *vtr |= r * 8;
            range = true;
        } else if (word.size() >= 5 && word[0] == '[' && word[4] == ']') {
            *vmag = LeadingInteger(std::string_view(word).substr(1, 3));
        } else {
            // A word that is neither WX, a range class nor of the "[nnn]" form (vmag from its
            // three inner characters) refuses the line.
            return false;
        }
    }
    // Without a range class, the range code is 3, so vtr gains 24.
    if (!range) *vtr |= kVorNoRange * 8;
    return true;
}

}  // namespace

int BatchAddApt696(BatchContext& c) {
    // Runs as the line check on throwaway values, so a UTC value that overflows refuses the line.
    // The writer below can then ignore AirportAttributes' result.
    const auto zoneFits = [&c] {
        int32_t fuel = 0, utc = 0;
        return AirportAttributes(c.line, &fuel, &utc) ? 0 : RefuseLine(c, kBatchErrFc, "a UTC offset does not fit");
    };
    return AddPointRecord(c, PointAddRules{4, 9}, kAptPointMembers, NoPointFieldCheck, zoneFits,
                          [&c](AptRecord& rec, const PointFields& p, bool found) {
                              const BatchLine& l = c.line;
                              rec.aheight = LeadingInteger(l.Field(9));
                              // kFuelBrief is set on a new airport and kept from a found one. All
                              // other fuel bits and the zone are rebuilt from the line.
                              int32_t fuel = (p.at ? kFuelAt : 0) | (found ? rec.afuel & kFuelBrief : kFuelBrief);
                              int32_t utc = kNoTimeZone;
                              (void)AirportAttributes(l, &fuel, &utc);   // checked before
                              rec.afuel = fuel;
                              rec.autc = utc;
                              if (!found || rec.a212025 == -1) {
                                  rec.a212025 = 0;
                                  rec.a221507 = kNewA221507;
                              }
                          });
}

int BatchAddInt696(BatchContext& c) {
    const BatchLine& l = c.line;
    return AddPointRecord(c, PointAddRules{5, 8, 9}, kIntPointMembers, NoPointFieldCheck, NoPointFieldCheck,
                          [&l](IntRecord& rec, const PointFields&, bool found) {
                              // icompat is zeroed only on a new record. iflags is zeroed when new
                              // or -1, and its VRP bit is then rebuilt: it is set only when the
                              // line has exactly nine fields and field 9 is exactly "VRP".
                              if (!found) rec.icompat = 0;
                              if (!found || rec.iflags == -1) rec.iflags = 0;
                              rec.iflags &= ~kIntVrp;
                              if (l.count == 9 && l.Field(9) == "VRP") rec.iflags |= kIntVrp;
                          });
}

int BatchAddNdb696(BatchContext& c) {
    const BatchLine& l = c.line;
    int32_t freq = 0;
    return AddPointRecord(
        c, PointAddRules{4, 9}, kNdbPointMembers, NoPointFieldCheck,
        [&] { return ScaledDecimal(l.Field(9), 10, &freq) ? 0 : kBatchErrFrq; },
        [&](NdbRecord& rec, const PointFields& p, bool found) {
            // freq is the check lambda's value of field 9, in tenths.
            rec.bfreq = freq;
            // A locator is any field 10 starting with "L". bcompat bit 0 comes from p.at and bit 2
            // from the locator, and bflags bits 6 and 8 are always cleared.
            const bool locator = l.count > 9 && l.Field(10).compare(0, 1, "L") == 0;
            rec.bcompat = (p.at ? 1 : 0) | (locator ? 4 : 0);
            if (!found || rec.bflags == -1) rec.bflags = 0;
            rec.bflags &= ~(64 | 256);
        });
}

int BatchAddVor696(BatchContext& c) {
    const BatchLine& l = c.line;
    int32_t freq = 0;
    int32_t vtr = 0;
    int32_t vmag = 0;
    const auto fields = [&]() -> int {
        if (!ScaledDecimal(l.Field(9), 100, &freq)) return kBatchErrFrq;
        const int kind = WordIndex(l.Field(10), kVorKinds696);
        if (kind < 0) return kBatchErrDme;
        // The kind index sits from bit 5 of vtr, with the range code at bit 3 and WX at bit 2. A
        // kind word, frequency or class word that fails gives kBatchErrFrq or kBatchErrDme before
        // any record is touched.
        vtr = kind * 32;
        return VorClasses(l, &vtr, &vmag) ? 0 : kBatchErrDme;
    };
    return AddPointRecord(c, PointAddRules{4, 10}, kVorPointMembers, NoPointFieldCheck, fields,
                          [&](VorRecord& rec, const PointFields& p, bool found) {
                              rec.vfreq = freq;
                              // A new record, or one whose v221817 is -1, starts with vdme and
                              // v221817 at zero before VorDme696 recomputes vdme from vtr and
                              // p.at.
                              if (!found || rec.v221817 == -1) {
                                  rec.vdme = 0;
                                  rec.v221817 = 0;
                              }
                              rec.vtr = vtr;
                              rec.vmag = vmag;
                              rec.vdme = VorDme696(rec.vdme, vtr, p.at);
                          });
}

int BatchAddUsr696(BatchContext& c) {
    // Field 3 longer than six characters is refused before the framework's USR handler runs.
    if (c.line.Field(3).size() > 6) return kBatchErrF3;
    return BatchAddUsr(c);
}

int BatchAddUpdate696(BatchContext& c) {
    switch (c.line.type) {
    case kBatchApt: return BatchAddApt696(c);
    case kBatchInt: return BatchAddInt696(c);
    case kBatchNdb: return BatchAddNdb696(c);
    case kBatchVor: return BatchAddVor696(c);
    case kBatchRwy: return BatchAddRwy696(c);
    case kBatchFrq: return BatchAddFrq696(c);
    case kBatchUsr: return BatchAddUsr696(c);
    default: return kBatchErrF2;
    }
}

int BatchDelete696(BatchContext& c) {
    const BatchType type = c.line.type;
    // Relies on the batch types from APT to USR being numbered contiguously.
    if (type < kBatchApt || type > kBatchUsr) return kBatchErrF2;
    // Every type except USR needs the line's country.
    if (type != kBatchUsr && c.csno < 0) return kBatchErrCid;
    if (type <= kBatchVor) {
        DelNames names;
        // Only the error matters here; the names read are dropped when none is found.
        if (int r = ReadDelNames(c, &names)) return r;
    }
    // Tessily's frequencies have types the framework's table lacks.
    return type == kBatchFrq ? BatchDelFrq696(c) : DefaultBatchHandlers().del[type](c);
}

const BatchHandlerTable& BatchHandlers696() {
    // Built on the first call. Every type from APT to USR gets the same two dispatchers, which
    // choose the handler by the line's type.
    static const BatchHandlerTable table = [] {
        BatchHandlerTable t;
        for (int type = kBatchApt; type <= kBatchUsr; ++type) {
            t.add[type] = BatchAddUpdate696;
            t.del[type] = BatchDelete696;
        }
        t.resultTexts = BatchResultTexts696();
        return t;
    }();
    return table;
}
