// Batch INT, NDB and VOR lines.
//   INT: 4 country, 5 latitude, 6 longitude
//   NDB: 4 country, 5 city, 6 facility, 7 latitude, 8 longitude, 9 kHz, 10 attribute (L)
//   VOR: 4 country, 5 city, 6 facility, 7 latitude, 8 longitude, 9 MHz, 10 on class words
#include "gen/batch/BatchDatabase.h"
#include "gen/batch/BatchFields.h"
#include "gen/batch/BatchHandlers.h"
#include "gen/image/FieldCoding.h"

namespace {

// One word a VOR line may give from field 10 on, the bits it adds to the class, and whether it
// names a range class.
struct ClassWord {
    const char* word;
    int32_t bits;
    bool range;  // HIGH, LOW, TERM
};
// Words must match exactly, case included. VOR adds nothing, and LOW adds no bits but still counts
// as a range class.
const ClassWord kClassWords[] = {
    {"VOR", 0, false},         {"DME", 0x2004, false},   {"VORDME", 0x4, false},
    {"TACAN", 0xA000, false},  {"VORTAC", 0x8000, false}, {"WX", 0x4000, false},
    {"HIGH", 0x100, true},     {"LOW", 0, true},          {"TERM", 0x200, true},
};
// Added when no word is HIGH, LOW or TERM, and also when the line has fewer than 10 fields.
constexpr int32_t kNoRangeClass = 0x300;

// The class bits of fields 10 on; false for a word that is not a class word.
bool ClassBits(const BatchLine& l, int32_t* bits) {
    int32_t v = 0;
    bool range = false;
    // Every field from 10 through l.count is read. For "VORTAC HIGH" v is 0x8000|0x100 = 0x8100
    // and a range was given, so the bits are 0x8100. "DME" alone gives 0x2004|0x300 = 0x2304.
    for (size_t i = 10; i <= l.count; ++i) {
        const ClassWord* match = nullptr;
        for (const ClassWord& w : kClassWords) {
            if (l.Field(i) == w.word) match = &w;
        }
        // One unknown word fails the whole class; BatchAddVor reports that as kBatchErrDme.
        if (!match) return false;
        v |= match->bits;
        range = range || match->range;
    }
    *bits = range ? v : v | kNoRangeClass;
    return true;
}

// DEL of an NDB or VOR: by ident within the country, the names as the line gives them.
template <class Record>
int DelPoint(BatchContext& c, const char* index, char (Record::*ident)[8], int32_t Record::*country,
             int32_t Record::*city, int32_t Record::*facility, int32_t Record::*serial, const char* type) {
    const BatchLine& l = c.line;
    // An ident too long for the type is refused before the field count is checked.
    if (l.Field(3).size() > BatchIdentLimit(l.type)) return kBatchErrF3;
    if (l.count < 4) return kBatchErrFc;
    DelNames names;
    if (int r = ReadDelNames(c, &names)) return r;
    Record rec{};
    // The ident is searched only within the line's country; no such record is ABS.
    if (!FindIdentInCountry(index, ident, country, l.Field(3), c.csno, &rec)) return kBatchAbs;
    // A record whose city or facility differs from the line's names is left alone and the line is
    // refused.
    if (!names.Match(rec.*city, rec.*facility)) return kBatchErrNu;
    BatchDeleteRecord<Record>(type, rec.*serial);
    return kBatchDone;
}

}  // namespace

int BatchAddInt(BatchContext& c) {
    const PointAddRules rules{BatchIdentLimit(kBatchInt), 6, 6, 5, false};
    return AddPointRecord(c, rules, kIntPointMembers, NoPointFieldCheck, NoPointFieldCheck,
                          [](IntRecord& rec, const PointFields&, bool found) {
                              // A found INT keeps its iname, iparent, iflags and icompat; only a
                              // new one gets these starting values.
                              if (found) return;
                              rec.iname = -1;
                              rec.iparent = -1;
                              rec.iflags = -1;
                              rec.icompat = 0;
                          });
}

int BatchDelInt(BatchContext& c) {
    const BatchLine& l = c.line;
    if (l.Field(3).size() > BatchIdentLimit(kBatchInt)) return kBatchErrF3;
    if (l.count < 4) return kBatchErrFc;
    // Unlike an NDB or VOR delete, an unknown country is refused here and no names are compared.
    if (c.csno < 0) return kBatchErrCid;
    IntRecord rec{};
    if (FindIntOfCountry(l.Field(3), c.csno, &rec) != 0) return kBatchAbs;
    BatchDeleteRecord<IntRecord>("INT", rec.isno);
    return kBatchDone;
}

int BatchAddNdb(BatchContext& c) {
    const BatchLine& l = c.line;
    // The frequency check fills freq and the record lambda reads it, so the check must run before
    // the record is filled.
    int32_t freq = 0;
    return AddPointRecord(
        c, PointAddRules{BatchIdentLimit(kBatchNdb), 9}, kNdbPointMembers, NoPointFieldCheck,
        [&]() -> int {
            if (!ScaledDecimal(l.Field(9), 10, &freq)) return kBatchErrFrq;
            if (NdbFrequencyFits(freq)) return 0;
            return RefuseLine(c, kBatchErrFrq,
                              "an image holds NDB frequencies of " + FrequencyRangeText(0, kMaxNdbFrequency, 1, "kHz"));
        },
        [&](NdbRecord& rec, const PointFields& p, bool found) {
            rec.bfreq = freq;
            // A missing field 10, or one not starting with "L", clears bit 4.
            const bool lAttribute = l.count >= 10 && l.Field(10).compare(0, 1, "L") == 0;
            // A found record keeps every compat bit except 1 and 4, which are set again. Existing
            // 7, with p.at set and no L, gives (7 & ~5) | 1 = 3.
            rec.bcompat = (found ? rec.bcompat & ~5 : 0) | (p.at ? 1 : 0) | (lAttribute ? 4 : 0);
            // Only a new record gets bflags of -1; a found one keeps its flags.
            if (!found) rec.bflags = -1;
        });
}

int BatchDelNdb(BatchContext& c) {
    return DelPoint(c, "bident", &NdbRecord::bident, &NdbRecord::bcountry, &NdbRecord::bcity, &NdbRecord::bfacil,
                    &NdbRecord::bsno, "NDB");
}

int BatchAddVor(BatchContext& c) {
    const BatchLine& l = c.line;
    int32_t classBits = 0;
    int32_t freq = 0;
    return AddPointRecord(
        c, PointAddRules{BatchIdentLimit(kBatchVor), 9}, kVorPointMembers,
        [&] { return ClassBits(l, &classBits) ? 0 : kBatchErrDme; },
        [&]() -> int {
            // Scaled by 100, two decimals, where the NDB frequency is scaled by 10.
            if (!ScaledDecimal(l.Field(9), 100, &freq)) return kBatchErrFrq;
            uint8_t code = 0;
            // Only whether the frequency has a code matters; the code itself is not kept.
            if (VorFrequencyCode(freq, &code)) return 0;
            return RefuseLine(c, kBatchErrFrq,
                              "an image holds VOR frequencies of " +
                                  FrequencyRangeText(kLowestVorFrequency, kHighestVorFrequency, 2, "MHz"));
        },
        [&](VorRecord& rec, const PointFields& p, bool found) {
            rec.vfreq = freq;
            // vdme is rebuilt from this line on every add, so a found record keeps none of its
            // earlier class bits.
            rec.vdme = (p.at ? 1 : 0) | classBits;
            if (!found) {
                // Only a new VOR gets these values; a found one keeps them.
                rec.vtr = 0;
                rec.v221817 = -1;
            }
        });
}

int BatchDelVor(BatchContext& c) {
    return DelPoint(c, "vident", &VorRecord::vident, &VorRecord::vcountry, &VorRecord::vcity, &VorRecord::vfacil,
                    &VorRecord::vsno, "VOR");
}
