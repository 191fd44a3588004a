/*
 * Tests the capped line store ListingDocument, ReplaceText, a LogView subclass run inside a test
 * program, and the ten-number window placement text. Most tests are tables of cases, each run
 * under SCOPED_TRACE so that a failure names its case. The log tests build a LogApp whose
 * single-document template makes the LogDocument, LogFrame and ProgramView, then drive the view
 * only through Post, Run and RouteCommand. Dialogs are answered from scripted headless answers
 * keyed by dialog title.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "platform/DocTemplate.h"
#include "platform/Frame.h"
#include "platform/LogDocument.h"
#include "platform/LogView.h"
#include "platform/ReplaceText.h"
#include "platform/WindowPlacement.h"

namespace platform {
namespace {

using test::TestApp;

// Stop command id given to ProgramView's LogView base; the tests find it enabled only while the
// view is busy.
constexpr unsigned kCmdStop = 32778;

// The cap and truncation rule as parameters: the generators' listing and the log.
TEST(ListingDocument, AnAppendPastTheCapDropsTheOldestAndMarksTheFirstLine) {
    struct Case {
        ListingLimits limits;
        size_t after;
        const char* firstKept;  // the line after the marker
    } cases[] = {
        {{2040, 510, "***** Listing truncated *****", 12}, 1531, "line 511"},
        {{LogDocument::kMaxLines, LogDocument::kDropLines, kScrollTruncatedText, 6}, 1751, "line 251"},
        {{3, 1, "cut", 6}, 3, "line 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.limits.marker);
        ListingDocument doc(c.limits);
        // Filling exactly to the cap must not truncate yet, as the next two checks confirm.
        for (size_t i = 0; i < c.limits.maxLines; ++i) doc.AddLine("line " + std::to_string(i));
        EXPECT_EQ(doc.Lines().size(), c.limits.maxLines);
        EXPECT_EQ(doc.Lines().front(), "line 0");
        // The single append that crosses the cap and triggers the drop.
        doc.AddLine("newest");
        ASSERT_EQ(doc.Lines().size(), c.after);
        EXPECT_EQ(doc.Lines().front(), c.limits.marker);
        EXPECT_EQ(doc.Lines()[1], c.firstKept);
        EXPECT_EQ(doc.Lines().back(), "newest");
        EXPECT_EQ(doc.GetLineCount(), static_cast<int>(c.after));
        // An index one past the last line reads as an empty string rather than failing.
        EXPECT_EQ(doc.GetLine(static_cast<int>(c.after)), "");
    }
}

TEST(ListingDocument, ReplaceLastLineUsesTheGivenCompareLength) {
    // Two lines match when their first `compare` characters agree. Each text counts only up to its
    // first NUL, and one that ends inside the compared length matches only another ending at the
    // same place. With compare 6, "Packets Transferred: 1" and "...: 2" share "Packet", so the
    // line is replaced. "Packet 1" and "Packed 1" differ at the sixth character, so the text is
    // appended.
    struct Case {
        size_t compare;
        const char* last;
        std::string_view text;
        bool replaced;
    } cases[] = {
        {6, "Packets Transferred: 1", "Packets Transferred: 2", true},
        {6, "Packet 1", "Packed 1", false},
        {12, "Packets Tran 1", "Packets Trans 2", true},
        {12, "Packets Tran", "Packets Trax", false},
        {6, "Short", "Short", true},
        {10, "Short", "Short line", false},      // one text ends inside the compared length
        {10, "Short line", "Short", false},
        {10, "Short", {"Short\0tail", 10}, true},  // a text ends at its first NUL
        {10, "Shore", {"Short\0tail", 10}, false},
        {6, "", "", true},                       // empty texts
        {6, "x", "", false},
        {6, "", {"\0abc", 4}, true},
        {0, "abc", "xyz", true},                 // nothing to compare
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text));
        // Cap 100 and drop 10 are never reached here, so only the compare length varies between
        // cases.
        ListingDocument doc({100, 10, "cut", c.compare});
        doc.ReplaceLastLine(c.last);  // empty store: appended
        ASSERT_EQ(doc.Lines().size(), 1u);
        doc.ReplaceLastLine(c.text);
        // A replacement keeps the single line; a mismatch appends the text as a second line.
        EXPECT_EQ(doc.Lines().size(), c.replaced ? 1u : 2u);
        EXPECT_EQ(doc.Lines().back(), c.text);
        // With true the text becomes the last line although it shares no prefix with it.
        doc.ReplaceLastLine("anything else entirely", true);
        EXPECT_EQ(doc.Lines().back(), "anything else entirely");
    }
}

// Shorter, equal and longer texts, and texts that lie inside the line they replace.
TEST(ListingDocument, ReplaceTextCopiesAnyTextIntoTheLine) {
    // When `from` is set, the replacement is a view into the line itself, so source and
    // destination overlap. For "abcdef", from 2 and length 3 must leave "cde".
    struct Case {
        std::string line;
        size_t from, length;  // the text inside the line; from == npos: `text`
        std::string_view text;
        std::string expected;
    } cases[] = {
        {"Writing 1234", std::string::npos, 0, "Writing 9", "Writing 9"},
        {"Writing 12", std::string::npos, 0, "Writing 65", "Writing 65"},
        {"Writing 99", std::string::npos, 0, "Writing 100", "Writing 100"},
        {"Writing 99", std::string::npos, 0, "", ""},
        {"", std::string::npos, 0, "new", "new"},
        {"abcdef", 2, 3, {}, "cde"},
        {"abcdef", 0, 4, {}, "abcd"},
        {"abcdef", 0, 6, {}, "abcdef"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The view is taken before the call, so it still points into c.line while ReplaceText
        // writes it.
        const std::string_view text =
            c.from == std::string::npos ? c.text : std::string_view(c.line).substr(c.from, c.length);
        ReplaceText(c.line, text);
        EXPECT_EQ(c.line, c.expected);
        // strlen of the C string equals the expected size only if no NUL sits inside the new
        // content.
        EXPECT_EQ(std::strlen(c.line.c_str()), c.expected.size());
    }
}

// ---- The log variant in a program --------------------------------------------------------

struct ProgramView : LogView {
    // Clipboard and level are held by reference, so a level set by the dialog lands in
    // LogApp::level.
    ProgramView(Clipboard& clipboard, int& level) : LogView({kCmdStop, 134}, clipboard, level) {}
    std::vector<long> starts;
    // Records each start's wparam and goes busy, which the tests see disable Setup and enable
    // Stop.
    void OnStart(WParam wparam) override {
        starts.push_back(static_cast<long>(wparam));
        SetBusy(true);
    }
};

struct LogFrame : Frame {
    // Succeeds without doing anything, so the template's frame can be created in a test.
    bool OnCreate() override { return true; }
};

struct LogApp : TestApp {
    int level = 0;
    LogApp() {
        // The view factory captures this, so each view shares the app's clipboard and level.
        AddDocTemplate(std::make_unique<DocTemplate>(
            DocTemplate::Kind::Single, 128, [] { return std::make_unique<LogDocument>(); },
            [] { return std::make_unique<LogFrame>(); },
            [this] { return std::make_unique<ProgramView>(GetUi().GetClipboard(), level); }));
    }
    // The cast holds because the only template registered makes ProgramView.
    ProgramView& View() { return *static_cast<ProgramView*>(ActiveView()); }
    LogDocument& Doc() { return *static_cast<LogDocument*>(View().GetDocument()); }
};

TEST(LogView, StartMessageAndSetupReachTheProgramAndStopResetLogsTheOperatorText) {
    LogApp app;
    ASSERT_NE(app.OpenNewDocument(), nullptr);
    ProgramView& view = app.View();
    EXPECT_FALSE(app.RouteCommand(kCmdStop));  // nothing running: disabled
    // Posted messages are delivered only by the Run that follows, which calls OnStart with wparam
    // 1.
    EXPECT_TRUE(app.Post(&view, kMsgLogStart, 1, 0));
    app.Run();
    EXPECT_EQ(view.starts, std::vector<long>{1});
    EXPECT_FALSE(app.RouteCommand(kCmdLogSetup));  // busy: Setup disabled
    // Stop clears busy and puts kLogStopText into the document as its only line.
    EXPECT_TRUE(app.RouteCommand(kCmdStop));
    EXPECT_FALSE(view.Busy());
    EXPECT_EQ(app.Doc().Lines(), std::vector<std::string>{kLogStopText});
    // Once idle, Setup is enabled and starts the program again, which reaches OnStart with wparam
    // 0.
    EXPECT_TRUE(app.RouteCommand(kCmdLogSetup));
    EXPECT_EQ(view.starts, (std::vector<long>{1, 0}));
}

TEST(LogView, DebugLevelDialogTakesTheLevelAndANegativeOneBecomes1) {
    struct Case {
        const char* typed;
        const char* press;
        int level;
    } cases[] = {{"5", "OK", 5}, {"-3", "OK", 1}, {"9", "Cancel", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        LogApp app;
        app.level = 2;
        ASSERT_NE(app.OpenNewDocument(), nullptr);
        app.headless->AddAnswer({"Program Debug Trace Level", {{"Debug Level", c.typed}}, c.press});
        EXPECT_TRUE(app.RouteCommand(kCmdLogDebugLevel));
        EXPECT_EQ(app.level, c.level);
    }
}

TEST(LogView, FontCommandsAndCopyUseTheLogIds) {
    LogApp app;
    ASSERT_NE(app.OpenNewDocument(), nullptr);
    for (int i = 0; i < 3; ++i) app.Doc().AddLine("log " + std::to_string(i));
    // The selection runs past the three lines, so the copy takes "log 1" and "log 2" only, each
    // ending in CRLF.
    app.View().firstSelected = 1;
    app.View().lastSelected = 5;
    EXPECT_TRUE(app.RouteCommand(kCmdEditCopy));
    EXPECT_EQ(app.headless->HeadlessClipboardRef().GetText(), "log 1\r\nlog 2\r\n");
    app.headless->AddAnswer({"Font", {{"Size", "20"}}, "OK"});
    EXPECT_TRUE(app.RouteCommand(kCmdLogScreenFont));
    EXPECT_EQ(app.View().screenFont.height, 20);
    // Only the screen font takes the chosen size; the print font stays at 0.
    EXPECT_EQ(app.View().printFont.height, 0);
}

TEST(WindowPlacementText, OnlyTenNumbersAreAPlacement) {
    WindowPlacement p;
    p.normal = {5, 5, 6, 6};
    EXPECT_FALSE(ParseWindowPlacement("1,2,3", p));
    EXPECT_FALSE(ParseWindowPlacement("", p));
    EXPECT_FALSE(ParseWindowPlacement("0,1,-1,-1,-1,-1,10,20,x,520", p));
    // A failed parse leaves the placement as it was.
    EXPECT_EQ(p.normal, (Rect{5, 5, 6, 6}));
    ASSERT_TRUE(ParseWindowPlacement("2,3,-1,-1,-8,-8,10,20,710,520", p));
    EXPECT_EQ(p.flags, 2u);
    EXPECT_EQ(p.showCmd, 3u);
    EXPECT_EQ(p.maxPosition, (Point{-8, -8}));
    // Formatting gives back exactly the text that was parsed.
    EXPECT_EQ(FormatWindowPlacement(p), "2,3,-1,-1,-8,-8,10,20,710,520");
}

}  // namespace
}  // namespace platform
