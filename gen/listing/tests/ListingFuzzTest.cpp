// Randomly damaged copies of the example image listed section by section, and dumped as batch
// text: every listing ends, with lines only.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include "common/LineWriter.h"
#include "gen/listing/FullDump.h"
#include "gen/testsupport/ListingExample.h"
#include "platform/testsupport/FuzzBudget.h"

using namespace listtest;

namespace {

// The number of damaged copies given to FuzzBudget as its count.
constexpr int kCopies = 2500;

TEST(ListingFuzz, DamagedImagesGiveLinesOnly) {
    imgtest::TempDir dir;
    const auto old = std::filesystem::current_path();
    // The run uses the scratch folder as its current directory and restores the previous one after
    // the loop.
    std::filesystem::current_path(dir.File(""));
    const std::string path = dir.File("damaged.img");
    BuildExample(dir.File("example.img"));
    const std::vector<uint8_t> original = imgtest::ReadAll(dir.File("example.img"));
    // `used` is the image end that the undamaged image reports, so damage lands only in bytes the
    // image actually uses.
    uint32_t used = 0;
    {
        ListingSource probe;
        probe.Open(dir.File("example.img"));
        ASSERT_NE(ListingReader(probe.context), nullptr);
        used = ListingReader(probe.context)->Info().map.imageEnd;
    }
    // Both bounds are needed: a zero `used` would make `random() % used` divide by zero, and one
    // past the file's size would index outside `bytes`.
    ASSERT_GT(used, 0u);
    ASSERT_LE(used, original.size());

    suitetest::FuzzBudget budget(20240611, kCopies, "damaged example images");
    // Seeding from the budget makes each run damage the same bytes in the same order.
    std::mt19937 random(budget.Seed());
    size_t lines = 0;
    const auto start = std::chrono::steady_clock::now();
    while (budget.Next()) {
        // A zero-based index for the copy; the settings below are derived from it.
        const long copy = budget.Done() - 1;
        std::vector<uint8_t> bytes = original;
        // A few bytes anywhere in the image's data, mostly small changes, some whole bytes.
        const int damages = 1 + static_cast<int>(random() % 6);
        for (int d = 0; d < damages; ++d) {
            const size_t at = random() % used;
            switch (random() % 3) {
                case 0:
                    bytes[at] ^= static_cast<uint8_t>(1u << (random() % 8));
                    break;
                case 1:
                    bytes[at] = static_cast<uint8_t>(random());
                    break;
                default:
                    bytes[at] = (random() % 2) ? 0xFF : 0x00;
                    break;
            }
        }
        // Copies 0, 10, 20 and so on are also cut to a random length below their size, which can
        // be zero.
        if (copy % 10 == 0) bytes.resize(random() % bytes.size());  // cut short
        imgtest::WriteAll(path, bytes);

        ListingSource source;
        // The copy index varies the settings. Copy 1, for example, gets debug 0x13, extra debug 2
        // and record numbers on.
        source.settings.debugLevel = copy % 4 == 1 ? 0x13 : 0;
        source.settings.extraDebugLevel = copy % 3 == 1 ? 2 : 0;
        source.settings.recordNumbers = copy % 2;
        source.Open(path);
        ListingRequest request;
        // `dump` holds when copy % 5 == 2, and `batch` only when that copy is also even, which
        // means copy % 10 == 2 (copies 2, 12, 22). Batch copies therefore never coincide with the
        // cut copies.
        request.dump = copy % 5 == 2;
        request.decimal = copy % 7 == 3;
        request.batch = request.dump && copy % 2 == 0;  // point lines built from their records
        // Walks every kind from the title through approaches as consecutive int values. Each line
        // must fit in 200 characters.
        for (int kind = kListTitle; kind <= kListApproaches; ++kind) {
            for (const std::string& line : source.List(kind, request)) {
                ASSERT_LE(line.size(), 200u) << "copy " << copy << " kind " << kind;
                ++lines;
            }
        }
        if (request.batch) {
            // The batch dump of the point kinds, lines from records and tables included.
            SaveAsModes modes;
            modes.batch = true;
            modes.dumpFlag = 1;
            // keepOtherEnd is on for batch copies divisible by three, such as copy 12, and off for
            // copy 2.
            modes.keepOtherEnd = copy % 3 == 0;
            std::string text;
            LineWriter out(&text);
            ASSERT_TRUE(DumpAllRecords(source.context, modes, out).ok()) << "copy " << copy;
            lines += static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
        }
    }
    std::filesystem::current_path(old);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Across all copies there must be more lines than copies, so the listings are not empty
    // throughout.
    EXPECT_GT(lines, static_cast<size_t>(budget.Done()));
    RecordProperty("seconds", std::to_string(seconds));
}

}  // namespace
