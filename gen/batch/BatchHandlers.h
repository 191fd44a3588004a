// The ADD and DEL handlers of the batch update, one pair per record type, and what they share.
// A handler checks the whole line first and writes only when it succeeds, so a line that fails
// changes nothing; each returns a batch result code (BatchLine.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "gen/batch/BatchDatabase.h"
#include "gen/batch/BatchFields.h"
#include "gen/batch/BatchLine.h"
#include "gen/shell/CGenDBOpen.h"
#include "gen/batch/BatchSession.h"

// What a handler works on.
struct BatchContext {
    const BatchLine& line;          // ident (field 3) already in its stored form
    int32_t* next;                  // next serial numbers by file number
    BatchSession& session;          // what the run has looked up so far
    int32_t csno = -1;              // the country of field 4 (-1 when unknown or not looked up)
    int32_t now = 0;                // seconds since 1989-12-31 00:00 UTC
    std::string reason;             // why the line was refused, when its code does not say
};

using BatchHandler = int (*)(BatchContext&);

int BatchAddApt(BatchContext& c);
int BatchAddInt(BatchContext& c);
int BatchAddNdb(BatchContext& c);
int BatchAddVor(BatchContext& c);
int BatchAddRwy(BatchContext& c);
int BatchAddFrq(BatchContext& c);
// The same for a family whose restriction text has no "UNK20 " keyword (when false).
int BatchAddFrq(BatchContext& c, bool unk20Keyword);
int BatchAddUsr(BatchContext& c);

int BatchDelApt(BatchContext& c);
int BatchDelInt(BatchContext& c);
int BatchDelNdb(BatchContext& c);
int BatchDelVor(BatchContext& c);
int BatchDelRwy(BatchContext& c);
int BatchDelFrq(BatchContext& c);
int BatchDelUsr(BatchContext& c);

// ---- Shared pieces ----------------------------------------------------------------------------

// A name field resolved: its text (BatchNameText form) and its number, kNameUnset, or
// kNameAbsent while it is still to be added.
struct BatchName {
    std::string text;
    int32_t number = 0;
};
BatchName ResolveBatchName(BatchSession& session, std::string_view field);

// The fields every point record carries: position, country, and (APT, NDB, VOR) the city with
// its '@' mark and the facility.
struct PointFields {
    int32_t lat = 0;
    int32_t lon = 0;
    bool at = false;
    BatchName city;
    BatchName facility;
};
// Reads the position at fields latField and latField + 1 (kBatchErrLat, kBatchErrLng) and, with
// names, the city (field 5) and facility (field 6); then checks that an unknown country can be
// added (kBatchErrCsp). 0 when the line can be written.
int ReadPointFields(BatchContext& c, size_t latField, bool names, PointFields* out);
// Adds the unknown country (c.csno is then set) and the unknown names of the point.
void CommitPointFields(BatchContext& c, PointFields& p);

// The DEL checks of APT, NDB and VOR: a known country (kBatchErrCid), a known city
// (kBatchErrCty) and facility (kBatchErrFac) when the line names them; 0 when they pass.
struct DelNames {
    bool hasCity = false;
    bool hasFacility = false;
    int32_t city = 0;
    int32_t facility = 0;
    // True when the record's names match the line's (the city may stand for the facility of a
    // record that has no city).
    bool Match(int32_t recordCity, int32_t recordFacility) const;
};
int ReadDelNames(BatchContext& c, DelNames* out);

// The airport of a RWY or FRQ line of that kind (field 3 in the country of field 4), after the
// airport ident's length and the line's field count are checked: 0, kBatchErrF3, kBatchErrFc,
// kBatchErrCid or kBatchAbs.
int FindLineAirport(BatchContext& c, BatchType kind, bool fieldCountFits, AptRecord* apt);
// Refuses the line with `code` and the reason the listing shows below it.
int RefuseLine(BatchContext& c, int code, std::string reason);
// 0 when an image can hold one more runway (kBatchRwy) or frequency (kBatchFrq) of the airport;
// otherwise the line is refused with kBatchErrRwy or kBatchErrFrq.
int RoomForAnother(BatchContext& c, BatchType kind, int32_t asno);
// Clears the airport's "no runway or frequency yet" mark (afuel bit 0) and writes the airport
// when the mark was set.
void ClearBriefMark(BatchContext& c, AptRecord& apt);

// Finds the airport's runway with this designator code; the current runway record is then the
// one found. With `takePlaceholder` a line with a designator may also take the airport's runway
// without one (the placeholder a new airport's first runway fills), when no runway has its
// designator; a line without a designator takes only a runway without one.
bool FindRunway(int32_t asno, int32_t code, bool takePlaceholder, RwyRecord* out);

// What a family's ADD of a runway keeps of the shared flow (AddRunwayRecord): its surface and
// lighting words, its designator's 'T' letter, whether a designated runway may fill the
// airport's placeholder (FindRunway), the picture kind of a runway the line adds, how the line's
// values go into the record and what is written of the airport after the runway.
struct RunwayAddRules {
    const RunwayFieldRules& fields;
    bool trueLetter = false;
    bool takePlaceholder = true;
    int32_t newPictureKind = 0;
    // Surface and lighting (rsl) and the picture values of the line.
    void (*picture)(const RunwayFields& f, RwyRecord& rec);
    // After the runway is written: what the family writes of the airport.
    void (*airport)(BatchContext& c, AptRecord& apt, const RunwayFields& f);
};
// The ADD of a runway as every family runs it: the line's airport (FindLineAirport), the
// designator (kBatchErrRwy) and the other fields (ParseRunwayFields); a check that fails returns
// its code and nothing is written. Then the runway it amends or adds takes length, width,
// designator, the family's picture values and the "<X-Y>" marker, is written (kBatchModified,
// kBatchDone), and the family's airport hook runs.
int AddRunwayRecord(BatchContext& c, const RunwayAddRules& rules);

// The stored form of an ident field in a record's 8-byte ident.
void CopyIdent(char (&field)[8], std::string_view ident);

// Amends the found record, or adds it with the file's next serial: kBatchModified or kBatchDone.
template <class Record>
int WriteBatchRecord(BatchContext& c, bool found, int32_t Record::*serial, int fileNumber, const char* type,
                     Record* rec) {
    if (found) {
        BatchUpdateRecord(*rec, type, rec->*serial);
        return kBatchModified;
    }
    rec->*serial = TakeSerial(c.next, fileNumber);
    BatchAddRecord(*rec, type, rec->*serial);
    return kBatchDone;
}

// Where a point record keeps what every point line gives (an intersection's name and parent
// take the places of a point's city and facility).
template <class Record>
struct PointMembers {
    char (Record::*ident)[8];
    int32_t Record::*lat;
    int32_t Record::*lon;
    int32_t Record::*country;
    int32_t Record::*city;
    int32_t Record::*facility;
    int32_t Record::*serial;
    int fileNumber;
    const char* type;
};
inline constexpr PointMembers<AptRecord> kAptPointMembers{
    &AptRecord::aident, &AptRecord::alat,  &AptRecord::along, &AptRecord::acountry,
    &AptRecord::acity,  &AptRecord::afacil, &AptRecord::asno, kFileApts, "APT"};
inline constexpr PointMembers<IntRecord> kIntPointMembers{
    &IntRecord::iident, &IntRecord::ilat,    &IntRecord::ilong, &IntRecord::icountry,
    &IntRecord::iname,  &IntRecord::iparent, &IntRecord::isno,  kFileInts, "INT"};
inline constexpr PointMembers<NdbRecord> kNdbPointMembers{
    &NdbRecord::bident, &NdbRecord::blat,   &NdbRecord::blong, &NdbRecord::bcountry,
    &NdbRecord::bcity,  &NdbRecord::bfacil, &NdbRecord::bsno,  kFileNdbs, "NDB"};
inline constexpr PointMembers<VorRecord> kVorPointMembers{
    &VorRecord::vident, &VorRecord::vlat,   &VorRecord::vlong, &VorRecord::vcountry,
    &VorRecord::vcity,  &VorRecord::vfacil, &VorRecord::vsno,  kFileVors, "VOR"};

// The record an ADD line of a point amends: by ident within the line's country; false when the
// line adds one. An airport line first clears the session's current airport.
bool FindLinePoint(BatchContext& c, AptRecord* out);
bool FindLinePoint(BatchContext& c, IntRecord* out);
bool FindLinePoint(BatchContext& c, NdbRecord* out);
bool FindLinePoint(BatchContext& c, VorRecord* out);

// What a family's ADD of a point record type keeps of the shared flow (AddPointRecord): the
// longest ident, the field counts it takes, where the position stands and whether fields 5 and
// 6 are names.
struct PointAddRules {
    size_t identLimit = 0;
    size_t fewestFields = 0;
    size_t mostFields = SIZE_MAX;
    size_t latField = 7;
    bool names = true;
};
// A check of a family's own fields that has nothing to check.
inline int NoPointFieldCheck() { return 0; }

// The ADD of a point record as every family runs it: ident length (kBatchErrF3), field count
// (kBatchErrFc), the record it amends, `before` (the family's fields read ahead of the
// position), the position and names (ReadPointFields), `after` (the family's fields read after
// them); a check that fails returns its code and nothing is written. Then the country and names
// are committed, the shared members filled, `fill(rec, point, found)` puts in the family's
// fields and the record is amended or added (kBatchModified, kBatchDone). An airport becomes the
// session's current one.
template <class Record, class Before, class After, class Fill>
int AddPointRecord(BatchContext& c, const PointAddRules& rules, const PointMembers<Record>& m, const Before& before,
                   const After& after, const Fill& fill) {
    const BatchLine& l = c.line;
    if (l.Field(3).size() > rules.identLimit) return kBatchErrF3;
    if (l.count < rules.fewestFields || l.count > rules.mostFields) return kBatchErrFc;
    Record rec{};
    const bool found = FindLinePoint(c, &rec);
    if (int r = before()) return r;
    PointFields p;
    if (int r = ReadPointFields(c, rules.latField, rules.names, &p)) return r;
    if (int r = after()) return r;

    CommitPointFields(c, p);
    CopyIdent(rec.*m.ident, l.Field(3));
    rec.*m.lat = p.lat;
    rec.*m.lon = p.lon;
    rec.*m.country = c.csno;
    if (rules.names) {
        rec.*m.city = p.city.number;
        rec.*m.facility = p.facility.number;
    }
    fill(rec, p, found);
    const int result = WriteBatchRecord(c, found, m.serial, m.fileNumber, m.type, &rec);
    if constexpr (std::is_same_v<Record, AptRecord>) {
        c.session.NoteAirport(rec);
        c.session.SetCurrentAirport(rec.asno);
    }
    return result;
}

// The airport's frequency that `matches`; the current FREQ record is then the one found.
template <class Matches>
bool FindAirportFrequency(int32_t asno, const Matches& matches, FreqRecord* out) {
    BatchUseFile<FreqRecord>();
    dbif_index<FreqRecord>("faptno");
    FreqRecord buf{};
    buf.faptno = asno;
    for (bool more = dbif_find(buf); more && buf.faptno == asno; more = dbif_next(buf)) {
        if (matches(buf)) {
            *out = buf;
            return true;
        }
    }
    return false;
}
// Deletes the current FREQ record and its restriction chain: kBatchDone.
int DeleteFrequency(const FreqRecord& rec);
// The DEL of a frequency as every family runs it: the line's airport (FindLineAirport), then
// `find(apt, &rec)` reads the family's frequency fields and finds the record (0, or
// kBatchErrFrq, kBatchAbs), which goes with its restriction chain.
template <class Find>
int DeleteLineFrequency(BatchContext& c, const Find& find) {
    AptRecord apt{};
    if (int r = FindLineAirport(c, kBatchFrq, c.line.count >= 6, &apt)) return r;
    FreqRecord rec{};
    if (int r = find(apt, &rec)) return r;
    return DeleteFrequency(rec);
}
