/*
 * Checks how airway point chains are read from 6-byte records: a chain starts at a given point and
 * takes the next one while the first byte of the current point has bit 0x08 set, failing if it
 * runs past the record count or grows too long.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gen/testsupport/ResultTestSupport.h"
#include "gen696/AirwayPoints696.h"

namespace {

TEST(AirwayPoints696, ChainsEndAtTheClearBitAndWithinTheSection) {
    const uint8_t airway[8] = {0, 0, 0, 0, 0, 0x40, 0x02, 0x00};
    EXPECT_EQ(AirwayFirstPoint696(airway), 0x10002u);

    std::vector<uint8_t> points(6 * 5, 0);
    points[6 * 1] = 0x48;    // point 1 says another follows
    points[6 * 2] = 0x88;
    points[6 * 3] = 0x80;    // the last
    points[6 * 4] = 0x08;    // runs off the end
    std::vector<AirwayPoint696> out;
    ASSERT_TRUE(Succeeded(ReadAirwayPoints696(points.data(), 5, 1, 0, &out)));
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[2][0], 0x80);
    ASSERT_TRUE(Succeeded(ReadAirwayPoints696(points.data(), 5, 0, 0, &out)));   // a one-point airway
    EXPECT_EQ(out.size(), 1u);
    // Point 4 has bit 0x08 but is the last of five records, and start 7 is past them all.
    EXPECT_FALSE(ReadAirwayPoints696(points.data(), 5, 4, 0, &out).ok());
    EXPECT_FALSE(ReadAirwayPoints696(points.data(), 5, 7, 0, &out).ok());

    std::vector<uint8_t> chain(6 * 400, 0x08);
    EXPECT_EQ(ReadAirwayPoints696(chain.data(), 400, 0, 0x1000, &out).text, "Too many airway points at 18fa");
}

}  // namespace
