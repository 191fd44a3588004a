/*
 * Printing through one QPrinter kept for the whole run, so choices in the print and setup dialogs
 * carry over to later jobs. RunPrintDialog fills the page range of PrintInfo; CreatePrinterDC
 * gives a context that either paints on the printer or, for preview, records each page;
 * PrintJobDone replays the recorded pages in a preview dialog. Scripted answers preset the
 * dialogs' values, then press a button once the dialog shows.
 */
#include "platform/qt/QtPrintSupport.h"

#include <QDir>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QPrinterInfo>

#include <cstdlib>

#include "platform/Dialog.h"
#include "platform/qt/QtDialogWindow.h"
#include "platform/qt/QtFonts.h"
#include "platform/qt/QtText.h"
#include "platform/qt/QtUi.h"

namespace platform::qt {
namespace {


// Ids of the controls the headless backend's twins of these dialogs have.
constexpr int kIdFrom = 1152;
constexpr int kIdTo = 1153;
constexpr int kIdFile = 1154;
constexpr int kIdLandscape = 1056;

// The drawable page area in device pixels, at the printer's resolution.
QSize PageSize(QPrinter& printer) { return printer.pageRect(QPrinter::DevicePixel).size().toSize(); }

// Presses the scripted button of a window the layer did not declare: OK-like buttons accept
// it as it stands (its values were set before it opened), anything else cancels.
void PressScripted(QtUi& ui, QDialog& dialog, const ScriptedAnswer& answer) {
    // A window already gone from the screen is not pressed. Print, save and open count as
    // accepting; a name neither accepting nor cancelling is reported, then cancelled.
    if (!dialog.isVisible()) return;
    int id = ButtonIdFromName(answer.press);
    std::string press = ControlLabelKey(answer.press);
    if (id == kIdOk || id == kIdYes || press == "print" || press == "save" || press == "open") {
        dialog.done(QDialog::Accepted);
        return;
    }
    if (id != kIdCancel && id != kIdNo && press != "close") {
        ui.Answers().Report(AnswerWhere(answer) + "no button '" + answer.press + "' in dialog '" +
                            To1252(dialog.windowTitle()) + "'; cancelled");
    }
    dialog.done(QDialog::Rejected);
}

}  // namespace

QtPrinterDC::QtPrinterDC(QPrinter& printer, bool preview)
    : QtDC(&printer, nullptr, true, PageSize(printer), printer.resolution()), printer_(printer), preview_(preview) {
    // In preview, drawing is recorded into pages_ and nothing is begun on the printer.
    if (preview_) RecordInto(&pages_);
}

QtPrinterDC::~QtPrinterDC() {
    if (painter_ && painter_->isActive()) painter_->end();
}

bool QtPrinterDC::StartDoc(const std::string& documentName) {
    printer_.setDocName(From1252(documentName));
    if (preview_) return true;
    painter_ = std::make_unique<QPainter>();
    // Beginning the painter opens the output; false when it cannot start.
    if (!painter_->begin(&printer_)) return false;
    SetPainter(painter_.get());
    return true;
}

bool QtPrinterDC::StartPage() {
    if (preview_) {
        pages_.emplace_back();
        return true;
    }
    if (!painter_ || !painter_->isActive()) return false;
    // Begin already opened page one, so the first call needs no newPage: the post-increment reads
    // 0 then, and later calls call newPage.
    return pagesStarted_++ == 0 || printer_.newPage();
}

bool QtPrinterDC::EndDoc() {
    if (preview_) return true;
    // The context drops the painter before it ends, so no drawing goes to an ended painter.
    SetPainter(nullptr);
    return painter_ && painter_->end();
}

void QtPrinterDC::AbortDoc() {
    if (preview_ || !painter_ || !painter_->isActive()) return;
    printer_.abort();
    SetPainter(nullptr);
    painter_->end();
}

QtPrintSupport::QtPrintSupport(QtUi& ui) : ui_(ui), printer_(std::make_unique<QPrinter>(QPrinter::HighResolution)) {
    // Device pixels then count 300 per inch, the unit of print font heights.
    printer_->setResolution(kPrinterDpi);
}

QtPrintSupport::~QtPrintSupport() = default;

bool QtPrintSupport::RunPrintDialog(PrintInfo& info) {
    ScriptedAnswer answer;
    bool scripted = ui_.Answers().Take("Print", {"From", "To", "File name"}, answer);
    printer_->setPrintRange(QPrinter::AllPages);
    if (printer_->outputFileName().isEmpty() && QPrinterInfo::availablePrinterNames().isEmpty()) {
        // No printer: the dialog offers a PDF file only. It goes into the working folder, named
        // after the document (Qt's own default is the home folder).
        QString name;
        // Only letters, digits, '-' and '_' are kept; a run of spaces becomes one underscore,
        // leading and trailing ones dropped: "Sales Report 2" gives "Sales_Report_2.pdf", a name
        // with nothing kept "print.pdf". A file set earlier stays.
        for (QChar c : From1252(info.documentName)) {
            if (c.isLetterOrNumber() || c == '-' || c == '_') name += c;
            else if (c == ' ' && !name.isEmpty() && !name.endsWith('_')) name += '_';
        }
        while (name.endsWith('_')) name.chop(1);
        printer_->setOutputFileName(QDir::current().absoluteFilePath((name.isEmpty() ? QStringLiteral("print") : name) + ".pdf"));
    }
    if (scripted) {
        auto values = ui_.Answers().ValuesFor(answer, {{"From", kIdFrom}, {"To", kIdTo}, {"File name", kIdFile}}, "Print");
        if (values.count(kIdFile)) {
            QString file = FromPath(values[kIdFile]);
            printer_->setOutputFileName(QDir::current().absoluteFilePath(file));
        }
        if (values.count(kIdFrom) || values.count(kIdTo)) {
            // A missing bound takes the document's min or max page; atoi gives 0 for text that is
            // not a number.
            int from = values.count(kIdFrom) ? std::atoi(values[kIdFrom].c_str()) : info.minPage;
            int to = values.count(kIdTo) ? std::atoi(values[kIdTo].c_str()) : info.maxPage;
            printer_->setPrintRange(QPrinter::PageRange);
            printer_->setFromTo(from, to);
        }
    }
    QPrintDialog dialog(printer_.get(), ui_.DialogParent());
    dialog.setWindowTitle("Print");
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    dialog.setMinMax(info.minPage, info.maxPage);
    if (scripted) ui_.Answers().WhenShown(dialog, [] {}, [this, &dialog, answer] { PressScripted(ui_, dialog, answer); });
    if (ui_.ExecModal(dialog) != QDialog::Accepted) return false;
    // A range starting at page 0 counts as no range, and an end of 0 means the last page.
    if (printer_->printRange() == QPrinter::PageRange && printer_->fromPage() > 0) {
        info.fromPage = printer_->fromPage();
        info.toPage = printer_->toPage() > 0 ? printer_->toPage() : info.maxPage;
    } else {
        info.fromPage = info.minPage;
        info.toPage = info.maxPage;
    }
    return true;
}

std::unique_ptr<DeviceContext> QtPrintSupport::CreatePrinterDC(const PrintInfo& info) {
    return std::make_unique<QtPrinterDC>(*printer_, info.preview);
}

void QtPrintSupport::PrintJobDone(DeviceContext& dc, const PrintInfo& info, bool ok) {
    auto* job = dynamic_cast<QtPrinterDC*>(&dc);
    // Only successful preview jobs are shown. The replay reads the job's pages by reference, valid
    // while the modal dialog runs within this call; pages are separated by newPage.
    if (!info.preview || !ok || !job) return;
    const std::vector<DrawPage>& pages = job->Pages();
    QPrintPreviewDialog preview(printer_.get(), ui_.DialogParent());
    preview.setWindowTitle("Print Preview");
    QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&pages](QPrinter* printer) {
        QPainter painter(printer);
        for (std::size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) printer->newPage();
            PaintPage(painter, pages[i]);
        }
    });
    if (auto* widget = preview.findChild<QPrintPreviewWidget*>()) {
        widget->setViewMode(QPrintPreviewWidget::SinglePageView);
        widget->fitToWidth();
    }
    // At most 760x860, and no larger than the available screen area.
    preview.resize(QSize(760, 860).boundedTo(AvailableArea(ui_.DialogParent()).size()));
    ScriptedAnswer answer;
    if (ui_.Answers().Take("Print Preview", {}, answer)) {
        ui_.Answers().WhenShown(preview, [] {}, [this, &preview, answer] { PressScripted(ui_, preview, answer); });
    }
    ui_.ExecModal(preview);
}

bool QtPrintSupport::RunPrintSetup() {
    ScriptedAnswer answer;
    bool scripted = ui_.Answers().Take("Print Setup", {"Landscape"}, answer);
    if (scripted) {
        auto values = ui_.Answers().ValuesFor(answer, {{"Landscape", kIdLandscape}}, "Print Setup");
        if (values.count(kIdLandscape)) {
            std::string v = ControlLabelKey(values[kIdLandscape]);
            // The answer counts as landscape only for one of these words; anything else sets
            // portrait.
            bool landscape = v == "1" || v == "yes" || v == "on" || v == "true" || v == "checked";
            printer_->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
        }
    }
    QPageSetupDialog dialog(printer_.get(), ui_.DialogParent());
    dialog.setWindowTitle("Print Setup");
    if (scripted) ui_.Answers().WhenShown(dialog, [] {}, [this, &dialog, answer] { PressScripted(ui_, dialog, answer); });
    return ui_.ExecModal(dialog) == QDialog::Accepted;
}

const PrinterSettings& QtPrintSupport::Settings() const {
    QString file = printer_->outputFileName();
    // Refreshed from the printer on each call; a file output shows as "PDF: " and its path.
    settings_.printerName = To1252(file.isEmpty() ? printer_->printerName() : "PDF: " + file);
    if (settings_.printerName.empty()) settings_.printerName = "Default printer";
    QSize page = PageSize(*printer_);
    settings_.pageSize = {page.width(), page.height()};
    settings_.dpi = printer_->resolution();
    settings_.landscape = printer_->pageLayout().orientation() == QPageLayout::Landscape;
    return settings_;
}

}  // namespace platform::qt
