/*
 * Cuts listing lines at fixed columns and builds the FRQ and RWY field text of batch lines.
 * SplitListingLine::Assign picks the record type from the first three letters, copies the line and
 * stores each field as an offset and length into that copy, so Field and Last return views that
 * the next Assign invalidates. The trimming and appending helpers serve the field builders here
 * and the other Save As converters.
 */
#include "gen/listing/ListingToBatchLine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr size_t kStarColumn = 17;

// Start columns of the fields, by record type.
struct Columns {
    int count;
    int at[9];
};
// Indexed by the ListingLineType value, so the rows keep the enum's order: APT 0 to VOR 3, then
// the detail line at 4.
constexpr Columns kColumns[] = {
    {7, {0, 5, 11, 23, 35, 42, 46}},          // APT
    {5, {0, 5, 11, 23, 35}},                  // INT
    {7, {0, 5, 11, 23, 35, 41, 44}},          // NDB
    {9, {0, 5, 11, 23, 35, 42, 45, 52, 57}},  // VOR
    {4, {0, 11, 19, 27}},                     // an airport's detail line
};

// Indexed by kLineApt..kLineVor; a line matching none of them is a detail line.
const char* const kTypeNames[] = {"APT", "INT", "NDB", "VOR"};

// The unsigned cast keeps bytes above 127 from counting as blanks.
bool Blank(char c) { return static_cast<unsigned char>(c) <= ' '; }

}  // namespace

int ListingLineTypeOf(std::string_view line) {
    // Every line is asked; most are detail lines, which begin with a blank.
    if (line.size() < 3 || line[0] == ' ') return kLineDetail;
    for (int t = kLineApt; t <= kLineVor; ++t) {
        if (std::memcmp(line.data(), kTypeNames[t], 3) == 0) return t;
    }
    return kLineDetail;
}

std::string_view TrimmedEnd(std::string_view text) {
    size_t n = text.size();
    while (n > 0 && Blank(text[n - 1])) --n;
    return text.substr(0, n);
}

size_t TrimLineEnd(std::string& text) {
    text.resize(TrimmedEnd(text).size());
    return text.size();
}

std::string_view SkipLeadingBlanks(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    return text.substr(i);
}

std::string_view Trimmed(std::string_view text) { return SkipLeadingBlanks(TrimmedEnd(text)); }

bool AppendCText(std::string& out, std::string_view text) {
    // An empty text is not searched, since its data pointer may be null.
    const void* nul = text.empty() ? nullptr : std::memchr(text.data(), '\0', text.size());
    if (!nul) {
        out.append(text);
        return true;
    }
    out.append(text.data(), static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
    return false;
}

void AppendFrequencyFields(std::string& out, std::string_view type, std::string_view frequency, bool marked,
                           bool restricted, std::string_view rest) {
    out.append(type);
    out += '|';
    out.append(frequency);
    if (marked) out += "|M";
    if (restricted) {
        out += "|R:";
        out.append(rest);
    } else if (rest.substr(0, 2) == "RX" || rest.substr(0, 2) == "TX") {
        out += "|R:";
        out.append(rest.substr(0, 2));
        out += ' ';
    }
}

size_t DesignatorFieldLength(const char* from46, bool keepOtherEnd) {
    constexpr size_t kForwardOnly = 3;   // to column 49
    constexpr size_t kBothEnds = 6;      // to column 52
    constexpr size_t kToTheLength = 8;   // to column 54
    constexpr size_t kOtherEnd = 4;      // column 50
    constexpr long long kReciprocalOffset = 18;
    if (keepOtherEnd) return kToTheLength;
    // Both numbers as atoi reads them; the other end's number less 18 is taken in 64 bits, so
    // that a number at the edge of the int range cannot overflow.
    if (std::string_view(from46 + 1, 5) == "..-.." ||
        std::atoi(from46) == static_cast<long long>(std::atoi(from46 + kOtherEnd)) - kReciprocalOffset) {
        return kForwardOnly;
    }
    return kBothEnds;
}

void AppendRunwayFields(const RunwayLineFields& r, std::string& out) {
    for (std::string_view field : {r.length, r.designator, r.surface, r.lighting}) {
        out.append(field);
        out += '|';
    }
    if (!r.ends.empty()) {
        out.append(r.ends);
        out += ' ';
    }
    if (r.noRemark) {
        out.append(r.noRemark);
    } else {
        out.append(r.remark);
    }
}

void SplitListingLine::Assign(std::string_view line) {
    type_ = ListingLineTypeOf(line);
    text_.assign(line);
    // Only a line longer than 17 characters can carry the star.
    starAt17_ = text_.size() > kStarColumn && text_[kStarColumn] == '*';
    if (starAt17_) text_[kStarColumn] = ' ';
    const Columns& c = kColumns[type_];
    count_ = c.count;
    const std::string_view text(text_);
    for (int i = 0; i < count_; ++i) {
        const size_t from = static_cast<size_t>(c.at[i]);
        if (from >= text.size()) {
            fields_[i] = {};
            continue;
        }
        // A field ends one character before the next field's column: an APT line's field at 5
        // covers columns 5 to 9, and column 10 separates it from the next field.
        const size_t to = i + 1 < count_ ? static_cast<size_t>(c.at[i + 1] - 1) : text.size();
        // The end is clamped to the line, so a short line gives a shortened last field instead of
        // reading past it.
        fields_[i] = {from, TrimmedEnd(text.substr(from, std::min(to, text.size()) - from)).size()};
    }
}

std::string_view SplitListingLine::Field(int column) const {
    const Columns& c = kColumns[type_];
    for (int i = 0; i < count_; ++i) {
        // A linear look-up; a column that is not one of the type's start columns gives "".
        if (c.at[i] == column) return FieldAt(i);
    }
    return {};
}
