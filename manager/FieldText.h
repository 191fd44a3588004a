// The text of a record file's fixed text field: its bytes up to the first NUL, or all of them.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "common/ByteScan.h"

// The length of the text.
template <size_t N>
size_t FieldLength(const char (&field)[N]) {
    return bytescan::FirstNul(field);
}

template <size_t N>
std::string_view FieldView(const char (&field)[N]) {
    return {field, FieldLength(field)};
}
