/*
 * Turns batch-file position and elevation text into the database's fixed units, and supplies an
 * airport-add handler that checks them, runs the framework's own airport handler, then overwrites
 * the stored record's position and elevation. BatchHandlers89 builds the handler table that uses
 * it: the framework's result texts, this add handler for APT, and the framework's add and delete
 * handlers for APT deletes, VOR and USR.
 */
#include "genmodels/Batch89.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "gen/api/Database.h"

namespace {

// Encoded angles are rounded to the nearest multiple of this power of two.
constexpr int64_t kRoundUnit = 2048;
constexpr double kUnitsPerDegree = 8388608.0 / 45.0;  // 2^23 / 45, then x 64

}  // namespace

bool ParseBatchPosition89(std::string_view text, bool latitude, int32_t* angle) {
    std::string t(text);
    for (char& ch : t) {
        // Both '#' and byte 0xB0 become '~', so the scan format takes either as the separator
        // between degrees and minutes.
        if (ch == '#' || ch == '\xB0') ch = '~';
    }
    char hemisphere = 0;
    int degrees = 0;
    double minutes = 0;
    if (std::sscanf(t.c_str(), "%c %d~%lf", &hemisphere, &degrees, &minutes) != 3) return false;
    const bool negative = hemisphere == (latitude ? 'S' : 'W');
    if (!negative && hemisphere != (latitude ? 'N' : 'E')) return false;
    if (degrees < 0 || minutes < 0 || degrees > (latitude ? 90 : 180)) return false;
    // Truncated before the multiply by 64, then rounded by adding half of 2048 and masking.
    // Worked: N 45~0 gives 45 * 2^23 / 45 = 8388608, times 64 = 536870912, already a multiple of
    // 2048.
    const auto units = static_cast<int64_t>((degrees + minutes / 60.0) * kUnitsPerDegree) * 64;
    const int64_t rounded = (units + kRoundUnit / 2) & ~(kRoundUnit - 1);
    const int64_t value = negative ? -rounded : rounded;
    // 180 degrees gives 2147483648: refused as E 180 but accepted as W 180, which is INT32_MIN.
    if (value > INT32_MAX || value < INT32_MIN) return false;
    *angle = static_cast<int32_t>(value);
    return true;
}

// Rounds to the nearest 10, with halves going away from zero; C++ division truncates, so -1235
// gives tens -123 and rest -5, hence -1240. 2147483647 rounds to 2147483650 and is refused.
bool BatchElevation89(int32_t feet, int32_t* rounded) {
    const int64_t tens = feet / 10;
    const int64_t rest = feet % 10;
    const int64_t value = 10 * (tens + (rest >= 5 ? 1 : rest <= -5 ? -1 : 0));
    if (value > INT32_MAX || value < INT32_MIN) return false;
    *rounded = static_cast<int32_t>(value);
    return true;
}

int BatchAddApt89(BatchContext& c) {
    const BatchLine& l = c.line;
    if (l.Field(3).size() > 4) return kBatchErrF3;
    if (l.count < 9) return kBatchErrFc;
    int32_t lat = 0;
    int32_t lon = 0;
    if (!ParseBatchPosition89(l.Field(7), true, &lat)) return kBatchErrLat;
    if (!ParseBatchPosition89(l.Field(8), false, &lon)) return kBatchErrLng;
    // Checked before the framework stores the line's airport.
    int32_t elevation = 0;
    // Checked before BatchAddApt so that a refused elevation stores nothing.
    if (!BatchElevation89(LeadingInteger(l.Field(9)), &elevation)) {
        return RefuseLine(c, kBatchErrFc, "field 9: elevation " + l.Field(9) + " ft does not fit when rounded to 10 ft");
    }
    const int result = BatchAddApt(c);
    if (result != kBatchDone && result != kBatchModified) return result;
    // The framework's record, with the family's position, elevation and no names.
    AptRecord rec{};
    rec.asno = c.session.CurrentAirport();
    dbif_index<AptRecord>("asno");
    // If the framework's record is not found by its serial, its result is returned with the record
    // left as the framework wrote it.
    if (!dbif_find(rec) || rec.asno != c.session.CurrentAirport()) return result;
    rec.alat = lat;
    rec.along = lon;
    rec.aheight = elevation;
    rec.afacil = rec.acity = -1;
    BatchUpdateRecord(rec, "APT", rec.asno);
    return result;
}

BatchHandlerTable BatchHandlers89() {
    const BatchHandlerTable& all = DefaultBatchHandlers();
    BatchHandlerTable t;
    t.resultTexts = all.resultTexts;
    t.add[kBatchApt] = BatchAddApt89;
    t.del[kBatchApt] = all.del[kBatchApt];
    // Only the APT, VOR and USR entries are set; other record types keep the table's defaults.
    for (int type : {kBatchVor, kBatchUsr}) {
        t.add[type] = all.add[type];
        t.del[type] = all.del[type];
    }
    return t;
}
