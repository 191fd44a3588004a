// The walk of a section listing over records 0..total-1: each record gives as many sub-lines
// as `lines` says (0: it is not listed), and the walk hands out one position code per call.
// Every family's listing runs it: the family says what a listed kind of its image holds
// (ListedKind), the walk does the rest.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gen/shell/OperationContext.h"

// Where the walk stands: the record whose sub-lines are being handed out.
struct ListingCursor {
    int32_t record = -1;
    uint32_t sub = 0;
    uint32_t subCount = 0;
};

// From the context's current record: the current record's next sub-line, or sub-line 0 of the
// next record from `start` on whose `lines` is not 0; -1 at the end. The walk starts again
// whenever the context's listing position is reset.
template <class Lines, class Code>
int32_t WalkListing(OperationContext& context, ListingCursor& c, uint32_t total, uint32_t start, const Lines& lines,
                    const Code& code) {
    const int32_t current = context.currentRecord;
    if (current >= 0 && current == c.record && c.sub + 1 < c.subCount) return code(static_cast<uint32_t>(current), ++c.sub);
    for (uint32_t n = current < 0 ? start : static_cast<uint32_t>(current) + 1; n < total; ++n) {
        const uint32_t count = lines(n);
        if (count == 0) continue;
        context.currentRecord = static_cast<int32_t>(n);
        c.record = context.currentRecord;
        c.sub = 0;
        c.subCount = count;
        return code(n, 0);
    }
    context.currentRecord = static_cast<int32_t>(total);
    c.record = -1;
    return -1;
}

// One listed kind of a family's image as the shared walk takes it: records 0..count-1 looked at
// from `first` on, the lines record n gives (0: the filters leave it out; empty: the kind lists
// nothing) and the position code of its line `sub`: n << shift | sub, unless `code` is set.
struct ListedKind {
    uint32_t count = 0;
    uint32_t first = 0;
    std::function<uint32_t(uint32_t n)> lines{};
    int shift = 0;
    std::function<int32_t(uint32_t n, uint32_t sub)> code{};
};

// The title page's lines: part number or area, cycle, creation date, and at debug level the
// point counts.
inline constexpr int kListingTitleLines = 3;

// The next position code of a listing of `kind`: for the title page its next line number, for
// any other kind the next line of `listed`; -1 at the end.
inline int32_t NextListedCode(OperationContext& context, ListingCursor& cursor, int kind, bool debugLevel,
                              const ListedKind& listed) {
    if (kind == kListTitle) {
        const int lines = kListingTitleLines + (debugLevel ? 1 : 0);
        return context.titlePageCounter < lines ? context.titlePageCounter++ : -1;
    }
    if (!listed.lines) return -1;
    if (listed.code) return WalkListing(context, cursor, listed.count, listed.first, listed.lines, listed.code);
    const int shift = listed.shift;
    return WalkListing(context, cursor, listed.count, listed.first, listed.lines,
                       [shift](uint32_t n, uint32_t sub) { return static_cast<int32_t>(n << shift | sub); });
}

// A listed line ends without blanks or control characters.
inline void TrimListedLine(std::string& out) {
    while (!out.empty() && static_cast<unsigned char>(out.back()) <= ' ') out.pop_back();
}
