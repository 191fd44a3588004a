// A list window in the headless backend: loading in idle steps with the title's '*', the
// 2000-line limit, the empty list, and route loading by route number.
#include <gtest/gtest.h>


#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "dblib/DbDir.h"
#include "manager/KestraneApp.h"
#include "manager/KestraneDatabase.h"
#include "manager/ManagerSettings.h"
#include "manager/RecordViews.h"
#include "manager/tests/ManagerTestFolder.h"
#include "platform/HeadlessDC.h"
#include "platform/HeadlessUi.h"

using manager::CChildFrame;
using manager::CMainFrame;

namespace {

// Fixture that adds a headless user interface and a main frame on top of the database folder. Each
// test opens list windows through document templates it registers, then reads back the text that a
// paint drew.
class RecordView : public ManagerTestFolder {
protected:
    // The base SetUp opens the database first. The headless UI is handed to the app before the
    // main frame is set and created, so Create runs with the UI already in place.
    void SetUp() override {
        ManagerTestFolder::SetUp();
        auto ui = std::make_unique<platform::HeadlessUi>();
        ui->SetStreams(nullptr, nullptr);
        app.SetUi(std::move(ui));
        app.SetMainFrame(&main);
        ASSERT_TRUE(main.Create("Kestrane"));
    }
    // Every window is closed while the database is still open, and only then is it released by the
    // base TearDown. The three Manager settings that tests change are reset to no ident filter,
    // country filter -1 and record numbers hidden, so the next test starts from the same state.
    void TearDown() override {
        for (auto& t : app.DocTemplates()) t->CloseAll();
        Manager().identFilter.clear();
        Manager().countryFilter = -1;
        Manager().recordNumbers = false;
        ManagerTestFolder::TearDown();
    }

    // Inserts count intersections numbered 1..count with idents I00000 upward; n % 100000 keeps
    // the ident to five digits. For example, count 2100 gives I00000..I02099 with record numbers
    // 1..2100.
    void AddIntersections(int count) {
        dfINTS& i = *KestraneDb().ints;
        ASSERT_EQ(i.Open(), 0);
        for (int n = 0; n < count; ++n) {
            i.isno = n + 1;
            std::snprintf(i.iident, sizeof i.iident, "I%05d", n % 100000);
            ASSERT_EQ(i.Insert(), 0);
        }
        i.Close();
    }

    // Each call registers another multi-document template, so templates pile up until the test
    // closes them. The child frame is always built with 'I', whatever the view type. The
    // static_cast relies on the document's first view being the View this template made.
    template <class View>
    View& Open(const char* title) {
        app.AddDocTemplate(std::make_unique<platform::DocTemplate>(
            platform::DocTemplate::Kind::Multi, 131, [] { return std::make_unique<platform::Document>(); },
            [] { return std::make_unique<CChildFrame>('I'); }, [] { return std::make_unique<View>(); }, title));
        platform::Document* doc = app.DocTemplates().back()->OpenNewDocument();
        return *static_cast<View*>(doc->FirstView());
    }

    // Invalidates and paints the view into a fresh 800x600 headless screen DC. Only the text
    // records of the first page are kept, and they replace the previous paint's texts.
    void Paint(platform::View& view) {
        auto dc = platform::HeadlessDC::Screen({800, 600});
        view.Invalidate();
        view.Paint(dc);
        texts.clear();
        for (const auto& r : dc.Pages().front().records) {
            if (r.kind == platform::DrawRecord::Kind::Text) texts.push_back(r.text);
        }
    }

    // Owns the UI and every registered template; the main frame is set on it in SetUp.
    platform::App app;
    CMainFrame main;
    // Texts drawn by the latest Paint, in drawing order.
    std::vector<std::string> texts;
};

// 2100 records against a 2000-line limit: the first paint shows the start of the list but leaves
// it incomplete, with '*' in the title and the view waiting in idle slot 1.
TEST_F(RecordView, LoadsInIdleStepsUpToTheLimit) {
    AddIntersections(2100);
    auto& view = Open<CKestraneIView>("Intersections Database");
    Paint(view);
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.front().substr(0, 6), "I00000");  // record numbers hidden: ident first
    EXPECT_FALSE(view.IsComplete());
    EXPECT_EQ(view.GetDocument()->Title(), "Intersections Database*");
    EXPECT_EQ(IdleViewSlot(1), &view) << "a list still loading waits in its idle slot";
    int steps = 0;
    // The bound of 1000 steps stops a list that never completes from hanging the test.
    while (!view.IsComplete() && steps < 1000) {
        view.IdleStep();
        ++steps;
    }
    // At four records a step, 2000 lines take 500 steps, well over 400.
    EXPECT_GT(steps, 400) << "four records a step";
    EXPECT_EQ(view.LineCount(), 2000);
    // At the limit the end word is -1; a list that runs out of records before the limit ends with
    // 0, as in IdentFilterAndEmptyList.
    EXPECT_EQ(view.EndWord(), -1);
    EXPECT_EQ(view.GetDocument()->Title(), "Intersections Database");
    EXPECT_EQ(IdleViewSlot(1), nullptr);
    // Scrolling to the total height brings up the last screen. Its last text is the limit line,
    // and the one before it is the 2000th listed record, I01999.
    view.ScrollToPosition({0, view.TotalSize().cy});
    Paint(view);
    EXPECT_EQ(texts.back(), "  Maximum listable lines");  // columns 5 on: record numbers hidden
    EXPECT_EQ(texts[texts.size() - 2].substr(0, 6), "I01999");
}

// The last screen of a list is read from the record the loading stopped on (the last line's at
// the limit, the one past the last line where the ident filter ended the list), back by the
// ident index: with a filter that leaves records out between the lines too.
TEST_F(RecordView, LastScreenShowsTheListedRecords) {
    // 3100 records, so that both an unfiltered list and a country-filtered list still reach the
    // 2000-line limit.
    dfINTS& ints = *KestraneDb().ints;
    ASSERT_EQ(ints.Open(), 0);
    for (int n = 0; n < 3100; ++n) {
        ints.isno = n + 1;
        std::snprintf(ints.iident, sizeof ints.iident, "I%05d", n);
        // Records with n % 3 == 1 get country 2, so country filter 1 keeps two in three.
        ints.icountry = n % 3 == 1 ? 2 : 1;  // one in three left out by the country filter
        ASSERT_EQ(ints.Insert(), 0);
    }
    ints.Close();
    const struct {
        int country;
        const char* ident;
    } cases[] = {{-1, ""}, {1, ""}, {-1, "I01"}, {1, "I01"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.country) + " " + c.ident);
        Manager().countryFilter = c.country;
        Manager().identFilter = c.ident;
        std::vector<std::string> listed;
        // Builds the expected list with the same country and prefix rules the view applies,
        // stopping at the 2000-line limit.
        for (int n = 0; n < 3100 && listed.size() < 2000; ++n) {
            char ident[8];
            std::snprintf(ident, sizeof ident, "I%05d", n % 100000);
            if ((c.country < 0 || n % 3 != 1) && std::strncmp(ident, c.ident, std::strlen(c.ident)) == 0)
                listed.push_back(ident);
        }
        auto& view = Open<CKestraneIView>("Intersections Database");
        Paint(view);
        while (!view.IsComplete()) view.IdleStep();
        // The line count must match the model list, not just the number of lines drawn.
        ASSERT_EQ(view.LineCount(), static_cast<int>(listed.size()));
        view.ScrollToPosition({0, view.TotalSize().cy});
        Paint(view);
        // More than ten texts ensures the last screen holds enough lines to make the backward
        // comparison meaningful.
        ASSERT_GT(texts.size(), 10u);
        size_t shown = texts.size();
        // Only a list cut at the limit ends with the limit line. It is taken off the end before
        // the remaining texts are compared.
        if (listed.size() == 2000) {
            EXPECT_EQ(texts[--shown], "  Maximum listable lines");
        }
        // Compares from the bottom up: the k-th text from the end must be the k-th listed ident
        // from the end.
        for (size_t back = 1; back <= shown; ++back)
            EXPECT_EQ(texts[shown - back].substr(0, 6), listed[listed.size() - back]) << back;
        // Closes the window so the next case opens a fresh list under its own filters.
        for (auto& t : app.DocTemplates()) t->CloseAll();
    }
}

// A paint closes any file it opened, but an idle step keeps the intersections file open for the
// next step until the static ReleaseIdleFiles closes it.
TEST_F(RecordView, IdleStepsHoldTheFileUntilTheRunEnds) {
    AddIntersections(2100);
    auto& view = Open<CKestraneIView>("Intersections Database");
    Paint(view);
    const dfINTS& ints = *KestraneDb().ints;
    EXPECT_FALSE(ints.IsOpen()) << "a drawing closes what it opened";
    view.IdleStep();
    EXPECT_TRUE(ints.IsOpen()) << "kept for the next idle step";
    CKestraneScrollView::ReleaseIdleFiles();
    EXPECT_FALSE(ints.IsOpen());
    // Runs cut by releases, drawings and a lookup that moves the file elsewhere: the list
    // goes on where it stopped.
    for (int step = 0; !view.IsComplete() && step < 1000; ++step) {
        // The prime periods 97, 89 and 83 interleave releases, paints and a lookup at varying
        // offsets, so the loading is cut in many different places.
        if (step % 97 == 0) CKestraneScrollView::ReleaseIdleFiles();
        if (step % 89 == 0) Paint(view);
        if (step % 83 == 5) {
            dfINTS& i = *KestraneDb().ints;
            // On these steps the previous idle step has left the file open. The lookup then
            // switches to the isno index and moves to record 5, away from where the loading
            // stopped.
            ASSERT_TRUE(i.IsOpen());
            i.SelectIndex("isno");
            i.isno = 5;
            ASSERT_EQ(i.Find(), 0);
        }
        view.IdleStep();
    }
    ASSERT_TRUE(view.IsComplete());
    ASSERT_EQ(view.LineCount(), 2000);
    ASSERT_EQ(view.Lines().size(), 2000u);
    // Lines hold the record numbers 1..2000 in order, so no record was skipped or listed twice
    // despite the interruptions.
    for (int n = 0; n < 2000; ++n) ASSERT_EQ(view.Lines()[static_cast<size_t>(n)], n + 1) << "line " << n;
    CKestraneScrollView::ReleaseIdleFiles();
    EXPECT_FALSE(ints.IsOpen());
}

TEST_F(RecordView, ClosingALoadingWindowClosesEveryFileItHeld) {
    KestraneDatabase& db = KestraneDb();
    ASSERT_EQ(db.apts->Open(), 0);
    // 300 airports, so that the list is still loading after one idle step.
    for (int n = 0; n < 300; ++n) {
        db.apts->asno = n + 1;
        std::snprintf(db.apts->aident, sizeof db.apts->aident, "A%05d", n);
        ASSERT_EQ(db.apts->Insert(), 0);
    }
    db.apts->Close();
    auto& view = Open<CKestraneAView>("Airports Database");
    Paint(view);
    view.IdleStep();
    ASSERT_FALSE(view.IsComplete());
    // After that step the airports view holds all four files open: airports, runways, frequencies
    // and restrictions.
    const IsamMgr* files[] = {db.apts.get(), db.rwy3.get(), db.freq3.get(), db.restr.get()};
    for (const IsamMgr* f : files) EXPECT_TRUE(f->IsOpen());
    // Closing the templates ends the loading window, which must close every one of those files.
    for (auto& t : app.DocTemplates()) t->CloseAll();
    for (const IsamMgr* f : files) EXPECT_FALSE(f->IsOpen());
}

// The rows of an airport show a frequency's restriction chain whether or not the drawing held
// the restriction file when it began; the drawing closes every file it used.
TEST_F(RecordView, AirportRowsShowTheirRestrictions) {
    KestraneDatabase& db = KestraneDb();
    ASSERT_EQ(db.apts->Open(), 0);
    ASSERT_EQ(db.freq3->Open(), 0);
    // Three airports with one frequency each; only the second frequency (n == 1) points at
    // restriction record 50 through frsno.
    for (int n = 0; n < 3; ++n) {
        db.apts->asno = n + 1;
        std::snprintf(db.apts->aident, sizeof db.apts->aident, "A%05d", n);
        ASSERT_EQ(db.apts->Insert(), 0);
        db.freq3->fsno = n + 1;
        db.freq3->faptno = n + 1;
        db.freq3->freq = 11800 + n;
        db.freq3->f431 = -1;
        db.freq3->frsno = n == 1 ? 50 : 0;
        ASSERT_EQ(db.freq3->Insert(), 0);
    }
    db.apts->Close();
    db.freq3->Close();
    ASSERT_EQ(db.restr->Open(), 0);
    db.restr->rcsno = 50;
    db.restr->rcnxt = 0;
    // The stored restriction bytes are copied into rcres as they are. The test expects them to be
    // drawn as the text searched for below.
    const uint8_t chain[8] = {5, 4 | 2, 0xDC, 0x19, 0x40, 0x1F};
    std::memcpy(db.restr->rcres, chain, sizeof chain);
    ASSERT_EQ(db.restr->Insert(), 0);
    db.restr->Close();

    auto& view = Open<CKestraneAView>("Airports Database");
    // Pass 0 draws with the restriction file closed. Pass 1 draws with it opened by the line at
    // the end of pass 0, yet expects it closed after the drawing as well.
    for (int pass = 0; pass < 2; ++pass) {
        Paint(view);
        // Exactly one line, the second airport's row, carries the restriction text.
        const auto shown = std::count_if(texts.begin(), texts.end(), [](const std::string& t) {
            return t.find("below 1620 above 3000") != std::string::npos;
        });
        EXPECT_EQ(shown, 1) << pass;
        for (const IsamMgr* f : {static_cast<const IsamMgr*>(db.apts.get()), static_cast<const IsamMgr*>(db.rwy3.get()),
                                 static_cast<const IsamMgr*>(db.freq3.get()), static_cast<const IsamMgr*>(db.restr.get())})
            EXPECT_FALSE(f->IsOpen()) << pass;
        ASSERT_EQ(db.restr->Open(), 0) << "the second drawing begins with the file open";
    }
    // Closes the restriction file that the last pass opened.
    db.restr->Close();
}

TEST_F(RecordView, IdentFilterAndEmptyList) {
    AddIntersections(300);
    // Of 300 idents, the prefix "I001" matches exactly I00100..I00199.
    Manager().identFilter = "I001";
    auto& view = Open<CKestraneIView>("Intersections Database");
    Paint(view);
    while (!view.IsComplete()) view.IdleStep();
    EXPECT_EQ(view.LineCount(), 100);  // I00100 .. I00199
    // End word 0 marks a list that ran out of matching records before the limit.
    EXPECT_EQ(view.EndWord(), 0);
    Manager().identFilter = "Z";
    // Re-lists every open record view under the new filter "Z", which matches nothing.
    UpdateAllRecordViews(0);
    Paint(view);
    // The empty list is complete at once: a single "No Matching Items" text and no '*' in the
    // title.
    EXPECT_TRUE(view.IsComplete());
    EXPECT_EQ(texts, std::vector<std::string>{"No Matching Items"});
    EXPECT_EQ(view.GetDocument()->Title(), "Intersections Database");
}

// The ident filter is a prefix of up to 8 characters: shorter idents, a whole ident and a longer
// filter.
TEST_F(RecordView, IdentFilterPrefixes) {
    dfINTS& ints = *KestraneDb().ints;
    ASSERT_EQ(ints.Open(), 0);
    // Idents are stored zero-padded in their field.
    const char* idents[] = {"AA", "AB", "ABC", "ABCDEFGH", "ABD", "B"};
    for (int n = 0; n < 6; ++n) {
        ints.isno = n + 1;
        std::memset(ints.iident, 0, sizeof ints.iident);
        std::memcpy(ints.iident, idents[n], std::strlen(idents[n]));
        ASSERT_EQ(ints.Insert(), 0);
    }
    ints.Close();
    const struct {
        const char* filter;
        int lines;
    } cases[] = {{"A", 5}, {"AB", 4}, {"ABC", 2}, {"ABCDEFGH", 1}, {"ABCDEFGHZ", 1}, {"ABCD", 1}, {"AC", 0}, {"B", 1}};
    for (const auto& c : cases) {
        Manager().identFilter = c.filter;
        auto& view = Open<CKestraneIView>("Intersections Database");
        Paint(view);
        while (!view.IsComplete()) view.IdleStep();
        EXPECT_EQ(view.LineCount(), c.lines) << c.filter;
        for (auto& t : app.DocTemplates()) t->CloseAll();
    }
}

// Drawn lines read their records in list order whatever lies between them in the ident index:
// idents in the reverse order of the record numbers, two records to each ident, and country
// filters that leave out two of three or 29 of 30 records.
TEST_F(RecordView, DrawnLinesShowTheirOwnRecords) {
    constexpr int kRecords = 600;
    // Records with n % 3 == 0 get countries 30..39 by n % 10, the others get 1 or 2. Filter 1
    // therefore keeps one in three, and filter 33 keeps only n % 30 == 3, one in thirty.
    auto country = [](int n) { return n % 3 == 0 ? 30 + n % 10 : n % 3; };
    dfINTS& ints = *KestraneDb().ints;
    ASSERT_EQ(ints.Open(), 0);
    for (int n = 0; n < kRecords; ++n) {
        ints.isno = n + 1;
        // Records n and n+1 (n even) share the ident (599 - n) / 2. For example, n 0 and 1 get
        // J00299 and n 598 and 599 get J00000, so ident order runs against record order.
        std::snprintf(ints.iident, sizeof ints.iident, "J%05d", (kRecords - 1 - n) / 2);
        ints.icountry = country(n);
        ASSERT_EQ(ints.Insert(), 0);
    }
    ints.Close();
    // With record numbers shown, each line starts with the record number in four-wide hex, then
    // the ident: 11 characters in all.
    Manager().recordNumbers = true;
    for (const int32_t filter : {-1, 1, 33}) {
        Manager().countryFilter = filter;
        // Ident order; the two records of an ident in the order they were added.
        std::vector<std::string> expected;
        for (int ident = 0; ident < kRecords / 2; ++ident) {
            // For ident i, the records are n = 598 - 2i and 599 - 2i, taken in the order they were
            // inserted. For example, ident 0 gives record numbers 599 and 600, written " 257
            // J00000" and " 258 J00000".
            for (int n : {kRecords - 2 - 2 * ident, kRecords - 1 - 2 * ident}) {
                if (filter >= 0 && country(n) != filter) continue;
                char text[16];
                std::snprintf(text, sizeof text, "%4x J%05d", n + 1, ident);
                expected.push_back(text);
            }
        }
        auto& view = Open<CKestraneIView>("Intersections Database");
        Paint(view);
        while (!view.IsComplete()) view.IdleStep();
        ASSERT_EQ(view.LineCount(), static_cast<int>(expected.size())) << filter;
        // Checks four scroll positions: the top, a third, half and the end of the list.
        for (const int y : {0, view.TotalSize().cy / 3, view.TotalSize().cy / 2, view.TotalSize().cy}) {
            view.ScrollToPosition({0, y});
            Paint(view);
            ASSERT_FALSE(texts.empty());
            // The first drawn line's place in the list, then line by line.
            size_t at = 0;
            while (at < expected.size() && expected[at] != texts.front().substr(0, 11)) ++at;
            ASSERT_LT(at, expected.size()) << filter << " scrolled to " << y;
            // The drawn lines must follow the expected list line by line from the first line's
            // place, up to the end of either.
            for (size_t k = 0; k < texts.size() && at + k < expected.size(); ++k)
                EXPECT_EQ(texts[k].substr(0, 11), expected[at + k]) << filter << " scrolled to " << y << " line " << k;
        }
        for (auto& t : app.DocTemplates()) t->CloseAll();
    }
}

TEST_F(RecordView, RoutesByNumberWithTheirTitleFirst) {
    dfRTE& r = *KestraneDb().rte;
    ASSERT_EQ(r.Open(), 0);
    int rtsno = 1;
    // Routes 7 then 2, each with orders 2, 0 and 1 inserted out of order. Every record gets a new
    // rtsno.
    for (int route : {7, 2}) {
        for (int order : {2, 0, 1}) {
            r.Clear();
            r.rtsno = rtsno++;
            r.rtno = route;
            r.rtorder = order;
            r.rttype = 1;
            std::snprintf(r.rtname1, sizeof r.rtname1, "R%d", route);
            std::snprintf(r.rtident, sizeof r.rtident, "P%d", order);
            ASSERT_EQ(r.Insert(), 0);
        }
    }
    r.Close();
    auto& view = Open<CKestraneRView>("Routes Database");
    Paint(view);
    while (!view.IsComplete()) view.IdleStep();
    Paint(view);
    // Six lines: two route titles and four points.
    ASSERT_EQ(texts.size(), 6u);
    // Route 2 comes before route 7, and each route's title line comes before its points in order 1
    // then 2.
    EXPECT_EQ(texts[0], "Route #2 R2");
    EXPECT_EQ(texts[1].substr(1, 2), "01");
    EXPECT_EQ(texts[2].substr(1, 2), "02");
    EXPECT_EQ(texts[3], "Route #7 R7");
}

TEST_F(RecordView, HighestRecordFoundAtTheFirstDrawingOrTheFirstQuestion) {
    AddIntersections(7);
    // Each pass opens a fresh view; the pass without a paint makes HighestRecord do its own
    // search.
    for (const bool drawnFirst : {true, false}) {
        auto& view = Open<CKestraneIView>("Intersections Database");
        if (drawnFirst) {
            Paint(view);
            ASSERT_EQ(texts.size(), 7u) << "the search inside the drawing leaves the list alone";
            EXPECT_EQ(texts.front().substr(0, 6), "I00000");
        }
        // Either way, the highest record is 7 and the intersections file is left closed.
        EXPECT_EQ(view.HighestRecord(), 7) << drawnFirst;
        EXPECT_FALSE(KestraneDb().ints->IsOpen()) << drawnFirst;
        // The new record number is one above the highest record.
        EXPECT_EQ(view.TakeNewRecordNumber(), 8) << drawnFirst;
        for (auto& t : app.DocTemplates()) t->CloseAll();
    }
}

TEST_F(RecordView, ClearIsEnabledWhileTheFileHoldsARecord) {
    // The user waypoint file starts empty, so Clear is disabled.
    auto& view = Open<CKestraneUView>("User Waypoints Database");
    platform::CommandState state;
    state.id = CKestraneUView::kCmdClearUsr;
    ASSERT_TRUE(view.QueryCommand(state));
    EXPECT_FALSE(state.enabled) << "empty file";
    // Taking a record number, with nothing inserted, is enough to enable Clear.
    view.TakeNewRecordNumber();
    state.enabled = true;
    ASSERT_TRUE(view.QueryCommand(state));
    EXPECT_TRUE(state.enabled) << "a record number taken";
    // Setting the highest record back to 0 disables Clear, even though state.enabled was true
    // before the query.
    view.SetHighestRecord(0);
    ASSERT_TRUE(view.QueryCommand(state));
    EXPECT_FALSE(state.enabled) << "cleared";
}

// The menu's status texts, found by command id in the frame's menu table.
const platform::MenuItem* FindItem(const std::vector<platform::MenuItem>& items, unsigned id) {
    // Depth-first search through nested items: returns the first item with the id at any depth, or
    // nullptr if there is none.
    for (const platform::MenuItem& item : items) {
        if (item.id == id) return &item;
        if (const platform::MenuItem* inner = FindItem(item.items, id)) return inner;
    }
    return nullptr;
}

// The routes frame's menu carries the prompts of both route commands and of the app-wide filters
// command.
TEST_F(RecordView, MenuItemsCarryTheirStatusTexts) {
    const struct {
        unsigned id;
        const char* prompt;
    } cases[] = {
        {CKestraneRView::kCmdConvertRte, "Convert USR wpts to avdb where possible"},
        {CKestraneRView::kCmdImportRte, "Add the routes of a GAR or GPX file"},
        {CKestraneApp::kCmdFilters, "Choose the country, ident and name filters"},
    };
    // The routes window's menu.
    CChildFrame routes('R');
    for (const auto& c : cases) {
        const platform::MenuItem* item = FindItem(routes.Menu(), c.id);
        ASSERT_NE(item, nullptr) << c.id;
        EXPECT_EQ(item->prompt, c.prompt) << c.id;
    }
}

// Each record window's menu reaches its edit commands (the airports' own nine in their order,
// Add RWY and Add FRQ among them) and its File commands; the main frame's has no Edit menu.
TEST_F(RecordView, EachWindowsMenuReachesItsCommands) {
    // Collects the non-zero ids of the direct items under every top-level popup with this text;
    // nested popups are not searched.
    auto ids = [](const std::vector<platform::MenuItem>& menu, const std::string& popup) {
        std::vector<unsigned> found;
        for (const platform::MenuItem& top : menu) {
            if (top.text != popup) continue;
            for (const platform::MenuItem& item : top.items) {
                if (item.id != 0) found.push_back(item.id);
            }
        }
        return found;
    };
    // The airports frame's Edit popup lists these nine ids in this order.
    EXPECT_EQ(ids(CChildFrame('A').Menu(), "&Edit"),
              (std::vector<unsigned>{32830, 32831, 32832, 32833, 32834, 32835, 32836, 32837, 32838}));
    // The intersection, NDB, VOR, user waypoint and route frames share the same three Edit ids.
    for (char letter : std::string("INVUR")) {
        EXPECT_EQ(ids(CChildFrame(letter).Menu(), "&Edit"), (std::vector<unsigned>{32799, 32800, 32801})) << letter;
    }
    EXPECT_TRUE(ids(main.Menu(), "&Edit").empty());
    // Batch dump is reached only from the user waypoint frame's menu, and the window list only
    // from the main frame's.
    EXPECT_NE(FindItem(CChildFrame('U').Menu(), CKestraneUView::kCmdBatchDump), nullptr);
    EXPECT_EQ(FindItem(CChildFrame('A').Menu(), CKestraneUView::kCmdBatchDump), nullptr);
    EXPECT_NE(FindItem(main.Menu(), platform::kCmdWindowList), nullptr);
}

// A window's list is served by the idle turns from the moment it opens or is listed afresh, not
// only once drawn: a window system may draw it between idle turns, which starts none.
TEST_F(RecordView, ListLoadsInIdleTurnsBeforeItIsDrawn) {
    AddIntersections(2100);
    // No paint here: opening the window alone must place it in idle slot 1.
    auto& view = Open<CKestraneIView>("Intersections Database");
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "opened" : "listed afresh");
        ASSERT_EQ(IdleViewSlot(1), &view);
        int steps = 0;
        // Runs whichever view holds slot 1 until the slot empties, the way an idle loop would.
        while (IdleViewSlot(1) && steps < 1000) {
            IdleViewSlot(1)->IdleStep();
            ++steps;
        }
        EXPECT_TRUE(view.IsComplete());
        EXPECT_EQ(view.LineCount(), 2000);
        EXPECT_EQ(view.GetDocument()->Title(), "Intersections Database");
        // Hint 1 lists the view afresh, which must put it back in the slot for the second pass.
        view.GetDocument()->UpdateAllViews(nullptr, 1);  // as the filters' OK does
    }
}

// Up, Down, Page Up, Page Down, Home and End move the selection and keep it in sight.
TEST_F(RecordView, KeysMoveTheSelection) {
    AddIntersections(300);
    auto& view = Open<CKestraneIView>("Intersections Database");
    Paint(view);
    while (!view.IsComplete()) view.IdleStep();
    const platform::Rect client = view.ClientRect();
    const int height = client.bottom - client.top;
    // A page is the number of 16-pixel lines that fit in the client height, minus one.
    const int page = height / 16 - 1;
    ASSERT_GT(page, 2);
    const struct {
        int key;
        int selected;
    } steps[] = {
        {platform::kKeyDown, 0},  // nothing selected: the first line in sight
        {platform::kKeyDown, 1},
        {platform::kKeyUp, 0},
        {platform::kKeyUp, 0},
        {platform::kKeyPageDown, page},
        {platform::kKeyPageDown, 2 * page},
        {platform::kKeyPageUp, page},
        {platform::kKeyEnd, 299},
        {platform::kKeyDown, 299},
        {platform::kKeyHome, 0},
        {platform::kKeyPageUp, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(platform::KeyName({s.key}));
        ASSERT_TRUE(view.OnKeyDown({s.key}));
        EXPECT_EQ(view.SelectedLine(), s.selected);
        const int top = view.ScrollPosition().y;
        // Together with the next check, the selected line's 16-pixel band must lie inside the
        // scrolled client area.
        EXPECT_LE(top, s.selected * 16) << "in sight";
        EXPECT_GE(top + height, (s.selected + 1) * 16) << "in sight";
    }
    // A key with Ctrl held is not handled as a selection key, so OnKeyDown returns false.
    EXPECT_FALSE(view.OnKeyDown({platform::kKeyDown, true})) << "Ctrl+Down is no selection key";
}

// Enter and a double click run what each kind gives a line: intersections, NDBs and VORs their
// change; airports by the part of the line (the airport's change, a row's frequency or runway
// deletion); user waypoints and routes nothing. Ctrl+P prints.
template <class View>
class RecordingView : public View {
public:
    // Records each command id instead of running it, so a test can see what Enter or a double
    // click would run.
    bool ExecuteCommand(unsigned id) override {
        ran.push_back(id);
        return true;
    }
    std::vector<unsigned> ran;
};

TEST_F(RecordView, EnterAndDoubleClickRunTheLineCommand) {
    AddIntersections(20);
    auto& ints = Open<RecordingView<CKestraneIView>>("Intersections Database");
    Paint(ints);
    ASSERT_TRUE(ints.OnKeyDown({platform::kKeyReturn}));
    EXPECT_TRUE(ints.ran.empty()) << "nothing selected";
    ints.OnLButtonDown(platform::kMouseLeft, {20, 3 * 16 + 8});
    ints.OnLButtonUp(platform::kMouseLeft, {20, 3 * 16 + 8});
    ints.OnLButtonDblClk(platform::kMouseLeft, {20, 5 * 16 + 8});
    EXPECT_EQ(ints.SelectedLine(), 5);
    ASSERT_TRUE(ints.OnKeyDown({platform::kKeyReturn}));
    EXPECT_EQ(ints.ran, (std::vector<unsigned>{CKestraneScrollView::kCmdChangeRecord,
                                                CKestraneScrollView::kCmdChangeRecord}));
    // Ctrl+P is looked up in the view's key table and must map to File Print.
    const platform::Command* print = ints.Commands().FindKey({'P', true});
    ASSERT_NE(print, nullptr);
    EXPECT_EQ(print->id, platform::kCmdFilePrint);

    // An airport with one row: its first frequency on the left, its first runway on the right.
    AddAirport(1, "KAAA");
    AddRunway(1, 1, 3000, 13);
    AddFrequency(1, 1, 11870, 0);
    AddAirport(2, "KBBB");
    auto& apts = Open<RecordingView<CKestraneAView>>("Airports Database");
    Paint(apts);
    // Three lines: KAAA, its one row and KBBB, because KBBB has no runway or frequency.
    ASSERT_EQ(apts.LineCount(), 3);
    const struct {
        std::vector<int> keys;
        unsigned command;
    } cases[] = {
        {{platform::kKeyHome}, CKestraneAView::kCmdChgApt},
        {{platform::kKeyDown}, CKestraneAView::kCmdDelFrq},
        {{platform::kKeyRight}, CKestraneAView::kCmdDelRwy},
        {{platform::kKeyLeft}, CKestraneAView::kCmdDelFrq},
        {{platform::kKeyDown}, CKestraneAView::kCmdChgApt},
    };
    for (const auto& c : cases) {
        for (int key : c.keys) ASSERT_TRUE(apts.OnKeyDown({key}));
        // Clears the ids recorded by the moves so that only Enter's command is compared.
        apts.ran.clear();
        ASSERT_TRUE(apts.OnKeyDown({platform::kKeyReturn}));
        EXPECT_EQ(apts.ran, std::vector<unsigned>{c.command}) << "line " << apts.SelectedLine();
    }
    apts.OnLButtonDblClk(platform::kMouseLeft, {600, 16 + 8});  // right of the split column
    EXPECT_EQ(apts.ran.back(), CKestraneAView::kCmdDelRwy);

    // Closes the open windows before writing the user waypoint file.
    for (auto& t : app.DocTemplates()) t->CloseAll();
    dfUSR& u = *KestraneDb().usr;
    ASSERT_EQ(u.Open(), 0);
    u.usno = 1;
    std::snprintf(u.uident, sizeof u.uident, "HOME");
    ASSERT_EQ(u.Insert(), 0);
    u.Close();
    auto& usr = Open<RecordingView<CKestraneUView>>("USR Waypoints Database");
    Paint(usr);
    ASSERT_TRUE(usr.OnKeyDown({platform::kKeyDown}));
    ASSERT_EQ(usr.SelectedLine(), 0);
    ASSERT_TRUE(usr.OnKeyDown({platform::kKeyReturn}));
    usr.OnLButtonDblClk(platform::kMouseLeft, {20, 8});
    EXPECT_TRUE(usr.ran.empty());
}

}  // namespace
