// The block builder against the decoder, and the two remarks forms.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gen/testsupport/ResultTestSupport.h"
#include "gen696/AirportBlock696.h"
#include "gen696/Remarks696.h"

namespace {

// Builds a block from two runways and two frequencies, decodes it with a layout of the same runway
// fixed length, and checks that the values come back, including the fields the block form moves.
TEST(AirportBlock696, BuiltBlocksDecodeToWhatWentIn) {
    AirportBlockInput696 in;
    in.runwayFixedLength = 9;
    RunwaySlot696 a;
    a.length = 9426;
    a.width = 150;
    a.surface = 0x31;
    a.designator = 0x1234;
    a.flags = 0x40;
    a.pictureFlags = 0x17;
    a.picture[0] = 0x01020304;
    a.picture[1] = 0x05060708;
    for (int i = 0; i < 16; ++i) a.extra[i] = static_cast<uint8_t>(i + 1);
    RunwaySlot696 b;   // flags all ones: the top byte of the second picture word takes their place
    b.length = 3000;
    b.surface = 2;
    b.designator = 9;
    b.picture[1] = 0xAB000000;
    in.runways = {a, b};
    const std::vector<uint8_t> form = {5, 1 | 4 | 64, 10, 20, 0x10, 0x27};   // sector, BELOW
    FrequencySlot696 f;
    f.type = 0x0A;
    f.value = 11852 - 10800;
    // The decoder returns byte 1 (0x33) as further and 0x50 in the low byte as flagBits 5; the
    // 0x20 in byte 2 travels in the remarks flags byte.
    f.flags = 0x00203300 | 0x50;
    ASSERT_TRUE(Succeeded(RemarksBlobOfForm696(form, &f.blob)));
    FrequencySlot696 g;
    g.type = FrequencyTypeCode696(3, -1);   // the older form's type word 3
    g.value = 22;
    in.frequencies = {f, g};

    uint32_t value = 0;
    // Two runways and two frequencies rule out the short form, so a block is built.
    EXPECT_FALSE(AirportShortForm696(in, &value));
    std::vector<uint8_t> block;
    ASSERT_TRUE(Succeeded(BuildAirportBlock696(in, &block)));
    // Bit 7 of byte 11 says the record has a block. Its offset bytes are zero, so the block starts
    // at the buffer's start.
    uint8_t rec[29] = {};
    rec[11] = 0x80;
    AirportInfo696 info;
    InfoLayout696 layout;
    layout.runwayFixedLength = 9;
    ASSERT_TRUE(Succeeded(DecodeAirportInfo696(rec, block.data(), block.size(), layout, &info)));
    ASSERT_EQ(info.runways.size(), 2u);
    EXPECT_EQ(info.runways[0].length, 9426u);
    EXPECT_EQ(info.runways[0].width, 150u);
    EXPECT_EQ(info.runways[0].designator, 0x1234u);
    // The builder adds bit 3, under which picture words are written, so 0x17 reads back as 0x1F.
    EXPECT_EQ(info.runways[0].pictureFlags, 0x1F);
    EXPECT_EQ(info.runways[0].picture[1], 0x05060708u);
    EXPECT_EQ(std::memcmp(info.runways[0].extra, a.extra, 10), 0);
    EXPECT_EQ(info.runways[1].flags, 0xAB);
    // That top byte leaves the picture word, so 0xAB000000 reads back as 0.
    EXPECT_EQ(info.runways[1].picture[1], 0u);
    ASSERT_EQ(info.frequencies.size(), 2u);
    // 118.52 is stored as 11852 - 10800 = 1052, under the 12-bit limit that the last checks
    // exercise.
    EXPECT_EQ(info.frequencies[0].value, 11852u - 10800u);
    EXPECT_EQ(info.frequencies[0].flagBits, 5u);
    EXPECT_EQ(info.frequencies[0].further, 0x33);
    // The decoded type has bit 7 set: 0x0A comes back as 0x8A.
    EXPECT_EQ(info.frequencies[0].type, 0x8A);
    std::vector<uint8_t> back;
    ASSERT_TRUE(Succeeded(RemarksFormOfBlob696(info.frequencies[0].remarks, &back)));
    // The blob's flags byte carries bit 5 of the record's flags; the form keeps bits 0-4, 64, 128.
    back[1] &= 0xDF;
    EXPECT_EQ(back, form);
    // The older form's type word 3 reads back as type 7; no remarks were given for it.
    EXPECT_EQ(info.frequencies[1].type, 7);
    EXPECT_TRUE(info.frequencies[1].remarks.empty());

    // The short form: one runway of designator 0 and nothing else.
    AirportBlockInput696 plain;
    RunwaySlot696 r;
    r.length = 2350;
    r.surface = 0x23;
    plain.runways = {r};
    ASSERT_TRUE(AirportShortForm696(plain, &value));
    // 2350 keeps 23 hundreds in the low byte, dropping the 50; surface 0x23 gives 3 in the high
    // byte.
    EXPECT_EQ(value, 23u | 3u << 8);
    plain.runways[0].length = 26000;   // longer than a byte of hundreds: a block
    EXPECT_FALSE(AirportShortForm696(plain, &value));

    // Fields that do not fit are refused.
    in.frequencies[0].value = 0x1000;
    EXPECT_FALSE(BuildAirportBlock696(in, &block).ok());
    in.frequencies[0].value = 1;
    // Width sits above 5 picture-flag bits in a 16-bit word (width << 5 | flags), so 2047 is the
    // most it can hold and 2048 is refused.
    in.runways[0].width = 2048;
    EXPECT_FALSE(BuildAirportBlock696(in, &block).ok());
}

// The approaches' heads take the fixed part that the layout gives readers, whatever its length.
TEST(AirportBlock696, ApproachHeadsFollowTheFixedPartOfTheLayout) {
    AirportBlockInput696 in;
    in.runways = {RunwaySlot696{}};
    ApproachEntry696 a;
    a.type = 9;
    a.idIndex = 0x0102;
    a.navaidKind = 3;   // a VOR: the reference's high byte after the head
    a.navaidReference = 0x0405;
    a.waypointCount = 2;
    a.waypoints[0] = {0x15, 0x0607, {}};
    a.waypoints[1] = {0x57, 3, {}};
    ApproachEntry696 b = a;
    b.type = 10;
    b.navaidKind = 9;   // none
    b.navaidReference = 255;
    in.approaches = {a, b};
    for (uint32_t fixed : {7u, 8u, 58u}) {
        SCOPED_TRACE(fixed);
        in.approachFixedLength = fixed;
        std::vector<uint8_t> block;
        ASSERT_TRUE(Succeeded(BuildAirportBlock696(in, &block)));
        uint8_t rec[29] = {};
        rec[11] = 0x80;
        InfoLayout696 layout;
        layout.approachFixedLength = fixed;
        layout.groupExtraBytes = 82;   // no group of the builder's carries extra bytes
        AirportInfo696 info;
        ASSERT_TRUE(Succeeded(DecodeAirportInfo696(rec, block.data(), block.size(), layout, &info)));
        ASSERT_TRUE(Succeeded(DecodeAirportApproaches696(block.data(), block.size(), layout, &info)));
        ASSERT_EQ(info.approaches.size(), 2u);
        for (size_t k = 0; k < 2; ++k) {
            const ApproachEntry696& want = in.approaches[k];
            const ApproachEntry696& got = info.approaches[k];
            // waypointCount must come back as 2 for both approaches, the two waypoints set on
            // each.
            EXPECT_EQ((std::vector<uint32_t>{got.type, got.idIndex, got.navaidKind, got.navaidReference,
                                             got.waypointCount, got.waypoints[0].type, got.waypoints[0].reference,
                                             got.waypoints[1].type, got.waypoints[1].reference}),
                      (std::vector<uint32_t>{want.type, want.idIndex, want.navaidKind, want.navaidReference, 2,
                                             want.waypoints[0].type, want.waypoints[0].reference,
                                             want.waypoints[1].type, want.waypoints[1].reference}))
                << k;
        }
    }
}

// The first byte of each form counts the bytes after it: {1, 0} has one, and it passes through
// unchanged.
TEST(AirportBlock696, RemarksFormsConvertBothWays) {
    std::vector<uint8_t> blob;
    std::vector<uint8_t> back;
    ASSERT_TRUE(Succeeded(RemarksBlobOfForm696({1, 0}, &blob)));
    EXPECT_EQ(blob, (std::vector<uint8_t>{1, 0}));
    // A count of 3 followed by 8, 'A', 'B' has no blob form and is refused.
    EXPECT_FALSE(RemarksBlobOfForm696({3, 8, 'A', 'B'}, &blob).ok());
    // An altitude above 10000 ft is kept in hundreds.
    const std::vector<uint8_t> high = {3, 4, static_cast<uint8_t>((25000 + 5000) & 0xFF), static_cast<uint8_t>((25000 + 5000) >> 8)};
    ASSERT_TRUE(Succeeded(RemarksBlobOfForm696(high, &blob)));
    // 30000 in the form (25000 + 5000) becomes 25000 / 100 + 5000 = 5250 in the blob, with bit 15
    // set to mark hundreds; converting back gives 30000 again.
    EXPECT_EQ(blob[2] | blob[3] << 8, (250 + 5000) | 0x8000);
    ASSERT_TRUE(Succeeded(RemarksFormOfBlob696(blob, &back)));
    EXPECT_EQ(back, high);
    const std::vector<uint8_t> text = {6, 16 | 8, 1, 2, 3, 5, 0xAA};
    ASSERT_TRUE(Succeeded(RemarksBlobOfForm696(text, &blob)));
    // The blob is one byte longer: its count goes from 6 to 7, and the form's 5 becomes the pair
    // 2, 1.
    EXPECT_EQ(blob, (std::vector<uint8_t>{7, 0x18, 1, 2, 3, 2, 1, 0xAA}));
    ASSERT_TRUE(Succeeded(RemarksFormOfBlob696(blob, &back)));
    EXPECT_EQ(back, text);
    EXPECT_FALSE(RemarksFormOfBlob696({4, 0x10, 0}, &back).ok());   // a text of no bytes
}

}  // namespace
