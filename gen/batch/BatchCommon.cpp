// The pieces that several batch handlers share.
#include <algorithm>

#include "common/CLocale.h"
#include "gen/batch/BatchDatabase.h"
#include "gen/batch/BatchFields.h"
#include "gen/batch/BatchHandlers.h"
#include "gen/image/AirportDetail.h"

namespace {

// The city field without its '@' marks.
std::string CityText(std::string_view field, bool* at) {
    // Strips every '@' and reports through `at` whether any was present; for example "@PARIS"
    // gives "PARIS" with at true.
    std::string text(field);
    const size_t before = text.size();
    text.erase(std::remove(text.begin(), text.end(), '@'), text.end());
    if (at) *at = text.size() != before;
    return text;
}

// Adds a NAME record only for a name the session did not know (kNameAbsent); known and unset names
// keep their number. The session notes the new number so later lines reuse it.
void CommitName(BatchContext& c, BatchName& name) {
    if (name.number != kNameAbsent) return;
    name.number = AddNameRecord(c.next, name.text);
    c.session.NoteName(name.text, name.number);
}

// The airport's records in a child file (by its airport index), counted up to `limit`.
template <class Record>
size_t CountAirportRecords(const char* index, int32_t Record::*airport, int32_t asno, size_t limit) {
    // Counting stops at `limit`, and the loop also ends once the index moves past the airport's
    // records.
    BatchUseFile<Record>();
    dbif_index<Record>(index);
    Record buf{};
    buf.*airport = asno;
    size_t n = 0;
    for (bool more = dbif_find(buf); more && buf.*airport == asno && n < limit; more = dbif_next(buf)) ++n;
    return n;
}

}  // namespace

int RefuseLine(BatchContext& c, int code, std::string reason) {
    c.reason = std::move(reason);
    return code;
}

// Returns 0 while the airport has fewer than the limit; otherwise it sets the reason and returns
// the runway or frequency error. Every kind other than kBatchRwy is counted as frequencies.
int RoomForAnother(BatchContext& c, BatchType kind, int32_t asno) {
    const bool runway = kind == kBatchRwy;
    const size_t limit = runway ? kMaxDetailRunways : kMaxDetailFrequencies;
    const size_t count = runway ? CountAirportRecords("raptno", &RwyRecord::raptno, asno, limit)
                                : CountAirportRecords("faptno", &FreqRecord::faptno, asno, limit);
    if (count < limit) return 0;
    return RefuseLine(c, runway ? kBatchErrRwy : kBatchErrFrq,
                      StringFormatC("an image holds at most %zu %s of an airport", limit,
                                    runway ? "runways" : "frequencies"));
}

void CopyIdent(char (&field)[8], std::string_view ident) {
    // All 8 bytes are zeroed and at most 7 copied, so the last byte is always NUL; "ABCDEFGHI"
    // becomes "ABCDEFG".
    std::fill(std::begin(field), std::end(field), '\0');
    std::copy_n(ident.begin(), std::min<size_t>(ident.size(), 7), field);
}

BatchName ResolveBatchName(BatchSession& session, std::string_view field) {
    BatchName name;
    // Unset names keep their raw text with kNameUnset; other names are normalized by BatchNameText
    // and looked up.
    if (IsUnsetName(field)) {
        name.text = std::string(field);
        name.number = kNameUnset;
        return name;
    }
    name.text = BatchNameText(field);
    name.number = session.NameOf(name.text);
    return name;
}

int ReadPointFields(BatchContext& c, size_t latField, bool names, PointFields* out) {
    const BatchLine& l = c.line;
    PointFields p;
    // Both coordinates are parsed before anything else, and nothing is written to the database
    // here; *out is set only on success.
    if (int r = ParseBatchPosition(l.Field(latField), &p.lat, false, l.type)) return r;
    if (int r = ParseBatchPosition(l.Field(latField + 1), &p.lon, true, l.type)) return r;
    if (c.csno < 0 && !CanAddCountry(l.Field(4))) return kBatchErrCsp;
    if (names) {
        p.city = ResolveBatchName(c.session, CityText(l.Field(5), &p.at));
        // A facility named like its city takes the city's name.
        const std::string& facility = l.Field(6);
        // The facility is compared in the same form ResolveBatchName would give it, so that it can
        // share the city's entry.
        const bool sameAsCity = (IsUnsetName(facility) ? facility : BatchNameText(facility)) == p.city.text;
        p.facility = sameAsCity ? p.city : ResolveBatchName(c.session, facility);
    }
    *out = std::move(p);
    return 0;
}

// Takes the fields from a successful ReadPointFields. It adds the country first, then the names; a
// facility equal to its city takes the city's number, so no second NAME record is added.
void CommitPointFields(BatchContext& c, PointFields& p) {
    if (c.csno < 0) {
        c.csno = AddCountryRecord(c.next, c.line.Field(4));
        c.session.NoteCountry(c.line.Field(4), c.csno);
    }
    CommitName(c, p.city);
    if (p.facility.text == p.city.text) {
        p.facility.number = p.city.number;
    } else {
        CommitName(c, p.facility);
    }
}

bool DelNames::Match(int32_t recordCity, int32_t recordFacility) const {
    // A given city matches the record's city or, when the record has no city (negative), its
    // facility. A field that was not given matches anything.
    if (hasCity && city != recordCity && !(recordCity < 0 && city == recordFacility)) return false;
    if (hasFacility && facility != recordFacility) return false;
    return true;
}

// Fields 5 and 6 are optional, but each one present must name a known name. On any error *out is
// left untouched.
int ReadDelNames(BatchContext& c, DelNames* out) {
    const BatchLine& l = c.line;
    if (c.csno < 0) return kBatchErrCid;
    DelNames n;
    if (l.count >= 5) {
        n.hasCity = true;
        n.city = c.session.NameOf(BatchNameText(CityText(l.Field(5), nullptr)));
        if (n.city == kNameAbsent) return kBatchErrCty;
    }
    if (l.count >= 6) {
        n.hasFacility = true;
        n.facility = c.session.NameOf(BatchNameText(l.Field(6)));
        if (n.facility == kNameAbsent) return kBatchErrFac;
    }
    *out = n;
    return 0;
}

// Checks the ident length, field count, country and airport in that order, and returns the first
// error or 0.
int FindLineAirport(BatchContext& c, BatchType kind, bool fieldCountFits, AptRecord* apt) {
    if (c.line.Field(3).size() > BatchIdentLimit(kind)) return kBatchErrF3;
    if (!fieldCountFits) return kBatchErrFc;
    if (c.csno < 0) return kBatchErrCid;
    if (!c.session.Airport(c.line.Field(3), c.csno, apt)) return kBatchAbs;
    return 0;
}

void ClearBriefMark(BatchContext& c, AptRecord& apt) {
    // The low afuel bit marks an airport added in brief by the batch; airports without it are left
    // alone.
    if ((apt.afuel & 1) == 0) return;
    // The write needs the airport as the file's current record.
    if (c.session.CurrentAirport() != apt.asno && !FindAirport(c.line.Field(3), c.csno, &apt)) return;
    apt.afuel &= ~1;
    BatchUpdateRecord(apt, "APT", apt.asno);
    c.session.NoteAirport(apt);
    c.session.SetCurrentAirport(apt.asno);
}

bool FindLinePoint(BatchContext& c, AptRecord* out) {
    c.session.SetCurrentAirport(-1);
    return FindAirport(c.line.Field(3), c.csno, out);
}

bool FindLinePoint(BatchContext& c, IntRecord* out) {
    // Needs a known country; FindIntOfCountry returns 0 when it finds the point.
    return c.csno >= 0 && FindIntOfCountry(c.line.Field(3), c.csno, out) == 0;
}

bool FindLinePoint(BatchContext& c, NdbRecord* out) {
    return FindIdentInCountry("bident", &NdbRecord::bident, &NdbRecord::bcountry, c.line.Field(3), c.csno, out);
}

bool FindLinePoint(BatchContext& c, VorRecord* out) {
    return FindIdentInCountry("vident", &VorRecord::vident, &VorRecord::vcountry, c.line.Field(3), c.csno, out);
}

int DeleteFrequency(const FreqRecord& rec) {
    // A zero frsno means there is no chain; the chain goes before the frequency that names it.
    if (rec.frsno != 0) DeleteRestrictionChain(rec.frsno);
    BatchDeleteRecord<FreqRecord>("FRQ", rec.fsno);
    return kBatchDone;
}
