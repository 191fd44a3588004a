/*
 * Converts an airport block's local waypoints between LocalWaypoint696 values and packed bytes,
 * with the airport's position as the origin in both directions. Packing stores the airport's
 * position less the waypoint's, wrapped in 32-bit arithmetic, as the 5-byte relative position. It
 * then writes the six-bit ident and, for an NDB or ILS, its frequency and one more byte. Unpacking
 * reverses each step, so a round trip keeps positions only to multiples of 128 and ILS frequencies
 * only to 0.05 MHz steps.
 */
#include "gen696/LocalWaypoint696.h"

#include <cstring>

#include "common/CLocale.h"
#include "common/SixBitCode.h"
#include "gen/api/CreateIsam.h"

namespace {

constexpr int64_t kReach = int64_t{1} << 26;   // relative positions keep 27 bits with the sign
constexpr int32_t kIlsBase = 10800;

struct IdentField {
    size_t last;     // the field's last byte
    int length;      // characters
};

IdentField IdentOf(LocalKind696 kind) {
    return kind == LocalKind696::Intersection ? IdentField{8, 5} : IdentField{7, 4};
}

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Rebuilds a relative position from its stored bits: the u16 is sign-extended into bits 11-26 and
// the nibble placed at bits 7-10, leaving bits 0-6 zero. Example: a difference of -1000 was stored
// as 0xFFFF with nibble 8, and comes back as 0xFFFFF800 | 0x400 = -1024.
int32_t Difference(uint16_t high, uint32_t nibble) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int16_t>(high)) << 11 | (nibble & 15) << 7);
}

}  // namespace

size_t LocalWaypointBytes696(LocalKind696 kind) {
    switch (kind) {
    case LocalKind696::Intersection: return 9;
    case LocalKind696::Ndb: return 11;
    case LocalKind696::Ils: return 15;
    }
    return 0;
}

GenResult PackLocalWaypoint696(LocalKind696 kind, const LocalWaypoint696& w, int32_t aptLat, int32_t aptLon,
                               uint8_t* out) {
    std::memset(out, 0, LocalWaypointBytes696(kind));
    // Angles wrap: a waypoint across 180 degrees from its airport is near it.
    const int64_t dlat = static_cast<int32_t>(static_cast<uint32_t>(aptLat) - static_cast<uint32_t>(w.lat));
    const int64_t dlon = static_cast<int32_t>(static_cast<uint32_t>(aptLon) - static_cast<uint32_t>(w.lon));
    // The bound matches a signed 16-bit top part: -2^26 shifted right by 11 gives 0x8000, the
    // lowest int16, and 2^26 - 1 gives 0x7FFF.
    if (dlat < -kReach || dlat >= kReach || dlon < -kReach || dlon >= kReach) {
        return GenResult::Data(StringFormatC(
            "local waypoint %s lies too far from its airport for its relative position", w.ident.c_str()));
    }
    const auto ulat = static_cast<uint32_t>(dlat);
    const auto ulon = static_cast<uint32_t>(dlon);
    Put16(out, ulon >> 11);
    Put16(out + 2, ulat >> 11);
    out[4] = static_cast<uint8_t>((ulat >> 7 & 15) | (ulon >> 7 & 15) << 4);
    const IdentField f = IdentOf(kind);
    // f.last - 4 is the count of bytes from byte 5 to the field's last byte. An intersection has
    // 4, holding five 6-bit codes (30 bits); the others have 3, holding four codes (24 bits).
    PackIdent6(w.ident.c_str(), out + 5, f.last - 4, f.length);
    if (kind == LocalKind696::Ndb) {
        if (w.frequency < 0 || w.frequency > 0x7FFF) {
            return GenResult::Data(
                StringFormatC("local NDB %s: frequency %d does not fit its 15 bits", w.ident.c_str(), w.frequency));
        }
        Put16(out + 8, static_cast<uint32_t>(w.frequency));
        out[10] = static_cast<uint8_t>(w.ndbByte);
    } else if (kind == LocalKind696::Ils) {
        // Steps of 0.05 MHz from 108.00: 110.30 (11030) gives 46, and 120.75 gives 255, the most a
        // byte holds.
        const int32_t step = (w.frequency - kIlsBase) / 5;
        if (step < 0 || step > 255) {
            return GenResult::Data(StringFormatC("ILS %s: frequency %d.%02d outside 108.00-120.75", w.ident.c_str(),
                                                 w.frequency / 100, w.frequency % 100));
        }
        out[8] = static_cast<uint8_t>(step);
        out[9] = static_cast<uint8_t>(w.runway);
    }
    return GenResult::Ok();
}

LocalWaypoint696 UnpackLocalWaypoint696(LocalKind696 kind, const uint8_t* d, int32_t aptLat, int32_t aptLon) {
    LocalWaypoint696 w;
    w.lon = static_cast<int32_t>(static_cast<uint32_t>(aptLon) -
                                 static_cast<uint32_t>(Difference(static_cast<uint16_t>(d[0] | d[1] << 8), d[4] >> 4)));
    w.lat = static_cast<int32_t>(static_cast<uint32_t>(aptLat) -
                                 static_cast<uint32_t>(Difference(static_cast<uint16_t>(d[2] | d[3] << 8), d[4])));
    const IdentField f = IdentOf(kind);
    w.ident = ReadReversedSixBitText(d + 5, static_cast<uint32_t>(f.last - 4), static_cast<uint32_t>(f.length));
    // Drops padding spaces; an all-blank ident becomes empty, as npos + 1 wraps to 0.
    w.ident.erase(w.ident.find_last_not_of(' ') + 1);
    if (kind == LocalKind696::Ndb) {
        w.frequency = (d[8] | d[9] << 8) & 0x7FFF;
        w.ndbByte = d[10];
    } else if (kind == LocalKind696::Ils) {
        // Gives 10800 + 5 x step, so a frequency of 11032, packed as 46, returns as 11030.
        w.frequency = (d[8] + 2160) * 5;
        w.runway = d[9];
    }
    return w;
}
