/*
 * Finds an airway's first point from its section-45 record and copies the chained 6-byte points
 * from section 46, stopping after the first point whose byte 0 has bit 3 clear.
 */
#include "gen696/AirwayPoints696.h"

#include <cstring>

#include "common/CLocale.h"

uint32_t AirwayFirstPoint696(const uint8_t r[kAirwayRecordBytes696]) {
    // An 18-bit number: bytes 5, 6 and 7 of 0x40, 0x10, 0x02 give 0x10210.
    return static_cast<uint32_t>((r[5] >> 6) & 3) << 16 | r[6] | r[7] << 8;
}

GenResult ReadAirwayPoints696(const uint8_t* points, size_t count, uint32_t first, uint32_t start,
                              std::vector<AirwayPoint696>* out) {
    out->clear();
    for (size_t n = first;; ++n) {
        if (n >= count) {
            return GenResult::Data(StringFormatC("airway point %zx past section 46", n));
        }
        // Checked before each point is added, so up to 383 points fit.
        if (out->size() >= kMaxAirwayPoints696) {
            return GenResult::Data(StringFormatC("Too many airway points at %zx", start + n * kAirwayPointBytes696));
        }
        AirwayPoint696 p;
        std::memcpy(p.data(), points + n * kAirwayPointBytes696, kAirwayPointBytes696);
        out->push_back(p);
        // The point that ends the chain is also included.
        if ((p[0] & 8) == 0) return GenResult::Ok();
    }
}
