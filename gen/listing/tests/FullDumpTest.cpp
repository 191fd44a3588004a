// The full dumps of Save As over the example image of the listing tests: which kinds are
// walked and in which order, the settings the dump runs with and gives back, the filters, and
// the airport line whose restricted frequency and runway overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "gen/testsupport/GoldenFiles.h"
#include "common/LineWriter.h"
#include "gen/listing/FullDump.h"
#include "gen/testsupport/ListingExample.h"
#include "platform/testsupport/ScratchFolderTest.h"

using namespace listtest;

namespace {


// Cuts the text at each CR LF pair and drops the pair, so "A\r\nB\r\n" gives {"A", "B"} and leaves
// `at` at 6, the text's size. Text after the last pair is not returned and fails the expectation,
// which catches a dump whose last line lacks its CR LF. Empty text gives no lines and passes.
std::vector<std::string> SplitCrLf(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    // `end` is the position of the next pair; `at` then moves two bytes past it to the start of
    // the following line.
    for (size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
        lines.push_back(text.substr(at, end - at));
    }
    EXPECT_EQ(at, text.size()) << "every line ends with CR LF";
    return lines;
}

// Joins the vectors in the order given. The dump tests use it to build the expected text from one
// listing per point kind.
std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Builds the example image in the scratch folder and runs the Save As dump over it. Settings put
// on `source_` before `Open` are the ones the dump sees, which is how the filter test sets its
// country.
class FullDump : public suitetest::ScratchFolderTest {
protected:
    // `Open` must come before `Dump`, because `Dump` reads `source_.context`, which only an opened
    // source fills.
    void Open(ExampleBuilder builder = ExampleData()) {
        const std::string path = dir.File("example.img");
        BuildExample(path, std::move(builder));
        source_.Open(path);
    }

    // A failing DumpAllRecords is recorded as a test failure, but whatever text was written up to
    // that point is still split and returned, so the comparisons that follow can show what went
    // wrong.
    std::vector<std::string> Dump(int shownKind, bool batch, uint32_t dumpFlag, bool sbs = false) {
        SaveAsModes modes;
        modes.shownKind = shownKind;
        modes.batch = batch;
        modes.sbs = sbs;
        modes.dumpFlag = dumpFlag;
        std::string text;
        LineWriter out(&text);
        EXPECT_TRUE(DumpAllRecords(source_.context, modes, out).ok());
        return SplitCrLf(text);
    }

    ListingSource source_;
};

TEST_F(FullDump, PointKindsAreDumpedInOrderWhateverPointKindIsShown) {
    Open();
    // A plain dump with a VOR kind shown, and below it one with the title shown, must both give
    // the same four point listings in the same order.
    const std::vector<std::string> text = Dump(kListVors, false, 0);
    ListingRequest plain;
    const std::vector<std::string> expected =
        Concat({ReadLines(kGoldenDir + "listing_apts.txt"), ReadLines(kGoldenDir + "listing_ints.txt"),
                source_.List(kListNdbs, plain), ReadLines(kGoldenDir + "listing_vors.txt")});
    EXPECT_EQ(text, expected);
    EXPECT_EQ(Dump(kListTitle, false, 0), expected);

    // Batch text with dump flag 1: each line begins "ADD|" and then a three-letter kind.
    const std::vector<std::string> batch = Dump(kListInts, true, 1);
    std::vector<std::string> types;
    // Collapses runs of the same kind, taken from columns 4 to 6. What is left shows each airport
    // followed by its own frequency and runway lines, with the INT, NDB and VOR runs after the
    // last airport.
    for (const std::string& line : batch) {
        const std::string type = line.substr(4, 3);
        if (types.empty() || types.back() != type) types.push_back(type);
    }
    EXPECT_EQ(types, (std::vector<std::string>{"APT", "FRQ", "RWY", "FRQ", "RWY", "FRQ", "APT", "RWY", "APT", "FRQ",
                                               "RWY", "FRQ", "RWY", "APT", "FRQ", "RWY", "INT", "NDB", "VOR"}));
    // Every batch line, not just most of them, must start with "ADD|".
    EXPECT_EQ(std::count_if(batch.begin(), batch.end(), [](const std::string& l) { return l.rfind("ADD|", 0) == 0; }),
              static_cast<long>(batch.size()));
    // The fifth line from the end is an NDB line. Its two absent names are written as <UNSET>.
    EXPECT_EQ(batch[batch.size() - 5],
              "ADD|NDB|LQ|F -FRANCE|<UNSET>|<UNSET>|N 48\xB0" "41.979|E002\xB0" "23.948|330.0");
    EXPECT_EQ(batch.back(), "ADD|VOR|TGL|DE-GERMANY|WATER/TO@WN|TEGEL|N 52\xB0" "33.598|E013\xB0"
                            "17.360|112.30|VOR|Term|WX");
}

TEST_F(FullDump, TheDumpRunsWithItsOwnSettingsAndGivesTheUsersBack) {
    Open();
    // `s` is a reference, so the checks after each dump read the values the dump left in the
    // user's settings.
    GenSettings& s = source_.settings;
    s.recordNumbers = 1;
    s.debugLevel = 2;
    s.extraDebugLevel = 2;
    // No record numbers and no raw lines in the dump.
    const std::vector<std::string> text = Dump(kListNdbs, false, 0);
    ASSERT_FALSE(text.empty());
    // The first line is the first airport with no record number in front of it.
    EXPECT_EQ(text.front().substr(0, 10), "APT  EDDT ");
    // With extra debug at 2 a listing would hold raw byte lines. The dump must hold none.
    for (const std::string& line : text) EXPECT_NE(line.substr(0, 3), " b4") << line;
    EXPECT_EQ(s.recordNumbers, 1);
    EXPECT_EQ(s.debugLevel, 2u);
    EXPECT_EQ(s.extraDebugLevel, 2u);

    // An SUA dump writes only SUA lines, never as batch text, at the debug level of the dump flag:
    // each area gets its raw record line, and its vertex lines show their raw bytes.
    const std::vector<std::string> sua = Dump(kListSuas, true, 1);
    const std::vector<std::string> screen = ReadLines(kGoldenDir + "listing_suas.txt");
    // The SUA dump holds exactly three lines more than the screen listing: the first area line
    // matches, a raw record line follows it, and the vertex lines after that carry bracketed raw
    // bytes.
    ASSERT_EQ(sua.size(), screen.size() + 3);
    EXPECT_EQ(sua[0], screen[0]);
    EXPECT_EQ(sua[1].substr(0, 9), "        [") << sua[1];
    EXPECT_NE(sua[2].find("N395959 W0740004"), std::string::npos) << sua[2];
    EXPECT_NE(sua[3].find('['), std::string::npos) << sua[3];
    EXPECT_EQ(s.debugLevel, 2u);

    // Debug bit 16 in the dump flag: raw coordinates.
    const std::vector<std::string> raw = Dump(kListApts, false, 16);
    ASSERT_FALSE(raw.empty());
    EXPECT_EQ(raw[0].substr(11, 1), "[") << raw[0];
}

TEST_F(FullDump, TheFiltersApply) {
    // The filter goes on before `Open`, the same order the Open helper's comment relies on.
    source_.settings.SetCountryFilter("DE");
    Open();
    const std::vector<std::string> batch = Dump(kListApts, true, 1);
    ASSERT_FALSE(batch.empty());
    // Every line of every kind keeps the country field of Germany. The first line is EDDT and the
    // last is TGL, so the kinds still come in their usual order.
    for (const std::string& line : batch) EXPECT_NE(line.find("|DE-GERMANY|"), std::string::npos) << line;
    EXPECT_EQ(batch.front().substr(0, 12), "ADD|APT|EDDT");
    EXPECT_EQ(batch.back().substr(0, 11), "ADD|VOR|TGL");
}

TEST_F(FullDump, SbsDumpsUseDecimalCoordinates) {
    Open();
    // The fourth argument sets `sbs`. Airport lines then become comma-separated fields with
    // decimal degrees, and SUA vertex lines show signed decimal latitude and longitude.
    const std::vector<std::string> sbs = Dump(kListApts, true, 1, true);
    ASSERT_FALSE(sbs.empty());
    EXPECT_EQ(sbs.front(), "TEGE/EDDT,,15,2,52.55859,13.28659,120");
    const std::vector<std::string> areas = Dump(kListSuas, false, 0, true);
    ASSERT_GT(areas.size(), 1u);
    EXPECT_EQ(areas[1], "         0    39.9998   -74.0012");
}

// A raw line must begin with a blank, two lower-case hex digits and a blank. That is why " 0a"
// (three characters), " B4 01" (upper case) and "*4a 3d" (no leading blank) all fail, while " b4
// 01 43" passes.
TEST(FullDumpRawLines, OnlyBlankHexHexBlankLinesAreRaw) {
    EXPECT_TRUE(IsRawByteLine(" b4 01 43"));
    EXPECT_TRUE(IsRawByteLine(" 0a "));
    EXPECT_FALSE(IsRawByteLine(" B4 01"));
    EXPECT_FALSE(IsRawByteLine("*4a 3d"));
    EXPECT_FALSE(IsRawByteLine("           Tower"));
    EXPECT_FALSE(IsRawByteLine(" 0a"));
}

}  // namespace
