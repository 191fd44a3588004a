// A listing line of the point-record kinds cut into its fields at the fixed columns of its
// record type, as the batch and SBS forms of Save As read it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The city and facility texts of a point record as its dump line shows them (the city's mark
// '@' in place, "<UNSET>" for an absent name): batch text takes them from here rather than
// from the line, whose brackets a name of its own may hold.
struct RecordNames {
    std::string city;
    std::string facility;
    bool given = false;  // a formatter that fills them in gave them for the line it formatted last
};

// Record types of a listing line, by the three letters that begin it.
enum ListingLineType : int {
    kLineApt = 0,
    kLineInt = 1,
    kLineNdb = 2,
    kLineVor = 3,
    kLineDetail = 4,  // anything else: an airport's runway and frequency line
};

class SplitListingLine {
public:
    SplitListingLine() { Assign({}); }
    explicit SplitListingLine(std::string_view line) { Assign(line); }

    // Cuts the line: for every column after the first, the character just before it ends the
    // previous field, and the field loses its trailing characters of code 32 or less; the field
    // of the last column runs to the end of the line. A '*' at column 17 is remembered and read
    // as a blank. The line is copied into storage that later calls reuse, so a converter that
    // keeps one object allocates nothing per line.
    void Assign(std::string_view line);

    int Type() const { return type_; }
    bool StarAt17() const { return starAt17_; }

    // The field that starts at the column; "" when the type has no field there. The views stay
    // valid until the next Assign.
    std::string_view Field(int column) const;
    // The field of the last column: the names of a record line, the rest of a detail line.
    std::string_view Last() const { return FieldAt(count_ - 1); }

    // The line as read ('*' at column 17 read as a blank), the same NUL-terminated (for the
    // number readers of the C library), and one of its characters ('\0' beyond its end).
    std::string_view Text() const { return text_; }
    const char* CText() const { return text_.c_str(); }
    char At(size_t column) const { return column < text_.size() ? text_[column] : '\0'; }

private:
    static constexpr int kMaxFields = 9;
    struct Span {
        size_t from = 0;
        size_t length = 0;
    };

    std::string_view FieldAt(int i) const { return std::string_view(text_).substr(fields_[i].from, fields_[i].length); }

    int type_ = kLineDetail;
    bool starAt17_ = false;
    int count_ = 0;
    std::string text_;
    Span fields_[kMaxFields];
};

// The fields of an airport's FRQ line behind its head: "%s|%s" of the type and the frequency,
// "|M" when marked, then "|R:" and the restriction when restricted, or "|R:RX " / "|R:TX " for
// a text that begins so.
void AppendFrequencyFields(std::string& out, std::string_view type, std::string_view frequency, bool marked,
                           bool restricted, std::string_view rest);

// The fields of an airport's RWY line behind its head.
struct RunwayLineFields {
    std::string_view length;      // the length, or the length, 'x' and the width
    std::string_view designator;  // the first end only, unless the other end is not its reciprocal
    std::string_view surface;
    std::string_view lighting;
    std::string_view ends;        // the dump form's threshold ends "<L-R>", or ""
    std::string_view remark;      // the text after the remark's '('
    const char* noRemark = nullptr;  // what stands for a missing remark
};
// The characters of a runway line's designator field from column 46: 3 for the first end alone
// (the other end its reciprocal, or "..-.."), 6 for both ends, 8 (to the length) with
// `keepOtherEnd`. `from46` is the line from column 46, NUL-terminated, at least 9 characters.
size_t DesignatorFieldLength(const char* from46, bool keepOtherEnd);

// The remark of a runway listed without a width: its negative flag byte, which no remark shows
// (without it the runway comes back with a width of 0).
inline constexpr const char* kNoWidthRemark = "ff 0000 00000000";
// "%s|%s|%s|%s|" with length, designator, surface and lighting, the ends and a blank when
// listed, then the remark.
void AppendRunwayFields(const RunwayLineFields& r, std::string& out);

// The record type of a line from its first three characters.
int ListingLineTypeOf(std::string_view line);

// Cuts a text after its last character above a blank (code above 32); returns the new length.
size_t TrimLineEnd(std::string& text);
// The text without its trailing characters of code 32 or less.
std::string_view TrimmedEnd(std::string_view text);
// The text without its leading blanks (a view into the same characters).
std::string_view SkipLeadingBlanks(std::string_view text);
// The text without its trailing characters of code 32 or less, then without its leading blanks.
std::string_view Trimmed(std::string_view text);

// Appends the text as printf's "%s" takes it: up to its first NUL. Returns false when a NUL
// ended it.
bool AppendCText(std::string& out, std::string_view text);
