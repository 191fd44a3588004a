/*
 * Tests the Qt backend's print, print preview, file and font dialogs and the script driver, all
 * without a person at the screen. Each dialog is answered by a scripted answer queued on the
 * backend with Answers().Add: its match names the dialog, its values fill named fields, and its
 * press names the button to click. Queued answers are used in the order they were added, which the
 * save tests depend on. Printing is checked through the PDF file that the answer names, file
 * dialogs through the path and filter index written back into the request, and the font dialog
 * through the font it returns.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QFileDialog>
#include <QHeaderView>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <fstream>

#include "QtTestSupport.h"
#include "platform/FileDialog.h"
#include "platform/FontDialog.h"
#include "platform/Printing.h"
#include "platform/qt/QtDriver.h"
#include "platform/qt/QtFonts.h"
#include "platform/qt/QtSystemDialogs.h"

namespace platform::qt {
namespace {

using test::Program;

// Values are field name and value pairs that are filled in before the button named by press is
// clicked; the last member is always 0 here.
ScriptedAnswer Answer(std::string match, std::string press,
                      std::vector<std::pair<std::string, std::string>> values = {}) {
    return ScriptedAnswer{std::move(match), std::move(values), std::move(press), 0};
}

std::vector<std::string> Numbered(int n) {
    std::vector<std::string> lines;
    for (int i = 0; i < n; ++i) lines.push_back("line " + std::to_string(i));
    return lines;
}

// Page objects of a PDF file ("/Type /Page", not "/Pages").
int PdfPages(const QString& path) {
    // A file that cannot be opened gives -1, so a missing PDF fails the page comparison instead of
    // matching a count of zero.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    // Latin-1 maps every byte to one character, so binary streams in the PDF cannot stop the text
    // search.
    QString text = QString::fromLatin1(f.readAll());
    // The lookahead skips "/Pages", the page tree node: "/Type /Pages" counts 0 and "/Type/Page"
    // counts 1.
    return static_cast<int>(text.count(QRegularExpression("/Type\\s*/Page(?!s)")));
}

TEST(QtPrint, PrintingToPdfGivesTheListingsPagesAndTheChosenRange) {
    QTemporaryDir dir;
    Program p(Numbered(300));
    QString all = dir.filePath("all.pdf");
    p.app.qt->Answers().Add(Answer("Print", "OK", {{"File name", all.toStdString()}}));
    ASSERT_TRUE(PrintView(*p.view, false));
    // Rounds up. linesPerPage was set by the view's OnBeginPrinting during the print above; at 60
    // lines a page, (300 + 59) / 60 = 5 pages.
    int pages = (300 + p.view->linesPerPage - 1) / p.view->linesPerPage;
    EXPECT_GE(pages, 2);
    EXPECT_GT(p.view->linesPerPage, 50);  // the 50-unit print font: 12-point lines at the printer's 300 dpi
    EXPECT_EQ(PdfPages(all), pages);

    QString some = dir.filePath("some.pdf");
    // From 2 To 2 prints only page two, so the file holds one page object.
    p.app.qt->Answers().Add(Answer("Print", "OK", {{"File name", some.toStdString()}, {"From", "2"}, {"To", "2"}}));
    ASSERT_TRUE(PrintView(*p.view, false));
    EXPECT_EQ(PdfPages(some), 1);

    // Cancel ends PrintView with false and writes no file.
    p.app.qt->Answers().Add(Answer("Print", "Cancel"));
    EXPECT_FALSE(PrintView(*p.view, false));
}

TEST(QtPrint, PreviewShowsTheRecordedPages) {
    QTemporaryDir dir;
    Program p(Numbered(150));
    // With a shot folder set, the test expects a picture of the preview window to be saved there
    // before the Close answer is applied.
    p.app.qt->Answers().SetShotFolder(dir.path().toStdString());
    p.app.qt->Answers().Add(Answer("Print Preview", "Close"));
    EXPECT_TRUE(PrintView(*p.view, true));
    EXPECT_TRUE(QFile::exists(dir.filePath("01-print-preview.png")));
    EXPECT_EQ(p.app.qt->Answers().Left(), 0u);
}

TEST(QtFileDialog, TheChosenNameBecomesAFullPathWithItsFilter) {
    QTemporaryDir dir;
    std::ofstream(dir.filePath("a.img").toStdString()) << "x";
    Program p;
    FileDialogRequest request;
    request.title = "Select Image File";
    request.initialDir = dir.path().toStdString();
    request.filters = {{"Image File [*.img; *.awp]", "*.img;*.awp"}, {"All Files [*.*]", "*.*"}};
    p.app.qt->Answers().Add(Answer("Select Image File", "Open", {{"File name", "a.img"}, {"Files of type", "All Files [*.*]"}}));
    ASSERT_TRUE(RunFileDialog(request));
    EXPECT_EQ(request.fileName, dir.filePath("a.img").toStdString());
    // The second filter was chosen by its text, so the index counts from 1.
    EXPECT_EQ(request.filterIndex, 2);

    // Saving over a file asks first; No shows the dialog again.
    FileDialogRequest save;
    save.save = true;
    save.initialDir = dir.path().toStdString();
    // a.img exists, so Save raises a question whose text contains "already exists". No returns to
    // Save As, and the third answer cancels it.
    p.app.qt->Answers().Add(Answer("Save As", "Save", {{"File name", "a.img"}}));
    p.app.qt->Answers().Add(Answer("already exists", "No"));
    p.app.qt->Answers().Add(Answer("Save As", "Cancel"));
    EXPECT_FALSE(RunFileDialog(save));
    EXPECT_EQ(p.app.qt->Answers().Left(), 0u);

    // Each ';'-separated pattern is given an upper-case copy, and the list is written in Qt's
    // "label (patterns)" form; "*.*" becomes "*".
    EXPECT_EQ(QtNameFilter({"Image File [*.img; 0.dat]", "*.img;0.dat"}), "Image File [*.img; 0.dat] (*.img *.IMG 0.dat 0.DAT)");
    EXPECT_EQ(QtNameFilter({"All Files [*.*]", "*.*"}), "All Files [*.*] (*)");
}

TEST(QtFileDialog, APatternIsNeverTheChosenNameAndColumnsShowWhole) {
    QTemporaryDir dir;
    // A non-empty file gives the size column a text that must fit.
    std::ofstream(dir.filePath("big.img").toStdString()) << std::string(262, 'x');
    Program p;
    // "*.txt" is a pattern, never a name: chosen as the name it keeps the dialog open (here
    // until Cancel).
    FileDialogRequest save;
    save.save = true;
    save.initialDir = dir.path().toStdString();
    save.fileName = "*.txt";
    p.app.qt->Answers().Add(Answer("Save As", "Save", {{"File name", "*.txt"}}));
    p.app.qt->Answers().Add(Answer("Save As", "Cancel"));
    EXPECT_FALSE(RunFileDialog(save));
    EXPECT_EQ(p.app.qt->Answers().Left(), 0u);
    EXPECT_FALSE(QFile::exists(dir.filePath("*.txt")));

    QFileDialog dialog(nullptr, "Open", dir.path());
    // Only the non-native dialog has widgets, such as "treeView", that the test can look up.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // A desktop's type larger than the toolkit's own: the columns follow their texts.
    QFont larger = dialog.font();
    larger.setPointSizeF(larger.pointSizeF() * 1.5);
    dialog.setFont(larger);
    FitFileColumns(dialog);
    dialog.show();
    auto* tree = dialog.findChild<QTreeView*>("treeView");
    ASSERT_NE(tree, nullptr);
    int row = -1;
    (void)QTest::qWaitFor([&] {
        QAbstractItemModel* model = tree->model();
        for (int r = 0; r < model->rowCount(tree->rootIndex()); ++r) {
            if (model->index(r, 0, tree->rootIndex()).data().toString() == "big.img") row = r;
        }
        return row >= 0;
    });
    ASSERT_GE(row, 0);
    // Lets queued events run before the column widths are read.
    QCoreApplication::processEvents();
    // Column 0, the name, is skipped; only the columns after it are checked.
    for (int column = 1; column < tree->header()->count(); ++column) {
        QString text = tree->model()->index(row, column, tree->rootIndex()).data().toString();
        // The cell's text margins: the focus frame's on each side, and one pixel more.
        int margins = 2 * (tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1);
        EXPECT_GE(tree->header()->sectionSize(column), tree->fontMetrics().horizontalAdvance(text) + margins)
            << text.toStdString();
    }
}

TEST(QtPrint, APrintFontOfDefaultHeightPrintsTenPointLetters) {
    Font font{"Courier New", 0, 0, 500, false, false, Pitch::Fixed, FontFamily::Modern};
    // A height of 0 is replaced by the negative of ten points converted at the printer's dpi; a
    // set height such as 50 is kept as it is.
    Font printed = PrinterFont(font, kPrinterDpi);
    EXPECT_EQ(printed.height, -PointsToHeight(10, kPrinterDpi, false));
    font.height = 50;
    EXPECT_EQ(PrinterFont(font, kPrinterDpi).height, 50);
}

TEST(QtFontDialog, AnswersSetTheHeightInTheProgramsUnits) {
    Program p;
    FontDialogRequest request;
    request.font = Font{"Courier New", 50, 0, kWeightNormal, false, false, Pitch::Fixed, FontFamily::Modern};
    request.fixedPitchOnly = true;
    request.screenFonts = false;
    // The Size field is taken as the height itself: "120" gives a height of 120, not a point size.
    // "yes" in Bold gives kWeightBold.
    p.app.qt->Answers().Add(Answer("Font", "OK", {{"Size", "120"}, {"Bold", "yes"}}));
    ASSERT_TRUE(RunFontDialog(request));
    EXPECT_EQ(request.font.height, 120);
    EXPECT_EQ(request.font.weight, kWeightBold);
    EXPECT_EQ(request.font.face, "Courier New");
    EXPECT_EQ(request.font.pitch, Pitch::Fixed);

    // After Cancel the request keeps its font, although the answer sets Size to 10.
    p.app.qt->Answers().Add(Answer("Font", "Cancel", {{"Size", "10"}}));
    EXPECT_FALSE(RunFontDialog(request));
    EXPECT_EQ(request.font.height, 120);
}

TEST(QtDriver, StatementsAreCheckedWhenRead) {
    Program p;
    QtDriver driver(*p.app.qt);
    std::string error;
    // A line starting with '#' is a comment, and a quoted argument may contain spaces.
    EXPECT_TRUE(driver.Parse("# comment\nshot listing\ncommand File/Print Font...\nclick \"two words\" shift\nclose\n",
                             "drive.txt", error));
    EXPECT_TRUE(driver.HasWork());
    QtDriver bad(*p.app.qt);
    EXPECT_FALSE(bad.Parse("shot a\npaint b\n", "drive.txt", error));
    EXPECT_EQ(error, "drive.txt:2: unknown statement 'paint'");
    EXPECT_FALSE(bad.Parse("key\n", "drive.txt", error));
    EXPECT_EQ(error, "drive.txt:1: 'key' needs an argument");
}

}  // namespace
}  // namespace platform::qt
