// The generator's debug bits (the bit of value n is "debug bit n"), read from the settings'
// debug level by the operations and by the image readers.
#pragma once

#include <cstdint>

constexpr uint32_t kDebugKeepWorkFiles = 4;   // compilers keep their work files; raw corner texts
constexpr uint32_t kDebugIsamEveryStep = 8;   // Create ISAM progress on every step; allocations
constexpr uint32_t kDebugRawCoordinates = 16; // coordinates as "[%08x] "
constexpr uint32_t kDebugApidgen = 32;        // write "apidgen.txt"
