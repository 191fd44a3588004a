/*
 * Numbers grid boxes from a position and writes a cell's corner as five bytes.
 */
#include "gen/image/FieldCoding.h"

int32_t GridBox(int32_t lat, int32_t lon) {
    // Quotients truncate toward zero, so lat quotient 2 and lon quotient -3 give 360 - 3 + 8190 =
    // 8547.
    return (lat / kGridBoxSize) * 180 + (lon / kGridBoxSize) + 8190;
}

void EncodeCellCorner(uint32_t cell, uint8_t corner[5]) {
    const int32_t row = static_cast<int32_t>(cell / kCellsPerRow);
    const int32_t group = static_cast<int32_t>(cell % kCellsPerRow);
    // Negative offsets wrap as unsigned products, which gives their two's-complement bits.
    const uint32_t lat = static_cast<uint32_t>(row - 45) * 0x2D88000u;
    const uint32_t lon = static_cast<uint32_t>(group - 18) * 0x71D4000u;
    corner[0] = static_cast<uint8_t>(lon >> 16);
    corner[1] = static_cast<uint8_t>(lon >> 24);
    corner[2] = static_cast<uint8_t>(lat >> 16);
    corner[3] = static_cast<uint8_t>(lat >> 24);
    corner[4] = static_cast<uint8_t>(((lon >> 14) & 3) | (((lat >> 15) & 1) << 2));
}
