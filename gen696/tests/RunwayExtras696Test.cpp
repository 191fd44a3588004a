// The runway extras file through Create Image: each runway takes the bytes of the line of its
// serial number, whatever the lines' order, the last of two lines standing; the bytes are read
// as "%2x" reads them, and a line whose bytes are not there gives the defaults. Lines are read
// as fgets reads them into 160 bytes: a longer one goes on as a line of its own, the last one
// may lack its end, and a line may lie across any point of the file.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "gen/testsupport/ResultTestSupport.h"
#include "gen696/AirportInfo696.h"
#include "gen696/tests/ImageRun696.h"
#include "platform/testsupport/ScratchDir.h"

namespace {

using RunwayExtras696 = ImageRun696;

constexpr uint8_t kD = 0;   // a byte left at its default

TEST_F(RunwayExtras696, EachRunwayTakesTheBytesOfItsLine) {
    const struct {
        int32_t serial;
        std::vector<std::string> lines;   // the file's runway lines of the serial number, in order
        uint8_t bytes[6];
        bool more;   // picture-flag bit 4
    } cases[] = {
        // After 159 characters the rest of the line is read as a line; this one is the file's
        // last and lacks its end.
        {2, {std::string(159, 'x').append("RW=0002|06,00|0c|0c|0c|0c|0c|0c")}, {12, 12, 12, 12, 12, 12}, false},
        {3, {"RW=0003|06,00|01|02|03|04|05|06"}, {1, 2, 3, 4, 5, 6}, false},
        {4, {"RW=0004|06,00|0a|0B|c0|Fd|10|20"}, {0x0a, 0x0b, 0xc0, 0xfd, 0x10, 0x20}, false},
        {5, {"RW=0005|06,00|11|11|11|11|11|11", "RW=0005|06,00|22|22|22|22|22|22"}, {0x22, 0x22, 0x22, 0x22, 0x22, 0x22}, false},
        {6, {"RW=0006|06,00| a| b|-1|+2|3 |4g"}, {0x0a, 0x0b, 0xff, 0x02, 0x03, 0x04}, false},
        {7, {"RW=0007|06,00||01|02|03|04|05|06"}, {kD, kD, kD, kD, kD, kD}, false},
        {8, {"RW=0008|04,01|01|02|03|04|05"}, {1, 2, 3, 4, 5, kD}, true},
        {9, {"RW=0009|02,00|01"}, {1, kD, kD, kD, kD, kD}, false},
        {10, {}, {kD, kD, kD, kD, kD, kD}, false},
        {11, {"RW=000B|06,00|07|07|07|07|07|07"}, {7, 7, 7, 7, 7, 7}, false},   // across 64 KiB
    };
    {
        TestDatabase db;
        CountryRecord c{};
        std::strcpy(c.cid, "US");
        std::strcpy(c.cname, "UNITED STATES");
        dbif_add(c);
        AptRecord a{};
        a.asno = 0;
        std::strcpy(a.aident, "KXYZ");
        a.alat = 0x21000000;
        a.along = -0x56000000;
        a.afacil = a.acity = -1;
        dbif_add(a);
        for (const auto& k : cases) {
            RwyRecord w{};
            w.rsno = k.serial;
            w.raptno = 0;
            w.rlen = 1000 + k.serial;   // tells the runways apart in the image
            w.rwidth = 100;
            w.rw = 9;
            w.rpicfl = 1;
            w.rnpic = 0x00100020;
            w.rnpic2 = 0x00200010;
            dbif_add(w);
        }
    }
    // Lines of no runway up to 20 bytes before 64 KiB, then the lines of the highest serial
    // numbers first.
    std::string text = "PICSLEN=14\nRWDEFLEN=09\n";
    while (text.size() < 65536 - 100) text.append(59, '-').append("\n");
    text.append(65536 - 20 - text.size() - 1, '-').append("\n");
    for (auto k = std::rbegin(cases); k != std::rend(cases); ++k) {
        for (const std::string& line : k->lines) text.append(line).append("              (AAAA)\n");
    }
    text.pop_back();
    std::ofstream("db50/rwyextras.txt", std::ios::binary) << text;
    Start();
    Run(kModeCreateImage, "a.img");
    const std::vector<uint8_t> image = suitetest::ReadAll("a.img");
    ASSERT_GT(image.size(), 1344u) << ::testing::PrintToString(Doc().Lines());
    const auto recs = Entry(image, 7);
    const auto info = Entry(image, 10);
    AirportInfo696 decoded;
    ASSERT_TRUE(Succeeded(DecodeAirportInfo696(&image[recs.first], &image[info.first], image.size() - info.first,
                                               InfoLayout696{9, 14, 7, 0}, &decoded)));
    ASSERT_EQ(decoded.runways.size(), std::size(cases));
    for (const auto& k : cases) {
        const RunwaySlot696* r = nullptr;
        for (const RunwaySlot696& slot : decoded.runways) {
            if (slot.length == static_cast<uint32_t>(1000 + k.serial)) r = &slot;
        }
        ASSERT_NE(r, nullptr) << k.serial;
        EXPECT_EQ(std::vector<uint8_t>(r->extra, r->extra + 6), std::vector<uint8_t>(k.bytes, k.bytes + 6)) << k.serial;
        EXPECT_EQ((r->pictureFlags & 16) != 0, k.more) << k.serial;
    }
}

}  // namespace
