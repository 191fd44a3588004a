/*
 * Holds the generator's listing. Until a listing kind is shown, its lines are the base document's
 * own; after that, each line is an index entry formatted through the format hook, and two sentinel
 * entries give fixed texts. StartListing clears the index and passes the file to the open hook,
 * and ShowRequestedKind must follow before the new kind is shown. The newest document also gets
 * the database library's status lines, which replace its last line, and its error texts, which end
 * the program.
 */
#include "gen/shell/CGenDoc.h"

#include "dblib/DiskMgr.h"
#include "gen/shell/GenRun.h"
#include "gen/shell/OperationContext.h"
#include "gen/image/Image.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"

namespace {
CGenDoc* g_registered = nullptr;
}

CGenDoc::CGenDoc(ListingHooks hooks)
    : ListingDocument({kMaxLines, kTruncateLines, kListingTruncatedText, kCompareLength}), hooks_(std::move(hooks)) {
    g_registered = this;
    IsamSetStatusHook(&CGenDoc::OnIsamStatus);
    IsamSetErrorHook(&CGenDoc::OnIsamError);
}

CGenDoc::~CGenDoc() {
    // Only the registered document clears the hooks, so destroying a document that has already
    // been replaced leaves the newer one's hooks in place.
    if (g_registered == this) {
        g_registered = nullptr;
        IsamSetStatusHook(nullptr);
        IsamSetErrorHook(nullptr);
    }
    image_.reset();
}

void CGenDoc::SetImage(std::unique_ptr<Image> image) { image_ = std::move(image); }

int CGenDoc::GetLineCount() const {
    if (shownKind_ == 0) return ListingDocument::GetLineCount();
    const size_t count = listingIndex_.size();
    // The count is capped at the limit plus one. With a limit of N and N+5 entries, N+1 lines
    // show, and line N reads the over-the-limit text (see GetLine).
    return static_cast<int>(count > kMaxListingHandles ? kMaxListingHandles + 1 : count);
}

const std::string& CGenDoc::GetLine(int i) {
    if (shownKind_ != 0 && i == static_cast<int>(kMaxListingHandles) && listingIndex_.size() > kMaxListingHandles) {
        lineBuffer_ = kMaxListableText;
        return lineBuffer_;
    }
    return ListedLine(i);
}

int CGenDoc::ListedLineCount() const {
    if (shownKind_ == 0) return ListingDocument::GetLineCount();
    return static_cast<int>(listingIndex_.size());
}

const std::string& CGenDoc::ListedLine(int i) {
    if (shownKind_ == 0) return ListingDocument::GetLine(i);
    static const std::string empty;
    if (i < 0 || i >= ListedLineCount()) return empty;
    const int32_t entry = listingIndex_[static_cast<size_t>(i)];
    if (entry == kListingMaxLines) {
        lineBuffer_ = kMaxListableText;
    } else if (entry == kListingNoItems) {
        lineBuffer_ = kNoMatchingItemsText;
    } else {
        lineBuffer_.clear();
        if (hooks_.format) hooks_.format(entry, lineBuffer_);
    }
    return lineBuffer_;
}

void CGenDoc::StartListing(const char* fileName, int kind) {
    // A negative kind repeats the last kind shown. shownKind_ stays 0 until ShowRequestedKind, so
    // lines come from the base document in the meantime.
    if (kind < 0) kind = lastShownKind_;
    shownKind_ = 0;
    if (kind != 0 && fileName && *fileName && hooks_.open) {
        platform::BeginWaitCursor();
        listingIndex_.clear();
        requestedKind_ = kind;
        LinesChanged();
        hooks_.open(*this, fileName, kind);
        return;
    }
    LinesChanged();
}

void CGenDoc::ShowRequestedKind() {
    shownKind_ = requestedKind_;
    if (shownKind_ != 0) lastShownKind_ = shownKind_;
}

void CGenDoc::OnIsamStatus(const char* text) {
    if (g_registered) g_registered->ReplaceLastLine(text ? text : "", false);
}

void CGenDoc::OnIsamError(const char* text) {
    platform::ShowMessage(text ? text : "", {platform::Buttons::Ok, platform::Icon::Error});
    GenExit(kExitFatal);
}
