/*
 * Identifiers keep digits as the digit plus 64, '0' as 'p' up to '9' as 'y'; decoding takes 64
 * from every byte 'p' to 0x7F. MakeIdent7 and its one-word form MakeIdent7Field decode into a
 * blank-padded field ending in NUL.
 */
#include "common/IdentDigits.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace {

char DecodedDigit(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    // The range is wider than the digits: 'z' becomes ':' and DEL '?'.
    return (u >= 'p' && u <= 0x7F) ? static_cast<char>(u - 64) : c;
}

}  // namespace

void EncodeIdentDigits(char* ident) {
    for (char* p = ident; *p; ++p) {
        if (*p >= '0' && *p <= '9') *p = static_cast<char>(*p + 64);
    }
}

void DecodeIdentDigits(char* ident) {
    for (char* p = ident; *p; ++p) *p = DecodedDigit(*p);
}

void MakeIdent7(char* out, const char* ident) {
    size_t i = 0;
    for (; i < kIdent7Size - 1 && ident[i]; ++i) out[i] = DecodedDigit(ident[i]);
    for (; i < kIdent7Size - 1; ++i) out[i] = ' ';
    out[kIdent7Size - 1] = '\0';
}

void MakeIdent7Field(char* out, const char* field) {
    // The word steps take byte 0 as the lowest; other byte orders use the byte loop.
    if constexpr (std::endian::native != std::endian::little) {
        MakeIdent7(out, field);
        return;
    }
    constexpr uint64_t kOnes = 0x0101010101010101;
    constexpr uint64_t kHigh = 0x8080808080808080;
    uint64_t word = 0;
    std::memcpy(&word, field, sizeof word);
    // The lowest flagged byte is the first NUL (flags above it may be false).
    const uint64_t zeros = (word - kOnes) & ~word & kHigh;
    // The lowest flag, 0x80 in byte k, over 0x80 is 1 << 8k, and less 1 masks the bytes below k: a
    // NUL at byte 3 keeps bytes 0 to 2.
    const uint64_t text = zeros ? (zeros & (0 - zeros)) / 0x80 - 1 : ~uint64_t{0};
    // Bytes 'p' to 0x7F (high nibble 7) lose 64.
    const uint64_t nibble = ((word ^ (kOnes * 0x70)) >> 4) & (kOnes * 0x0F);
    // The high nibble xor 7 is zero only for 0x70 to 0x7F; adding 0x7F leaves bit 7 clear only
    // there and never carries, and 0x40 is taken from each such byte.
    const uint64_t digits = ~(nibble + kOnes * 0x7F) & kHigh;
    word -= digits >> 1;
    word = (word & text) | (kOnes * ' ' & ~text);
    // Byte 7 becomes the NUL.
    word &= ~(uint64_t{0xFF} << 56);
    std::memcpy(out, &word, sizeof word);
}
