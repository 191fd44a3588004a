#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "gen/testsupport/ResultTestSupport.h"
#include "gen696/ImageFile696.h"
#include "gen696/SectionFile696.h"
#include "platform/testsupport/ScratchDir.h"

namespace {

TEST(DatHeader696, FormatsAndParsesOnlyItsOwnBlocks) {
    EXPECT_EQ(FormatDatHeader("HDR+", 0, 0, 0, 0x208), "HDR+_03|0|0|0|208<");
    EXPECT_EQ(SuaDatHeader696(39, 2, 30, 60), "SUA+_03|338|2|30|3c<");
    EXPECT_EQ(SuaDatHeader696(-64, 5, 5, 5), "SUA+_03|0|0|0|0<");
    EXPECT_EQ(FormatDatHeader("SUA+", 0x348, 12, 30, 0x168), "SUA+_03|348|12|30|168<");
    DatBlockHeader h;
    ASSERT_TRUE(ParseDatHeader("SUA+_03|348|12|30|168<", "SUA+", &h));
    EXPECT_EQ(h.position, 0x348u);
    EXPECT_EQ(h.count, 12u);
    EXPECT_EQ(h.size, 30u);
    EXPECT_EQ(h.length, 0x168u);
    EXPECT_EQ(h.Section(), 41);
    ASSERT_TRUE(ParseDatHeader("TRL+_03|0|0|0|0<", "TRL+", &h));
    EXPECT_TRUE(h.End());
    for (const char* bad : {"", "SUA+_03|248|12|30|168", "TCC+_03|248|12|30|168<", "SUA+_02|248|12|30|168<",
                            "SUA+_03|248|12|30<", "SUA+_03|248|-1|30|168<", "SUA+_03|248|1|300|168<",
                            "SUA+_03|zz|1|3|1<"}) {
        EXPECT_FALSE(ParseDatHeader(bad, "SUA+", &h)) << bad;
    }
}

std::string DatBlock(int section, uint32_t count, uint32_t size, const std::string& bytes) {
    return FormatDatHeader("TCC+", 512 + 8 * section, count, size, static_cast<uint32_t>(bytes.size())) + bytes;
}

// A header of one 3-byte record of section 29, `length` bytes long (its count written with
// leading zeros).
std::string Padded(size_t length) {
    const std::string header = FormatDatHeader("TCC+", 512 + 8 * 29, 1, 3, 3);
    return std::string(header).insert(header.find('|', 8) + 1, length - header.size(), '0');
}

// The records of the wanted record sections, in file order, with the blocks between passed
// over; a file that ends inside a block or a header, or a header without its '<', is damaged.
TEST(DatRecords696, WantedSectionsRecordByRecordAndDamagedFilesRefused) {
    const std::string end = FormatDatHeader("TCC+", 0, 0, 0, 0);
    const std::string good = DatBlock(30, 1, 1, "z") + DatBlock(29, 2, 3, "abcdef") + DatBlock(34, 4, 1, "WXYZ") +
                             DatBlock(33, 1, 2, "gh") + DatBlock(29, 1, 3, "ijk");
    struct Case {
        const char* what;
        std::string file;
        bool ok;
        std::string visited;   // section:record, ...
    };
    const Case cases[] = {
        {"whole", good + end + "trailing bytes", true, "29:abc,29:def,33:gh,29:ijk,"},
        {"no end block", good, false, "29:abc,29:def,33:gh,29:ijk,"},
        {"ends inside a passed-over block", good.substr(0, good.find("WXYZ") + 2), false, "29:abc,29:def,"},
        {"ends inside a record block", good.substr(0, good.find("ijk") + 1), false, "29:abc,29:def,33:gh,"},
        {"header without its close", "TCC+_03|" + std::string(70, '1') + "<" + end, false, ""},
        // A header is at most 64 bytes, its "<" included.
        {"64-byte header", Padded(64) + "abc" + end, true, "29:abc,"},
        {"65-byte header", Padded(65) + "abc" + end, false, ""},
        {"another file's header", "SUA+_03|0|0|0|0<", false, ""},
    };
    suitetest::ScratchDir dir("datrecords696");
    for (const Case& c : cases) {
        suitetest::WriteAll(dir.File("TCC+.DAT"), std::vector<uint8_t>(c.file.begin(), c.file.end()));
        std::string visited;
        const GenResult r = VisitDatRecords696(
            dir.path, kTccFile696, {29, 33}, [&](int section, const uint8_t* rec, size_t size) {
                visited += std::to_string(section) + ":" + std::string(reinterpret_cast<const char*>(rec), size) + ",";
            });
        EXPECT_EQ(r.ok(), c.ok) << c.what;
        EXPECT_EQ(visited, c.visited) << c.what;
        EXPECT_EQ(r.text, c.ok ? "" : "Error while reading TCC+ datfile header") << c.what;
    }
    const GenResult missing =
        VisitDatRecords696(dir.path + "/none", kTccFile696, {29}, [](int, const uint8_t*, size_t) {});
    EXPECT_EQ(missing.code, GenCode::DataError);
    EXPECT_EQ(missing.text.rfind("Cannot Open ", 0), 0u) << missing.text;
}

// How a section of no bytes stands in the directory.
enum class Empty {
    StartZero,     // start 0, no records: as Create Image sets it from an empty block
    SharedStart,   // no records, at the start of the section after it
    SizeZero,      // records of size 0, at the start of the section after it
};

// Sections laid out one after another in the given order, each with its length in bytes; a
// plain section has one-byte records, section 41 is as Create ISAM reads it (its start lowered
// by 3, the 3 bytes before it counted in its block, its records those after them).
std::vector<ImageDirectoryEntry> LaidOut(const std::vector<int>& order, const std::vector<uint32_t>& lengths,
                                         Empty empty) {
    std::vector<ImageDirectoryEntry> d(104);
    d[0] = {512, 104, 8, 512};
    for (size_t n = 1; n < d.size(); ++n) d[n].position = static_cast<uint32_t>(512 + 8 * n);
    uint32_t at = 1344;
    for (size_t i = 0; i < order.size(); ++i) {
        ImageDirectoryEntry& e = d[static_cast<size_t>(order[i])];
        const uint32_t length = lengths[i];
        e.start = at;
        e.size = 1;
        e.count = order[i] == 41 ? length - 3 : length;
        if (length == 0 && empty == Empty::StartZero) e.start = 0;
        if (length == 0 && empty == Empty::SizeZero) {
            e.size = 0;
            e.count = 3;
        }
        at += length;
    }
    return d;
}

// Every section's bytes, whatever its length and place: a section of 1 to 3 bytes ends where the
// next begins, an empty one holds nothing of the section after it, the last one its count x
// size, and the airspace shapes' block the 3 bytes before the section even with no records.
TEST(SectionBounds696, EachSectionHoldsItsOwnBytesOnly) {
    // Section 41 among the others, and last.
    const std::vector<std::vector<int>> orders = {{1, 28, 2, 41, 38, 43, 66}, {87, 11, 43, 66, 41}};
    const uint32_t kPlain = 7;
    for (const std::vector<int>& order : orders) {
        // The lengths of a layout: those of 41 count its 3 leading bytes.
        auto lengthsOf = [&order](std::vector<uint32_t> small) {
            for (size_t i = 0; i < order.size(); ++i) {
                if (order[i] == 41) small[i] += 3;
            }
            return small;
        };
        struct Case {
            std::string what;
            std::vector<uint32_t> lengths;
        };
        std::vector<Case> cases;
        for (size_t at = 0; at < order.size(); ++at) {
            for (uint32_t k = 0; k <= 4; ++k) {
                std::vector<uint32_t> small(order.size(), kPlain);
                small[at] = k;
                cases.push_back({"section " + std::to_string(order[at]) + " of " + std::to_string(k), lengthsOf(small)});
            }
        }
        // Every section small at once, each length in every place.
        for (uint32_t shift = 0; shift < order.size(); ++shift) {
            std::vector<uint32_t> small;
            for (size_t i = 0; i < order.size(); ++i) small.push_back(static_cast<uint32_t>((i + shift) % 5));
            cases.push_back({"all small, shifted " + std::to_string(shift), lengthsOf(small)});
        }
        for (const Case& c : cases) {
            for (Empty empty : {Empty::StartZero, Empty::SharedStart, Empty::SizeZero}) {
                const auto d = LaidOut(order, c.lengths, empty);
                for (size_t i = 0; i < order.size(); ++i) {
                    const int section = order[i];
                    const uint32_t start = d[static_cast<size_t>(section)].start;
                    SCOPED_TRACE(c.what + ", empty form " + std::to_string(static_cast<int>(empty)) + ", section " +
                                 std::to_string(section) + " at " + std::to_string(i));
                    EXPECT_EQ(SectionDataLength696(d, section), start == 0 ? 0 : c.lengths[i]);
                    // The end too, but for a last section of some bytes, which nothing in the
                    // directory ends.
                    bool followed = false;
                    for (size_t j = i + 1; j < order.size(); ++j) followed |= d[static_cast<size_t>(order[j])].start > start;
                    if (followed || c.lengths[i] == 0) {
                        EXPECT_EQ(SectionEnd696(d, section), start == 0 ? 0 : start + c.lengths[i]);
                    }
                }
                // Not in the image.
                EXPECT_EQ(SectionDataLength696(d, 50), 0u);
            }
        }
    }
}

// Names 100 and 7 are in the names table at (offset, bit) (0x12345, 3) and (0x7FFFF, 0).
SectionLinks696 Links() {
    SectionLinks696 links;
    links.pointerOf = [](uint32_t n, uint32_t* offset, int* bit) {
        if (n == 100) {
            *offset = 0x12345;
            *bit = 3;
        } else if (n == 7) {
            *offset = 0x7FFFF;
            *bit = 0;
        } else {
            return false;
        }
        return true;
    };
    links.numberOf = [](int, uint32_t offset, int bit) -> uint32_t {
        if (offset == 0x12345 && bit == 3) return 100;
        if (offset == 0x7FFFF && bit == 0) return 7;
        return kNoNameNumber696;
    };
    links.airportRecord = [](uint32_t serial) { return serial == 5 ? 9u : kNoAirport696; };
    return links;
}

class Conversions : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/sec696-XXXXXX";
        fd = mkstemp(name);
        unlink(name);
        image = std::make_unique<ImageFile696>(fd);
        image->SetDirectoryEntry(34, 0x4000, 1, 1);
        image->SetDirectoryEntry(41, 0x5003, 1, 1);
    }
    void TearDown() override {
        image.reset();
        close(fd);
    }
    std::vector<uint8_t> RoundTrip(int section, std::vector<uint8_t> file) {
        std::vector<uint8_t> rec = file;
        EXPECT_TRUE(Succeeded(RecordIntoImage696(section, rec.data(), rec.size(), *image, Links())));
        inImage = rec;
        RecordIntoFile696(section, rec.data(), rec.size(),
                          [this](int s) { return s == 41 ? image->Entry(41).start - 3 : image->Entry(s).start; },
                          Links());
        return rec;
    }
    int fd = -1;
    std::unique_ptr<ImageFile696> image;
    std::vector<uint8_t> inImage;
};

TEST_F(Conversions, NameNumbersBecomePointersAndComeBack) {
    std::vector<uint8_t> fss(12, 0);
    fss[6] = 100;   // name 100
    EXPECT_EQ(RoundTrip(29, fss), fss);
    EXPECT_EQ(inImage[6], 0x45);
    EXPECT_EQ(inImage[7], 0x23);
    EXPECT_EQ(inImage[8], (3 << 3) | 1);
    // Offsets from 0x80000 on do not fit section 29: no name.
    std::vector<uint8_t> tcc(20, 0);
    tcc[10] = 7;
    tcc[14] = 0x10;   // 0x10 into section 34
    EXPECT_EQ(RoundTrip(33, tcc), tcc);
    EXPECT_EQ(inImage[10], 0xFF);
    EXPECT_EQ(inImage[11], 0xFF);
    EXPECT_EQ(inImage[18], 0x07);   // bit 0, offset bits 16-20 = 7
    EXPECT_EQ(inImage[14] | (inImage[15] << 8), 0x4010);

    std::vector<uint8_t> sua(30, 0);
    sua[21] = 100;
    sua[24] = sua[25] = sua[26] = 0xFF;   // no name
    sua[17] = 3;                          // first byte after the block's lead
    sua[27] = 5;                          // airport serial 5: record 9
    std::vector<uint8_t> back = RoundTrip(39, sua);
    EXPECT_EQ(inImage[21] | (inImage[22] << 8) | (inImage[23] << 16), 0x12345);
    EXPECT_EQ((inImage[5] >> 2) & 7, 3);
    EXPECT_EQ((inImage[12] >> 2) & 7, 7);
    EXPECT_EQ(inImage[17] | (inImage[18] << 8), 0x5003);
    EXPECT_EQ(inImage[27], 9);
    sua[5] = inImage[5];
    sua[12] = inImage[12];
    sua[27] = 9;   // the airport comes back as its record number
    EXPECT_EQ(back, sua);
}

TEST_F(Conversions, UnknownNameNumberIsAnError) {
    std::vector<uint8_t> fss(12, 0);
    fss[6] = 55;
    const GenResult r = RecordIntoImage696(29, fss.data(), fss.size(), *image, Links());
    EXPECT_EQ(r.code, GenCode::InternalError);
    EXPECT_EQ(r.text, "Program error: cannot find name sno 55");
}

}  // namespace

#include "gen696/PointSections696.h"

namespace {

TEST(PointSections696, EachTypesSixSectionsFromItsFirst) {
    struct Want {
        int x1, x5, x2, recs, x3, x4;
    };
    const Want want[4] = {{4, 5, 6, 7, 8, 9}, {12, 13, 14, 15, 84, 85}, {16, 17, 18, 19, 20, 21},
                          {22, 23, 24, 25, 26, 27}};
    for (int t = 0; t < 4; ++t) {
        const PointSections696& s = kPointSections696[t];
        EXPECT_EQ((std::vector<int>{s.x1, s.x5, s.x2, s.recs, s.x3, s.x4}),
                  (std::vector<int>{want[t].x1, want[t].x5, want[t].x2, want[t].recs, want[t].x3, want[t].x4}))
            << s.name;
    }
}

}  // namespace
