/*
 * Turns a 32-bit angle into latitude or longitude text. FormatCoordinate brings the angle to whole
 * 2^-23 degrees and passes it to the raw, signed or lettered writer; PutLettered splits degrees,
 * minutes and seconds as fixed-point numbers and rounds them in integers. Both pair functions
 * write latitude, a blank and longitude through FormatCoordinate; the appending one builds the
 * pair in its own buffer so it can be cut.
 */
#include "common/CoordinateFormat.h"

#include <algorithm>
#include <cstring>

#include "common/Angle.h"
#include "common/NumberText.h"

// Every value here is a whole number of 2^-23 degrees (the angle keeps 26 bits and a degree is
// 2^23 / 45 of them), so degrees, minutes and seconds are exact fixed-point numbers and are
// rounded in integers, half to even on an exact tie, which is what printf does with them.
namespace {

constexpr int kFractionBits = kFixedPointBits;
constexpr uint64_t kUnit = uint64_t{1} << kFractionBits;
constexpr uint64_t kFractionMask = kUnit - 1;
constexpr char kDegreeSign = '\xB0';

// "%0W.Df" of a value already scaled by 10^decimals.
char* PutFixed(char* out, uint64_t scaled, uint64_t power, int decimals, int width) {
    // The whole part gets the width less the point and the decimals: 5150000 with power 100000, 5
    // decimals and width 8 gives "51", ".", "50000".
    out = numtext::PutDigits(out, scaled / power, width - decimals - 1);
    *out++ = '.';
    return numtext::PutDigits(out, scaled % power, decimals);
}

// "%W.Df" of the signed value: blank-padded on the left to width.
char* PutSignedFixed(char* out, bool negative, uint64_t fixed, uint64_t power, int decimals, int width) {
    // Sign and number go to body first, as their length is needed before the blanks: -12.3456 in
    // width 10 is 8 bytes after 2 blanks.
    char body[32];
    char* end = body;
    if (negative) *end++ = '-';
    end = PutFixed(end, RoundFixedPoint(fixed, power), power, decimals, 0);
    const int length = static_cast<int>(end - body);
    for (int i = length; i < width; ++i) *out++ = ' ';
    std::memcpy(out, body, static_cast<size_t>(length));
    return out + length;
}


char Hemisphere(bool negative, bool isLongitude, uint64_t wholeDegrees) {
    // A longitude of 180 whole degrees reads W whatever its sign.
    if (isLongitude) return (negative || wholeDegrees == 180) ? 'W' : 'E';
    return negative ? 'S' : 'N';
}

// The letter, and for latitude the blank, then the whole degrees in 3 or 2 digits.
char* PutLetterAndDegrees(char* out, bool negative, bool isLongitude, uint64_t whole) {
    *out++ = Hemisphere(negative, isLongitude, whole);
    if (!isLongitude) *out++ = ' ';
    return numtext::PutDigits(out, whole, isLongitude ? 3 : 2);
}

// `magnitude` is the absolute value in 2^-23 degrees.
char* PutLettered(char* out, bool negative, uint64_t magnitude, bool isLongitude, int notation) {
    uint64_t whole = magnitude >> kFractionBits;
    // Minutes stay in 2^-23 units, so a shift gives the whole minutes and the mask the fraction
    // that, times 60, gives seconds.
    const uint64_t minutes = (magnitude & kFractionMask) * 60;
    uint64_t wholeMinutes = minutes >> kFractionBits;
    const uint64_t seconds = (minutes & kFractionMask) * 60;

    switch (notation) {
    case kNotationDecimalDegrees:
        *out++ = Hemisphere(negative, isLongitude, whole);
        if (!isLongitude) *out++ = ' ';
        // No carry is needed: the whole degrees come from the rounded value, so 51.999996 becomes
        // 5200000 and prints "52.00000".
        return PutFixed(out, RoundFixedPoint(magnitude, 100000), 100000, 5, isLongitude ? 9 : 8);
    case kNotationDecimalMinutes: {
        uint64_t shown = RoundFixedPoint(minutes, 1000);
        // Minutes from 59.9995 on would round to "60.000", so the degree is carried and the
        // minutes shown as zero.
        if (static_cast<double>(minutes) / static_cast<double>(kUnit) + 0.0005 >= 60.0) {
            ++whole;
            shown = 0;
        }
        out = PutLetterAndDegrees(out, negative, isLongitude, whole);
        *out++ = kDegreeSign;
        return PutFixed(out, shown, 1000, 3, 6);
    }
    case kNotationWholeMinutes:
        out = PutLetterAndDegrees(out, negative, isLongitude, whole);
        *out++ = kDegreeSign;
        return numtext::PutDigits(out, wholeMinutes, 2);
    case kNotationCompact: {
        uint64_t wholeSeconds = seconds >> kFractionBits;
        // Seconds round up only above an exact half, then carry: 51°29'59.7" gives 60 seconds,
        // then 30 minutes, written "N513000".
        if ((seconds & kFractionMask) > (kUnit >> 1)) ++wholeSeconds;
        if (wholeSeconds >= 60) {
            wholeSeconds = 0;
            ++wholeMinutes;
        }
        if (wholeMinutes >= 60) {
            wholeMinutes = 0;
            ++whole;
        }
        *out++ = Hemisphere(negative, isLongitude, whole);
        out = numtext::PutDigits(out, whole, isLongitude ? 3 : 2);
        out = numtext::PutDigits(out, wholeMinutes, 2);
        return numtext::PutDigits(out, wholeSeconds, 2);
    }
    default:
        out = PutLetterAndDegrees(out, negative, isLongitude, whole);
        *out++ = kDegreeSign;
        out = numtext::PutDigits(out, wholeMinutes, 2);
        *out++ = '\'';
        return PutFixed(out, RoundFixedPoint(seconds, 100), 100, 2, 5);
    }
}

}  // namespace

void FormatCoordinate(char* text, int32_t angle, bool isLongitude, int notation, bool raw, bool snapToZero) {
    char* end;
    if (raw) {
        end = PutRawAngle(text, static_cast<uint32_t>(angle));
    } else {
        // CircleToDegrees snaps values near zero to zero; the rest is exact in 2^-23 degrees.
        const int64_t units = angle >> 6;
        // degrees only decides the sign and a snapped zero; the digits come from units.
        const double degrees = snapToZero ? CircleToDegrees(angle) : static_cast<double>(units);
        const bool negative = degrees < 0;
        // Each unit is 45 of 2^-23 degrees: 1000 units give 45000 / 2^23, about 0.00536 degrees.
        const uint64_t magnitude = degrees == 0 ? 0 : static_cast<uint64_t>(units < 0 ? -units : units) * 45;
        if (notation == kNotationSigned11) {
            end = PutSignedFixed(text, negative, magnitude, 100000, 5, 11);
        } else if (notation == kNotationSigned10) {
            end = PutSignedFixed(text, negative, magnitude, 10000, 4, 10);
        } else {
            end = PutLettered(text, negative, magnitude, isLongitude, notation);
        }
    }
    *end = '\0';
}

void FormatPositionPair(char* text, int32_t latitude, int32_t longitude, bool decimal, bool raw, bool snapToZero) {
    const int notation = decimal ? kNotationSigned11 : kNotationDecimalMinutes;
    FormatCoordinate(text, latitude, false, notation, raw, snapToZero);
    char* const blank = text + std::strlen(text);
    *blank = ' ';
    FormatCoordinate(blank + 1, longitude, true, notation, raw, snapToZero);
}

void AppendPositionPair(char* text, size_t size, int32_t latitude, int32_t longitude, bool decimal) {
    const size_t used = strnlen(text, size);
    // With no NUL within size bytes there is no room, and nothing is written.
    if (used >= size) return;
    const int notation = decimal ? kNotationSigned10 : kNotationCompact;
    char pair[kPositionPairTextSize];
    FormatCoordinate(pair, latitude, false, notation);
    char* const blank = pair + std::strlen(pair);
    *blank = ' ';
    FormatCoordinate(blank + 1, longitude, true, notation);
    // One byte stays for the NUL: with size 20 and 5 used, at most 14 bytes of the pair are
    // copied.
    const size_t length = std::min(std::strlen(pair), size - used - 1);
    std::memcpy(text + used, pair, length);
    text[used + length] = '\0';
}

char* PutRawAngle(char* out, uint32_t value) {
    *out++ = '[';
    out = numtext::PutHex(out, value, 8, '0');
    *out++ = ']';
    *out++ = ' ';
    // The returned end lies past the blank, where FormatCoordinate puts the NUL.
    return out;
}
