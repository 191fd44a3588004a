/*
 * Holds the text lines of a listing, caps them on each append, lets the last line be overwritten
 * in place as a progress line, and tells or repaints its views. AppendLine is the shared step that
 * stores, echoes and caps a line. AddLine and ClearLines add the LinesChanged broadcast, so every
 * view re-sizes and scrolls. ReplaceLastLine skips that broadcast and repaints only the bottom
 * line of the first listing view, which FirstListingView caches until the document's views change.
 */
#include "platform/ListingDocument.h"

#include <algorithm>
#include <cstring>

#include "platform/App.h"
#include "platform/ListingView.h"
#include "platform/ReplaceText.h"

namespace platform {

namespace {

// Whether the texts agree in their first `length` characters, as a bounded C-string compare:
// each text ends at its first NUL.
bool SameLeadingText(std::string_view a, const std::string& b, size_t length) {
    // Usually both hold the same `length` bytes and no NUL among them.
    if (a.size() >= length && b.size() >= length && std::memcmp(a.data(), b.data(), length) == 0 &&
        std::memchr(a.data(), '\0', length) == nullptr) {
        // Fast path: for example, with compareLength 5, "Copy 5%" and "Copy 7%" agree in "Copy "
        // and count as the same progress line.
        return true;
    }
    // Each text cut at its first NUL and at `length`: equal cut lengths and equal bytes.
    const size_t aEnd = std::min(a.size(), length);
    // An empty cut of `a` matches only a `b` that is empty or starts with NUL, or any `b` when
    // nothing is compared.
    if (aEnd == 0) return b.empty() || b[0] == '\0' || length == 0;
    const void* aNul = std::memchr(a.data(), '\0', aEnd);
    const size_t la = aNul ? static_cast<size_t>(static_cast<const char*>(aNul) - a.data()) : aEnd;
    // c_str() is NUL-terminated, so strnlen stops at b's end even when `length` is larger.
    const size_t lb = ::strnlen(b.c_str(), length);
    return la == lb && std::memcmp(a.data(), b.data(), la) == 0;
}

}  // namespace

ListingDocument::ListingDocument(ListingLimits limits) : limits_(std::move(limits)) {}

ListingDocument::~ListingDocument() = default;

void ListingDocument::AppendLine(std::string_view text) {
    lines_.emplace_back(text);
    EchoLine(text);
    // With maxLines 1000 and dropLines 100, the 1001st append leaves 901 lines, and the first of
    // them becomes the marker; at least the newest line is always kept.
    if (lines_.size() > limits_.maxLines) {
        size_t drop = std::min(limits_.dropLines, lines_.size() - 1);
        lines_.erase(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(drop));
        lines_.front() = limits_.marker;
    }
}

void ListingDocument::AddLine(std::string_view text) {
    AppendLine(text);
    LinesChanged();
}

void ListingDocument::ReplaceLastLine(std::string_view text, bool force) {
    if (lines_.empty()) {
        AddLine(text);
        return;
    }
    // When the texts differ in their leading characters, it is a new progress line, so it is
    // appended instead of overwriting the old one.
    if (!force && !SameLeadingText(text, lines_.back(), limits_.compareLength)) {
        AddLine(text);
        return;
    }
    ReplaceText(lines_.back(), text);
    // Without an App nothing is echoed and the repaint always happens; with one, a Ui that does
    // not paint views stops here.
    if (App* app = App::Current()) {
        Ui& ui = app->GetUi();
        ui.EchoReplacedLine(text);
        if (!ui.PaintsViews()) return;
    }
    // GetLineCount is virtual, so the bottom line is placed from the count the views show, which
    // need not be the stored count.
    if (ListingView* view = FirstListingView()) view->RepaintLastLine(GetLineCount());
}

ListingView* ListingDocument::FirstListingView() {
    // listingViewKnown_ covers the first call, when the stored generation may equal the current
    // one by chance; a null result is cached as well.
    if (!listingViewKnown_ || listingViewGeneration_ != ViewsGeneration()) {
        listingView_ = dynamic_cast<ListingView*>(FirstView());
        listingViewGeneration_ = ViewsGeneration();
        listingViewKnown_ = true;
    }
    return listingView_;
}

void ListingDocument::ClearLines() {
    lines_.clear();
    LinesChanged();
}

int ListingDocument::GetLineCount() const { return static_cast<int>(lines_.size()); }

const std::string& ListingDocument::GetLine(int i) {
    static const std::string empty;
    // Out-of-range indexes get a shared empty string instead of a failure.
    if (i < 0 || i >= static_cast<int>(lines_.size())) return empty;
    return lines_[static_cast<size_t>(i)];
}

}  // namespace platform
