// Small text helpers of the readers and compilers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The number writers, which the readers and compilers use beside these.
#include "common/NumberText.h"

// True when the text begins with the keyword (compared over the keyword's length).
inline bool MatchKeyword(const char* text, const char* keyword) {
    for (; *keyword; ++text, ++keyword) {
        if (*text != *keyword) return false;
    }
    return true;
}

// std::strtol and std::strtoul of the C locale: for bases 10 and 16 (a "0x" prefix taken in base
// 16 as they take it) without the library's locale work, with the same value, end and saturation.
long ParseLong(const char* text, char** end, int base);
unsigned long ParseUnsignedLong(const char* text, char** end, int base);

// Turns the blanks just before `end` into NULs, walking back until a non-blank or `start`.
void StripTrailingSpaces(char* start, char* end);

// Cuts the text after its last character above a blank; returns the new length.
size_t TrimTrailingBlanks(char* text);

// True when the text ends with the tail, letters compared without case.
bool EndsWithNoCase(const std::string& text, const char* tail);
