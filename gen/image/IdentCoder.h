// The ident code of APT, INT, NDB and VOR records and the sections' ident bucket tables.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/IdentDigits.h"
#include "gen/image/GenResult.h"
#include "gen/image/ImageParams.h"

// Six-bit ident character code: 'A'-'Z' 1-26, '0'-'9' 32-41, anything else 0.
constexpr uint32_t IdentCharCode6(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A' + 1);
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0' + 32);
    return 0;
}

// A database ident (digits stored as 'p'-'y'; an 8-byte field, zero-padded, or a shorter
// NUL-terminated text) as the coders take it: digits restored, blank-padded or cut to 7.
std::string ImageIdent(const char* ident);

// The same ident held in place: seven characters and a NUL.
class Ident7 {
public:
    Ident7() = default;
    // A text taken as it is, blank-padded or cut to 7 (an ImageIdent result keeps its value).
    Ident7(std::string_view text) {  // NOLINT: implicit, as the string form it stands for
        const size_t n = text.size() < 7 ? text.size() : 7;
        std::memcpy(text_, text.data(), n);
        std::memset(text_ + n, ' ', 7 - n);
    }
    Ident7(const std::string& text) : Ident7(std::string_view(text)) {}  // NOLINT
    // ImageIdent of a database ident.
    static Ident7 Stored(const char* ident) {
        Ident7 out;
        MakeIdent7(out.text_, ident);
        return out;
    }
    // ImageIdent of a database record's 8-byte ident field.
    static Ident7 Field(const char (&field)[8]) {
        Ident7 out;
        MakeIdent7Field(out.text_, field);
        return out;
    }
    const char* c_str() const { return text_; }
    std::string_view View() const { return {text_, 7}; }
    operator std::string_view() const { return View(); }  // NOLINT
    char operator[](size_t i) const { return text_[i]; }
    bool operator==(const Ident7& other) const { return std::memcmp(text_, other.text_, 7) == 0; }

private:
    char text_[kIdent7Size] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', '\0'};
};

// The ident without its padding blanks, for messages.
std::string TrimmedIdent(std::string_view ident);

// Bucket of an ident: 4 * k + g with k = code of the first character - 1 (letters 0-25,
// digits 31-40) and g = 0 for a second character 'A'-'O' or not alphanumeric, 1 for 'P'-'Z',
// 2 for a digit. A first character that is neither letter nor digit is an error naming it.
GenResult IdentBucket(const SectionParams& section, std::string_view ident, uint32_t* bucket);

// The bucket as above; false when the first character is neither letter nor digit.
inline bool FindIdentBucket(std::string_view ident, uint32_t* bucket) {
    const uint32_t first = IdentCharCode6(ident.empty() ? '\0' : ident[0]);
    if (first == 0) return false;
    const char second = ident.size() > 1 ? ident[1] : ' ';
    const uint32_t g = (second >= '0' && second <= '9') ? 2 : (second >= 'P' && second <= 'Z') ? 1 : 0;
    *bucket = 4 * (first - 1) + g;
    return true;
}

// Writes the ident code of characters 2 to n into the record: the low 4 bits of the second
// character's code, then the 6-bit codes of the others, as an integer whose top bit is bit 7 of
// the section's last ident byte; other bits of the bytes it touches keep their values.
// A character among them that the code cannot hold (other than a blank) is an error.
GenResult PackIdentCode(const SectionParams& section, std::string_view ident, uint8_t* record);

// The place of the ident code in a section's records, worked out once for the section.
struct IdentCodePlace {
    explicit IdentCodePlace(const SectionParams& section);
    uint32_t length;   // characters kept (2 to length are coded)
    uint32_t bits;     // 4 + 6 * (length - 2)
    uint32_t bytes;    // bytes the code touches
    uint32_t shift;    // bits below the code in its lowest byte
    uint32_t lowByte;  // that byte's offset in the record
};

// The six-bit code of every byte for the ident code: blank and NUL code as 0, a byte the code
// cannot hold as kUncodableIdentChar.
constexpr uint8_t kUncodableIdentChar = 0xFF;
inline constexpr std::array<uint8_t, 256> kIdentPackCodes = [] {
    std::array<uint8_t, 256> codes{};
    for (int byte = 0; byte < 256; ++byte) {
        const char c = static_cast<char>(byte);
        const bool coded = IdentCharCode6(c) != 0 || c == ' ' || c == '\0';
        codes[byte] = coded ? static_cast<uint8_t>(IdentCharCode6(c)) : kUncodableIdentChar;
    }
    return codes;
}();

// PackIdentCode at a worked-out place; false when a character cannot be coded (*bad names it).
inline bool PackIdentCodeAt(const IdentCodePlace& place, std::string_view ident, uint8_t* record, char* bad) {
    // Codes side by side; an uncodable byte's code has bit 6, which no other code has.
    uint32_t value = 0;
    uint32_t any = 0;
    for (uint32_t i = 1; i < place.length; ++i) {
        const uint32_t code = kIdentPackCodes[static_cast<unsigned char>(i < ident.size() ? ident[i] : ' ')];
        any |= code;
        value = (value << 6) | code;
    }
    if (any & 0x40) {
        size_t at = 1;
        while (kIdentPackCodes[static_cast<unsigned char>(ident[at])] != kUncodableIdentChar) ++at;
        *bad = ident[at];
        return false;
    }
    value = (value & ((1u << place.bits) - 1)) << place.shift;
    // Only the lowest byte holds bits outside the code: its low `shift` bits.
    uint8_t* low = record + place.lowByte;
    low[0] = static_cast<uint8_t>((low[0] & ((1u << place.shift) - 1)) | value);
    for (uint32_t i = 1; i < place.bytes; ++i) low[i] = static_cast<uint8_t>(value >> (8 * i));
    return true;
}

// The error of a character PackIdentCode cannot code.
GenResult UncodableIdentError(const SectionParams& section, std::string_view ident, char bad);

// The ident characters 2 to n back from a record (the reader's side): the second character's
// code is (bucket mod 4) * 16 plus its stored 4 bits; codes to characters as IdentCodeChar.
std::string UnpackIdentTail(const SectionParams& section, const uint8_t* record, uint32_t bucket);

// A section's 164-entry bucket table: the record number of the first record of each group.
class IdentBuckets {
public:
    IdentBuckets();
    // Enters the record when its bucket is still empty (records come in ident order).
    GenResult Set(const SectionParams& section, std::string_view ident, uint32_t recordNumber);
    // The same without the message: false when the ident has no bucket.
    bool Enter(std::string_view ident, uint32_t recordNumber) {
        uint32_t bucket = 0;
        if (!FindIdentBucket(ident, &bucket)) return false;
        if (entries_[bucket] == 0xFFFF) entries_[bucket] = static_cast<uint16_t>(recordNumber);
        return true;
    }
    uint16_t Entry(uint32_t bucket) const { return entries_[bucket]; }
    const uint16_t* Entries() const { return entries_; }

private:
    uint16_t entries_[kBucketCount];
};
