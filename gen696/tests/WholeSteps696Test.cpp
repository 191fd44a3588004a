// Steps that do their work whole at their first call answer as when they went a record a call:
// a fault is answered at the call of its record, after the progress lines of the calls before.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "gen/api/Database.h"
#include "gen696/PointRecords696.h"
#include "gen696/PointSections696.h"
#include "gen696/tests/ImageRun696.h"
#include "platform/testsupport/ScratchDir.h"
#include "platform/WorkerThread.h"

namespace {

using WholeSteps696 = ImageRun696;

constexpr int kInts = 9000;   // more than two chunks' worth

// kInts intersections, in ident order P0000, P0001, ...; the one of rank `faulty` names a country
// that is not in the database: its serial number.
int32_t AddInts(int faulty) {
    TestDatabase db;
    CountryRecord c{};
    c.csno = 1;
    std::strcpy(c.cid, "US");
    std::strcpy(c.cname, "UNITED STATES");
    dbif_add(c);
    // Added in an order of their own, so that the step's ident order is not the file's.
    for (int k = 0; k < kInts; ++k) {
        const int rank = (k * 7 + 3) % kInts;
        IntRecord r{};
        r.isno = 10 + k;
        std::snprintf(r.iident, sizeof r.iident, "P%04d", rank);
        r.ilat = 1000 * rank;
        r.ilong = -2000 * rank;
        r.iname = r.iparent = -1;
        r.icountry = rank == faulty ? c.csno + 99 : c.csno;
        dbif_add(r);
    }
    return c.csno + 99;
}

// The progress line of the calls up to the faulty record's is the last, the message follows
// (lines come on calls 1, 54, 107, ...); worked inline as well as in chunks on threads.
TEST_F(WholeSteps696, AFaultIsAnsweredAtTheCallOfItsRecord) {
    const int cases[] = {0, 53, 54, 150, kInts / 2, kInts / 2 + 1, kInts - 1};
    for (bool refused : {false, true}) {
        for (const int faulty : cases) {
            SCOPED_TRACE(testing::Message() << (refused ? "inline, " : "threaded, ") << "faulty " << faulty);
            std::optional<platform::RefuseWorkerThreads> refusal;
            if (refused) refusal.emplace();
            std::filesystem::remove_all("db50");
            WriteSectionFiles696(16, true);
            const int32_t country = AddInts(faulty);
            Start();
            Run(kModeCreateImage, "a.img");
            const std::vector<std::string>& lines = Doc().Lines();
            const auto aborted = std::find(lines.begin(), lines.end(), "Operation Aborted");
            ASSERT_NE(aborted, lines.begin()) << ::testing::PrintToString(lines);
            ASSERT_NE(aborted, lines.end()) << ::testing::PrintToString(lines);
            if (faulty == 0) {
                EXPECT_EQ(aborted[-1].rfind("Writing FSS/TCC Section to image file", 0), 0u) << aborted[-1];
            } else {
                EXPECT_EQ(aborted[-1], "Writing INT records to image file " + std::to_string((faulty - 1) / 53 * 53 + 1));
            }
            const std::vector<std::string> messages = Messages();
            const std::string want = "*** Program error: cannot find country sno " + std::to_string(country) + " ***";
            EXPECT_NE(std::find(messages.begin(), messages.end(), want), messages.end()) << ::testing::PrintToString(messages);
            EXPECT_FALSE(std::filesystem::exists("a.img"));
        }
    }
}

// The records packed in chunks on threads, their indexes sorted on threads: the image is the
// one made inline, and its INT records are in ident order with their positions.
TEST_F(WholeSteps696, ThreadsMakeTheImageMadeInline) {
    AddInts(-1);
    Start();
    std::vector<uint8_t> images[2];
    for (bool refused : {false, true}) {
        std::optional<platform::RefuseWorkerThreads> refusal;
        if (refused) refusal.emplace();
        Run(kModeCreateImage, "a.img");
        images[refused] = suitetest::ReadAll("a.img");
        std::filesystem::remove("a.img");
    }
    ASSERT_FALSE(images[0].empty());
    EXPECT_EQ(images[0], images[1]);
    const auto [start, count] = Entry(images[0], kPointSections696[kInt696].recs);
    ASSERT_EQ(count, static_cast<uint32_t>(kInts));
    const size_t size = kPointLayouts696[kInt696].recordSize;
    for (int rank : {0, 1, kInts / 2, kInts - 1}) {
        uint8_t want[8] = {};
        PackPosition696(want, 1000 * rank, -2000 * rank);
        int32_t at[2][2] = {};
        UnpackPosition696(want, &at[0][0], &at[0][1]);
        UnpackPosition696(&images[0][start + rank * size], &at[1][0], &at[1][1]);
        EXPECT_EQ(at[1][0], at[0][0]) << rank;
        EXPECT_EQ(at[1][1], at[0][1]) << rank;
    }
}

}  // namespace
