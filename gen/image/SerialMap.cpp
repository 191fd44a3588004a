/*
 * Builds the error results for serial lookups in a SerialMap and maps SUA airport serials to
 * record numbers.
 */
#include "gen/image/SerialMap.h"

#include "common/CLocale.h"

void SerialMap::Reserve(size_t count) {
    serials_.reserve(count);
    positions_.Reserve(count);
}

GenResult MissingCountry(int32_t csno) {
    return GenResult::Internal(StringFormatC("Program error: cannot find country sno %d", csno));
}

GenResult FindCountryIndex(const SerialMap& countries, int32_t csno, uint32_t* index) {
    return countries.Find(csno, index) ? GenResult::Ok() : MissingCountry(csno);
}

GenResult FindRecordNumber(const SerialMap& section, const char* sectionName, int32_t serial, uint32_t* recordNumber) {
    if (!section.Find(serial, recordNumber)) {
        return GenResult::Internal(StringFormatC("Program error: cannot find %s sno %d", sectionName, serial));
    }
    return GenResult::Ok();
}

uint32_t SuaAirportRecordNumber(const SerialMap& airports, int32_t asno, uint32_t noAirport) {
    // Both markers pass through unchanged; any other serial becomes its record number, or 65535
    // when the airports map lacks it.
    if (asno == kUnknownSuaAirport || static_cast<uint32_t>(asno) == noAirport) return static_cast<uint32_t>(asno);
    uint32_t n = 0;
    return airports.Find(asno, &n) ? n : kUnknownSuaAirport;
}
