// Position field, ident code and buckets, name pointers and the four record layouts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "common/Bits.h"
#include "gen/image/IdentCoder.h"
#include "gen/image/Image.h"
#include "gen/image/NamePointer.h"
#include "gen/image/FieldCoding.h"
#include "gen/image/SerialMap.h"
#include "gen/image/SectionRecordWriter.h"
#include "dblib/dfAPTS.h"
#include "dblib/dfINTS.h"
#include "dblib/dfNDBS.h"
#include "dblib/dfVORS.h"
#include "gen496/ImageParams496.h"

namespace {

constexpr int32_t kDegree = 11930465;  // 2^32 / 360, truncated

// Each pair is coded into six bytes and read back. The field keeps only the top 21 bits, so the
// expected values clear the low 11 bits: 0x12345678 becomes 0x12345000. Negative inputs round
// down, because the mask works on their two's-complement bits.
TEST(PositionField, RoundTripKeepsTopBits) {
    const int32_t cases[][2] = {
        {0, 0},
        {0x12345678, 0x12345678},
        {-0x12345678, -0x76543210},
        {0x3FFFF800, 0x7FFFF800},
        {-0x40000000, INT32_MIN},
    };
    for (const auto& c : cases) {
        // Bits 1-7 of byte 5 start set, so the check after encoding shows that EncodePosition
        // leaves them as they were.
        uint8_t rec[6] = {0, 0, 0, 0, 0, 0xFE};
        EncodePosition(rec, c[0], c[1]);
        EXPECT_EQ(rec[5] & 0xFE, 0xFE);  // other bits of byte 5 kept
        int32_t lat = 0, lon = 0;
        DecodePosition(rec, &lat, &lon);
        EXPECT_EQ(lat, c[0] & ~0x7FF) << std::hex << c[0];
        EXPECT_EQ(lon, c[1] & ~0x7FF) << std::hex << c[1];
    }
}

TEST(PositionField, NorthPoleDoesNotWrapToTheSouthPole) {
    uint8_t rec[6] = {};
    // 0x40000000 does not come back as it went in. It must decode to kMaxFieldLatitude, still
    // north of 89 degrees, rather than turning into a southern value.
    EncodePosition(rec, 0x40000000, 0);  // +90 degrees
    int32_t lat = 0, lon = 0;
    DecodePosition(rec, &lat, &lon);
    EXPECT_EQ(lat, kMaxFieldLatitude);
    EXPECT_GT(lat, 89 * kDegree);
}

// Box numbers read as row * 180 + column. The origin is 8190 = 45 * 180 + 90, and one box size
// north and east adds 180 + 1. The north-east limit of the field gives 16199 = 89 * 180 + 179, and
// its south-west limit gives 181 = 1 * 180 + 1.
TEST(PositionField, GridBoxesTruncateTowardZero) {
    // 0 and -1.9 degrees share a row; so do +1.9 degrees.
    const int32_t row0 = GridBox(0, 0) / 180;
    // Truncation toward zero keeps -1.9 degrees in the origin's row, where rounding down would put
    // it one row south.
    EXPECT_EQ(GridBox(static_cast<int32_t>(-1.9 * kDegree), 0) / 180, row0);
    EXPECT_EQ(GridBox(static_cast<int32_t>(1.9 * kDegree), 0) / 180, row0);
    EXPECT_EQ(GridBox(0, 0), 8190);
    EXPECT_EQ(GridBox(kGridBoxSize, kGridBoxSize), 8190 + 181);
    EXPECT_EQ(GridBox(kMaxFieldLatitude, INT32_MAX & ~0x7FF), 16199);
    EXPECT_EQ(GridBox(kMinFieldLatitude, INT32_MIN), 181);
    // Corner of cell 8190 / 5 = 1638: row 45, group 18: the origin.
    uint8_t corner[5];
    // Cell numbers are box numbers divided by five, so cell 1638 = 45 * 36 + 18 is row 45, group
    // 18. Its corner is the origin and codes as five zero bytes.
    EncodeCellCorner(1638, corner);
    for (uint8_t b : corner) EXPECT_EQ(b, 0);
    EncodeCellCorner(46 * 36 + 19, corner);  // one row north, one group east
    // Each corner coordinate is stored as its top 16 bits in a u16: latitude at bytes 0-1,
    // longitude at bytes 2-3. Byte 4 holds the next two latitude bits in bits 0-1 and the next
    // longitude bit in bit 2, and the expected values are built from those shifts.
    EXPECT_EQ(GetU16(corner), 0x071Du);
    EXPECT_EQ(GetU16(corner + 2), 0x02D8u);
    EXPECT_EQ(corner[4], (0x71D4000u >> 14 & 3) | (0x2D88000u >> 15 & 1) << 2);
}

// In these cases the bucket is 4 times a number for the first character, plus a group. The first
// character counts A as 0 up to Z as 25, and 0 up to 9 as 31 up to 40. The group is the top two
// bits of the second character's six-bit code: KPAO gives 4 * 10 + 1 because P is 16, and K1G4
// gives 4 * 10 + 2 because 1 is 33. A one-character ident gives group 0.
TEST(IdentCoder, BucketsOfIdents) {
    const SectionParams& apt = ImageParams496.sections[kSectionApt];
    const struct {
        const char* ident;
        uint32_t bucket;
    } cases[] = {
        {"KJFK", 4 * 10 + 0}, {"KPAO", 4 * 10 + 1}, {"K1G4", 4 * 10 + 2}, {"K", 4 * 10 + 0},
        {"AA", 0},            {"ZZZZ", 4 * 25 + 1}, {"0A", 124},         {"99", 4 * 40 + 2},
    };
    for (const auto& c : cases) {
        uint32_t bucket = 0;
        ASSERT_TRUE(IdentBucket(apt, ImageIdent(c.ident), &bucket).ok()) << c.ident;
        EXPECT_EQ(bucket, c.bucket) << c.ident;
    }
    uint32_t bucket = 0;
    // ImageIdent turns an empty ident into seven blanks. All three cases therefore start with a
    // character that has no bucket number, and the error text must begin with the given phrase.
    for (const char* bad : {" ABC", "-AB", ""}) {
        const GenResult r = IdentBucket(apt, ImageIdent(bad), &bucket);
        EXPECT_EQ(r.code, GenCode::DataError) << bad;
        EXPECT_EQ(r.text.rfind("unknown icao ident char", 0), 0u) << r.text;
    }
}

// Idents of images made elsewhere may use every code: 1-31 list as code + 64, 32-47 as code + 16,
// 48 and above as code - 16; the bucket's group (0-3) gives the second character's top two bits.
TEST(IdentCoder, UnpackListsEveryCodeAndBucketGroup) {
    const struct {
        uint32_t bucket;
        uint32_t low4;   // stored bits of the second character
        uint32_t third;  // code of the third character
        const char* tail;
    } cases[] = {
        {0, 1, 26, "AZ"},   {1, 11, 27, "[["}, {1, 15, 31, "__"}, {2, 10, 42, "::"},
        {2, 15, 47, "??"},  {3, 0, 48, "  "},  {3, 1, 49, "!!"},  {3, 15, 63, "//"},
        {6, 4, 4, "4D"},   {163, 3, 51, "##"},
    };
    for (const auto& c : cases) {
        uint8_t ndb[16] = {};
        // The NDB code sits in the top 10 bits of the u16 at bytes 5-6. The second character's low
        // four bits lie above the third character's six-bit code, and both are shifted up past six
        // low bits.
        PutU16(ndb + 5, static_cast<uint16_t>((c.low4 << 6 | c.third) << 6));
        // The bucket's low two bits supply the missing top of the second character. Bucket 6 is
        // group 2, so low bits 4 give code 36, listed as 36 + 16 = '4', and third code 4 lists as
        // 'D'. Bucket 163 is group 3, giving code 51, listed as '#'.
        EXPECT_EQ(UnpackIdentTail(ImageParams496.sections[kSectionNdb], ndb, c.bucket), c.tail) << c.bucket;
    }
}

// The cases show ImageIdent stopping at the first NUL or after seven characters, mapping the
// stored digit letters back ('p' to '0', 'y' to '9') and padding with blanks; each result must be
// seven characters long.
TEST(IdentCoder, ImageIdentIsSevenCharactersWithDigitsRestored) {
    struct Case {
        const char* stored;
        const char* ident;
    } cases[] = {
        {"KJFK", "KJFK   "},
        {"", "       "},
        {"Kpy", "K09    "},                 // digits as the database stores them
        {"ABCDEFGH", "ABCDEFG"},            // a full 8-character field: cut to 7
        {"ABCDEFG\0X", "ABCDEFG"},
        {"AB\0CD", "AB     "},              // the text ends at its NUL
    };
    for (const Case& c : cases) {
        const std::string ident = ImageIdent(c.stored);
        EXPECT_EQ(ident, c.ident) << c.stored;
        EXPECT_EQ(ident.size(), 7u);
    }
}

TEST(IdentCoder, CodeBitsPerSection) {
    // KJFK: 'J' low bits 1010, 'F' 000110, 'K' 001011 in the u16 at bytes 10-11.
    uint8_t apt[19] = {};
    ASSERT_TRUE(PackIdentCode(ImageParams496.sections[kSectionApt], ImageIdent("KJFK"), apt).ok());
    // 0xA18B is 1010 000110 001011, the three fields packed high to low. The first character is
    // not stored here: unpacking with bucket 40 (K, group 0) restores JFK.
    EXPECT_EQ(GetU16(apt + 10), 0xA18Bu);
    EXPECT_EQ(UnpackIdentTail(ImageParams496.sections[kSectionApt], apt, 40), "JFK");
    // INT: 22 bits at the top of the u24 at bytes 5-7; bits 0-1 of byte 5 are kept.
    uint8_t in[9] = {0, 0, 0, 0, 0, 0x03, 0, 0, 0};
    ASSERT_TRUE(PackIdentCode(ImageParams496.sections[kSectionInt], ImageIdent("ABCDE"), in).ok());
    // For ABCDE the second character keeps only its low four bits (B is 2), followed by the
    // six-bit codes of C, D and E. All of it is shifted up two, above the kept bits.
    const uint32_t expectInt = ((2u & 15) << 18 | 3u << 12 | 4u << 6 | 5u) << 2 | 3;
    EXPECT_EQ(GetU24(in + 5), expectInt);
    // NDB with a digit stored as a letter ('p' is 0): 10 bits at the top of bytes 5-6.
    uint8_t ndb[16] = {};
    // The low six bits of the u16 start set, and the expected value shows that they survive the
    // packing.
    ndb[5] = 0x3F;
    const char stored[8] = {'A', 'p', 'Z', 0, 0, 0, 0, 0};
    ASSERT_TRUE(PackIdentCode(ImageParams496.sections[kSectionNdb], ImageIdent(stored), ndb).ok());
    // '0' has code 32, so its low four bits are 0, and Z is 26. Unpacking with bucket 2 (group 2)
    // rebuilds code 32 and therefore the digit.
    EXPECT_EQ(GetU16(ndb + 5), ((32u & 15) << 6 | 26u) << 6 | 0x3F);
    EXPECT_EQ(UnpackIdentTail(ImageParams496.sections[kSectionNdb], ndb, 2), "0Z");
    // A character the code cannot hold is an error naming the record.
    const GenResult r = PackIdentCode(ImageParams496.sections[kSectionVor], ImageIdent("A-B"), ndb);
    EXPECT_EQ(r.code, GenCode::DataError);
    EXPECT_NE(r.text.find("VOR \"A-B\""), std::string::npos) << r.text;
}

TEST(IdentCoder, BucketTableKeepsTheFirstRecordOfEachGroup) {
    IdentBuckets buckets;
    const SectionParams& s = ImageParams496.sections[kSectionVor];
    const char* idents[] = {"ABC", "ADE", "APQ", "BAA", "B1C"};
    for (uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(buckets.Set(s, ImageIdent(idents[i]), i).ok());
    // ABC and ADE both fall in bucket 0, and the first of them, record 0, is kept. APQ goes to
    // bucket 1 (P is 16, group 1), BAA to 4, and B1C to 6 (1 is 33, group 2). Bucket 2 gets no
    // record and reads 0xFFFF.
    EXPECT_EQ(buckets.Entry(0), 0);
    EXPECT_EQ(buckets.Entry(1), 2);
    EXPECT_EQ(buckets.Entry(4), 3);
    EXPECT_EQ(buckets.Entry(6), 4);
    EXPECT_EQ(buckets.Entry(2), 0xFFFF);
}

// Each case says where one family and section keep a name pointer. A u16 at lowByte holds the low
// 16 bits of the byte offset, and nameOffsetBits - 16 higher bits start at bit highBit. A
// three-bit start value sits at startBit, and absentStart is the start value written for an absent
// name.
TEST(NamePointer, PlacesAndAbsentValuesPerFamily) {
    struct Case {
        const ImageParams* params;
        int section;
        NameField field;
        uint32_t lowByte;
        uint32_t highBit;
        uint32_t startBit;
        uint32_t absentStart;
    };
    const Case cases[] = {
        {&ImageParams496, kSectionApt, NameField::Facility, 12, 132, 66, 0},
        {&ImageParams496, kSectionApt, NameField::City, 14, 128, 69, 0},
        {&ImageParams496, kSectionNdb, NameField::City, 12, 124, 115, 7},
        {&ImageParams496, kSectionVor, NameField::Facility, 8, 128, 42, 7},
        {&ImageParamsIIIPilot, kSectionApt, NameField::Facility, 12, 58, 66, 0},
        {&ImageParams195, kSectionNdb, NameField::City, 12, 118, 115, 7},
        {&ImageParams195, kSectionVor, NameField::City, 10, 102, 99, 7},
    };
    for (const Case& c : cases) {
        const ImageParams& p = *c.params;
        const SectionParams& s = p.sections[c.section];
        const uint32_t highBits = p.nameOffsetBits - 16;
        uint8_t rec[20] = {};
        // The start value is 7 minus the bit within the byte, so bit 5 gives 2. The offset bits
        // above the low 16 are also 2.
        const uint32_t bit = 0x2ABCD * 8 + 5;  // offset 0x2ABCD, start value 2
        ASSERT_TRUE(PutNamePointer(p, s, c.field, NamePosition::At(bit), rec, "X").ok());
        EXPECT_EQ(GetU16(rec + c.lowByte), 0xABCDu);
        EXPECT_EQ(GetBits(c.highBit, highBits, rec), 2u);
        EXPECT_EQ(GetBits(c.startBit, 3, rec), 2u);
        NamePosition back = GetNamePointer(p, s, c.field, rec);
        EXPECT_FALSE(back.absent);
        EXPECT_EQ(back.bit, bit);

        // An absent name sets every offset bit to one. The start value written then differs by
        // section: 0 in APT records, 7 in the NDB and VOR cases here.
        ASSERT_TRUE(PutNamePointer(p, s, c.field, NamePosition::Absent(), rec, "X").ok());
        EXPECT_EQ(GetU16(rec + c.lowByte), 0xFFFFu);
        EXPECT_EQ(GetBits(c.highBit, highBits, rec), (1u << highBits) - 1);
        EXPECT_EQ(GetBits(c.startBit, 3, rec), c.absentStart);
        EXPECT_TRUE(GetNamePointer(p, s, c.field, rec).absent);

        // A name beyond the pointer's reach is an error naming the record and the limit.
        const GenResult r =
            PutNamePointer(p, s, c.field, NamePosition::At(p.NameOffsetAbsent() * 8), rec, "KXYZ   ");
        EXPECT_EQ(r.code, GenCode::DataError);
        EXPECT_NE(r.text.find(" \"KXYZ\": "), std::string::npos);
        EXPECT_NE(r.text.find("limit"), std::string::npos);
    }
}

TEST(NameMap, AbsentNumbersAndMissingNames) {
    NameMap names;
    // Serial 7 is the name at bit 0, serial 3 the one at bit 40.
    names.Add(7, 0);
    names.Add(3, 40);
    NamePosition pos;
    ASSERT_TRUE(names.Find(3, &pos).ok());
    EXPECT_EQ(pos.bit, 40u);
    ASSERT_TRUE(names.Find(7, &pos).ok());
    EXPECT_FALSE(pos.absent);
    // -1, -5 and 65535 each give an absent position with no error, unlike an unknown serial such
    // as 9.
    for (int32_t absent : {-1, -5, 65535}) {
        ASSERT_TRUE(names.Find(absent, &pos).ok());
        EXPECT_TRUE(pos.absent);
    }
    const GenResult r = names.Find(9, &pos);
    EXPECT_EQ(r.code, GenCode::InternalError);
    EXPECT_EQ(r.text, "Program error: cannot find name sno 9");
    // After this call serial 7, added first and at bit 0, reads as absent.
    names.SetFirstNameAbsent(true);
    ASSERT_TRUE(names.Find(7, &pos).ok());
    EXPECT_TRUE(pos.absent);
}

// The code is (vfreq - 10800) / 5 when that lies in 0-255: 11290 gives 490 / 5 = 98 and 12075
// gives 255. 12080 (which would be 256) and 10795 (below the base) do not fit.
TEST(RecordCoder, VorFrequencyCodes) {
    const struct {
        int32_t vfreq;
        int code;  // -1: does not fit
    } cases[] = {{10800, 0}, {10805, 1}, {11795, 199}, {11290, 98}, {12075, 255}, {12080, -1}, {10795, -1}};
    for (const auto& c : cases) {
        uint8_t code = 0;
        const bool fits = VorFrequencyCode(c.vfreq, &code);
        EXPECT_EQ(fits, c.code >= 0) << c.vfreq;
        if (fits) {
            EXPECT_EQ(code, c.code) << c.vfreq;
        }
    }
}

// The expected codes are 500 plus the elevation divided by 10, rounded half up and kept within
// 0-4095. So 14 gives 501, 15 gives 502, and -15 gives 499 because -1.5 rounds up to -1. 13000
// gives 1800, while 40000 and -6000 hit the ends.
TEST(RecordCoder, ElevationCodes) {
    const int32_t cases[][2] = {{0, 500}, {14, 501}, {15, 502}, {-14, 499}, {-15, 499}, {13000, 1800},
                                {40000, 4095}, {-6000, 0}};
    for (const auto& c : cases) EXPECT_EQ(ElevationCode(c[0]), static_cast<uint32_t>(c[1])) << c[0];
}

TEST(RecordCoder, AptRecordFields496And195) {
    AptRecordInput in;
    in.ident = ImageIdent("KJFK");
    in.lat = 0x1D000000;
    in.lon = -0x34000000;
    in.countryIndex = 7;
    in.facility = NamePosition::At(0x12345 * 8 + 1);  // start value 6
    in.city = NamePosition::Absent();
    in.afuel = 0x1FF;
    in.aheight = 13;
    in.detailValue = 0x5ABCD;
    in.detailIsOffset = true;

    uint8_t r[19];
    ASSERT_TRUE(EncodeAptRecord(ImageParams496, in, r).ok());
    EXPECT_EQ(r[5] & 0x1E, 0x1E);           // afuel bits 1-4
    EXPECT_EQ(r[5] >> 5, 5);                 // rwy/com/appr bits 16-18
    EXPECT_EQ(r[6], (501 & 0xFF));           // elevation code 501
    EXPECT_EQ(r[7], 501 >> 8);
    EXPECT_EQ((r[8] >> 3) & 7, 6);           // facility start value
    EXPECT_EQ(r[8] & 7, 0);                  // absent city: start 0 in APT records
    EXPECT_EQ(r[8] & 0xC0, 0xC0);            // afuel bit 8, offset flag
    EXPECT_EQ(r[9], 7);
    EXPECT_EQ(GetU16(r + 10), 0xA18Bu);
    EXPECT_EQ(GetU16(r + 12), 0x2345u);
    EXPECT_EQ(GetU16(r + 14), 0xFFFFu);
    EXPECT_EQ(r[16], 0xF1);                  // city high nibble F, facility high nibble 1
    EXPECT_EQ(GetU16(r + 17), 0xABCDu);

    uint8_t n[18];
    in.facility = NamePosition::At(0x12345 * 8 + 1);
    // The 195 layout is 18 bytes. It keeps the detail word's low 16 bits at bytes 16-17, and byte
    // 7 gets the absent city's high bits as 3 and the facility's as 1.
    ASSERT_TRUE(EncodeAptRecord(ImageParams195, in, n).ok());
    EXPECT_EQ(n[7], (3 << 6) | (1 << 4) | (501 >> 8));  // city and facility high bits, elevation
    EXPECT_EQ(GetU16(n + 16), 0xABCDu);

    // A rwy/com/appr offset beyond 19 bits does not fit.
    in.detailValue = 0x80000;
    const GenResult big = EncodeAptRecord(ImageParams496, in, r);
    EXPECT_EQ(big.code, GenCode::DataError);
    EXPECT_NE(big.text.find("KJFK"), std::string::npos);
    // Nor does a country index beyond a byte.
    in.detailValue = 0;
    // 256 is the first country index that needs nine bits.
    in.countryIndex = 256;
    EXPECT_EQ(EncodeAptRecord(ImageParams496, in, r).code, GenCode::DataError);
}

// A record coded with a zero word and given its word afterwards is the record coded with it, in
// every family that codes APT records so; a word that does not fit leaves the record as it was.
TEST(RecordCoder, AnAirportWordPutInLaterMakesTheSameRecord) {
    AptRecordInput in;
    in.ident = ImageIdent("EGLL");
    in.lat = 0x1D000000;
    in.lon = -0x34000000;
    in.countryIndex = 3;
    in.facility = NamePosition::At(0x12345 * 8 + 1);
    in.city = NamePosition::At(0x14321 * 8 + 2);
    in.afuel = 0x1FF;
    in.aheight = 13;
    // 0x7FFFF, the largest 19-bit word, must fit both as an offset and as a value. 0x80000 and
    // 0xFFFFFFFF must be refused.
    const struct {
        uint32_t value;
        bool isOffset;
        bool fits;
    } words[] = {{0, false, true},       {0, true, true},        {0x12345, false, true}, {0x5ABCD, true, true},
                 {0x7FFFF, true, true},  {0x7FFFF, false, true}, {0x80000, true, false}, {0xFFFFFFFF, false, false}};
    for (const ImageParams* params : {&ImageParams496, &ImageParams195}) {
        const PointSectionCoder coder(*params, kSectionApt);
        const size_t size = params->sections[kSectionApt].recordSize;
        for (const auto& w : words) {
            SCOPED_TRACE(testing::Message() << std::hex << w.value << (w.isOffset ? " offset" : " value"));
            GenResult error;
            AptRecordInput zero = in;
            std::vector<uint8_t> later(size), whole(size);
            ASSERT_TRUE(coder.Apt(zero, later.data(), &error)) << error.text;
            // The copy taken before the patch lets a refused word be checked as leaving every byte
            // unchanged.
            const std::vector<uint8_t> coded = later;
            EXPECT_EQ(coder.PutAptDetail(w.value, w.isOffset, later.data()), w.fits);
            if (!w.fits) {
                EXPECT_EQ(later, coded);
                continue;
            }
            AptRecordInput with = in;
            with.detailValue = w.value;
            with.detailIsOffset = w.isOffset;
            ASSERT_TRUE(coder.Apt(with, whole.data(), &error));
            EXPECT_EQ(later, whole);
        }
    }
}

TEST(RecordCoder, NavaidAndIntersectionFlags) {
    NdbRecordInput ndb;
    ndb.ident = ImageIdent("AB");
    ndb.bfreq = 3625;
    // bcompat 0xF sets all four compatibility bits, so each of the places the record spreads them
    // over can be checked.
    ndb.bcompat = 0xF;
    ndb.facility = NamePosition::Absent();
    ndb.city = NamePosition::At(8 * 3 + 7);  // offset 3, start value 0
    uint8_t b[16];
    ASSERT_TRUE(EncodeNdbRecord(ImageParams496, ndb, b).ok());
    EXPECT_EQ(b[5] & 0x06, 0x06);                    // bcompat bits 1 and 3
    EXPECT_EQ((b[5] >> 3) & 7, 7);                   // absent facility: start 7
    EXPECT_EQ(GetU16(b + 8), 3625u | 0x8000u);       // bcompat bit 2 in bit 15
    EXPECT_EQ(b[14] & 0x20, 0x20);                   // bcompat bit 0
    EXPECT_EQ((b[14] >> 2) & 7, 0);                  // city start value
    EXPECT_EQ(GetU16(b + 12), 3u);
    EXPECT_EQ(b[15], 0xF0);                          // facility high F, city high 0
    // Bit 15 of the frequency u16 carries a bcompat bit, so a frequency of 0x8000 does not fit and
    // is refused.
    ndb.bfreq = 0x8000;
    EXPECT_EQ(EncodeNdbRecord(ImageParams496, ndb, b).code, GenCode::DataError);

    VorRecordInput vor;
    vor.ident = ImageIdent("BOS");
    vor.vfreq = 11290;
    // 11290 codes as 98 in byte 13, as in VorFrequencyCodes. Bytes 14 and 15 receive the 0x12 and
    // 0x34 of vdme.
    vor.vdme = 0x123407;
    uint8_t v[17];
    ASSERT_TRUE(EncodeVorRecord(ImageParams496, vor, v).ok());
    EXPECT_EQ(v[5] & 6, 6);
    EXPECT_EQ(v[12] & 0x20, 0x20);
    EXPECT_EQ(v[13], 98);
    EXPECT_EQ(v[14], 0x12);
    EXPECT_EQ(v[15], 0x34);
    // 13000 lies above 12075, the highest frequency that code 255 reaches, so the VOR is refused
    // with its ident in the text.
    vor.vfreq = 13000;
    const GenResult r = EncodeVorRecord(ImageParams496, vor, v);
    EXPECT_EQ(r.code, GenCode::DataError);
    EXPECT_NE(r.text.find("BOS"), std::string::npos);

    IntRecordInput in;
    in.ident = ImageIdent("ALPHA");
    in.icompat = 2;
    // 200 fits the one-byte country field at offset 8, unlike the 256 refused for APT.
    in.countryIndex = 200;
    uint8_t i[9];
    ASSERT_TRUE(EncodeIntRecord(ImageParams496, in, i).ok());
    EXPECT_EQ(i[5] & 2, 2);
    EXPECT_EQ(i[8], 200);
}

// The sort keys the coder hands the writer are the ones the writer reads back from the coded
// record: positions at and beyond the field's limits, names absent, first, odd and the last
// offset the family's pointer holds.
TEST(RecordCoder, SortKeysOfTheCoderAreWhatTheRecordReadsBack) {
    const int32_t positions[][2] = {
        {0, 0},
        {-1, -1},
        {45 * kDegree + 1234, -120 * kDegree - 77},
        {0x3FFFF7FF, 0x7FF},
        {0x40000000, INT32_MAX},
        {INT32_MAX, -2048},
        {-0x40000001, INT32_MIN},
        {INT32_MIN, 2047},
    };
    // Facility and city serials: 10 is the first name, 12 the last offset; -1 and 65535 absent.
    const int32_t nameCases[][2] = {{-1, 65535}, {10, 11}, {12, -1}, {65535, 12}};
    for (const ImageParams* params : {&ImageParams496, &ImageParamsIIIPilot, &ImageParams195}) {
        for (int section : {kSectionApt, kSectionInt, kSectionNdb, kSectionVor}) {
            const SectionParams& s = params->sections[section];
            // One counted record is enough to build a writer over the section. Here the writer is
            // only used to decode keys.
            Image image(*params);
            image.Layout().sections[section].recordCount = 1;
            const SectionRecordWriter writer(image, section);
            SerialMap countries;
            // Country serial 5, added first, becomes index 0, and every record below uses it.
            countries.Add(5);
            NameMap names;
            names.Add(10, 0);
            names.Add(11, 13);
            // Serial 12 starts at bit 7 of the last byte offset before the family's absent value.
            // Its start value is therefore 0 and its offset is the largest the pointer holds.
            // Serial 11, at bit 13, is the odd case.
            names.Add(12, (NamePointerPlaces(*params, s).absent - 1) * 8 + 7);
            // The coder turns serials into indices and name pointers through these maps, so every
            // non-absent serial used below must be in them.
            const PointSectionCoder coder(*params, section, &countries, &names);
            for (const auto& p : positions) {
                for (const auto& n : nameCases) {
                    std::vector<uint8_t> out(s.recordSize);
                    Ident7 ident;
                    RecordSortKeys keys;
                    GenResult error;
                    bool ok = false;
                    // Each branch fills a database record of the section and codes it. The INT
                    // branch sets no name serials, so for INT only the position keys vary.
                    if (section == kSectionApt) {
                        AptRecord r;
                        std::memcpy(r.aident, "KBOS", 4);
                        r.alat = p[0], r.along = p[1], r.acountry = 5, r.afacil = n[0], r.acity = n[1];
                        ok = coder.Apt(r, 0, false, out.data(), &ident, &keys, &error);
                    } else if (section == kSectionInt) {
                        IntRecord r;
                        std::memcpy(r.iident, "ALPHA", 5);
                        r.ilat = p[0], r.ilong = p[1], r.icountry = 5;
                        ok = coder.Int(r, out.data(), &ident, &keys, &error);
                    } else if (section == kSectionNdb) {
                        NdbRecord r;
                        std::memcpy(r.bident, "AB", 2);
                        r.blat = p[0], r.blong = p[1], r.bcountry = 5, r.bfacil = n[0], r.bcity = n[1];
                        ok = coder.Ndb(r, out.data(), &ident, &keys, &error);
                    } else {
                        VorRecord r;
                        std::memcpy(r.vident, "BOS", 3);
                        r.vlat = p[0], r.vlong = p[1], r.vcountry = 5, r.vfacil = n[0], r.vcity = n[1], r.vfreq = 11290;
                        ok = coder.Vor(r, out.data(), &ident, &keys, &error);
                    }
                    ASSERT_TRUE(ok) << error.text;
                    RecordSortKeys read;
                    writer.ReadKeys(out.data(), &read);
                    const auto where = testing::Message() << s.name << " " << std::hex << p[0] << " " << p[1]
                                                          << std::dec << " names " << n[0] << " " << n[1];
                    // Positions may be truncated or clamped by the field, so the coder's keys must
                    // describe the stored value, the same one ReadKeys decodes from the bytes.
                    EXPECT_EQ(keys.lat, read.lat) << where;
                    EXPECT_EQ(keys.lon, read.lon) << where;
                    EXPECT_EQ(keys.facility, read.facility) << where;
                    EXPECT_EQ(keys.city, read.city) << where;
                }
            }
        }
    }
}

TEST(SerialMap, LookupsAndTheirErrors) {
    SerialMap map;
    // Record numbers are positions in Add order: 40, 7 and 19 become 0, 1 and 2, so 19 finds 2.
    for (int32_t s : {40, 7, 19}) map.Add(s);
    uint32_t n = 0;
    ASSERT_TRUE(FindRecordNumber(map, "VOR", 19, &n).ok());
    EXPECT_EQ(n, 2u);
    // The label passed in goes into the error text, while FindCountryIndex always says country.
    EXPECT_EQ(FindRecordNumber(map, "VOR", 5, &n).text, "Program error: cannot find VOR sno 5");
    EXPECT_EQ(FindCountryIndex(map, 6, &n).text, "Program error: cannot find country sno 6");
    // Serials become record numbers; the markers for an unknown airport and for none stay.
    struct Case {
        int32_t asno;
        uint32_t noAirport;
        uint32_t want;
    };
    // An unknown serial such as 8 maps to 65535, and 65535 stays 65535. 32768 stays 32768 only
    // when it is the no-airport marker passed in; otherwise it becomes 65535 like any unknown
    // serial.
    const Case cases[] = {{7, 0xFFFF, 1}, {8, 0xFFFF, 65535}, {65535, 0xFFFF, 65535}, {32768, 0xFFFF, 65535},
                          {7, 32768, 1}, {8, 32768, 65535}, {65535, 32768, 65535}, {32768, 32768, 32768}};
    for (const Case& c : cases) {
        EXPECT_EQ(SuaAirportRecordNumber(map, c.asno, c.noAirport), c.want) << c.asno << " " << c.noAirport;
    }
}

// Serials of any value, small or far apart, negative or repeated: each keeps its first position.
TEST(SerialMap, SerialsOfEveryRangeKeepTheirFirstPosition) {
    SerialMap map;
    // Reserve(4) is below the nine serials added, so the map must grow past it. Repeats of 3 and
    // -5 still count toward Count(), yet Find returns their first positions (0 and 2, not 6 and
    // 8). At(6) still holds the repeated 3.
    map.Reserve(4);
    const int32_t serials[] = {3, 0, -5, 2000000000, 1 << 21, (1 << 21) - 1, 3, 5000, -5};
    for (int32_t s : serials) map.Add(s);
    EXPECT_EQ(map.Count(), 9u);
    const struct {
        int32_t serial;
        bool found;
        uint32_t position;
    } cases[] = {{3, true, 0},       {0, true, 1},   {-5, true, 2},    {2000000000, true, 3}, {1 << 21, true, 4},
                 {(1 << 21) - 1, true, 5}, {5000, true, 7}, {1, false, 0}, {4999, false, 0},    {-1, false, 0},
                 {2000000001, false, 0}};
    for (const auto& c : cases) {
        uint32_t n = 99;
        EXPECT_EQ(map.Find(c.serial, &n), c.found) << c.serial;
        if (c.found) {
            EXPECT_EQ(n, c.position) << c.serial;
        }
    }
    EXPECT_EQ(map.At(6), 3);
}

}  // namespace
