// The ADD of a point record through both families' handler tables: the shared flow (ident,
// field count, the record the line amends, position and names) around each family's own fields,
// read before or after the position.
#include <gtest/gtest.h>

#include "gen/testsupport/BatchTestSupport.h"
#include "gen696/Batch696.h"

namespace {

using Table = const BatchHandlerTable& (*)();
const Table kFramework = DefaultBatchHandlers;
const Table kTessily = BatchHandlers696;

class BatchPointAdd : public batchtest::BatchDbTest {
protected:
    int Run(Table table, const std::string& line) { return Apply(line, 1000, table()); }

    // Records of the point files, names and countries.
    std::vector<size_t> Counts() {
        return {All<AptRecord>().size(), All<IntRecord>().size(),  All<NdbRecord>().size(),
                All<VorRecord>().size(), All<NameRecord>().size(), All<CountryRecord>().size()};
    }
};

// A line with two faults gives the code of the check that runs first, and writes nothing.
TEST_F(BatchPointAdd, TheFirstFailingCheckGivesTheCode) {
    struct Case {
        Table table;
        const char* line;
        int code;
    };
    const Case cases[] = {
        // The ident's length, then the field count, then the position and country.
        {kFramework, "ADD|NDB|ABCD|LF-FRANCE|A|B|N 48~40.000", kBatchErrF3},
        {kTessily, "ADD|NDB|ABCDE|LF-FRANCE|A|B|N 48~40.000", kBatchErrF3},
        {kFramework, "ADD|NDB|AB|LF-FRANCE|A|B|X 48~40.000|E 002~20.000", kBatchErrFc},
        {kFramework, "ADD|INT|ABCDE|LF-FRANCE|N 48~40.000|E 002~20.000|X", kBatchErrFc},
        {kTessily, "ADD|INT|ABCDE|LF-FRANCE|A|B|N 48~40.000|E 002~20.000|VRP|X", kBatchErrFc},
        {kTessily, "ADD|INT|ABCDEF|LF-FRANCE|A|B|X 48~40.000|E 002~20.000", kBatchErrF3},
        {kTessily, "ADD|VOR|VA|LF-FRANCE|A|B|X 48~40.000|E 002~20.000|116.80", kBatchErrFc},
        // Fields read ahead of the position: the framework's VOR class words.
        {kFramework, "ADD|VOR|VA|LF-FRANCE|A|B|X 48~40.000|E 002~20.000|LOUD|VOT", kBatchErrDme},
        {kFramework, "ADD|VOR|VA|LF-FRANCE|A|B|N 48~40.000|E 002~20.000|LOUD|VOT", kBatchErrDme},
        // Fields read after it: frequencies, Tessily's VOR kind.
        {kFramework, "ADD|VOR|VA|LF-FRANCE|A|B|X 48~40.000|E 002~20.000|LOUD", kBatchErrLat},
        {kFramework, "ADD|NDB|AB|GERMANY|A|B|N 48~40.000|E 002~20.000|LOUD", kBatchErrCsp},
        {kFramework, "ADD|NDB|AB|LF-FRANCE|A|B|N 48~40.000|E 002~20.000|LOUD", kBatchErrFrq},
        {kTessily, "ADD|NDB|ABCD|LF-FRANCE|A|B|N 48~40.000|E 202~20.000|LOUD", kBatchErrLng},
        {kTessily, "ADD|VOR|VA|LF-FRANCE|A|B|X 48~40.000|E 002~20.000|116.80|NOKIND", kBatchErrLat},
        {kTessily, "ADD|VOR|VA|LF-FRANCE|A|B|N 48~40.000|E 002~20.000|LOUD|NOKIND", kBatchErrFrq},
        {kTessily, "ADD|VOR|VA|LF-FRANCE|A|B|N 48~40.000|E 002~20.000|116.80|NOKIND", kBatchErrDme},
        {kTessily, "ADD|INT|ABCDE|LF-FRANCE|A|B|X 48~40.000|E 002~20.000", kBatchErrLat},
        {kTessily, "ADD|APT|LFPB|GERMANY|A|B|N 48~58.000|E 002~26.500|218", kBatchErrCsp},
    };
    const auto before = Snapshot();
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        EXPECT_EQ(Run(k.table, k.line), k.code);
        EXPECT_TRUE(Snapshot() == before);
    }
}

// A point line adds its record once; the same line again amends that record: the second time
// adds no record, name or country.
TEST_F(BatchPointAdd, TheSameLineAgainAmendsTheRecord) {
    struct Case {
        Table table;
        const char* line;
        size_t file;   // its index in Counts()
    };
    const Case cases[] = {
        {kFramework, "ADD|APT|LFPO|LF-FRANCE|PARIS|ORLY|N 48~43.400|E 002~22.750|291|JA", 0},
        {kTessily, "ADD|APT|KSEA|US-UNITED STATES|SEATTLE|SEATTLE-TACOMA INTL|N472656|W1221832|433|UTC-8", 0},
        {kFramework, "ADD|INT|ABC12|LF-FRANCE|N 48~00.000|E 002~00.000", 1},
        {kTessily, "ADD|INT|ABCDE|US-UNITED STATES|LAKE|SEATTLE|N472656|W1221832|VRP", 1},
        {kFramework, "ADD|NDB|OL|LF|OR@LY|ORLY NDB|N 48~40.000|E 002~20.000|342.5|L", 2},
        {kTessily, "ADD|NDB|BF|US|@SEATTLE|BOEING|N473148|W1221807|362.0|L", 2},
        {kFramework, "ADD|VOR|PGS|LF|PARIS|PARIS VOR|N 48~40.000|E 002~20.000|117.70|VORTAC", 3},
        {kTessily, "ADD|VOR|SEA|US|SEATTLE|SEATTLE|N472656|W1221832|116.80|VORTAC|[013]", 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.line);
        std::vector<size_t> counts = Counts();
        ASSERT_EQ(Run(k.table, k.line), kBatchDone);
        ++counts[k.file];
        const std::vector<size_t> added = Counts();
        EXPECT_EQ(added[k.file], counts[k.file]);
        ASSERT_EQ(Run(k.table, k.line), kBatchModified);
        EXPECT_EQ(Counts(), added);
    }
}

}  // namespace
