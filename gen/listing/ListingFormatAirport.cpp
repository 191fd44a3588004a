// The airport's runway-and-frequency lines and its approach titles and waypoints.
#include <algorithm>
#include <cstring>

#include "common/ApproachTitle.h"
#include "common/CLocale.h"
#include "common/CoordinateFormat.h"
#include "common/Frequency.h"
#include "common/ListingTables.h"
#include "common/NameCode.h"
#include "common/RunwayDesignator.h"
#include "common/SixBitCode.h"
#include "gen/image/Image.h"
#include "gen/listing/ListingFormat.h"
#include "common/NumberText.h"
#include "gen/image/FieldCoding.h"

namespace {

constexpr int kFrequencyColumn = 11;
constexpr int kRunwayColumn = 46;
constexpr int kLengthColumn = 54;
constexpr uint32_t kHeightBias = 5000;
constexpr size_t kRestrictionRoom = 127;
constexpr uint8_t kFrequencyMark1 = 0x40;
constexpr uint8_t kFrequencyMark2 = 0x80;
constexpr uint32_t kRunwayNumber = 31;
constexpr uint32_t kOtherEndGiven = 0x80;
constexpr uint32_t kEndDistance = 18;  // the other end's number is 18 more

// The designator word as listed. A forward end numbered above 18 without an explicit other end
// is named from its low end (number less 18, L and R exchanged), as the batch decoders store it,
// and `swapped` tells that the ends changed places; an explicit other end above 18 is taken as
// its own number (the formatter adds 18 to the number stored).
uint32_t ListedDesignator(uint32_t word, bool* swapped) {
    *swapped = false;
    if (word & kOtherEndGiven) {
        const uint32_t other = (word >> 8) & kRunwayNumber;
        if (other > kEndDistance) word = (word & ~(kRunwayNumber << 8)) | (other - kEndDistance) << 8;
        return word;
    }
    const uint32_t number = word & kRunwayNumber;
    if (number <= kEndDistance) return word;
    uint32_t letter = (word >> 5) & 3;
    if (letter >= 2) letter ^= 1;  // L and R
    *swapped = true;
    return (word & ~0x7Fu) | letter << 5 | (number - kEndDistance);
}

// The frequency's restriction texts: sector, heights, remote VOR, "UNK20" and the coded text.
void AppendRestriction(const std::vector<uint8_t>& ext, std::string& text) {
    if (ext.size() < 2) return;
    const uint8_t flags = ext[1];
    size_t at = 2;
    auto byte = [&](size_t i) -> uint32_t { return i < ext.size() ? ext[i] : 0; };
    if (flags & 0x01) {
        const uint32_t first = (byte(at) + ((flags & 0x40) ? 256 : 0)) % 360;
        const uint32_t second = (byte(at + 1) + ((flags & 0x80) ? 256 : 0)) % 360;
        char piece[16];
        char* end = numtext::PutUnsigned(piece, first, 3, '0');
        *end++ = '-';
        end = numtext::PutUnsigned(end, second, 3, '0');
        *end++ = ' ';
        text.append(piece, end);
        at += 2;
    }
    // "below %u " / "above %u ": the height as an unsigned value, as stored less the bias.
    auto height = [&](const char* word) {
        char piece[24];
        char* end = numtext::PutUnsigned(piece, static_cast<uint32_t>((byte(at) | byte(at + 1) << 8) - kHeightBias));
        *end++ = ' ';
        text += word;
        text.append(piece, end);
        at += 2;
    };
    if (flags & 0x04) height("below ");
    if (flags & 0x02) height("above ");
    if (flags & 0x08) {
        const uint8_t vor[3] = {static_cast<uint8_t>(byte(at)), static_cast<uint8_t>(byte(at + 1)),
                                static_cast<uint8_t>(byte(at + 2))};
        char piece[24] = {};
        AppendRemoteVor(piece, sizeof piece, vor);
        text += piece;
        text += ' ';
        at += 3;
    }
    if (flags & 0x20) text += "UNK20 ";
    if ((flags & 0x10) && at < ext.size() && text.size() < kRestrictionRoom) {
        // The first byte's top seven bits bound the text in units of eight bytes.
        const size_t bytes = std::min<size_t>(size_t{byte(at) >> 1} * 8, ext.size() - at);
        char name[kRestrictionRoom + 1] = {};
        DecodeName(&ext[at], bytes, name, kRestrictionRoom + 1 - text.size(), 7);
        text += name;
    }
}

// A threshold word (latitude offset in the high 16 bits, longitude offset in the low 16 bits, in
// units of 128) taken from the airport's position.
GeoPoint Threshold(const GeoPoint& airport, int32_t word) {
    GeoPoint p;
    const auto dLat = static_cast<int16_t>(static_cast<uint32_t>(word) >> 16);
    const auto dLon = static_cast<int16_t>(static_cast<uint32_t>(word) & 0xFFFF);
    p.lat = static_cast<int32_t>(static_cast<uint32_t>(airport.lat) - (static_cast<uint32_t>(dLat) << 7));
    p.lon = static_cast<int32_t>(static_cast<uint32_t>(airport.lon) - (static_cast<uint32_t>(dLon) << 7));
    return p;
}

void Thresholds(const RunwayEntry& r, const GeoPoint& airport, GeoPoint* first, GeoPoint* second) {
    uint32_t kind = 0;
    int32_t a = 0;
    int32_t b = 0;
    RunwayPicture picture;
    picture.start = static_cast<uint16_t>(r.pictureStart);
    picture.picture = r.picture;
    UnpackRunwayPicture(picture, &kind, &a, &b);
    *first = Threshold(airport, a);
    *second = Threshold(airport, b);
}

std::string PositionText(const GeoPoint& p, const ListingFlags& flags) {
    char text[kPositionPairTextSize];
    FormatPositionPair(text, p.lat, p.lon, flags.decimal, flags.RawCoordinates(), !flags.BatchSource());
    return text;
}

// The runway's remark in parentheses: "(p)"/"(b)", its raw fields "(%02x %04x %08lx)", or in a
// dump with thresholds "<%c-%c> (%02x|lat|lon|lat|lon)". text needs kRemarkSize bytes.
constexpr size_t kRemarkSize = 16 + 4 * kCoordinateTextSize;

void RunwayRemark(const RunwayEntry& r, const GeoPoint& airport, const ListingFlags& flags, char* text) {
    const unsigned flagByte = static_cast<unsigned>(r.flag) & 0xFF;
    char* at = text;
    if (flags.dump && r.HasThresholds()) {
        GeoPoint first;
        GeoPoint second;
        Thresholds(r, airport, &first, &second);
        *at++ = '<';
        *at++ = (r.picture & 0xC0) == 0xC0 ? 'L' : 'R';
        *at++ = '-';
        *at++ = (r.picture >> 30) == 3 ? 'L' : 'R';
        *at++ = '>';
        *at++ = ' ';
        *at++ = '(';
        at = numtext::PutHex(at, flagByte, 2, '0');
        const int32_t angles[4] = {first.lat, first.lon, second.lat, second.lon};
        for (int i = 0; i < 4; ++i) {
            *at++ = '|';
            FormatCoordinate(at, angles[i], (i & 1) != 0, kNotationDecimalMinutes, flags.RawCoordinates(),
                             !flags.BatchSource());
            at += std::strlen(at);
        }
        *at++ = ')';
    } else if (flags.rawReferences || flags.dump) {
        *at++ = '(';
        at = numtext::PutHex(at, flagByte, 2, '0');
        *at++ = ' ';
        at = numtext::PutHex(at, r.pictureStart, 4, '0');
        *at++ = ' ';
        at = numtext::PutHex(at, r.picture, 8, '0');
        *at++ = ')';
    } else {
        at = numtext::PutLeft(at, r.HasThresholds() ? "(p)" : "(b)");
    }
    *at = '\0';
}

// "%-6s%c %3u.%02u%c " of a frequency, into `head` (ListingLine::kSize bytes); returns its end.
char* FrequencyHead(const FrequencyEntry& f, char* head) {
    const uint32_t value = f.code + static_cast<uint32_t>(kFrequencyBase);
    char* at = numtext::PutLeft(head, FrequencyTypeName(f.type & 15), 6);
    *at++ = (f.type & kFrequencyMark1) ? '*' : ' ';
    *at++ = ' ';
    at = numtext::PutUnsigned(at, value / 100, 3);
    *at++ = '.';
    at = numtext::PutUnsigned(at, value % 100, 2, '0');
    *at++ = (f.type & kFrequencyMark2) ? '*' : ' ';
    *at++ = ' ';
    *at = '\0';
    return at;
}

// The frequency's part of its line: the head, then the restriction texts, as far as a NUL.
// `head` holds ListingLine::kSize bytes; `text` keeps a restriction's.
std::string_view FrequencyPart(const FrequencyEntry& f, char* head, std::string& text) {
    const char* end = FrequencyHead(f, head);
    if (f.extension.size() < 2) return {head, static_cast<size_t>(end - head)};
    text.assign(head, static_cast<size_t>(end - head));
    AppendRestriction(f.extension, text);
    return text.c_str();
}

// The runway's designator as the line places it: up to three pieces, each at its column.
struct DesignatorPiece {
    int column = 0;
    char text[kRunwayDesignatorSize] = {};
};
int DesignatorPieces(const RunwayEntry& r, const ListingFlags& flags, DesignatorPiece pieces[3]) {
    bool swapped = false;
    const uint32_t designator = ListedDesignator(r.designator, &swapped);
    if (designator == 0) {
        pieces[0].column = kRunwayColumn + 1;
        std::memcpy(pieces[0].text, "..", 3);
        pieces[1].column = kRunwayColumn + 3;
        std::memcpy(pieces[1].text, "-", 2);
        pieces[2].column = kRunwayColumn + 4;
        std::memcpy(pieces[2].text, "..", 3);
        return 3;
    }
    FormatRunwayDesignator(pieces[0].text, designator, false);
    pieces[0].column = pieces[0].text[2] == ' ' ? kRunwayColumn + 1 : kRunwayColumn;
    // The batch source names the other end only where the runway stores one, so that a batch
    // line gives back the designator word as it is.
    if (flags.BatchSource() && !(r.designator & kOtherEndGiven)) return 1;
    pieces[1].column = kRunwayColumn + 3;
    std::memcpy(pieces[1].text, "-", 2);
    pieces[2].column = kRunwayColumn + 4;
    FormatRunwayDesignator(pieces[2].text, designator, true);
    return 3;
}

// "%5u" of the length, or "%5ux%3u" with a width.
char* RunwayLength(const RunwayEntry& r, char* text) {
    char* at = numtext::PutUnsigned(text, r.length * 100, 5);
    if (r.flag >= 0) {
        *at++ = 'x';
        at = numtext::PutUnsigned(at, r.width * 5, 3);
    }
    return at;
}

// A dump shows a flag byte of 0 too: a batch line without a remark stands for -1.
bool ShowsRemark(const RunwayEntry& r, const ListingFlags& flags) {
    return r.HasThresholds() || r.flag > 0 || (flags.dump && r.flag == 0);
}

}  // namespace

bool FormatRunwayFrequencyLine(const AirportTables& t, uint32_t index, const GeoPoint& airport,
                               const ListingFlags& flags, ListingLine& line, ListingLine* frequencyAlone,
                               ListingLine* runwayAlone) {
    line.Clear();
    if (frequencyAlone) frequencyAlone->Clear();
    if (runwayAlone) runwayAlone->Clear();
    if (index >= kMaxAirportLines) return false;
    const FrequencyEntry& f = t.frequencies[index];
    const RunwayEntry& r = t.runways[index];
    if (!f.present && !r.present) return false;
    // Each piece goes to the line (when the flags show its part) and to the part's own line.
    ListingLine* first = flags.frequencyPart ? &line : frequencyAlone;
    ListingLine* second = flags.frequencyPart ? frequencyAlone : nullptr;
    const auto put = [&](int column, const char* text, size_t length) {
        if (second) second->Append(column, text, length);
        return first->Append(column, text, length);
    };
    if (f.present && first) {
        char head[ListingLine::kSize];
        std::string text;
        const std::string_view part = FrequencyPart(f, head, text);
        put(kFrequencyColumn, part.data(), part.size());
    }
    first = flags.runwayPart ? &line : runwayAlone;
    second = flags.runwayPart ? runwayAlone : nullptr;
    if (r.present && first) {
        DesignatorPiece pieces[3];
        const int count = DesignatorPieces(r, flags, pieces);
        for (int i = 0; i < count; ++i) put(pieces[i].column, pieces[i].text, std::strlen(pieces[i].text));
        const char* surface = RunwaySurfaceName(static_cast<int>(r.surfaceLights & 7));
        const char* lights = RunwayLightingName(static_cast<int>((r.surfaceLights >> 3) & 7));
        // "%5u' %-6s %-6s", or "%5ux%3u' %-6s %-6s" with a width.
        char text[ListingLine::kSize];
        char* at = RunwayLength(r, text);
        *at++ = '\'';
        *at++ = ' ';
        at = numtext::PutLeft(at, surface, 6);
        *at++ = ' ';
        at = numtext::PutLeft(at, lights, 6);
        const int column = put(kLengthColumn, text, static_cast<size_t>(at - text));
        if (ShowsRemark(r, flags)) {
            char remark[kRemarkSize];
            RunwayRemark(r, airport, flags, remark);
            put(column + 1, remark, std::strlen(remark));
        }
    }
    return true;
}

std::string FormatApproachTitle(const ImageInfo& info, const ApproachList& list, uint32_t index,
                                const ListingFlags& flags) {
    if (index >= list.approaches.size()) return {};
    const ApproachEntry& a = list.approaches[index];
    std::string ident =
        a.idIndex < info.approachIds.size() ? info.approachIds[a.idIndex] : StringFormatC("#%x", a.idIndex);
    char text[160];
    ApproachLineText(text, sizeof text, a.type, ident.c_str(), flags.dump || flags.debugLevel >= 2);
    return text;
}

std::string FormatApproachWaypoint(const AirportTables& t, const ApproachList& list, uint32_t index, uint32_t w,
                                   const GeoPoint& airport, const ListingFlags& flags,
                                   const RecordLineFormatter& recordLine) {
    if (index >= list.approaches.size() || w >= list.approaches[index].waypoints.size()) return {};
    const ApproachWaypointRef& ref = list.approaches[index].waypoints[w];
    const uint32_t kind = ref.code & 0xF0;
    ListingLine line;
    switch (kind) {
        case 0x20:
        case 0x40:
        case 0x60:
            return recordLine(static_cast<int>(kind / 0x20), ref.reference);
        case 0xA0: {
            const uint32_t runway = ref.reference & 0x7F;
            if (runway >= t.runwayCount) break;
            const RunwayEntry& r = t.runways[runway];
            const bool reciprocal = (ref.reference & 0x80) != 0;
            GeoPoint first;
            GeoPoint second;
            Thresholds(r, airport, &first, &second);
            bool swapped = false;
            const uint32_t designator = ListedDesignator(r.designator, &swapped);
            line.Append(0, "RW");
            line.Append(2, FormatRunwayId(designator, reciprocal != swapped).c_str());
            line.Format(5, "      %s", PositionText(reciprocal ? second : first, flags).c_str());
            if (r.designator & 0x80) line.Append(5, "S");
            line.Trim();
            return line.Text();
        }
        case 0xC0:
            line.Format(0, "INT  %s", ref.ident.c_str());
            line.Format(10, " %s (Local INT)", PositionText(ref.position, flags).c_str());
            line.Trim();
            return line.Text();
        case 0xE0: {
            char frequency[kFrequencyTextSize];
            FormatFrequency(frequency, static_cast<int32_t>(ref.frequency), 10);
            line.Format(0, "NDB  %s", ref.ident.c_str());
            const int column = line.Format(8, "   %s", PositionText(ref.position, flags).c_str());
            line.Format(column, " (Local NDB) %s", frequency);
            line.Trim();
            return line.Text();
        }
        default:
            break;
    }
    return StringFormatC("wpt %x sno %x", ref.code, ref.reference);
}

namespace {

constexpr size_t kDesignatorArea = kLengthColumn - kRunwayColumn;  // columns 46-53
constexpr size_t kRunwayReachedAt = 47;  // a line this long is read for a runway too
constexpr size_t kFrequencyHeadLength = 16;
constexpr size_t kFrequencyTextAt = 8;  // column 19 in the head
constexpr size_t kFrequencyTextLength = 6;
constexpr size_t kNameWidth = 6;

// The fields of a frequency's FRQ line ("Tower|118.70|M|R:..."), as the batch reading of its
// line with only the frequency gives them; false where that reading would not give each whole.
bool FrequencyBatchFields(const FrequencyEntry& f, bool runwayToo, std::string& out) {
    const std::string_view type = FrequencyTypeName(f.type & 15);
    const uint32_t value = f.code + static_cast<uint32_t>(kFrequencyBase);
    if (type.size() > kNameWidth || TrimmedEnd(type).empty() || value / 100 > 999) return false;
    char head[ListingLine::kSize];
    std::string text;
    const std::string_view line = FrequencyPart(f, head, text);
    const bool restricted = (f.type & kFrequencyMark1) != 0;
    const bool marked = (f.type & kFrequencyMark2) != 0;
    if (kFrequencyColumn + line.size() > static_cast<size_t>(ListingLine::kWidth)) return false;
    if (!runwayToo && !restricted && kFrequencyColumn + TrimmedEnd(line).size() >= kRunwayReachedAt) return false;
    const std::string_view rest =
        line.size() > kFrequencyHeadLength ? TrimmedEnd(line.substr(kFrequencyHeadLength)) : std::string_view();
    const std::string_view frequency = line.substr(kFrequencyTextAt, kFrequencyTextLength);
    out.clear();
    AppendFrequencyFields(out, TrimmedEnd(type), marked ? Trimmed(frequency) : TrimmedEnd(frequency), marked,
                          restricted, rest);
    return true;
}

// The fields of a runway's RWY line ("8000x150|09|hard|ft lts|00 0000 00000000"), as the batch
// reading of its line with only the runway gives them; false where it would not give each whole.
bool RunwayBatchFields(const RunwayEntry& r, const GeoPoint& airport, const ListingFlags& flags, std::string& out) {
    // Columns 46 on as the line shows them: the designator's pieces, then the length.
    char area[ListingLine::kSize];
    std::memset(area, ' ', kDesignatorArea);
    DesignatorPiece pieces[3];
    const int count = DesignatorPieces(r, flags, pieces);
    for (int i = 0; i < count; ++i) {
        const size_t length = std::strlen(pieces[i].text);
        const size_t at = static_cast<size_t>(pieces[i].column - kRunwayColumn);
        if (at + length > kDesignatorArea) return false;
        std::memcpy(area + at, pieces[i].text, length);
    }
    char* const lengthEnd = RunwayLength(r, area + kDesignatorArea);
    *lengthEnd = '\0';  // where the quote stands in the line
    const std::string_view length(area + kDesignatorArea, static_cast<size_t>(lengthEnd - (area + kDesignatorArea)));
    const std::string_view surface = RunwaySurfaceName(static_cast<int>(r.surfaceLights & 7));
    const std::string_view lights = RunwayLightingName(static_cast<int>((r.surfaceLights >> 3) & 7));
    if (surface.size() > kNameWidth || lights.size() > kNameWidth) return false;
    char remark[kRemarkSize] = "";
    const bool remarked = ShowsRemark(r, flags);
    if (remarked) {
        RunwayRemark(r, airport, flags, remark);
    } else if (surface.find(')') != std::string_view::npos || lights.find(')') != std::string_view::npos) {
        return false;
    }
    // The remark begins at the quote + 16.
    const size_t quote = kLengthColumn + length.size();
    if (quote + 16 + std::strlen(remark) > static_cast<size_t>(ListingLine::kWidth)) return false;

    const size_t cut = DesignatorFieldLength(area, flags.keepOtherEnd);
    RunwayLineFields fields;
    fields.length = Trimmed(length);
    fields.designator = Trimmed({area, cut});
    fields.surface = Trimmed(surface);
    fields.lighting = Trimmed(lights);
    // The remark without its closing bracket: its threshold ends first ("<L-R> "), then the
    // text after its '('. None stands for the flag byte.
    std::string_view text(remark);
    if (!text.empty() && text.back() == ')') text.remove_suffix(1);
    size_t from = 0;
    if (!text.empty() && text[0] == '<') {
        fields.ends = text.substr(0, 5);
        from = 6;
    }
    const size_t open = from < text.size() ? text.find('(', from) : std::string_view::npos;
    if (open != std::string_view::npos) {
        fields.remark = text.substr(open + 1);
    } else {
        // A runway listed without a width has a negative flag byte, which no remark shows.
        fields.noRemark = length.find('x') == std::string_view::npos ? kNoWidthRemark : "0";
    }
    out.clear();
    AppendRunwayFields(fields, out);
    return true;
}

}  // namespace

bool FormatDetailBatchFields(const AirportTables& t, uint32_t index, const GeoPoint& airport, const ListingFlags& flags,
                             std::string& frequency, std::string& runway) {
    frequency.clear();
    runway.clear();
    if (!flags.BatchSource() || !flags.frequencyPart || !flags.runwayPart || index >= kMaxAirportLines) return false;
    const FrequencyEntry& f = t.frequencies[index];
    const RunwayEntry& r = t.runways[index];
    if (!f.present && !r.present) return false;
    if (f.present && !FrequencyBatchFields(f, r.present, frequency)) return false;
    return !r.present || RunwayBatchFields(r, airport, flags, runway);
}
