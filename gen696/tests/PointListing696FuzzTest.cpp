// Sealed 696 images whose point sections (X1 tables, records, indexes), countries, names and
// airport blocks are random bytes under directory counts, record sizes and starts that may
// overstate what the file holds: the lists of airports, approaches, INTs, NDBs and VORs end,
// with lines only, or the image is refused with its reason; the sanitizer build sees any read
// outside the file. The images of tests/images/ once read past their buffer.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "gen/api/Listing.h"
#include "gen/api/Model.h"
#include "gen696/Listing696.h"
#include "gen696/PointSections696.h"
#include "gen696/tests/TestImage696.h"
#include "platform/testsupport/BuildPaths.h"
#include "platform/testsupport/FuzzBudget.h"
#include "platform/testsupport/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kPointKinds[] = {kListApts, kListApproaches, kListInts, kListNdbs, kListVors};

// Lists every point kind of the image at `path`; false when a listing did not end. An image the
// listing refuses gives no lines.
bool ListPoints(const std::string& path, int round) {
    GenSettings settings;
    settings.recordNumbers = round % 2;
    settings.extraDebugLevel = round % 3;
    settings.debugLevel = round % 5 == 1 ? 0x13 : 0;
    for (const int kind : kPointKinds) {
        OperationContext context;
        context.settings = &settings;
        context.kind = kind;
        context.imageFd = ::open(path.c_str(), O_RDONLY);
        context.imageName = path;
        ListingState696 state;
        OpenImageSource696(context, state);
        std::string line;
        int lines = 0;
        for (int32_t code; state.Loaded() && (code = NextListedRecord696(context, state)) >= 0 && lines < 200000;
             ++lines) {
            ListSection696(context, state, code, line);
            EXPECT_LE(line.size(), 159u);
        }
        CloseImage696(state);
        ::close(context.imageFd);
        if (lines >= 200000) return false;
    }
    return true;
}

class PointListingFuzz : public ::testing::Test {
protected:
    std::vector<uint8_t> Bytes(size_t most) {
        std::vector<uint8_t> v(rng() % (most + 1));
        for (uint8_t& b : v) b = rng() % 4 == 0 ? 0 : rng() % 4 == 0 ? 0xFF : static_cast<uint8_t>(rng());
        return v;
    }
    // A section of `records` records of the layout's size, its directory values sometimes
    // overstated or of another record size.
    TestSection696 Section(int number, uint32_t records, uint8_t size) {
        TestSection696 s{number, Bytes(records * size), 0, size};
        s.count = size > 0 ? static_cast<uint32_t>(s.data.size() / size) : 0;
        switch (rng() % 8) {
        case 0: s.count += 1 + rng() % 4; break;
        case 1: s.size = static_cast<uint8_t>(1 + rng() % 40); break;
        case 2: s.startShift = rng() % 24; break;
        case 3: s.count = 0; break;
        default: break;
        }
        return s;
    }
    std::vector<TestSection696> Image() {
        std::vector<TestSection696> sections;
        sections.push_back(Section(2, 1 + rng() % 4, 9));
        sections.push_back({3, Bytes(120), 1 + static_cast<uint32_t>(rng() % 12), 1});
        sections.push_back({10, Bytes(300), 0, 1});
        for (const PointSections696& t : kPointSections696) {
            // X1 whole (164 three-byte entries) or cut.
            std::vector<uint8_t> x1 = rng() % 4 == 0 ? Bytes(164 * 3) : std::vector<uint8_t>(164 * 3, 0);
            if (x1.size() == 164 * 3 && rng() % 2) {
                for (size_t e = 0; e < 164; ++e) x1[3 * e] = static_cast<uint8_t>(rng() % 6);
            }
            sections.push_back({t.x1, x1, 164, 3});
            sections.push_back(Section(t.x5, rng() % 4, 3));
            sections.push_back(Section(t.x2, rng() % 4, 3));
            sections.push_back(Section(t.recs, rng() % 6, t.recordSize));
            sections.push_back(Section(t.x3, rng() % 4, 3));
            sections.push_back(Section(t.x4, rng() % 4, 3));
        }
        // Sections in any order: each one's end is where the next one starts.
        if (rng() % 3 == 0) std::shuffle(sections.begin(), sections.end(), rng);
        return sections;
    }

    std::mt19937 rng;
    suitetest::ScratchDir scratch{"points696"};
};

TEST_F(PointListingFuzz, ImagesOnceReadPastTheirBufferAreRefused) {
    const std::string dir = suitetest::SourceDir() + "/gen696/tests/images";
    int files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        SCOPED_TRACE(entry.path().filename().string());
        ListedImage696 image;
        const int fd = ::open(entry.path().c_str(), O_RDONLY);
        const GenResult loaded = image.Load(fd, entry.path().filename().string());
        ::close(fd);
        EXPECT_FALSE(loaded.ok());
        EXPECT_NE(loaded.text.find("run past the end of the file"), std::string::npos) << loaded.text;
        EXPECT_TRUE(ListPoints(entry.path().string(), files));
        ++files;
    }
    EXPECT_GE(files, 1);
}

TEST_F(PointListingFuzz, RandomPointSectionsListWithinTheImage) {
    suitetest::FuzzBudget budget(696, 120, "696 point listings");
    rng.seed(budget.Seed());
    const std::string path = scratch.File("points.img");
    while (budget.Next()) {
        const long round = budget.Done() - 1;
        ASSERT_NO_FATAL_FAILURE(WriteTestImage696(path, Image()));
        ASSERT_TRUE(ListPoints(path, static_cast<int>(round))) << "round " << round << ", seed " << budget.Seed();
        if (HasFailure()) {
            ADD_FAILURE() << "round " << round << ", seed " << budget.Seed();
            break;
        }
    }
}

}  // namespace
