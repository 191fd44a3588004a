// Print jobs: the page loop over a printer DeviceContext, print preview and
// printer setup.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DeviceContext.h"
#include "platform/Geometry.h"

namespace platform {

class View;

// The listings' print font: "Courier New" of the given height, fixed pitch (0: the printer's
// default size).
Font ListingPrintFont(int height = 50);

// Rows of printed text on a page `pageWidth` device units wide, measured on the fixed-pitch font
// selected into the context: a line wider than the page goes on in further rows, indented, so
// that no character is cut at the page's right edge. Trailing blanks take no row.
class PrintRows {
public:
    PrintRows(DeviceContext& dc, int pageWidth);
    int Columns() const { return columns_; }
    int Indent() const { return indent_; }
    // The pieces of a line, one a row, without the continuation indent.
    std::vector<std::string_view> Split(std::string_view line) const;
    // Rows the line takes (1 for an empty line).
    int Count(std::string_view line) const;
    // Draws the line from y down, a row each rowHeight; returns the rows it took.
    int Draw(DeviceContext& dc, int y, int rowHeight, std::string_view line) const;

private:
    int columns_ = 1;
    int indent_ = 0;
};

// The first line of each page when line i takes rows(i) rows and a page holds rowsPerPage rows:
// a line starts a new page when it does not fit on what is left of the current one. At least one
// page (0 for an empty listing).
std::vector<int> PageStarts(int lineCount, int rowsPerPage, const std::function<int(int)>& rows);

struct PrintInfo {
    bool preview = false;
    int minPage = 1;          // page range the view offers (set in OnPreparePrinting)
    int maxPage = 0xFFFF;
    int fromPage = 1;         // range chosen in the print dialog
    int toPage = 0xFFFF;
    int currentPage = 1;
    bool continuePrinting = true;  // a view may clear it in OnPrint to stop
    Rect pageRect;            // printable area of the page, device units
    std::string documentName;
};

// Printer settings kept by the backend between jobs (File > Print Setup).
struct PrinterSettings {
    std::string printerName = "Default printer";
    Size pageSize{4800, 6600};  // device units of the printable area
    int dpi = 600;
    bool landscape = false;
};

// File > Print / Print Preview for a view: OnPreparePrinting, the print
// dialog (not for a preview), the backend's printer context, OnBeginPrinting,
// then for each page StartPage, OnPrepareDC, OnPrint, EndPage, and EndDoc
// and OnEndPrinting. A maxPage below minPage prints no page. Returns false
// when cancelled or the printer failed.
bool PrintView(View& view, bool preview);

// File > Print Setup: the backend's printer setup dialog; true on OK.
bool RunPrintSetup();

}  // namespace platform
