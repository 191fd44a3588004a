// Batch RWY lines: 3 the airport's ident, 4 country, 5 length (and 'X' width), 6 designator,
// 7 surface, 8 lighting, 9 picture field; in the 13-field form 9 the flag word and 10-13 the
// positions of the two runway ends.
#include "common/RunwayDesignator.h"
#include "gen/batch/BatchDatabase.h"
#include "gen/batch/BatchFields.h"
#include "gen/batch/BatchHandlers.h"

namespace {

constexpr int32_t kPictureKindBase = static_cast<int32_t>(0xF0000000u);
constexpr int32_t kRslPicture = 64;
constexpr int32_t kOtherEndBits = 0xFF00 | kRunwayOtherEndGiven;

// A designator word with an other end that is the first end's reciprocal ("16L-34R", stored with
// its other end because the letters differ) in the form of the first end alone ("16L").
int32_t FirstEndForm(int32_t rw) {
    if ((rw & kRunwayOtherEndGiven) && ((rw >> 8) & 0xFF) == (rw & 31)) return rw & ~kOtherEndBits;
    return rw;
}

}  // namespace

bool FindRunway(int32_t asno, int32_t code, bool takePlaceholder, RwyRecord* out) {
    BatchUseFile<RwyRecord>();
    dbif_index<RwyRecord>("raptno");
    RwyRecord buf{};
    buf.raptno = asno;
    if (!dbif_find(buf)) return false;
    // An exact match first; then the same runway written with or without its reciprocal end
    // (a dump writes "16L" for a runway stored as "16L-34R"); then a placeholder.
    int32_t sameEnds = -1;
    int32_t placeholder = -1;
    do {
        if (buf.raptno != asno) break;
        if (buf.rw == code) {
            *out = buf;
            return true;
        }
        if (sameEnds < 0 && FirstEndForm(buf.rw) == FirstEndForm(code)) sameEnds = buf.rsno;
        if (takePlaceholder && code != 0 && buf.rw == 0 && placeholder < 0) placeholder = buf.rsno;
    } while (dbif_next(buf));
    if (sameEnds >= 0) placeholder = sameEnds;
    if (placeholder < 0) return false;
    dbif_index<RwyRecord>("rsno");
    buf = RwyRecord{};
    buf.rsno = placeholder;
    if (!dbif_find(buf)) return false;
    *out = buf;
    return true;
}

int AddRunwayRecord(BatchContext& c, const RunwayAddRules& rules) {
    const BatchLine& l = c.line;
    AptRecord apt{};
    if (int r = FindLineAirport(c, kBatchRwy, l.count == 9 || l.count == 13, &apt)) return r;
    int32_t code = 0;
    if (ParseRunwayDesignator(l.Field(6), &code, rules.trueLetter) != 0) return kBatchErrRwy;
    RunwayFields f;
    if (int r = ParseRunwayFields(l, apt.alat, apt.along, rules.fields, &f)) return r;
    RwyRecord rec{};
    const bool found = FindRunway(apt.asno, code, rules.takePlaceholder, &rec);
    if (int r = found ? 0 : RoomForAnother(c, kBatchRwy, apt.asno)) return r;

    if (!found) {
        rec.rflags = -1;
        rec.rpicfl = rules.newPictureKind;
    }
    rec.raptno = apt.asno;
    rec.rlen = f.length;
    rec.rwidth = f.width;
    // A runway found under the other form of its designator keeps the form it has.
    if (!found || FirstEndForm(rec.rw) != FirstEndForm(code)) rec.rw = code;
    rules.picture(f, rec);
    if (f.hasMarker) rec.rpicfl = (rec.rpicfl & ~3) | f.marker;
    const int result = WriteBatchRecord(c, found, &RwyRecord::rsno, kFileRwy3, "RWY", &rec);
    rules.airport(c, apt, f);
    return result;
}

int BatchAddRwy(BatchContext& c) {
    // A line without a picture keeps the record's, and its mark in rsl.
    static const RunwayAddRules rules{
        DefaultRunwayFieldRules(), false, true, kPictureKindBase,
        [](const RunwayFields& f, RwyRecord& rec) {
            rec.rsl = f.rsl;
            if (f.picture == RunwayFields::Picture::None) {
                if (rec.rpic != 0) rec.rsl |= kRslPicture;
                return;
            }
            rec.rflags = f.rflags;
            rec.rpicst = f.rpicst;
            rec.rpic = f.rpic;
            rec.rnpic = f.rnpic;
            rec.rnpic2 = f.rnpic2;
        },
        [](BatchContext& c, AptRecord& apt, const RunwayFields&) { ClearBriefMark(c, apt); }};
    return AddRunwayRecord(c, rules);
}

int BatchDelRwy(BatchContext& c) {
    const BatchLine& l = c.line;
    AptRecord apt{};
    if (int r = FindLineAirport(c, kBatchRwy, l.count >= 6, &apt)) return r;
    int32_t code = 0;
    if (ParseRunwayDesignator(l.Field(6), &code) != 0) return kBatchErrRwy;
    RwyRecord rec{};
    if (!FindRunway(apt.asno, code, false, &rec)) return kBatchAbs;
    BatchDeleteRecord<RwyRecord>("RWY", rec.rsno);
    return kBatchDone;
}
