// Batch lines of the older families (89, 92, 90/95 XL) and of the framework's own rules, each a
// sound line with fields replaced by hard numbers, long digit runs or damaged text: every line
// ends with a result code of the table, never an exception, a program exit or an overflow (the
// sanitizer build reports any signed overflow). The lines of tests/batch/ once overflowed or ended
// the run.
#include <random>
#include <string>
#include <vector>

#include "gen/testsupport/BatchTestSupport.h"
#include "genmodels/Batch89.h"
#include "genmodels/Batch92.h"
#include "platform/testsupport/BuildPaths.h"
#include "platform/testsupport/FuzzBudget.h"
#include "platform/testsupport/ScratchDir.h"

namespace {

using batchtest::BatchDbTest;

const char* const kLines[] = {
    "ADD|APT|LFPO|LF-FRANCE|PARIS|ORLY|N 48~43.400|E 002~22.750|291|JA|UTC+1+DST|[MIL]",
    "ADD|VOR|OL|LF-FRANCE|PARIS|ORLY VOR|N 48~43.400|E 002~22.750|113.50|VORDME",
    "ADD|NDB|OL|LF-FRANCE|ORLY|ORLY NDB|N 48~40.000|E 002~20.000|350",
    "ADD|INT|NEWNT|LF-FRANCE|N 38~00.000|W 077~00.000",
    "ADD|RWY|LFPO|LF|7875X148|02-20|hard|ft lts|0",
    "ADD|RWY|LFPO|LF|8000|02L|hard|no lts|1|N 48~42.900|E 002~22.000|N 48~44.000|E 002~23.000",
    "ADD|RWY|LFPO|LF|7875X148|06|hard|ft lts|8000ABCD",
    "ADD|FRQ|LFPO|LF|TOWER|118.70|R:090-270 BELOW 3000 REMOTEVOR ABCD UNK20 TEXT",
    "ADD|FRQ|LFPO|LF|GROUND|121.705*|M|R:ABOVE 1500",
    "ADD|USR|NEW|N 48~58.000|E 002~26.500|NEWCITY",
    "DEL|APT|LFPO|LF-FRANCE|PARIS|ORLY",
    "DEL|RWY|LFPO|LF|7875X148|02-20",
    "DEL|FRQ|LFPO|LF|TOWER|118.70",
};

const char* const kValues[] = {
    "2147483647", "-2147483648", "2147483648", "-2147483649", "4294967296", "99999999999999999999999",
    "-99999999999999999999999", "000000000000000000000000000000007", "1e308", "-1e308", "nan", "inf", "0x7fffffff",
    "", " ", "-", "+", "N 90~00.000", "S 9999999999~99999999999.9", "E 180~0.0000001", "N 2147483647~0", "W -1~5",
    "N 48#43.4", "E 002\xB0" "22.750", "R:BELOW 123456789012345678901", "R:999-999 ABOVE 99999999999",
    "R:000-000 BELOW 60535 ABOVE 60536", "R:ABOVE 00000000000000000000000000000000001", "R:REMOTEVOR", "R:\"",
    "4294967296X4294967296", "99999999999X-99999999999", "X", "UTC-2147483647", "UTC+99999999999+DST", "UTC",
    "V999", "ffffffffffffffffff", "00 0000 ffffffff", "ff 0000", "118.705*", "999999999999.999", "0.001",
    "-0.0", "09L-27R", "..", "36R-", "99X-99", "<L+R> 0", "M", "[MIL]", "[HEL", "JMA", "LF-", "-X", "A-BC-DE",
};

std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (size_t bar; (bar = line.find('|', at)) != std::string::npos; at = bar + 1) fields.push_back(line.substr(at, bar - at));
    fields.push_back(line.substr(at));
    return fields;
}

// A sound line with one to three fields past the type replaced or damaged, or a field added
// or dropped.
std::string Damaged(std::mt19937& rng) {
    std::vector<std::string> fields = Split(kLines[rng() % std::size(kLines)]);
    for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) {
        const size_t at = 2 + rng() % (fields.size() - 2);
        switch (rng() % 6) {
        case 0: {
            std::string digits(1 + rng() % 30, '9');
            for (char& ch : digits) ch = static_cast<char>('0' + rng() % 10);
            fields[at] = (rng() % 3 == 0 ? "-" : "") + digits;
            break;
        }
        case 1:
            if (!fields[at].empty()) fields[at][rng() % fields[at].size()] = static_cast<char>(0x20 + rng() % 0x60);
            break;
        case 2: fields.push_back(kValues[rng() % std::size(kValues)]); break;
        case 3:
            if (fields.size() > 3) fields.pop_back();
            break;
        default: fields[at] = kValues[rng() % std::size(kValues)]; break;
        }
    }
    std::string line = fields[0];
    for (size_t i = 1; i < fields.size(); ++i) line += "|" + fields[i];
    return line;
}

class BatchFieldsFuzz : public BatchDbTest {
protected:
    // The line's result under the handlers; a program exit fails the test.
    void ApplyChecked(const std::string& line, const BatchHandlerTable& handlers) {
        try {
            const int code = Apply(line, 1000, handlers);
            EXPECT_GE(code, -1);
            EXPECT_LE(code, kBatchBadPicture);
        } catch (const batchtest::ExitCalled& e) {
            ADD_FAILURE() << "program exit " << e.status;
        }
    }
};

std::vector<BatchHandlerTable> Families() {
    return {DefaultBatchHandlers(), BatchHandlers89(), BatchHandlers92(), BatchHandlers90()};
}

// Lines whose numbers once overflowed or ended the run: each ends with a result code in every
// family.
TEST_F(BatchFieldsFuzz, LinesThatOnceOverflowedEndWithAResultCode) {
    const std::string text = suitetest::ReadText(suitetest::SourceDir() + "/genmodels/tests/batch/overflowing-fields.txt");
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        lines.push_back(text.substr(at, end - at));
    }
    ASSERT_GE(lines.size(), 6u);
    for (const BatchHandlerTable& handlers : Families()) {
        for (const std::string& line : lines) {
            SCOPED_TRACE(line);
            ApplyChecked(line, handlers);
        }
    }
}

TEST_F(BatchFieldsFuzz, DamagedLinesOfEveryFamilyEndWithAResultCode) {
    const std::vector<BatchHandlerTable> families = Families();
    suitetest::FuzzBudget budget(89, 1500, "older batch fields");
    std::mt19937 rng(budget.Seed());
    while (budget.Next()) {
        const std::string line = Damaged(rng);
        SCOPED_TRACE(line);
        ApplyChecked(line, families[rng() % families.size()]);
        if (HasFailure()) break;
    }
}

}  // namespace
