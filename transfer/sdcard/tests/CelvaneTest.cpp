// The SD-card program's rules: the sections of a data file, the card check, the transfer
// details and the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/PartNumber.h"
#include "platform/testsupport/ScratchDir.h"
#include "transfer/common/TransferFile.h"
#include "transfer/sdcard/CelvaneDetails.h"
#include "transfer/sdcard/CelvaneSwitches.h"
#include "transfer/sdcard/SdCard.h"
#include "transfer/sdcard/SdSections.h"

namespace {

using suitetest::ReadAll;
using suitetest::ScratchDir;

// The image is 0xFF bytes with a packed part-number field at byte 150. The cases below expect
// ReadImageSections to recognise the number there.
std::vector<uint8_t> Image(int partNumber, size_t size = 1000) {
    std::vector<uint8_t> data(size, 0xFF);
    PackPartNumber(data.data() + 150, MakePartNumberText("TEST", partNumber));
    return data;
}

// A container: an optional model header, the "KpGrd" header, then 15-byte region records.
std::vector<uint8_t> Container(int model, const std::vector<std::pair<int, size_t>>& regions) {
    std::vector<uint8_t> out;
    // Appends the string with its terminating NUL, so "KpGrd" takes 6 bytes.
    auto text = [&](const char* s) { out.insert(out.end(), s, s + std::strlen(s) + 1); };
    if (model != 0) {
        text("pWa.d");
        out.push_back(1), out.push_back(0);
        out.resize(out.size() + 16);
        text("EMU");
        out.resize(out.size() + 5);
        // The model goes in little-endian, for example 745 = 0x02E9 gives 0xE9 then 0x02.
        out.push_back(static_cast<uint8_t>(model)), out.push_back(static_cast<uint8_t>(model >> 8));
    }
    text("KpGrd");
    out.push_back(0), out.push_back(0);
    out.resize(out.size() + 16);
    for (const auto& [region, length] : regions) {
        // Record layout: four zero bytes, 'R', the region as 16-bit little-endian, four zero
        // bytes, the data length as 24-bit little-endian, and a final zero; the data follows at
        // once.
        const uint8_t record[15] = {0, 0, 0, 0, 'R', static_cast<uint8_t>(region), static_cast<uint8_t>(region >> 8), 0, 0, 0, 0,
                                    static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                    static_cast<uint8_t>(length >> 16), 0};
        out.insert(out.end(), record, record + 15);
        // Each data byte is the region plus its index, truncated to 8 bits, so the first data byte
        // equals the region's low byte; the check on the container row's first data byte relies on
        // this.
        for (size_t i = 0; i < length; ++i) out.push_back(static_cast<uint8_t>(region + i));
    }
    return out;
}

// EXPECT_TRUE lets a failed open show as a failure while the read still runs.
SdSections Sections(const ScratchDir& dir, const std::string& name, const std::vector<uint8_t>& bytes, int target) {
    suitetest::WriteAll(dir.File(name), bytes);
    TransferFile file;
    EXPECT_TRUE(file.OpenRead(dir.File(name)));
    return ReadImageSections(file, dir.File(name), target);
}

// Region numbers alone make the expected-row comparison short.
std::vector<uint32_t> Regions(const SdSections& s) {
    std::vector<uint32_t> out;
    for (const ContainerRegion& row : s.rows) out.push_back(row.region);
    return out;
}

TEST(ReadImageSections, ImagesByPartNumberAopaFilesAndContainers) {
    ScratchDir dir("celvane");
    struct Case {
        const char* what;
        std::string name;
        std::vector<uint8_t> bytes;
        int target;
        int productId;
        int imageType;
        std::vector<uint32_t> regions;
    };
    // Images give one row, region 1 for the first two types and region 2 for the second G1000
    // type. Containers drop regions 0, 1, 2 and 50. Without a model header the product stays 0 but
    // rows are still kept. Only the first eight of ten records survive. A record whose data is one
    // byte short is dropped.
    const std::vector<Case> cases = {
        {"170", "a.img", Image(170), 1, 191, kSdImageG1000, {1}},
        {"2049", "a.img", Image(2049), 1, 191, kSdImageG1000, {1}},
        {"974 (696)", "a.img", Image(974), 0, 745, kSdImage696, {1}},
        {"5159", "a.img", Image(5159), 2, 191, kSdImageG1000r2, {2}},
        {"5307", "a.img", Image(5307), 1, 191, kSdImageG1000r2, {2}},
        {"other part number is no image", "a.img", Image(1234), 1, 0, -1, {}},
        {"aopa directory", "x_AOPA.GCA", std::vector<uint8_t>(500, 7), 1, 191, -1, {78}},
        {"aopa directory not for the 696", "x_aopa.gca", std::vector<uint8_t>(500, 7), 0, 0, -1, {}},
        {"container keeps no 0, 1, 2, 50", "t.taw", Container(191, {{0, 5}, {1, 5}, {2, 5}, {50, 5}, {39, 9}, {57, 4}}), 1,
         191, -1, {39, 57}},
        {"container without model header", "t.taw", Container(0, {{39, 9}}), 1, 0, -1, {39}},
        {"first 8 rows kept", "t.taw",
         Container(745, {{3, 1}, {10, 1}, {20, 1}, {33, 1}, {34, 1}, {35, 1}, {36, 1}, {37, 1}, {38, 1}, {39, 1}}), 0, 745,
         -1, {3, 10, 20, 33, 34, 35, 36, 37}},
        {"record running past the end", "t.taw",
         [] {
             auto c = Container(191, {{39, 9}, {40, 20}});
             c.resize(c.size() - 1);
             return c;
         }(),
         1, 191, -1, {39}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const SdSections s = Sections(dir, c.name, c.bytes, c.target);
        EXPECT_EQ(s.productId, c.productId);
        EXPECT_EQ(s.imageType, c.imageType);
        EXPECT_EQ(Regions(s), c.regions);
        // For a whole image or an AOPA directory file the single row covers the entire file:
        // offset 0 and the file's length.
        if (c.imageType >= 0 || c.regions == std::vector<uint32_t>{78}) {
            EXPECT_EQ(s.rows[0].dataOffset, 0u);
            EXPECT_EQ(s.rows[0].length, c.bytes.size());
        }
    }
    // The section of a container is its record's data.
    const SdSections s = Sections(dir, "t.taw", Container(191, {{0, 5}, {39, 9}}), 1);
    const std::vector<uint8_t> bytes = ReadAll(dir.File("t.taw"));
    ASSERT_EQ(s.rows.size(), 1u);
    EXPECT_EQ(s.rows[0].dataOffset, s.rows[0].recordOffset + 15);
    EXPECT_EQ(s.rows[0].length, 9u);
    EXPECT_EQ(bytes[s.rows[0].dataOffset], 39);
}

TEST(ReadImageSections, DamagedFilesGiveSectionsWithinTheFile) {
    ScratchDir dir("celvane-fuzz");
    const std::vector<uint8_t> base = Container(191, {{39, 40}, {57, 30}, {3, 20}});
    // A fixed seed makes each of the 400 rounds reproducible when one fails.
    std::mt19937 random(18);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes = base;
        for (int k = 0; k < 4; ++k) bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
        // The new size is in 0..size, so empty files and every truncation point are tried.
        bytes.resize(random() % (bytes.size() + 1));
        if (round % 3 == 0 && bytes.size() >= kPartNumberFieldSize) {
            // On every third round a part number is packed at byte 150 when the file holds more
            // than 200 bytes, otherwise at byte 0. This gives the image path damaged input too.
            PackPartNumber(bytes.data() + (bytes.size() > 200 ? 150 : 0), MakePartNumberText("X", 974));
        }
        // Odd rounds use the container name and even rounds the AOPA name, so both readers get
        // broken files.
        const SdSections s = Sections(dir, round % 2 ? "t.taw" : "t_aopa.gca", bytes, 1);
        ASSERT_LE(s.rows.size(), RegionContainer::kMaxRows);
        for (const ContainerRegion& row : s.rows) {
            // The uint64 cast keeps offset plus length from wrapping before it is compared with
            // the file size.
            ASSERT_LE(static_cast<uint64_t>(row.dataOffset) + row.length, bytes.size()) << "round " << round;
        }
    }
}

// Products 745, 746 and 1727 fit models 0, 4 and 5. Products 191 and 498 fit 1, 2 and 3. Product 0
// fits none of the models 0..5.
TEST(ReadImageSections, FamilyOfTheDataAgainstTheTarget) {
    struct Case {
        int productId;
        std::vector<int> fits;
    };
    for (const Case& c : std::vector<Case>{{745, {0, 4, 5}}, {746, {0, 4, 5}}, {1727, {0, 4, 5}}, {191, {1, 2, 3}},
                                           {498, {1, 2, 3}}, {0, {}}}) {
        SdSections s;
        s.productId = c.productId;
        for (int model = 0; model < 6; ++model) {
            const bool fits = std::find(c.fits.begin(), c.fits.end(), model) != c.fits.end();
            EXPECT_EQ(s.FitsTarget(model), fits) << c.productId << " for model " << model;
        }
    }
}

TEST(CheckSdCard, RefusesDriveCTheSystemRootAndUsedCards) {
    ScratchDir dir("celvane-card");
    // Three roots hold a folder whose name matches ".system" or "varnholt" in some case. "other"
    // holds only a longer name, which must not match.
    for (const char* folder : {"blank", "varnholt/VARNHOLT", "system/.system", "file/Varnholt"}) {
        std::filesystem::create_directories(dir.File(folder));
    }
    std::filesystem::create_directories(dir.File("other/Varnholt-not"));
    // Every call must leave the current folder at home, which is checked after each case.
    char home[4096];
    ASSERT_TRUE(::getcwd(home, sizeof home));
    struct Case {
        std::string drive;
        std::string root;
        bool passes;
        const char* message;
    };
    // The cases expect "C", "c" and "c:" all to be taken as drive C. An empty root, one that does
    // not exist and one that is "/" fail before any listing.
    const std::vector<Case> cases = {
        {"C", dir.path, false, "SD Card not recognised"},
        {"c", dir.path, false, "SD Card not recognised"},
        {"c:", dir.path, false, "SD Card not recognised"},
        {"/", "/", false, "SD Card not recognised"},
        {dir.path + "/../..", "/", false, "SD Card not recognised"},
        {"missing", dir.File("missing"), false, "SD Card not recognised"},
        {"E", "", false, "SD Card not recognised"},  // a letter no [Drives] entry names
        {"varnholt", dir.File("varnholt"), false, "This drive has a .System folder"},
        {"system", dir.File("system"), false, "This drive has a .System folder"},
        {"file", dir.File("file"), false, "This drive has a .System folder"},
        {"E", dir.File("blank"), true, ""},
        {"other", dir.File("other"), true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drive + " at " + c.root);
        UnitDrive card{c.drive, c.root};
        std::string message;
        EXPECT_EQ(CheckSdCard(card, home, message), c.passes);
        EXPECT_EQ(message, c.message);
        char now[4096];
        ASSERT_TRUE(::getcwd(now, sizeof now));
        EXPECT_STREQ(now, home);
    }
}

TEST(ConfirmDetails, ListsUsableSectionsAndTheNotesOfALastChartRegion) {
    auto lines = [](std::vector<uint32_t> regions, int debug, const std::string& label) {
        SdSections s;
        // Only the region numbers matter to the lines; the other fields stay fixed.
        for (uint32_t r : regions) s.rows.push_back({r, 0, 0, 1});
        return CelvaneDetailsLines(debug, label, s);
    };
    // Three regions give only two names, so one of them produces no line. With debug 0 the heading
    // follows straight after the title block.
    const std::vector<std::string> plain = lines({39, 12, 57}, 0, "E:");
    EXPECT_EQ(plain, (std::vector<std::string>{"", " ******** Celvane 1.0.0 Transfer Details ********", "",
                                                "The following data will be copied to the SD Card (E:)", "Obstacles",
                                                "Aera FCharts.d", "CLICK THE 'GO' BUTTON WHEN READY", ""}));
    // Debug 3 adds "Debug Level = 3", which moves the heading to index 4. A last region of 20 adds
    // note lines, for 12 lines in all.
    const std::vector<std::string> charts = lines({39, 20}, 3, "/media/card");
    EXPECT_EQ(charts[3], "Debug Level = 3");
    EXPECT_EQ(charts[4], "The following data will be copied to the SD Card (/media/card)");
    EXPECT_EQ(charts[7], "Please note: You have to unzip the \"charts\" subfolder from the .exe file");
    EXPECT_EQ(charts.size(), 12u);
    // Region 14 has no card file, so 26 is the last usable region and brings its own three-folder
    // note.
    const std::vector<std::string> rasters = lines({26, 14}, 0, "E:");  // 14 has no card file: 26 is last
    EXPECT_EQ(rasters[5], "Please note: You have to unzip the \"HI\", \"LO\", and \"SECT\" subfolders from the .exe file");
    EXPECT_EQ(rasters[7],
              "so that \"HI\", \"LO\", and \"SECT\" become subfolders in \"rasters\" containing lots of .jnx files.");
    // A chart region that is not last adds no note.
    EXPECT_EQ(lines({20, 39}, 0, "E:").size(), 8u);
}

TEST(CelvaneSwitches, ModelsAndDebugLevel) {
    struct Case {
        std::vector<std::string> words;
        bool ok;
        int model;
        int debug;
    };
    // "-d -d12" shows the number replacing the earlier count. "-g3x" shows that matching is
    // case-sensitive. "-dx" shows that a -d followed by non-digits is refused.
    for (const Case& c : std::vector<Case>{{{}, true, 0, 0},
                                           {{"-G3X"}, true, 4, 0},
                                           {{"-G3XT", "-d", "-d"}, true, 5, 2},
                                           {{"-d", "-d12"}, true, 0, 12},
                                           {{"-g3x"}, false, 0, 0},
                                           {{"-G3"}, false, 0, 0},
                                           {{"-dx"}, false, 0, 0},
                                           {{"file.img"}, false, 0, 0}}) {
        CelvaneOptions options;
        std::string unknown;
        EXPECT_EQ(ParseCelvaneSwitches(c.words, options, unknown), c.ok);
        if (c.ok) {
            EXPECT_EQ(options.targetModel, c.model);
            EXPECT_EQ(options.debugLevel, c.debug);
        } else {
            // Each failing case has a single word, so the word reported as unknown is also the
            // last one.
            EXPECT_EQ(unknown, c.words.back());
        }
    }
}

}  // namespace
