// Number and text fields written as the C locale's printf writes them, without a format string:
// integers ("%d", "%u", "%x", "%X" with the flags '-', '+', '0', a width and a precision), fixed
// decimals ("%*.*f") and left- or right-justified text ("%-*s", "%*s"). Digits of a bare number
// come from std::to_chars; where a width or precision makes the digit count known first, they are
// written backwards straight into place, two decimal digits per division. Each writer puts its
// bytes at `out` and returns their end; no NUL is written.
#pragma once

#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace numtext {

// The flags, width and precision of one integer conversion.
struct IntFormat {
    int width = 0;       // at least this many characters, blanks (or zeros) in front
    int precision = -1;  // at least this many digits; 0 writes nothing for the value 0
    bool left = false;   // '-': blanks after the number instead
    bool plus = false;   // '+': a sign on values that are not negative
    bool zeros = false;  // '0': zeros between the sign and the digits up to the width
    int base = 10;       // 10 or 16
    bool upper = false;  // 'X': digits above 9 in capitals
};

namespace detail {

// Fills are mostly a few characters, fewer than a call of memset is worth.
[[gnu::always_inline]] inline char* Fill(char* out, char c, int count) {
    if (count > 16) {
        std::memset(out, c, static_cast<size_t>(count));
        return out + count;
    }
    for (; count > 0; --count) {
        *out++ = c;
        __asm__("" : "+r"(out));  // keeps the compiler from making the loop a call of memset
    }
    return out;
}

// The digits of value, through 32-bit divisions where it fits them (most values do).
[[gnu::always_inline]] inline char* Digits(char* out, uint64_t value, int base = 10) {
    if (value <= UINT32_MAX) return std::to_chars(out, out + 20, static_cast<uint32_t>(value), base).ptr;
    return std::to_chars(out, out + 20, value, base).ptr;
}

// How many digits value has in base 10 or 16 (1 for 0).
[[gnu::always_inline]] inline int DigitCount(uint64_t value, int base) {
    if (base == 16) return value == 0 ? 1 : (static_cast<int>(std::bit_width(value)) + 3) / 4;
    int count = 1;
    for (; value > UINT32_MAX; value /= 10000) count += 4;
    uint32_t rest = static_cast<uint32_t>(value);
    for (; rest >= 10000; rest /= 10000) count += 4;
    return count + (rest >= 10) + (rest >= 100) + (rest >= 1000);
}

// "00" to "99".
inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// "00" to "ff": the hexadecimal digits of every byte.
inline constexpr auto kHexPairs = [] {
    std::array<char, 512> pairs{};
    for (int i = 0; i < 256; ++i) {
        pairs[static_cast<size_t>(2 * i)] = "0123456789abcdef"[i >> 4];
        pairs[static_cast<size_t>(2 * i + 1)] = "0123456789abcdef"[i & 15];
    }
    return pairs;
}();

// The decimal digits of value, written backwards so that they end just before `end`.
template <typename Unsigned>
[[gnu::always_inline]] inline void DecimalBackwards(char* end, Unsigned value) {
    while (value >= 100) {
        end -= 2;
        std::memcpy(end, kDigitPairs + 2 * (value % 100), 2);
        value /= 100;
    }
    if (value >= 10) {
        std::memcpy(end - 2, kDigitPairs + 2 * value, 2);
    } else {
        end[-1] = static_cast<char>('0' + value);
    }
}

// The digits of value at out, `count` being DigitCount(value, base); returns their end.
[[gnu::always_inline]] inline char* PutCounted(char* out, uint64_t value, int count, int base, bool upper) {
    char* const end = out + count;
    if (base == 16 && upper) {
        for (char* at = end; at != out; value >>= 4) *--at = "0123456789ABCDEF"[value & 15];
    } else if (base == 16) {
        // Two digits a byte.
        char* at = end;
        for (; at - out >= 2; value >>= 8) {
            at -= 2;
            std::memcpy(at, kHexPairs.data() + 2 * (value & 0xFF), 2);
        }
        if (at != out) *out = kHexPairs[2 * (value & 15) + 1];
    } else if (value <= UINT32_MAX) {
        // Most values fit 32 bits, whose divisions are cheaper.
        DecimalBackwards(end, static_cast<uint32_t>(value));
    } else {
        DecimalBackwards(end, value);
    }
    return end;
}

}  // namespace detail

// The magnitude with an optional sign character (0 for none) in the format. The writers are
// inlined where they are called, so that a constant format folds away.
[[gnu::always_inline]] inline char* PutMagnitude(char* out, uint64_t magnitude, char sign, const IntFormat& f) {
    const int count = f.precision == 0 && magnitude == 0 ? 0 : detail::DigitCount(magnitude, f.base);
    const int signs = sign ? 1 : 0;
    int zeros = f.precision > count ? f.precision - count : 0;
    // printf drops the '0' flag beside '-' or a precision.
    if (f.zeros && !f.left && f.precision < 0 && f.width > count + signs) zeros = f.width - count - signs;
    const int blanks = f.width - (signs + zeros + count);
    if (!f.left) out = detail::Fill(out, ' ', blanks);
    if (sign) *out++ = sign;
    out = detail::Fill(out, '0', zeros);
    if (count != 0) out = detail::PutCounted(out, magnitude, count, f.base, f.upper);
    return f.left ? detail::Fill(out, ' ', blanks) : out;
}

// "%d" (and "%x" of the value's bits when the base is 16, as printf takes an int for "%x").
[[gnu::always_inline]] inline char* PutInteger(char* out, int64_t value, const IntFormat& f = {}) {
    if (f.base != 10) return PutMagnitude(out, static_cast<uint64_t>(value), 0, f);
    const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    return PutMagnitude(out, magnitude, value < 0 ? '-' : f.plus ? '+' : 0, f);
}

// "%u" / "%x".
[[gnu::always_inline]] inline char* PutUnsignedInteger(char* out, uint64_t value, const IntFormat& f = {}) {
    return PutMagnitude(out, value, 0, f);
}

// "%*u", or "%0*u" with pad '0'.
[[gnu::always_inline]] inline char* PutUnsigned(char* out, uint64_t value, int width = 0, char pad = ' ') {
    if (width <= 1) return detail::Digits(out, value);
    return PutMagnitude(out, value, 0, {.width = width, .zeros = pad == '0'});
}

// "%*d", or "%0*d" with pad '0' (the zeros after the sign).
[[gnu::always_inline]] inline char* PutSigned(char* out, int64_t value, int width = 0, char pad = ' ') {
    if (width <= 1) {
        if (value < 0) *out++ = '-';
        return detail::Digits(out, value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
    }
    return PutInteger(out, value, {.width = width, .zeros = pad == '0'});
}

// "%*x", or "%0*x" with pad '0'; "%0*X" with upper.
[[gnu::always_inline]] inline char* PutHex(char* out, uint64_t value, int width = 0, char pad = ' ', bool upper = false) {
    return PutMagnitude(out, value, 0, {.width = width, .zeros = pad == '0', .base = 16, .upper = upper});
}

// "%0*u": the digits of value zero-padded to at least `digits`.
[[gnu::always_inline]] inline char* PutDigits(char* out, uint64_t value, int digits) {
    const int count = detail::DigitCount(value, 10);
    return detail::PutCounted(detail::Fill(out, '0', digits - count), value, count, 10, false);
}

// "00" to "99" of a value below 100.
inline char* PutTwoDigits(char* out, unsigned value) {
    std::memcpy(out, detail::kDigitPairs + 2 * value, 2);
    return out + 2;
}

// "%*.*f": the value rounded to `decimals` decimals as printf rounds it (the exact binary value,
// a tie to even), blank-padded in front to `width`; "nan" and "inf" as printf writes them.
inline char* PutFixed(char* out, double value, int decimals, int width = 0) {
    char text[352];
    const char* end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals).ptr;
    const int length = static_cast<int>(end - text);
    out = detail::Fill(out, ' ', width - length);
    std::memcpy(out, text, static_cast<size_t>(length));
    return out + length;
}

// "%-*s": the text, then blanks up to `width` characters.
inline char* PutLeft(char* out, std::string_view text, int width = 0) {
    std::memcpy(out, text.data(), text.size());
    return detail::Fill(out + text.size(), ' ', width - static_cast<int>(text.size()));
}

// "%*s": blanks up to `width` characters, then the text.
inline char* PutRight(char* out, std::string_view text, int width = 0) {
    out = detail::Fill(out, ' ', width - static_cast<int>(text.size()));
    std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

}  // namespace numtext
