// The 89 family's airport line: the elevation rounded to 10 ft, and one whose rounding does not
// fit 32 bits refused with its reason, the database unchanged.
#include <string>

#include "gen/testsupport/BatchTestSupport.h"
#include "genmodels/Batch89.h"

namespace {

using batchtest::BatchDbTest;

// Applies single lines through the 89 family's handler table to the database that BatchDbTest sets
// up.
class Batch89 : public BatchDbTest {
protected:
    int Apply89(const std::string& text, std::string* reason) {
        BatchLine line;
        // A line that does not parse gives -1 without reaching the handlers.
        if (!PrepareBatchLine(text, line)) return -1;
        BatchSession session;
        const int code = DispatchBatchLine(line, next_, session, 1000, BatchHandlers89(), reason);
        // Files are closed after every line, whatever its code.
        BatchCloseFiles();
        return code;
    }
};

TEST_F(Batch89, ElevationsRoundToTenFeetOrAreRefusedWhenTheyDoNotFit) {
    struct Case {
        const char* ident;
        const char* elevation;
        int code;
        int32_t stored;
    };
    // Elevations round to the nearest 10, halves away from zero: -15 gives -20, while 2147483645
    // and 2147483647 would round to 2147483650, above the int32 maximum, and -2147483648 to
    // -2147483650, below the minimum.
    const Case cases[] = {
        {"LFPA", "291", kBatchDone, 290},
        {"LFPB", "-15", kBatchDone, -20},
        {"LFPC", "2147483644", kBatchDone, 2147483640},
        {"LFPD", "-2147483644", kBatchDone, -2147483640},
        {"LFPE", "2147483645", kBatchErrFc, 0},
        {"LFPF", "2147483647", kBatchErrFc, 0},
        {"LFPG", "-2147483648", kBatchErrFc, 0},
        {"LFPH", "123456789012345678901", kBatchErrFc, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.elevation);
        // Taken before the line, so a refused line can be shown to change nothing.
        const auto before = Snapshot();
        std::string reason;
        const std::string line = std::string("ADD|APT|") + c.ident + "|LF-FRANCE|PARIS|ORLY|N 48~43.400|E 002~22.750|" +
                                 c.elevation;
        EXPECT_EQ(Apply89(line, &reason), c.code);
        if (c.code != kBatchDone) {
            EXPECT_EQ(Snapshot(), before);
            EXPECT_NE(reason.find(std::string("elevation ") + c.elevation + " ft does not fit"), std::string::npos)
                << reason;
            continue;
        }
        // found proves the record was added, since the loop alone passes when nothing matches.
        bool found = false;
        for (const AptRecord& a : All<AptRecord>()) {
            if (batchtest::Ident(a.aident) != c.ident) continue;
            found = true;
            EXPECT_EQ(a.aheight, c.stored);
        }
        EXPECT_TRUE(found);
    }
}

}  // namespace
