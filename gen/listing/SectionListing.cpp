/*
 * Drives the image's section listings: ListedKindOf describes each kind to the shared walk (item
 * count, first item, a hook giving each item's line count, and the handle bits its sub-line
 * takes), NextListingItem hands that description to NextListedCode, and ListSection splits a
 * handle back into record and sub-line for the kind's formatter. Both entry points return nothing
 * when the context has no loaded listing session. Handle layouts must agree between the two: APT
 * and approach handles are record<<8|sub, SUA handles record<<10|sub, INT, NDB and VOR handles
 * record<<1|raw, name handles the name's bit position, and TCC handles record<<16|line code.
 */
#include "gen/listing/SectionListing.h"

#include <algorithm>

#include "common/CLocale.h"
#include "common/DateText.h"
#include "gen/image/FieldCoding.h"
#include "gen/shell/GenModel.h"
#include "gen/image/Image.h"
#include "gen/listing/ListingFormat.h"
#include "gen/shell/OperationContext.h"
#include "common/PartNumber.h"
#include "gen/listing/SectionListingParts.h"
#include "gen/listing/ListingWalk.h"

namespace {

// A part number text longer than 20 characters gets a blank inserted at index 20.
constexpr size_t kTitleSplit = 20;
// The three cycle dates lie back to back, 4 bytes each, after the 2-byte cycle number at
// cycleOffset.
constexpr uint32_t kDateSize = 4;

// Other point kinds take sections by their distance from kListApts, so INTs, NDBs and VORs follow
// the airport section in the kinds' order.
int SectionOfKind(int kind) { return kind == kListApproaches ? kSectionApt : kind - kListApts; }

// The key the name filter tests for a country: its id without trailing blanks, a '-', then its
// name; id "AB " and name "X" give "AB-X".
std::string CountryKey(const ImageInfo& info, uint32_t i) {
    std::string id;
    std::string name;
    UnpackCountryRecord(info.countries[i].data(), &id, &name);
    while (!id.empty() && id.back() == ' ') id.pop_back();
    return id + "-" + name;
}

// The first name to list: a hexadecimal start is a bit position, or with Record Numbers a byte
// offset (in the file, or in the names table when it lies below the table's start).
uint32_t FirstName(const ListingSession& s, const ListingFlags& flags) {
    // Without a start the names listing begins at its first name.
    if (!s.filter.hasStart) return 0;
    uint32_t bit = s.filter.start;
    if (flags.recordNumbers) {
        const uint32_t tableStart = s.info->map.namesStart;
        // With Record Numbers a start at or past the table's start is a file offset and is made
        // relative to the table; a smaller start already is. Example: table at 0x1000, start
        // 0x1010 gives offset 0x10, bit 0x80.
        const uint32_t offset = s.filter.start >= tableStart ? s.filter.start - tableStart : s.filter.start;
        bit = offset * 8;
    }
    const auto& starts = s.info->nameStarts;
    // lower_bound picks the first name starting at or after the bit, so a start inside a name
    // begins at the next one; nameStarts must be sorted ascending.
    return static_cast<uint32_t>(std::lower_bound(starts.begin(), starts.end(), bit) - starts.begin());
}

// Handles 0 to 3 give the part number, the cycle and validity line, the creation date and the
// point counts; any other handle leaves `out` as ListSection cleared it.
void ListTitlePage(const ListingSession& s, int32_t handle, std::string& out) {
    const ImageInfo& info = *s.info;
    const ImageParams& p = *info.params;
    const uint8_t* head = info.headerBytes.data();
    char from[24];
    char to[24];
    char created[24];
    FormatDayMonYear(from, sizeof from, head + p.cycleOffset + 2);
    FormatDayMonYear(to, sizeof to, head + p.cycleOffset + 2 + kDateSize);
    FormatDayMonYear(created, sizeof created, head + p.cycleOffset + 2 + 2 * kDateSize);
    switch (handle) {
        case 0:
            out = UnpackPartNumberText(head + p.partNumberOffset);
            if (out.size() > kTitleSplit) out.insert(kTitleSplit, 1, ' ');
            break;
        case 1:
            out = StringFormatC("CYCLE %04d, VALID FROM %s", static_cast<int>(GetU16(head + p.cycleOffset)), from);
            out = StringFormatC("%s TO %s,", out.c_str(), to);
            break;
        case 2:
            out = StringFormatC("CREATED %s.", created);
            break;
        case 3: {
            uint32_t counts[kSectionCount];
            // The counts line covers every section, not only the listed one.
            for (int i = 0; i < kSectionCount; ++i) counts[i] = s.reader->RecordCount(i);
            out = PointCountsLine(counts);
            break;
        }
        default:
            break;
    }
}

void FormatCountryLine(const ListingSession& s, const ListingFlags& flags, uint32_t index, std::string& out) {
    out = CountryListingLine(FormatCountry(*s.info, index), index, flags);
}

void FormatNameLine(const ListingSession& s, const ListingFlags& flags, int32_t handle, std::string& out) {
    const auto bit = static_cast<uint32_t>(handle);
    // At Extra level 1 the offset shown is in the file (the name's byte plus the table's start);
    // otherwise it is the byte within the names table.
    const unsigned long offset = bit / 8 + (flags.extraLevel == 1 ? s.info->map.namesStart : 0);
    out = NameListingLine(FormatName(*s.info, NamePosition::At(bit)), offset, bit, flags);
}

void WaypointLine(const ListingSession& s, const ListingFlags& flags, int section, int32_t handle, std::string& out) {
    // Bit 0 of the handle picks the raw-bytes line; the record number sits above it.
    const auto number = static_cast<uint32_t>(handle) >> 1;
    uint8_t record[kMaxImageRecord];
    if (!s.reader->ReadRecord(section, number, record)) {
        out = StringFormatC("%s %x: no such record", s.reader->Params().sections[section].name, number);
    } else if (handle & 1) {
        out = FormatRawRecord(record, s.reader->RecordSize(section));
    } else if (!flags.batchLines || !FormatPointBatchLine(*s.reader, flags, section, number, record, -1, out)) {
        FormatWaypointLine(*s.reader, flags, section, number, record, out);
    }
}

// What the walk takes of a listed kind of the image (nothing for the title page and unknown
// kinds). The hooks read `s` and `flags`, which outlive the walk's call.
ListedKind ListedKindOf(ListingSession& s, const ListingFlags& flags, int kind) {
    const ImageReader& reader = *s.reader;
    // Every kind but names starts at the filter's start as an item index; names start at the item
    // FirstName finds.
    const uint32_t start = s.filter.hasStart ? s.filter.start : 0;
    switch (kind) {
        case kListCountries:
            // Each hook returns how many lines an item gives; 0 drops the item from the walk.
            return {static_cast<uint32_t>(s.info->countries.size()), start, [&s](uint32_t i) -> uint32_t {
                        return s.filter.PassesCountry(i) && s.filter.NameBegins(CountryKey(*s.info, i)) ? 1 : 0;
                    }};
        case kListNames:
            return {static_cast<uint32_t>(s.info->nameStarts.size()), FirstName(s, flags),
                    [&s](uint32_t i) -> uint32_t {
                        return s.filter.NameBegins(FormatName(*s.info, NamePosition::At(s.info->nameStarts[i]))) ? 1 : 0;
                    },
                    0, [&s](uint32_t i, uint32_t) { return static_cast<int32_t>(s.info->nameStarts[i]); }};
        case kListApts:
            // The 8 gives the sub-line the low 8 bits of the handle, matching ListSection's h >> 8
            // and h & 0xFF.
            return {reader.RecordCount(kSectionApt), start,
                    [&s, &flags](uint32_t n) { return AirportLineCount(s, flags, n, false); }, 8};
        case kListApproaches:
            return {reader.RecordCount(kSectionApt), start,
                    [&s, &flags](uint32_t n) { return AirportLineCount(s, flags, n, true); }, 8};
        case kListInts:
        case kListNdbs:
        case kListVors: {
            const int section = SectionOfKind(kind);
            // With Extra and no dump, each point gets a raw line after its record line; dumps
            // leave raw lines out.
            const uint32_t lines = flags.extraLevel && !flags.dump ? 2 : 1;
            return {reader.RecordCount(section), start,
                    [&s, section, lines](uint32_t n) -> uint32_t {
                        uint8_t record[kMaxImageRecord];
                        return PointRecordPasses(s, section, n, record) ? lines : 0;
                    },
                    1};
        }
        case kListSuas:
            return {reader.SuaCount(), start, [&s, &flags](uint32_t n) { return SuaLineCount(s, flags, n); }, 10};
        case kListFss:
            return {reader.FssCount(), start, [&s](uint32_t n) -> uint32_t { return FssPasses(s, n) ? 1 : 0; }};
        case kListArtccs:
            // The cap keeps the record number below 0x8000, so n << 16 stays a positive int32_t
            // (0x7FFF gives 0x7FFF0000).
            return {std::min<uint32_t>(reader.TccCount(), 0x8000), start,
                    [&s, &flags](uint32_t n) { return TccLineCount(s, flags, n); }, 0,
                    [&s](uint32_t n, uint32_t sub) {
                        // A sub-line past the end of tccLines gets line code 0.
                        const uint32_t line = sub < s.tccLines.size() ? s.tccLines[sub] : 0;
                        return static_cast<int32_t>(n << 16 | line);
                    }};
        default:
            return {};
    }
}

}  // namespace

// Reads record n into the caller's buffer and tests country, ICAO ident, name and position in that
// order; an unreadable record fails. The name filter passes when the facility name, or a city name
// that is present, begins with it; sections without names skip it.
bool PointRecordPasses(const ListingSession& s, int section, uint32_t n, uint8_t* record) {
    const ImageReader& reader = *s.reader;
    if (!reader.ReadRecord(section, n, record)) return false;
    const SectionParams& p = reader.Params().sections[section];
    if (!s.filter.PassesCountry(record[p.countryByte])) return false;
    if (!s.filter.icao.empty() && !s.filter.PassesIcao(FormatIdent(reader, section, n, record))) return false;
    if (!s.filter.name.empty() && p.hasNames) {
        const NamePosition facility = GetNamePointer(reader.Params(), p, NameField::Facility, record);
        const NamePosition city = GetNamePointer(reader.Params(), p, NameField::City, record);
        if (!s.filter.NameBegins(FormatName(reader.Info(), facility)) &&
            (city.absent || !s.filter.NameBegins(FormatName(reader.Info(), city)))) {
            return false;
        }
    }
    GeoPoint position;
    DecodePosition(record, &position.lat, &position.lon);
    return s.filter.PassesPoint(position);
}

int32_t NextListingItem(OperationContext& context) {
    ListingRequest request;
    request.kind = context.kind;
    return NextListingItem(context, request);
}

int32_t NextListingItem(OperationContext& context, const ListingRequest& request) {
    ListingSession* found = FindListingSession(context);
    // -1 both ends the walk and reports that no image is loaded.
    if (!found || !found->Loaded()) return -1;
    const ListingFlags flags = ListingFlagsOf(context, request.dump, request.decimal);
    return NextListedCode(context, found->cursor, request.kind, flags.debugLevel != 0,
                          ListedKindOf(*found, flags, request.kind));
}

void ListSection(OperationContext& context, const ListingRequest& request, int32_t handle, std::string& out,
                 DetailLineParts* parts, RecordNames* names) {
    // Clearing first means every early return leaves an empty line, and parts and names marked not
    // given.
    out.clear();
    if (parts) parts->given = parts->batch = false;
    if (names) names->given = false;
    ListingSession* found = FindListingSession(context);
    if (!found || !found->Loaded() || handle < 0) return;
    ListingSession& s = *found;
    ListingFlags flags = ListingFlagsOf(context, request.dump, request.decimal);
    flags.names = names;
    flags.batchLines = request.batch;
    flags.keepOtherEnd = request.keepOtherEnd;
    const auto h = static_cast<uint32_t>(handle);
    switch (request.kind) {
        case kListTitle:
            ListTitlePage(s, handle, out);
            break;
        case kListCountries:
            FormatCountryLine(s, flags, h, out);
            break;
        case kListNames:
            FormatNameLine(s, flags, handle, out);
            break;
        case kListApts:
            FormatAirportLine(s, flags, h >> 8, h & 0xFF, out, parts);
            break;
        case kListInts:
        case kListNdbs:
        case kListVors:
            WaypointLine(s, flags, SectionOfKind(request.kind), handle, out);
            break;
        case kListSuas:
            // SUA sub-lines take the low 10 bits, as ListedKindOf's 10 gives.
            ListSuaSection(s, flags, h >> 10, h & 0x3FF, out);
            break;
        case kListFss:
            FormatFssLine(s, flags, h, out);
            break;
        case kListArtccs:
            // The low 16 bits are the TCC line code, read as two bytes.
            ListTccSection(s, flags, h >> 16, (h >> 8) & 0xFF, h & 0xFF, out);
            break;
        case kListApproaches:
            FormatApproachLines(s, flags, h >> 8, h & 0xFF, out);
            break;
        default:
            break;
    }
    // Every kind's line is trimmed, the title page's too.
    TrimListedLine(out);
}

const ImageReader* ListingReader(const OperationContext& context) {
    const ListingSession* s = FindListingSession(context);
    return s && s->Loaded() ? s->reader.get() : nullptr;
}

void InstallImageListings(GenModel& model) {
    model.nextListingItem = [](OperationContext& context) { return NextListingItem(context); };
    model.listSection = [](OperationContext& context, int32_t handle, std::string& out) {
        ListingRequest request;
        request.kind = context.kind;
        ListSection(context, request, handle, out);
    };
    // Existing hooks are chained: the image information is shown before the earlier open hook
    // runs, and the listing source is closed only after the earlier close hook.
    auto opened = model.onImageSourceOpened;
    model.onImageSourceOpened = [opened](OperationContext& context) {
        ShowImageInfo(context);
        if (opened) opened(context);
    };
    auto closed = model.onImageClose;
    model.onImageClose = [closed](OperationContext& context) {
        if (closed) closed(context);
        CloseListingSource(context);
    };
}
