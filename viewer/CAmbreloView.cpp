/*
 * Shows the current record of a CAmbreloDoc as one trimmed line per row in a fixed-pitch font,
 * lets a click select a searchable line, and binds the Previous, Search and Next commands to the
 * arrow keys. Every record move goes through Seek, which hands the last search value and the
 * selected line to the document's SeekRecord, repaints, then echoes the record. Printing works in
 * three steps: OnBeginPrinting copies the record's lines and splits them into pages by the rows
 * each line wraps to, OnPrint draws one page per call, and OnEndPrinting drops that state.
 */
#include "viewer/CAmbreloView.h"

#include <algorithm>
#include <string>

#include "platform/Printing.h"
#include "viewer/CAmbreloDoc.h"
#include "viewer/CAmbreloSnoDlg.h"

using namespace platform;

// The font is fixed-pitch so the blank-padded labels of a record's lines keep their values in one
// column.
CAmbreloView::CAmbreloView() : m_printFont(ListingPrintFont()) {
    m_font.face = "Courier New";
    m_font.height = 16;
    m_font.weight = 500;
    m_font.pitch = Pitch::Fixed;
    m_font.quality = FontQuality::Draft;

    CommandTable& t = Commands();
    // Left, Down and Right run Previous, Search and Next; the same ids appear on the main frame's
    // toolbar and the record window's menu.
    t.Add({kCmdPrevRecord, "Previous", {{kKeyLeft}}, [this] { OnPrevRecord(); }, {}});
    t.Add({kCmdSearchValue, "Number", {{kKeyDown}}, [this] { OnSearchValue(); }, {}});
    t.Add({kCmdNextRecord, "Next", {{kKeyRight}}, [this] { OnNextRecord(); }, {}});
    t.Add({kCmdFilePrint, "&Print...", {{'P', true}}, [this] { PrintView(*this, false); }, {}});
    t.Add(kCmdFilePrintPreview, [this] { PrintView(*this, true); });
    t.Add(kCmdFilePrintSetup, [] { RunPrintSetup(); });
    // One pane per window: the next and previous pane are this view.
    t.Add({kCmdNextPane, "Next Pane", {{kKeyF1 + 5}}, [] {}, {}});
    t.Add({kCmdPrevPane, "Previous Pane", {{kKeyF1 + 5, false, true}}, [] {}, {}});
}

CAmbreloView::~CAmbreloView() = default;

CAmbreloDoc* CAmbreloView::GetDoc() const { return dynamic_cast<CAmbreloDoc*>(GetDocument()); }

// Runs for screen and printer alike; only the screen branch measures, so m_lineHeight and
// m_charWidth always describe the screen font.
void CAmbreloView::OnPrepareDC(DeviceContext& dc, const PrintInfo* info) {
    View::OnPrepareDC(dc, info);
    // The printer takes the listings' print font (the screen font would be a few points high
    // on paper); the screen measures stay.
    if (dc.IsPrinting()) {
        dc.SelectFont(m_printFont);
        return;
    }
    dc.SelectFont(m_font);
    TextMetrics tm = dc.GetTextMetrics();
    // A zero height keeps the previous value (20 at start), so the divisions by m_lineHeight in
    // OnDraw and OnLButtonDown never divide by zero.
    if (tm.height > 0) m_lineHeight = tm.height;
    m_charWidth = tm.aveCharWidth;
}

void CAmbreloView::OnDraw(DeviceContext& dc) {
    CAmbreloDoc* doc = GetDoc();
    if (!doc) return;
    Rect clip = dc.GetClipBox();
    // Only rows crossing the clip box are formatted: with a line height of 16 and a clip from 40
    // to 100, rows 2 through 6 are drawn.
    int first = std::max(0, clip.top / m_lineHeight);
    int last = clip.bottom / m_lineHeight;
    int count = doc->GetLineCount();
    std::string text;
    // Rows past the record's last line are left unpainted.
    for (int line = first; line <= last && line < count; ++line) {
        doc->FormatLine(line, text);
        text = TrimLine(std::move(text));
        int y = line * m_lineHeight;
        // The selected row gets a band across the whole device width; the colours and mode are put
        // back afterwards so the rows drawn after it look normal.
        if (line == m_selectedLine) {
            Color band = dc.GetSysColor(SystemColor::Highlight);
            dc.FillSolidRect({0, y, dc.GetDeviceCaps(DeviceCap::HorzRes), y + m_lineHeight}, band);
            Color oldText = dc.SetTextColor(dc.GetSysColor(SystemColor::HighlightText));
            Color oldBk = dc.SetBkColor(band);
            BkMode oldMode = dc.SetBkMode(BkMode::Opaque);
            dc.TextOut(0, y, text);
            dc.SetTextColor(oldText);
            dc.SetBkColor(oldBk);
            dc.SetBkMode(oldMode);
        } else {
            BkMode oldMode = dc.SetBkMode(BkMode::Transparent);
            dc.TextOut(0, y, text);
            dc.SetBkMode(oldMode);
        }
    }
}

// The row band of a line in the view's coordinates, as wide as the client area; used to invalidate
// single rows.
Rect CAmbreloView::LineRect(int line) const {
    Rect client = ClientRect();
    return {0, line * m_lineHeight, client.right, (line + 1) * m_lineHeight};
}

void CAmbreloView::OnLButtonDown(unsigned flags, Point point) {
    // The click is turned into logical coordinates so that it maps to the same row OnDraw painted
    // there.
    if (auto dc = GetDC()) point = dc->DeviceToLogical(point);
    int line = std::max(0, point.y / m_lineHeight);
    // Both the clicked row and the previously selected row are invalidated, so the old band is
    // erased and the new one drawn.
    InvalidateRect(LineRect(line));
    if (m_selectedLine >= 0) InvalidateRect(LineRect(m_selectedLine));
    CAmbreloDoc* doc = GetDoc();
    // A click on a row past the last line or on a line that is not searchable clears the selection
    // to -1, so later seeks do not search by a line.
    m_selectedLine = doc && line < doc->GetLineCount() && doc->IsLineSearchable(line) ? line : -1;
    View::OnLButtonDown(flags, point);
}

bool CAmbreloView::OnPreparePrinting(PrintInfo& info) {
    info.maxPage = 1;  // one record: one page, more only when its lines need them
    return true;
}

void CAmbreloView::OnBeginPrinting(DeviceContext& dc, PrintInfo& info) {
    dc.SelectFont(m_printFont);
    TextMetrics tm = dc.GetTextMetrics();
    // Held at 1 or more because it divides the page height below.
    m_printLineHeight = std::max(1, tm.height + tm.externalLeading);
    m_printLines.clear();
    if (CAmbreloDoc* doc = GetDoc()) {
        std::string text;
        for (int line = 0; line < doc->GetLineCount(); ++line) {
            doc->FormatLine(line, text);
            m_printLines.push_back(TrimLine(std::move(text)));
        }
    }
    m_printRows = std::make_unique<PrintRows>(dc, dc.GetDeviceCaps(DeviceCap::HorzRes));
    // With a page height of 6000 and a line height of 100, each page holds 60 rows; at least one
    // row per page is assumed.
    int rowsPerPage = std::max(1, dc.GetDeviceCaps(DeviceCap::VertRes) / m_printLineHeight);
    // PageStarts receives how many printed rows each line wraps to, and returns the first line of
    // each page; its size becomes the page count.
    m_pageStarts = PageStarts(static_cast<int>(m_printLines.size()), rowsPerPage,
                              [this](int i) { return m_printRows->Count(m_printLines[static_cast<std::size_t>(i)]); });
    info.minPage = 1;
    info.maxPage = static_cast<int>(m_pageStarts.size());
}

void CAmbreloView::OnPrint(DeviceContext& dc, PrintInfo& info) {
    // The lines as they are, without the selection band of the screen.
    if (!m_printRows || info.currentPage < 1 || info.currentPage > static_cast<int>(m_pageStarts.size())) return;
    std::size_t page = static_cast<std::size_t>(info.currentPage - 1);
    // A page ends at the next page's first line, the last page at the end of the lines.
    std::size_t end = page + 1 < m_pageStarts.size() ? static_cast<std::size_t>(m_pageStarts[page + 1]) : m_printLines.size();
    dc.SetBkMode(BkMode::Transparent);
    int row = 0;
    for (std::size_t i = static_cast<std::size_t>(m_pageStarts[page]); i < end; ++i) {
        // Draw returns the rows a line took, so a wrapped line pushes the following lines down.
        row += m_printRows->Draw(dc, row * m_printLineHeight, m_printLineHeight, m_printLines[i]);
    }
}

void CAmbreloView::OnEndPrinting(DeviceContext&, PrintInfo&) {
    m_printRows.reset();
    m_pageStarts.clear();
    m_printLines.clear();
}

// Every mode passes m_lastSearchValue and m_selectedLine; the repaint comes before the echo, and
// the record number SeekRecord returns is not used.
void CAmbreloView::Seek(int mode) {
    CAmbreloDoc* doc = GetDoc();
    if (!doc) return;
    doc->SeekRecord(mode, m_lastSearchValue, m_selectedLine);
    Invalidate();
    doc->EchoRecord();
}

void CAmbreloView::OnPrevRecord() { Seek(kSeekPrevious); }
void CAmbreloView::OnNextRecord() { Seek(kSeekNext); }

// A cancelled dialog changes neither the stored value nor the record; an accepted one is kept for
// later seeks too.
void CAmbreloView::OnSearchValue() {
    CAmbreloSnoDlg dlg;
    if (dlg.RunModal() != kIdOk) return;
    m_lastSearchValue = ParseSearchValue(dlg.value);
    Seek(kSeekSearch);
}
