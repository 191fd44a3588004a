// Local waypoints of an airport block: their relative positions, idents and frequencies packed
// and read back, and the values that do not fit refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "gen/testsupport/ResultTestSupport.h"
#include "gen696/LocalWaypoint696.h"

namespace {

// Relative positions reach this far. The first test packs a latitude difference of exactly kReach
// and a longitude one of -(kReach - 1). The second test refuses -kReach - 1 in latitude and
// -kReach in longitude.
constexpr int32_t kReach = 1 << 26;

TEST(LocalWaypoint696, PositionsIdentsAndFrequenciesComeBack) {
    const int32_t aptLat = -0x12345678;
    const int32_t aptLon = 0x7FFF0000;   // near 180 degrees: the waypoint may lie across it
    const struct {
        LocalKind696 kind;
        int32_t dlat, dlon;   // waypoint less airport
        const char* ident;
        int32_t frequency;
    } cases[] = {
        {LocalKind696::Intersection, 150000, -260000, "LOCIN", 0},
        {LocalKind696::Intersection, kReach, -(kReach - 1), "A1B2C", 0},
        {LocalKind696::Ndb, -90000, 70000, "LN", 3450},
        {LocalKind696::Ndb, 127, -128, "Z9", 0x7FFF},
        {LocalKind696::Ils, 20000, 0x01000000, "ISEA", 11030},   // across 180 degrees
        {LocalKind696::Ils, 0, 0, "I", 12075},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ident);
        LocalWaypoint696 w;
        // The sums run in uint32_t so they wrap instead of overflowing: 0x7FFF0000 + 0x01000000
        // gives 0x80FF0000, a negative longitude just across 180 degrees.
        w.lat = static_cast<int32_t>(static_cast<uint32_t>(aptLat) + static_cast<uint32_t>(c.dlat));
        w.lon = static_cast<int32_t>(static_cast<uint32_t>(aptLon) + static_cast<uint32_t>(c.dlon));
        w.ident = c.ident;
        w.frequency = c.frequency;
        // These values come back only for the kinds checked below: the NDB byte for Ndb and the
        // runway for Ils.
        w.ndbByte = 0x12;
        w.runway = 131;
        uint8_t data[16];
        ASSERT_TRUE(Succeeded(PackLocalWaypoint696(c.kind, w, aptLat, aptLon, data)));
        const LocalWaypoint696 back = UnpackLocalWaypoint696(c.kind, data, aptLat, aptLon);
        EXPECT_EQ(back.ident, c.ident);
        // The relative position keeps bits 7 and up of the difference.
        const int64_t dlat = static_cast<int64_t>(aptLat) - back.lat;
        const int64_t dlon = static_cast<int64_t>(static_cast<uint32_t>(aptLon) - static_cast<uint32_t>(back.lon));
        // Clearing the low 7 bits rounds toward minus infinity. A dlat of 150000 gives -150000 &
        // ~127 = -150016, and a dlat of 127 gives -128.
        EXPECT_EQ(static_cast<int32_t>(dlat), (-c.dlat) & ~127);
        EXPECT_EQ(static_cast<int32_t>(dlon), (-c.dlon) & ~127);
        if (c.kind != LocalKind696::Intersection) {
            EXPECT_EQ(back.frequency, c.frequency);
        }
        if (c.kind == LocalKind696::Ndb) {
            EXPECT_EQ(back.ndbByte, 0x12u);
        }
        if (c.kind == LocalKind696::Ils) {
            EXPECT_EQ(back.runway, 131u);
        }
        // Packing what was read gives the same bytes.
        uint8_t again[16];
        // back carries the rounded position, so a second pack must leave it where it is.
        ASSERT_TRUE(Succeeded(PackLocalWaypoint696(c.kind, back, aptLat, aptLon, again)));
        EXPECT_EQ(std::string(again, again + LocalWaypointBytes696(c.kind)),
                  std::string(data, data + LocalWaypointBytes696(c.kind)));
    }
}

TEST(LocalWaypoint696, ValuesThatDoNotFitAreRefused) {
    const struct {
        LocalKind696 kind;
        int32_t dlat, dlon;
        int32_t frequency;
        const char* message;
    } cases[] = {
        {LocalKind696::Intersection, -kReach - 1, 0, 0, "lies too far"},
        {LocalKind696::Intersection, 0, -kReach, 0, "lies too far"},
        {LocalKind696::Ndb, 0, 0, 0x8000, "does not fit its 15 bits"},
        {LocalKind696::Ils, 0, 0, 12080, "outside 108.00-120.75"},
        {LocalKind696::Ils, 0, 0, 10795, "outside 108.00-120.75"},
    };
    for (const auto& c : cases) {
        LocalWaypoint696 w;
        // The airport sits at 0, 0, so the waypoint's coordinates are the differences themselves.
        w.lat = c.dlat;
        w.lon = c.dlon;
        w.ident = "X";
        // 0x8000 is one above the 0x7FFF that packs in the first test. 12080 and 10795 lie just
        // past 12075 and just below 10800, the ends of the range the message names.
        w.frequency = c.frequency;
        uint8_t data[16];
        const GenResult r = PackLocalWaypoint696(c.kind, w, 0, 0, data);
        EXPECT_EQ(r.code, GenCode::DataError) << c.message;
        EXPECT_NE(r.text.find(c.message), std::string::npos) << r.text;
    }
}

}  // namespace
