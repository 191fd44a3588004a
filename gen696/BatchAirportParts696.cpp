// Tessily's ADD handlers of an airport's runways and frequencies. Fields by BatchLine numbering
// (1 the command):
//   RWY: 3 airport, 4 country, 5 length ('X' width), 6 designator, 7 surface, 8 lighting,
//        9 picture field; in the 13-field form 9 the flags and 10-13 the two runway ends
//   FRQ: 3 airport, 4 country, 5 type word, 6 MHz (a third decimal 5 marks it), 7 "M", and a
//        last field "R:..." the restriction text
#include <strings.h>

#include "gen/api/Batch.h"
#include "gen/api/Database.h"
#include "gen696/AirportBlock696.h"
#include "gen696/AirportInfo696.h"
#include "gen696/Batch696.h"
#include "gen696/Restriction696.h"
#include "gen696/Words696.h"

namespace {

constexpr int32_t kSidesRead = 0x100000;   // a221507: the runways' sides are not given
constexpr int32_t kHighestFrequency = 14895;
constexpr int32_t kMarked = 128;

int SurfaceBits696(const std::string& word) {
    for (int i = 0; i < 16; ++i) {
        if (::strcasecmp(word.c_str(), kSurfaces696[i]) != 0) continue;
        // Stored codes: the image's code less one; every unknown word is 6.
        return (i >= 1 && i <= 6) ? i - 1 : i == 8 ? 7 : 6;
    }
    return -1;
}

int LightingBits696(const std::string& word) {
    for (int i = 0; i < 4; ++i) {
        if (::strcasecmp(word.c_str(), kLights696[i]) == 0) return i * 16;
    }
    return -1;
}


// Writes the airport with afuel bit 0 cleared (as the current APT record).
void AmendAirport(BatchContext& c, AptRecord& apt) {
    if (c.session.CurrentAirport() != apt.asno) {
        AptRecord found{};
        if (!FindAirport(c.line.Field(3), c.csno, &found)) return;
        found.a221507 = apt.a221507;
        apt = found;
    }
    apt.afuel &= ~1;
    BatchUpdateRecord(apt, "APT", apt.asno);
    c.session.NoteAirport(apt);
    c.session.SetCurrentAirport(apt.asno);
}

// The frequency of field 6 in hundredths of a MHz and its third-decimal mark; false when it is
// not a number the image can hold.
bool ReadFrequency696(const std::string& text, int32_t* freq, bool* marked) {
    if (!ScaledDecimal(text, 100, freq)) return false;
    if (*freq < kFrequencyBase696 || *freq > kHighestFrequency) return false;
    const size_t point = text.find('.');
    *marked = point != std::string::npos && point + 3 < text.size() && text[point + 3] == '5' && text[point + 2] != '2' &&
              text[point + 2] != '7';
    return true;
}

// The airport's frequency of this value and type index; it is then the current FREQ record.
bool FindFrequency696(int32_t asno, int32_t freq, int32_t typeIndex, FreqRecord* out) {
    return FindAirportFrequency(
        asno,
        [freq, typeIndex](const FreqRecord& r) {
            return r.freq == freq && (FrequencyTypeCode696(r.ftype, r.f431) & 63) == typeIndex;
        },
        out);
}

// The type index of a frequency type word, compared without case; -1 for none.
int FrequencyTypeIndexOfWord696(const std::string& word) {
    for (int i = 0; i < 64; ++i) {
        if (::strcasecmp(word.c_str(), kFrequencyTypes696[i]) == 0) return i;
    }
    return -1;
}

}  // namespace

int BatchAddRwy696(BatchContext& c) {
    // The picture's parts are taken one by one, and rsl's picture mark follows the runway ends;
    // a line without the "<X-Y>" marker leaves the airport's sides unread. Runway ends give
    // rpicst and rpic as Create ISAM makes them, with the line's sides.
    static const RunwayFieldRules fields{SurfaceBits696, LightingBits696, false};
    static const RunwayAddRules rules{
        fields, true, false, 0,
        [](const RunwayFields& f, RwyRecord& rec) {
            rec.rsl = f.rsl & ~kRslPicture696;
            switch (f.picture) {
            case RunwayFields::Picture::None:
                break;
            case RunwayFields::Picture::Ends:
                rec.rflags = f.rflags;
                rec.rnpic = f.rnpic;
                rec.rnpic2 = f.rnpic2;
                SetRunwayPictureWords696(rec);
                break;
            case RunwayFields::Picture::Words:
                rec.rflags = f.rflags;
                rec.rpicst = f.rpicst;
                rec.rpic = f.rpic;
                break;
            case RunwayFields::Picture::Cleared:
                rec.rflags = -1;
                rec.rpicst = rec.rpic = rec.rnpic = rec.rnpic2 = 0;
                break;
            }
            if (rec.rnpic != 0 || rec.rnpic2 != 0) {
                rec.rsl |= kRslPicture696;
                if (f.hasMarker) rec.rpicfl = (rec.rpicfl & ~3) | f.marker;
                SetRunwayPictureWords696(rec);
            }
        },
        [](BatchContext& c, AptRecord& apt, const RunwayFields& f) {
            if (!f.hasMarker && apt.a221507 != -1) apt.a221507 &= ~kSidesRead;
            if ((apt.afuel & 1) != 0 || (apt.a221507 & kSidesRead) == 0) AmendAirport(c, apt);
        }};
    return AddRunwayRecord(c, rules);
}

int BatchAddFrq696(BatchContext& c) {
    const BatchLine& l = c.line;
    AptRecord apt{};
    if (int r = FindLineAirport(c, kBatchFrq, l.count >= 6, &apt)) return r;
    int32_t freq = 0;
    bool marked = false;
    if (!ReadFrequency696(l.Field(6), &freq, &marked)) return kBatchErrFrq;
    const int typeIndex = FrequencyTypeIndexOfWord696(l.Field(5));
    if (typeIndex < 0) return kBatchErrFrq;
    const bool mMark = l.count >= 7 && l.Field(7).compare(0, 2, "R:") != 0;
    if (mMark && l.Field(7) != "M") return kBatchErrFrq;
    const std::string& last = l.Field(l.count);
    const bool hasText = l.count >= 7 && last.compare(0, 2, "R:") == 0;
    Restriction696 restriction;
    if (hasText) {
        if (GenResult r = ParseRestriction696(last, &restriction); !r) return RefuseLine(c, kBatchErrFrq, r.text);
    }
    const uint8_t typeCode = static_cast<uint8_t>(typeIndex | (mMark ? 64 : 0));
    const int32_t ftype = FrequencyTypeIndex696(typeCode) | (mMark ? kMarked : 0) | typeCode << 8;

    FreqRecord rec{};
    const bool found = FindFrequency696(apt.asno, freq, typeIndex, &rec);
    if (found && rec.frsno == 0 && !hasText) return kBatchOk;
    // A chain that already holds the line's restriction is kept, so that a line that changes
    // nothing writes nothing.
    const bool sameChain = found && hasText && rec.frsno != 0 && SameRestrictionChain696(rec.frsno, restriction.form);
    if (sameChain) {
        const int32_t f431 = FrequencyFlags696(rec.f431, restriction.flagBits, marked);
        if (rec.ftype == ftype && rec.f431 == f431) return kBatchOk;
    }
    if (!found) {
        if (int r = RoomForAnother(c, kBatchFrq, apt.asno)) return r;
    }
    if (found && rec.frsno != 0 && !sameChain) DeleteRestrictionChain(rec.frsno);
    rec.ftype = ftype;
    rec.freq = freq;
    if (!sameChain) rec.frsno = 0;
    if (hasText && !sameChain) StoreRestriction696(restriction, c.next, &rec);
    rec.f431 = FrequencyFlags696(found ? rec.f431 : 0, restriction.flagBits, marked);
    if (found) {
        BatchUpdateRecord(rec, "FRQ", rec.fsno);
    } else {
        rec.fsno = TakeSerial(c.next, kFileFreq3);
        rec.faptno = apt.asno;
        rec.flags = 0;
        BatchAddRecord(rec, "FRQ", rec.fsno);
    }
    if (apt.afuel & 1) AmendAirport(c, apt);
    return kBatchDone;
}

int BatchDelFrq696(BatchContext& c) {
    return DeleteLineFrequency(c, [&c](const AptRecord& apt, FreqRecord* rec) -> int {
        int32_t freq = 0;
        bool marked = false;
        const int typeIndex = FrequencyTypeIndexOfWord696(c.line.Field(5));
        if (!ReadFrequency696(c.line.Field(6), &freq, &marked) || typeIndex < 0) return kBatchErrFrq;
        return FindFrequency696(apt.asno, freq, typeIndex, rec) ? 0 : kBatchAbs;
    });
}
