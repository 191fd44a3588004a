/*
 * Turns frequencies held as integers scaled by a divisor into text and back. FormatFrequency
 * writes whole and fraction from the divisor; CheckNumericText trims and screens typed text in
 * place, and ParseFrequency, which calls it first, splits at the point and returns the value times
 * 10 or 100.
 */
#include "common/Frequency.h"

#include <cstdlib>
#include <cstring>

#include "common/NumberText.h"

void FormatFrequency(char* text, int32_t value, int32_t divisor) {
    // A divisor below 1 counts as 1, so the divisions below never take zero.
    if (divisor < 1) divisor = 1;
    char* end = text;
    // Large values with a divisor of at most 10 lose the fraction: 123456 over 10 writes 12345.
    if (divisor <= 10 && value >= 10000) {
        end = numtext::PutSigned(text, value / divisor, 5);
    } else {
        int decimals = 0;
        // One decimal per factor of ten: divisor 1000 gives 3, divisor 1 gives 0.
        for (int32_t d = divisor; d >= 10; d /= 10) ++decimals;
        // Whole and fraction from the magnitude, so a negative value reads "-0.5", not "  0.-5".
        const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(static_cast<int64_t>(value))
                                             : static_cast<uint64_t>(value);
        char whole[24];
        char* at = whole;
        if (value < 0) *at++ = '-';
        at = numtext::PutUnsigned(at, magnitude / static_cast<uint64_t>(divisor));
        end = numtext::PutRight(text, {whole, static_cast<size_t>(at - whole)}, 3);
        *end++ = '.';
        // "%.*lld": at least `decimals` digits, none for a zero with no decimals.
        const uint64_t fraction = magnitude % static_cast<uint64_t>(divisor);
        if (decimals > 0 || fraction != 0) end = numtext::PutUnsigned(end, fraction, decimals, '0');
    }
    *end = '\0';
}

int CheckNumericText(char* text, char separator) {
    // Trailing blanks and control bytes are cut in place, and so are bytes from 0x80 on, which are
    // negative as signed char.
    size_t length = std::strlen(text);
    while (length > 0 && static_cast<signed char>(text[length - 1]) <= 32) --length;
    text[length] = '\0';
    // 1 means empty or rejected text, 0 accepted.
    if (length == 0) return 1;
    bool otherSeen = false;
    for (size_t i = 0; i < length; ++i) {
        const char c = text[i];
        if ((c >= '0' && c <= '9') || c == separator) continue;
        // '*' may only end the text; a blank is rejected once a '*' or another non-digit came
        // before it, so leading blanks pass.
        if (c == '*') {
            if (i + 1 != length) return 1;
            otherSeen = true;
        } else if (c == ' ') {
            if (otherSeen) return 1;
        } else {
            otherSeen = true;
        }
    }
    return 0;
}

int ParseFrequency(char* text, int decimals, int32_t* out, int32_t* flags) {
    if (CheckNumericText(text, '.') != 0) return 1;
    const size_t length = std::strlen(text);
    // The check left at least one byte, so the last can be read; a trailing '*' sets flag 128.
    if (flags && text[length - 1] == '*') *flags |= 128;
    const int32_t scale = decimals == 2 ? 100 : 10;
    int32_t fraction = 0;
    if (char* dot = std::strchr(text, '.')) {
        int digits = 0;
        while (digits < decimals && dot[1 + digits] >= '0' && dot[1 + digits] <= '9') {
            fraction = fraction * 10 + (dot[1 + digits] - '0');
            ++digits;
        }
        // With two decimals a single digit is tenths: "121.5" gives 50.
        if (decimals == 2 && digits == 1) fraction *= 10;
        dot[1 + digits] = '\0';
        *dot = '\0';
    }
    // The text now ends at the point, so strtol reads the whole part only.
    const long whole = std::strtol(text, nullptr, 10);
    if (whole < 0 || whole > 1000000) return 1;
    const int32_t value = static_cast<int32_t>(whole) * scale + fraction;
    // With two decimals only 108.00 to 150.00 pass: "121.5" gives 12150.
    if (decimals == 2 && (value < 10800 || value > 15000)) return 1;
    *out = value;
    return 0;
}
