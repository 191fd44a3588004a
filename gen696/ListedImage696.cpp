/*
 * Loads a 696 image whole and serves bounded reads of it to the listing. Load refuses any file
 * whose point records overrun it. It then finds each section's byte span once, counts the 9-byte
 * country records and walks the names table to record where each name starts. The record, name,
 * country and ident readers work only from those spans and counts.
 */
#include "gen696/ListedImage696.h"

#include <algorithm>

#include "common/IdentDigits.h"
#include "common/CLocale.h"
#include "common/NameCode.h"
#include "gen/api/RecordCoding.h"
#include "gen696/SectionFile696.h"
#include "platform/FileSystem.h"

namespace {

constexpr int kSectionCountries = 2;
constexpr int kSectionNames = 3;
constexpr uint32_t kCountryBytes = 9;
constexpr uint32_t kX1Entries = 164;
constexpr size_t kNameText = 64;

// An all-blank text gives npos + 1 = 0 and so comes back empty.
std::string Trimmed(std::string text) { return text.erase(text.find_last_not_of(' ') + 1); }

}  // namespace

GenResult ListedImage696::Load(int fd, const std::string& name) {
    data_ = nullptr;
    size_ = 0;
    spans_.clear();
    nameStarts_.clear();
    countryCount_ = 0;
    if (GenResult r = source_.Load(fd, name); !r) return r;
    // The seal is checked: the listing reads only the bytes before it.
    data_ = source_.Bytes();
    // The last 4 bytes are the seal, so a 1000-byte file gives Size() 996.
    size_ = static_cast<uint32_t>(source_.FileSize() - 4);
    // The lines read each point record by its type's layout: records that would run past the
    // file are damage, refused before any is read.
    for (const PointSections696& t : kPointSections696) {
        const uint32_t count = Count(t.recs);
        const uint32_t start = Start(t.recs);
        if (count == 0 || start == 0) continue;
        // Start 100, count 3, stride 20 and record size 18 give 158, which must not pass Size().
        // The product is 64-bit so it cannot wrap.
        const uint64_t last = start + static_cast<uint64_t>(count - 1) * RecordSize(t.recs) + t.recordSize;
        if (last > size_) {
            data_ = nullptr;
            size_ = 0;
            return GenResult::Data(StringFormatC(
                "%s is not a usable 696 image: its %s records (section %d) run past the end of the file", name.c_str(),
                t.name, t.recs));
        }
    }
    spans_.clear();
    for (size_t n = 0; n < source_.Directory().size(); ++n) spans_.push_back(FindBytes(static_cast<int>(n)));
    // Only whole records count: 40 bytes give 4 countries.
    countryCount_ = Bytes(kSectionCountries).size / kCountryBytes;
    const Span names = Bytes(kSectionNames);
    const uint32_t wanted = Count(kSectionNames);
    const uint64_t bits = static_cast<uint64_t>(names.size) * 8;
    char text[kNameText];
    // Each decode returns the bit after its name, where the next name starts. The walk ends at the
    // directory's count or at the table's end. NamePointerText binary-searches this list, so it
    // needs the starts in ascending order.
    for (uint32_t bit = 0; nameStarts_.size() < wanted && bit < bits;) {
        nameStarts_.push_back(bit);
        bit = DecodeName(names.data, names.size, text, sizeof text, bit);
    }
    return GenResult::Ok();
}

uint32_t ListedImage696::Start(int section) const {
    const auto& d = source_.Directory();
    return section >= 0 && static_cast<size_t>(section) < d.size() ? d[static_cast<size_t>(section)].start : 0;
}

uint32_t ListedImage696::Count(int section) const {
    const auto& d = source_.Directory();
    return section >= 0 && static_cast<size_t>(section) < d.size() ? d[static_cast<size_t>(section)].count : 0;
}

uint32_t ListedImage696::RecordSize(int section) const {
    const auto& d = source_.Directory();
    return section >= 0 && static_cast<size_t>(section) < d.size() ? d[static_cast<size_t>(section)].size : 0;
}

ListedImage696::Span ListedImage696::Bytes(int section) const {
    // Section 0 and sections past the directory give an empty span.
    return section > 0 && static_cast<size_t>(section) < spans_.size() ? spans_[static_cast<size_t>(section)] : Span();
}

ListedImage696::Span ListedImage696::FindBytes(int section) const {
    const auto& d = source_.Directory();
    Span span;
    if (section <= 0 || static_cast<size_t>(section) >= d.size()) return span;
    const uint32_t start = d[static_cast<size_t>(section)].start;
    // A start of 0 marks an absent section.
    if (start == 0 || start >= Size()) return span;
    // Start 500, section end 900 and Size() 800 give 300 bytes.
    const uint32_t end = std::min(SectionEnd696(d, section), Size());
    span.start = start;
    span.data = data_ + start;
    span.size = end > start ? end - start : 0;
    return span;
}

uint32_t ListedImage696::RecordCount(int section) const {
    const uint32_t size = RecordSize(section);
    const uint32_t start = Start(section);
    if (size == 0 || start == 0 || start >= Size()) return 0;
    // Size() 1000, start 900, stride 30 and count 5 give min(5, 3) = 3.
    return std::min<uint32_t>(Count(section), (Size() - start) / size);
}

const uint8_t* ListedImage696::Record(int section, uint32_t n) const {
    if (n >= RecordCount(section)) return nullptr;
    return data_ + Start(section) + static_cast<uint64_t>(n) * RecordSize(section);
}

std::string ListedImage696::NameAtBit(uint32_t bit) const {
    const Span names = Bytes(kSectionNames);
    char text[kNameText];
    DecodeName(names.data, names.size, text, sizeof text, bit);
    return text;
}

std::string ListedImage696::NamePointerText(uint32_t pointer) const {
    const uint32_t bit = NamePointerBit696(pointer);
    // Pointer 0xE00003 is offset 3 with start-bit field 7, so bit 24. A bit past the table, or one
    // not at a decoded start, gets a marker text instead of a misaligned decode.
    if (bit >= static_cast<uint64_t>(Bytes(kSectionNames).size) * 8) return kNamePtrTooBig696;
    if (!std::binary_search(nameStarts_.begin(), nameStarts_.end(), bit)) return kNamePtrCorrupt696;
    return NameAtBit(bit);
}

bool ListedImage696::IsBlankName(uint32_t pointer) const {
    // A marker text is not blank, so a bad pointer counts as a name.
    if (pointer == 0 || pointer == 0x1FFFFF) return true;
    const std::string text = NamePointerText(pointer);
    return text.find_first_not_of(' ') == std::string::npos;
}

std::string ListedImage696::CountryText(uint32_t number) const {
    if (number >= countryCount_) return kCountryTooBig696;
    std::string id;
    std::string name;
    UnpackCountryRecord(Bytes(kSectionCountries).data + number * kCountryBytes, &id, &name);
    return Trimmed(name) + "-" + Trimmed(id);
}

std::string ListedImage696::CountryId(uint32_t number) const {
    if (number >= countryCount_) return "";
    std::string id;
    std::string name;
    UnpackCountryRecord(Bytes(kSectionCountries).data + number * kCountryBytes, &id, &name);
    // The id stays untrimmed, unlike in CountryText, because ListingCountryNumber696 compares its
    // two-character key against it directly.
    return id;
}

std::string ListedImage696::Ident(int type, uint32_t n, const uint8_t* record) const {
    // This table is used when the type's X1 section is shorter than 164 three-byte entries, so the
    // unpacker always has 164 entries to index.
    static const uint8_t kNoEntries[kX1Entries * 3] = {};
    const Span x1 = Bytes(kPointSections696[type].x1);
    std::string ident = UnpackIdent696(kPointLayouts696[type], x1.size >= sizeof kNoEntries ? x1.data : kNoEntries, n,
                                       record);
    DecodeIdentDigits(ident.data());
    return ident;
}
