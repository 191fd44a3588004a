/*
 * Drives the generator shell's listing view through a headless platform layer. Each test builds
 * the app with MakeApp and fills the document with numbered lines. It then checks scroll measures,
 * recorded paint and print records, selection state, clipboard text, status panes or the stored
 * window placement. The ShellView fixture turns a listing line index into a window point by adding
 * the banner height and subtracting the current scroll, so mouse tests hit the intended line at
 * any scroll position. Several tests loop over cumulative cases, topping up the document by the
 * difference from the previous case. Placement tests reset app_ and call MakeApp again to read
 * back what the previous close wrote to the settings file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "gen/testsupport/ShellTestSupport.h"
#include "gen/shell/CGenFrame.h"
#include "platform/WindowPlacement.h"
#include "platform/Printing.h"

namespace shelltest {
namespace {

using platform::Point;

class ShellView : public ShellTest {
protected:
    void FillLines(int count) {
        size_t base = Doc().Lines().size();
        for (int i = 0; i < count; ++i) Doc().AddLine("line " + std::to_string(base + i));
    }
    // A point inside listing line i, in device units of the window.
    Point PointOfLine(int i) {
        CGenView& v = View();
        return {5, v.bannerHeight + i * v.lineHeight - v.ScrollPosition().y + 2};
    }
    std::pair<int, int> Selection() { return {View().firstSelected, View().lastSelected}; }
};

TEST_F(ShellView, LinesStartBelowTheBannerTheNewestStaysInViewAndScrollSizesAreCapped) {
    MakeApp();
    CGenView& v = View();
    // The banner's part: a line above the banner (the "Courier" 100 font), two below it.
    const int banner = 100 + 3 * 16;
    // The total is the banner plus 16 per line, capped at 32767: 2000 lines give 148+32000=32148,
    // but 2040 would give 32788 and are capped. Past the 600-unit window the view scrolls to
    // total-600, so 5 lines (228) stay at 0 and 40 lines (788) scroll to 188.
    struct Case {
        int lines;
        int total;
        int scrolled;  // the window (600 high) shows the newest line
    } cases[] = {{0, banner, 0},
                 {5, banner + 5 * 16, 0},
                 {40, banner + 40 * 16, banner + 40 * 16 - 600},
                 {2000, banner + 2000 * 16, banner + 2000 * 16 - 600},
                 {2040, 32767, 32767 - 600}};
    // Counts the lines already in the document, so each case adds only the difference from the
    // previous one.
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        FillLines(c.lines - added);
        added = c.lines;
        EXPECT_EQ(v.lineHeight, 16);
        EXPECT_EQ(v.bannerHeight, banner);
        EXPECT_EQ(v.TotalSize(), (platform::Size{1000, c.total}));
        EXPECT_EQ(v.PageSize(), (platform::Size{200, 600}));  // a page is the window's height
        EXPECT_EQ(v.LineSize(), (platform::Size{v.charWidth, 16}));
        EXPECT_EQ(v.ScrollPosition().y, c.scrolled);
    }
}

TEST_F(ShellView, BannerAboveAShortListingAndSelectedLinesHighlighted) {
    MakeApp();
    FillLines(3);
    Ui().RecordPaints(true);
    View().firstSelected = View().lastSelected = 1;
    View().Invalidate();
    Ui().PaintInvalid();
    const auto& records = Ui().LastPaint(View());
    auto find = [&records](const std::string& text) {
        return std::find_if(records.begin(), records.end(),
                            [&text](const platform::DrawRecord& r) { return r.text == text; });
    };
    // The banner text is drawn in bold Courier, above every listing line.
    auto banner = find("Brondel");
    ASSERT_NE(banner, records.end());
    EXPECT_EQ(banner->font.face, "Courier");
    EXPECT_EQ(banner->font.weight, platform::kWeightBold);
    auto line1 = find("line 1");
    ASSERT_NE(line1, records.end());
    EXPECT_EQ(line1->y, View().bannerHeight + 16);
    EXPECT_GT(line1->y, banner->y);
    bool filled = std::any_of(records.begin(), records.end(), [&](const platform::DrawRecord& r) {
        return r.kind == platform::DrawRecord::Kind::Fill && r.rect.top == line1->y;
    });
    EXPECT_TRUE(filled);
    EXPECT_NE(line1->textColor, find("line 0")->textColor);
}

// A replaced last line is repainted alone, in its place: at the bottom of a full window, below
// the others in a short listing.
TEST_F(ShellView, AReplacedLastLineRepaintsItsOwnStrip) {
    MakeApp();
    Ui().RecordPaints(true);
    for (int lines : {3, 80}) {
        SCOPED_TRACE(lines);
        // The first pass has 3 lines; the second adds 80 more, making 83: 148+83*16=1476 units,
        // well past the 600-unit window, so the last line is at the window's bottom.
        FillLines(lines);
        View().Invalidate();
        Ui().PaintInvalid();
        const std::string text = "replaced after " + std::to_string(lines);
        Doc().ReplaceLastLine(text, true);
        // ReplaceLastLine with true repaints at once, leaving nothing invalid, and the recorded
        // paint holds only that line's text.
        EXPECT_FALSE(View().IsInvalid());
        std::vector<const platform::DrawRecord*> texts;
        for (const platform::DrawRecord& r : Ui().LastPaint(View())) {
            if (r.kind == platform::DrawRecord::Kind::Text) texts.push_back(&r);
        }
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->text, text);
        const int count = static_cast<int>(Doc().Lines().size());
        EXPECT_EQ(texts[0]->y, View().bannerHeight + (count - 1) * View().lineHeight);  // in listing units
    }
}

TEST_F(ShellView, MouseSelection) {
    MakeApp();
    FillLines(6);
    CGenView& v = View();
    v.OnLButtonDown(platform::kMouseLeft, PointOfLine(2));
    EXPECT_EQ(Selection(), std::make_pair(2, 2));
    v.OnLButtonDown(platform::kMouseLeft, PointOfLine(2));  // the only selected line: cleared
    EXPECT_EQ(Selection(), std::make_pair(-1, -1));
    v.OnLButtonDown(platform::kMouseLeft, PointOfLine(1));
    v.OnLButtonDown(platform::kMouseLeft | platform::kMouseShift, PointOfLine(4));
    EXPECT_EQ(Selection(), std::make_pair(1, 4));
    v.OnLButtonDown(platform::kMouseLeft | platform::kMouseShift, PointOfLine(0));
    EXPECT_EQ(Selection(), std::make_pair(0, 1));
    // Shift+click below the last line extends to the last line.
    v.OnLButtonDown(platform::kMouseLeft | platform::kMouseShift, PointOfLine(20));
    EXPECT_EQ(Selection(), std::make_pair(0, 5));
    // A plain click below the last line clears.
    v.OnLButtonDown(platform::kMouseLeft, PointOfLine(20));
    EXPECT_EQ(Selection(), std::make_pair(-1, -1));
    // Shift+click with nothing selected selects that line.
    v.OnLButtonDown(platform::kMouseLeft | platform::kMouseShift, PointOfLine(3));
    EXPECT_EQ(Selection(), std::make_pair(3, 3));
}

TEST_F(ShellView, CtrlDragGrowsAndNeverShrinks) {
    MakeApp();
    FillLines(6);
    CGenView& v = View();
    unsigned drag = platform::kMouseLeft | platform::kMouseCtrl;
    v.OnLButtonDown(platform::kMouseLeft, PointOfLine(1));
    v.OnMouseMove(drag, PointOfLine(3));
    EXPECT_EQ(Selection(), std::make_pair(1, 3));
    v.OnMouseMove(drag, PointOfLine(2));
    EXPECT_EQ(Selection(), std::make_pair(1, 3));
    v.OnMouseMove(drag, PointOfLine(0));
    EXPECT_EQ(Selection(), std::make_pair(0, 3));
    v.OnMouseMove(platform::kMouseLeft, PointOfLine(5));  // no Ctrl: nothing
    EXPECT_EQ(Selection(), std::make_pair(0, 3));
}

TEST_F(ShellView, ArrowKeysMoveTheBand) {
    MakeApp();
    FillLines(3);
    platform::Frame& frame = *App().MainFrame();
    platform::Key down{platform::kKeyDown}, up{platform::kKeyUp};
    // HandleKey returns true when the frame consumed the key.
    EXPECT_TRUE(frame.HandleKey(down));  // nothing selected: the first line
    EXPECT_EQ(Selection(), std::make_pair(0, 0));
    frame.HandleKey(down);
    frame.HandleKey(down);
    EXPECT_EQ(Selection(), std::make_pair(2, 2));
    frame.HandleKey(down);  // the last line: stays
    EXPECT_EQ(Selection(), std::make_pair(2, 2));
    frame.HandleKey(up);
    EXPECT_EQ(Selection(), std::make_pair(1, 1));
    // The anchor follows the line the band moved to.
    EXPECT_EQ(View().anchorLine, 1);
    frame.HandleKey(up);
    frame.HandleKey(up);  // off the top: nothing selected
    EXPECT_EQ(Selection(), std::make_pair(-1, -1));
}

TEST_F(ShellView, CopyPutsTheSelectedLinesWithCrLf) {
    MakeApp();
    FillLines(4);
    auto& clipboard = Ui().HeadlessClipboardRef();
    // The clipboard starts with "before" so that the copy with nothing selected can be seen to
    // leave it unchanged.
    ASSERT_TRUE(clipboard.Open() && clipboard.Empty() && clipboard.SetText("before"));
    clipboard.Close();
    App().RouteCommand(platform::kCmdEditCopy);  // nothing selected: nothing
    EXPECT_EQ(clipboard.GetText(), "before");
    View().firstSelected = 1;
    View().lastSelected = 2;
    // Ctrl+C here and Ctrl+Insert below both copy; every line ends in CR LF, the last one
    // included.
    platform::Key ctrlC{'C', true};
    App().MainFrame()->HandleKey(ctrlC);
    EXPECT_EQ(clipboard.GetText(), "line 1\r\nline 2\r\n");
    View().firstSelected = 2;
    View().lastSelected = 9;  // beyond the end: stops at the last line
    App().MainFrame()->HandleKey(platform::Key{platform::kKeyInsert, true});
    EXPECT_EQ(clipboard.GetText(), "line 2\r\nline 3\r\n");
    // Each copy closes the clipboard again.
    EXPECT_FALSE(clipboard.IsOpen());
}

TEST_F(ShellView, ClipboardFailuresAreReportedAndLeaveItClosed) {
    MakeApp();
    FillLines(2);
    View().firstSelected = View().lastSelected = 0;
    auto& clipboard = Ui().HeadlessClipboardRef();
    // Each pass injects one failure (open, then empty, then set), and each failed copy adds
    // exactly one message.
    clipboard.FailOpen(true);
    View().OnEditCopy();
    clipboard.FailOpen(false);
    clipboard.FailEmpty(true);
    View().OnEditCopy();
    clipboard.FailEmpty(false);
    clipboard.FailSet(true);
    View().OnEditCopy();
    auto messages = Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0], "Cannot open the Clipboard");
    // rfind(prefix, 0) == 0 is a starts-with test, since an error code follows the prefix.
    EXPECT_EQ(messages[1].rfind("Cannot empty the Clipboard - Error ", 0), 0u);
    EXPECT_EQ(messages[2].rfind("Unable to set Clipboard data - Error ", 0), 0u);
    EXPECT_FALSE(clipboard.IsOpen());
}

TEST_F(ShellView, PrintingPagesTheListingWithoutBanner) {
    MakeApp();
    // Print font height 50 on the 6600-unit page: 132 lines a page.
    struct Case {
        int lines;
        size_t pages;
    } cases[] = {{0, 1}, {132, 1}, {133, 2}, {300, 3}};
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        FillLines(c.lines - added);
        added = c.lines;
        ASSERT_TRUE(platform::PrintView(View(), true));
        const auto& job = Ui().PrintedJobs().back();
        ASSERT_EQ(job.pages.size(), c.pages);
        EXPECT_EQ(View().linesPerPage, 132);
        // The printing flag is cleared once the job ends.
        EXPECT_FALSE(View().printing);
        if (c.lines > 132) {
            auto lines = job.pages[1].Lines();
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.front(), "line 132");
        }
        for (const auto& page : job.pages) {
            for (const auto& r : page.records) EXPECT_NE(r.text, "Brondel");
        }
    }
    // The screen measures come back after printing.
    View().UpdateScrollSizes();
    EXPECT_EQ(View().lineHeight, 16);
}

TEST_F(ShellView, PageKeysMoveTheListingByTheWindowHeight) {
    MakeApp();
    FillLines(300);
    CGenView& v = View();
    // 300 lines make 148+4800=4948 units, so the furthest scroll is 4348 and these 600-unit pages
    // are never clamped.
    v.ScrollToPosition({0, 0});
    // The 600-unit window of 16-unit lines: a page down shows the 37 lines after the first
    // page's (the banner's part scrolled away first), and a page up goes back.
    v.ScrollByPages(1);
    EXPECT_EQ(v.ScrollPosition().y, 600);
    v.ScrollByPages(1);
    EXPECT_EQ(v.ScrollPosition().y, 1200);
    v.ScrollByPages(-1);
    EXPECT_EQ(v.ScrollPosition().y, 600);
}

TEST_F(ShellView, PrintedLinesWiderThanThePageGoOnInIndentedRows) {
    MakeApp();
    // Print font height 50 on the 4800 x 6600 page: 154 characters a row, 132 rows a page.
    std::string wide;
    // 400 characters cycle through 90 printable codes with no blanks, so breaks fall only at the
    // row width.
    for (int i = 0; i < 400; ++i) wide += static_cast<char>('!' + i % 90);
    const std::string fits(154, 'F');
    const std::string blanks = fits + "      ";  // trailing blanks take no row
    FillLines(130);
    Doc().AddLine(fits);
    Doc().AddLine(blanks);
    Doc().AddLine(wide);  // three rows: no room left on page 1
    Doc().AddLine("tail");
    ASSERT_TRUE(platform::PrintView(View(), true));
    const auto& job = Ui().PrintedJobs().back();
    ASSERT_EQ(job.pages.size(), 2u);
    auto first = job.pages[0].Lines();
    ASSERT_EQ(first.size(), 132u);
    EXPECT_EQ(first[130], fits);
    // 130 numbered lines plus fits and blanks, one row each, fill all 132 rows of page 1. That
    // leaves no room for wide's three rows.
    EXPECT_EQ(first[131], fits);
    auto second = job.pages[1].Lines();
    ASSERT_EQ(second.size(), 4u);
    // The first row takes 154 characters, and each continuation row is indented four blanks and
    // takes 150. So 400 characters make 154+150+96, three rows.
    EXPECT_EQ(second[0], wide.substr(0, 154));
    EXPECT_EQ(second[1], "    " + wide.substr(154, 150));
    EXPECT_EQ(second[2], "    " + wide.substr(304));
    EXPECT_EQ(second[3], "tail");
    for (const auto& page : job.pages) {
        for (const auto& r : page.records) {
            // No record may reach past the page's right edge at 4800.
            EXPECT_LE(r.rect.right, 4800) << "cut at the page's edge: " << r.text;
        }
    }
}

TEST_F(ShellView, FontDialogsReplaceTheFonts) {
    MakeApp();
    // The scripted Font dialog answers Size 20 and OK, and the line height follows the screen
    // font's height.
    AddAnswer("Font", {{"Size", "20"}}, "OK");
    App().RouteCommand(kCmdScreenFont);
    EXPECT_EQ(View().screenFont.height, 20);
    EXPECT_EQ(View().lineHeight, 20);
    App().RouteCommand(kCmdPrintFont);  // no answer: cancelled, unchanged
    EXPECT_EQ(View().printFont.height, 50);
}

TEST_F(ShellView, FilterPanesShowTheFilters) {
    MakeApp();
    App().Settings().countryFilter = "K";
    App().Settings().icaoFilter = "EG";
    // The idle pass refreshes the status panes from the current settings.
    App().OnIdle(0);
    auto& panes = App().MainFrame()->StatusPanes();
    ASSERT_EQ(panes.size(), 7u);
    EXPECT_EQ(panes[1].sample, "Country=WW");
    EXPECT_EQ(panes[1].text, "Country=K");
    EXPECT_TRUE(panes[1].enabled);
    EXPECT_FALSE(panes[2].enabled);
    EXPECT_EQ(panes[3].text, "ICAO=EG");
}

// ---- Window placement ----------------------------------------------------------------------

class ShellPlacement : public ShellTest {
protected:
    std::string StoredValue() {
        return App().Profile().ReadString(platform::kPlacementSection, platform::kPlacementValue, "<none>");
    }
};

TEST_F(ShellPlacement, RoundTripThroughTheSettingsFile) {
    MakeApp();
    platform::Frame& frame = *App().MainFrame();
    platform::WindowPlacement placement;
    placement.normal = {10, 20, 710, 520};
    placement.showCmd = 1;
    frame.SetWindowPlacement(placement);
    frame.OnClose();
    // In the stored text, showCmd is the second number and the normal rectangle the last four.
    EXPECT_EQ(StoredValue(), "0,1,-1,-1,-1,-1,10,20,710,520");
    std::string file = App().Profile().FilePath();
    // The settings file lives under the test's scratch folder and holds a [Settings] section.
    EXPECT_NE(file.find(Dir() + "/config/Local AppWizard-Generated Applications/"), std::string::npos);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("[Settings]"), std::string::npos);

    // Destroying the app and making a new one reads the placement back from the same settings
    // file.
    app_.reset();
    MakeApp();
    platform::WindowPlacement read;
    ASSERT_TRUE(App().MainFrame()->GetWindowPlacement(read));
    EXPECT_EQ(read.normal, (platform::Rect{10, 20, 710, 520}));
}

TEST_F(ShellPlacement, MaximisedOrMinimisedCloseKeepsTheStoredValue) {
    MakeApp();
    platform::Frame& frame = *App().MainFrame();
    platform::WindowPlacement placement;
    placement.normal = {1, 2, 300, 400};
    frame.SetWindowPlacement(placement);
    frame.OnClose();
    std::string stored = StoredValue();
    for (platform::ShowState state : {platform::ShowState::Maximized, platform::ShowState::Minimized}) {
        app_.reset();
        MakeApp();
        // Closing while maximised or minimised must leave the value stored by the earlier normal
        // close.
        App().MainFrame()->Show(state);
        App().MainFrame()->OnClose();
        EXPECT_EQ(StoredValue(), stored);
    }
}

}  // namespace
}  // namespace shelltest
