// Bit fields packed most significant bit first: bit position p is the bit of weight
// 0x80 >> (p % 8) in byte p / 8.
#pragma once

#include <cstdint>

// Writes the low n bits of value starting at bit position p; returns p + n.
// Touches only bytes p / 8 to (p + n - 1) / 8 and, in them, only the bits of the field.
// n = 0 writes nothing. For n above 32 the bits above the value's 32 are written as 0.
inline uint32_t PutBits(uint32_t p, uint32_t n, uint8_t* buf, uint32_t value);

// Reads n bits (0 to 32) from bit position p; 0 when n is 0.
// Reads only bytes p / 8 to (p + n - 1) / 8: the caller must own exactly those bytes, no more.
// For n above 32 the result is the last 32 bits of the field.
inline uint32_t GetBits(uint32_t p, uint32_t n, const uint8_t* buf);

// The same for any n, one byte at a time: the callers' path for n = 0 and n above 32.
uint32_t PutBitsBytewise(uint32_t p, uint32_t n, uint8_t* buf, uint32_t value);
uint32_t GetBitsBytewise(uint32_t p, uint32_t n, const uint8_t* buf);

inline uint32_t PutBits(uint32_t p, uint32_t n, uint8_t* buf, uint32_t value) {
    if (n - 1 >= 32) return PutBitsBytewise(p, n, buf, value);
    // The field at the top of a 64-bit window that starts at byte p / 8: the first and last
    // bytes keep their bits outside the field, the bytes between are the field's alone.
    const uint32_t shift = 64 - (p & 7) - n;
    const uint64_t mask = (~uint64_t{0} >> (64 - n)) << shift;
    const uint64_t bits = (uint64_t{value} << shift) & mask;
    uint8_t* q = buf + (p >> 3);
    const uint32_t last = ((p & 7) + n - 1) >> 3;
    q[0] = static_cast<uint8_t>((q[0] & ~(mask >> 56)) | (bits >> 56));
    if (last == 0) return p + n;
    for (uint32_t i = 1; i < last; ++i) q[i] = static_cast<uint8_t>(bits >> (56 - 8 * i));
    const uint32_t down = 56 - 8 * last;
    q[last] = static_cast<uint8_t>((q[last] & ~(mask >> down)) | (bits >> down));
    return p + n;
}

inline uint32_t GetBits(uint32_t p, uint32_t n, const uint8_t* buf) {
    if (n - 1 >= 32) return GetBitsBytewise(p, n, buf);
    // The bytes that hold the field, as one number; the field is its low end after the shift.
    const uint8_t* q = buf + (p >> 3);
    const uint32_t bytes = (((p & 7) + n - 1) >> 3) + 1;
    uint64_t window = 0;
    for (uint32_t i = 0; i < bytes; ++i) window = window << 8 | q[i];
    return static_cast<uint32_t>((window >> (8 * bytes - (p & 7) - n)) & (~uint64_t{0} >> (64 - n)));
}
