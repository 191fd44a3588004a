/*
 * Shows a ListingDocument's lines in a scrolling window and prints them. Measure takes lineHeight
 * and charWidth from whichever font is selected: the screen font, or the print font on a printer.
 * UpdateScrollSizes turns the line count and the banner into scroll sizes, and OnUpdate then
 * scrolls so that the newest line stays in view. OnDraw paints only the lines inside the clip box
 * and highlights the band firstSelected..lastSelected, which mouse and arrow keys move and Copy
 * puts on the clipboard. Printing runs through OnBeginPrinting (page starts with wrapped rows),
 * OnPrint for each page and OnEndPrinting, which frees that state.
 */
#include "platform/ListingView.h"

#include <algorithm>
#include <cstdio>

#include "platform/Clipboard.h"
#include "platform/FontDialog.h"
#include "platform/ListingDocument.h"
#include "platform/MessageBox.h"
#include "platform/Printing.h"

namespace platform {

// clipboard_ is a reference, so the Clipboard must outlive the view.
ListingView::ListingView(ListingViewCommands commands, Clipboard& clipboard, int printHeight)
    : clipboard_(clipboard) {
    bannerFont = Font{"Courier", 100, 0, kWeightBold, false, false, Pitch::Default, FontFamily::DontCare,
                      FontQuality::Proof};
    screenFont = Font{"Courier New", 16, 0, 500, false, false, Pitch::Fixed, FontFamily::DontCare,
                      FontQuality::Draft};
    // A height of 0 leaves the size to the printer; OnPrintFont shows it as 50 in the dialog.
    printFont = ListingPrintFont(printHeight);
    AddCommands(commands);
}

ListingView::~ListingView() = default;

ListingDocument* ListingView::GetListingDoc() const { return dynamic_cast<ListingDocument*>(GetDocument()); }

void ListingView::AddCommands(const ListingViewCommands& ids) {
    auto& table = Commands();
    // Print and Preview both go through PrintView, which calls back into OnPreparePrinting,
    // OnBeginPrinting, OnPrint and OnEndPrinting.
    table.Add({kCmdFilePrint, "&Print...", {{'P', true}}, [this] { PrintView(*this, false); }, {}});
    table.Add(kCmdFilePrintPreview, [this] { PrintView(*this, true); });
    table.Add(kCmdFilePrintSetup, [] { RunPrintSetup(); });
    table.Add(ids.printFont, [this] { OnPrintFont(); });
    table.Add(ids.screenFont, [this] { OnScreenFont(); });
    table.Add({kCmdEditCopy, "&Copy", {{'C', true}, {kKeyInsert, true}}, [this] { OnEditCopy(); }, {}});
    // The selection commands take the ids the program gives and are bound to the down and up arrow
    // keys.
    table.Add({ids.selectDown, "", {{kKeyDown}}, [this] { OnSelectDown(); }, {}});
    table.Add({ids.selectUp, "", {{kKeyUp}}, [this] { OnSelectUp(); }, {}});
}

void ListingView::ClearSelection() {
    // Repaints only when there was a band to erase.
    if (firstSelected >= 0 || lastSelected >= 0) Invalidate();
    firstSelected = -1;
    lastSelected = -1;
}

// ---- Measures and scrolling --------------------------------------------------------------

void ListingView::Measure(DeviceContext& dc) {
    // The font stays selected in dc, and OnDraw and the printing code measure and draw with it;
    // lineHeight is at least 1, so the divisions by it elsewhere cannot divide by zero.
    dc.SelectFont(dc.IsPrinting() ? printFont : screenFont);
    TextMetrics tm = dc.GetTextMetrics();
    lineHeight = std::max(1, tm.height + tm.externalLeading);
    charWidth = tm.aveCharWidth;
}

void ListingView::OnPrepareDC(DeviceContext& dc, const PrintInfo* info) {
    ScrollView::OnPrepareDC(dc, info);
    Measure(dc);
}

int ListingView::BannerSpace(DeviceContext* dc) const {
    if (BannerText().empty()) return 0;
    // Without a device context, the font's nominal height is used instead of a measured one.
    int height = bannerFont.height;
    if (dc) {
        Font old = dc->SelectFont(bannerFont);
        height = dc->GetTextMetrics().height;
        dc->SelectFont(old);
    }
    // A line above the banner and two below it (it is drawn with its bottom there).
    return height + 3 * lineHeight;
}

void ListingView::UpdateScrollSizes(int clientHeight) {
    auto dc = GetDC();
    // Measuring on the window's DC keeps lineHeight that of the screen font.
    if (dc) Measure(*dc);
    if (clientHeight < 0) clientHeight = ClientRect().Height();
    int lines = LineCount();
    // The stored lines start at the top, below the banner when there is one.
    bannerHeight = ShowsStoredLines() ? BannerSpace(dc.get()) : 0;
    // While printing, lineHeight belongs to the print font, so the scroll sizes are left untouched
    // until OnEndPrinting.
    if (printing) return;
    long total = static_cast<long>(bannerHeight) + static_cast<long>(lines) * lineHeight;
    // For example, 3000 lines at 16 units give 48000, which is cut to 32767; the scroll range
    // stops there whatever the count.
    int height = static_cast<int>(std::min<long>(total, kMaxScrollUnits));
    // A page is the window's height, whether or not the banner shows.
    SetScrollSizes(MapMode::Text, {1000, height}, {200, std::max(lineHeight, clientHeight)}, {charWidth, lineHeight});
}

// The hint is ignored: every update re-sizes, re-scrolls and repaints the whole window.
void ListingView::OnUpdate(View*, long) {
    UpdateScrollSizes();
    if (!printing) {
        if (ShowsStoredLines()) {
            // The newest line stays in view: the scroll range keeps the position at most at
            // the end, and at the top while the lines fit the window.
            ScrollToPosition({0, kMaxScrollUnits});
        } else {
            ScrollToPosition({0, 0});
        }
    }
    Invalidate();
}

// The first display is handled as a change of the lines.
void ListingView::OnInitialUpdate() { OnUpdate(nullptr, kHintLinesChanged); }

int ListingView::LineCount() const {
    ListingDocument* doc = GetListingDoc();
    return doc ? doc->GetLineCount() : 0;
}

void ListingView::OnSize(int cx, int cy) {
    ScrollView::OnSize(cx, cy);
    // cy is passed on because it is the new height the page size must follow.
    UpdateScrollSizes(cy);
}

void ListingView::RepaintLastLine(int lineCount) {
    // Where the last line is in the window: at its bottom once the lines fill it.
    Rect rect = ClientRect();
    int top = bannerHeight + (lineCount - 1) * lineHeight - ScrollPosition().y;
    // For example, with no banner, lineHeight 16, 100 lines, scroll y 1300 and a client bottom of
    // 300: top is 99*16-1300 = 284, which the clamp keeps in 0..284, so the rect covers 284..300.
    rect.top = std::clamp(top, 0, std::max(0, rect.bottom - lineHeight));
    rect.bottom = rect.top + lineHeight;
    InvalidateRect(rect, true);
    // Paints at once rather than waiting for the message queue, so a fast run of progress updates
    // shows each text.
    UpdateWindow();
}

// The range is ignored; the whole window is redrawn.
void ListingView::InvalidateLines(int, int) { Invalidate(); }

// ---- Drawing -------------------------------------------------------------------------------

void ListingView::OnDraw(DeviceContext& dc) {
    ListingDocument* doc = GetListingDoc();
    if (!doc) return;
    Rect clip = dc.GetClipBox();
    dc.SetBkMode(BkMode::Transparent);
    // Printed pages have no banner, so their lines start at the top.
    int banner = printing ? 0 : bannerHeight;
    if (!printing && clip.top < bannerHeight) {
        std::string banner = BannerText();
        if (!banner.empty()) {
            Font old = dc.SelectFont(bannerFont);
            unsigned align = dc.SetTextAlign(kAlignCenter | kAlignBottom);
            // The text is centred on the visible width at the current horizontal scroll, with its
            // bottom two lines above the first listing line.
            dc.TextOut(ScrollPosition().x + ClientRect().Width() / 2, bannerHeight - 2 * lineHeight, banner);
            dc.SetTextAlign(align);
            dc.SelectFont(old);
        }
        clip.top = bannerHeight;
    }
    int count = doc->GetLineCount();
    // For example, with banner 148, lineHeight 16 and a clip of 148..500: first is 0 and last is
    // 22, or count-1 if that is smaller; with no lines, last is -1 and nothing is drawn.
    int first = std::max(0, (clip.top - banner) / lineHeight);
    int last = std::min((clip.bottom - banner) / lineHeight, count - 1);
    // The highlight bar spans the device's full width, not just the text.
    int width = dc.GetDeviceCaps(DeviceCap::HorzRes);
    for (int i = first; i <= last; ++i) {
        int y = banner + i * lineHeight;
        bool selected = firstSelected >= 0 && i >= firstSelected && i <= lastSelected;
        if (selected) {
            // The system colours and the dc's own colours are read on the first selected line this
            // view ever draws, and reused from then on.
            if (!coloursTaken_) {
                highlight_ = dc.GetSysColor(SystemColor::Highlight);
                highlightText_ = dc.GetSysColor(SystemColor::HighlightText);
                savedText_ = dc.TextColor();
                savedBk_ = dc.BkColor();
                coloursTaken_ = true;
            }
            dc.FillSolidRect({0, y, width, y + lineHeight}, highlight_);
            dc.SetTextColor(highlightText_);
            dc.SetBkColor(highlight_);
        }
        // The returned reference is valid only until the next GetLine, so it is used at once.
        dc.TextOut(0, y, doc->GetLine(i));
        if (selected) {
            dc.SetTextColor(savedText_);
            dc.SetBkColor(savedBk_);
        }
    }
}

// ---- Printing ------------------------------------------------------------------------------

bool ListingView::OnPreparePrinting(PrintInfo& info) {
    preview = info.preview;
    return true;
}

void ListingView::OnBeginPrinting(DeviceContext& dc, PrintInfo& info) {
    // Measuring on the printer DC gives lineHeight and the page count in print-font units.
    Measure(dc);
    printing = true;
    linesPerPage = std::max(1, dc.GetDeviceCaps(DeviceCap::VertRes) / lineHeight);
    ListingDocument* doc = GetListingDoc();
    int count = doc ? doc->GetLineCount() : 0;
    // A line wider than the page takes further rows; whole pages only, so a listing that fills
    // its last page exactly gets no blank page after it.
    printRows_ = std::make_unique<PrintRows>(dc, dc.GetDeviceCaps(DeviceCap::HorzRes));
    // When there is no document, count is 0 and the lambda is never called, so the null doc is not
    // used.
    pageStarts_ = PageStarts(count, linesPerPage, [&](int i) { return printRows_->Count(doc->GetLine(i)); });
    info.minPage = 1;
    // An empty listing still yields one page, because PageStarts always returns at least {0}.
    info.maxPage = static_cast<int>(pageStarts_.size());
}

void ListingView::OnPrint(DeviceContext& dc, PrintInfo& info) {
    ListingDocument* doc = GetListingDoc();
    // A page outside the computed range, or a call outside OnBeginPrinting..OnEndPrinting, draws
    // nothing.
    if (!doc || !printRows_ || info.currentPage < 1 || info.currentPage > static_cast<int>(pageStarts_.size())) return;
    int count = doc->GetLineCount();
    std::size_t page = static_cast<std::size_t>(info.currentPage - 1);
    // A page ends where the next one starts; the last page ends at the line count.
    int end = page + 1 < pageStarts_.size() ? pageStarts_[page + 1] : count;
    int row = 0;
    for (int i = pageStarts_[page]; i < end && i < count; ++i) {
        // Draw returns how many rows a wrapped line took, so the next line starts below all of
        // them.
        row += printRows_->Draw(dc, row * lineHeight, lineHeight, doc->GetLine(i));
    }
}

void ListingView::OnEndPrinting(DeviceContext&, PrintInfo&) {
    // Frees the print state and clears printing, so UpdateScrollSizes and the banner are used
    // again.
    printRows_.reset();
    pageStarts_.clear();
    printing = false;
    preview = false;
}

// ---- Selection -----------------------------------------------------------------------------

int ListingView::LineFromPoint(DeviceContext&, Point point) const {
    Point logical = ClientToLogical(point);
    // The banner's height is removed, so y is measured from the first line.
    int y = logical.y - (printing ? 0 : bannerHeight);
    int line = y / lineHeight;
    if (y < 0 || line < 0) line = 0;
    return line >= LineCount() ? -1 : line;
}

void ListingView::OnLButtonDown(unsigned flags, Point point) {
    InvalidateLines(firstSelected, lastSelected);
    auto dc = GetDC();
    int line = LineFromPoint(*dc, point);
    anchorLine = line;
    if (flags & kMouseShift) {
        if (line < 0) {
            // Below the last line: extend to the last line.
            line = LineCount() - 1;
        }
        if (line >= 0) {
            lastSelected = line;
            if (firstSelected < 0) firstSelected = line;
        }
    } else if (line >= 0 && line != firstSelected) {
        firstSelected = line;
        lastSelected = line;
    } else {
        firstSelected = -1;
        lastSelected = -1;
    }
    if (firstSelected > lastSelected) std::swap(firstSelected, lastSelected);
    lastPointerLine = line;
    InvalidateLines(firstSelected, lastSelected);
}

void ListingView::OnMouseMove(unsigned flags, Point point) {
    // The band is dragged only while the left button and Ctrl are both held.
    if (!(flags & kMouseLeft) || !(flags & kMouseCtrl)) return;
    auto dc = GetDC();
    int line = LineFromPoint(*dc, point);
    if (line < 0 || line == lastPointerLine) return;
    InvalidateLines(line, line);
    // The band grows towards the pointer and never shrinks while dragging.
    if (firstSelected < 0) {
        firstSelected = line;
        lastSelected = line;
    } else {
        firstSelected = std::min(firstSelected, line);
        lastSelected = std::max(lastSelected, line);
    }
    anchorLine = line;
    lastPointerLine = line;
}

void ListingView::OnSelectDown() {
    if (firstSelected < LineCount() - 1) {
        InvalidateLines(firstSelected, lastSelected);
        ++firstSelected;
        ++lastSelected;
        anchorLine = firstSelected;
        InvalidateLines(firstSelected, lastSelected);
    }
}

void ListingView::OnSelectUp() {
    if (firstSelected < 0) return;
    // One invalidation is enough here, because InvalidateLines redraws the whole window.
    InvalidateLines(firstSelected, lastSelected);
    if (firstSelected == 0) {
        // The band leaves the top of the listing.
        firstSelected = -1;
        lastSelected = -1;
    } else {
        --firstSelected;
        --lastSelected;
    }
    anchorLine = firstSelected;
}

std::string ListingView::SelectedText() {
    std::string text;
    ListingDocument* doc = GetListingDoc();
    if (!doc || firstSelected < 0) return text;
    int count = doc->GetLineCount();
    // The band can lie past the end after the document was cleared or capped, so the loop stops at
    // the count.
    for (int i = firstSelected; i <= lastSelected && i < count; ++i) {
        text += doc->GetLine(i);
        text += "\r\n";
    }
    return text;
}

void ListingView::OnEditCopy() {
    // With nothing selected, the clipboard is not touched.
    if (firstSelected < 0) return;
    Clipboard& clipboard = clipboard_;
    char message[80];
    if (!clipboard.Open()) {
        ShowMessage("Cannot open the Clipboard");
        return;
    }
    // Once Open has succeeded, every path below closes the clipboard again.
    if (!clipboard.Empty()) {
        // snprintf cuts a long message to the 80-byte buffer.
        std::snprintf(message, sizeof message, "Cannot empty the Clipboard - Error %d", clipboard.LastError());
        ShowMessage(message);
        clipboard.Close();
        return;
    }
    if (!clipboard.SetText(SelectedText())) {
        std::snprintf(message, sizeof message, "Unable to set Clipboard data - Error %d", clipboard.LastError());
        ShowMessage(message);
    }
    clipboard.Close();
}

// ---- Fonts ---------------------------------------------------------------------------------

void ListingView::OnScreenFont() {
    FontDialogRequest request;
    request.font = screenFont;
    request.fixedPitchOnly = true;
    request.screenFonts = true;
    request.effects = true;
    // When the dialog is cancelled, nothing changes.
    if (!RunFontDialog(request)) return;
    screenFont = request.font;
    // A new font changes lineHeight, so the scroll sizes are rebuilt before the repaint.
    UpdateScrollSizes();
    Invalidate();
}

void ListingView::OnPrintFont() {
    FontDialogRequest request;
    request.font = printFont;
    if (request.font.height == 0) request.font.height = 50;
    request.fixedPitchOnly = true;
    request.screenFonts = false;
    request.effects = true;
    // No re-measure is needed: the print font is measured at the next OnBeginPrinting.
    if (RunFontDialog(request)) printFont = request.font;
}

}  // namespace platform
