/*
 * Exercises the document/view framework on its headless back end. A document template creates a
 * document, frame and view together; commands and keys route to handlers that report whether they
 * are enabled; a scroll view keeps the newest line in sight and paints only the visible lines. A
 * frame saves and restores its placement. The headless device context measures fonts
 * arithmetically and records each drawing call, which lets the tests read back painted and printed
 * lines. Printing runs OnPreparePrinting, then OnBeginPrinting, then OnPrint for each chosen page.
 */
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/DeviceContext.h"
#include "platform/DocTemplate.h"
#include "platform/Document.h"
#include "platform/Frame.h"
#include "platform/HeadlessDC.h"
#include "platform/Printing.h"
#include "platform/ScrollView.h"

namespace platform {
namespace {

using test::TestApp;

constexpr unsigned kCmdStop = 32773;
constexpr unsigned kCmdSelectDown = 32786;

// Each Add stores the line, echoes it and then calls UpdateAllViews, which makes every attached
// view run OnUpdate and so count an update.
struct LinesDoc : Document {
    std::vector<std::string> lines;
    void Add(std::string s) {
        lines.push_back(std::move(s));
        EchoLine(lines.back());
        UpdateAllViews(nullptr, 1);
    }
};

// A small listing view: fixed-pitch lines, printed page by page.
struct LinesView : ScrollView {
    // The screen font measures 16 high, so lineHeight on screen is 16.
    Font screen{"Courier New", 16, 0, 500, false, false, Pitch::Fixed};
    Font print{"Courier New", 50, 0, 500, false, false, Pitch::Fixed, FontFamily::Modern};
    // Set from the current font in OnUpdate and OnBeginPrinting; OnDraw and OnBeginPrinting divide
    // by it.
    int lineHeight = 10;
    int linesPerPage = 0;
    // Index of the selected line, -1 until the Down key is first handled.
    int selected = -1;
    int updates = 0;

    LinesView() {
        // Registers the select-down command with Down as its key, so a frame's HandleKey on Down
        // reaches this view.
        Commands().Add(kCmdSelectDown, [this] { ++selected; }).keys = {Key{kKeyDown}};
    }
    LinesDoc* Doc() const { return static_cast<LinesDoc*>(GetDocument()); }
    void OnUpdate(View*, long) override {
        ++updates;
        auto dc = GetDC();
        dc->SelectFont(screen);
        lineHeight = dc->GetTextMetrics().height;
        int n = static_cast<int>(Doc()->lines.size());
        // The total height is capped at 32767; 100 lines of 16 give 1600. A page scrolls 100 units
        // and a line scrolls lineHeight.
        SetScrollSizes(MapMode::Text, {1000, std::min(32767, n * lineHeight)}, {200, 100}, {9, lineHeight});
        // Scrolling to the very end is clamped to total minus the view height: 1600 - 600 = 1000.
        ScrollToPosition({0, n * lineHeight});
        Invalidate();
    }
    void OnDraw(DeviceContext& dc) override {
        dc.SelectFont(dc.IsPrinting() ? print : screen);
        dc.SetBkMode(BkMode::Transparent);
        Rect clip = dc.GetClipBox();
        int n = static_cast<int>(Doc()->lines.size());
        for (int i = std::max(0, clip.top / lineHeight); i < n && i * lineHeight < clip.bottom; ++i) {
            dc.TextOut(0, i * lineHeight, Doc()->lines[static_cast<size_t>(i)]);
        }
    }
    bool OnPreparePrinting(PrintInfo& info) override {
        // A placeholder; the real page count is known only after the print font is measured in
        // OnBeginPrinting.
        info.maxPage = 99;
        return true;
    }
    void OnBeginPrinting(DeviceContext& dc, PrintInfo& info) override {
        dc.SelectFont(print);
        lineHeight = dc.GetTextMetrics().height;
        // From the printer's vertical resolution: 6600 / 50 = 132 lines upright, 4800 / 50 = 96 in
        // landscape.
        linesPerPage = dc.GetDeviceCaps(DeviceCap::VertRes) / lineHeight;
        // One more than the whole pages the lines fill: 300 / 132 + 1 = 3, 100 / 96 + 1 = 2, and
        // an empty listing gives 1.
        info.maxPage = static_cast<int>(Doc()->lines.size()) / linesPerPage + 1;
    }
    void OnPrint(DeviceContext& dc, PrintInfo& info) override {
        dc.SelectFont(print);
        int first = (info.currentPage - 1) * linesPerPage;
        int n = static_cast<int>(Doc()->lines.size());
        for (int i = first; i < n && i < first + linesPerPage; ++i) {
            dc.TextOut(0, (i - first) * lineHeight, Doc()->lines[static_cast<size_t>(i)]);
        }
    }
};

struct TestFrame : Frame {
    // When set, OnCreate returns false; the template then gives no document and leaves no main
    // frame.
    bool refuse = false;
    bool OnCreate() override {
        SetStatusPanes({{0, "", "Ready"}, {1, "Country=WW", ""}});
        SetMenu({Popup("&File", {Item("STOP/RESET", kCmdStop), Separator(), Item("E&xit", kCmdAppExit)})});
        return !refuse;
    }
};

struct DocApp : TestApp {
    bool running = false;
    int stops = 0;
    DocApp() {
        AddDocTemplate(std::make_unique<DocTemplate>(
            DocTemplate::Kind::Single, 128, [] { return std::make_unique<LinesDoc>(); },
            [] { return std::make_unique<TestFrame>(); }, [] { return std::make_unique<LinesView>(); }));
        // The state callback enables stop only while running, and a disabled command is not run
        // when routed.
        Commands().Add(kCmdStop, [this] { ++stops; }, [this](CommandState& s) { s.enabled = running; });
    }
};

TEST(DocView, SingleDocumentTemplateMakesFrameViewAndDocument) {
    DocApp app;
    auto* doc = static_cast<LinesDoc*>(app.OpenNewDocument());
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(app.MainFrame(), nullptr);
    auto* view = static_cast<LinesView*>(app.ActiveView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetDocument(), doc);
    EXPECT_EQ(view->GetFrame(), app.MainFrame());
    EXPECT_EQ(view->updates, 1);  // the initial update
    EXPECT_EQ(app.OpenNewDocument(), doc);  // single: the same document again
    EXPECT_EQ(app.MainFrame()->StatusPanes()[0].text, "Ready");
}

TEST(DocView, RefusedFrameCreationGivesNoDocument) {
    TestApp app;
    app.AddDocTemplate(std::make_unique<DocTemplate>(
        DocTemplate::Kind::Single, 128, [] { return std::make_unique<LinesDoc>(); },
        [] {
            auto f = std::make_unique<TestFrame>();
            f->refuse = true;
            return f;
        },
        [] { return std::make_unique<LinesView>(); }));
    EXPECT_EQ(app.OpenNewDocument(), nullptr);
    EXPECT_EQ(app.MainFrame(), nullptr);
}

TEST(DocView, MultiDocumentTemplatesOpenChildFramesInTheMainFrame) {
    TestApp app;
    auto& records = app.AddDocTemplate(std::make_unique<DocTemplate>(
        DocTemplate::Kind::Multi, 130, [] { return std::make_unique<LinesDoc>(); },
        [] { return std::make_unique<TestFrame>(); }, [] { return std::make_unique<LinesView>(); },
        "Airports Database"));
    EXPECT_EQ(records.OpenNewDocument(), nullptr);  // no main frame yet
    TestFrame main;
    ASSERT_TRUE(main.Create("Kestrane"));
    app.SetMainFrame(&main);
    Document* a = records.OpenNewDocument();
    Document* b = records.OpenNewDocument();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    // The title is the string given to the template.
    EXPECT_EQ(a->Title(), "Airports Database");
    ASSERT_EQ(main.Children().size(), 2u);
    EXPECT_EQ(app.ActiveView()->GetDocument(), b);  // the newest child is active
    Frame* childB = main.ActiveChild();
    EXPECT_TRUE(childB->IsChild());
    childB->OnClose();  // closes document b with its frame and view
    EXPECT_EQ(records.Documents(), (std::vector<Document*>{a}));
    ASSERT_EQ(main.Children().size(), 1u);
    // With b's child gone, the remaining child's view becomes the active view.
    EXPECT_EQ(app.ActiveView()->GetDocument(), a);
    // Closing a child frame does not ask the application to quit.
    EXPECT_FALSE(app.QuitRequested());
    records.CloseAll();
    EXPECT_TRUE(main.Children().empty());
    // Cleared because main is a local declared after app and is destroyed before it.
    app.SetMainFrame(nullptr);
}

TEST(DocView, CommandsRouteWithTheirStateAndKeys) {
    DocApp app;
    app.OpenNewDocument();
    auto* view = static_cast<LinesView*>(app.ActiveView());
    Frame* frame = app.MainFrame();
    // QueryState asks the handlers along the route for the command's state; stop starts disabled
    // since running is false.
    EXPECT_FALSE(frame->QueryState(kCmdStop).enabled);
    EXPECT_FALSE(app.RouteCommand(kCmdStop));  // disabled: does not run
    app.running = true;
    EXPECT_TRUE(frame->QueryState(kCmdStop).enabled);
    EXPECT_TRUE(app.RouteCommand(kCmdStop));
    EXPECT_EQ(app.stops, 1);
    EXPECT_FALSE(frame->QueryState(4242).enabled);  // nobody handles it

    // Down is bound to the view's select-down command, moving selected from -1 to 0; Up has no
    // binding, so HandleKey reports it unhandled.
    EXPECT_TRUE(frame->HandleKey(Key{kKeyDown}));
    EXPECT_EQ(view->selected, 0);
    EXPECT_FALSE(frame->HandleKey(Key{kKeyUp}));
    EXPECT_EQ(KeyName(Key{'C', true}), "Ctrl+C");
    EXPECT_EQ(KeyName(Key{kKeyInsert, true}), "Ctrl+Ins");

    // Posted command message, then Exit closes the main frame and ends the loop.
    EXPECT_TRUE(app.Post(frame, kMsgCommand, kCmdStop));
    EXPECT_TRUE(app.Post(frame, kMsgCommand, kCmdAppExit));
    EXPECT_TRUE(app.Post(view, kUserMessage));
    EXPECT_EQ(app.Run(), 0);
    EXPECT_EQ(app.stops, 2);
    EXPECT_FALSE(frame->IsWindowCreated());
}

TEST(DocView, ScrollViewKeepsTheNewestLineInSightAndPaintsTheVisibleLines) {
    DocApp app;
    // Paints are recorded only when asked, so LastPaint can be read back below.
    app.headless->RecordPaints(true);
    auto* doc = static_cast<LinesDoc*>(app.OpenNewDocument());
    auto* view = static_cast<LinesView*>(app.ActiveView());
    for (int i = 0; i < 100; ++i) doc->Add("line " + std::to_string(i));
    EXPECT_EQ(view->lineHeight, 16);
    EXPECT_EQ(view->TotalSize().cy, 1600);
    EXPECT_EQ(view->ScrollPosition().y, 1000);  // clamped: 1600 - 600
    app.Run();  // paints while idle
    auto lines = RecordedPage{app.headless->LastPaint(*view)}.Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "line 62");
    EXPECT_EQ(lines.back(), "line 99");
    EXPECT_EQ(lines.size(), 38u);

    view->ScrollToPosition({0, -50});
    EXPECT_EQ(view->ScrollPosition().y, 0);
    // A negative position clamps to 0, and two pages of 100 units move to 200.
    view->ScrollByPages(2);
    EXPECT_EQ(view->ScrollPosition().y, 200);
    view->UpdateWindow();
    view->InvalidateRect({0, 584, 800, 600});
    view->UpdateWindow();
    lines = RecordedPage{app.headless->LastPaint(*view)}.Lines();
    EXPECT_EQ(lines, (std::vector<std::string>{"line 49"}));  // only the bottom strip
    EXPECT_FALSE(view->IsInvalid());
}

TEST(DocView, WindowPlacementRoundTrip) {
    DocApp app;
    app.OpenNewDocument();
    Frame* frame = app.MainFrame();
    WindowPlacement wp;
    ASSERT_TRUE(frame->GetWindowPlacement(wp));
    // A newly created frame reports showCmd 1; setting 3 maximizes it, as IsMaximized shows, and
    // the normal rectangle given with it is read back unchanged.
    EXPECT_EQ(wp.showCmd, 1u);
    wp.normal = {10, 20, 810, 620};
    wp.showCmd = 3;
    frame->SetWindowPlacement(wp);
    EXPECT_TRUE(frame->IsMaximized());
    WindowPlacement back;
    ASSERT_TRUE(frame->GetWindowPlacement(back));
    EXPECT_EQ(back.normal, wp.normal);
    frame->Show(ShowState::Minimized);
    EXPECT_TRUE(frame->IsMinimized());
}

TEST(HeadlessDC, MeasuresFixedPitchFontsArithmetically) {
    struct Case {
        Font font;
        int height, ave, max, internal;
    };
    // Fixed and default pitch give equal average and maximum widths; variable pitch gives half the
    // height and the full height. A height of -14 yields a 16-high cell with 2 of internal
    // leading, zero falls back to 16, and each row's internal leading is the cell height divided
    // by 8 (50 / 8 = 6, 100 / 8 = 12).
    const Case cases[] = {
        {{"Courier New", 16, 0, 500, false, false, Pitch::Fixed}, 16, 11, 11, 2},
        {{"Courier New", 50, 0, 500, false, false, Pitch::Fixed}, 50, 31, 31, 6},
        {{"Courier New", -14, 0, 400, false, false, Pitch::Fixed}, 16, 10, 10, 2},
        {{"Courier", 100, 0, 700, false, false, Pitch::Default}, 100, 61, 61, 12},
        {{"Arial", 20, 0, 400, false, false, Pitch::Variable}, 20, 10, 20, 2},
        {{"System", 0, 0, 400, false, false, Pitch::Variable}, 16, 8, 16, 2},
    };
    for (const Case& c : cases) {
        TextMetrics tm = HeadlessMetrics(c.font);
        EXPECT_EQ(tm.height, c.height) << c.font.face << c.font.height;
        EXPECT_EQ(tm.ascent + tm.descent, tm.height);
        EXPECT_EQ(tm.aveCharWidth, c.ave) << c.font.face << c.font.height;
        EXPECT_EQ(tm.maxCharWidth, c.max) << c.font.face << c.font.height;
        EXPECT_EQ(tm.internalLeading, c.internal) << c.font.face << c.font.height;
        EXPECT_EQ(tm.externalLeading, 0);
    }
    HeadlessDC dc = HeadlessDC::Screen({800, 600});
    dc.SelectFont(cases[0].font);
    // Seven characters at 11 units each: 7 * 11 = 77 wide, 16 high.
    EXPECT_EQ(dc.GetTextExtent("Brondel"), (Size{77, 16}));
}

TEST(HeadlessDC, RecordsTextWithAlignmentColoursAndOrigin) {
    HeadlessDC dc = HeadlessDC::Screen({800, 600});
    dc.SelectFont(Font{"Courier", 100, 0, 700});
    dc.SetTextAlign(kAlignCenter | kAlignBottom);
    // Moving the viewport origin up by 200 shows the logical range 200..800, as the clip box
    // reports.
    dc.SetViewportOrigin({0, -200});
    EXPECT_EQ(dc.GetClipBox(), (Rect{0, 200, 800, 800}));
    dc.SetBkMode(BkMode::Transparent);
    dc.TextOut(400, 300, "Brondel");
    dc.SetTextAlign(kAlignLeft | kAlignTop);
    Color hl = dc.GetSysColor(SystemColor::Highlight);
    dc.FillSolidRect({0, 316, 800, 332}, hl);
    EXPECT_EQ(dc.BkColor(), hl);
    const auto& rec = dc.Pages().front().records;
    ASSERT_EQ(rec.size(), 2u);
    // Centre alignment moves x left by half the text width, 7 * 61 / 2 = 213, to 187; bottom
    // alignment at y 300 with a 100-high font records the top at 200.
    EXPECT_EQ(rec[0].x, 400 - 7 * 61 / 2);
    EXPECT_EQ(rec[0].y, 200);
    EXPECT_EQ(rec[0].bkMode, BkMode::Transparent);
    EXPECT_EQ(rec[1].kind, DrawRecord::Kind::Fill);
    EXPECT_EQ(rec[1].fillColor, hl);
}

TEST(HeadlessDC, AContextThatDiscardsKeepsItsStateAndRecordsNothing) {
    HeadlessDC dc = HeadlessDC::Screen({800, 600});
    // After DiscardRecords, drawing calls still change the context's state but add no records.
    dc.DiscardRecords();
    dc.TextOut(10, 10, "Brondel");
    const Color hl = dc.GetSysColor(SystemColor::Highlight);
    dc.FillSolidRect({0, 16, 800, 32}, hl);
    EXPECT_EQ(dc.BkColor(), hl);  // the fill still sets the background colour
    EXPECT_TRUE(dc.Pages().front().records.empty());
}

// With paint recording off, LastPaint stays empty, yet UpdateWindow still clears the invalid
// region.
TEST(DocView, APaintNobodyRecordsStillValidatesTheView) {
    DocApp app;
    auto* doc = static_cast<LinesDoc*>(app.OpenNewDocument());
    auto* view = static_cast<LinesView*>(app.ActiveView());
    doc->Add("line");
    view->InvalidateRect({0, 584, 800, 600});
    view->UpdateWindow();
    EXPECT_FALSE(view->IsInvalid());
    EXPECT_TRUE(app.headless->LastPaint(*view).empty());
}

TEST(Printing, PageLoopOverTheHeadlessPrinter) {
    DocApp app;
    auto* doc = static_cast<LinesDoc*>(app.OpenNewDocument());
    auto* view = static_cast<LinesView*>(app.ActiveView());
    // Pushed directly rather than through Add, so no update or scroll runs before printing.
    for (int i = 0; i < 300; ++i) doc->lines.push_back("row " + std::to_string(i));

    // 6600 / 50 = 132 lines a page: pages 1..3, the print dialog picks 2..3.
    app.headless->AddAnswer(ScriptedAnswer{"Print", {{"From", "2"}, {"To", "3"}}, "OK", 0});
    EXPECT_TRUE(PrintView(*view, false));
    ASSERT_EQ(app.headless->PrintedJobs().size(), 1u);
    const PrintedJob& job = app.headless->PrintedJobs()[0];
    EXPECT_TRUE(job.ok);
    EXPECT_FALSE(job.preview);
    ASSERT_EQ(job.pages.size(), 2u);
    auto page2 = job.pages[0].Lines();
    ASSERT_EQ(page2.size(), 132u);
    // Page 2 starts at (2 - 1) * 132 = 132.
    EXPECT_EQ(page2.front(), "row 132");
    auto page3 = job.pages[1].Lines();
    EXPECT_EQ(page3.size(), 36u);
    EXPECT_EQ(page3.back(), "row 299");

    // Without an answer the print dialog is cancelled: nothing printed.
    EXPECT_FALSE(PrintView(*view, false));
    EXPECT_EQ(app.headless->PrintedJobs().size(), 1u);

    // Preview: no print dialog; an empty listing still gives one (empty) page.
    doc->lines.clear();
    EXPECT_TRUE(PrintView(*view, true));
    const PrintedJob& preview = app.headless->PrintedJobs().back();
    EXPECT_TRUE(preview.preview);
    ASSERT_EQ(preview.pages.size(), 1u);
    EXPECT_TRUE(preview.pages[0].records.empty());
}

TEST(Printing, PrintSetupTurnsThePage) {
    DocApp app;
    auto* doc = static_cast<LinesDoc*>(app.OpenNewDocument());
    doc->lines.assign(100, "x");
    // The scripted Print Setup reply turns the headless printer to landscape, which the preview
    // below then uses.
    app.headless->AddAnswer(ScriptedAnswer{"Print Setup", {{"Landscape", "1"}}, "OK", 0});
    EXPECT_TRUE(RunPrintSetup());
    EXPECT_TRUE(app.headless->Printer().landscape);
    EXPECT_TRUE(PrintView(*app.ActiveView(), true));
    // 4800 / 50 = 96 lines a page in landscape.
    EXPECT_EQ(app.headless->PrintedJobs().back().pages.size(), 2u);
}

TEST(Printing, RowsOfALineWiderThanThePageAndThePagesTheyFill) {
    // The print font on a headless printer: 31 units a character.
    HeadlessDC dc = HeadlessDC::Printer({4800, 6600}, 600);
    // Widths 310 and 311 both hold exactly ten characters, and 249 holds eight.
    dc.SelectFont(ListingPrintFont());
    // At width 311 ten characters fit and a tail of 13 b's splits 6, 6, 1, leaving four characters
    // for the continuation indent. A zero width still takes one character a row, and an empty line
    // still gives one empty row.
    const struct {
        int pageWidth;
        std::string line;
        std::vector<std::string> pieces;
    } cases[] = {
        {310, "", {""}},
        {311, "0123456789", {"0123456789"}},           // exactly the width
        {311, "0123456789A", {"0123456789", "A"}},     // one over: a second row
        {311, "0123456789   ", {"0123456789"}},        // trailing blanks take no row
        {311, std::string(10, 'a') + std::string(13, 'b'), {std::string(10, 'a'), "bbbbbb", "bbbbbb", "b"}},
        {249, "abcdefghij", {"abcdefgh", "ij"}},        // too narrow for the indent
        {0, "ab", {"a", "b"}},                          // no width at all: a character a row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " on " + std::to_string(c.pageWidth));
        PrintRows rows(dc, c.pageWidth);
        std::vector<std::string> pieces;
        for (std::string_view p : rows.Split(c.line)) pieces.emplace_back(p);
        EXPECT_EQ(pieces, c.pieces);
        // Count must agree with the number of pieces Split gives.
        EXPECT_EQ(rows.Count(c.line), static_cast<int>(c.pieces.size()));
        dc.ClearRecords();
        dc.StartDoc("rows");
        dc.StartPage();
        // Draw starts at y 0 with rows 50 apart and returns how many rows it used.
        EXPECT_EQ(rows.Draw(dc, 0, 50, c.line), static_cast<int>(c.pieces.size()));
        dc.EndPage();
        dc.EndDoc();
        std::string back;
        for (const DrawRecord& r : dc.Pages().back().records) {
            // Only the first row sits at y 0; later rows begin with Indent() indent characters,
            // stripped here, so the joined text must equal the line without its trailing blanks.
            back += r.y == 0 ? r.text : r.text.substr(static_cast<std::size_t>(rows.Indent()));
            // Every drawn row must end within the page width.
            if (c.pageWidth > 0) EXPECT_LE(r.rect.right, c.pageWidth) << r.text;
        }
        EXPECT_EQ(back, c.line.substr(0, c.line.find_last_not_of(' ') + 1));
    }
    // A line starts a page when its rows do not fit on what is left of the current one.
    const std::vector<int> sizes{2, 2, 1, 3, 4, 1};
    auto rowsOf = [&](int i) { return sizes[static_cast<std::size_t>(i)]; };
    // No lines still give one page starting at 0.
    EXPECT_EQ(PageStarts(0, 4, rowsOf), (std::vector<int>{0}));
    EXPECT_EQ(PageStarts(6, 4, rowsOf), (std::vector<int>{0, 2, 4, 5}));
    // With 5 rows: 2 + 2 + 1, then 3 alone since 3 + 4 > 5, then 4 + 1.
    EXPECT_EQ(PageStarts(6, 5, rowsOf), (std::vector<int>{0, 3, 4}));
    // With 3 rows: 2 alone, 2 + 1, 3, then the 4-row line on a page of its own.
    EXPECT_EQ(PageStarts(5, 3, rowsOf), (std::vector<int>{0, 1, 3, 4}));  // a line taller than a page gets one alone
}

}  // namespace
}  // namespace platform
