/*
 * Printing helpers: a fixed-pitch font for listings; PrintRows, which wraps lines to the page's
 * columns with indented continuation rows; PageStarts, which packs lines of given row counts into
 * pages; and PrintView, which drives a View through one print job. PrintView prepares, asks the
 * print dialog unless previewing, creates the printer DC and calls OnBeginPrinting. It then calls
 * OnPrepareDC and OnPrint for each page in the chosen range, and ends or aborts the document
 * before OnEndPrinting.
 */
#include "platform/Printing.h"

#include <algorithm>

#include "platform/App.h"
#include "platform/DeviceContext.h"
#include "platform/Document.h"
#include "platform/View.h"

namespace platform {

Font ListingPrintFont(int height) {
    return Font{"Courier New", height, 0, 500, false, false, Pitch::Fixed, FontFamily::Modern, FontQuality::Proof};
}

namespace {

constexpr int kContinuationIndent = 4;

std::string_view WithoutTrailingBlanks(std::string_view line) {
    std::size_t end = line.find_last_not_of(' ');
    return end == std::string_view::npos ? std::string_view{} : line.substr(0, end + 1);
}

}  // namespace

PrintRows::PrintRows(DeviceContext& dc, int pageWidth) {
    // A long run measures the pitch to a fraction of a unit.
    constexpr int kSample = 100;
    int run = dc.GetTextExtent(std::string(kSample, 'M')).cx;
    // The extent of 100 'M's gives the pitch; for example, a run of 6000 on a page 4800 wide gives
    // 4799*100/6000 = 79 columns.
    if (run > 0 && pageWidth > 0) columns_ = std::max(1, static_cast<int>((static_cast<long long>(pageWidth) - 1) * kSample / run));
    // Continuation rows are indented only when more than 8 columns fit, so each row keeps room for
    // text.
    indent_ = columns_ > 2 * kContinuationIndent ? kContinuationIndent : 0;
}

std::vector<std::string_view> PrintRows::Split(std::string_view line) const {
    line = WithoutTrailingBlanks(line);
    std::vector<std::string_view> pieces;
    std::size_t width = static_cast<std::size_t>(columns_);
    // Even an empty line gives one empty piece, and so one row.
    pieces.push_back(line.substr(0, width));
    line.remove_prefix(pieces.back().size());
    width = static_cast<std::size_t>(columns_ - indent_);
    while (!line.empty()) {
        pieces.push_back(line.substr(0, width));
        line.remove_prefix(pieces.back().size());
    }
    return pieces;
}

int PrintRows::Count(std::string_view line) const {
    int length = static_cast<int>(WithoutTrailingBlanks(line).size());
    if (length <= columns_) return 1;
    int rest = columns_ - indent_;
    // For example, with 79 columns, indent 4 and 200 characters: rest is 75, giving 1 +
    // (121+74)/75 = 3 rows, as Split makes 79, 75 and 46.
    return 1 + (length - columns_ + rest - 1) / rest;
}

int PrintRows::Draw(DeviceContext& dc, int y, int rowHeight, std::string_view line) const {
    std::vector<std::string_view> pieces = Split(line);
    std::string row;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i == 0) {
            dc.TextOut(0, y, pieces[0]);
            continue;
        }
        // Each continuation row is prefixed with indent_ spaces.
        row.assign(static_cast<std::size_t>(indent_), ' ');
        row.append(pieces[i]);
        dc.TextOut(0, y + static_cast<int>(i) * rowHeight, row);
    }
    return static_cast<int>(pieces.size());
}

std::vector<int> PageStarts(int lineCount, int rowsPerPage, const std::function<int(int)>& rows) {
    std::vector<int> starts{0};
    rowsPerPage = std::max(1, rowsPerPage);
    int used = 0;
    for (int i = 0; i < lineCount; ++i) {
        int n = rows(i);
        // A line that overflows the rows left starts a new page unless the page is empty, so a
        // line taller than a page gets a page of its own; with 60 rows per page, the 61st one-row
        // line starts page 2, and a page filled exactly adds no blank page.
        if (used > 0 && used + n > rowsPerPage) {
            starts.push_back(i);
            used = 0;
        }
        used += n;
    }
    return starts;
}

bool PrintView(View& view, bool preview) {
    App* app = App::Current();
    if (!app) return false;
    Ui& ui = app->GetUi();

    PrintInfo info;
    info.preview = preview;
    Document* doc = view.GetDocument();
    // The job is named after the document's title, or after the application when there is no
    // title.
    info.documentName = doc && !doc->Title().empty() ? doc->Title() : app->AppName();
    if (!view.OnPreparePrinting(info)) return false;
    // The range defaults to every page; the print dialog may narrow it.
    info.fromPage = info.minPage;
    info.toPage = info.maxPage;
    if (!preview && !ui.RunPrintDialog(info)) return false;

    std::unique_ptr<DeviceContext> dc = ui.CreatePrinterDC(info);
    if (!dc) return false;
    // The page rect is the printer's full printable area in device units.
    info.pageRect = {0, 0, dc->GetDeviceCaps(DeviceCap::HorzRes), dc->GetDeviceCaps(DeviceCap::VertRes)};

    view.OnBeginPrinting(*dc, info);
    bool ok = dc->StartDoc(info.documentName);
    int first = std::max(info.minPage, info.fromPage);
    int last = std::min(info.maxPage, info.toPage);
    for (int page = first; ok && page <= last; ++page) {
        info.currentPage = page;
        view.OnPrepareDC(*dc, &info);
        // A view or dialog that clears continuePrinting stops the job before the next page.
        if (!info.continuePrinting) break;
        if (!dc->StartPage()) {
            ok = false;
            break;
        }
        view.OnPrint(*dc, info);
        if (!dc->EndPage()) ok = false;
        if (!info.continuePrinting) break;
    }
    // The document is ended only when every page succeeded, and aborted otherwise; OnEndPrinting
    // and PrintJobDone run either way.
    if (ok) ok = dc->EndDoc();
    else dc->AbortDoc();
    view.OnEndPrinting(*dc, info);
    ui.PrintJobDone(*dc, info, ok);
    return ok;
}

bool RunPrintSetup() {
    App* app = App::Current();
    return app && app->GetUi().RunPrintSetup();
}

}  // namespace platform
