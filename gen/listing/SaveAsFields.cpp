/*
 * Builds, from a listing line cut by SplitListingLine, the batch fields of a point record and two
 * SBS line forms. SplitListingNames finds the bracketed facility in the names text.
 * AppendBatchFields uses it, or the record's own names, and then walks the flags, time zone and
 * country that follow the bracket. SbsWaypointLine turns one record line into one line, while
 * SbsAirportLine keeps an airport line in pending_ and finishes it only with the detail line that
 * follows.
 */
#include "gen/listing/SaveAsFields.h"

#include <cctype>

#include "common/CLocale.h"

namespace {

constexpr int kLatitudeColumn = 11;
constexpr int kLongitudeColumn = 23;
constexpr int kValueColumn = 35;
constexpr int kIdentColumn = 5;
constexpr size_t kBracketFlagLength = 5;  // "[MIL]"
constexpr size_t kBracketFlagStep = 6;    // "[MIL] "
// A detail line's runway text is looked for from this column on.
constexpr size_t kSbsRunwayColumn = 28;

void AppendField(std::string& out, std::string_view field) {
    out += '|';
    out.append(field);
}

void AppendIfSet(std::string& out, std::string_view field) {
    if (!field.empty()) AppendField(out, field);
}

// The text of a height field ("  433'") up to its first "'", without leading blanks.
std::string HeightText(std::string_view field) {
    // Without a "'" the whole field is taken.
    return std::string(SkipLeadingBlanks(field.substr(0, field.find('\''))));
}

// "UTC", its sign and digits and "+DST" at `at`; moves `at` behind it and one blank.
std::string_view TimeZoneAt(std::string_view names, size_t* at) {
    size_t j = *at;
    // When "UTC" is not at `at` there is no zone, and `at` stays where it was.
    if (names.substr(j, 3) != "UTC") return {};
    j += 3;
    if (j < names.size() && (names[j] == '+' || names[j] == '-')) ++j;
    auto zoneChar = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; };
    while (j < names.size() && zoneChar(names[j])) ++j;
    if (names.substr(j, 4) == "+DST") j += 4;
    const std::string_view zone = names.substr(*at, j - *at);
    // For example, "UTC-3 NAME-ID" with `at` at 0 gives "UTC-3" and moves `at` to 6, the start of
    // "NAME-ID".
    if (j < names.size() && names[j] == ' ') ++j;
    *at = j;
    return zone;
}

// "NAME-ID" as the batch country field "%-2s-%s": the id padded to two characters, then the
// name; nothing without a dash.
void AppendCountryField(std::string& out, std::string_view text) {
    // The last dash splits the text, so a name holding dashes stays whole: "NAME-ID" gives
    // "ID-NAME", and a one-letter id gives "X -NAME".
    const size_t dash = text.rfind('-');
    if (dash == std::string_view::npos) return;
    const size_t start = out.size();
    AppendCText(out, text.substr(dash + 1));
    if (out.size() - start < 2) out.append(2 - (out.size() - start), ' ');
    out += '-';
    AppendCText(out, text.substr(0, dash));
}

}  // namespace

ListingNames SplitListingNames(std::string_view names) {
    ListingNames parts;
    const size_t close = names.rfind(')');
    if (close == std::string_view::npos) return parts;
    parts.close = close;
    size_t open = std::string_view::npos;
    int depth = 0;
    // Nested pairs are counted, so the matching '(' is found: in "A (B (C))" the city is "A" and
    // the facility is "B (C)".
    for (size_t i = close; i-- > 0;) {
        if (names[i] == ')') {
            ++depth;
        } else if (names[i] == '(') {
            if (depth == 0) {
                open = i;
                break;
            }
            --depth;
        }
    }
    // With no matching '(' the first '(' is tried; a '(' past the ')' leaves the names
    // unbracketed.
    if (open == std::string_view::npos) open = names.find('(');
    if (open == std::string_view::npos || open > close) return parts;
    parts.bracketed = true;
    parts.open = open;
    // The one blank before the '(' is not part of the city.
    parts.city = names.substr(0, open > 0 && names[open - 1] == ' ' ? open - 1 : open);
    parts.facility = names.substr(open + 1, close - open - 1);
    return parts;
}

void AppendBatchFields(const SplitListingLine& line, std::string& out, const RecordNames* names) {
    const int type = line.Type();
    const std::string_view text = line.Last();
    ListingNames parts = SplitListingNames(text);
    size_t close = text.rfind(')');
    if (names) {
        // The line shows "CITY (FACILITY)" from the record's texts: they end where those end.
        const std::string_view city = names->city;
        const std::string_view facility = names->facility;
        // For example, city "ROME" and facility "AIRPORT" give 4 + 2 + 7 + 1 = 14, so the ')' must
        // stand at index 13.
        const size_t shown = city.size() + 2 + facility.size() + 1;
        // A line that does not begin with exactly these texts keeps the brackets SplitListingNames
        // found.
        if (text.size() >= shown && text.substr(0, city.size()) == city && text.substr(city.size(), 2) == " (" &&
            text.substr(city.size() + 2, facility.size()) == facility && text[shown - 1] == ')') {
            parts.bracketed = true;
            parts.city = city;
            parts.facility = facility;
            close = shown - 1;
        }
    }

    // Bracket flags after the facility ("[MIL] " groups from `flagsAt` on), then the time
    // zone; the rest is the country.
    size_t at = close == std::string_view::npos ? 0 : close + 2;
    const size_t flagsAt = at;
    size_t flagCount = 0;
    // Each '[' counts as one flag with a fixed six-character step; the group's text is not checked
    // further.
    while (at < text.size() && text[at] == '[') {
        ++flagCount;
        at += kBracketFlagStep;
    }
    // A zone is read only where the flags end.
    const std::string_view zone = at < text.size() ? TimeZoneAt(text, &at) : std::string_view();
    // The country field comes first and carries no leading '|'; without a dash nothing is added.
    AppendCountryField(out, at < text.size() ? text.substr(at) : std::string_view());

    bool vrp = false;
    if (parts.bracketed) {
        std::string_view facility = parts.facility;
        // An INT facility beginning "VRP " loses that prefix, and "|VRP" is added after the
        // coordinate and value fields.
        if (type == kLineInt && facility.substr(0, 4) == "VRP ") {
            facility.remove_prefix(4);
            vrp = true;
        }
        AppendField(out, parts.city);
        AppendField(out, facility);
    }
    AppendField(out, line.Field(kLatitudeColumn));
    AppendField(out, line.Field(kLongitudeColumn));
    if (type != kLineInt) AppendField(out, SkipLeadingBlanks(line.Field(kValueColumn)));
    // The fields at 42, 45 and 52 are optional, and an empty one adds no '|'. A VOR line gives
    // them in the order 45, 52, 42.
    if (type == kLineApt) AppendIfSet(out, line.Field(42));
    if (type == kLineVor) {
        AppendIfSet(out, line.Field(45));
        AppendIfSet(out, line.Field(52));
        AppendIfSet(out, line.Field(42));
    }
    if (vrp) out += "|VRP";
    // The flags go out in reverse order of appearance: "[AAA] [BBB] " gives "|[BBB]|[AAA]".
    for (size_t i = flagCount; i-- > 0;) {
        AppendField(out, text.substr(flagsAt + i * kBracketFlagStep, kBracketFlagLength));
    }
    AppendIfSet(out, zone);
    if (type == kLineNdb) AppendIfSet(out, line.Field(41));
}

std::string SbsWaypointLine(const SplitListingLine& line) {
    const int type = line.Type();
    if (type == kLineDetail) return {};
    // Only an APT line has a height; every other type gives "0".
    const std::string height = type == kLineApt ? HeightText(line.Field(kValueColumn)) : "0";
    // The first four characters after the first '(' of the names, closed or not.
    const std::string_view names = line.Last();
    const size_t open = names.find('(');
    // Takes up to four characters after the first '(', fewer near the line's end; without a '('
    // the prefix is empty.
    const std::string prefix(open == std::string_view::npos ? std::string_view() : names.substr(open + 1, 4));
    const std::string ident(line.Field(kIdentColumn));
    std::string name;
    int first = 0;
    int second = 0;
    switch (type) {
        case kLineApt:
            name = prefix + "/" + ident;
            first = 15;
            second = 2;
            break;
        case kLineInt:
            name = ident;
            first = 5;
            second = 2;
            break;
        case kLineNdb:
            name = prefix + "*" + ident;
            first = 4;
            second = 2;
            break;
        default:
            name = prefix + ">" + ident;
            first = 3;
            second = 1;
            break;
    }
    return StringFormatC("%s,,%d,%d,%s,%s,%s", name.c_str(), first, second,
                         std::string(SkipLeadingBlanks(line.Field(kLatitudeColumn))).c_str(),
                         std::string(SkipLeadingBlanks(line.Field(kLongitudeColumn))).c_str(), height.c_str());
}

std::string SbsAirportLine::Convert(const SplitListingLine& line) {
    // An APT line only starts a pending line whose "F ---" and "R ---" are filled in later, and it
    // returns "" itself; a second APT line replaces one still pending.
    if (line.Type() == kLineApt) {
        const std::string_view names = line.Last();
        const ListingNames parts = SplitListingNames(names);
        pending_ = StringFormatC("%s,%s,[%s] %s, F ---, R ---, H %s",
                                 std::string(SkipLeadingBlanks(line.Field(kLongitudeColumn))).c_str(),
                                 std::string(SkipLeadingBlanks(line.Field(kLatitudeColumn))).c_str(),
                                 std::string(line.Field(kIdentColumn)).c_str(),
                                 std::string(parts.bracketed ? parts.city : names).c_str(),
                                 HeightText(line.Field(kValueColumn)).c_str());
        if (parts.bracketed) {
            pending_ = StringFormatC("%s [%s]", pending_.c_str(), std::string(parts.facility).c_str());
        }
        return {};
    }
    // Only a detail line with an empty first field completes the airport; any other line gives ""
    // and leaves the airport pending.
    if (line.Type() != kLineDetail || !line.Field(0).empty() || pending_.empty()) return {};
    const std::string_view frequency = line.Field(19);
    if (!frequency.empty()) {
        const size_t f = pending_.find("F ---");
        // Adding 2 skips "F ", so only the "---" is replaced by the frequency.
        if (f != std::string::npos) pending_.replace(f + 2, 3, frequency);
    }
    std::string_view runway;
    if (line.Text().size() > kSbsRunwayColumn) {
        runway = SkipLeadingBlanks(line.Text().substr(kSbsRunwayColumn));
    }
    // A runway pair is recognized by its dash at index 2 or 3: "09-27 ..." takes 6 characters and
    // "14R-32L" takes 7, and trailing blanks are then cut.
    if (runway.size() > 3 && (runway[2] == '-' || runway[3] == '-')) {
        std::string pair(runway.substr(0, runway[2] == '-' ? 6 : 7));
        TrimLineEnd(pair);
        const size_t quote = runway.find('\'');
        // The surface is the character two after the first "'", or 'u' when that character is
        // missing.
        const char surface = quote != std::string_view::npos && quote + 2 < runway.size() ? runway[quote + 2] : 'u';
        const size_t r = pending_.find("R ---");
        if (r != std::string::npos) {
            // The pair followed directly by the surface letter takes the place of "---": with
            // surface 'A', "R ---" becomes "R 09-27A".
            pending_ = StringFormatC("%s%s%c%s", pending_.substr(0, r + 2).c_str(), pair.c_str(), surface,
                                     pending_.substr(r + 5).c_str());
        }
    }
    std::string done;
    // The swap empties pending_, so a further detail line for the same airport gives "".
    done.swap(pending_);
    return done;
}
