/*
 * Connects the 696 listing to the model's hooks, which all share one ListingState696. Opening
 * loads the image into that state and builds the filters; closing drops the image and every cached
 * decode. On each step NextListedRecord696 describes the current kind to NextListedCode as an item
 * count, a first item and a line count per item. A position code holds the item number above the
 * kind's sub-line bits, and FormatListedLine696 splits it the same way to build the line, which
 * the dump form may rewrite as batch text.
 */
#include "gen696/Listing696.h"

#include <algorithm>

#include "common/CLocale.h"
#include "common/DateText.h"
#include "common/SixBitCode.h"
#include "common/SixBitText.h"
#include <cstring>
#include "gen/api/Listing.h"
#include "gen/api/Model.h"
#include "gen696/Settings696.h"

namespace {

constexpr int kSectionNames = 3;
constexpr uint32_t kAreaBytes = 9;
constexpr size_t kAreaChars = 12;
constexpr uint32_t kCountsOffset = 131;
constexpr uint32_t kDateSize = 4;

const GenSettings& SettingsOf(const OperationContext& context) {
    static const GenSettings defaults;
    return context.settings ? *context.settings : defaults;
}

void TitleLine(const ListedImage696& image, uint32_t line, std::string& out) {
    const uint8_t* head = image.Header();
    char from[24];
    char to[24];
    char created[24];
    // The three dates lie 4 bytes apart from offset 131, in the order valid from, valid to and
    // created.
    FormatDayMonYear(from, sizeof from, head + kCountsOffset);
    FormatDayMonYear(to, sizeof to, head + kCountsOffset + kDateSize);
    FormatDayMonYear(created, sizeof created, head + kCountsOffset + 2 * kDateSize);
    switch (line) {
    case 0: {
        char area[kAreaChars + 1];
        uint8_t bytes[kAreaBytes];
        std::copy(head + kAreaOffset696, head + kAreaOffset696 + kAreaBytes, bytes);
        // Nine packed bytes hold twelve six-bit characters (72 bits).
        UnpackSixBitText(bytes, kAreaBytes, kAreaChars, area);
        const char* title = reinterpret_cast<const char*>(head + kTitleOffset696);
        // strnlen bounds the title by the header's end, so a title without a terminator stops
        // there.
        out = std::string(area) + " " + std::string(title, strnlen(title, kHeaderSize696 - kTitleOffset696));
        break;
    }
    case 1:
        // The cycle is a little-endian 16-bit value, printed as four digits.
        out = StringFormatC("CYCLE %04d, VALID FROM %s", static_cast<int>(U16At(head + kCycleOffset696)), from);
        out += StringFormatC(" TO %s,", to);
        break;
    case 2:
        out = StringFormatC("CREATED %s.", created);
        break;
    case 3: {
        uint32_t counts[4];
        for (int t = 0; t < 4; ++t) counts[t] = image.PointCount(t);
        out = PointCountsLine(counts);
        break;
    }
    default:
        break;
    }
}

// Approaches are walked over airport records; APTs to VORs map to point types by their offset from
// APTs.
int PointTypeOfKind(int kind) { return kind == kListApproaches ? kApt696 : kind - kListApts; }

bool PointListed(const ListingState696& s, int type, uint32_t n) {
    const ListedImage696& image = *s.image;
    const uint8_t* record = image.Point(type, n);
    if (!record) return false;
    int32_t lat = 0;
    int32_t lon = 0;
    UnpackPosition696(record, &lat, &lon);
    // Idents and names are decoded only for the filters that read them.
    const bool names = !s.filter.name.empty();
    const bool passes = s.filter.PointPasses(
        RecordCountry696(record), s.filter.ident.empty() ? std::string() : image.Ident(type, n, record),
        names ? FirstName696(image, type, record) : std::string(), names ? SecondName696(image, type, record) : std::string(),
        Box696::Point(lat, lon));
    return s.filter.Listed(passes);
}

// What the walk takes of a listed kind of the image (nothing for the title page and unknown
// kinds). The hooks read `s` and `flags`, which outlive the walk's call.
ListedKind ListedKindOf(ListingState696& s, const ListingFlags& flags, int kind) {
    const ListedImage696& image = *s.image;
    // Only SUAs and airways take the filter's start as their first item; names convert it below.
    const uint32_t start = s.filter.hasStart ? s.filter.start : 0;
    switch (kind) {
    case kListCountries:
        // Each country gives one line when no country filter is set (-1) or when it is that
        // country.
        return {image.CountryCount(), 0, [&s](uint32_t i) -> uint32_t {
                    return s.filter.country == -1 || static_cast<int>(i) == s.filter.country;
                }};
    case kListNames: {
        const std::vector<uint32_t>& starts = image.NameStarts();
        // The filter's start is a byte offset: start 10 gives bit 80, and the walk begins at the
        // first name starting at or after it.
        const uint32_t first =
            s.filter.hasStart
                ? static_cast<uint32_t>(std::lower_bound(starts.begin(), starts.end(), s.filter.start * 8) - starts.begin())
                : 0;
        // Names have no sub-lines, and a name's code is its start bit rather than its index;
        // FormatListedLine696 reads that back as the bit, with bit / 8 as the offset.
        return {static_cast<uint32_t>(starts.size()), first,
                [&s](uint32_t i) -> uint32_t { return s.filter.NameBegins(s.image->NameAtBit(s.image->NameStarts()[i])); },
                0, [&s](uint32_t i, uint32_t) { return static_cast<int32_t>(s.image->NameStarts()[i]); }};
    }
    case kListApproaches:
        return {image.PointCount(kApt696), 0,
                [&s, &flags](uint32_t n) -> uint32_t {
                    const uint8_t* record = s.image->Point(kApt696, n);
                    // Only listed airports with bit 7 of record byte 11 set have approach lines.
                    // The 8 matches the c >> 8 split in FormatListedLine696.
                    if (!record || !(record[11] & 0x80) || !PointListed(s, kApt696, n)) return 0;
                    return ApproachLineCount696(s, flags, n);
                },
                8};
    case kListApts:
        return {image.PointCount(kApt696), 0,
                [&s, &flags](uint32_t n) -> uint32_t {
                    return PointListed(s, kApt696, n) ? AirportLineCount696(s, flags, n) : 0;
                },
                8};
    case kListInts:
    case kListNdbs:
    case kListVors: {
        const int type = PointTypeOfKind(kind);
        // With extraLevel a second line dumps the record's bytes, so record 5's lines are codes 10
        // and 11.
        const uint32_t lines = flags.extraLevel ? 2 : 1;
        return {image.PointCount(type), 0,
                [&s, type, lines](uint32_t n) -> uint32_t { return PointListed(s, type, n) ? lines : 0; }, 1};
    }
    case kListSuas:
        // The sub-line shifts here (10 for SUAs, 8 for ARTCCs, 9 for airways) match the splits in
        // FormatListedLine696.
        return {SuaCount696(image), start, [&s, &flags](uint32_t n) { return SuaLineCount696(s, flags, n); }, 10};
    case kListFss:
        // Each FSS record gives one line or none, and the formatter reads the code as the record
        // number.
        return {FssCount696(image), 0, [&s](uint32_t n) -> uint32_t { return FssListed696(s, n); }};
    case kListArtccs:
        return {TccCount696(image), 0, [&s, &flags](uint32_t n) { return TccLineCount696(s, flags, n); }, 8};
    case kListAirways696:
        return {AirwayCount696(image), start, [&s](uint32_t n) { return AirwayLineCount696(s, n); }, 9};
    default:
        return {};
    }
}

}  // namespace

void OpenImageSource696(OperationContext& context, ListingState696& state) {
    // Closing first drops any earlier image and its caches, so a refused load leaves the state
    // unloaded.
    CloseImage696(state);
    if (context.imageFd < 0) {
        // No descriptor and no name means no image was asked for, so nothing is refused.
        if (!context.imageName.empty()) context.RefuseListing("Cannot open " + context.imageName);
        return;
    }
    auto image = std::make_unique<ListedImage696>();
    if (GenResult loaded = image->Load(context.imageFd, context.imageName); !loaded) {
        // Only a failed read is remembered, keyed by its descriptor, so LoadedSource696 can report
        // it. An image refused for its contents is not remembered.
        if (image->Source().ReadError() != 0) {
            state.readFailure = loaded.text;
            state.readFailureFd = context.imageFd;
        }
        // An empty message falls back to a generic one naming the file.
        context.RefuseListing(loaded.text.empty() ? "Cannot read image file " + context.imageName : loaded.text);
        context.AddLine("");
        return;
    }
    const GenSettings& settings = SettingsOf(context);
    if (settings.debugLevel) {
        for (const std::string& line : image->Source().SectionMapLines()) context.AddLine(line);
        const ListedImage696::Span names = image->Bytes(kSectionNames);
        context.AddLine(StringFormatC("TXT:ST=%lx, ND=%lx, NAMES=%d", static_cast<unsigned long>(names.start),
                                      static_cast<unsigned long>(names.start + names.size),
                                      static_cast<int>(image->NameStarts().size())));
    }
    // The image goes into the state before the filter is built, because ListingCountryNumber696
    // answers kCountryNotInImage696 for an unloaded state.
    state.image = std::move(image);
    const Settings696& t = TessilySettings();
    state.filter = ListingFilter696::From(settings, ListingCountryNumber696(state, settings.countryFilter),
                                          t.invertFilters != 0, t.suaKind);
}

void CloseImage696(ListingState696& state) {
    state.image.reset();
    state.readFailure.clear();
    state.readFailureFd = -1;
    // The cursor and the -1 markers are reset so that no cached airport, airway, shape or TCC
    // decode of the old image is reused.
    state.cursor = ListingCursor();
    state.airportOf = -1;
    state.airwayOf = -1;
    state.shapeOf = -1;
    state.shape.clear();
    state.tccEntriesLoaded = false;
    state.tccEntries.clear();
    state.tccOf = -1;
}

int ListingCountryNumber696(const ListingState696& state, const std::string& countryFilter) {
    if (countryFilter.empty()) return -1;
    if (!state.Loaded()) return kCountryNotInImage696;
    // The key is the first two characters, with a short key padded by a blank, and each character
    // is mapped by SixBitTextChar: "N" becomes "N " before mapping.
    std::string key = countryFilter.substr(0, 2);
    if (key.size() < 2) key += ' ';
    for (char& c : key) c = SixBitTextChar(c);
    const ListedImage696& image = *state.image;
    for (uint32_t i = 0; i < image.CountryCount(); ++i) {
        if (image.CountryId(i) == key) return static_cast<int>(i);
    }
    return kCountryNotInImage696;
}

int32_t NextListedRecord696(OperationContext& context, ListingState696& s) {
    if (!s.Loaded()) return -1;
    const ListingFlags flags = ListingFlagsOf(context, false, false);
    // The country number is copied from the context on every step, so a change to it applies from
    // the next item.
    s.filter.country = context.countryNumber;
    return NextListedCode(context, s.cursor, context.kind, flags.debugLevel != 0, ListedKindOf(s, flags, context.kind));
}

void ListSection696(OperationContext& context, ListingState696& s, int32_t code, std::string& out) {
    FormatListedLine696(s, context.kind, ListingFlagsOf(context, false, false), code, out);
}

void ListDumpLine696(OperationContext& context, ListingState696& s, int kind, int32_t code, bool decimal,
                     std::string& out) {
    ListingFlags flags = ListingFlagsOf(context, true, decimal);
    // Point lines are converted to batch text from their record-number form; a record's own line
    // is batch text here already, its names read from the record.
    const bool point = kind >= kListApts && kind <= kListVors;
    // Point kinds always use the record-number form here, which PointLineToBatch696 converts.
    if (point) flags.recordNumbers = true;
    FormatListedLine696(s, kind, flags, code, out);
    if (!point || decimal || !s.Loaded() || code < 0 || out.empty()) return;
    const int shift = kind == kListApts ? 8 : 1;
    const auto c = static_cast<uint32_t>(code);
    if ((c & ((1u << shift) - 1)) != 0) return;
    const int type = PointTypeOfKind(kind);
    if (const uint8_t* record = s.image->Point(type, c >> shift)) PointLineToBatch696(*s.image, flags, type, record, out);
}

void FormatListedLine696(ListingState696& s, int kind, const ListingFlags& flags, int32_t code, std::string& out) {
    out.clear();
    if (!s.Loaded() || code < 0) return;
    const ListedImage696& image = *s.image;
    const auto c = static_cast<uint32_t>(code);
    switch (kind) {
    case kListTitle:
        TitleLine(image, c, out);
        break;
    case kListCountries:
        out = CountryListingLine(image.CountryText(c), c, flags);
        break;
    case kListNames:
        out = NameListingLine(image.NameAtBit(c), c / 8, c, flags);
        break;
    case kListApts:
    case kListInts:
    case kListNdbs:
    case kListVors: {
        const int type = PointTypeOfKind(kind);
        const int shift = kind == kListApts ? 8 : 1;
        const uint32_t n = c >> shift;
        const uint32_t sub = c & ((1u << shift) - 1);
        const uint8_t* record = image.Point(type, n);
        if (!record) break;
        if (type == kApt696) {
            FormatAirportLine696(s, flags, n, sub, out);
        } else if (sub == 0) {
            FormatPointLine696(image, flags, type, n, record, out);
        } else {
            out = RecordBytesLine696(record, kPointSections696[type].recordSize);
        }
        break;
    }
    case kListApproaches:
        // The low 8 bits are the sub-line, up to kApproachSubLines696 (255); SUAs below use 10
        // bits, up to 1023.
        FormatApproachLine696(s, flags, c >> 8, c & 0xFF, out);
        break;
    case kListSuas:
        FormatSuaLine696(s, flags, c >> 10, c & 0x3FF, out);
        break;
    case kListFss:
        FormatFssLine696(image, flags, c, out);
        break;
    case kListArtccs:
        FormatTccLine696(s, flags, c >> 8, c & 0xFF, out);
        break;
    case kListAirways696:
        FormatAirwayLine696(s, flags, c >> 9, c & 0x1FF, out);
        break;
    default:
        break;
    }
    TrimListedLine(out);
}

OpenedImage696 LoadedSource696(const ListingState696& state, int fd) {
    if (fd < 0) return {};
    // A remembered read failure for this descriptor comes back with a null image and its message.
    if (state.readFailureFd == fd) return {nullptr, state.readFailure};
    // An image loaded from another descriptor, or one without bytes, gives neither.
    if (!state.image || state.image->Source().Fd() != fd || !state.image->Source().Bytes()) return {};
    return {{state.image, &state.image->Source()}, {}};
}

std::shared_ptr<const ListingState696> InstallListing696(GenModel& model) {
    auto state = std::make_shared<ListingState696>();
    // Every hook captures the same shared state, so the state lives as long as any hook or the
    // returned pointer.
    model.onImageSourceOpened = [state](OperationContext& context) { OpenImageSource696(context, *state); };
    model.onImageClose = [state](OperationContext&) { CloseImage696(*state); };
    model.nextListingItem = [state](OperationContext& context) { return NextListedRecord696(context, *state); };
    model.listSection = [state](OperationContext& context, int32_t code, std::string& out) {
        ListSection696(context, *state, code, out);
    };
    model.batchKeepsOtherRunwayEnd = true;
    model.listDumpLine = [state](OperationContext& context, int kind, int32_t code, bool decimal, std::string& out) {
        ListDumpLine696(context, *state, kind, code, decimal, out);
    };
    model.listingCountryNumber = [state](OperationContext&, const std::string& country) {
        return ListingCountryNumber696(*state, country);
    };
    return state;
}
