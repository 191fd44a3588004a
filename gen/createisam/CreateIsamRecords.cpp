/*
 * Rebuilds database records for the APT, INT, NDB and VOR sections from the raw records of a
 * loaded IsamImageSource, and turns the image's name pointers into names-file numbers. One
 * IsamNameResolver is built from the source's names table and shared by the per-record builders.
 * Each builder fetches record n, fills position, ident, names and country through the helpers
 * here, and gives fixed values to fields the image does not hold. The resolver keeps a pointer to
 * the source, so the source must outlive it.
 */
#include "gen/createisam/CreateIsamRecords.h"

#include <cstring>

#include "common/CLocale.h"
#include "common/IdentDigits.h"
#include "common/TextNumbers.h"
#include "gen/createisam/CreateIsamSource.h"
#include "gen/image/Image.h"
#include "gen/image/FieldCoding.h"

namespace {

constexpr size_t kNameLength = 31;
constexpr uint32_t kElevationBase = 500;

template <class Record>
void Position(const uint8_t* record, int32_t Record::*lat, int32_t Record::*lon, Record* buf) {
    // Member pointers let this one helper fill the latitude and longitude fields of any record
    // type.
    DecodePosition(record, &(buf->*lat), &(buf->*lon));
}

int32_t CountryOf(const uint8_t* record, int section, const IsamImageSource& source,
                  const std::vector<int32_t>& countryNumber) {
    const uint32_t index = record[source.Params().sections[section].countryByte];
    // A country byte past the end of countryNumber is passed through as its own value rather than
    // mapped.
    return index < countryNumber.size() ? countryNumber[index] : static_cast<int32_t>(index);
}

void Names(const uint8_t* record, int section, const IsamImageSource& source, const IsamNameResolver& names,
           int32_t* facility, int32_t* city) {
    const ImageParams& p = source.Params();
    *facility = names.Number(GetNamePointer(p, p.sections[section], NameField::Facility, record));
    *city = names.Number(GetNamePointer(p, p.sections[section], NameField::City, record));
}

}  // namespace

std::string IsamNameText(const std::string& decoded, uint32_t number) {
    std::string text = decoded.substr(0, kNameLength);
    // Only name 0 keeps a lone blank; for any other number " " trims to an empty string, and "AB
    // " becomes "AB".
    if (number == 0 && text == " ") return text;
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

IsamNameResolver::IsamNameResolver(const IsamImageSource& source, Report report)
    : source_(&source), report_(std::move(report)) {
    const auto& names = source.Names();
    texts_.reserve(names.size());
    stored_.reserve(names.size());
    TextNumbers first;
    first.Reserve(names.size());
    for (uint32_t i = 0; i < names.size(); ++i) {
        texts_.push_back(IsamNameText(names[i], i));
        // stored_[i] takes the number Emplace yields for the text, which the resolver's contract
        // makes the first name with that text, or i itself.
        stored_.push_back(static_cast<int32_t>(first.Emplace(texts_.back(), i).first));
    }
}

int32_t IsamNameResolver::Number(const NamePosition& pointer) const {
    if (pointer.absent) return -1;
    const int32_t i = source_->NameAt(pointer.bit);
    // NameAt matches exact start bits only, so a pointer into the middle of a name also lands
    // here; the report callback is optional and skipped when empty.
    if (i < 0) {
        if (report_) {
            report_(StringFormatC("******Corrupt name pointer in image file: name %x(%x) not present", pointer.Offset(),
                                  pointer.StartValue()));
        }
        return kCorruptNameNumber;
    }
    return stored_[static_cast<uint32_t>(i)];
}

void IsamIdent(char (&field)[8], const std::string& ident) {
    std::memset(field, 0, sizeof field);
    // The field is zeroed first and at most 7 bytes are copied, so byte 7 always stays 0 and
    // longer idents are cut.
    std::memcpy(field, ident.data(), ident.size() < 7 ? ident.size() : 7);
    EncodeIdentDigits(field);
}

int32_t IsamAirportFlags(const uint8_t* record, bool hasEntry, uint8_t entryFlags) {
    // Keeps bits 1-4 of byte 5 and moves bit 6 of byte 8 to 0x100; bit 0 marks an airport without
    // an entry. Example: byte 5 = 0x1F, byte 8 = 0x40, no entry gives 0x1E | 0x100 | 1 = 0x11F.
    int32_t flags = record[5] & 0x1E;
    if (record[8] & 0x40) flags |= 0x100;
    if (hasEntry) {
        flags |= entryFlags & 0xE0;
    } else {
        flags |= 1;
    }
    return flags;
}

AptRecord IsamAptRecord(const IsamImageSource& source, uint32_t n, const IsamNameResolver& names,
                     const std::vector<int32_t>& countryNumber) {
    const uint8_t* record = source.Record(kSectionApt, n);
    AptRecord a{};
    a.asno = static_cast<int32_t>(n);
    IsamIdent(a.aident, source.Ident(kSectionApt, n));
    Position(record, &AptRecord::alat, &AptRecord::along, &a);
    Names(record, kSectionApt, source, names, &a.afacil, &a.acity);
    a.acountry = CountryOf(record, kSectionApt, source, countryNumber);
    // The low 12 bits less the base, times ten: a stored 600 gives (600 - 500) x 10 = 1000, and
    // values below 500 give negative heights.
    a.aheight = (static_cast<int32_t>(GetU16(record + 6) & 0xFFF) - static_cast<int32_t>(kElevationBase)) * 10;
    // The flags are built as if the airport had no entry, so bit 0 is always set here.
    a.afuel = IsamAirportFlags(record, false, 0);
    a.autc = kAirportNoTimeZone;
    a.a212025 = -1;
    a.a221507 = 0;
    return a;
}

IntRecord IsamIntRecord(const IsamImageSource& source, uint32_t n, const std::vector<int32_t>& countryNumber) {
    const uint8_t* record = source.Record(kSectionInt, n);
    IntRecord i{};
    i.isno = static_cast<int32_t>(n);
    IsamIdent(i.iident, source.Ident(kSectionInt, n));
    Position(record, &IntRecord::ilat, &IntRecord::ilong, &i);
    i.iname = -1;
    i.iparent = -1;
    i.icountry = CountryOf(record, kSectionInt, source, countryNumber);
    i.iflags = -1;
    i.icompat = record[5] & 2;
    return i;
}

NdbRecord IsamNdbRecord(const IsamImageSource& source, uint32_t n, const IsamNameResolver& names,
                     const std::vector<int32_t>& countryNumber) {
    const uint8_t* record = source.Record(kSectionNdb, n);
    NdbRecord b{};
    b.bsno = static_cast<int32_t>(n);
    IsamIdent(b.bident, source.Ident(kSectionNdb, n));
    Position(record, &NdbRecord::blat, &NdbRecord::blong, &b);
    Names(record, kSectionNdb, source, names, &b.bfacil, &b.bcity);
    b.bcountry = CountryOf(record, kSectionNdb, source, countryNumber);
    // Only the low 15 bits of the two bytes at offset 8 are kept.
    b.bfreq = static_cast<int32_t>(GetU16(record + 8) & 0x7FFF);
    // Bit 1 comes from byte 5 bit 1, bit 0 from byte 14 bit 5, bit 2 from byte 9 bit 7 and bit 3
    // from byte 5 bit 2.
    b.bcompat = (record[5] & 2) | ((record[14] & 0x20) ? 1 : 0) | ((record[9] & 0x80) ? 4 : 0) | ((record[5] & 4) ? 8 : 0);
    b.bflags = -1;
    return b;
}

VorRecord IsamVorRecord(const IsamImageSource& source, uint32_t n, const IsamNameResolver& names,
                     const std::vector<int32_t>& countryNumber) {
    const uint8_t* record = source.Record(kSectionVor, n);
    VorRecord v{};
    v.vsno = static_cast<int32_t>(n);
    IsamIdent(v.vident, source.Ident(kSectionVor, n));
    Position(record, &VorRecord::vlat, &VorRecord::vlong, &v);
    Names(record, kSectionVor, source, names, &v.vfacil, &v.vcity);
    v.vcountry = CountryOf(record, kSectionVor, source, countryNumber);
    // Byte 13 is offset by 2160 in steps of 5: a byte of 0 gives 10800 and 255 gives 12075.
    v.vfreq = (static_cast<int32_t>(record[13]) + 2160) * 5;
    // Bits 1-2 of byte 5 and bit 5 of byte 12 fill the low byte; byte 15 goes to bits 8-15 and
    // byte 14 to bits 16-23.
    v.vdme = (record[5] & 6) | ((record[12] & 0x20) ? 1 : 0) | record[15] << 8 | record[14] << 16;
    v.vtr = 0;
    v.vmag = 0;
    v.v221817 = -1;
    return v;
}
