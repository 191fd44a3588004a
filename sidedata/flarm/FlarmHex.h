// Hexadecimal digits of the FLARM formats (their decoding and encoding in bulk: common/ByteScan.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/ByteScan.h"

// Appends a byte as two hexadecimal digits.
inline void AppendHexByte(std::string& out, uint8_t byte, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    out += digits[byte >> 4];
    out += digits[byte & 0xF];
}
