// The texts of SUA vertex entries that carry no position: the heights header, the arc markers,
// arcs and circles.
#include "gen/listing/ListingFormatSua.h"

#include <cstring>

#include "common/CLocale.h"
#include "common/CoordinateFormat.h"
#include "common/GreatCircle.h"
#include "common/HeightRange.h"
#include "gen/shell/GenSettings.h"
#include "common/NumberText.h"

namespace {

// Radius fields count units of 500/6060 nautical miles.
constexpr uint64_t kRadiusNmNumerator = 500;
constexpr uint64_t kRadiusNmDenominator = 6060;
// Bit of pointByte that selects "CW" over "ACW"; the low six bits of the same byte give the arc's
// point count, 0 to 63.
constexpr uint8_t kClockwise = 0x40;

// An index past the end gives nullptr just as an unpositioned entry does, so callers may probe v +
// 1 and v - 1 without their own bounds checks.
const SuaVertex* Positioned(const SuaVertexList& list, size_t v) {
    return v < list.entries.size() && list.entries[v].positioned ? &list.entries[v] : nullptr;
}

// "%.*f" of units * scale * 500 / 6060 nautical miles with `decimals` (1 or 2) places: rounded
// half up in integers. The quotient's denominator is odd once reduced, so no value lies on a
// tie, and printf of the double quotient rounds the same way.
void AppendNm(std::string& text, uint64_t units, uint64_t scale, int decimals) {
    const uint64_t power = decimals == 1 ? 10 : 100;
    const uint64_t numerator = units * scale * kRadiusNmNumerator * power;
    // Adding half the divisor rounds half up. Example: units 1, scale 1, two decimals gives
    // numerator 50000 and shown (100000 + 6060) / 12120 = 8, printed "0.08"; units 606 gives 5000,
    // printed "50.00".
    const uint64_t shown = (2 * numerator + kRadiusNmDenominator) / (2 * kRadiusNmDenominator);
    char digits[32];
    char* at = numtext::PutUnsigned(digits, shown / power);
    *at++ = '.';
    // The remainder is padded with '0' to `decimals` digits, so 8 in hundredths prints as "08",
    // not "8".
    at = numtext::PutUnsigned(at, shown % power, decimals, '0');
    text.append(digits, at);
}

}  // namespace

// FormatCoordinate leaves a NUL-terminated text, measured with strlen; the return value points at
// the final NUL, so the caller's buffer needs room for both coordinates, the blank and that NUL.
char* PutPositionText(char* at, const GeoPoint& p, const ListingFlags& flags) {
    // The notations of AppendPositionPair, written in place.
    const int notation = flags.decimal ? kNotationSigned10 : kNotationCompact;
    FormatCoordinate(at, p.lat, false, notation);
    at += std::strlen(at);
    *at++ = ' ';
    FormatCoordinate(at, p.lon, true, notation);
    return at + std::strlen(at);
}

void AppendPositionText(std::string& text, const GeoPoint& p, const ListingFlags& flags) {
    char pair[kPositionTextRoom];
    // Only the characters before the returned end are appended, so the terminating NUL never
    // enters `text`.
    text.append(pair, PutPositionText(pair, p, flags));
}

// An index past the end gives 0, 0 and radius 0. A positioned entry reports its own position, any
// other its centre, and the radius field is returned in both cases.
uint32_t SuaVertexPosition(const SuaVertexList& list, uint32_t v, int32_t* lat, int32_t* lon) {
    *lat = *lon = 0;
    if (v >= list.entries.size()) return 0;
    const SuaVertex& e = list.entries[v];
    *lat = e.positioned ? e.lat : e.centreLat;
    *lon = e.positioned ? e.lon : e.centreLon;
    return e.radius;
}

void AppendSuaEntryText(const SuaVertexList& list, uint32_t v, const ListingFlags& flags, std::string& text) {
    if (v >= list.entries.size()) return;
    const SuaVertex& e = list.entries[v];
    // A heights entry's text comes only from its first three bytes; it does not use the kind byte
    // or the position test below.
    if (e.subKind == kSuaHeights) {
        char range[80] = {};
        AppendHeightRange(range, sizeof range, e.bytes[0], e.bytes[1], e.bytes[2], 0);
        text += range;
        return;
    }
    // Masking bit 0 lets kind bytes 2 and 3 through; positioned entries and every other kind
    // append nothing.
    if (e.positioned || (e.KindByte() & ~1u) != 2) return;
    GeoPoint centre;
    // The entry is unpositioned here, so this yields its centre.
    const uint32_t radius = SuaVertexPosition(list, v, &centre.lat, &centre.lon);
    switch (e.subKind) {
        case kSuaArcPoints:
            text += "Arc Points Follow";
            break;
        case kSuaArcEnd:
            text += "End of Arc Points";
            break;
        case kSuaArc:
        case kSuaArcOver180: {
            char points[8];
            text += (e.pointByte & kClockwise) ? "CW " : "ACW ";
            text.append(points, numtext::PutUnsigned(points, e.pointByte & 63u));
            text += e.subKind == kSuaArcOver180 ? "pt Arc>180, " : "pt Arc, ";
            AppendNm(text, radius, 1, 2);
            text += "nm Radius, Centre ";
            AppendPositionText(text, centre, flags);
            break;
        }
        case kSuaCircle:
            text += "Circle, ";
            // Scale 2 turns the radius field into a diameter shown with one decimal: a field of
            // 606 prints "100.0nm Diam".
            AppendNm(text, radius, 2, 1);
            text += "nm Diam, Centre ";
            AppendPositionText(text, centre, flags);
            if (flags.debugLevel & kDebugRawCoordinates) text += FormatCircleCheck(list, v);
            break;
        default:
            break;
    }
}

// Measures from the centre to the next positioned entry, or to the previous one when there is no
// next; with neither, the result is empty. "pts" counts the run of positioned entries after v, and
// "rad" is that distance times 608, truncated. The bracketed value is that distance minus the
// distance to the midpoint of both neighbours, and stays 0 unless both neighbours are positioned.
std::string FormatCircleCheck(const SuaVertexList& list, uint32_t v) {
    if (v >= list.entries.size()) return {};
    const SuaVertex& e = list.entries[v];
    const SuaVertex* edge = Positioned(list, v + 1);
    if (!edge && v > 0) edge = Positioned(list, v - 1);
    if (!edge) return {};
    const double distance = GreatCircleNm(e.centreLat, e.centreLon, edge->lat, edge->lon);
    int points = 0;
    // Stops at the first unpositioned entry or at the end of the list.
    for (size_t i = v + 1; Positioned(list, i); ++i) ++points;
    double difference = 0;
    const SuaVertex* before = v > 0 ? Positioned(list, v - 1) : nullptr;
    const SuaVertex* after = Positioned(list, v + 1);
    if (before && after) {
        const auto mid = [](int32_t a, int32_t b) {
            // The sum is taken in 64 bits so two large int32 values cannot overflow; division
            // truncates toward zero, e.g. mid(-3, 0) is -1.
            return static_cast<int32_t>((static_cast<int64_t>(a) + static_cast<int64_t>(b)) / 2);
        };
        difference = distance - GreatCircleNm(e.centreLat, e.centreLon, mid(before->lat, after->lat),
                                              mid(before->lon, after->lon));
    }
    return StringFormatC(" diam=%.1fnm, pts=%d, rad=%d, subrad=%d (%.2fnm)", 2 * distance, points,
                         static_cast<int>(distance * 608), static_cast<int>(e.radius), difference);
}
