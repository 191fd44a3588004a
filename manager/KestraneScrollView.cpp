/*
 * Shows one record file as a scrolling list of lines. lines_ holds record numbers in ident-index
 * order and is filled lazily in batches by GetLine, driven by drawings and by idle steps. Each
 * drawn line is read again (ReadLine, which tries cheap steps along the index before a search by
 * number) and formatted into Manager().line for DrawLine. Per-letter slots record open views and
 * views still loading, and a single holder keeps one view's files open between idle steps.
 * Commands run inside a database transaction with journal lines held until commit. Printing walks
 * the same lines through GetLine.
 */
#include "manager/KestraneScrollView.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/IdentDigits.h"
#include "dblib/DbDir.h"
#include "dblib/IsamMgr.h"
#include "dblib/Transaction.h"
#include "manager/ChangeJournal.h"
#include "manager/LineFormats.h"
#include "manager/HighestRecord.h"
#include "manager/IndexByName.h"
#include "manager/ManagerSettings.h"
#include "platform/App.h"
#include "platform/DeviceContext.h"
#include "platform/Document.h"
#include "platform/FontDialog.h"
#include "platform/Frame.h"
#include "platform/MessageBox.h"
#include "platform/Printing.h"
#include "platform/WaitCursor.h"

namespace {

// Both arrays are indexed by RecordLetterIndex. g_idleViews holds, per letter, the view whose list
// is still loading.
CKestraneScrollView* g_openViews[6] = {};
CKestraneScrollView* g_idleViews[6] = {};
// The view whose files stay open from one idle step to the next while its list loads.
CKestraneScrollView* g_idleHolder = nullptr;

// Positions at the first record whose key is equal to or above the fields' key.
bool PositionAtKey(IsamMgr& file) { return file.Find() == 0 || file.ReadCurrent() == 0; }

}  // namespace

// strchr also matches the terminator for '\0', so that letter is excluded explicitly. The result
// is the position in kRecordLetters, or -1.
int RecordLetterIndex(char letter) {
    const char* at = std::strchr(kRecordLetters, letter);
    return letter != '\0' && at ? static_cast<int>(at - kRecordLetters) : -1;
}

CKestraneScrollView*& OpenViewSlot(int index) { return g_openViews[index]; }
CKestraneScrollView*& IdleViewSlot(int index) { return g_idleViews[index]; }

bool IsRecordWindowOpen(char letter) {
    const int index = RecordLetterIndex(letter);
    // An unknown letter counts as open, so nothing tries to open a window for it.
    return index < 0 || g_openViews[index] != nullptr;
}

CKestraneScrollView::CKestraneScrollView(RecordListKind kind) : kind_(kind) {
    // The ident index number is resolved once. Without an ident field, Position selects the ident
    // index by name on every call.
    if (kind_.ident) identIndexNumber_ = IndexNumber(*kind_.file, kind_.identIndex);
    OpenViewSlot(RecordLetterIndex(kind_.letter)) = this;
    Commands().Add(kCmdAddRecord, [this] { OnAddRecord(); });
    // Change and Delete are enabled only while a line is selected.
    auto selected = [this](platform::CommandState& s) { s.enabled = selected_ >= 0; };
    Commands().Add(kCmdChangeRecord, [this] { OnChangeRecord(); }, selected);
    Commands().Add(kCmdDeleteRecord, [this] { OnDeleteRecord(); }, selected);
    Commands().Add(kCmdScreenFont, [this] {
        platform::FontDialogRequest request;
        request.font = Manager().screenFont;
        request.fixedPitchOnly = true;
        if (platform::RunFontDialog(request)) {
            Manager().screenFont = request.font;
            ApplyScrollSizes();
            Invalidate();
        }
    });
    Commands().Add(kCmdPrintFont, [] {
        platform::FontDialogRequest request;
        request.font = Manager().printFont;
        // A height of 0 means no print font has been chosen yet, and the dialog then starts from
        // 56.
        if (request.font.height == 0) request.font.height = 56;
        request.fixedPitchOnly = true;
        request.screenFonts = false;
        if (platform::RunFontDialog(request)) Manager().printFont = request.font;
    });
    // Print and Preview wait for a complete list, because OnBeginPrinting counts pages over every
    // line.
    auto complete = [this](platform::CommandState& s) { s.enabled = complete_; };
    Commands().Add({platform::kCmdFilePrint, "&Print...", {{'P', true}}, [this] { platform::PrintView(*this, false); },
                    complete});
    Commands().Add(platform::kCmdFilePrintPreview, [this] { platform::PrintView(*this, true); }, complete);
}

bool CKestraneScrollView::ExecuteCommand(unsigned id) {
    // The change journal tells the change only once the database took it.
    HoldJournalLines();
    dbtx::ImplicitTransaction change(GetDbDir());
    // The command runs inside the implicit transaction. Held lines are staged before Commit and
    // written only after it.
    const bool handled = platform::ScrollView::ExecuteCommand(id);
    StageHeldJournalLines();
    change.Commit();
    WriteHeldJournalLines();
    return handled;
}

CKestraneScrollView::~CKestraneScrollView() {
    const int index = RecordLetterIndex(kind_.letter);
    // A slot is cleared only while it still points at this view, so a newer view of the same
    // letter keeps its slot.
    if (OpenViewSlot(index) == this) OpenViewSlot(index) = nullptr;
    if (IdleViewSlot(index) == this) IdleViewSlot(index) = nullptr;
    if (g_idleHolder == this) ReleaseIdleFiles();
}

bool CKestraneScrollView::HoldsIdleFiles() const { return g_idleHolder == this; }

void CKestraneScrollView::ReleaseIdleFiles() {
    // There is only one holder. Closing it through CloseFiles also clears g_idleHolder.
    if (g_idleHolder) g_idleHolder->CloseFiles();
    g_idleHolder = nullptr;
}

// The highest record number: the number index searched for the largest number, one step back.
int32_t CKestraneScrollView::FindHighestRecord() {
    return HighestRecordNumber(*kind_.file, kind_.numberIndex, *kind_.number);
}

int32_t CKestraneScrollView::HighestRecord() {
    // A negative highest_ means not yet found. The search runs at most once until highest_ is
    // reset.
    if (highest_ < 0) highest_ = FindHighestRecord();
    return highest_;
}

int CKestraneScrollView::OpenFiles() { return kind_.file->Open(); }

void CKestraneScrollView::CloseFile(IsamMgr& file) const {
    // keepPages_ is set only by OnDraw while the list is still loading, so the next idle step
    // reopens without losing cached pages.
    if (keepPages_) file.CloseKeepingPages();
    else file.Close();
}

void CKestraneScrollView::CloseFiles() {
    CloseFile(*kind_.file);
    if (g_idleHolder == this) g_idleHolder = nullptr;
}

void CKestraneScrollView::SetIdle(bool on) {
    IdleViewSlot(RecordLetterIndex(kind_.letter)) = on ? this : nullptr;
}

void CKestraneScrollView::FormatLine(int32_t word) {
    // A negative word is the -1 that GetLine returns at the line limit (see endWord_). It is
    // formatted as the maximum-line text, and any other word leaves an empty line.
    if (word < 0) FormatMaximumLine();
    else Manager().line.Clear();
}

bool CKestraneScrollView::Position(bool fresh) {
    IsamMgr& file = *kind_.file;
    const int before = file.CurrentIndexNumber();
    // The ident index is reselected only when it is not already current, so an index kept open
    // from an earlier step keeps its position.
    if (identIndexNumber_ < 0) file.SelectIndex(kind_.identIndex);
    else if (before != identIndexNumber_) file.SelectIndexNumber(identIndexNumber_);
    if (fresh) {
        const std::string& filter = Manager().identFilter;
        if (filter.empty()) {
            (void)file.Rewind();
            return file.Next(1) == 0;
        }
        char key[9] = {};
        std::strncpy(key, filter.c_str(), 8);
        // For 'U' the stored, encoded filter is decoded into the key, because LoadRecords encodes
        // the ident field again before comparing.
        if (kind_.letter == 'U') DecodeIdentDigits(key);
        std::memcpy(kind_.ident, key, 8);
        return PositionAtKey(file);
    }
    // An idle step whose files were kept open since the last one finds the file still there.
    if (resumeKept_ && file.HasCurrent() && file.CurrentIndexNumber() == before && *kind_.number == resumeNumber_ &&
        std::memcmp(kind_.ident, resumeIdent_, 8) == 0)
        return true;
    // Resuming seeks the saved ident, then steps through records with equal or lower idents until
    // the saved number appears. Given three records with ident "ABC", the key lands on the first
    // and steps until resumeNumber_ matches. False means the record is gone.
    std::memcpy(kind_.ident, resumeIdent_, 8);
    bool ok = PositionAtKey(file);
    while (ok && *kind_.number != resumeNumber_ && std::memcmp(kind_.ident, resumeIdent_, 8) <= 0)
        ok = file.Next(1) == 0;
    return ok && *kind_.number == resumeNumber_;
}

int CKestraneScrollView::AppendRecordLines(int32_t number) { return AppendLine(number) ? 1 : 0; }

// The list follows the ident index, so a prefix filter marks the end of the run of matches: the
// first mismatch ends loading.
void CKestraneScrollView::TakeFilters() {
    const ManagerSettings& m = Manager();
    // The ident filter as strncmp over up to 8 bytes compares it, as one masked 8-byte word.
    const size_t identLength = std::min<size_t>(m.identFilter.size(), 8);
    const size_t filterEnd = strnlen(m.identFilter.c_str(), identLength);
    // compared counts the filter's bytes plus one terminator when the filter is shorter than 8.
    // "AB" gives filterEnd 2 and identLength 2, so compared is 2 and the mask covers bytes 0 and
    // 1. An empty filter gives 0, and byIdent is then false.
    const size_t compared = filterEnd < identLength ? filterEnd + 1 : identLength;
    filters_ = {};
    filters_.byIdent = compared != 0;
    std::memcpy(&filters_.identWant, m.identFilter.c_str(), compared);
    std::memset(&filters_.identMask, 0xFF, compared);
    // The pointer aims at the record's own country field, so each check reads the current record.
    // It is null when no country filter is set.
    filters_.country = m.countryFilter >= 0 ? kind_.country : nullptr;
    filters_.countryWant = m.countryFilter;
    filters_.byName = !m.nameFilter.empty();
}

bool CKestraneScrollView::LoadRecords(int count, bool keepGoing) {
    IsamMgr& file = *kind_.file;
    const bool digits = kind_.letter == 'U';
    const bool byIdent = filters_.byIdent;
    const uint64_t want = filters_.identWant, mask = filters_.identMask;
    const int32_t* country = filters_.country;
    const int32_t countryFilter = filters_.countryWant;
    const bool nameFiltered = filters_.byName;
    int added = 0, examined = 0;
    for (;;) {
        if (digits) {
            char ident[9] = {};
            std::memcpy(ident, kind_.ident, 8);
            // For 'U' the ident field is encoded in place before the compare, so it matches the
            // encoded filter OnOk stored.
            EncodeIdentDigits(ident);
            std::memcpy(kind_.ident, ident, 8);
        }
        if (byIdent) {
            uint64_t ident;
            std::memcpy(&ident, kind_.ident, sizeof ident);
            // With the file in ident order, the first ident outside the prefix ends the list, and
            // false marks it complete.
            if ((ident & mask) != want) return false;
        }
        bool pass = !(country && *country != countryFilter);
        if (pass && nameFiltered) pass = PassesNameFilter();
        if (pass) added += AppendRecordLines(*kind_.number);
        ++examined;
        if (count_ >= kMaxLines) return false;
        if (file.Next(1) != 0) return false;
        // A drawing (keepGoing) stops after count added lines, and an idle step after count
        // examined records. The position saved is the next, not yet examined record, since Next
        // already moved there. True means more may follow.
        if (keepGoing ? added >= count : examined >= count) {
            resumeNumber_ = *kind_.number;
            std::memcpy(resumeIdent_, kind_.ident, 8);
            return true;
        }
    }
}

bool CKestraneScrollView::GetLine(int index, int batch, int32_t& word) {
    // Loading starts once index reaches the last tenth of the loaded lines: with count_ 100, at
    // index 90. count_ -1 (not started) always loads, and fresh then resets the list.
    if (index >= count_ - count_ / 10 && !complete_) {
        std::optional<platform::WaitCursor> wait;
        // Idle steps pass kIdleBatch as the index, so they get no wait cursor and count examined
        // records.
        if (index < kIdleBatch) wait.emplace();
        const bool fresh = count_ <= 0;
        if (fresh) {
            count_ = 0;
            lines_.clear();
            lines_.reserve(kMaxLines + 1);
            TakeFilters();
        }
        const bool positioned = Position(fresh);
        bool more = false;
        if (positioned) more = LoadRecords(batch, index < kIdleBatch);
        if (!positioned || !more || count_ >= kMaxLines) {
            // At the limit the extra end line carries -1 and is drawn as the maximum line.
            // Otherwise the end word 0 makes GetLine return false past the last line.
            endWord_ = count_ >= kMaxLines ? -1 : 0;
            complete_ = true;
            SetIdle(false);
        }
        ApplyScrollSizes();
        if (complete_ != shownComplete_) UpdateTitle();
    }
    if (index >= 0 && index < count_) {
        // The step shortcuts apply only to reads made here, in drawing order. Other ReadLine
        // callers, such as InsertLine, always search by number.
        readingInOrder_ = true;
        word = ReadLine(index);
        readingInOrder_ = false;
        return word != 0;
    }
    if (index == count_ && complete_) {
        word = endWord_;
        return word != 0;
    }
    return false;
}

void CKestraneScrollView::ReportLoadFailure(int32_t number) const {
    char text[64];
    std::snprintf(text, sizeof text, kind_.loadFailure, static_cast<unsigned>(number));
    platform::ShowMessage(text);
}

int32_t CKestraneScrollView::ReadLine(int index) {
    const int32_t number = lines_.at(static_cast<size_t>(index));
    if ((index > 0 && StepToRecord(lines_[static_cast<size_t>(index) - 1], number)) || StepBackToRecord(index, number))
        return number > 0 ? number : 1;
    IsamMgr& file = *kind_.file;
    file.SelectIndex(kind_.numberIndex);
    *kind_.number = number;
    // A failed search reports the number and returns 0, which GetLine turns into false and ends
    // the caller's loop.
    if (file.Find() != 0) {
        ReportLoadFailure(number);
        return 0;
    }
    // Putting the ident index back on this record lets the next line's StepToRecord move forward
    // from it.
    AlignIdentIndex(number);
    return number > 0 ? number : 1;  // never 0 (the end) nor negative (the limit)
}

// A few steps, as a filter may have left records out between two lines; after a few misses
// the lines of this drawing are searched by number alone.
bool CKestraneScrollView::StepToRecord(int32_t previous, int32_t number) {
    // stepMisses_ is reset at the start of each drawing or print pass. After the third miss, every
    // line is searched by number. At most 8 Next steps are tried.
    IsamMgr& file = *kind_.file;
    if (!readingInOrder_ || stepMisses_ > 2 || identIndexNumber_ < 0 || !file.HasCurrent() ||
        file.CurrentIndexNumber() != identIndexNumber_ || *kind_.number != previous)
        return false;
    for (int step = 0; step < 8; ++step) {
        if (file.Next(1) != 0) break;
        if (*kind_.number == number) return true;
    }
    ++stepMisses_;
    return false;
}

// The record of a later line held (the last line loaded, when a drawing follows the idle
// steps): as many steps back by the ident index as lines lie between, unless a filter left
// records out there.
bool CKestraneScrollView::StepBackToRecord(int index, int32_t number) {
    IsamMgr& file = *kind_.file;
    if (!readingInOrder_ || stepMisses_ > 2 || identIndexNumber_ < 0 || !file.HasCurrent() ||
        file.CurrentIndexNumber() != identIndexNumber_)
        return false;
    const int end = std::min(count_, index + 64);
    int later = index + 1;
    while (later < end && lines_[static_cast<size_t>(later)] != *kind_.number) ++later;
    if (later >= end) return false;
    if (file.Prev(later - index) == 0 && *kind_.number == number) return true;
    ++stepMisses_;
    return false;
}

void CKestraneScrollView::AlignIdentIndex(int32_t number) {
    if (!readingInOrder_ || stepMisses_ > 2 || identIndexNumber_ < 0) return;
    IsamMgr& file = *kind_.file;
    // The ident is copied first, because stepping overwrites the record fields that are compared
    // against it.
    char ident[8];
    std::memcpy(ident, kind_.ident, sizeof ident);
    file.SelectIndexNumber(identIndexNumber_);
    bool found = PositionAtKey(file);
    while (found && *kind_.number != number && std::memcmp(kind_.ident, ident, sizeof ident) == 0)
        found = file.Next(1) == 0;
    if (found && *kind_.number == number) return;
    // Not there by its ident (never expected): the record by number again.
    ++stepMisses_;
    file.SelectIndex(kind_.numberIndex);
    *kind_.number = number;
    (void)file.Find();
}

// The files stay open for the next step (an open costs a transaction of the database folder)
// until the run of idle steps ends (ReleaseIdleFiles) or a drawing closes them.
void CKestraneScrollView::IdleStep() {
    // Nothing is loaded while busy is set.
    if (busy) return;
    const bool kept = g_idleHolder == this;
    // Another view's held files are closed first, since only one view holds files between steps.
    if (!kept) ReleaseIdleFiles();
    if (OpenFiles() != 0) return;
    g_idleHolder = this;
    int32_t word = 0;
    // resumeKept_ is true only when this view already held open files, which enables Position's
    // shortcut for one call.
    resumeKept_ = kept;
    GetLine(kIdleBatch, 4, word);
    resumeKept_ = false;
}

void CKestraneScrollView::ReloadSelected(bool keepOpen) {
    if (selected_ < 0 || OpenFiles() != 0) return;
    ReadLine(selected_);
    if (!keepOpen) CloseFiles();
}

void CKestraneScrollView::ApplyScrollSizes() {
    // An unstarted list (-1) is sized as 500 lines. The extra line leaves room for the limit line.
    // The page is the whole lines in view minus one: a height of 400 with lines of 16 gives 24
    // lines, or 384.
    const int lines = count_ < 0 ? 500 : count_;
    const platform::Rect client = ClientRect();
    const int height = client.bottom - client.top;
    const int page = std::max(1, height / lineHeight_ - 1) * lineHeight_;
    SetScrollSizes(platform::MapMode::Text, {1000, (lines + 1) * lineHeight_}, {200, page}, {charWidth_, lineHeight_});
}

void CKestraneScrollView::ShowSelection() {
    if (selected_ >= 0) {
        const platform::Rect client = ClientRect();
        const int height = client.bottom - client.top;
        // Scrolls to centre the selection only when the list is taller than the window.
        if ((count_ + 1) * lineHeight_ > height)
            ScrollToPosition({0, std::max(0, selected_ * lineHeight_ - height / 2)});
    }
    Invalidate();
}

void CKestraneScrollView::RedrawSelected() { Invalidate(); }

// The record fields must hold the new record on entry, because its ident is copied as the search
// key. The binary search finds the first loaded line with a greater ident, so a new line goes
// after equal idents.
void CKestraneScrollView::InsertLine(int32_t word) {
    if (!kind_.ident) return;
    char ident[8];
    std::memcpy(ident, kind_.ident, 8);
    int low = 0, high = count_;
    if (OpenFiles() != 0) return;
    while (low < high) {
        const int mid = (low + high) / 2;
        ReadLine(mid);
        if (std::memcmp(kind_.ident, ident, 8) > 0) high = mid;
        else low = mid + 1;
    }
    CloseFiles();
    // A place past the loaded lines of an unfinished list is skipped, because later loading
    // reaches the record there anyway.
    if (low >= count_ && !complete_) return;
    lines_.insert(lines_.begin() + low, word);
    ++count_;
    selected_ = low;
    ApplyScrollSizes();
    ShowSelection();
}

void CKestraneScrollView::UpdateTitle() {
    shownComplete_ = complete_;
    platform::Document* doc = GetDocument();
    if (!doc) return;
    std::string title = doc->Title();
    // The title is cut at its first '*' and gets one back while loading, so "Airports*" becomes
    // "Airports" once complete.
    title = title.substr(0, title.find('*'));
    if (!complete_) title += '*';
    doc->SetTitle(title);
    if (platform::Frame* frame = GetFrame()) frame->SetTitle(title);
}

int CKestraneScrollView::PartOfSelected(int32_t) const { return 0; }

void CKestraneScrollView::TextOutLine(platform::DeviceContext& dc, std::string_view text, int skip, int first,
                                      int end, int y, bool highlighted) {
    end = std::min<int>(end, static_cast<int>(text.size()));
    if (first >= end) return;
    // x is the width of the characters from skip up to first, so the parts of one line join at the
    // right columns.
    const int x = dc.GetTextExtent(text.substr(skip, first - skip)).cx;
    if (highlighted) {
        dc.SetTextColor(dc.GetSysColor(platform::SystemColor::HighlightText));
        dc.SetBkColor(dc.GetSysColor(platform::SystemColor::Highlight));
        dc.SetBkMode(platform::BkMode::Opaque);
    } else {
        dc.SetTextColor(dc.GetSysColor(platform::SystemColor::WindowText));
        dc.SetBkMode(platform::BkMode::Transparent);
    }
    dc.TextOut(x, y, text.substr(first, end - first));
}

void CKestraneScrollView::DrawLine(platform::DeviceContext& dc, int line, int part) {
    ListingLine& buffer = Manager().line;
    std::string_view trimmed(buffer.Text(), static_cast<size_t>(buffer.Trim()));
    while (!trimmed.empty() && static_cast<unsigned char>(trimmed.back()) < '!') trimmed.remove_suffix(1);
    // The first 5 columns, the record number, are skipped unless record numbers are shown.
    const int skip = Manager().recordNumbers ? 0 : 5;
    const int y = line * lineHeight_;
    if ((line != selected_ || printing_) && static_cast<int>(trimmed.size()) >= skip) {
        TextOutLine(dc, trimmed, skip, skip, static_cast<int>(trimmed.size()), y, false);
        return;
    }
    std::string text(trimmed);
    if (static_cast<int>(text.size()) < skip) text.resize(static_cast<size_t>(skip), ' ');
    const int size = static_cast<int>(text.size());
    if (line != selected_ || printing_) {
        TextOutLine(dc, text, skip, skip, size, y, false);
        return;
    }
    // Part 0 highlights the whole line over a band 1000 characters wide. Part 3 highlights from
    // column 14. Part 1 highlights columns 14–29 (or 14–32 when column 31 is 'X') if column 14 is
    // not blank. Part 2 highlights from column 50 when the line is longer. Anything else draws the
    // line plain.
    if (part == 0) {
        dc.FillSolidRect({0, y, 1000 * charWidth_, y + lineHeight_}, dc.GetSysColor(platform::SystemColor::Highlight));
        TextOutLine(dc, text, skip, skip, size, y, true);
    } else if (part == 3) {
        TextOutLine(dc, text, skip, skip, 14, y, false);
        TextOutLine(dc, text, skip, std::max(14, skip), size, y, true);
    } else {
        if (size < 29) text.resize(29, ' ');
        const int padded = static_cast<int>(text.size());
        int from = skip, to = padded;
        if (part == 1 && text[14] != ' ') {
            from = 14;
            to = text.size() > 31 && text[31] == 'X' ? 32 : 29;
        } else if (part == 2 && padded > 50) {
            from = 50;
            to = padded;
        } else {
            TextOutLine(dc, text, skip, skip, padded, y, false);
            return;
        }
        TextOutLine(dc, text, skip, skip, from, y, false);
        TextOutLine(dc, text, skip, from, to, y, true);
        TextOutLine(dc, text, skip, to, padded, y, false);
    }
}

void CKestraneScrollView::OnDraw(platform::DeviceContext& dc) {
    dc.SelectFont(Manager().screenFont);
    const platform::TextMetrics tm = dc.GetTextMetrics();
    if (tm.height > 0 && (tm.height != lineHeight_ || tm.aveCharWidth != charWidth_)) {
        lineHeight_ = tm.height;
        charWidth_ = std::max(1, tm.aveCharWidth);
        ApplyScrollSizes();
    }
    const platform::Rect clip = dc.GetClipBox();
    const int first = std::max(0, clip.top / lineHeight_);
    const int last = std::max(first, (clip.bottom - 1) / lineHeight_);
    stepMisses_ = 0;
    if (OpenFilesToDraw() == 0) {
        HighestRecord();  // while the files are open: the search costs no open of its own
        for (int line = first; line <= last; ++line) {
            int32_t word = 0;
            if (!GetLine(line, last - first + 1, word)) break;
            FormatLine(word);
            int part = 0;
            // drawnPart_ records the part actually drawn for the selected line.
            if (line == selected_) part = drawnPart_ = PartOfSelected(word);
            DrawLine(dc, line, part);
        }
        // Pages are kept only while the list is unfinished, for the idle step that follows.
        keepPages_ = !complete_;
        CloseFiles();
        keepPages_ = false;
    }
    if (count_ == 0) {
        const platform::Rect client = ClientRect();
        dc.SetBkMode(platform::BkMode::Transparent);
        dc.SetTextColor(dc.GetSysColor(platform::SystemColor::WindowText));
        const std::string none = "No Matching Items";
        const platform::Size size = dc.GetTextExtent(none);
        const platform::Point origin = ScrollPosition();
        // The message is centred in the visible area, offset by the scroll position.
        dc.TextOut(origin.x + (client.right - client.left - size.cx) / 2,
                   origin.y + (client.bottom - client.top - size.cy) / 2, none);
    }
    if (!complete_) SetIdle(true);
}

void CKestraneScrollView::OnUpdate(platform::View*, long hint) {
    // Hint 1 empties the list and sets count_ to -1, so the next GetLine starts a fresh load with
    // the current filters.
    if (hint == 1 && !printing_) {
        ScrollToPosition({0, 0});
        selected_ = -1;
        lines_.clear();
        complete_ = false;
        count_ = -1;
        SetIdle(false);
    }
    // A list still to load is served by the idle turns from now on, not only once drawn: a
    // drawing the window system makes between idle turns is no input that starts them again.
    if (!complete_ && !printing_) SetIdle(true);
    ApplyScrollSizes();
    Invalidate();
}

void CKestraneScrollView::OnInitialUpdate() {
    shownComplete_ = true;
    UpdateTitle();
    OnUpdate(nullptr, 0);
}

void CKestraneScrollView::OnSize(int cx, int cy) {
    platform::ScrollView::OnSize(cx, cy);
    ApplyScrollSizes();
}

void CKestraneScrollView::OnLButtonDown(unsigned, platform::Point point) {
    const platform::Point logical = ClientToLogical(point);
    const int line = logical.y / lineHeight_;
    selected_ = line >= 0 && line < count_ ? line : -1;
    // A click right of column 35 (30 with record numbers hidden) chooses part 2, and anything else
    // part 1. With characters 8 wide and numbers hidden, the split is at 240.
    const int split = (35 - (Manager().recordNumbers ? 0 : 5)) * charWidth_;
    clickedPart_ = point.x > split ? 2 : 1;
    Invalidate();
}

std::string CKestraneScrollView::OnContextMenu(platform::Point point) {
    OnLButtonDown(platform::kMouseLeft, point);
    // A right-click selects the line under the pointer first, then offers the "&Edit" menu.
    return "&Edit";
}

void CKestraneScrollView::OnLButtonDblClk(unsigned flags, platform::Point point) {
    OnLButtonDown(flags, point);
    RunLineCommand();
}

void CKestraneScrollView::RunLineCommand() {
    if (selected_ < 0 || busy) return;
    // The part of the line the command acts on, as the next drawing will show it.
    if (OpenFilesToDraw() == 0) {
        const int32_t word = ReadLine(selected_);
        if (word != 0) drawnPart_ = PartOfSelected(word);
        CloseFiles();
    }
    if (const unsigned id = LineCommand()) ExecuteCommand(id);
}

void CKestraneScrollView::SelectLine(int line) {
    if (count_ <= 0) return;
    // The line is clamped into the list. Scrolling moves only as far as needed to bring the line
    // fully into view.
    line = std::clamp(line, 0, count_ - 1);
    selected_ = line;
    const platform::Rect client = ClientRect();
    const int height = client.bottom - client.top;
    const int top = ScrollPosition().y;
    const int y = line * lineHeight_;
    if (y < top) ScrollToPosition({ScrollPosition().x, y});
    else if (y + lineHeight_ > top + height) ScrollToPosition({ScrollPosition().x, y + lineHeight_ - height});
    Invalidate();
}

bool CKestraneScrollView::SelectWord(int32_t word) {
    if (OpenFiles() != 0) return false;
    auto at = [&] { return std::find(lines_.begin(), lines_.begin() + std::max(count_, 0), word); };
    // Batches of 50 lines load until the word appears or the list is complete. The loop stops if a
    // batch adds nothing and the list is still unfinished.
    while (!complete_ && at() == lines_.begin() + std::max(count_, 0)) {
        const int before = count_;
        int32_t read = 0;
        GetLine(std::max(count_, 0), 50, read);
        if (count_ == before && !complete_) break;
    }
    CloseFiles();
    const auto it = at();
    if (it == lines_.begin() + std::max(count_, 0)) return false;
    SelectLine(static_cast<int>(it - lines_.begin()));
    return true;
}

bool CKestraneScrollView::OnKeyDown(const platform::Key& key) {
    if (key.ctrl || key.alt) return false;
    const platform::Rect client = ClientRect();
    const int page = std::max(1, (client.bottom - client.top) / lineHeight_ - 1);
    // A scroll position of 20 with lines of 16 gives (20+15)/16 = 2. With nothing selected, the
    // keys start from this line.
    const int top = (ScrollPosition().y + lineHeight_ - 1) / lineHeight_;  // the first whole line in sight
    const int at = selected_;
    switch (key.code) {
    case platform::kKeyHome: SelectLine(0); return true;
    case platform::kKeyEnd:
        SelectLine(count_ - 1);
        ScrollToPosition({ScrollPosition().x, TotalSize().cy});  // the limit's line too
        return true;
    case platform::kKeyPageDown: SelectLine(at < 0 ? top + page : at + page); return true;
    case platform::kKeyPageUp: SelectLine(at < 0 ? top : at - page); return true;
    case platform::kKeyDown: SelectLine(at < 0 ? top : at + 1); return true;
    case platform::kKeyUp: SelectLine(at < 0 ? top : at - 1); return true;
    case platform::kKeyLeft:
    case platform::kKeyRight:
        // An airport row's frequency part (left) or runway part (right), as a click there chooses.
        if (kind_.letter != 'A') return false;
        clickedPart_ = key.code == platform::kKeyLeft ? 1 : 2;
        Invalidate();
        return true;
    case platform::kKeyReturn: RunLineCommand(); return true;
    default: return false;
    }
}

bool CKestraneScrollView::OnPreparePrinting(platform::PrintInfo& info) {
    info.minPage = 1;
    info.currentPage = 1;
    return true;
}

void CKestraneScrollView::OnBeginPrinting(platform::DeviceContext& dc, platform::PrintInfo& info) {
    dc.SelectFont(Manager().printFont);
    printLineHeight_ = std::max(1, dc.GetTextMetrics().height);
    printing_ = true;
    // The page height in print lines gives the rows per page.
    const int rowsPerPage = std::max(1, (info.pageRect.bottom - info.pageRect.top) / printLineHeight_);
    // A line wider than the page goes on in further rows: a page holds as many lines as the
    // widest line's rows allow.
    const platform::PrintRows rows(dc, info.pageRect.right - info.pageRect.left);
    const int skip = Manager().recordNumbers ? 0 : 5;
    int widest = 1;
    if (OpenFilesToDraw() == 0) {
        stepMisses_ = 0;
        int32_t word = 0;
        // Every line is loaded and formatted once to find how many printed rows the widest line
        // needs.
        for (int i = 0; i < count_ && GetLine(i, 50, word); ++i) {
            FormatLine(word);
            const int length = Manager().line.Trim();
            if (length > skip) widest = std::max(widest, rows.Count(std::string_view(Manager().line.Text() + skip, length - skip)));
        }
        CloseFiles();
    }
    // With 60 rows and a widest line of 2 rows, 30 lines fit a page. 95 lines then give maxPage
    // 95/30+1 = 4.
    linesPerPage_ = std::max(1, rowsPerPage / widest);
    info.minPage = 1;
    info.maxPage = std::max(0, count_) / linesPerPage_ + 1;
}

void CKestraneScrollView::OnPrint(platform::DeviceContext& dc, platform::PrintInfo& info) {
    dc.SelectFont(Manager().printFont);
    dc.SetBkMode(platform::BkMode::Transparent);
    const int skip = Manager().recordNumbers ? 0 : 5;
    if (OpenFilesToDraw() != 0) return;
    stepMisses_ = 0;
    const platform::PrintRows rows(dc, info.pageRect.right - info.pageRect.left);
    // Each page prints the fixed run of lines starting at (page-1) × linesPerPage_. row advances
    // by the rows each line took.
    const int first = (info.currentPage - 1) * linesPerPage_;
    int row = 0;
    for (int line = 0; line < linesPerPage_; ++line) {
        int32_t word = 0;
        if (!GetLine(first + line, 50, word)) break;
        FormatLine(word);
        ListingLine& buffer = Manager().line;
        const int length = buffer.Trim();
        if (length > skip) {
            row += rows.Draw(dc, row * printLineHeight_, printLineHeight_, std::string_view(buffer.Text() + skip, length - skip));
        } else {
            ++row;
        }
    }
    CloseFiles();
}

void CKestraneScrollView::OnEndPrinting(platform::DeviceContext&, platform::PrintInfo&) {
    printing_ = false;
    // Clearing printing_ lets drawing highlight the selection again, and the scroll sizes are
    // reapplied.
    linesPerPage_ = 0;
    ApplyScrollSizes();
}

void CKestraneScrollView::RemoveLines(int first, int count) {
    // A range that is empty or runs past the loaded lines is ignored. A removal clears the
    // selection, since its line number may no longer be valid.
    if (first < 0 || count <= 0 || first + count > count_) return;
    lines_.erase(lines_.begin() + first, lines_.begin() + first + count);
    count_ -= count;
    selected_ = -1;
    ApplyScrollSizes();
    Invalidate();
}
