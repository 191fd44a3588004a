/*
 * Implements Gindral's view, which owns the merged FLARM records in memory_ and shows the
 * document's listing. Commands read files into memory_, and its sink appends each listed line to
 * the CflarmDoc. The doc then calls OnUpdate, which resizes the scroll area and scrolls to the
 * end. Save Memory As writes the records through SaveFlarmMemory. unsaved_ and filesHeld_ track
 * whether records merged from two or more files exist only in memory, and CanClose asks about
 * them. OnBeginPrinting splits the whole listing into pages that OnPrint draws, and printing_
 * holds back screen updates until OnEndPrinting.
 */
#include "sidedata/flarm/CflarmView.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/App.h"
#include "platform/FileDialog.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/Printing.h"
#include "platform/WaitCursor.h"
#include "sidedata/flarm/CVersionDlg.h"
#include "sidedata/flarm/CflarmApp.h"
#include "sidedata/flarm/CflarmDoc.h"
#include "sidedata/flarm/FilterDlg.h"
#include "sidedata/flarm/FlarmInput.h"
#include "sidedata/flarm/FlarmSave.h"

using platform::DeviceContext;
using platform::Font;

namespace {

// The whole file (or its first `limit` bytes), or false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes, int64_t limit = -1) {
    // A directory is refused before opening, with errno EISDIR, so callers that report errno give
    // a useful reason.
    if (platform::IsDirectory(path)) {
        errno = EISDIR;
        return false;
    }
    int fd = platform::OpenFile(path, O_RDONLY, platform::Share::DenyNone);
    if (fd < 0) return false;
    int64_t size = platform::FileSize(fd);
    bool ok = size >= 0;
    if (ok) {
        // limit caps the bytes read: a limit of 16 reads 16 bytes of a 4000-byte file and all 10
        // bytes of a 10-byte file.
        if (limit >= 0 && size > limit) size = limit;
        bytes.resize(static_cast<size_t>(size));
        long n = size > 0 ? platform::ReadAt(fd, bytes.data(), bytes.size(), 0) : 0;
        // A short read fails with errno EIO; a negative count leaves errno as the read left it.
        ok = n == size;
        if (!ok && n >= 0) errno = EIO;
    }
    // Reached on every path once the open succeeded, so the descriptor is never leaked.
    platform::CloseQuietly(fd);
    return ok;
}

int AskYesNo(const std::string& question) {
    return platform::ShowMessage(question, {platform::Buttons::YesNo, platform::Icon::Question, 1});
}

}  // namespace

CflarmView::CflarmView() {
    // Every line the memory lists goes to the document, which stores it and updates the views;
    // with no document the line is dropped.
    memory_.SetSink([this](std::string_view line) {
        if (CflarmDoc* doc = GetDoc()) doc->AddLine(line);
    });
    // The screen font stands at the size of the smallest fixed font instead of 4 units.
    screenFont_ = Font{"Courier", 16, 0, platform::kWeightNormal};
    screenFont_.pitch = platform::Pitch::Fixed;
    printFont_ = platform::ListingPrintFont();
    headerFont_ = Font{"Courier", 100, 0, platform::kWeightBold};
    AddCommands();
}

CflarmDoc* CflarmView::GetDoc() const { return dynamic_cast<CflarmDoc*>(GetDocument()); }

void CflarmView::AddCommands() {
    auto& t = Commands();
    // Shared by Save Memory As and Clear Memory, which are enabled only while memory_ holds
    // records.
    auto whileStored = [this](platform::CommandState& s) { s.enabled = memory_.HasRecords(); };
    t.Add(platform::kCmdFileOpen, [this] { OnFileOpen(); });
    t.Add(kCmdFileList, [this] { OnFileList(); });
    t.Add(kCmdSetVersionNumber, [this] { OnSetVersionNumber(); });
    t.Add(kCmdSaveMemoryAs, [this] { OnSaveMemoryAs(); }, whileStored);
    t.Add(kCmdClearMemory, [this] { OnClearMemory(); }, whileStored);
    t.Add(kCmdIdFilter, [this] { OnIdFilter(); });
    // Added as a full entry so the command carries the 'P' key binding that matches the menu's
    // Ctrl+P.
    t.Add({platform::kCmdFilePrint, "&Print...", {{'P', true}}, [this] { platform::PrintView(*this, false); }, {}});
    t.Add(platform::kCmdFilePrintPreview, [this] { platform::PrintView(*this, true); });
    t.Add(platform::kCmdFilePrintSetup, [] { platform::RunPrintSetup(); });
}

void CflarmView::SyncDebugLevel() {
    // File>Debug can change the application's level at any time, so it is copied into memory_
    // before each read and save rather than once.
    if (CflarmApp* app = CflarmApp::Current()) memory_.debugLevel = app->DebugLevel();
}

// ---- Commands ----------------------------------------------------------------------------

void CflarmView::OnFileOpen() {
    platform::FileDialogRequest request;
    request.title = "Select Data File";
    request.filters = {{"File [*.fln; *bfn; *flx; *.txt]", "*.fln;*bfn;*flx;*.txt"}};
    // The chosen filter is remembered across opens.
    request.filterIndex = openFilterIndex_;
    request.fileMustExist = true;
    if (!platform::RunFileDialog(request)) return;
    openFilterIndex_ = request.filterIndex;
    std::string folder = platform::DirName(request.fileName);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
        // The folder stays as it was; the path is absolute.
    }
    ReadDataFile(request.fileName);
}

void CflarmView::OnFileList() {
    // listing is set only around the open, even when the dialog is cancelled. While it is set,
    // ReadDataFile clears the listing first and does not count the file toward unsaved merges.
    memory_.listing = true;
    OnFileOpen();
    memory_.listing = false;
}

FlarmFileKind CflarmView::ReadDataFile(const std::string& path) {
    path_ = path;
    SyncDebugLevel();
    std::string bytes;
    // On a failed read the reason goes to the listing and to the diagnostic report. The counters
    // are then left untouched and kKindUnknown is returned.
    if (!ReadWholeFile(path, bytes)) {
        const std::string why = platform::WithReason("Failed to open file " + path, errno != 0 ? errno : EIO);
        memory_.List(why);
        platform::ReportDiagnostic(why);
        return kKindUnknown;
    }
    // The counters are reset per file, so Counters().read below counts only this file's records.
    memory_.ClearCounters();
    FlarmFileKind kind;
    {
        platform::WaitCursor wait;
        if (memory_.listing) {
            if (CflarmDoc* doc = GetDoc()) doc->ClearLines();
        }
        FlarmInput input(bytes, path);
        kind = ReadFlarmFile(memory_, input);
        if (memory_.debugLevel > 0) memory_.ListF("debug = %d", memory_.debugLevel);
        memory_.ReportFlarmTotals();
        if (kind != kKindUnknown) memory_.List("Reading Complete");
        // Records of one file are still in that file; records merged from two or more are not.
        if (kind != kKindUnknown && !memory_.listing && memory_.Counters().read > 0) unsaved_ = ++filesHeld_ >= 2;
    }
    // Only successful reads reach this point, and a blank line separates each one in the listing.
    memory_.List("");
    return kind;
}

void CflarmView::OnSetVersionNumber() {
    CVersionDlg dialog;
    dialog.version = memory_.version;
    // The version changes only when the dialog ends with OK.
    if (dialog.RunModal() == platform::kIdOk) memory_.version = dialog.version;
}

void CflarmView::OnIdFilter() {
    FilterDlg dialog;
    dialog.filter = memory_.idFilter;
    if (dialog.RunModal() == platform::kIdOk) memory_.idFilter = dialog.filter;
}

void CflarmView::OnSaveMemoryAs() {
    SyncDebugLevel();
    FlarmSaveHooks hooks;
    // The interactive save asks with a Yes/No box; the path argument is not used here.
    hooks.confirmOverwrite = [](const std::string& question, const std::string&) {
        return AskYesNo(question) == platform::kIdYes;
    };
    hooks.askVersion = [this] { OnSetVersionNumber(); };
    // The dialog comes back until a save writes at least one record, or until the user cancels it.
    for (;;) {
        platform::FileDialogRequest request;
        request.save = true;
        request.title = "Save Merged Data";
        for (const FlarmSaveType& type : kFlarmSaveTypes) request.filters.push_back({type.filter, type.pattern});
        request.filterIndex = saveFilterIndex_;
        // Overwrite questions are left to the confirmOverwrite hook passed to SaveFlarmMemory.
        request.overwritePrompt = false;
        if (!platform::RunFileDialog(request)) return;
        saveFilterIndex_ = request.filterIndex;
        FlarmSaveResult result;
        {
            platform::WaitCursor wait;
            // The filters were built from kFlarmSaveTypes in order, so the filter index is the
            // 1-based save type: index 1 means kFlarmSaveTypes[0].
            result = SaveFlarmMemory(memory_, request.fileName, request.filterIndex, hooks);
        }
        if (result.written > 0) {
            // Only a Written outcome clears unsaved_; other outcomes that wrote records return and
            // leave it as it was.
            if (result.outcome == FlarmSaveOutcome::Written) {
                unsaved_ = false;
                filesHeld_ = 1;  // the memory as it now stands is in a file
            }
            return;
        }
    }
}

void CflarmView::OnClearMemory() {
    memory_.ClearMemory();
    unsaved_ = false;
    filesHeld_ = 0;
}

bool CflarmView::CanClose() {
    // There is nothing to ask when no merge happened or the memory is empty.
    if (!unsaved_ || !memory_.HasRecords()) return true;
    int answer = platform::ShowMessage(kUnsavedRecordsQuestion,
                                       {platform::Buttons::YesNoCancel, platform::Icon::Question, 0});
    if (answer == platform::kIdNo) return true;
    // No closes without saving; Cancel or any other answer keeps the window open.
    if (answer != platform::kIdYes) return false;
    OnSaveMemoryAs();
    // If the save dialog is cancelled or the save ends with another outcome, unsaved_ stays true
    // and the window stays open.
    return !unsaved_;
}

int CflarmView::RunCommandLine(const FlarmOptions& options) {
    SyncDebugLevel();
    if (options.list) {
        memory_.listing = true;
        FlarmFileKind kind = ReadDataFile(options.listInput);
        memory_.listing = false;
        if (kind == kKindUnknown) {
            std::fprintf(stderr, "gindral: cannot read %s\n", options.listInput.c_str());
            return kGindralExitFailed;
        }
        // A file that opens but yields no records also fails with kGindralExitFailed.
        if (memory_.Counters().read == 0) {
            std::fprintf(stderr, "gindral: no records read from %s\n", options.listInput.c_str());
            return kGindralExitFailed;
        }
        return kGindralExitOk;
    }
    for (const std::string& input : options.inputs) {
        // Any unreadable input stops the run before anything is written.
        if (ReadDataFile(input) == kKindUnknown) {
            std::fprintf(stderr, "gindral: cannot read %s; nothing written\n", input.c_str());
            return kGindralExitFailed;
        }
    }
    // The version asked for wins over those of the inputs.
    if (!options.version.empty()) memory_.version = options.version;
    if (!memory_.HasRecords()) {
        std::fprintf(stderr, "gindral: no records read; nothing written\n");
        return kGindralExitFailed;
    }
    // saveType counts from 1, as the dialog's filter index does, so 1 picks kFlarmSaveTypes[0].
    const FlarmSaveType& type = kFlarmSaveTypes[options.saveType - 1];
    FlarmSaveHooks hooks;
    hooks.confirmOverwrite = [&](const std::string& question, const std::string& path) {
        // An unattended run replaces only a file of the kind it writes (or an empty one).
        std::string head;
        // Only the first 16 bytes are read to detect the kind. A missing or empty file goes on to
        // the normal question, and a file of another kind is refused without asking.
        if (ReadWholeFile(path, head, 16) && !head.empty() && DetectFileKind(head) != type.kind) {
            std::fprintf(stderr, "gindral: %s is not a %s file; not overwritten\n", path.c_str(), type.kindName);
            return false;
        }
        // --force answers yes; without it the user is asked even in an unattended run.
        return options.force || AskYesNo(question) == platform::kIdYes;
    };
    hooks.askVersion = [this] { OnSetVersionNumber(); };
    FlarmSaveResult result = SaveFlarmMemory(memory_, options.output, options.saveType, hooks);
    // Success needs both a Written outcome and at least one record written.
    if (result.outcome != FlarmSaveOutcome::Written || result.written == 0) {
        std::fprintf(stderr, "gindral: nothing written to %s\n", result.path.c_str());
        return kGindralExitFailed;
    }
    return kGindralExitOk;
}

// ---- Drawing and scrolling -------------------------------------------------------------

void CflarmView::Measure(DeviceContext& dc, const Font& font) {
    dc.SelectFont(font);
    platform::TextMetrics tm = dc.GetTextMetrics();
    // Both values are clamped to 1 because OnDraw and OnBeginPrinting divide by lineHeight_ and
    // the scroll steps use both.
    lineHeight_ = std::max(1, tm.height + tm.externalLeading);
    charWidth_ = std::max(1, tm.aveCharWidth);
}

void CflarmView::UpdateScrollSizes() {
    if (auto dc = GetDC()) Measure(*dc, screenFont_);
    CflarmDoc* doc = GetDoc();
    long lines = doc ? doc->GetLineCount() : 0;
    // The height is capped at kMaxScrollUnits: 2000 lines at a line height of 20 would be 40000
    // and become 32767.
    int height = static_cast<int>(std::min<long>(lines * lineHeight_, kMaxScrollUnits));
    SetScrollSizes(platform::MapMode::Text, {2000, height}, {200, 200}, {charWidth_, lineHeight_});
}

void CflarmView::OnInitialUpdate() { OnUpdate(nullptr, 0); }

void CflarmView::OnUpdate(platform::View*, long hint) {
    // During printing, lineHeight_ comes from the print font, so screen updates wait until
    // OnEndPrinting remeasures.
    if (printing_) return;
    UpdateScrollSizes();
    if (hint == kHintLineAdded) {
        CflarmDoc* doc = GetDoc();
        // Scrolling to one line past the last keeps the newest line in view.
        long y = static_cast<long>(lineHeight_) * ((doc ? doc->GetLineCount() : 0) + 1);
        ScrollToPosition({0, static_cast<int>(std::min<long>(y, kMaxScrollUnits))});
    }
    Invalidate();
}

void CflarmView::OnDraw(DeviceContext& dc) {
    CflarmDoc* doc = GetDoc();
    if (!doc) return;
    Measure(dc, screenFont_);
    platform::Rect clip = dc.GetClipBox();
    int count = doc->GetLineCount();
    // Only rows inside the clip box are drawn. A clip of 100 to 300 with a line height of 20 draws
    // rows 5 to 15, cut back to count - 1.
    int first = std::max(0, clip.top / lineHeight_);
    int last = std::min(count - 1, clip.bottom / lineHeight_);
    for (int i = first; i <= last; ++i) dc.TextOut(0, i * lineHeight_, doc->GetLine(i));
}

// ---- Printing ----------------------------------------------------------------------------

bool CflarmView::OnPreparePrinting(platform::PrintInfo&) { return true; }

void CflarmView::OnBeginPrinting(DeviceContext& dc, platform::PrintInfo& info) {
    printing_ = true;
    Measure(dc, printFont_);
    // The header takes the first two line heights of each page.
    linesPerPage_ = std::max(1, dc.GetDeviceCaps(platform::DeviceCap::VertRes) / lineHeight_ - 2);
    CflarmDoc* doc = GetDoc();
    const std::vector<std::string> none;
    // Printing uses every stored line, not only the 2000 shown on screen.
    const auto& lines = doc ? doc->Lines() : none;
    // A line wider than the page goes on in further rows.
    printRows_ = std::make_unique<platform::PrintRows>(dc, dc.GetDeviceCaps(platform::DeviceCap::HorzRes));
    // pageStarts_ gets the index of each page's first line, counted by the rows each line wraps
    // into; its size is the page count.
    pageStarts_ = platform::PageStarts(static_cast<int>(lines.size()), linesPerPage_, [&](int i) {
        return printRows_->Count(lines[static_cast<size_t>(i)]);
    });
    info.minPage = 1;
    info.maxPage = static_cast<int>(pageStarts_.size());
}

void CflarmView::OnPrint(DeviceContext& dc, platform::PrintInfo& info) {
    CflarmDoc* doc = GetDoc();
    // A page outside the computed range, or a call without OnBeginPrinting, draws nothing.
    if (!doc || !printRows_ || info.currentPage < 1 || info.currentPage > static_cast<int>(pageStarts_.size())) return;
    Font old = dc.SelectFont(headerFont_);
    unsigned align = dc.SetTextAlign(platform::kAlignCenter | platform::kAlignTop);
    dc.TextOut(dc.GetDeviceCaps(platform::DeviceCap::HorzRes) / 2, 0, "Gindral");
    dc.SetTextAlign(align);
    // The alignment and font are restored so that Measure and the rows below use the print font.
    dc.SelectFont(old);
    Measure(dc, printFont_);
    const auto& lines = doc->Lines();
    const size_t page = static_cast<size_t>(info.currentPage - 1);
    // A page ends where the next page starts, and the last page ends with the lines.
    const size_t end = page + 1 < pageStarts_.size() ? static_cast<size_t>(pageStarts_[page + 1]) : lines.size();
    int row = 2;
    for (size_t i = static_cast<size_t>(pageStarts_[page]); i < end && i < lines.size(); ++i) {
        // Draw returns the rows used, so a wrapped line pushes the following lines down.
        row += printRows_->Draw(dc, row * lineHeight_, lineHeight_, lines[i]);
    }
}

void CflarmView::OnEndPrinting(DeviceContext&, platform::PrintInfo&) {
    printRows_.reset();
    pageStarts_.clear();
    printing_ = false;
    // The printer metrics are dropped and the screen sizes are recomputed with the screen font.
    UpdateScrollSizes();
}
