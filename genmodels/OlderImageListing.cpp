/*
 * Lists the point kinds of an older-family image (title page, countries, names, airports,
 * intersections, NDBs, VORs) in a listing form and a dump/batch form, and leaves the airspace
 * kinds to the framework. OlderImageListing runs through the model's hooks. Open loads and checks
 * the image once per image name, copies and decodes the bit-packed name table and resolves the
 * country filter. Listed and Next then hand out handles, and Line and DumpLine turn each handle
 * into text. A family table supplies each model's hooks and constants, and the free functions at
 * the end serve the family files.
 */
#include "genmodels/OlderImageListing.h"

#include <algorithm>

#include "common/Bits.h"
#include "common/CLocale.h"
#include "common/DateText.h"
#include "common/Frequency.h"
#include "common/ListingLine.h"
#include "common/ListingTables.h"
#include "common/PartNumber.h"
#include "common/RunwayDesignator.h"
#include "gen/api/App.h"
#include "gen/api/CreateImage.h"
#include "gen/api/CreateIsam.h"
#include "gen/api/ImageFile.h"
#include "gen/api/Listing.h"
#include "gen/api/Model.h"
#include "gen/api/RecordCoding.h"
#include "genmodels/CreateIsam92.h"
#include "genmodels/ImageFile92.h"
#include "genmodels/OlderModelCoding.h"
#include "genmodels/PointRecords92.h"
#include "genmodels/VlrTable92.h"
#include "platform/MessageBox.h"

namespace {

// The framework lists the airspace kinds, from the SUA section on.
constexpr int kAirspaceKinds = kListSuas;
// Each name in the table is preceded by an end code of this many bits. CheckNamePointers looks at
// these bits in front of every referenced name.
constexpr uint32_t kNameEndCodeBits = 4;
// Indexed by section number, these names serve both as the listing's kind column and as the batch
// line's kind word.
constexpr const char* kKindNames[kSectionCount] = {"APT", "INT", "NDB", "VOR"};
// The byte whose bit 5 marks a name whose last two characters stand apart.
constexpr uint32_t kNameFlagByte[kSectionCount] = {5, 0, 14, 12};
// The raw lines of an airport's entry: its first 20 bytes, then its bytes from the 31st on.
constexpr uint32_t kEntryFirstLineBytes = 20;
// Bytes 21 to 30 of an entry appear in neither raw line: an entry of 45 bytes shows bytes 0-19,
// then bytes 30-44.
constexpr uint32_t kEntrySecondLineFrom = 30;
// Each byte takes three characters, so one raw line holds at most 42 bytes.
constexpr size_t kRawLineLimit = 128;
// If any of bits 3-5 is set in the entry's first byte, the raw line's leading blank is replaced
// with '*'.
constexpr uint8_t kEntryMarkedBits = 0x38;
// The record sizes of SUA tables A and B, in the order ReferencedNames walks them.
constexpr uint32_t kSuaRecordSizes[2] = {24, 22};
// The part-number text starts with the 20-character label, and the title line puts a blank after
// it.
constexpr uint32_t kLabelLength = 20;
// The record sizes of the four SUA tables, by table index, used to find where the SUA section
// ends.
constexpr uint32_t kSuaTableSizes[4] = {20, 2, 24, 22};
// The columns of the dump form that the framework's batch and SBS converters read.
constexpr int kDumpAptLetterColumn = 42;
constexpr int kDumpAptNamesColumn = 46;
constexpr int kDumpNdbMarkColumn = 41;
constexpr int kDumpNdbNamesColumn = 44;
constexpr int kDumpVorClassColumn = 45;
constexpr int kDumpVorRangeColumn = 52;
constexpr int kDumpVorNamesColumn = 57;
constexpr int kDumpRunwayColumn = 46;
// The longitude's column in a point line (the latitude's is kPositionColumn).
constexpr int kLongitudeColumn = 23;
constexpr int kDumpLengthColumn = 54;
// Printed for a name that is absent or decodes to nothing, in the dump and batch forms only; the
// listing form shows nothing instead.
constexpr const char* kUnsetName = "<UNSET>";
// Set on the type byte only in DumpDetailLine's copy of the tables, never in the tables that Line
// lists.
constexpr uint8_t kRestrictionMark = 0x40;

// Code without settings gets a default-constructed GenSettings, so no caller has to test
// c.settings.
const GenSettings& Settings(const OperationContext& c) {
    static const GenSettings kNone;
    return c.settings ? *c.settings : kNone;
}

// An empty prefix matches every text; a text shorter than the prefix never matches.
bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string DateText(const uint8_t* date) {
    char text[32];
    FormatDayMonYear(text, sizeof text, date);
    return text;
}

// The bytes as " %02x" each, as many as fit the raw line's width.
std::string HexBytes(const uint8_t* bytes, uint32_t count) {
    std::string text;
    // For example, 50 bytes give a line of 42 entries (126 characters), since a 43rd entry would
    // pass 128.
    for (uint32_t i = 0; i < count && text.size() + 3 <= kRawLineLimit; ++i) text += StringFormatC(" %02x", bytes[i]);
    return text;
}

// A runway's designator as the batch reads it back to the same word: the first end ("09",
// "16L", ".." for number 0), then, only where the word holds the other end (bit 7), "-" and its
// number ("16L-34"); the other end's letter is not read.
std::string DesignatorText(uint32_t word) {
    // Bits 0-4 hold the number, bits 5-6 index this table, and bits 8-15 hold the other end's
    // number less kRunwayEndDistance. A word of 80 (16, plus letter index 2 at bit 5) gives "16L".
    static const char kLetters[] = " CLR";
    const uint32_t number = word & 31;
    std::string text = number == 0 ? ".." : StringFormatC("%02u", number);
    // No letter follows "..", and letter index 0 adds nothing.
    if (number != 0 && kLetters[(word >> 5) & 3] != ' ') text += kLetters[(word >> 5) & 3];
    if (word & kRunwayOtherEndGiven) text += StringFormatC("-%02u", ((word >> 8) & 0xFF) + kRunwayEndDistance);
    return text;
}

// The J, A and M letters of an APT record's byte 5 bits.
std::string AptLetters(uint8_t bits) {
    std::string letters;
    // The family's letter mask is applied before the call: bits 0x1C give "JAM" and 0x0C gives
    // "AM".
    if (bits & 0x10) letters += 'J';
    if (bits & 0x04) letters += 'A';
    if (bits & 0x08) letters += 'M';
    return letters;
}

// The characters [from, to) of a line, without blanks at either end.
std::string ColumnText(const char* line, size_t from, size_t to) {
    const std::string_view text(line);
    // A start past the line's end gives an empty field; an end past it is clipped by substr.
    if (from >= text.size()) return {};
    std::string_view field = text.substr(from, to - from);
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
    return std::string(field);
}

}  // namespace

OlderImageListing::OlderImageListing(const OlderListingFamily& family) : family_(family) {}
OlderImageListing::~OlderImageListing() = default;

// Raw lines ahead of an airport's runway and frequency lines: its record's bytes at extra debug
// level 1, the two lines of its rwy/com entry's bytes at level 2 and above.
uint32_t OlderImageListing::RawLines(uint32_t extraLevel, const uint8_t* record) const {
    // Level 1 always gives the single line of record bytes, whatever the family.
    if (extraLevel == 1) return 1;
    uint32_t from = 0;
    uint32_t to = 0;
    // Level 2 and above give two lines only when the family has an entry finder and that finder
    // reports an entry for this record. Otherwise there are none, as at level 0.
    return extraLevel >= 2 && family_.entrySpan && family_.entrySpan(*source_, record, &from, &to) ? 2 : 0;
}

// Raw line 1 or 2 of an airport's entry: its first 20 bytes, '*' in front when its first byte
// has bits 3-5 set; then its bytes from the 31st on.
std::string OlderImageListing::EntryBytesLine(const uint8_t* record, uint32_t line) const {
    const ImageLayout& layout = source_->Layout();
    const uint8_t* table = source_->At(layout.detailStart, layout.detailLength);
    uint32_t offset = 0;
    uint32_t end = 0;
    // The entry finder is called without a null test. RawLines gives two lines only for families
    // that have a finder, so only they reach this code.
    if (!table || !family_.entrySpan(*source_, record, &offset, &end)) return "";
    const uint32_t from = offset + (line == 1 ? 0 : kEntrySecondLineFrom);
    const uint32_t to = line == 1 ? std::min(end, offset + kEntryFirstLineBytes) : end;
    std::string text = from < to ? HexBytes(table + from, to - from) : "";
    // HexBytes starts with a blank, which the mark overwrites: " 38 01" becomes "*38 01".
    if (line == 1 && !text.empty() && (table[offset] & kEntryMarkedBits) != 0) text[0] = '*';
    return text;
}

void OlderImageListing::Close() {
    source_.reset();
    names_.clear();
    nameTexts_.clear();
    nameStarts_.clear();
    // Clearing the loaded name makes the next Open reload the image even when its name is
    // unchanged.
    loadedName_.clear();
    error_.clear();
}

void OlderImageListing::Open(OperationContext& c) {
    c.ResetListingPosition();
    // Each Open restarts the cursor and drops the country filter before looking it up again below.
    cursor_ = ListingCursor();
    filterCountry_ = -1;
    if (!c.image || !c.image->IsOpen()) {
        Close();
        return;
    }
    // The image is read and checked only when its name changes. A load or check error is kept, so
    // Next and Line list nothing until a reload. The error line is printed only on the load that
    // found the error.
    if (!source_ || loadedName_ != c.imageName) {
        Close();
        source_ = std::make_unique<IsamImageSource>(c.image->Params());
        GenResult r = source_->Load(*c.image);
        if (r) r = family_.checkRecords(*source_);
        loadedName_ = c.imageName;
        if (!r) {
            error_ = r.text;
            c.AddLine(error_);
        } else {
            const ImageLayout& layout = source_->Layout();
            const uint8_t* text = source_->At(layout.namesStart, layout.namesLength);
            // A private copy of the name table: CheckNamePointers may write end codes into it,
            // while the image itself stays unchanged.
            names_.assign(text, text + layout.namesLength);
            // End codes are repaired before decoding, so that a patched pointer begins a name of
            // its own in nameStarts_.
            if (Settings(c).gridSwitch) CheckNamePointers(c);
            DecodeNames();
        }
    }
    // The framework lists its own map before the airspace sections.
    if (error_.empty() && c.kind < kAirspaceKinds) family_.sectionMap(c, *source_);
    const std::string& filter = Settings(c).countryFilter;
    if (!filter.empty() && error_.empty()) {
        filterCountry_ = -2;  // a country the image lacks lists nothing
        for (uint32_t i = 0; i < source_->CountryCount(); ++i) {
            std::string id;
            std::string name;
            source_->Country(i, &id, &name);
            while (!id.empty() && id.back() == ' ') id.pop_back();
            // Only trailing blanks of the id are dropped, and the match is exact: the filter "K"
            // finds an id stored as "K " but not "KA".
            if (id == filter) {
                filterCountry_ = static_cast<int>(i);
                break;
            }
        }
    }
}

void OlderImageListing::DecodeNames() {
    nameTexts_.clear();
    nameStarts_.clear();
    // The table is read as a bit stream, eight bits per byte, starting from bit 0.
    const auto end = static_cast<uint32_t>(names_.size() * 8);
    std::string text;
    for (uint32_t bit = 0, next = 0; bit < end; bit = next) {
        // Bits that end without an end code are the zero padding of the last byte.
        if (!DecodeNameText(names_.data(), bit, end, &text, &next)) break;
        // Starts are pushed in rising bit order, and NameText's binary search depends on that
        // order.
        nameTexts_.push_back(text);
        nameStarts_.push_back(bit);
    }
}

std::vector<uint32_t> OlderImageListing::ReferencedNames() const {
    const ImageParams& p = source_->Params();
    std::vector<uint32_t> bits;
    // Intersections are not walked, and a section whose parameters have no names adds nothing.
    for (int section : {kSectionApt, kSectionNdb, kSectionVor}) {
        if (!p.sections[section].hasNames) continue;
        for (uint32_t n = 0; n < source_->Section(section).recordCount; ++n) {
            uint32_t names[2];
            NameBitAddresses(p, p.sections[section], source_->Record(section, n), &names[0], &names[1]);
            // Both addresses go in as they are. The caller's range check drops any that fall
            // outside the table, including 0xFFFFFFFF, which Passes treats as no name.
            bits.insert(bits.end(), names, names + 2);
        }
    }
    if (!source_->HasSua()) return bits;
    const AirspaceLayouts& air = AirspaceLayoutsOf(p);
    const IsamSuaSection& sua = source_->Sua();
    const int tables[2] = {IsamSuaSection::kTableA, IsamSuaSection::kTableB};
    for (int k = 0; k < 2; ++k) {
        for (uint32_t n = 0; n < sua.count[tables[k]]; ++n) {
            const uint8_t* record = source_->At(uint64_t{sua.offset[tables[k]]} + uint64_t{kSuaRecordSizes[k]} * n,
                                                kSuaRecordSizes[k]);
            // A table stops at its first record that lies outside the file.
            if (!record) break;
            for (const AirspaceNameSlot* slot : {&SuaAgencyName(air), &SuaAreaName(air)}) {
                const NamePosition name = AirspaceName(p, *slot, record);
                if (!name.absent) bits.push_back(name.bit);
            }
        }
    }
    return bits;
}

void OlderImageListing::CheckNamePointers(OperationContext& c) {
    const auto end = static_cast<uint32_t>(names_.size() * 8);
    const bool ask = Settings(c).debugLevel != 0;
    for (uint32_t bit : ReferencedNames()) {
        // A pointer into the first four bits has no room for an end code, and one past the table's
        // end has nothing to check; both are skipped.
        if (bit < kNameEndCodeBits || bit >= end) continue;
        if (GetBits(bit - kNameEndCodeBits, kNameEndCodeBits, names_.data()) == kNameEndCode) continue;
        // At a debug level each bad pointer is asked about: Cancel ends the whole check, No leaves
        // this pointer, Yes patches it. Without a debug level every bad pointer is patched
        // silently.
        if (ask) {
            std::string text;
            uint32_t next = 0;
            DecodeNameText(names_.data(), bit, end, &text, &next);
            // The message gives the byte offset in hex and the bit in decimal, so bit 4660 reads
            // as 0x246(4660).
            const int answer = platform::ShowMessage(
                StringFormatC("Text at 0x%lx(%ld):%s: not preceded by a terminator - fix ?",
                              static_cast<unsigned long>(bit / 8), static_cast<long>(bit), text.c_str()),
                {platform::Buttons::YesNoCancel, platform::Icon::Question});
            if (answer == platform::kIdCancel) return;
            if (answer != platform::kIdYes) continue;
        }
        // Writes the end code into the four bits before the name, in the private copy only.
        PutBits(bit - kNameEndCodeBits, kNameEndCodeBits, names_.data(), kNameEndCode);
    }
}

std::string OlderImageListing::NameText(uint32_t bit) const {
    const auto it = std::lower_bound(nameStarts_.begin(), nameStarts_.end(), bit);
    // Only an exact start matches: a pointer into the middle of a name, or past the last name,
    // lists as corrupt.
    if (it == nameStarts_.end() || *it != bit) return "<**name ptr corrupt**>";
    std::string text = nameTexts_[static_cast<size_t>(it - nameStarts_.begin())];
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool OlderImageListing::Passes(OperationContext& c, int section, uint32_t n) const {
    const GenSettings& s = Settings(c);
    const uint8_t* record = source_->Record(section, n);
    const SectionParams& params = source_->Params().sections[section];
    // A filter of -2 never equals a country byte, so an unknown country rejects every record; -1
    // means no filter.
    if (filterCountry_ != -1 && record[params.countryByte] != filterCountry_) return false;
    if (!s.icaoFilter.empty() && !StartsWith(source_->Ident(section, n), s.icaoFilter)) return false;
    // The name filter applies only to sections with names; records of other sections pass it
    // untouched.
    if (!s.nameFilter.empty() && params.hasNames) {
        uint32_t facility = 0;
        uint32_t city = 0;
        NameBitAddresses(source_->Params(), params, record, &facility, &city);
        // Either name may match; 0xFFFFFFFF marks a name the record lacks.
        const bool match = (facility != 0xFFFFFFFF && StartsWith(NameText(facility), s.nameFilter)) ||
                           (city != 0xFFFFFFFF && StartsWith(NameText(city), s.nameFilter));
        if (!match) return false;
    }
    int32_t lat = 0;
    int32_t lon = 0;
    UnpackPosition(record, &lat, &lon);
    // The position test comes last and applies to every section.
    return InsideLimitBox(lat, lon, s.limitRect);
}

uint32_t OlderImageListing::SubLines(uint32_t extraLevel, uint32_t airport) const {
    const uint32_t raw = RawLines(extraLevel, source_->Record(kSectionApt, airport));
    // Without a table loader an airport has only its raw lines below it, so Line never asks for a
    // runway or frequency line.
    if (!family_.loadTables) return raw;
    AirportTables tables;
    family_.loadTables(*source_, airport, &tables);
    return raw + tables.LineCount();
}

ListedKind OlderImageListing::Listed(OperationContext& c) const {
    const GenSettings& s = Settings(c);
    const auto one = [](uint32_t) -> uint32_t { return 1; };
    switch (c.kind) {
    case kListCountries:
        // Without the family's country-name filter every country is listed. With it, a country
        // passes when its unnumbered country line starts with the name filter.
        if (!family_.countryNameFilter || s.nameFilter.empty()) return {source_->CountryCount(), 0, one};
        // The lambdas keep references to c and its settings, so the result is only good while the
        // context lives; Next uses it at once.
        return {source_->CountryCount(), 0, [this, &s](uint32_t n) -> uint32_t {
                    return StartsWith(family_.countryLine(*source_, n, false), s.nameFilter) ? 1 : 0;
                }};
    case kListNames:
        return {static_cast<uint32_t>(nameTexts_.size()), 0, one};
    case kListApts:
        // The airport's line, then its raw and runway and frequency lines.
        return {source_->Section(kSectionApt).recordCount, 0,
                [this, &c, &s](uint32_t n) -> uint32_t {
                    return Passes(c, kSectionApt, n) ? 1 + SubLines(s.extraDebugLevel, n) : 0;
                },
                8};
    case kListInts:
    case kListNdbs:
    case kListVors: {
        // Point kinds follow the section order, so kListApts plus a section number gives that
        // section's kind.
        const int section = c.kind - kListApts;
        return {source_->Section(section).recordCount, 0,
                [this, &c, section](uint32_t n) -> uint32_t { return Passes(c, section, n) ? 1 : 0; }};
    }
    default:
        return {};
    }
}

int32_t OlderImageListing::Next(OperationContext& c) {
    // After a load or check error nothing is listed: -1 ends the listing.
    if (!source_ || !error_.empty()) return -1;
    return NextListedCode(c, cursor_, c.kind, Settings(c).debugLevel != 0, Listed(c));
}

std::string OlderImageListing::NamesPart(int section, const uint8_t* record, bool recordNumbers) const {
    const ImageParams& p = source_->Params();
    uint32_t facility = 0;
    uint32_t city = 0;
    NameBitAddresses(p, p.sections[section], record, &facility, &city);
    std::string text;
    if (!p.sections[section].hasNames) facility = city = 0xFFFFFFFF;
    if (facility != 0xFFFFFFFF) text = NameText(facility);
    // With flag bit 5 set, a separator goes in before the last two characters: "ABCDEF" becomes
    // "ABCD EF", or "ABCD@EF" with record numbers (0x40 is '@').
    if (!text.empty() && (record[kNameFlagByte[section]] & 0x20) && text.size() >= 2) {
        text.insert(text.size() - 2, 1, recordNumbers ? '\x40' : ' ');
    }
    // The city goes in parentheses when its address differs from the facility's, and always when
    // record numbers are shown.
    if (city != 0xFFFFFFFF && (city != facility || recordNumbers)) text += "(" + NameText(city) + ")";
    // A record without names gives only the country part.
    return (text.empty() ? "" : text + " ") + CountryText(record, section);
}

void OlderImageListing::CountryOf(const uint8_t* record, int section, std::string* id, std::string* name) const {
    const uint32_t country = record[source_->Params().sections[section].countryByte];
    id->clear();
    name->clear();
    // A country byte beyond the table leaves both fields empty, so the country text becomes a bare
    // "-".
    if (country < source_->CountryCount()) source_->Country(country, id, name);
    while (!id->empty() && id->back() == ' ') id->pop_back();
    while (!name->empty() && name->back() == ' ') name->pop_back();
}

std::string OlderImageListing::CountryText(const uint8_t* record, int section) const {
    std::string id;
    std::string name;
    CountryOf(record, section, &id, &name);
    return name + "-" + id;
}

OlderImageListing::DumpNames OlderImageListing::DumpNamesOf(int section, const uint8_t* record) const {
    const ImageParams& p = source_->Params();
    const SectionParams& params = p.sections[section];
    DumpNames names{kUnsetName, kUnsetName};
    if (!params.hasNames) return names;
    // The dump form reads each pointer together with its absent flag, rather than through
    // NameBitAddresses as NamesPart does.
    const NamePosition facility = GetNamePointer(p, params, NameField::Facility, record);
    const NamePosition city = GetNamePointer(p, params, NameField::City, record);
    // An empty field would vanish from the batch line: a blank name is no name.
    if (!city.absent) names.city = NameText(city.bit);
    if (names.city.empty()) names.city = kUnsetName;
    // The batch reads the mark from the city field.
    if ((record[kNameFlagByte[section]] & 0x20) && names.city.size() >= 2) names.city.insert(names.city.size() - 2, 1, '@');
    if (!facility.absent) names.facility = NameText(facility.bit);
    if (names.facility.empty()) names.facility = kUnsetName;
    return names;
}

std::string OlderImageListing::DumpNamesPart(int section, const uint8_t* record) const {
    const DumpNames names = DumpNamesOf(section, record);
    // This gives "CITY (FACILITY) NAME-ID", and both names are always present, as <UNSET> at
    // worst.
    return names.city + " (" + names.facility + ") " + CountryText(record, section);
}

std::string OlderImageListing::BatchCountryField(const uint8_t* record, int section) const {
    std::string id;
    std::string name;
    CountryOf(record, section, &id, &name);
    // The id is padded to two characters: id "X" with name "ABC" gives "X -ABC".
    if (id.size() < 2) id.append(2 - id.size(), ' ');
    return id + "-" + name;
}

void OlderImageListing::Line(OperationContext& c, int32_t handle, std::string& out) {
    out.clear();
    if (!source_ || !error_.empty() || handle < 0) return;
    const GenSettings& s = Settings(c);
    const bool numbers = s.recordNumbers != 0;
    const int kind = c.kind;
    if (kind == kListTitle) {
        // The cycle, then the three dates of four bytes each.
        const ImageParams& p = source_->Params();
        const uint8_t* head = source_->At(0, p.headerSize);
        // The cycle block holds a 16-bit cycle number, then the valid-from, valid-to and creation
        // dates at offsets 2, 6 and 10.
        const uint8_t* cycle = head + p.cycleOffset;
        const std::string part = UnpackPartNumberText(head + p.partNumberOffset);
        switch (handle) {
        // Handle 0 splits the part-number text after the label; handles 3 and up all give the
        // family's counts line.
        case 0: out = part.substr(0, kLabelLength) + " " + part.substr(kLabelLength); break;
        case 1:
            out = StringFormatC("CYCLE %04u, VALID FROM %s TO %s,", static_cast<unsigned>(GetU16(cycle)),
                                DateText(cycle + 2).c_str(), DateText(cycle + 6).c_str());
            break;
        case 2: out = "CREATED " + DateText(cycle + 10); break;
        default: out = family_.countsLine(*source_);
        }
        return;
    }
    if (kind == kListCountries) {
        out = family_.countryLine(*source_, static_cast<uint32_t>(handle), numbers);
        return;
    }
    if (kind == kListNames) {
        // Each name shows its byte offset in hex, its start bit divided by 8, so a name at bit 100
        // shows as c.
        out = StringFormatC("%5x %s", static_cast<unsigned>(nameStarts_[static_cast<size_t>(handle)] / 8),
                            nameTexts_[static_cast<size_t>(handle)].c_str());
        return;
    }
    const int section = kind - kListApts;
    const uint32_t n = section == kSectionApt ? static_cast<uint32_t>(handle) >> 8 : static_cast<uint32_t>(handle);
    const uint32_t sub = section == kSectionApt ? static_cast<uint32_t>(handle) & 255 : 0;
    const uint8_t* record = source_->Record(section, n);
    ListingLine& line = SharedListingLine();
    line.Clear();
    const uint32_t raw = sub > 0 ? RawLines(s.extraDebugLevel, record) : 0;
    if (sub > 0 && sub <= raw) {
        out = s.extraDebugLevel == 1 ? HexBytes(record, source_->Params().sections[section].recordSize)
                                     : EntryBytesLine(record, sub);
        return;
    }
    if (sub > 0) {
        AirportTables tables;
        family_.loadTables(*source_, n, &tables);
        ListingFlags flags;
        flags.recordNumbers = numbers;
        flags.debugLevel = s.debugLevel;
        flags.extraLevel = s.extraDebugLevel;
        flags.rawReferences = s.rawReferenceSwitch != 0;
        GeoPoint airport;
        UnpackPosition(record, &airport.lat, &airport.lon);
        if (!FormatRunwayFrequencyLine(tables, sub - raw - 1, airport, flags, line)) line.Clear();
        line.Trim();
        out = line.Text();
        return;
    }
    if (numbers) {
        line.Format(0, "%4x", n);
    } else {
        line.Append(0, kKindNames[section]);
    }
    line.Append(kIdentColumn, source_->Ident(section, n).c_str());
    line.Append(kPositionColumn, FormatRecordPosition(record, s.debugLevel).c_str());
    char text[32];
    switch (section) {
    case kSectionApt: {
        line.Format(kValueColumn, "%5d'", family_.aptElevation(record));
        std::string letters;
        if (family_.aptLetters && (record[5] & 0x10)) letters += 'J';
        if (family_.aptLetters && (record[5] & 0x04)) letters += 'A';
        if (family_.aptLetters && (record[5] & 0x08)) letters += 'M';
        line.Append(42, letters.c_str());
        line.Append(46, NamesPart(section, record, numbers).c_str());
        break;
    }
    case kSectionInt:
        // Intersections show their country's name, looked up from record byte 8 in the country
        // table.
        line.Append(kValueColumn, UnpackCountryName92(source_->At(source_->Layout().countryStart, 0),
                                                      source_->CountryCount(), record[8]).c_str());
        break;
    case kSectionNdb:
        // The NDB frequency is the low 15 bits of the word at byte 8, scaled by 10; bit 7 of byte
        // 9 adds the L mark.
        FormatFrequency(text, static_cast<int32_t>(GetU16(record + 8) & 0x7FFF), 10);
        line.Append(kValueColumn, text);
        if (record[9] & 0x80) line.Append(41, "L");
        line.Append(43, NamesPart(section, record, numbers).c_str());
        break;
    default:
        // The family chooses which record byte holds the VOR frequency; DME is bit 2 of byte 5.
        FormatFrequency(text, OlderVorFrequency(record[family_.vorFrequencyByte]), 100);
        line.Append(kValueColumn, text);
        if (record[5] & 0x04) line.Append(45, "DME");
        line.Append(56, NamesPart(section, record, numbers).c_str());
        break;
    }
    line.Trim();
    out = line.Text();
}

void OlderImageListing::DumpDetailLine(uint32_t n, uint32_t index, const ListingFlags& flags, std::string& out) const {
    out.clear();
    if (!family_.loadTables) return;
    AirportTables tables;
    family_.loadTables(*source_, n, &tables);
    // A frequency with a restriction code carries the mark that the batch form reads it by.
    for (FrequencyEntry& f : tables.frequencies) {
        // Only this copy of the tables is marked; Line's frequency lines keep the plain type.
        if (f.present && f.extension.size() >= 2) f.type |= kRestrictionMark;
    }
    GeoPoint airport;
    UnpackPosition(source_->Record(kSectionApt, n), &airport.lat, &airport.lon);
    // The frequency part in the framework's form; the runway part in the family's.
    ListingFlags frequencyOnly = flags;
    frequencyOnly.runwayPart = false;
    ListingLine& line = SharedListingLine();
    // When the framework has no line at this index, the output stays empty.
    if (!FormatRunwayFrequencyLine(tables, index, airport, frequencyOnly, line)) return;
    const RunwayEntry& r = tables.runways[index];
    // The runway length is held in hundreds, so 52 prints as 5200'. Bits 0-2 of surfaceLights name
    // the surface and bits 3-5 the lighting.
    if (flags.runwayPart && r.present) {
        line.Append(kDumpRunwayColumn, DesignatorText(r.designator).c_str());
        const int end = line.Format(kDumpLengthColumn, "%5u' %-6s %-6s", r.length * 100,
                                    RunwaySurfaceName(static_cast<int>(r.surfaceLights & 7)),
                                    RunwayLightingName(static_cast<int>((r.surfaceLights >> 3) & 7)));
        // The diagram word alone: the batch stores it as the runway's picture without flags.
        if (r.picture != 0) line.Format(end, " (%08x)", r.picture);
    }
    line.Trim();
    out = line.Text();
}

std::string OlderImageListing::BatchPointLine(int section, uint32_t n, const char* prefix) const {
    const uint8_t* record = source_->Record(section, n);
    const DumpNames names = DumpNamesOf(section, record);
    // The position fields are cut from the already formatted prefix line, so the batch line
    // carries exactly the dump's latitude and longitude text.
    std::string out = StringFormatC("ADD|%s|%s|%s|%s|%s|%s|%s", kKindNames[section], source_->Ident(section, n).c_str(),
                                    BatchCountryField(record, section).c_str(), names.city.c_str(),
                                    names.facility.c_str(),
                                    ColumnText(prefix, kPositionColumn, kLongitudeColumn).c_str(),
                                    ColumnText(prefix, kLongitudeColumn, kValueColumn).c_str());
    char text[32];
    // Intersections never reach this switch, since DumpLine keeps them in the column form, so the
    // default case is the VOR.
    switch (section) {
    case kSectionApt: {
        out += StringFormatC("|%d'", family_.aptElevation(record));
        const std::string letters = AptLetters(record[5] & family_.aptLetterBits);
        if (!letters.empty()) out += "|" + letters;
        break;
    }
    case kSectionNdb:
        FormatFrequency(text, static_cast<int32_t>(GetU16(record + 8) & 0x7FFF), 10);
        out += "|" + ColumnText(text, 0, sizeof text);
        if (record[9] & 0x80) out += "|L";
        break;
    default:
        FormatFrequency(text, OlderVorFrequency(record[family_.vorFrequencyByte]), 100);
        out += "|" + ColumnText(text, 0, sizeof text);
        if (record[5] & 0x04) out += "|VORDME";
        // The family's fixed range word, where there is one, closes every VOR line.
        if (family_.vorRangeWord) out += std::string("|") + family_.vorRangeWord;
        break;
    }
    return out;
}

void OlderImageListing::DumpLine(OperationContext& c, int kind, int32_t handle, bool decimal, std::string& out) {
    out.clear();
    // Title, country and name lines are the same in both forms.
    if (kind < kListApts || kind > kListVors) {
        Line(c, handle, out);
        return;
    }
    if (!source_ || !error_.empty() || handle < 0) return;
    const ListingFlags flags = ListingFlagsOf(c, true, decimal);
    const int section = kind - kListApts;
    const uint32_t n = section == kSectionApt ? static_cast<uint32_t>(handle) >> 8 : static_cast<uint32_t>(handle);
    const uint32_t sub = section == kSectionApt ? static_cast<uint32_t>(handle) & 255 : 0;
    const uint8_t* record = source_->Record(section, n);
    if (sub > 0) {
        const uint32_t raw = RawLines(flags.extraLevel, record);
        // Raw byte lines stay as listed (the batch forms leave them out).
        if (sub <= raw) return Line(c, handle, out);
        // Detail sub-lines count from 0 after the raw lines, as they do in Line.
        return DumpDetailLine(n, sub - raw - 1, flags, out);
    }
    int32_t lat = 0;
    int32_t lon = 0;
    UnpackPosition(record, &lat, &lon);
    ListingLine& line = SharedListingLine();
    FormatPointPrefix(kKindNames[section], source_->Ident(section, n), lat, lon, n, flags, line);
    // Without decimal, every kind but intersections goes out as a batch ADD line; decimal output
    // and intersections keep the column form below.
    if (!decimal && section != kSectionInt) {
        out = BatchPointLine(section, n, line.Text());
        return;
    }
    char text[32];
    switch (section) {
    case kSectionApt:
        line.Format(kValueColumn, "%5d'", family_.aptElevation(record));
        line.Append(kDumpAptLetterColumn, AptLetters(record[5] & family_.aptLetterBits).c_str());
        line.Append(kDumpAptNamesColumn, DumpNamesPart(section, record).c_str());
        break;
    case kSectionInt:
        line.Append(kValueColumn, CountryText(record, section).c_str());
        break;
    case kSectionNdb:
        FormatFrequency(text, static_cast<int32_t>(GetU16(record + 8) & 0x7FFF), 10);
        line.Append(kValueColumn, text);
        if (record[9] & 0x80) line.Append(kDumpNdbMarkColumn, "L");
        line.Append(kDumpNdbNamesColumn, DumpNamesPart(section, record).c_str());
        break;
    default:
        FormatFrequency(text, OlderVorFrequency(record[family_.vorFrequencyByte]), 100);
        line.Append(kValueColumn, text);
        if (record[5] & 0x04) line.Append(kDumpVorClassColumn, "VORDME");
        if (family_.vorRangeWord) line.Append(kDumpVorRangeColumn, family_.vorRangeWord);
        line.Append(kDumpVorNamesColumn, DumpNamesPart(section, record).c_str());
        break;
    }
    line.Trim();
    out = line.Text();
}

void InstallOlderImageListing(GenModel& model, const OlderListingFamily& family) {
    // The airspace sections (SUA, FSS, TCC) are the framework's 18-bit records: its listings
    // serve them.
    InstallImageListings(model);
    // The framework's iterator and formatter are captured before being replaced, so the airspace
    // kinds still reach them.
    const ListingIterator frameworkNext = model.nextListingItem;
    const ListingFormatter frameworkLine = model.listSection;
    // The listing is shared by all the hooks and lives as long as any of them does.
    auto listing = std::make_shared<OlderImageListing>(family);
    auto opened = model.onImageSourceOpened;
    model.onImageSourceOpened = [listing, opened](OperationContext& c) {
        // The framework's opened hook runs only for airspace kinds, but this listing is opened for
        // every kind; its Open lists the section map only for the point kinds.
        if (c.kind >= kAirspaceKinds && opened) opened(c);
        listing->Open(c);
    };
    auto closing = model.onImageClose;
    model.onImageClose = [listing, closing](OperationContext& c) {
        // The framework closes first, then this listing drops its source and its names.
        if (closing) closing(c);
        listing->Close();
    };
    model.nextListingItem = [listing, frameworkNext](OperationContext& c) {
        return c.kind >= kAirspaceKinds ? frameworkNext(c) : listing->Next(c);
    };
    model.listSection = [listing, frameworkLine](OperationContext& c, int32_t handle, std::string& out) {
        if (c.kind >= kAirspaceKinds) {
            frameworkLine(c, handle, out);
        } else {
            listing->Line(c, handle, out);
        }
    };
    model.listDumpLine = [listing](OperationContext& c, int kind, int32_t handle, bool decimal, std::string& out) {
        if (kind >= kAirspaceKinds) {
            // Airspace dump lines go straight to the framework's ListSection with a dump request.
            ListSection(c, ListingRequest{kind, true, decimal}, handle, out);
        } else {
            listing->DumpLine(c, kind, handle, decimal, out);
        }
    };
    // The dump shows a runway's other end only where its designator word holds one.
    model.batchKeepsOtherRunwayEnd = true;
}

uint32_t ListSuaSectionMap(OperationContext& c, const IsamImageSource& source, uint32_t imageEnd) {
    if (!source.HasSua()) return imageEnd;
    using S = IsamSuaSection;
    const S& a = source.Sua();
    uint32_t end = a.start;
    uint32_t infoEnd = 0xFFFFFFFF;
    for (int i = 0; i < 4; ++i) {
        // The section ends at the furthest end of its four tables: a table at 0x200 holding 10
        // records of 22 bytes ends at 0x2DC.
        end = std::max(end, a.offset[i] + kSuaTableSizes[i] * a.count[i]);
        // The information area runs from the section's start to the nearest table beyond it; with
        // no such table it ends at the start.
        if (a.offset[i] > a.start) infoEnd = std::min(infoEnd, a.offset[i]);
    }
    if (infoEnd == 0xFFFFFFFF) infoEnd = a.start;
    if (Settings(c).debugLevel != 0) {
        c.AddLine(StringFormatC("SUA:ST=%lx, ND=%lx, X1=%lx, A=%lx/%d, B=%lx/%d, INF:ST=%lx, ND=%lx, X2=%x/%d, X5=%x/%d",
                                static_cast<unsigned long>(a.start), static_cast<unsigned long>(end),
                                static_cast<unsigned long>(source.Params().suaBlock),
                                static_cast<unsigned long>(a.offset[S::kTableA]), static_cast<int>(a.count[S::kTableA]),
                                static_cast<unsigned long>(a.offset[S::kTableB]), static_cast<int>(a.count[S::kTableB]),
                                static_cast<unsigned long>(a.start), static_cast<unsigned long>(infoEnd),
                                a.offset[S::kNumbers], static_cast<int>(a.count[S::kNumbers]), a.offset[S::kCells],
                                static_cast<int>(a.count[S::kCells])));
    }
    // The families measure this end against their size limit.
    return end;
}

void ListImageSize(OperationContext& c, uint32_t end, uint32_t limit) {
    // An end of 0x170000 under a limit of 0x180000 prints "170000 bytes (10000 free)".
    const bool fits = end <= limit;
    c.AddLine(StringFormatC("Image size (hex): %06x bytes (%x %s)", end, fits ? limit - end : end - limit,
                            fits ? "free" : "too big"));
    c.AddLine("");
}

std::string FourKindCounts(const IsamImageSource& source) {
    uint32_t n[kSectionCount];
    // Counts follow the section order APT, INT, NDB, VOR, and the total is their unsigned sum.
    for (int k = 0; k < kSectionCount; ++k) n[k] = source.Section(k).recordCount;
    return StringFormatC("(%u APTs, %u INTs, %u NDBs, %u VORs, %u TOTAL)", n[0], n[1], n[2], n[3],
                         n[0] + n[1] + n[2] + n[3]);
}

std::string CountryLineIdName(const IsamImageSource& source, uint32_t n, bool) {
    std::string id;
    std::string name;
    source.Country(n, &id, &name);
    // The record-numbers flag is ignored; the index prints in hex and the id is left-justified in
    // two columns.
    return StringFormatC("%4x %-2s %s", static_cast<unsigned>(n), id.c_str(), name.c_str());
}

// Only the low 12 bits of the word at byte 6 hold the elevation code.
int32_t AptElevation92(const uint8_t* record) { return OlderElevationFeet(GetU16(record + 6) & 0xFFF); }

const uint8_t* StartAirportTables(const IsamImageSource& source, uint32_t n, AirportTables* tables) {
    *tables = AirportTables{};
    tables->record = static_cast<int32_t>(n);
    return source.Record(kSectionApt, n);
}

void SummaryRunwayLine(const uint8_t* record, AirportTables* tables) {
    // Used when the airport has no detail entry. Byte 16 gives the length in the same hundreds
    // that the dump multiplies out, and byte 17 is taken whole as surface and lighting.
    RunwayEntry& r = tables->runways[0];
    r.present = true;
    r.length = record[16];
    r.surfaceLights = record[17];
    tables->runwayCount = 1;
}
