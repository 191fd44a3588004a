// The rwy/com/appr entry read back by Create ISAM: decoding an entry and building it again
// from what was decoded gives the same bytes; damaged entries give errors, never reads past
// their end.
#include <gtest/gtest.h>

#include <random>

#include "gen/image/AirportDetail.h"
#include "gen/createisam/CreateIsamRecords.h"
#include "gen/image/ImageParams.h"
#include "gen/image/FieldCoding.h"
#include "gen496/ImageParams496.h"

namespace {

DetailLimits Limits() {
    DetailLimits limits;
    // 300 approach IDs and 1000 records per section cover every index the random test picks, which
    // uses pick(300) and pick(1000), so only the tests that shrink a limit meet an out-of-range
    // reference.
    limits.approachIds = 300;
    for (uint32_t& n : limits.sectionRecords) n = 1000;
    return limits;
}

// The input that builds the decoded entry again.
AirportDetailInput Rebuilt(const DecodedAirportDetail& d, int32_t lat, int32_t lon) {
    AirportDetailInput in;
    in.lat = lat;
    in.lon = lon;
    // Only the bits under 0xE0 are taken back from the decoded flags; the check compares built
    // bytes, not inputs, so other input bits such as 0x100 need not survive.
    in.afuel = d.flags & 0xE0;
    in.runways = d.runways;
    in.frequencies = d.frequencies;
    in.approaches = d.approaches;
    in.approachCount = static_cast<uint32_t>(d.approaches.size());
    return in;
}

// Builds the entry from `in`, decodes it with the airport's position as an image holds it, and
// checks that the decoded values build the same bytes.
void ExpectRoundTrip(const AirportDetailInput& in, const ImageParams& params = ImageParams496) {
    // ASSERT in a void helper only returns from this helper, so callers that loop must check
    // HasFatalFailure themselves, as RandomEntriesReadBack does.
    AirportDetail built;
    ASSERT_TRUE(BuildAirportDetail(params, in, &built).ok());
    ASSERT_TRUE(built.hasEntry);
    // Clearing the low 11 bits gives the position the decoder sees, for example 0x22334455 becomes
    // 0x22334000; the rebuild uses the same cleared position, so both builds start from equal
    // coordinates.
    const int32_t lat = in.lat & ~0x7FF;
    const int32_t lon = in.lon & ~0x7FF;
    DecodedAirportDetail decoded;
    const GenResult r = DecodeAirportDetail(params, built.entry.data(), static_cast<uint32_t>(built.entry.size()),
                                            Limits(), lat, lon, &decoded);
    ASSERT_TRUE(r.ok()) << r.text;
    AirportDetail again;
    ASSERT_TRUE(BuildAirportDetail(params, Rebuilt(decoded, lat, lon), &again).ok());
    EXPECT_EQ(again.entry, built.entry);
}

std::vector<uint8_t> Restriction(const std::string& text) {
    std::vector<uint8_t> bytes;
    // The bytes are returned even when encoding fails; the EXPECT reports the text but does not
    // stop the test.
    EXPECT_TRUE(EncodeRestrictionText(text, &bytes).ok()) << text;
    return bytes;
}

// A position moved by a number of units, wrapping round the circle.
int32_t Offset(int32_t position, int32_t units) {
    // Adding as unsigned makes overflow wrap rather than be undefined, so a large offset from a
    // position near the end of the int32 range comes out on the other side.
    return static_cast<int32_t>(static_cast<uint32_t>(position) + static_cast<uint32_t>(units));
}

DetailRunway Runway(int32_t len, int32_t rsl, int32_t rw, int32_t flags, int32_t picst = 0, int32_t pic = 0) {
    // The second field is fixed at 150 for every runway these tests make.
    return {len, 150, rsl, rw, flags, picst, pic};
}

TEST(CreateIsamDetail, ListsOfEveryKindReadBack) {
    AirportDetailInput in;
    in.lat = 0x22334455;
    in.lon = -0x11223344;
    in.afuel = 0x40 | 0x100;
    in.runways = {Runway(7800, 0x41, 0x42, 0x1A, 0x1234, -0x5678), Runway(2000, 0x05, 0, -1, 0, 0x7F000000),
                  Runway(9000, 0x02, 0x1289, 3)};
    for (const char* text : {"R:090-270 BELOW 3000 ABOVE 1500 NORTH OF TOWN", "R:REMOTEVOR PGS", "R:UNK20 SEE CHART",
                             "R:350-010"}) {
        in.frequencies.push_back({5, 11870, 0x3000, Restriction(text)});
    }
    in.frequencies.push_back({0x84, 13695, 0x7000, {}});
    ExpectRoundTrip(in);
}

TEST(CreateIsamDetail, EightyRunwaysAndFrequenciesAreValid) {
    AirportDetailInput in;
    for (int i = 0; i < 80; ++i) {
        // i & 0x3F keeps the value in 0..63 and i % 36 + 1 keeps it in 1..36, so all 80 runways
        // stay in range while still differing from each other.
        in.runways.push_back(Runway(100 * i, i & 0x3F, i % 36 + 1, i));
        in.frequencies.push_back({i % 16, 11800 + 5 * i, 0, {}});
    }
    ExpectRoundTrip(in);
}

TEST(CreateIsamDetail, ContinuationBeyondEightyIsAnError) {
    AirportDetailInput in;
    // 80 frequencies are accepted by the builder; the decoder must refuse the 81st that the edited
    // bytes below add.
    for (int i = 0; i < 80; ++i) in.frequencies.push_back({1, 11800 + 5 * i, 0, {}});
    AirportDetail built;
    ASSERT_TRUE(BuildAirportDetail(ImageParams496, in, &built).ok());
    std::vector<uint8_t> entry = built.entry;
    // The last frequency says another follows, and one does.
    entry[entry.size() - 2] |= 0x80;
    entry.insert(entry.end(), {0x10, 0x00, 0x01});
    DecodedAirportDetail decoded;
    const GenResult r =
        DecodeAirportDetail(ImageParams496, entry.data(), static_cast<uint32_t>(entry.size()), Limits(), 0, 0, &decoded);
    EXPECT_FALSE(r.ok());
    // The message text is checked so that the refusal comes from the count limit and not from some
    // other damage.
    EXPECT_NE(r.text.find("beyond 80"), std::string::npos) << r.text;
}

TEST(CreateIsamDetail, DamagedEntriesAreErrors) {
    AirportDetailInput in;
    in.runways = {Runway(7800, 0x41, 0x42, 0x1A, 0x1234, 0x5678)};
    in.frequencies = {{5, 11870, 0, Restriction("R:BELOW 3000 NORTH OF TOWN")}};
    AirportDetail built;
    ASSERT_TRUE(BuildAirportDetail(ImageParams496, in, &built).ok());
    const std::vector<uint8_t>& good = built.entry;
    DecodedAirportDetail decoded;
    // Every shorter entry runs past its end somewhere; a longer one has bytes left over.
    for (size_t n = 0; n < good.size(); ++n) {
        // Truncating to each length from 0 up to one byte short must fail, which shows that no
        // prefix decodes as complete.
        EXPECT_FALSE(DecodeAirportDetail(ImageParams496, good.data(), static_cast<uint32_t>(n), Limits(), 0, 0, &decoded)
                         .ok())
            << n;
    }
    std::vector<uint8_t> longer = good;
    // A single trailing zero byte must also be refused, so the decoder has to use up the entry
    // exactly.
    longer.push_back(0);
    EXPECT_FALSE(DecodeAirportDetail(ImageParams496, longer.data(), static_cast<uint32_t>(longer.size()), Limits(), 0,
                                     0, &decoded)
                     .ok());
}

TEST(CreateIsamDetail, ApproachReferencesOutsideTheirTablesAreRefused) {
    AirportDetailInput in;
    in.runways = {Runway(7800, 0x01, 0x42, 0)};
    DetailApproach a;
    a.type = 6;
    a.idIndex = 2;
    a.waypointCount = 2;
    a.slots[0].kind = 0x21;
    a.slots[0].recordNumber = 7;
    a.slots[3].kind = 0xA4;
    a.slots[3].runway = 0;
    in.approaches = {a};
    in.approachCount = 1;
    AirportDetail built;
    ASSERT_TRUE(BuildAirportDetail(ImageParams496, in, &built).ok());
    DecodedAirportDetail decoded;
    const uint32_t n = static_cast<uint32_t>(built.entry.size());
    // The untouched entry decodes with the default limits, so each refusal below comes only from
    // the one limit or byte changed.
    EXPECT_TRUE(DecodeAirportDetail(ImageParams496, built.entry.data(), n, Limits(), 0, 0, &decoded).ok());
    DetailLimits few = Limits();
    few.approachIds = 2;  // the ID index 2 lies beyond
    EXPECT_FALSE(DecodeAirportDetail(ImageParams496, built.entry.data(), n, few, 0, 0, &decoded).ok());
    few = Limits();
    // With 7 records the valid numbers are 0 to 6, so the record number 7 set above is one past
    // the end.
    few.sectionRecords[kSectionInt] = 7;  // intersection 7 lies beyond
    EXPECT_FALSE(DecodeAirportDetail(ImageParams496, built.entry.data(), n, few, 0, 0, &decoded).ok());
    std::vector<uint8_t> entry = built.entry;
    entry.back() = 5;  // runway position 5 of 1
    EXPECT_FALSE(DecodeAirportDetail(ImageParams496, entry.data(), n, Limits(), 0, 0, &decoded).ok());
}

TEST(CreateIsamDetail, LocalWaypointPositionsGiveTheirDifferenceBack) {
    // Airport at or above 0 and a waypoint below it: the low bits are set.
    EXPECT_EQ(LocalWaypointPosition(0, 2), -2049);
    EXPECT_EQ(LocalWaypointPosition(0, -2), 4096);
    EXPECT_EQ(LocalWaypointPosition(8192, 6), -2049);
    // A fixed seed makes any failing airport and difference repeat on every run.
    std::mt19937 random(7);
    std::uniform_int_distribution<int32_t> any;
    std::uniform_int_distribution<int32_t> difference(-32768, 32767);
    for (int i = 0; i < 200000; ++i) {
        // Airports are multiples of 0x800, as images hold them.
        const int32_t airport = any(random) & ~0x7FF;
        // The second half divides by 64, which keeps differences in −512..511, so small offsets
        // are tested densely as well as the full 16-bit range.
        const int32_t d = i < 100000 ? difference(random) : difference(random) / 64;
        ASSERT_EQ(LocalDifference(airport, LocalWaypointPosition(airport, d)), d) << airport << " " << d;
    }
}

TEST(CreateIsamDetail, RestrictionLengthsFollowTheirFlags) {
    for (const char* text : {"R:090-270", "R:BELOW 3000", "R:ABOVE 200 BELOW 3000", "R:REMOTEVOR ABCD",
                             "R:NORTH OF THE FIELD AND SOUTH", "R:001-002 BELOW 1 ABOVE 2 REMOTEVOR XY UNK20 TEXT"}) {
        const std::vector<uint8_t> bytes = Restriction(text);
        ASSERT_FALSE(bytes.empty()) << text;
        uint32_t n = 0;
        // The first byte holds the expected length; RestrictionLength scans the bytes after it and
        // must arrive at the same count.
        ASSERT_TRUE(RestrictionLength(bytes.data() + 1, static_cast<uint32_t>(bytes.size() - 1), &n)) << text;
        EXPECT_EQ(n, bytes[0]) << text;
        // One byte fewer than the length just found must be reported as running past the end.
        EXPECT_FALSE(RestrictionLength(bytes.data() + 1, n - 1, &n)) << text;
    }
}

// Random airports of every shape: whatever BuildAirportDetail accepts reads back.
TEST(CreateIsamDetail, RandomEntriesReadBack) {
    std::mt19937 random(1234);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const char* restrictions[] = {"R:090-270", "R:BELOW 3000 NORTH", "R:ABOVE 9 REMOTEVOR OLY", "R:UNK20 X"};
    const char* letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    int built = 0;
    for (int round = 0; round < 3000; ++round) {
        // round % 3 == 2 sends about one round in three, about 1000 of the 3000, through the other
        // family's parameters.
        const ImageParams& params = round % 3 == 2 ? ImageParams195 : ImageParams496;
        AirportDetailInput in;
        // Halving the random value keeps the latitude within about ±2^30, while the longitude uses
        // the whole int32 range.
        in.lat = static_cast<int32_t>(random()) / 2;
        in.lon = static_cast<int32_t>(random());
        in.afuel = pick(512);
        for (int i = pick(6) + 1; i > 0; --i) {
            // One runway in four gets −1 in its fifth field instead of a value from 0 to 255.
            in.runways.push_back({pick(25000), pick(300), pick(128), pick(0x10000), pick(4) ? pick(256) : -1,
                                  pick(0x10000), static_cast<int32_t>(random())});
        }
        for (int i = pick(5); i > 0; --i) {
            in.frequencies.push_back({pick(256), 10800 + pick(4096), pick(8) << 12,
                                      pick(3) ? std::vector<uint8_t>() : Restriction(restrictions[pick(4)])});
        }
        for (int i = pick(6); i > 0; --i) {
            DetailApproach a;
            a.sequence = static_cast<int32_t>(in.approaches.size());
            // Masking with 0xFE makes every type even.
            a.type = static_cast<uint32_t>(pick(128)) & 0xFE;
            a.idIndex = static_cast<uint32_t>(pick(300));
            for (uint32_t slot = 0; slot < 4; ++slot) {
                if (pick(3) == 0) continue;
                const uint32_t kinds[] = {0x20, 0x40, 0x60, 0xA0, 0xC0, 0xE0};
                ApproachWaypoint& w = a.slots[slot];
                // The high nibble is one of six kinds and the low bits hold the slot number plus
                // one, 1 to 4.
                w.kind = kinds[pick(6)] | (slot + 1);
                w.recordNumber = static_cast<uint32_t>(pick(1000));
                w.runway = pick(static_cast<int>(in.runways.size()));
                // Half of the 0xA0 kinds also get bit 0x100 set.
                if ((w.kind & 0xF0) == 0xA0 && pick(2)) w.kind |= 0x100;
                // 0xC0 kinds are spread over 60000000 units around the airport and other kinds
                // over 2000000; Offset wraps any that pass the end of the range.
                const int range = (w.kind & 0xF0) == 0xC0 ? 60000000 : 2000000;
                w.local.lat = Offset(in.lat, pick(range) - range / 2);
                w.local.lon = Offset(in.lon, pick(range) - range / 2);
                // Identifiers are 1 to 5 characters for 0xC0 kinds and 1 to 3 for the others.
                const int length = (w.kind & 0xF0) == 0xC0 ? 5 : 3;
                for (int k = pick(length) + 1; k > 0; --k) w.local.ident += letters[pick(36)];
                w.local.freq = pick(0x8000);
                ++a.waypointCount;
            }
            in.approaches.push_back(a);
        }
        in.approachCount = static_cast<uint32_t>(in.approaches.size());
        AirportDetail entry;
        // Inputs the builder refuses, or that need no entry, are skipped and are not counted as
        // built.
        if (!BuildAirportDetail(params, in, &entry).ok() || !entry.hasEntry) continue;
        ++built;
        ExpectRoundTrip(in, params);
        // The test stops at the first failing round and reports its number, instead of piling up
        // thousands of failures.
        if (HasFatalFailure() || HasFailure()) {
            ADD_FAILURE() << "round " << round;
            return;
        }
    }
    // More than 2000 of the 3000 rounds must build an entry, so most random inputs really reach
    // the round trip.
    EXPECT_GT(built, 2000);
}

}  // namespace
