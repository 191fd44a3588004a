/*
 * Writes a runway end's designator from its packed word: the forward end's number and letter as
 * stored, or the reciprocal end's with 18 added and letter codes 2 and 3 swapped. A number of 0
 * gives a dot text instead.
 */
#include "common/RunwayDesignator.h"

#include <cstring>

#include "common/ListingTables.h"

void FormatRunwayDesignator(char* text, unsigned word, bool reciprocal) {
    unsigned number = word & 31;
    unsigned letter = (word >> 5) & 3;
    if (reciprocal) {
        if (word & kRunwayOtherEndGiven) number = (word >> 8) & 31;
        // A 0 number stays 0, so the reciprocal end also gets the dots; e.g. 9 becomes 27.
        if (number != 0) number += kRunwayEndDistance;
        if (letter >= 2) letter ^= 1;  // L and R swap
    }
    if (number == 0) {
        // The copy includes the NUL: 3 bytes for the reciprocal, 4 for the forward end.
        std::memcpy(text, reciprocal ? ".." : " ..", reciprocal ? 3 : 4);
        return;
    }
    // "%02u%c": the number is at most 31 + 18.
    text[0] = static_cast<char>('0' + number / 10);
    text[1] = static_cast<char>('0' + number % 10);
    text[2] = RunwayLetter(static_cast<int>(letter));
    text[3] = '\0';
}
