// The record lines of the viewer: coordinates, quoted short names, the signed low byte, byte
// rows and the order and count of lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <cstring>
#include <vector>

#include "common/Angle.h"
#include "dblib/dfAPPR.h"
#include "dblib/dfAWYS.h"
#include "dblib/dfNAMES.h"
#include "dblib/dfRESTR.h"
#include "dblib/dfRTE.h"
#include "dblib/dfVORS.h"
#include "platform/Text1252.h"
#include "viewer/RecordDocs.h"
#include "viewer/RecordLines.h"
#include "viewer/tests/ViewerTestSupport.h"

namespace {

// The cases cover zero; a tiny negative angle, shown as N 00; INT32_MIN as the half turn, with
// three degree digits even in a latitude; 47.449 and -122.309 degrees, whose fractions times 60
// are 26.940 and 18.540 minutes; and the largest angle under one degree on PutAngle's 64-step
// grid, shown as 60.000 minutes.
TEST(RecordLines, Coordinates) {
    // One unit of precision below one degree: the minutes are not rounded into the degrees.
    const int32_t justBelowOne = (DegreesToCircle(1.0, 32) & ~63) - 64;
    struct Case {
        int32_t angle;
        const char* latitude;
        const char* longitude;
    } cases[] = {
        {0, "N 00\xB0" "00.000", "E000\xB0" "00.000"},
        {DegreesToCircle(-0.0002, 32), "N 00\xB0" "00.000", "E000\xB0" "00.000"},
        {INT32_MIN, "S 180\xB0" "00.000", "W180\xB0" "00.000"},
        {DegreesToCircle(47.449, 32), "N 47\xB0" "26.940", "E047\xB0" "26.940"},
        {DegreesToCircle(-122.309, 32), "S 122\xB0" "18.540", "W122\xB0" "18.540"},
        {justBelowOne, "N 00\xB0" "60.000", "E000\xB0" "60.000"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FormatLatitude(c.angle), c.latitude) << c.angle;
        EXPECT_EQ(FormatLongitude(c.angle), c.longitude) << c.angle;
    }
}

// Each form and value is checked against snprintf with the matching format on a 4-byte field;
// hexadecimal forms print all 32 bits, so -1 under Hex(8) is ffffffff.
TEST(RecordLines, NumberLinesAreWhatPrintfWrites) {
    struct Case {
        const char* label;
        ValueForm form;
        const char* printf;
    } cases[] = {
        {"asno     ", kDecimal, "asno     %d"},
        {"afuel    0x", Hex(8), "afuel    0x%08x"},
        {"ftype    0x", Hex(4), "ftype    0x%04x"},
        {"f431     0x", Hex(6), "f431     0x%06x"},
        {"ptyp     0x", Hex(2), "ptyp     0x%02x"},
        {"pwtyp[0]   0x", Hex(0), "pwtyp[0]   0x%x"},
        {"ltyp     0x", Hex(7), "ltyp     0x%07x"},
        {"vmag     ", SignedDigits(2), "vmag     %+.2d"},
        // Flags, widths and precisions beyond the tables'.
        {"", {.number = {.width = 5}}, "%5d"},
        {"", {.number = {.width = 5, .zeros = true}}, "%05d"},
        {"", {.number = {.width = 5, .plus = true, .zeros = true}}, "%+05d"},
        {"", {.number = {.width = 8, .precision = 3, .base = 16}}, "%8.3x"},
        {"", {.number = {.precision = 0}}, "%.0d"},
        {"", {.number = {.width = 6, .left = true}}, "%-6d"},
        {"", {.number = {.precision = 10, .base = 16}}, "%.10x"},
        {"", {.number = {.width = 12, .zeros = true, .base = 16, .upper = true}}, "%012X"},
    };
    const int32_t values[] = {0, 1, -1, 9, 255, 0x123456, INT32_MIN, INT32_MAX, -1000};
    for (const Case& c : cases) {
        for (int32_t value : values) {
            char expected[64];
            std::snprintf(expected, sizeof expected, c.printf, value);
            EXPECT_EQ(FormatRecordLine(LineKind::Number, c.label, c.form, &value, 4), expected) << c.printf << value;
        }
    }
}

// The reference splits the magnitude into whole degrees and minutes in double and lets printf
// round them. There are 20006 angles in all, and the first six have minutes exactly halfway
// between two thousandths.
TEST(RecordLines, CoordinatesAreWhatPrintfWrites) {
    // Minutes exactly halfway between two thousandths (42.1875 rounds up to even, 6.5625 stays),
    // then random angles.
    std::vector<int32_t> angles = {8388608, -8388608, 25165824, -25165824, 41943040, 58720256};
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) angles.push_back(int32_t(random()));
    for (int32_t angle : angles) {
        double degrees = CircleToDegrees(angle);
        double magnitude = std::fabs(degrees);
        long whole = long(magnitude);
        double minutes = (magnitude - double(whole)) * 60.0;
        char lat[48], lon[48];
        // The hemisphere comes from the sign of the degrees, not from the raw angle.
        std::snprintf(lat, sizeof lat, "%c %02ld\xB0%06.3f", degrees < 0 ? 'S' : 'N', whole, minutes);
        std::snprintf(lon, sizeof lon, "%c%03ld\xB0%06.3f", degrees < 0 ? 'W' : 'E', whole, minutes);
        ASSERT_EQ(FormatLatitude(angle), lat) << angle;
        ASSERT_EQ(FormatLongitude(angle), lon) << angle;
    }
}

using viewertest::ViewerFolder;

class RecordDocLines : public ViewerFolder {
protected:
    std::vector<std::string> Lines(CAmbreloDoc& doc) {
        std::vector<std::string> lines;
        std::string text;
        for (int i = 0; i <= doc.GetLineCount(); ++i) {
            doc.FormatLine(i, text);
            lines.push_back(text);
        }
        return lines;
    }
};

TEST_F(RecordDocLines, NamesAreQuotedWhenShorterThanTwoCharacters) {
    // The names have lengths 0, 1, 1 (a blank), 2 and 7; only those shorter than two characters
    // are quoted.
    const char* names[] = {"", "A", " ", "AB", "SEATTLE"};
    for (int i = 0; i < 5; ++i)
        Add<dfNAMES>(4, [&](dfNAMES& r) {
            r.nsno = i;
            std::strcpy(r.nname, names[i]);
        });
    auto doc = MakeAmbreloDoc(4, *Db().File(4));
    const char* expected[] = {"nname    \"\"", "nname    \"A\"", "nname    \" \"", "nname    AB", "nname    SEATTLE"};
    for (int i = 0; i < 5; ++i) {
        // Searching record number i finds the i-th added record, so its name line shows names[i].
        ASSERT_EQ(doc->SeekRecord(kSeekSearch, i, 0), i);
        EXPECT_EQ(Lines(*doc), (std::vector<std::string>{"nsno     " + std::to_string(i), expected[i], ""}));
    }
}

TEST_F(RecordDocLines, VorMagneticVariationIsTheSignedLowByteSearchedByTheWholeField) {
    // 0x1FB has low byte 0xFB, which is -5 as a signed byte, so its line matches -5 while
    // GetLineValue gives the whole 507. 0x80 prints as -128, with three digits because .2 is only
    // a minimum.
    struct Case {
        int32_t vmag;
        const char* line;
    } cases[] = {{-5, "vmag     -05"}, {7, "vmag     +07"}, {0x1FB, "vmag     -05"}, {0, "vmag     +00"}, {0x80, "vmag     -128"}};
    int n = 0;
    for (const Case& c : cases)
        Add<dfVORS>(7, [&](dfVORS& r) {
            r.vsno = n++;
            r.vmag = c.vmag;
        });
    auto doc = MakeAmbreloDoc(7, *Db().File(7));
    for (int i = 0; i < n; ++i) {
        ASSERT_EQ(doc->SeekRecord(kSeekSearch, i, 0), i);
        std::string text;
        doc->FormatLine(10, text);
        EXPECT_EQ(text, cases[i].line);
        EXPECT_EQ(doc->GetLineValue(10), cases[i].vmag);
        EXPECT_TRUE(doc->IsLineSearchable(10));
    }
}

// --list writes the blocks in UTF-8 straight away: the same text as the code-page block converted,
// for records of any bytes (unterminated texts, control characters, bytes 0x80-0xFF).
TEST_F(RecordDocLines, UnicodeBlocksAreTheCodePageBlocksConverted) {
    // A third of the time the bytes are drawn from 0xC9, a blank and 0x81; otherwise any byte is
    // taken.
    std::mt19937 random(5);
    for (int kind = 0; kind < 15; ++kind) {
        RecordFile& file = *Db().File(kind);
        auto doc = MakeAmbreloDoc(kind, file);
        for (int i = 0; i < 300; ++i) {
            std::vector<uint8_t> bytes(file.RecordLength());
            for (uint8_t& b : bytes) b = uint8_t(random() % 3 ? random() : "\xC9 \x81"[random() % 3]);
            file.CopyIn(bytes.data());
            std::string codePage;
            doc->AppendRecord(codePage);
            // RecordBound(true) sizes the buffer for the UTF-8 text.
            std::vector<char> utf8(doc->RecordBound(true));
            const char* begin = utf8.data();
            const char* end = doc->PutRecord(utf8.data(), true);
            // The UTF-8 written directly must equal the converted code-page text byte for byte.
            ASSERT_EQ(std::string(begin, end), platform::Utf8From1252(codePage)) << kind;
        }
    }
}

TEST_F(RecordDocLines, LineOrderCountsAndByteRows) {
    Add<dfAPPR>(10, [](dfAPPR& r) {
        r.psno = 4;
        r.pntyp = 2;
        r.pnsno = 17;
        r.pwtyp[3] = 0xA;
        r.pwrecno[3] = 0x123;
    });
    Add<dfRESTR>(9, [](dfRESTR& r) {
        r.rcsno = 1;
        for (int i = 0; i < 8; ++i) r.rcres[i] = uint8_t(0x10 * i + 1);
    });
    Add<dfAWYS>(12, [](dfAWYS& r) {
        r.wsno = 2;
        std::strcpy(r.wname, "V4");
        r.wrec[0] = 0xFF;
    });
    Add<dfRTE>(14, [](dfRTE& r) {
        r.rtsno = 3;
        r.rttime = 99;
        std::strcpy(r.rtcnt, "US");
    });
    auto appr = MakeAmbreloDoc(10, *Db().File(10));
    auto restr = MakeAmbreloDoc(9, *Db().File(9));
    auto awys = MakeAmbreloDoc(12, *Db().File(12));
    auto rte = MakeAmbreloDoc(14, *Db().File(14));
    for (auto* d : {appr.get(), restr.get(), awys.get(), rte.get()}) d->SeekRecord(kSeekSearch, 0, 0);

    auto a = Lines(*appr);
    // Sixteen table lines, then the empty line past them.
    ASSERT_EQ(a.size(), 17u);
    EXPECT_EQ(a[5], "pid      \"\"");
    EXPECT_EQ(a[6], "pnsno    17");
    EXPECT_EQ(a[7], "pntyp    2");
    EXPECT_EQ(a[14], "pwtyp[3]   0xa");
    // 0x123 shows as four hex digits, while 0xa shows as one.
    EXPECT_EQ(a[15], "pwrecno[3] 0x0123");
    EXPECT_EQ(a[16], "");
    EXPECT_FALSE(appr->IsLineSearchable(5));
    EXPECT_EQ(appr->GetLineValue(5), 4) << "a line that is not searched gives the record number";
    EXPECT_EQ(appr->GetLineValue(6), 17);

    // Each of the eight bytes 0x01 to 0x71 is written as two hex digits and a blank; FormatLine
    // keeps the last blank.
    EXPECT_EQ(Lines(*restr)[2], "rcres    01 11 21 31 41 51 61 71 ");
    // wrec is a byte row too; only its first byte was set, so the rest stay 00.
    EXPECT_EQ(Lines(*awys), (std::vector<std::string>{"wsno     2", "wname    V4", "wrec: ff 00 00 00 00 00 00 00", ""}));

    auto r = Lines(*rte);
    ASSERT_EQ(r.size(), 17u);
    EXPECT_EQ(r[8], "rttime     99");
    EXPECT_EQ(r[9], "rtcnt      US");
    EXPECT_EQ(r[10], "rttime    99");
    EXPECT_EQ(rte->GetLineValue(8), 99);
    EXPECT_EQ(rte->GetLineValue(10), 99);
    // TrimLine cuts blanks, tabs, CR and LF from the end.
    EXPECT_EQ(TrimLine("rcres    01 \t\r\n"), "rcres    01");
}

}  // namespace
