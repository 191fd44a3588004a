/*
 * Writes a packed angle as hemisphere letter, degrees and minutes to thousandths using integer
 * arithmetic, and turns one record line into a string. FormatLatitude and FormatLongitude give
 * PutAngle a stack buffer of kAngleBound bytes. AppendRecordLine grows the string by the layout's
 * bound, lets PutRecordLine write there, then shrinks the string to the written end.
 */
#include "viewer/RecordLines.h"

#include <algorithm>
#include <cstring>

#include "common/Angle.h"
#include "common/NumberText.h"

namespace record_line {

char* PutAngle(char* p, int32_t angle, char positive, char negative, int degreeDigits, bool utf8) {
    // The angle is a whole number of 2^-23 degrees, so its minutes, 60 * 2^-23 of a degree each,
    // are exact: "%06.3f" rounds their exact value to thousandths, a tie to even.
    constexpr int kFractionBits = 23;
    constexpr uint64_t kHalf = uint64_t(1) << (kFractionBits - 1);
    const double degrees = CircleToDegrees(angle);
    // Shifting out six bits and multiplying by 45 gives units of 2^-23 degree: INT32_MIN becomes
    // 180 * 2^23, printed as 180 with no fraction.
    const int64_t units = degrees == 0 ? 0 : int64_t(angle >> 6) * 45;
    const uint64_t magnitude = uint64_t(units < 0 ? -units : units);
    const uint64_t scaled = (magnitude & ((uint64_t(1) << kFractionBits) - 1)) * 60000;
    uint64_t thousandths = scaled >> kFractionBits;
    const uint64_t rest = scaled & ((uint64_t(1) << kFractionBits) - 1);
    // Ties go to even: angle 8388608 gives 5898240 units, which is 42187.5 thousandths of a
    // minute; 42187 is odd, so it becomes 42188.
    if (rest > kHalf || (rest == kHalf && (thousandths & 1))) ++thousandths;
    *p++ = degrees < 0 ? negative : positive;
    if (degreeDigits == 2) *p++ = ' ';
    p = numtext::PutDigits(p, magnitude >> kFractionBits, degreeDigits);
    if (utf8) *p++ = '\xC2';
    *p++ = '\xB0';
    // At most 60.000: the minutes are not rounded into the degrees.
    p = numtext::PutTwoDigits(p, unsigned(thousandths / 1000));
    *p++ = '.';
    const unsigned part = unsigned(thousandths % 1000);
    *p++ = char('0' + part / 100);
    return numtext::PutTwoDigits(p, part % 100);
}

}  // namespace record_line

std::string FormatLatitude(int32_t angle) {
    char text[kAngleBound];
    return std::string(text, record_line::PutAngle(text, angle, 'N', 'S', 2, false));
}

std::string FormatLongitude(int32_t angle) {
    char text[kAngleBound];
    return std::string(text, record_line::PutAngle(text, angle, 'E', 'W', 3, false));
}

void AppendRecordLine(std::string& out, LineKind kind, const char* label, const ValueForm& form, const void* field,
                      int width) {
    const LineLayout layout = MakeLineLayout(kind, label, form, width);
    const size_t start = out.size();
    out.resize(start + layout.bound);
    // The bound leaves room for Put's copies of whole 32-byte blocks, and this resize drops the
    // unused tail.
    out.resize(size_t(PutRecordLine(out.data() + start, layout, field) - out.data()));
}

std::string FormatRecordLine(LineKind kind, const char* label, const ValueForm& form, const void* field, int width) {
    std::string text;
    AppendRecordLine(text, kind, label, form, field, width);
    return text;
}
