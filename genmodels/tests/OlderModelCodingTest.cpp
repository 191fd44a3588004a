// The older families' record coding over the 92/190 descriptors: buckets, ident bits, positions,
// country texts, name references, the VOR frequency byte and the elevation code.
#include <gtest/gtest.h>

#include <cstring>

#include "gen/api/RecordCoding.h"
#include "genmodels/ImageFile92.h"
#include "genmodels/OlderModelCoding.h"
#include "genmodels/PointRecords92.h"

namespace {

// Every test here codes against the 92/190 section descriptors.
const SectionParams& Section(int s) { return ImageParams92.sections[s]; }

// Fills the fields shared by the point inputs; the ident goes through Ident7 first.
void SetPoint(PointRecordInput& in, std::string_view ident, int32_t lat, int32_t lon, uint32_t country,
              NamePosition facility, NamePosition city) {
    in.ident = Ident7(ident);
    in.lat = lat;
    in.lon = lon;
    in.countryIndex = country;
    in.facility = facility;
    in.city = city;
}

TEST(OlderModelCoding, IdentBuckets) {
    struct Case {
        const char* ident;
        uint32_t bucket;
    } cases[] = {{"EGLL", 16}, {"KP07", 41}, {"1A", 128}, {"0A", 124}, {"LON", 44}, {"Z9", 102}, {"9Z", 161}};
    for (const Case& c : cases) {
        uint32_t bucket = 999;
        // All cases use the APT section; bucket starts at 999, so a success that never wrote it
        // fails the check.
        ASSERT_TRUE(OlderIdentBucket(Section(kSectionApt), c.ident, &bucket).ok()) << c.ident;
        EXPECT_EQ(bucket, c.bucket) << c.ident;
    }
    uint32_t bucket = 0;
    // A character outside the ident alphabet, here '-', fails with a message quoting that
    // character.
    const GenResult bad = OlderIdentBucket(Section(kSectionApt), "-AB", &bucket);
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(bad.text.find("unknown icao ident char '-'"), std::string::npos);
}

// Each section keeps its own number of characters; the first two come partly from the bucket.
TEST(OlderModelCoding, IdentsRoundTripThroughBucketsAndRecordBits) {
    struct Case {
        int section;
        const char* ident;
        const char* back;
    } cases[] = {{kSectionApt, "KSEA", "KSEA"}, {kSectionApt, "S50", "S50"},    {kSectionApt, "WA1234", "WA12"},
                 {kSectionInt, "ALKIA", "ALKIA"}, {kSectionInt, "BLAKEE", "BLAKE"}, {kSectionNdb, "LON", "LON"},
                 {kSectionVor, "SEA", "SEA"},     {kSectionVor, "P9", "P9"},       {kSectionNdb, "Q", "Q"}};
    // Idents longer than the section keeps are cut: APT keeps four characters ("WA1234" reads back
    // as "WA12") and INT keeps five ("BLAKEE" as "BLAKE"); shorter idents come back whole, down to
    // the single "Q".
    for (const Case& c : cases) {
        const SectionParams& s = Section(c.section);
        uint8_t record[32];
        // 0xA5 in every byte checks that packing and unpacking work beside bits they do not own.
        std::memset(record, 0xA5, sizeof record);
        std::string ident = c.ident;
        // The coders take seven-character idents, padded with blanks.
        ident.resize(7, ' ');
        ASSERT_TRUE(PackOlderIdent(s, ident, record).ok()) << c.ident;
        uint16_t buckets[kBucketCount];
        // Buckets not set below are 0xFFFF.
        std::fill(buckets, buckets + kBucketCount, 0xFFFF);
        uint32_t bucket = 0;
        ASSERT_TRUE(OlderIdentBucket(s, ident, &bucket).ok());
        buckets[0] = 0;      // records before this one
        buckets[bucket] = 5;  // this record is number 5
        // With the next bucket starting at 9, records 5 to 8 fall in this bucket, so reading as
        // record 5 or as record 8 must give the same ident; the last bucket has no next entry.
        if (bucket + 1 < kBucketCount) buckets[bucket + 1] = 9;
        EXPECT_EQ(UnpackIdent92(s, buckets, 5, record), c.back) << c.ident;
        EXPECT_EQ(UnpackIdent92(s, buckets, 8, record), c.back) << c.ident;
    }
}

TEST(OlderModelCoding, IdentBitsEndAtTheLastIdentByteAndSpareTheRest) {
    // VOR: 10 bits (4 + 6) in bytes 5-6 ending at byte 6; byte 5 keeps its low 6 bits.
    uint8_t record[14];
    std::memset(record, 0, sizeof record);
    record[5] = 0x3F;
    ASSERT_TRUE(PackOlderIdent(Section(kSectionVor), "LON    ", record).ok());
    // 'O' = 15 -> low 4 bits 1111, 'N' = 14 -> 001110: 1111001110 written from bit 7 of byte 6.
    EXPECT_EQ(record[6], 0xF3);
    EXPECT_EQ(record[5], 0xBF);
    EXPECT_EQ(record[4], 0);
}

TEST(OlderModelCoding, PositionsPackReadBackAndSortKeys) {
    struct Case {
        int32_t lat, lon;
    } cases[] = {{0x40000000, 0}, {0x21A5F3C7, static_cast<int32_t>(0xA8C31B55)}, {-0x12345678, 0x7FFFFFFF},
                 {-0x40000000, static_cast<int32_t>(0x80000000)}};
    for (const Case& c : cases) {
        uint8_t record[18] = {};
        // Bits 7-1 of byte 5 are preset and must survive, so PackPosition writes at most bit 0 of
        // that byte.
        record[5] = 0xFE;
        PackPosition(record, c.lat, c.lon);
        EXPECT_EQ(record[5] & 0xFE, 0xFE);
        int32_t lat = 0;
        int32_t lon = 0;
        UnpackPosition(record, &lat, &lon);
        // +90 degrees would read back as -90: it keeps the largest latitude the field holds.
        const int32_t want = c.lat == 0x40000000 ? 0x3FFFF800 : static_cast<int32_t>(static_cast<uint32_t>(c.lat) & ~0x7FFu);
        EXPECT_EQ(lat, want) << std::hex << c.lat;
        EXPECT_EQ(lon, static_cast<int32_t>(static_cast<uint32_t>(c.lon) & ~0x7FFu)) << std::hex << c.lon;
        int32_t klat = 0;
        int32_t klon = 0;
        PositionKeys(record, &klat, &klon);
        // A sort key equals its value when that value is not negative; a negative value gets its
        // low 14 bits set, so latitude 0xC0000000 gives the key 0xC0003FFF.
        EXPECT_EQ(klat, lat < 0 ? static_cast<int32_t>(static_cast<uint32_t>(lat) | 0x3FFF) : lat);
        EXPECT_EQ(klon, lon < 0 ? static_cast<int32_t>(static_cast<uint32_t>(lon) | 0x3FFF) : lon);
    }
}

TEST(OlderModelCoding, CountryTexts) {
    uint8_t table[2 * kCountryRecordSize];
    // The name is cut to ten characters, its trailing blanks are dropped, and it is joined to the
    // code with '-': "UNITED STATES OF" with K gives "UNITED STA-K", and "UK  " with EG gives
    // "UK-EG".
    PackCountryRecord(table, "K", 2, "UNITED STATES OF", 16);
    PackCountryRecord(table + kCountryRecordSize, "EG", 2, "UK  ", 4);
    EXPECT_EQ(UnpackCountryName92(table, 2, 0), "UNITED STA-K");
    EXPECT_EQ(UnpackCountryName92(table, 2, 1), "UK-EG");
    // Index 2 lies past the two records and yields no text.
    EXPECT_EQ(UnpackCountryName92(table, 2, 2), "");
}

TEST(OlderModelCoding, NameFieldsAndBitAddresses) {
    struct Case {
        int section;
        NamePosition facility, city;
        uint32_t wantFacility, wantCity;
    } cases[] = {
        {kSectionApt, NamePosition::At(8 * 0x2ABCD + 3), NamePosition::At(17), 8 * 0x2ABCD + 3, 17},
        {kSectionNdb, NamePosition::At(5), NamePosition::Absent(), 5, 5},
        {kSectionVor, NamePosition::At(0x1FFF0), NamePosition::At(8 * 0x3FFFE + 7), 0x1FFF0, 8 * 0x3FFFE + 7},
        {kSectionApt, NamePosition::Absent(), NamePosition::Absent(), 0xFFFFFFFF, 0xFFFFFFFF},
    };
    // An address is the byte offset times 8 plus a start bit, so 8 * 0x2ABCD + 3 is byte 0x2ABCD,
    // bit 3. An absent NDB city reads back as the facility's address, while absent APT names read
    // back as 0xFFFFFFFF.
    for (const Case& c : cases) {
        uint8_t record[18] = {};
        ASSERT_TRUE(PackNameFields(ImageParams92, Section(c.section), c.facility, c.city, 7, record, "X").ok());
        // The country index goes into the section's own country byte.
        EXPECT_EQ(record[Section(c.section).countryByte], 7);
        uint32_t facility = 0;
        uint32_t city = 0;
        NameBitAddresses(ImageParams92, Section(c.section), record, &facility, &city);
        EXPECT_EQ(facility, c.wantFacility);
        EXPECT_EQ(city, c.wantCity);
    }
    // The absent pointer: offset 0x3FFFF with start bit 7, or 0 in APT records.
    uint8_t ndb[15] = {};
    ASSERT_TRUE(PackNameFields(ImageParams92, Section(kSectionNdb), NamePosition::Absent(), NamePosition::Absent(), 0,
                               ndb, "X")
                    .ok());
    // 0x3FFFF is 18 bits: sixteen of them fill bytes 10 and 11 and two take the top of byte 14;
    // start bit 7 is 111 in bits 5-3 of byte 5.
    EXPECT_EQ(ndb[10], 0xFF);
    EXPECT_EQ(ndb[11], 0xFF);
    EXPECT_EQ(ndb[14] & 0xC0, 0xC0);
    EXPECT_EQ(ndb[5] & 0x38, 0x38);
    // A name beyond 18 bits of offset, or a country index beyond its byte, is an error naming
    // the record by its trimmed ident.
    uint8_t apt[18] = {};
    // 8 * 0x40000 is offset 0x40000, one past the largest 18-bit offset, 0x3FFFF; the message
    // trims the blanks from the ident.
    const GenResult far = PackNameFields(ImageParams92, Section(kSectionApt), NamePosition::At(8 * 0x40000),
                                         NamePosition::Absent(), 0, apt, "KSEA   ");
    EXPECT_FALSE(far.ok());
    EXPECT_NE(far.text.find(" \"KSEA\": facility name"), std::string::npos) << far.text;
    // 256 is one more than the country byte holds.
    const GenResult country = PackNameFields(ImageParams92, Section(kSectionApt), NamePosition::Absent(),
                                             NamePosition::Absent(), 256, apt, "KSEA   ");
    EXPECT_FALSE(country.ok());
    EXPECT_NE(country.text.find(" \"KSEA\": country index 256"), std::string::npos) << country.text;
}

TEST(OlderModelCoding, VorFrequencyByteAndElevationCode) {
    uint8_t code = 0;
    // The byte counts 5-unit steps from 10800, so 11795 is 10800 + 199 * 5; 10795 lies below the
    // range and 12080 above it, so both are refused.
    ASSERT_TRUE(OlderVorFrequencyByte(10800, &code));
    EXPECT_EQ(code, 0);
    ASSERT_TRUE(OlderVorFrequencyByte(11795, &code));
    EXPECT_EQ(code, 199);
    EXPECT_EQ(OlderVorFrequency(199), 11795);
    EXPECT_FALSE(OlderVorFrequencyByte(10795, &code));
    EXPECT_FALSE(OlderVorFrequencyByte(12080, &code));
    struct Case {
        int32_t feet;
        uint32_t code;
    } cases[] = {{0, 500}, {4, 500}, {5, 501}, {433, 543}, {-12, 499}, {-15, 499}, {-25, 498}, {14000, 1900}};
    // The cases fit 500 + floor((feet + 5) / 10): 433 gives 543, 5 gives 501, -15 gives 499 and
    // -25 gives 498.
    for (const Case& c : cases) EXPECT_EQ(OlderElevationCode(c.feet), c.code) << c.feet;
    // Reading back takes 500 away and multiplies by 10, so 433 feet returns as 430.
    EXPECT_EQ(OlderElevationFeet(543), 430);
}

TEST(OlderModelCoding, PositionTexts) {
    uint8_t record[18] = {};
    // 47.5 degrees north, 122.25 degrees west.
    PackPosition(record, static_cast<int32_t>(47.5 / 360.0 * 4294967296.0), static_cast<int32_t>(-122.25 / 360.0 * 4294967296.0));
    // The packed latitude has lost its low 11 bits, so 47.5 degrees shows as 29.994 minutes rather
    // than 30.
    const std::string text = FormatRecordPosition(record, 0);
    EXPECT_EQ(text.substr(0, 11), "N 47\xB0" "29.994");
    EXPECT_EQ(text[11], ' ');
    EXPECT_EQ(text[12], 'W');
    // With 16 as the second argument, the text starts with the packed latitude in hex: 47.5
    // degrees is 0x21C71C71, which becomes 0x21C71800 once its low 11 bits are cleared.
    EXPECT_EQ(FormatRecordPosition(record, 16).substr(0, 11), "[21c71800] ");
    std::string compact = "TCC ";
    // The compact form takes the unrounded values, so they print as exactly 47 30 00 and 122 15
    // 00.
    AppendCompactPosition(compact, static_cast<int32_t>(47.5 / 360.0 * 4294967296.0), static_cast<int32_t>(-122.25 / 360.0 * 4294967296.0), 0);
    EXPECT_EQ(compact, "TCC N473000 W1221500");
}

}  // namespace

// The 92/190 and 89 record coders share the framework's point coder; with every record-specific
// value coding as 0 their records are exactly the fields the packers above write.
TEST(OlderModelCoding, PointRecordsHoldThePackedFields) {
    struct Case {
        int32_t lat;
        int32_t lon;
        const char* ident;
        NamePosition facility;
        NamePosition city;
        uint32_t country;
    } cases[] = {{0, 0, "A      ", NamePosition::Absent(), NamePosition::Absent(), 0},
                 {INT32_MAX, INT32_MIN, "KSEA   ", NamePosition::At(8 * 0x3FFFE + 7), NamePosition::At(9), 255},
                 {INT32_MIN, INT32_MAX, "WA1234 ", NamePosition::At(0), NamePosition::Absent(), 17},
                 {-123456789, 987654321, "9Z     ", NamePosition::Absent(), NamePosition::At(8 * 1000 + 3), 1}};
    for (const Case& c : cases) {
        for (const int section : {kSectionApt, kSectionVor}) {
            const SectionParams& s = Section(section);
            uint8_t expected[32];
            // Only the section's record size is zeroed here, and only that many bytes are
            // compared.
            std::memset(expected, 0, s.recordSize);
            PackPosition(expected, c.lat, c.lon);
            ASSERT_TRUE(PackOlderIdent(s, c.ident, expected).ok());
            ASSERT_TRUE(PackNameFields(ImageParams92, s, c.facility, c.city, c.country, expected, c.ident).ok());
            uint8_t record[32];
            // The 0xA5 fill makes the comparison fail unless the encoder writes every byte of the
            // record.
            std::memset(record, 0xA5, sizeof record);
            GenResult r;
            if (section == kSectionApt) {
                AptRecordInput in;
                SetPoint(in, c.ident, c.lat, c.lon, c.country, c.facility, c.city);
                in.aheight = -5000;  // elevation code 0
                r = EncodeAptRecord92(ImageParams92, in, 0, record);
            } else {
                VorRecordInput in;
                SetPoint(in, c.ident, c.lat, c.lon, c.country, c.facility, c.city);
                in.vfreq = 10800;  // frequency byte 0
                r = EncodeVorRecord92(ImageParams92, in, record);
            }
            ASSERT_TRUE(r.ok()) << r.text;
            EXPECT_EQ(std::memcmp(record, expected, s.recordSize), 0) << s.name << ' ' << c.ident;
        }
    }
}

// An APT record coded without table flags and word and given them afterwards is the record coded
// with them; an offset beyond 18 bits leaves the record as it was.
TEST(OlderModelCoding, AnAirportWordPutInLaterMakesTheSameRecord) {
    const struct {
        uint8_t flags;
        uint32_t value;
        bool isOffset;
        bool fits;
    } words[] = {{0, 0, false, true},
                 {0, 0xBEEF, false, true},
                 {kAptHasVlr92, 0x12345, true, true},
                 {kAptHasVlr92 | kAptHasComms92, 0x3FFFF, true, true},
                 {kAptHasVlr92, 0x40000, true, false}};
    AptRecordInput in;
    SetPoint(in, "KSEA   ", -123456789, 987654321, 17, NamePosition::At(8 * 1000 + 3), NamePosition::At(8 * 0x3FFFE + 7));
    in.afuel = 0x3F;
    in.aheight = 12000;
    const size_t size = Section(kSectionApt).recordSize;
    // The last word is offset 0x40000, one past 18 bits, so it must be refused and leave the
    // record as it was.
    for (const auto& w : words) {
        SCOPED_TRACE(testing::Message() << std::hex << w.value);
        uint8_t later[32] = {}, whole[32] = {};
        // Each round codes a fresh record with no flags and no word, and keeps a copy to check
        // that a refused word changes nothing.
        ASSERT_TRUE(EncodeAptRecord92(ImageParams92, in, 0, later).ok());
        uint8_t coded[32];
        std::memcpy(coded, later, sizeof coded);
        // PutAptWord92 returns whether the value fitted.
        EXPECT_EQ(PutAptWord92(w.flags, w.value, w.isOffset, later), w.fits);
        if (!w.fits) {
            EXPECT_EQ(std::memcmp(later, coded, size), 0);
            continue;
        }
        AptRecordInput with = in;
        with.detailValue = w.value;
        with.detailIsOffset = w.isOffset;
        // The same input, coded with the word and the flags in one go, must match byte for byte.
        ASSERT_TRUE(EncodeAptRecord92(ImageParams92, with, w.flags, whole).ok());
        EXPECT_EQ(std::memcmp(later, whole, size), 0);
    }
}

// The older coders check the ident before the country index, then the names; the first fault
// found is the one reported, naming the record.
TEST(OlderModelCoding, PointRecordErrorsComeInFieldOrder) {
    struct Case {
        const char* ident;
        uint32_t country;
        NamePosition facility;
        const char* error;
    } cases[] = {{"KS~A   ", 256, NamePosition::At(8 * 0x40000), "APT \"KS~A\": ident character '~' cannot be coded"},
                 {"KSEA   ", 256, NamePosition::At(8 * 0x40000), "APT \"KSEA\": country index 256 does not fit its byte (limit 255)"},
                 {"KSEA   ", 255, NamePosition::At(8 * 0x40000), "APT \"KSEA\": facility name at names-table offset 40000"}};
    // Each case removes one fault from the one before it: the bad '~' hides both country 256 and
    // the far name, a good ident lets 256 show, and 255 lets the name offset show, printed in hex
    // as 40000.
    for (const Case& c : cases) {
        AptRecordInput in;
        SetPoint(in, c.ident, 0, 0, c.country, c.facility, NamePosition::Absent());
        uint8_t record[32] = {};
        const GenResult r = EncodeAptRecord92(ImageParams92, in, 0, record);
        EXPECT_FALSE(r.ok()) << c.ident;
        // The message must begin with the section, the trimmed ident and the fault.
        EXPECT_EQ(r.text.find(c.error), 0u) << r.text;
    }
    // The framework's own order puts the country first.
    AptRecordInput in;
    SetPoint(in, "KS~A   ", 0, 0, 256, NamePosition::Absent(), NamePosition::Absent());
    uint8_t record[32] = {};
    GenResult r;
    // Called directly, the framework's coder reports country index 256, even though the ident is
    // bad too.
    EXPECT_FALSE(PointSectionCoder(ImageParams92, kSectionApt).Apt(in, record, &r));
    EXPECT_NE(r.text.find("country index 256"), std::string::npos) << r.text;
}
