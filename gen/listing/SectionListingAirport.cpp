// Airport lines (kind 4) and approach lines (kind 11).
#include <algorithm>

#include "common/CLocale.h"
#include "gen/listing/ListingFormat.h"
#include "gen/image/FieldCoding.h"
#include "gen/listing/SectionListingParts.h"

namespace {

// A raw entry line shows at most 40 bytes and stops before it passes 127 characters; 40 bytes at 3
// characters each is 120, so the cap is not reached.
constexpr uint32_t kRawBytesPerLine = 40;
constexpr size_t kRawLineLimit = 127;
// This bit of the info flags puts '*' in place of the first raw line's leading blank or '|'.
constexpr uint8_t kInfoMarked = 0x20;

// Loads the airport's record and tables; false when the record cannot be read.
bool LoadAirport(ListingSession& s, uint32_t n, uint8_t* record, GeoPoint* position) {
    if (!s.reader->ReadRecord(kSectionApt, n, record)) return false;
    LoadAirportInfo(*s.reader, n, record, true, &s.airport);
    DecodePosition(record, &position->lat, &position->lon);
    return true;
}

// Raw sub-lines of an airport: the record's bytes at Extra level 1, its rwy/com/appr entry in
// 40-byte lines at level 2 and above.
uint32_t RawLines(const ListingFlags& flags, bool hasInfo) {
    // At level 2 or above an airport with an info entry gets as many raw lines as the level, e.g.
    // level 3 shows entry bytes 0 to 119; without an entry it gets none.
    if (flags.extraLevel >= 2 && hasInfo) return flags.extraLevel;
    return flags.extraLevel == 1 ? 1 : 0;
}

uint32_t TableLines(const AirportTables& t) { return t.LineCount() + (t.error.empty() ? 0 : 1); }

std::string RawEntryLine(const ListingSession& s, uint32_t line) {
    const AirportTables& t = s.airport;
    const std::vector<uint8_t>& table = s.info->detail;
    std::string text;
    // Line L, counted from 1, covers entry bytes (L-1)*40 to L*40-1 from infoOffset; the entry's
    // end or the table's end stops it, so later lines can be empty.
    for (uint32_t i = (line - 1) * kRawBytesPerLine; i < line * kRawBytesPerLine; ++i) {
        const uint32_t at = t.infoOffset + i;
        if (at >= t.infoEnd || at >= table.size() || text.size() + 3 > kRawLineLimit) break;
        // The byte where the approaches begin is marked with '|' instead of the blank.
        text += StringFormatC("%c%02x", at == t.approachStart ? '|' : ' ', table[at]);
    }
    if (line == 1 && !text.empty() && (t.infoFlags & kInfoMarked)) text[0] = '*';
    return text;
}

}  // namespace

uint32_t AirportLineCount(ListingSession& s, const ListingFlags& flags, uint32_t n, bool approaches) {
    uint8_t record[kMaxImageRecord];
    // The record filled here feeds LoadAirportInfo, whose tables land in the session that the
    // formatters share.
    if (!PointRecordPasses(s, kSectionApt, n, record)) return 0;
    LoadAirportInfo(*s.reader, n, record, true, &s.airport);
    uint32_t lines = 0;
    if (approaches) {
        GeoPoint position;
        DecodePosition(record, &position.lat, &position.lon);
        LoadApproaches(s.airport, position, &s.approaches);
        // An error text adds one line after the approach lines.
        lines = s.approaches.LineCount() + (s.airport.error.empty() ? 0 : 1);
        // An airport without approaches has no line in the approaches listing: an airport line
        // with no approach under it does not compile, and a saved `*apr.all` must compile again.
        if (lines == 0) return 0;
    } else {
        lines = RawLines(flags, s.airport.hasInfo) + TableLines(s.airport);
    }
    // The 1 is the airport's record line; the total is capped at kAirportSubLines.
    return std::min(1 + lines, kAirportSubLines);
}

void FormatAirportLine(ListingSession& s, const ListingFlags& flags, uint32_t n, uint32_t sub, std::string& out,
                       DetailLineParts* parts) {
    uint8_t record[kMaxImageRecord];
    GeoPoint position;
    if (!LoadAirport(s, n, record, &position)) {
        out = StringFormatC("APT %x: no such record", n);
        return;
    }
    const AirportTables& t = s.airport;
    // Sub-lines run record line, raw lines, table lines, then one error line, in the order
    // AirportLineCount counted them.
    if (sub == 0) {
        const int infoFlags = t.hasInfo ? t.infoFlags : -1;
        if (!flags.batchLines || !FormatPointBatchLine(*s.reader, flags, kSectionApt, n, record, infoFlags, out)) {
            FormatAirportRecordLine(*s.reader, flags, n, record, infoFlags, out);
        }
        return;
    }
    const uint32_t raw = RawLines(flags, t.hasInfo);
    if (sub <= raw) {
        out = flags.extraLevel == 1 ? FormatRawRecord(record, s.reader->RecordSize(kSectionApt))
                                    : RawEntryLine(s, sub);
        return;
    }
    const uint32_t index = sub - raw - 1;
    if (index < t.LineCount()) {
        // With parts and batch lines, the frequency and runway batch fields go only into `parts`,
        // and `out` stays empty.
        if (parts && flags.batchLines &&
            FormatDetailBatchFields(t, index, position, flags, parts->frequency, parts->runway)) {
            parts->given = parts->batch = true;
            return;
        }
        ListingLine line;
        // Without parts the line is formatted alone.
        if (!parts) {
            if (FormatRunwayFrequencyLine(t, index, position, flags, line)) {
                out.assign(line.Text(), static_cast<size_t>(line.Trim()));
            }
            return;
        }
        ListingLine frequency;
        ListingLine runway;
        if (FormatRunwayFrequencyLine(t, index, position, flags, line, &frequency, &runway)) {
            out.assign(line.Text(), static_cast<size_t>(line.Trim()));
        }
        // No such line leaves its parts empty too.
        parts->frequency.assign(frequency.Text(), static_cast<size_t>(frequency.Trim()));
        parts->runway.assign(runway.Text(), static_cast<size_t>(runway.Trim()));
        parts->given = true;
    } else if (index == t.LineCount()) {
        out = t.error;
    }
}

void FormatApproachLines(ListingSession& s, const ListingFlags& flags, uint32_t n, uint32_t sub, std::string& out) {
    uint8_t record[kMaxImageRecord];
    GeoPoint position;
    if (!LoadAirport(s, n, record, &position)) {
        out = StringFormatC("APT %x: no such record", n);
        return;
    }
    if (sub == 0) {
        FormatAirportRecordLine(*s.reader, flags, n, record, s.airport.hasInfo ? s.airport.infoFlags : -1, out);
        return;
    }
    LoadApproaches(s.airport, position, &s.approaches);
    const ApproachList& list = s.approaches;
    // `left` counts down through each approach's title line and then its waypoint lines. Example:
    // with 2 waypoints in approach 0, sub 1 is its title, subs 2 and 3 its waypoints, sub 4 the
    // next title; one line past all of them gives the error.
    uint32_t left = sub - 1;
    for (uint32_t a = 0; a < list.approaches.size(); ++a) {
        if (left == 0) {
            const std::string title = FormatApproachTitle(*s.info, list, a, flags);
            // With Record Numbers the title gets the approach's 1-based number in four columns;
            // otherwise five blanks.
            out =
                flags.recordNumbers ? StringFormatC("%4d %s", static_cast<int>(a + 1), title.c_str()) : "     " + title;
            return;
        }
        --left;
        const auto& waypoints = list.approaches[a].waypoints;
        if (left < waypoints.size()) {
            const std::string text = FormatApproachWaypoint(
                s.airport, list, a, left, position, flags,
                [&](int section, uint32_t number) { return FormatWaypointLineOf(*s.reader, flags, section, number); });
            // A dump puts the waypoint's raw code in brackets in front of its text.
            out = flags.dump ? StringFormatC("[%02x]   %s", waypoints[left].code, text.c_str()) : "       " + text;
            return;
        }
        left -= static_cast<uint32_t>(waypoints.size());
    }
    if (left == 0) out = s.airport.error;
}
