#include "platform/Text1252.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace platform {
namespace {

// Code points of bytes 0x80..0x9F; 0 where the code page leaves a byte unused.
constexpr std::uint16_t kHigh[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// A code point of 0x80 or above (two or three bytes).
char* PutUtf8(char* out, std::uint32_t cp) {
    if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
    } else {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    return out;
}

// The code point of a byte of 0x80 or above.
std::uint32_t CodePoint1252(unsigned char c) {
    if (c >= 0xA0) return c;
    const std::uint32_t cp = kHigh[c - 0x80];
    return cp != 0 ? cp : c;  // unused byte: the C1 control of the same value
}

// Copies the ASCII bytes from `in` on to `out` (advanced), eight at a time; returns the input
// position of the first high byte, or the end. The word that holds the high byte is copied
// whole: its bytes past the ASCII ones are written over by their own conversion (no byte gives
// fewer than one), so nothing stays written past the output's end.
const char* CopyAscii(const char* in, const char* end, char*& out) {
    while (end - in >= 8) {
        std::uint64_t word;
        std::memcpy(&word, in, 8);
        std::memcpy(out, in, 8);
        const std::uint64_t high = word & 0x8080808080808080u;
        // The first byte in memory is the word's lowest on a little-endian machine.
        const int before = std::endian::native == std::endian::little ? std::countr_zero(high) : std::countl_zero(high);
        const std::size_t ascii = high == 0 ? 8 : static_cast<std::size_t>(before) / 8;
        in += ascii;
        out += ascii;
        if (ascii < 8) return in;
    }
    while (in < end && static_cast<unsigned char>(*in) < 0x80) *out++ = *in++;
    return in;
}

// Appends the conversion `put` makes of the text (at most three bytes a byte) to `out`: a line
// through a buffer on the stack, a longer text in place.
void AppendConverted(std::string_view text, std::string& out, char* (*put)(std::string_view, char*)) {
    constexpr std::size_t kOnStack = 512;
    if (text.size() <= kOnStack) {
        char buffer[3 * kOnStack];
        out.append(buffer, static_cast<std::size_t>(put(text, buffer) - buffer));
        return;
    }
    const std::size_t start = out.size();
    out.resize(start + 3 * text.size());
    out.resize(static_cast<std::size_t>(put(text, out.data() + start) - out.data()));
}

}  // namespace

bool Utf8To1252(std::string_view text, std::string& out) {
    out.clear();
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::uint32_t cp;
        std::size_t len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else return false;
        if (i + len > text.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char d = static_cast<unsigned char>(text[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        i += len;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += static_cast<char>(cp);
            continue;
        }
        bool found = false;
        for (int k = 0; k < 32; ++k) {
            if (kHigh[k] == cp || (kHigh[k] == 0 && cp == 0x80u + k)) {
                out += static_cast<char>(0x80 + k);
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

namespace {

// The length of the well-formed UTF-8 sequence of two to four bytes at text[at]; 0 when none.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char c = byte(0);
    std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (n == 0 || at + n > text.size()) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
    }
    // No overlong forms, surrogates or code points beyond U+10FFFF.
    if ((c == 0xE0 && byte(1) < 0xA0) || (c == 0xED && byte(1) > 0x9F) || (c == 0xF0 && byte(1) < 0x90) ||
        (c == 0xF4 && byte(1) > 0x8F)) {
        return 0;
    }
    return n;
}

// The text in UTF-8 at out: ASCII as it is, a well-formed UTF-8 sequence as it is when
// `keepUtf8`, every other byte as the code page's.
template <bool keepUtf8>
char* PutConverted(std::string_view text, char* out) {
    const char* in = text.data();
    const char* const end = in + text.size();
    while (in < end) {
        in = CopyAscii(in, end, out);
        if (in == end) break;
        if (keepUtf8) {
            if (const std::size_t n = Utf8SequenceAt(text, static_cast<std::size_t>(in - text.data())); n != 0) {
                std::memcpy(out, in, n);
                out += n;
                in += n;
                continue;
            }
        }
        out = PutUtf8(out, CodePoint1252(static_cast<unsigned char>(*in++)));
    }
    return out;
}

}  // namespace

char* PutUtf8From1252(std::string_view text, char* out) { return PutConverted<false>(text, out); }

char* PutUtf8FromMixed(std::string_view text, char* out) { return PutConverted<true>(text, out); }

void AppendUtf8From1252(std::string_view text, std::string& out) { AppendConverted(text, out, PutUtf8From1252); }

std::string Utf8From1252(std::string_view text) {
    std::string out;
    AppendUtf8From1252(text, out);
    return out;
}

void AppendUtf8FromMixed(std::string_view text, std::string& out) { AppendConverted(text, out, PutUtf8FromMixed); }

std::string Utf8FromMixed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    AppendUtf8FromMixed(text, out);
    return out;
}

}  // namespace platform
