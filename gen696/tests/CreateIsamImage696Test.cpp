// Tessily's Create ISAM reads its image once, when the operation opens it: the steps take every
// record and section from those bytes, and the X1 buckets of a point type come from one pass.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "gen696/ImageCrc696.h"
#include "gen696/PointRecords696.h"
#include "gen696/PointSections696.h"
#include "gen696/tests/ImageRun696.h"

namespace {

namespace fs = std::filesystem;

class CreateIsamImage696 : public ImageRun696 {
protected:
    // A database of each point type and an airport with runways and frequencies, its image in
    // keep.img.
    void MakeImage() {
        const char* const lines[] = {
            "ADD|APT|KSEA|US-UNITED STATES|SEATTLE|SEATTLE-TACOMA INTL|N472656|W1221832|433|[HEL]|JA|UTC-8+DST",
            "ADD|RWY|KSEA|US-UNITED STATES|11900X150|16L-34R|HARD|FT LTS|<L-R> 0",
            "ADD|FRQ|KSEA|US-UNITED STATES|Tower|119.905|R:RX 090-270 BELOW 3000 \"NIGHT ONLY\"",
            "ADD|INT|ALDER|US-UNITED STATES|LAKE|SEATTLE|N473000|W1221000|VRP",
            "ADD|NDB|BF|US-UNITED STATES|@SEATTLE|BOEING|N473148|W1221807|362.0|L",
            "ADD|VOR|SEA|US-UNITED STATES|SEATTLE|SEATTLE|N472606|W1221833|116.80|VORTAC|HIGH|[020]",
        };
        {
            std::ofstream out("batch.txt", std::ios::binary);
            for (const char* l : lines) out << l << "\r\n";
        }
        Start();
        Run(kModeBatchUpdate, "batch.txt");
        Run(kModeCreateImage, "a.img");
        fs::rename("a.img", "keep.img");
    }
    // Every file of the database folder with its bytes.
    static std::map<std::string, std::vector<uint8_t>> Folder() {
        std::map<std::string, std::vector<uint8_t>> files;
        for (const fs::directory_entry& e : fs::directory_iterator("db50")) {
            files[e.path().filename().string()] = suitetest::ReadAll(e.path().string());
        }
        return files;
    }
    bool Completed() {
        const std::vector<std::string> lines = Doc().Lines();
        return std::find(lines.begin(), lines.end(), "Database Complete") != lines.end();
    }
};

// The image changed on disk once the operation has opened it (a byte of every section's
// stretch overwritten in place, the seal no longer matching): the database is the one of the
// image as it was opened. A step that read the file again would refuse it or take the new bytes.
TEST_F(CreateIsamImage696, TheImageIsReadOnceWhenTheOperationOpensIt) {
    MakeImage();
    const std::vector<uint8_t> image = suitetest::ReadAll("keep.img");
    ASSERT_GT(image.size(), 1344u) << ::testing::PrintToString(Doc().Lines());
    Run(kModeCreateIsam, "keep.img");
    ASSERT_TRUE(Completed()) << ::testing::PrintToString(Doc().Lines());
    const std::map<std::string, std::vector<uint8_t>> expected = Folder();
    ASSERT_GT(expected.count("SUA+.DAT"), 0u);

    Doc().ClearLines();
    AddAnswer("Your ISAM database", {}, "Yes");
    View().mode = kModeCreateIsam;
    View().fileName = "keep.img";
    App().SetState(kStateStartPending);
    long turn = 1;
    for (; turn < 100000 && App().State() != kStateStep && App().State() != kStateIdle; ++turn) App().OnIdle(turn);
    ASSERT_EQ(App().State(), kStateStep);
    {
        const int fd = ::open("keep.img", O_WRONLY);
        ASSERT_GE(fd, 0);
        const std::vector<uint8_t> other(image.size() - 1344, 0x5A);
        ASSERT_EQ(::pwrite(fd, other.data(), other.size(), 1344), static_cast<ssize_t>(other.size()));
        ::close(fd);
    }
    for (; turn < 200000 && App().State() != kStateIdle; ++turn) App().OnIdle(turn);
    EXPECT_TRUE(Completed()) << ::testing::PrintToString(Doc().Lines()) << ::testing::PrintToString(Messages());
    EXPECT_TRUE(Folder() == expected);
}

// An INT record's name pointer that names nothing (the table's second bit, inside its first name)
// is said once, as the record is added, and leaves the field without a name; its other name and
// the other records are as the image has them.
TEST_F(CreateIsamImage696, APointNamePointerThatNamesNothingIsSaidAndLeftWithoutAName) {
    MakeImage();
    std::vector<uint8_t> image = suitetest::ReadAll("keep.img");
    const auto [start, count] = Entry(image, kPointSections696[kInt696].recs);
    ASSERT_EQ(count, 1u);
    uint8_t* rec = &image[start];
    const uint32_t at = kPointLayouts696[kInt696].firstName;
    const uint32_t pointer = 6u << 21;   // offset 0, bit 6: name bit 1
    for (int i = 0; i < 3; ++i) rec[at + i] = static_cast<uint8_t>(pointer >> (8 * i));
    const uint32_t seal = ImageCrc696(kImageCrcStart696, image.data(), image.size() - 4);
    for (int i = 0; i < 4; ++i) image[image.size() - 4 + i] = static_cast<uint8_t>(seal >> (8 * i));
    {
        std::ofstream out("bad.img", std::ios::binary);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    Doc().ClearLines();
    Run(kModeCreateIsam, "bad.img");
    ASSERT_TRUE(Completed()) << ::testing::PrintToString(Doc().Lines());
    const std::vector<std::string> lines = Doc().Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "******Database error: name number 0(1) not present"), 1)
        << ::testing::PrintToString(lines);

    TestDatabase db;
    IntRecord i{};
    ASSERT_TRUE(dbif_first(i));
    EXPECT_STREQ(i.iident, "ALDER");
    EXPECT_EQ(i.iparent, -1);
    EXPECT_GE(i.iname, 0);
    VorRecord v{};
    ASSERT_TRUE(dbif_first(v));
    EXPECT_GE(v.vfacil, 0);
    EXPECT_GE(v.vcity, 0);
}

// The buckets of every record from one pass agree with the table searched record by record.
TEST(IdentBuckets696, OnePassAgreesWithTheSearchOfEachRecord) {
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> entries;   // entry, first record
    };
    const Case cases[] = {
        {"no entries", {}},
        {"ascending", {{0, 0}, {4, 3}, {9, 3}, {40, 7}, {163, 11}}},
        {"out of order: a later entry starting lower wins", {{50, 2}, {10, 5}, {60, 5}, {20, 9}}},
        {"first record past the records", {{3, 1}, {7, 40}}},
        {"a first record of all ones but one", {{5, 0x3FFFE}, {2, 4}}},
    };
    constexpr uint32_t kRecords = 14;
    for (const Case& c : cases) {
        uint8_t x1[164 * 3];
        std::memset(x1, 0xFF, sizeof x1);
        for (const auto& [entry, first] : c.entries) {
            x1[3 * entry] = static_cast<uint8_t>(first);
            x1[3 * entry + 1] = static_cast<uint8_t>(first >> 8);
            x1[3 * entry + 2] = static_cast<uint8_t>(first >> 16);
        }
        const std::vector<uint8_t> buckets = IdentBuckets696(x1, kRecords);
        ASSERT_EQ(buckets.size(), kRecords) << c.what;
        for (uint32_t r = 0; r < kRecords; ++r) EXPECT_EQ(buckets[r], IdentBucket696(x1, r)) << c.what << ", record " << r;
    }
}

}  // namespace
