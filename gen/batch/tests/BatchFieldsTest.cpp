// Decoders of single batch fields that need no database.
#include <gtest/gtest.h>

#include "common/Angle.h"
#include "gen/batch/BatchFields.h"
#include "gen/image/FieldCoding.h"

namespace {

// The field decoders take a prepared line, so each test writes a whole line with the command and
// record type first.
BatchLine Line(const std::string& text) {
    BatchLine line;
    EXPECT_TRUE(PrepareBatchLine(text, line));
    return line;
}

TEST(BatchFields, RunwayDesignator) {
    struct Case {
        const char* text;
        int result;
        int32_t code;
    };
    // Codes fold each end to 1-18, so 27 and 36 give 9 and 18. A letter, read for the folded end
    // (27L is 09R), adds 64 for L, 96 for R or 32 for C. An other end that is not the plain
    // reciprocal adds 128 plus its folded number times 256; for 09L-27R that is 9 + 64 + 128 +
    // 2304 = 2505. One digit, a non-digit, a number above 36 and an overlong text are refused.
    const Case cases[] = {
        {"09", 0, 9},
        {"09-27", 0, 9},                          // the reciprocal is implied
        {"09L", 0, 9 | 64},
        {"09L-27R", 0, (9 | 64 | 128) + (9 << 8)},  // the letter makes the code differ from 9
        {"27L", 0, 9 | 96},                       // folds to 9 with the letters swapped
        {"27R", 0, 9 | 64},
        {"18C", 0, 18 | 32},
        {"36", 0, 18},
        {"00", 0, 0},
        {"..", 0, 0},
        {"..-..", 0, 0},
        {"04-23", 0, 4 | 128 | (5 << 8)},         // an odd pair keeps its other end
        {"9", kBatchErrRwy, 0},
        {"X9", kBatchErrRwy, 0},
        {"37", kBatchErrRwy, 0},
        {"123456789", kBatchErrRwy, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t code = -1;
        EXPECT_EQ(ParseRunwayDesignator(c.text, &code), c.result);
        if (c.result == 0) {
            EXPECT_EQ(code, c.code);
        }
    }
}

// Surface and lighting words are read in either case and give rsl = surface + 8 * lighting: Gravel
// 3 and PT LTS 4 make 35, water 7 and ft lts 6 make 55. A size without 'x' leaves the width 0.
TEST(BatchFields, RunwaySurfaceLightingAndSize) {
    RunwayFields f;
    ASSERT_EQ(ParseRunwayFields(Line("ADD|RWY|X|XX|2500x45|09|Gravel|PT LTS|0"), 0, 0, &f), 0);
    EXPECT_EQ(f.length, 2500);
    EXPECT_EQ(f.width, 45);
    EXPECT_EQ(f.rsl, 3 + 4 * 8);
    ASSERT_EQ(ParseRunwayFields(Line("ADD|RWY|X|XX|1800|09|water|ft lts|0"), 0, 0, &f), 0);
    EXPECT_EQ(f.width, 0);
    EXPECT_EQ(f.rsl, 7 + 6 * 8);
    // An unknown surface and an unknown lighting word each fail with their own code.
    EXPECT_EQ(ParseRunwayFields(Line("ADD|RWY|X|XX|1800|09|tarmac|ft lts|0"), 0, 0, &f), kBatchErrSfc);
    EXPECT_EQ(ParseRunwayFields(Line("ADD|RWY|X|XX|1800|09|hard|unkn1|0"), 0, 0, &f), kBatchErrLit);
}

TEST(BatchFields, RunwayPictureForms) {
    using P = RunwayFields::Picture;
    struct Case {
        const char* field;
        int result;
        P picture;
        int32_t marker, rflags, rpicst, rpic, rnpic, rnpic2;
        bool rsl64;
    };
    // The picture field is a marker <L-R> (1), <R-L> (2) or <L-L> (3), then the flag byte, then
    // either a 4-hex-digit start and an 8-hex-digit picture, or two 8-hex-digit ends from which
    // the start and picture are packed. "0" clears the picture (rflags -1), and a marker alone
    // gives Picture::None. In these cases rsl bit 64 is set where a picture or end word is not
    // zero.
    const Case cases[] = {
        {"0", 0, P::Cleared, 0, -1, 0, 0, 0, 0, false},
        {"<L-R> 0", 0, P::Cleared, 1, -1, 0, 0, 0, 0, false},
        {"<R-L>", 0, P::None, 2, 0, 0, 0, 0, 0, false},
        {"1f 0123 89abcdef", 0, P::Words, 0, 0x1f, 0x123, static_cast<int32_t>(0x89abcdef), 0, 0, true},
        // "ff" is the journal's no bearing (-1) without a picture and beside a threshold-only word;
        // beside a packed picture (given or packed from ends) it is the flag byte 0xFF.
        {"ff 0000 00000000", 0, P::Words, 0, -1, 0, 0, 0, 0, false},
        {"ff 0000 2e9c1234", 0, P::Words, 0, -1, 0, 0x2e9c1234, 0, 0, true},
        {"ff 1234 80000080", 0, P::Words, 0, 0xFF, 0x1234, static_cast<int32_t>(0x80000080), 0, 0, true},
        {"FF 0000 80000080", 0, P::Words, 0, 0xFF, 0, static_cast<int32_t>(0x80000080), 0, 0, true},
        {"<L-L> 05 00100020 ffe0fff0", 0, P::Ends, 3, 5, -1, -1, 0x00100020, static_cast<int32_t>(0xffe0fff0), true},
        {"<L-R> ff 00100020 ffe0fff0", 0, P::Ends, 1, 0xFF, -1, -1, 0x00100020, static_cast<int32_t>(0xffe0fff0), true},
        {"<L-R> ff 00000000 00000000", 0, P::Ends, 1, -1, -1, -1, 0, 0, false},
        {"<L-R 0", kBatchBadPicture, P::None, 0, 0, 0, 0, 0, 0, false},
        {"1f 012 89abcdef", kBatchBadPicture, P::None, 0, 0, 0, 0, 0, 0, false},
        {"1g 0123 89abcdef", kBatchBadPicture, P::None, 0, 0, 0, 0, 0, 0, false},
        {"PICTURE", kBatchBadPicture, P::None, 0, 0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        RunwayFields f;
        ASSERT_EQ(ParseRunwayFields(Line(std::string("ADD|RWY|X|XX|1800|09|hard|no lts|") + c.field), 0, 0, &f),
                  c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(f.picture, c.picture);
        EXPECT_EQ(f.marker, c.marker);
        // With a marker alone the line gives no picture values, so only the marker is checked.
        if (c.picture == P::None) continue;
        EXPECT_EQ(f.rflags, c.rflags);
        // For ends, the expected start and picture come from packing the same two words with the
        // marker as the kind.
        if (c.picture == P::Ends) {
            RunwayPicture p = PackRunwayPicture(c.marker, c.rnpic, c.rnpic2);
            EXPECT_EQ(f.rpicst, p.start);
            EXPECT_EQ(f.rpic, static_cast<int32_t>(p.picture));
        } else {
            EXPECT_EQ(f.rpicst, c.rpicst);
            EXPECT_EQ(f.rpic, c.rpic);
        }
        EXPECT_EQ(f.rnpic, c.rnpic);
        EXPECT_EQ(f.rnpic2, c.rnpic2);
        EXPECT_EQ((f.rsl & 64) != 0, c.rsl64);
    }
}

TEST(BatchFields, RunwayEndsFromPositions) {
    // The airport at N 50 E 8; the ends 0.01 degree south-west and north-east of it.
    const int32_t lat = DegreesToCircle(50.0, 21);
    const int32_t lon = DegreesToCircle(8.0, 21);
    const std::string line = "ADD|RWY|X|XX|9000|07|hard|ft lts|<L-R> 1|N 49~59.400|E 007~59.400|N 50~00.600|E 008~00.600";
    RunwayFields f;
    ASSERT_EQ(ParseRunwayFields(Line(line), lat, lon, &f), 0);
    EXPECT_EQ(f.picture, RunwayFields::Picture::Ends);
    EXPECT_EQ(f.rflags, 1);
    // The ends lie 0.01 degree (0.6 minute) south-west and north-east of the airport. Each half of
    // rnpic is the airport minus the end, shifted right by 7: latitude in the high half, longitude
    // in the low half.
    const int32_t south = DegreesToCircle(49.99, 21);
    const int32_t west = DegreesToCircle(7.99, 21);
    EXPECT_EQ(f.rnpic, static_cast<int32_t>((static_cast<uint32_t>((lat - south) >> 7) << 16) |
                                            (static_cast<uint32_t>((lon - west) >> 7) & 0xFFFF)));
    EXPECT_EQ(f.rnpic2 >> 16, (lat - DegreesToCircle(50.01, 21)) >> 7);  // negative: north of the airport
    EXPECT_NE(f.rsl & 64, 0);
    // The flag byte FF of a dump's line stays beside its ends.
    RunwayFields ff;
    ASSERT_EQ(ParseRunwayFields(Line("ADD|RWY|X|XX|9000|07|hard|ft lts|<L-R> FF|N 49~59.400|E 007~59.400|N 50~00.600|"
                                     "E 008~00.600"),
                                lat, lon, &ff),
              0);
    EXPECT_EQ(ff.rflags, 0xFF);
    EXPECT_EQ(ff.rpic, f.rpic);

    // The ends are read as positions too: a latitude of 99 degrees and longitude minutes of 99.4
    // fail as such, and a flag text that is not hex fails the picture.
    RunwayFields g;
    EXPECT_EQ(ParseRunwayFields(Line("ADD|RWY|X|XX|9000|07|hard|ft lts|1|N 99~00.000|E 007~59.400|N 1~0.0|E 1~0.0"),
                                lat, lon, &g),
              kBatchErrLat);
    EXPECT_EQ(ParseRunwayFields(Line("ADD|RWY|X|XX|9000|07|hard|ft lts|1|N 9~00.000|E 007~99.400|N 1~0.0|E 1~0.0"),
                                lat, lon, &g),
              kBatchErrLng);
    EXPECT_EQ(ParseRunwayFields(Line("ADD|RWY|X|XX|9000|07|hard|ft lts|XY|N 9~00.000|E 007~9.400|N 1~0.0|E 1~0.0"),
                                lat, lon, &g),
              kBatchBadPicture);
}

// Positions come as hemisphere, degrees, '~' or the byte 0xB0, and minutes, or packed as in
// W0001000. The third argument says longitude, and a hemisphere letter of the other axis is
// refused. A user waypoint's value is scaled at 26 bits, an airport's at 21, and W gives the
// negative.
TEST(BatchFields, Positions) {
    int32_t v = 0;
    EXPECT_EQ(ParseBatchPosition("N 51~30.000", &v, false, kBatchApt), 0);
    EXPECT_EQ(v, DegreesToCircle(51.5, 21));
    EXPECT_EQ(ParseBatchPosition("W0001000", &v, true, kBatchUsr), 0);
    EXPECT_EQ(v, -DegreesToCircle(10.0 / 60, 26));
    EXPECT_EQ(ParseBatchPosition("N 51\xB0" "30.000", &v, false, kBatchApt), 0);
    EXPECT_EQ(ParseBatchPosition("E 51~30.000", &v, false, kBatchApt), kBatchErrLat);
    EXPECT_EQ(ParseBatchPosition("N 51~30.000", &v, true, kBatchApt), kBatchErrLng);
    // Wider than the type's field: refused, not read.
    EXPECT_EQ(ParseBatchPosition("N 51~30.00000000000000", &v, false, kBatchApt), kBatchErrLat);
    EXPECT_EQ(ParseBatchPosition("N 51~30.00000000000000", &v, false, kBatchUsr), 0);
    EXPECT_EQ(ParseBatchPosition(std::string(200, 'N'), &v, false, kBatchUsr), kBatchErrLat);
}

TEST(BatchFields, CountryIds) {
    struct Case {
        const char* text;
        const char* id;
        bool canAdd;
    };
    // Each case checks both the id a text gives and whether it may add a country. An id followed
    // by a name may add one, as US-UNITED STATES does. The listing's NAME-ID form gives its last
    // part for lookup only (US-WASHINGTON-DC gives DC), and a text with no divider gives its first
    // four letters.
    const Case cases[] = {
        {"US", "US", false},
        {"US-UNITED STATES", "US", true},
        {"US UNITED STATES", "US", true},
        {"K -USA", "K", true},  // the listing's form of a one-letter id: padded to two, '-', name
        {"K  USA", "K", true},
        {"K USA", "K", false},
        {" K-USA", "", false},
        {"  -USA", "", false},
        {"UNITED STATES-US", "US", false},  // the listing's form names an existing country only
        {"EL SALVADOR-SV", "SV", false},
        {"US-WASHINGTON-DC", "DC", false},  // would be added as US and never found again
        {"UNITEDSTATES", "UNIT", false},
        {"US-", "US", false},
        {"X", "X", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CountryIdOf(c.text), c.id);
        EXPECT_EQ(CanAddCountry(c.text), c.canAdd);
    }
}

TEST(BatchFields, IdentsAndNames) {
    EXPECT_EQ(FindBadIdentChar("KJFK", kBatchApt), 0);
    // Images code point idents in letters and digits: the six characters between the capitals
    // and the small letters are refused there, kept for user waypoints.
    for (const char* ident : {"K[AB", "K\\AB", "K]", "K^", "K_", "K`"}) {
        for (BatchType type : {kBatchApt, kBatchInt, kBatchNdb, kBatchVor, kBatchRwy, kBatchFrq}) {
            EXPECT_EQ(FindBadIdentChar(ident, type), ident[1]) << ident << " " << type;
        }
        EXPECT_EQ(FindBadIdentChar(ident, kBatchUsr), 0) << ident;
    }
    EXPECT_EQ(FindBadIdentChar("K1AZ", kBatchApt), 0);
    EXPECT_EQ(FindBadIdentChar("WP-1", kBatchApt), '-');
    EXPECT_EQ(FindBadIdentChar("WP-1", kBatchUsr), 0);
    EXPECT_EQ(FindBadIdentChar("WP 1", kBatchUsr), ' ');
    EXPECT_EQ(FindBadIdentChar("AB{", kBatchInt), '{');
    // Names are cut to 31 characters and lose trailing blanks; <UNSET> and UNSET mean no name,
    // while a longer word beginning with UNSET is a name.
    EXPECT_EQ(BatchNameText(std::string(40, 'N')), std::string(31, 'N'));
    EXPECT_EQ(BatchNameText("PARIS  "), "PARIS");
    EXPECT_TRUE(IsUnsetName("<UNSET>"));
    EXPECT_TRUE(IsUnsetName("UNSET"));
    EXPECT_FALSE(IsUnsetName("UNSETTLED"));
}

TEST(BatchFields, FrequencyType) {
    struct Case {
        const char* line;
        int code;
    };
    // The type word in field 5 gives the code: ATIS 0, TOWER 4, CLS B 11, TRSA 15. M in a later
    // field adds 128, an R: list leaves the code alone, and any other word there, or an unknown
    // type word, gives kBadFrequencyType.
    const Case cases[] = {
        {"ADD|FRQ|A|B|ATIS|1", 0},
        {"ADD|FRQ|A|B|TRSA|1", 15},
        {"ADD|FRQ|A|B|CLS B|1", 11},
        {"ADD|FRQ|A|B|TOWER|1|M", 4 | 128},
        {"ADD|FRQ|A|B|TOWER|1|R:090-180", 4},
        {"ADD|FRQ|A|B|TOWER|1|M|R:090-180", 4 | 128},
        {"ADD|FRQ|A|B|TOWER|1|X", kBadFrequencyType},
        {"ADD|FRQ|A|B|TWR|1", kBadFrequencyType},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParseFrequencyType(Line(c.line)), c.code);
    }
}

// ScaledDecimal reads 118.70 at scale 100 as 11870, stops at a trailing '*', and refuses ABC and
// 1e30. LeadingInteger reads the sign and digits at the front, saturates at INT32_MAX, and gives 0
// when there are no digits.
TEST(BatchFields, Numbers) {
    int32_t v = 0;
    EXPECT_TRUE(ScaledDecimal("118.70", 100, &v));
    EXPECT_EQ(v, 11870);
    EXPECT_TRUE(ScaledDecimal("385.5", 10, &v));
    EXPECT_EQ(v, 3855);
    EXPECT_TRUE(ScaledDecimal("118.10*", 100, &v));
    EXPECT_EQ(v, 11810);
    EXPECT_FALSE(ScaledDecimal("ABC", 100, &v));
    EXPECT_FALSE(ScaledDecimal("1e30", 100, &v));
    EXPECT_EQ(LeadingInteger("2500X45"), 2500);
    EXPECT_EQ(LeadingInteger("-12'"), -12);
    EXPECT_EQ(LeadingInteger("99999999999999"), INT32_MAX);
    EXPECT_EQ(LeadingInteger("X"), 0);
}

}  // namespace
