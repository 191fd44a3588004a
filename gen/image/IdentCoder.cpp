#include "gen/image/IdentCoder.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/CLocale.h"
#include "common/IdentDigits.h"
#include "common/SixBitCode.h"

namespace {

constexpr bool IsLetter(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

constexpr uint32_t Code6(char c) {
    if (IsLetter(c)) return static_cast<uint32_t>(c - 'A' + 1);
    if (IsDigit(c)) return static_cast<uint32_t>(c - '0' + 32);
    return 0;
}

// Bits of the ident code in a record: 4 for the second character, 6 for each further one.
uint32_t IdentBits(const SectionParams& s) { return 4 + 6 * (s.identLength - 2); }
uint32_t IdentBytes(const SectionParams& s) { return (IdentBits(s) + 7) / 8; }

// The six-bit code of every byte for the ident code: blank and NUL code as 0, a byte the code
// cannot hold as kUncodable.
constexpr uint8_t kUncodable = 0xFF;
constexpr std::array<uint8_t, 256> kPackCodes = [] {
    std::array<uint8_t, 256> codes{};
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool coded = Code6(c) != 0 || c == ' ' || c == '\0';
        codes[byte] = coded ? static_cast<uint8_t>(Code6(c)) : kUncodable;
    }
    return codes;
}();

}  // namespace

std::string TrimmedIdent(const std::string& ident) {
    std::string text = ident;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

uint32_t IdentCharCode6(char c) { return Code6(c); }

std::string ImageIdent(const char* ident) {
    // Seven characters, none of them NUL; the string's own terminator takes the eighth byte.
    std::string out(kIdent7Size - 1, '\0');
    MakeIdent7(out.data(), ident);
    return out;
}

GenResult IdentBucket(const SectionParams& section, const std::string& ident, uint32_t* bucket) {
    const char first = ident.empty() ? '\0' : ident[0];
    if (!IsLetter(first) && !IsDigit(first)) {
        return GenResult::Data(StringFormatC("unknown icao ident char '%c' (%s \"%s\")", first ? first : ' ',
                                             section.name, TrimmedIdent(ident).c_str()));
    }
    const char second = ident.size() > 1 ? ident[1] : ' ';
    const uint32_t k = IdentCharCode6(first) - 1;
    const uint32_t g = IsDigit(second) ? 2 : (second >= 'P' && second <= 'Z') ? 1 : 0;
    *bucket = 4 * k + g;
    return GenResult::Ok();
}

GenResult PackIdentCode(const SectionParams& section, const std::string& ident, uint8_t* record) {
    // The codes of characters 2 to n side by side; the mask keeps the second one's low 4 bits.
    const char* text = ident.data();
    const size_t size = ident.size();
    uint32_t value = 0;
    for (uint32_t i = 1; i < section.identLength; ++i) {
        const char c = i < size ? text[i] : ' ';
        const uint32_t code = kPackCodes[static_cast<unsigned char>(c)];
        if (code == kUncodable) {
            return GenResult::Data(StringFormatC("%s \"%s\": ident character '%c' cannot be coded", section.name,
                                                 TrimmedIdent(ident).c_str(), c));
        }
        value = (value << 6) | code;
    }
    const uint32_t bits = IdentBits(section);
    const uint32_t bytes = IdentBytes(section);
    const uint32_t shift = 8 * bytes - bits;
    value = (value & ((1u << bits) - 1)) << shift;
    // Only the lowest byte holds bits outside the code: its low `shift` bits.
    uint8_t* low = record + section.identLastByte + 1 - bytes;
    low[0] = static_cast<uint8_t>((low[0] & ((1u << shift) - 1)) | value);
    for (uint32_t i = 1; i < bytes; ++i) low[i] = static_cast<uint8_t>(value >> (8 * i));
    return GenResult::Ok();
}

std::string UnpackIdentTail(const SectionParams& section, const uint8_t* record, uint32_t bucket) {
    const uint32_t bytes = IdentBytes(section);
    const uint32_t shift = 8 * bytes - IdentBits(section);
    const uint8_t* low = record + section.identLastByte + 1 - bytes;
    uint32_t word = 0;
    for (uint32_t i = 0; i < bytes; ++i) word |= static_cast<uint32_t>(low[i]) << (8 * i);
    word >>= shift;
    std::string text;
    const uint32_t low4 = word >> (6 * (section.identLength - 2));
    text += IdentCodeChar((bucket % 4) * 16 + low4);
    for (int i = static_cast<int>(section.identLength) - 3; i >= 0; --i) {
        text += IdentCodeChar((word >> (6 * i)) & 63);
    }
    return text;
}

IdentBuckets::IdentBuckets() { std::fill(entries_, entries_ + kBucketCount, 0xFFFF); }

GenResult IdentBuckets::Set(const SectionParams& section, const std::string& ident, uint32_t recordNumber) {
    uint32_t bucket = 0;
    if (GenResult r = IdentBucket(section, ident, &bucket); !r) return r;
    if (entries_[bucket] == 0xFFFF) entries_[bucket] = static_cast<uint16_t>(recordNumber);
    return GenResult::Ok();
}
