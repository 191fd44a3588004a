// The older families' programs on the shell: Dallowen's XL Mode command, Fulmaro's compile
// modes, which the family does not have, and the title page, countries and airport lines of
// their listings.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "common/CLocale.h"
#include "gen/api/Database.h"
#include "gen/api/ImageFile.h"
#include "gen/testsupport/RecordTestSupport.h"
#include "gen/testsupport/ShellTestSupport.h"
#include "genmodels/Dallowen90.h"
#include "genmodels/Fulmaro89.h"
#include "genmodels/ImageFile90.h"
#include "genmodels/Sovrick92.h"
#include "platform/WorkerThread.h"

namespace {

using shelltest::ShellTest;

GenModel ModelOf(void (*install)(GenModel&)) {
    GenModel model;
    install(model);
    return model;
}

const platform::MenuItem* FindItem(const std::vector<platform::MenuItem>& items, const std::string& text) {
    for (const platform::MenuItem& item : items) {
        if (item.text == text) return &item;
        if (const platform::MenuItem* found = FindItem(item.items, text)) return found;
    }
    return nullptr;
}

class OlderShell : public ShellTest {
protected:
    void RunUntilIdle() {
        long count = 1;
        for (int limit = 100000; App().State() != kStateIdle && limit > 0; --limit) App().OnIdle(count++);
    }
    // Runs an operation as GO does, to its end.
    void Run(int mode, const std::string& file) {
        View().mode = mode;
        View().fileName = file;
        App().SetState(kStateStartPending);
        RunUntilIdle();
    }
    // A database of two airports in two countries and one VOR (and the batch lines `more`), and
    // its image "a.img".
    void MakeImage(const std::string& more = "") {
        WriteFile("batch.txt",
                  "ADD|APT|KSEA|US-UNITED STATES|SEATTLE|SEATTLE-TACOMA INTL|N 47#26.940|W122#18.540|433|JA\r\n"
                  "ADD|APT|CYVR|CA-CANADA|VANCOUVER|VANCOUVER INTL|N 49#11.600|W123#11.000|14|JA\r\n"
                  "ADD|VOR|SEA|US|SEATTLE|SEATTLE VORTAC|N 47#26.120|W122#18.570|116.80|VORTAC\r\n" +
                      more);
        WriteFile(App().GetDbFolder() + "/GEO.DAT", "0<");
        Run(kModeBatchUpdate, "batch.txt");
        App().Settings().SetDefaultTitle("Two Fields");
        Run(kModeCreateImage, "a.img");
    }
    std::vector<std::string> Listing(int kind) {
        RunListing("a.img", kind);
        std::vector<std::string> lines;
        for (int i = 0; i < Doc().GetLineCount(); ++i) lines.push_back(Doc().GetLine(i));
        return lines;
    }

    bool XlChecked() {
        platform::CommandState state;
        state.id = kCmdXlMode90;
        EXPECT_TRUE(App().QueryCommand(state));
        return state.checked;
    }
};

TEST_F(OlderShell, XlModeCommandFollowsTheSwitchesAndFlipsTheMode) {
    struct Case {
        std::vector<std::string> args;
        bool on;
    } cases[] = {{{}, true}, {{"-A"}, false}, {{"-X"}, true}, {{"-X", "-A"}, false}};
    for (const Case& c : cases) {
        app_.reset();
        MakeApp(ModelOf(InstallDallowen), c.args);
        const auto& menu = App().MainFrame()->Menu();
        const platform::MenuItem* view = FindItem(menu, "&View");
        ASSERT_NE(view, nullptr);
        ASSERT_FALSE(view->items.empty());
        EXPECT_EQ(view->items.back().text, "&XL Mode");
        EXPECT_EQ(view->items.back().id, kCmdXlMode90);
        const std::string* prompt = App().Commands().Prompt(kCmdXlMode90);
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(*prompt, "Include SUA data in Create Operations");
        EXPECT_EQ(XlChecked(), c.on) << c.args.size();
        EXPECT_EQ(XlMode90(App()), c.on);
        // Each choice flips the mode, and the image the next operation makes with it.
        for (bool on : {!c.on, c.on}) {
            ASSERT_TRUE(App().ExecuteCommand(kCmdXlMode90));
            EXPECT_EQ(XlChecked(), on);
            EXPECT_EQ(App().Model().imageParams, on ? &ImageParams90Xl : &ImageParams90);
            ASSERT_NE(Doc().GetImage(), nullptr);
            EXPECT_EQ(&Doc().GetImage()->Params(), App().Model().imageParams);
        }
    }
}

TEST_F(OlderShell, TheOtherProgramsHaveNoXlModeCommand) {
    MakeApp(ModelOf(InstallFulmaro));
    EXPECT_EQ(FindItem(App().MainFrame()->Menu(), "&XL Mode"), nullptr);
    EXPECT_NE(FindItem(App().MainFrame()->Menu(), "Optimise &Countries"), nullptr);
}

TEST_F(OlderShell, FulmaroOptimiseIsNeverCheckedAndOptimiseCountriesFlips) {
    MakeApp(ModelOf(InstallFulmaro));
    const auto checked = [this](unsigned id) {
        platform::CommandState state;
        state.id = id;
        EXPECT_TRUE(App().QueryCommand(state));
        return state.checked;
    };
    const bool optimise = App().Settings().optimise;
    for (int turn = 0; turn < 2; ++turn) {
        EXPECT_FALSE(checked(kCmdOptimise));
        ASSERT_TRUE(App().ExecuteCommand(kCmdOptimise));
        EXPECT_EQ(App().Settings().optimise, optimise);
        EXPECT_EQ(checked(kCmdOptimiseCountries), turn == 1);
        ASSERT_TRUE(App().ExecuteCommand(kCmdOptimiseCountries));
        EXPECT_EQ(checked(kCmdOptimiseCountries), turn == 0);
    }
}

TEST_F(OlderShell, FulmaroCompileModesSayTheyAreNotSupported) {
    for (int mode = kModeCompileSua; mode <= kModeCompileApr; ++mode) {
        app_.reset();
        MakeApp(ModelOf(InstallFulmaro));
        WriteFile("sua.txt", "SUA(a)  AREA {Class C P0}  0 to  4000 (CONTROL 0)\r\n");
        const size_t before = Doc().Lines().size();
        EXPECT_TRUE(App().Model().OffersMode(mode));
        EXPECT_FALSE(App().OpenOperation(Doc(), "sua.txt", mode)) << mode;
        EXPECT_EQ(LinesFrom(before), std::vector<std::string>{kNotSupported89}) << mode;
        EXPECT_EQ(App().State(), kStateIdle);
    }
}

TEST_F(OlderShell, TitlePageAndCountriesOfEachFamily) {
    struct Case {
        void (*install)(GenModel&);
        const char* part;
        const char* counts;
        std::vector<std::string> countries;
        std::vector<std::string> numbered;
        std::vector<std::string> filtered;  // name filter "UN"
    } cases[] = {
        {InstallDallowen, "TWO FIELDS           006-D0004-02", "(2 APTs, 0 INTs, 0 NDBs, 1 VORs, 3 TOTAL)",
         {"   0 CA CANADA", "   1 US UNITED STA"}, {"   0 CA CANADA", "   1 US UNITED STA"},
         {"   0 CA CANADA", "   1 US UNITED STA"}},
        {InstallFulmaro, "   TWO FIELDS        006-D0010-00", "(2 APTs, 1 VORs, 3 TOTAL)",
         {"CANADA-CA", "UNITED STA-US"}, {"  0: CANADA-CA", "  1: UNITED STA-US"}, {"UNITED STA-US"}},
    };
    for (const Case& c : cases) {
        app_.reset();
        MakeApp(ModelOf(c.install));
        MakeImage();
        App().Settings().debugLevel = 1;
        const std::vector<std::string> title = Listing(kListTitle);
        ASSERT_GE(title.size(), 4u);
        EXPECT_EQ(title[0], c.part);
        // The three dates are the day of the build.
        const std::string from = "CYCLE " + title[1].substr(6, 4) + ", VALID FROM ";
        ASSERT_EQ(title[1].substr(0, from.size()), from);
        const std::string date = title[1].substr(from.size(), title[1].find(' ', from.size()) - from.size());
        EXPECT_EQ(title[1], from + date + " TO " + date + ",");
        EXPECT_EQ(title[2], "CREATED " + date);
        EXPECT_EQ(title[3], c.counts);
        App().Settings().debugLevel = 0;
        EXPECT_EQ(Listing(kListTitle).size(), 3u);
        EXPECT_EQ(Listing(kListCountries), c.countries);
        App().Settings().recordNumbers = 1;
        EXPECT_EQ(Listing(kListCountries), c.numbered);
        App().Settings().recordNumbers = 0;
        App().Settings().nameFilter = "UN";
        EXPECT_EQ(Listing(kListCountries), c.filtered);
    }
}

// The lines of a point listing grouped by record: each group starts with the record's line
// (its kind, "APT", in front) and holds the lines that follow it.
std::vector<std::vector<std::string>> ByRecord(const std::vector<std::string>& lines, const std::string& kind) {
    std::vector<std::vector<std::string>> groups;
    for (const std::string& line : lines) {
        if (line.compare(0, kind.size() + 1, kind + " ") == 0) groups.emplace_back();
        if (!groups.empty()) groups.back().push_back(line);
    }
    return groups;
}

TEST_F(OlderShell, AirportLinesCarryTheirRunwayFrequencyAndRawLines) {
    MakeApp(ModelOf(InstallDallowen));
    MakeImage(
        "ADD|RWY|KSEA|US|11901X150|16L-34R|hard|ft lts|0\r\n"
        "ADD|RWY|KSEA|US|9426X150|16C-34C|hard|ft lts|0\r\n"
        "ADD|FRQ|KSEA|US|TOWER|119.90\r\n");
    // CYVR has no rwy/com entry: its record's runway summary; KSEA's entry gives a line with the
    // frequency beside the first runway and one with the second. Extra level 1 puts the record's
    // 18 bytes first, level 2 the entry's two lines of bytes (a marked entry starts with '*').
    const struct Case {
        uint32_t extra;
        std::string icao;
        std::vector<size_t> lines;   // per airport listed, its line and those that follow it
    } cases[] = {
        {0, "", {2, 3}},
        {1, "", {3, 4}},
        {2, "", {2, 5}},
        {0, "KS", {3}},
        {2, "KS", {5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "extra " << c.extra << " icao " << c.icao);
        App().Settings().extraDebugLevel = c.extra;
        App().Settings().icaoFilter = c.icao;
        const auto groups = ByRecord(Listing(kListApts), "APT");
        std::vector<size_t> sizes;
        for (const auto& g : groups) sizes.push_back(g.size());
        ASSERT_EQ(sizes, c.lines);
        const auto& ksea = groups.back();
        EXPECT_EQ(ksea[0].substr(0, 10), "APT  KSEA ");
        EXPECT_EQ(ksea.back().substr(46), "16C-34C  9400' hard   ft lts");
        if (c.extra == 1) { EXPECT_EQ(ksea[1].size(), 18u * 3); }
        if (c.extra == 2) { EXPECT_EQ(ksea[1].substr(0, 4), "*77 "); }
        if (groups.size() == 2) { EXPECT_EQ(groups[0].back().substr(47), "..-..      0' soft   no lts"); }
    }
}

// The rwy/com table is coded whole (ahead of its step, on a worker thread or inline), one airport
// counted per call: an airport's error is answered at its call. The 54th call shows a progress line once it is done,
// so an error at the 54th airport leaves that line out and one at the 55th shows it.
struct EntryErrorCase {
    const char* title;
    void (*install)(GenModel&);
    size_t airport;  // in ident order, the one with the broken restriction chain
    bool line54;
};

class EntryError : public OlderShell, public ::testing::WithParamInterface<std::tuple<EntryErrorCase, bool>> {};

TEST_P(EntryError, IsAnsweredAtTheCallOfItsAirport) {
    const auto& [param, refused] = GetParam();
    MakeApp(ModelOf(param.install));
    std::string lines;
    for (int i = 0; i < 70; ++i) {
        lines += StringFormatC("ADD|APT|A%c%c|US-UNITED STATES|CITY|FIELD|N 47#%02d.000|W122#%02d.000|433|JA\r\n",
                               'A' + i / 26, 'A' + i % 26, i % 60, i % 60);
    }
    WriteFile("batch.txt", lines);
    WriteFile(App().GetDbFolder() + "/GEO.DAT", "0<");
    Run(kModeBatchUpdate, "batch.txt");
    ASSERT_EQ(App().OpenDatabaseChecked(), 1);
    FreqRecord bad{};
    bad.fsno = 1;
    bad.faptno = recordtest::AllRecords<AptRecord>("aident").at(param.airport).asno;
    bad.ftype = 4;
    bad.freq = 11850;
    bad.frsno = 77;
    dbif_open<FreqRecord>();
    ASSERT_EQ(dbif_add(bad), 1);
    dbif_close<FreqRecord>();
    std::optional<platform::RefuseWorkerThreads> inlineOnly;
    if (refused) inlineOnly.emplace();
    shelltest::ShownLines shown(Ui());
    Run(kModeCreateImage, "a.img");
    EXPECT_TRUE(shown.Has("Writing rwy/com/appr info table to image file 1"));
    EXPECT_EQ(shown.Has("Writing rwy/com/appr info table to image file 54"), param.line54);
    EXPECT_FALSE(shown.Has("Writing rwy/com/appr info table to image file 71"));
    EXPECT_EQ(Messages(), std::vector<std::string>{"Failed to read restrictions record 77"});
    EXPECT_FALSE(std::filesystem::exists("a.img"));
}

INSTANTIATE_TEST_SUITE_P(
    OlderShell, EntryError,
    ::testing::Combine(::testing::Values(EntryErrorCase{"SovrickAtTheFiftyFourthAirport", InstallSovrick, 53, false},
                                         EntryErrorCase{"SovrickAtTheFiftyFifthAirport", InstallSovrick, 54, true},
                                         EntryErrorCase{"DallowenAtTheFiftyFourthAirport", InstallDallowen, 53, false},
                                         EntryErrorCase{"DallowenAtTheFiftyFifthAirport", InstallDallowen, 54, true}),
                       ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).title) + (std::get<1>(info.param) ? "Inline" : "OnWorkerThreads");
    });

// The NDB and VOR records are coded whole ahead of their steps (on a worker thread or inline):
// a record's error is answered at its own step, after the APT records were written.
struct NavaidErrorCase {
    const char* title;
    void (*install)(GenModel&);
    bool ndb;                // else a VOR
    const char* step;        // the failing step's progress text
    const char* message;     // a part of the message
};

class NavaidError : public OlderShell, public ::testing::WithParamInterface<std::tuple<NavaidErrorCase, bool>> {};

TEST_P(NavaidError, IsAnsweredAtItsOwnStep) {
    const auto& [param, refused] = GetParam();
    MakeApp(ModelOf(param.install));
    std::string lines;
    for (int i = 0; i < 60; ++i) {
        lines += param.ndb ? StringFormatC("ADD|NDB|N%c%c|US|CITY|BEACON|N 47#%02d.000|W122#%02d.000|350|NDB\r\n",
                                           'A' + i / 26, 'A' + i % 26, i, i)
                           : StringFormatC("ADD|VOR|V%c%c|US|CITY|STATION|N 47#%02d.000|W122#%02d.000|116.80|VORTAC\r\n",
                                           'A' + i / 26, 'A' + i % 26, i, i);
    }
    WriteFile("batch.txt", "ADD|APT|KSEA|US-UNITED STATES|SEATTLE|SEATTLE-TACOMA INTL|N 47#26.940|W122#18.540|433|JA\r\n" +
                               lines);
    WriteFile(App().GetDbFolder() + "/GEO.DAT", "0<");
    Run(kModeBatchUpdate, "batch.txt");
    ASSERT_EQ(App().OpenDatabaseChecked(), 1);
    // Last in ident order: the 61st record.
    const int32_t country = recordtest::AllRecords<CountryRecord>("csno").at(0).csno;
    if (param.ndb) {
        NdbRecord bad{1000, "ZZ", 0x1000000, 0, -1, -1, country, -1};
        dbif_open<NdbRecord>();
        ASSERT_EQ(dbif_add(bad), 1);
        dbif_close<NdbRecord>();
    } else {
        VorRecord bad{1000, "ZZ", 0x1000000, 0, -1, -1, country, 12500};
        dbif_open<VorRecord>();
        ASSERT_EQ(dbif_add(bad), 1);
        dbif_close<VorRecord>();
    }
    std::optional<platform::RefuseWorkerThreads> inlineOnly;
    if (refused) inlineOnly.emplace();
    shelltest::ShownLines shown(Ui());
    Run(kModeCreateImage, "a.img");
    EXPECT_TRUE(shown.Has("Writing APT records to image file 2"));
    EXPECT_TRUE(shown.Has(std::string(param.step) + " 54"));
    EXPECT_FALSE(shown.Has(std::string(param.step) + " 61"));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find(param.message), std::string::npos) << Messages()[0];
    EXPECT_FALSE(std::filesystem::exists("a.img"));
}

INSTANTIATE_TEST_SUITE_P(
    OlderShell, NavaidError,
    ::testing::Combine(
        ::testing::Values(NavaidErrorCase{"SovrickVor", InstallSovrick, false, "Writing VOR records to image file",
                                          "frequency 12500 does not fit the frequency byte"},
                          NavaidErrorCase{"DallowenVor", InstallDallowen, false, "Writing VOR records to image file",
                                          "frequency 12500 does not fit the frequency byte"},
                          NavaidErrorCase{"DallowenNdb", InstallDallowen, true, "Writing NDB records to image file",
                                          "NDB \"ZZ\": frequency -1"}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).title) + (std::get<1>(info.param) ? "Inline" : "OnWorkerThreads");
    });

// The APT records are coded ahead of their airports' words (on a worker thread or inline), the
// words put in at their step: a record's error is answered at its own call of that step, after
// the rwy/com table.
class AirportRecordError : public OlderShell,
                           public ::testing::WithParamInterface<std::tuple<void (*)(GenModel&), bool>> {};

TEST_P(AirportRecordError, IsAnsweredAtItsCallOfTheAptStep) {
    const auto& [install, refused] = GetParam();
    MakeApp(ModelOf(install));
    std::string lines;
    for (int i = 0; i < 60; ++i) {
        lines += StringFormatC("ADD|APT|A%c%c|US-UNITED STATES|CITY|FIELD|N 47#%02d.000|W122#%02d.000|433|JA\r\n",
                               'A' + i / 26, 'A' + i % 26, i, i);
    }
    WriteFile("batch.txt", lines);
    WriteFile(App().GetDbFolder() + "/GEO.DAT", "0<");
    Run(kModeBatchUpdate, "batch.txt");
    ASSERT_EQ(App().OpenDatabaseChecked(), 1);
    // Last in ident order: the 61st record.
    AptRecord bad{1000, "Z~Z", 0x1000000, 0, -1, -1, recordtest::AllRecords<CountryRecord>("csno").at(0).csno};
    dbif_open<AptRecord>();
    ASSERT_EQ(dbif_add(bad), 1);
    dbif_close<AptRecord>();
    std::optional<platform::RefuseWorkerThreads> inlineOnly;
    if (refused) inlineOnly.emplace();
    shelltest::ShownLines shown(Ui());
    Run(kModeCreateImage, "a.img");
    EXPECT_TRUE(shown.Has("Writing rwy/com/appr info table to image file 1"));
    EXPECT_TRUE(shown.Has("Writing APT records to image file 54"));
    EXPECT_FALSE(shown.Has("Writing APT records to image file 61"));
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].find("APT \"Z"), 0u) << Messages()[0];
    EXPECT_NE(Messages()[0].find("cannot be coded"), std::string::npos) << Messages()[0];
    EXPECT_FALSE(std::filesystem::exists("a.img"));
}

INSTANTIATE_TEST_SUITE_P(OlderShell, AirportRecordError,
                         ::testing::Combine(::testing::Values(InstallSovrick, InstallDallowen), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) == InstallSovrick ? "Sovrick" : "Dallowen") +
                                    (std::get<1>(info.param) ? "Inline" : "OnWorkerThreads");
                         });

}  // namespace
