// The lines of a record as a table: each line's label, how its field is shown, whether it
// may be searched, and where its field lies in the record object.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "common/NumberText.h"
#include "platform/Text1252.h"

enum class LineKind {
    Number,     // the 32-bit field as the line's number form
    Text,       // the text field (up to its terminator or width), quoted when the form says so
    ShortText,  // as Text, quoted when shorter than two characters
    Latitude,   // the label, then N/S, degrees and minutes
    Longitude,  // the label, then E/W, degrees and minutes
    LowByte,    // the field's low byte as a signed number in the number form
    Bytes,      // the label, then each byte of the field in the number form between `before` and `after`
};

// Latitude and longitude texts: "N 00\xB000.000", "W180\xB000.000" (degree sign 0xB0).
std::string FormatLatitude(int32_t angle);
std::string FormatLongitude(int32_t angle);

// How a line's value is written after its label.
struct ValueForm {
    numtext::IntFormat number{};  // a number's (or each byte's) digits
    const char* before = "";      // before each byte
    const char* after = "";       // after each byte
    bool quoted = false;          // a text between double quotes
};

// "%d", "%0Nx" (N = 0: "%x"), "%+.Nd" and "\"%s\"".
inline constexpr ValueForm kDecimal{};
constexpr ValueForm Hex(int digits) { return {.number = {.width = digits, .zeros = true, .base = 16}}; }
constexpr ValueForm SignedDigits(int digits) { return {.number = {.precision = digits, .plus = true}}; }
inline constexpr ValueForm kQuoted{.quoted = true};
// Each byte as "%02x" between the texts.
constexpr ValueForm HexBytes(const char* before, const char* after) {
    return {.number = Hex(2).number, .before = before, .after = after};
}

template <class R>
struct RecordLine {
    const char* label;  // the text before the value (the whole line for a coordinate's label)
    LineKind kind;
    bool searchable;
    const void* (*field)(const R&);
    int width;  // bytes of the field
    ValueForm form = kDecimal;
};

// The field of a record object and its width, for a RecordLine.
#define RECORD_FIELD(R, member) [](const R& r) -> const void* { return &r.member; }, int(sizeof(R::member))

// Room for the angle of a coordinate line: hemisphere, blank, degrees, sign and "%06.3f" minutes.
inline constexpr size_t kAngleBound = 32;
// Room for a number in a form of at most this width or precision.
inline constexpr int kFormRoom = 64;

// A short constant text kept in a block of fixed size as well, so that it is copied in one move
// of the whole block (the place it goes to has room for the block).
struct TextPiece {
    static constexpr size_t kBlock = 32;
    std::string_view text;
    std::array<char, kBlock> block{};
    constexpr TextPiece() = default;
    constexpr explicit TextPiece(std::string_view t) : text(t) {
        for (size_t i = 0; i < t.size() && i < kBlock; ++i) block[i] = t[i];
    }
};

// A line of a table with its texts in blocks and the most bytes it writes (its text, and room
// for the blocks of its pieces).
struct LineLayout {
    LineKind kind = LineKind::Number;
    TextPiece label;
    TextPiece before;
    TextPiece after;
    numtext::IntFormat number{};
    bool quoted = false;
    int width = 0;
    size_t bound = 0;
};

constexpr LineLayout MakeLineLayout(LineKind kind, const char* label, const ValueForm& form, int width) {
    LineLayout l;
    l.kind = kind;
    l.width = width;
    l.label = TextPiece(label);
    l.before = TextPiece(form.before);
    l.after = TextPiece(form.after);
    l.number = form.number;
    l.number.width = std::min(l.number.width, kFormRoom);
    l.number.precision = std::min(l.number.precision, kFormRoom);
    l.quoted = form.quoted;
    const size_t head = l.label.text.size() + TextPiece::kBlock;
    // A sign and twenty digits at the most, or the width or precision.
    const size_t number = size_t(std::max({l.number.width, l.number.precision, 0})) + 21;
    switch (kind) {
    case LineKind::Number:
    case LineKind::LowByte:
        l.bound = head + number;
        break;
    case LineKind::Text:
    case LineKind::ShortText:
        l.bound = head + size_t(width) + 2;
        break;
    case LineKind::Latitude:
    case LineKind::Longitude:
        l.bound = head + kAngleBound;
        break;
    case LineKind::Bytes:
        l.bound = head + size_t(width) * (l.before.text.size() + number + l.after.text.size()) + 2 * TextPiece::kBlock;
        break;
    }
    return l;
}

// The pieces of PutRecordLine.
namespace record_line {

// The hemisphere letter, whole degrees (at least degreeDigits digits, after a blank for a
// latitude), the degree sign and the minutes as "%06.3f", the minutes not rounded into the
// degrees (the sign in UTF-8 when utf8 is set); the end.
char* PutAngle(char* p, int32_t angle, char positive, char negative, int degreeDigits, bool utf8);

[[gnu::always_inline]] inline int32_t Field32(const void* field) {
    int32_t value;
    std::memcpy(&value, field, sizeof value);
    return value;
}

[[gnu::always_inline]] inline char* Put(char* p, const TextPiece& piece) {
    const size_t n = piece.text.size();
    if (n == 0) return p;
    if (n <= TextPiece::kBlock) {
        std::memcpy(p, piece.block.data(), TextPiece::kBlock);
    } else {
        std::memcpy(p, piece.text.data(), n);
    }
    return p + n;
}

// A decimal form writes the value signed, a hexadecimal one its 32 bits.
[[gnu::always_inline]] inline char* PutNumber(char* p, const numtext::IntFormat& f, int32_t value) {
    if (f.base == 10) return numtext::PutInteger(p, value, f);
    return numtext::PutUnsignedInteger(p, uint32_t(value), f);
}

[[gnu::always_inline]] inline char* PutText(char* p, const char* text, size_t length, bool quoted, bool utf8) {
    if (quoted) *p++ = '"';
    if (utf8) {
        p = platform::PutUtf8From1252(std::string_view(text, length), p);
    } else {
        std::memcpy(p, text, length);
        p += length;
    }
    if (quoted) *p++ = '"';
    return p;
}

constexpr bool IsAscii(const char* text) {
    for (; text && *text; ++text)
        if (static_cast<unsigned char>(*text) >= 0x80) return false;
    return true;
}

// False when a line in the layout surely ends in a character above a blank.
constexpr bool MayEndInBlank(const LineLayout& l) {
    auto endsAbove = [](const TextPiece& piece) {
        return !piece.text.empty() && static_cast<unsigned char>(piece.text.back()) > ' ';
    };
    switch (l.kind) {
    case LineKind::Latitude:
    case LineKind::Longitude:
        return false;
    case LineKind::Number:
    case LineKind::LowByte:
        return l.number.left || l.number.precision == 0;  // else at least one digit last
    case LineKind::Bytes:
        if (l.width <= 0) return !endsAbove(l.label);
        return l.after.text.empty() ? l.number.left || l.number.precision == 0 : !endsAbove(l.after);
    default:
        return true;  // the text field may end in blanks
    }
}

}  // namespace record_line

// The line's text of a field written at p, which has room for layout.bound bytes; the end.
// With utf8 the text is written in UTF-8 (three times the room): the labels must be ASCII.
[[gnu::always_inline]] inline char* PutRecordLine(char* p, const LineLayout& l, const void* field,
                                                  bool utf8 = false) {
    using namespace record_line;
    p = Put(p, l.label);
    switch (l.kind) {
    case LineKind::Number:
        return PutNumber(p, l.number, Field32(field));
    case LineKind::Text:
    case LineKind::ShortText: {
        const char* text = static_cast<const char*>(field);
        const size_t n = ::strnlen(text, size_t(l.width));
        return PutText(p, text, n, l.kind == LineKind::ShortText ? n < 2 : l.quoted, utf8);
    }
    case LineKind::Latitude:
        return PutAngle(p, Field32(field), 'N', 'S', 2, utf8);
    case LineKind::Longitude:
        return PutAngle(p, Field32(field), 'E', 'W', 3, utf8);
    case LineKind::LowByte:
        return PutNumber(p, l.number, int8_t(Field32(field) & 0xFF));
    case LineKind::Bytes:
        for (int i = 0; i < l.width; ++i)
            p = Put(PutNumber(Put(p, l.before), l.number, static_cast<const uint8_t*>(field)[i]), l.after);
        return p;
    }
    return p;
}

// A line's text at p cut of its trailing blanks and control characters, then '\n'; the end.
inline char* EndLine(char* start, char* p) {
    while (p > start && static_cast<unsigned char>(p[-1]) <= ' ') --p;
    *p++ = '\n';
    return p;
}

// The text of a line, appended to out.
void AppendRecordLine(std::string& out, LineKind kind, const char* label, const ValueForm& form, const void* field,
                      int width);
// The same as a text of its own.
std::string FormatRecordLine(LineKind kind, const char* label, const ValueForm& form, const void* field, int width);

// The layouts of a table's lines, made on first use.
template <class R, int N>
const std::array<LineLayout, N>& TableLayouts(const RecordLine<R> (&lines)[N]) {
    static const std::array<LineLayout, N> layouts = [&] {
        std::array<LineLayout, N> made;
        for (int i = 0; i < N; ++i)
            made[i] = MakeLineLayout(lines[i].kind, lines[i].label, lines[i].form, lines[i].width);
        return made;
    }();
    return layouts;
}

// Nothing for an index outside the table.
template <class R, int N>
void AppendTableLine(const RecordLine<R> (&lines)[N], const R& record, int line, std::string& out) {
    if (line < 0 || line >= N) return;
    const LineLayout& layout = TableLayouts(lines)[line];
    const size_t start = out.size();
    out.resize(start + layout.bound);
    out.resize(size_t(PutRecordLine(out.data() + start, layout, lines[line].field(record)) - out.data()));
}

template <class R, int N>
std::string FormatTableLine(const RecordLine<R> (&lines)[N], const R& record, int line) {
    std::string text;
    AppendTableLine(lines, record, line, text);
    return text;
}

// The most bytes of PutTableLines.
template <class R, int N>
size_t TableLinesBound(const RecordLine<R> (&lines)[N]) {
    size_t bound = 0;
    for (const LineLayout& layout : TableLayouts(lines)) bound += layout.bound + 1;
    return bound;
}

// Every line of the record written at p, each without its trailing blanks and control
// characters and ended by '\n', in UTF-8 when Utf8 is set (room for three times
// TableLinesBound); the end. The table is a constant: each line is written by code of its own,
// its layout made at compile time.
template <const auto& lines, bool Utf8, size_t I, class R>
[[gnu::always_inline]] inline char* PutFixedTableLine(const R& record, char* p) {
    static constexpr LineLayout layout =
        MakeLineLayout(lines[I].kind, lines[I].label, lines[I].form, lines[I].width);
    static_assert(!Utf8 || (record_line::IsAscii(lines[I].label) && record_line::IsAscii(lines[I].form.before) &&
                            record_line::IsAscii(lines[I].form.after)));
    char* const start = p;
    p = PutRecordLine(p, layout, lines[I].field(record), Utf8);
    if constexpr (record_line::MayEndInBlank(layout)) return EndLine(start, p);
    *p++ = '\n';
    return p;
}

template <const auto& lines, bool Utf8, class R, size_t... I>
char* PutFixedTableLines(const R& record, char* p, std::index_sequence<I...>) {
    ((p = PutFixedTableLine<lines, Utf8, I>(record, p)), ...);
    return p;
}

template <const auto& lines, bool Utf8, class R>
char* PutTableLines(const R& record, char* p) {
    return PutFixedTableLines<lines, Utf8>(record, p, std::make_index_sequence<std::size(lines)>());
}

// The 32-bit field of a searchable line; the record number for any other line.
template <class R, int N>
int TableLineValue(const RecordLine<R> (&lines)[N], const R& record, int line, int32_t recordNumber) {
    if (line < 0 || line >= N || !lines[line].searchable) return recordNumber;
    int32_t value;
    __builtin_memcpy(&value, lines[line].field(record), sizeof value);
    return value;
}

template <class R, int N>
bool TableLineSearchable(const RecordLine<R> (&lines)[N], int line) {
    return line >= 0 && line < N && lines[line].searchable;
}
