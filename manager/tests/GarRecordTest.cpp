// GAR packets and waypoint records: the format table, the file frame with its count at offset
// 8, each format's record built and read back, the old layout's comment and state rules, route
// headers and links, and readers that stop at the packet's end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "manager/FieldText.h"
#include "manager/GarFile.h"
#include "manager/GarRecord.h"

namespace {

// Copies each char into a byte, so bytes above 127 compare as their unsigned values (for example
// 255 rather than -1) against the expected byte lists.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Gives the float's four bytes as one integer; the altitude setters and getters take and return
// these raw bits, not the float.
uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return bits;
}

// Each product id maps to a format number, with 0 where the product has none; 128 giving 6 while
// 129 gives 0 shows that neighbouring ids cannot be assumed to share a format.
TEST(GarFormat, FromProductId) {
    const struct {
        uint16_t product;
        int format;
    } cases[] = {{31, 1}, {41, 1}, {96, 1}, {22, 2}, {45, 2}, {48, 3}, {71, 4}, {53, 5},  {112, 5}, {128, 6},
                 {145, 7}, {260, 7}, {364, 8}, {365, 8}, {402, 9}, {887, 9}, {0, 0}, {1063, 0}, {129, 0}};
    for (const auto& c : cases) EXPECT_EQ(GarFormatFromProduct(c.product), c.format) << c.product;
}

TEST(GarFile, ThreeWaypointsInFormat9) {
    GarWriter writer(402);
    uint8_t record[256];
    for (int i = 0; i < 3; ++i) {
        // Re-initialising before each waypoint starts every record from format 9's fixed bytes,
        // not from the previous waypoint's texts.
        GarInitRecord(record, 9);
        GarTexts texts;
        texts.ident = "WP" + std::to_string(i);
        // GarPutTexts returns three more than the record's length; every test here subtracts 3
        // before using the result as a size.
        const int size = GarPutTexts(record, 9, texts) - 3;
        writer.Put(kGarUserWaypoint, record, size);
    }
    writer.Finish(kGarCommandWaypoints);
    const std::vector<uint8_t> b = Bytes(writer.Bytes());
    ASSERT_GT(b.size(), 12u);
    // Bytes 2 and 3 are the product 402 in little-endian order (0x92 + 0x01 * 256), and bytes 8
    // and 9 are the count 3.
    EXPECT_EQ(std::vector<uint8_t>(b.begin(), b.begin() + 10),
              (std::vector<uint8_t>{255, 4, 0x92, 0x01, 0, 0, 27, 2, 3, 0}));
    size_t at = 10;
    for (int i = 0; i < 3; ++i) {
        ASSERT_LT(at + 1, b.size());
        // Each packet is an id byte, then a length byte, then that many data bytes; the step below
        // skips both header bytes and the data.
        EXPECT_EQ(b[at], 35);
        EXPECT_EQ(b[at + 1], 62 + 4 + 5);  // ident "WPn" and five empty texts
        at += 2 + b[at + 1];
    }
    // Finish appends one last packet, with id 12 and two data bytes, after the three records.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + static_cast<long>(at), b.end()), (std::vector<uint8_t>{12, 2, 7, 0}));

    GarReader reader(writer.Bytes());
    GarPacket packet;
    GarHeader header;
    // A result of 1 means the frame was read and the first packet, here the WP0 record, was left
    // in packet.
    ASSERT_EQ(ReadGarHeader(reader, packet, header), 1);
    EXPECT_EQ(header.productId, 402);
    EXPECT_EQ(header.format, 9);
    EXPECT_EQ(header.count, 3);
    EXPECT_EQ(packet.id, 35);
    EXPECT_EQ(GarGetTexts(packet.data, packet.size, 9).ident, "WP0");
}

// Every format: the record's length, and what comes back of texts, position, time, type,
// country, altitude and symbol.
TEST(GarRecord, EachFormatBuiltAndReadBack) {
    // The new layouts' lengths are a fixed part plus 27 text bytes: ident 6+1, comment 7+1, name
    // 4+1, city "CITY" cut at '@' 4+1, and two empty texts of one NUL each.
    const struct {
        int format, length;
        bool hasName, hasSymbol, hasTime;
    } cases[] = {{1, 58, false, false, true}, {2, 124, true, false, true}, {3, 125, true, false, true},
                 {4, 127, true, true, true},  {5, 127, true, true, true},  {6, 48 + 27, true, true, false},
                 {7, 52 + 27, true, true, false}, {8, 52 + 27, true, true, false}, {9, 62 + 27, true, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        uint8_t r[256];
        GarInitRecord(r, c.format);
        GarSetWaypointType(r, c.format, 3);
        GarSetPosition(r, c.format, 0x12345678, -0x23456789, 999);
        GarSetCountryAltitude(r, c.format, "US", FloatBits(1234.7f));
        GarSetSymbol(r, c.format, 0x340102);
        GarTexts in;
        in.ident = "ABCDEF";
        in.comment = "COMMENT";
        in.name = "NAME";
        in.city = "CITY@WA";
        const int size = GarPutTexts(r, c.format, in) - 3;
        EXPECT_EQ(size, c.length);

        const GarTexts out = GarGetTexts(r, size, c.format);
        EXPECT_EQ(out.ident, "ABCDEF");
        // Only the first seven characters are compared, because the old layouts keep the comment
        // in a fixed field that can come back with padding.
        EXPECT_EQ(out.comment.substr(0, 7), "COMMENT");
        if (c.hasName) {
            EXPECT_EQ(out.name.substr(0, 4), "NAME");
            EXPECT_EQ(out.city.substr(0, 4), "CITY");
            EXPECT_EQ(out.city.substr(out.city.size() - 3), "@WA");
        } else {
            EXPECT_EQ(out.name, "");
            EXPECT_EQ(out.city, "");
        }
        int32_t lat, lon;
        uint32_t time;
        GarGetPosition(r, size, c.format, lat, lon, time);
        EXPECT_EQ(lat, 0x12345678);
        EXPECT_EQ(lon, -0x23456789);
        EXPECT_EQ(time, c.hasTime ? 999u : 0u);
        // Format 1 keeps no waypoint type, so the 3 that was set reads back as the default 4.
        EXPECT_EQ(GarGetWaypointType(r, size, c.format), c.format == 1 ? 4 : 3);
        std::string country;
        uint32_t altitude;
        GarGetCountryAltitude(r, size, c.format, country, altitude);
        if (c.format == 1) {
            EXPECT_EQ(country, "");
            EXPECT_EQ(altitude, 0u);
        } else {
            EXPECT_EQ(country, "US");
            // Formats up to 5 keep the altitude as a whole number truncated toward zero, so 1234.7
            // returns the bits of 1234.0; formats 6 to 9 return the float's bits unchanged.
            EXPECT_EQ(altitude, FloatBits(c.format <= 5 ? 1234.0f : 1234.7f));
        }
        // Formats without a symbol field read back the default 0x120003 instead of what was set.
        EXPECT_EQ(GarGetSymbol(r, size, c.format), c.hasSymbol ? 0x340102u : 0x120003u);
    }
}

TEST(GarRecord, NewLayoutFixedBytes) {
    uint8_t r[256];
    GarInitRecord(r, 9);
    EXPECT_EQ(r[0], 0x01);
    EXPECT_EQ(r[3], 0x80);
    // For format 9, bytes 6 to 11 start as zero and bytes 12 to 23 start as 0xFF.
    EXPECT_EQ(std::vector<uint8_t>(r + 6, r + 24),
              (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
    uint32_t bits;
    for (int at : {32, 36, 40, 52}) {
        std::memcpy(&bits, r + at, 4);
        EXPECT_EQ(bits, GarUnknownAltitudeBits()) << at;
    }
    std::memcpy(&bits, r + 48, 4);
    EXPECT_EQ(bits, 0xFFFFFFFFu);
    // Byte 3 is set per format (0x80 for 9, 0x60 for 6, 0x70 for 7), and byte 0 is 1 only for
    // format 9 among those checked.
    GarInitRecord(r, 6);
    EXPECT_EQ(r[0], 0);
    EXPECT_EQ(r[3], 0x60);
    GarInitRecord(r, 7);
    EXPECT_EQ(r[3], 0x70);
}

// The class byte sits at offset 0 in format 6 and at offset 1 in formats 7 and 9; type 4 writes 0,
// 3 writes 0x43, 5 writes 0x44, and 2 writes 0x42. Reading with a length of 80 must give back the
// type that was set.
TEST(GarRecord, ClassBytesByType) {
    const struct {
        int format, type, at, cls;
    } cases[] = {{6, 4, 0, 0}, {7, 4, 1, 0}, {9, 4, 1, 0}, {9, 0, 1, 0x40}, {9, 3, 1, 0x43}, {9, 5, 1, 0x44},
                 {6, 2, 0, 0x42}};
    for (const auto& c : cases) {
        uint8_t r[256];
        GarInitRecord(r, c.format);
        GarSetWaypointType(r, c.format, c.type);
        EXPECT_EQ(r[c.at], c.cls) << c.format << " " << c.type;
        EXPECT_EQ(GarGetWaypointType(r, 80, c.format), c.type);
    }
}

TEST(GarRecord, OldLayoutCommentAndState) {
    uint8_t r[256];
    GarInitRecord(r, 5);
    GarTexts in;
    in.ident = "TOOLONGIDENT";
    in.comment = "A_B";
    in.city = "OXFORD@OX";
    GarPutTexts(r, 5, in);
    // The old layout's ident field holds six bytes, so "TOOLONGIDENT" is cut to "TOOLON".
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r), 6), "TOOLON");
    const std::string comment(reinterpret_cast<char*>(r + 18), 40);
    // Within the 40-byte comment at offset 18, '_' is stored as NUL and the rest is padded with
    // spaces; reading stops at that NUL, which is why the comment comes back as "A".
    EXPECT_EQ(comment, std::string("A\0B", 3) + std::string(37, ' '));
    // The city field at 92 holds the text before '@', padded with spaces to 24 bytes, and the
    // state goes in the two bytes at 116; reading rejoins them with '@'.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 92), 24), "OXFORD" + std::string(18, ' '));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 116), 2), "OX");
    const GarTexts out = GarGetTexts(r, 127, 5);
    EXPECT_EQ(out.comment, "A");
    EXPECT_EQ(out.city, "OXFORD@OX") << "the city's padding is not part of it";

    // No state: two blanks, nothing appended.
    in.city = "LEEDS";
    GarPutTexts(r, 5, in);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 116), 2), "  ");
    EXPECT_EQ(GarGetTexts(r, 127, 5).city.find('@'), std::string::npos);

    // The new layout cuts the city at '@' and keeps the state at 44.
    GarInitRecord(r, 9);
    in.city = "OXFORD@OX";
    // Format 9 keeps the texts after its fixed bytes; only the state is stored at offset 44.
    const int size = GarPutTexts(r, 9, in) - 3;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r + 44), 2), "OX");
    EXPECT_EQ(GarGetTexts(r, size, 9).city, "OXFORD@OX");
}

// The length of a field's text wherever its NUL stands, with bytes around it that a word-wise
// search could take for a NUL (0x01 borrows, 0x80 and 0xFF high bits).
TEST(FieldText, LengthUpToTheFirstNul) {
    // FieldLength stops at the first NUL or at the field's end, so the 32-byte field full of 'Z'
    // gives 32.
    const struct {
        std::string bytes;
        size_t length;
    } cases[] = {{"", 0},
                 {"A", 1},
                 {"ABCDEFG", 7},
                 {std::string("ABCDEFGH") + "IJ", 10},
                 {std::string("\x01\x01\x01\0\x01", 5), 3},
                 {std::string("\x80\xFF\x01\x80\x7F\x81\xFE\xFF\x01\x00\x01", 11), 9},
                 {std::string(15, '\x01'), 15},
                 {std::string(31, '\xFF'), 31},
                 {std::string(32, 'Z'), 32},
                 {std::string("AB\0CD", 5), 2}};
    for (const auto& c : cases) {
        char field[32];
        std::memset(field, 0, sizeof field);
        // The memset leaves every byte after the copied text NUL, and the copy is cut to the
        // field's size.
        std::memcpy(field, c.bytes.data(), std::min(c.bytes.size(), sizeof field));
        EXPECT_EQ(FieldLength(field), c.length) << c.bytes;
        EXPECT_EQ(FieldView(field), std::string_view(field, c.length));
        char ident[8];
        std::memset(ident, 0, sizeof ident);
        std::memcpy(ident, c.bytes.data(), std::min(c.bytes.size(), sizeof ident));
        // The same bytes in an 8-byte array give at most 8; for example "ABCDEFGHIJ" gives 8.
        EXPECT_EQ(FieldLength(ident), std::min<size_t>(c.length, 8)) << c.bytes;
    }
}

// A user waypoint's texts from its fields give the record that the same texts as strings give,
// in every format: full fields, empty ones, and bytes after a NUL that are not the text's.
TEST(GarRecord, WaypointTextsFromFieldsBuildTheSameRecord) {
    // The cases cover full fields with no NUL, empty fields, and junk after a NUL that must not
    // reach the record.
    const struct {
        std::string ident, comment;  // the fields' bytes
    } cases[] = {{"IDENT", "A COMMENT"},
                 {"FULLIDNT", std::string(32, 'C')},
                 {"", ""},
                 {std::string("AB\0JUNK!", 8), std::string("TEXT\0_@XY", 10)},
                 {"X", "UNDER_SCORE_AND@AT"}};
    for (int format = 1; format <= 9; ++format) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(format) + " " + c.ident);
            char ident[8] = {}, comment[32] = {};
            std::memcpy(ident, c.ident.data(), std::min(c.ident.size(), sizeof ident));
            std::memcpy(comment, c.comment.data(), std::min(c.comment.size(), sizeof comment));
            GarTexts strings;
            strings.ident = std::string(FieldView(ident));
            strings.comment = std::string(FieldView(comment));
            uint8_t a[256], b[256];
            GarInitRecord(a, format);
            // b starts as an exact copy of the initialised record, so any later difference comes
            // only from how the texts were written.
            std::memcpy(b, a, sizeof b);
            const int size = GarPutTexts(a, format, strings);
            // Besides writing the same bytes, the field-based writer must return the same value,
            // three more than the length.
            ASSERT_EQ(GarPutWaypointTexts(b, format, ident, comment), size);
            EXPECT_EQ(std::vector<uint8_t>(a, a + size - 3), std::vector<uint8_t>(b, b + size - 3));
        }
    }
}

// A route waypoint's texts from its fields, the first name as comment or as name, give the
// record that the same texts as strings give, in every format; the city keeps its state apart.
TEST(GarRecord, RoutePointTextsFromFieldsBuildTheSameRecord) {
    // The second text is the city; "SPRINGFIELD@IL" and the 29 C's plus "@WA" put a state after
    // '@', and the lone "@" gives an empty city before it.
    const struct {
        std::string ident, first, second;  // the fields' bytes
    } cases[] = {{"IDENT", "FIRST NAME", "SPRINGFIELD@IL"},
                 {"FULLIDNT", std::string(32, 'F'), std::string(32, 'S')},
                 {"", "", ""},
                 {"X", std::string("CUT\0JUNK", 8), std::string("@", 1)},
                 {"Y", "A_B", std::string(29, 'C') + "@WA"}};
    for (int format = 1; format <= 9; ++format) {
        for (const bool firstIsComment : {true, false}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::to_string(format) + " " + c.ident + (firstIsComment ? " comment" : " name"));
                char ident[8] = {}, first[32] = {}, second[32] = {};
                std::memcpy(ident, c.ident.data(), std::min(c.ident.size(), sizeof ident));
                std::memcpy(first, c.first.data(), std::min(c.first.size(), sizeof first));
                std::memcpy(second, c.second.data(), std::min(c.second.size(), sizeof second));
                GarTexts strings;
                strings.ident = std::string(FieldView(ident));
                (firstIsComment ? strings.comment : strings.name) = std::string(FieldView(first));
                strings.city = std::string(FieldView(second));
                uint8_t a[256], b[256];
                GarInitRecord(a, format);
                std::memcpy(b, a, sizeof b);
                const int size = GarPutTexts(a, format, strings);
                // firstIsComment decides whether the first field fills the comment or the name, in
                // the same way the string version places it.
                ASSERT_EQ(GarPutRoutePointTexts(b, format, ident, first, firstIsComment, second), size);
                EXPECT_EQ(std::vector<uint8_t>(a, a + size - 3), std::vector<uint8_t>(b, b + size - 3));
            }
        }
    }
}

TEST(GarRecord, UnknownAltitudeInTheOldLayout) {
    uint8_t r[256];
    GarInitRecord(r, 4);
    // Format 4 stores the altitude as a little-endian 16-bit value at offsets 118 and 119, with
    // 32767 meaning unknown.
    EXPECT_EQ(r[118] | r[119] << 8, 32767);
    GarSetCountryAltitude(r, 4, "  ", GarUnknownAltitudeBits());
    EXPECT_EQ(r[118] | r[119] << 8, 32767);
    std::string country;
    uint32_t bits;
    GarGetCountryAltitude(r, 127, 4, country, bits);
    EXPECT_EQ(bits, GarUnknownAltitudeBits());
    GarSetCountryAltitude(r, 4, "  ", FloatBits(-12.9f));
    // -12.9 is truncated toward zero to -12.
    EXPECT_EQ(static_cast<int16_t>(r[118] | r[119] << 8), -12);
    GarSetCountryAltitude(r, 4, "  ", FloatBits(1.0e9f));  // kept inside the field, not unknown
    // Too-large altitudes are limited to 32766, one below the unknown value, so they are not read
    // back as unknown.
    EXPECT_EQ(static_cast<int16_t>(r[118] | r[119] << 8), 32766);
}

TEST(GarRecord, RouteHeadersByFormat) {
    const struct {
        int format;
        const char* title;
        std::string bytes;
    } cases[] = {
        {2, "TITLE", std::string("\x05", 1)},
        {1, "TITLE", "\x05" + std::string(19, '_') + std::string(1, '\0')},
        {3, "TITLE", "\x05" + std::string(19, ' ') + std::string(1, '\0')},
        {5, "TITLE", "\x05" + std::string(19, ' ') + std::string(1, '\0')},
        {4, "TITLE", "\x05TITLE" + std::string(1, '\0') + std::string(13, ' ') + std::string(1, '\0')},
        {4, "", "\x05" + std::string(19, ' ') + std::string(1, '\0')},
        {4, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "\x05" "ABCDEFGHIJKLMNOPQRS" + std::string(1, '\0')},
        {9, "TITLE", "TITLE" + std::string(1, '\0') + std::string(14, ' ') + std::string(1, '\0')},
        {6, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRST" + std::string(1, '\0')},
        {6, "", std::string(1, '\0') + std::string(19, ' ') + std::string(1, '\0')},
        {7, "", std::string(1, '\0') + std::string(19, ' ') + std::string(1, '\0')},
        {9, "", std::string(1, '\0') + std::string(19, ' ') + std::string(1, '\0')},
    };
    for (const auto& c : cases) {
        uint8_t r[256];
        // The route number 5 becomes the leading 0x05 byte in the formats that store a number.
        const int size = GarPutRouteHeader(r, c.format, 5, c.title);
        // Formats 1, 3 and 5 write the number and 19 filler bytes ('_' for format 1, spaces
        // otherwise) and ignore the title. Format 4 writes the title cut to 19 bytes, with a NUL
        // and space padding to 21 bytes. Formats 6, 7 and 9 have no number and allow 20 title
        // bytes. An empty title in format 4 gives 19 spaces, while in formats 6 to 9 it gives a
        // leading NUL.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(r), static_cast<size_t>(size)), c.bytes)
            << c.format << " " << c.title;
    }
    // Within format 2 the header goes by product: 22 and 36 the route number alone, 39 and 45
    // the number and a 20-byte comment holding the title.
    const struct {
        uint16_t product;
        const char* title;
        std::string bytes;
    } products[] = {
        {22, "TITLE", std::string("\x05", 1)},
        {36, "TITLE", std::string("\x05", 1)},
        {39, "TITLE", "\x05TITLE" + std::string(1, '\0') + std::string(13, ' ') + std::string(1, '\0')},
        {45, "", "\x05" + std::string(19, ' ') + std::string(1, '\0')},
    };
    for (const auto& c : products) {
        uint8_t r[256];
        const int size = GarPutRouteHeader(r, 2, 5, c.title, c.product);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(r), static_cast<size_t>(size)), c.bytes) << c.product;
        // A title is read back only when the header is longer than the number byte alone.
        EXPECT_EQ(GarGetRouteTitle(r, size, 2), c.bytes.size() > 1 ? c.title : "") << c.product;
    }
    uint8_t r[256];
    int size = GarPutRouteHeader(r, 9, 0, "TITLE");
    EXPECT_EQ(GarGetRouteTitle(r, size, 9), "TITLE");
    size = GarPutRouteHeader(r, 7, 0, "");
    EXPECT_EQ(GarGetRouteTitle(r, size, 7), "");
    // Formats 1 and 2 under the default product keep no title, so even "TITLE" reads back empty.
    size = GarPutRouteHeader(r, 1, 0, "TITLE");
    EXPECT_EQ(GarGetRouteTitle(r, size, 1), "");
    size = GarPutRouteHeader(r, 2, 0, "TITLE");
    EXPECT_EQ(GarGetRouteTitle(r, size, 2), "");

    // A route link is 21 bytes: 0x03, seven zeros, twelve 0xFF bytes and a final NUL.
    size = GarPutRouteLink(r);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r), static_cast<size_t>(size)),
              std::string("\x03\0\0\0\0\0\0\0", 8) + std::string(12, '\xff') + std::string(1, '\0'));
}

// Readers stop at the packet's end: texts without their terminator end there, and fields of
// the old layout past it count as absent.
TEST(GarRecord, ReadersStayInsideThePacket) {
    uint8_t r[256];
    std::memset(r, 'X', sizeof r);  // bytes past the packet that must not be read
    GarInitRecord(r, 9);
    std::memset(r + 62, 'A', 10);
    std::memset(r + 72, 'X', 256 - 72);
    // The ident starts at 62 and its ten 'A' bytes have no NUL; with a size of 67 the reader stops
    // at the packet's end after five of them, and the comment is empty.
    GarTexts t = GarGetTexts(r, 67, 9);
    EXPECT_EQ(t.ident, "AAAAA");
    EXPECT_EQ(t.comment, "");
    t = GarGetTexts(r, 62, 9);
    EXPECT_EQ(t.ident, "");

    GarInitRecord(r, 3);
    // The symbol is written where format 5 keeps it; reading it as format 3, or as format 2 with
    // 124 bytes, still gives the default, because those formats have no symbol.
    GarSetSymbol(r, 5, 0x340102);
    r[123] = 2;
    r[120] = 'U';
    r[121] = 'S';
    EXPECT_EQ(GarGetSymbol(r, 125, 3), 0x120003u);
    EXPECT_EQ(GarGetSymbol(r, 124, 2), 0x120003u);
    // A size of 123 ends the packet before offset 123, so the 2 written there is not read and the
    // default type 4 comes back.
    EXPECT_EQ(GarGetWaypointType(r, 123, 3), 4);
    std::string country;
    uint32_t altitude;
    // With only 100 bytes, the country at 120 and the altitude lie past the end, so they read as
    // absent: empty and 0.
    GarGetCountryAltitude(r, 100, 3, country, altitude);
    EXPECT_EQ(country, "");
    EXPECT_EQ(altitude, 0u);
    std::memcpy(r + 18, "COMMENT THAT RUNS ON", 20);
    // With 25 bytes, only the comment's first seven bytes (offsets 18 to 24) are inside the
    // packet.
    EXPECT_EQ(GarGetTexts(r, 25, 3).comment, "COMMENT");
}

// Files cut anywhere: the header reader fails with its message, and never reads past the end.
TEST(GarFile, CutFilesEndUnexpectedly) {
    // The file is 10 frame bytes, a 7-byte record packet and a 4-byte end packet, 21 bytes in all;
    // any cut below 12 leaves no complete first packet header.
    GarWriter writer(145);
    const uint8_t data[5] = {1, 2, 3, 4, 5};
    writer.Put(kGarUserWaypoint, data, 5);
    writer.Finish(kGarCommandWaypoints);
    const std::string whole = writer.Bytes();
    for (size_t cut = 0; cut < 12; ++cut) {
        GarReader reader(whole.substr(0, cut));
        GarPacket packet;
        GarHeader header;
        EXPECT_EQ(ReadGarHeader(reader, packet, header), 0) << cut;
    }
    GarReader reader(whole.substr(0, 17));  // the record whole, the end packet cut
    GarPacket packet;
    GarHeader header;
    ASSERT_EQ(ReadGarHeader(reader, packet, header), 1);
    EXPECT_EQ(packet.size, 5);
    // A second call on the same reader finds only the cut end packet and returns 0.
    EXPECT_EQ(ReadGarHeader(reader, packet, header), 0);

    GarWriter other(1063);
    other.Finish(kGarCommandWaypoints);
    GarReader unknown(other.Bytes());
    // Product 1063 has no format, so the header is rejected even though the file is whole, and
    // format stays 0.
    EXPECT_EQ(ReadGarHeader(unknown, packet, header), 0);
    EXPECT_EQ(header.format, 0);
}

}  // namespace
