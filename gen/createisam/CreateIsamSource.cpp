/*
 * Reads a whole image file into memory and checks its tables before any of it is used, then serves
 * records, idents, names and rwy/com/appr entries from that copy. Load calls LoadFrom and lets a
 * read error override its result. LoadFrom takes the layout and the FSS/TCC and SUA block pointers
 * and reads every byte. It then builds the names with their start bits, the approach IDs, each
 * record's bucket, the sorted entry offsets and the TCC and SUA descriptions, stopping at the
 * first failure. The accessors read bytes_ without checks of their own and assume Load succeeded.
 */
#include "gen/createisam/CreateIsamSource.h"

#include <algorithm>

#include "common/Bits.h"
#include "common/CLocale.h"
#include "gen/image/FieldCoding.h"
#include "gen/image/IdentCoder.h"
#include "gen/image/Image.h"
#include "gen/image/ImageHeader.h"
#include "gen/image/ImageSeal.h"
#include "gen/image/AirspaceFile.h"
#include "gen/image/ApproachId.h"

namespace {

constexpr uint32_t kTccBlockALength = 8;
constexpr uint32_t kTccBlockBLength = 26;
constexpr uint32_t kSuaBlockLength = 23;
constexpr uint32_t kDetailFlagByte = 8;
constexpr uint8_t kDetailIsOffset = 0x80;
constexpr uint32_t kTccGridCellSize = 23;
constexpr uint32_t kSuaGridNumberSize = 2;
constexpr uint32_t kSuaGridCellSize = 20;

// First ident character of a bucket: letters 0-25, digits 31-40; 0 for none.
char BucketFirstChar(uint32_t bucket) {
    // Four buckets share each first character. Example: bucket 9 gives k = 2 and 'C', and bucket
    // 130 gives k = 32 and '1'; k 26-30 and above 40 have no character.
    const uint32_t k = bucket / 4;
    if (k < 26) return static_cast<char>('A' + k);
    if (k >= 31 && k <= 40) return static_cast<char>('0' + (k - 31));
    return 0;
}

}  // namespace

GenResult DamagedImage(const std::string& what) { return GenResult::Data("Damaged image: " + what); }

std::string ReadReversedSixBitText(const uint8_t* area, uint32_t size, uint32_t n) {
    std::string text;
    uint32_t bit = 0;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t code = 0;
        for (int k = 0; k < 6; ++k, ++bit) {
            uint32_t value = 0;
            // The bit count runs from the most significant bit of the last byte towards lower
            // addresses; bits past the area read as 0, so characters lying wholly beyond it come
            // out as blanks.
            if (bit < 8 * size) value = (area[size - 1 - bit / 8] >> (7 - bit % 8)) & 1;
            code = code << 1 | value;
        }
        text += code == 0 ? ' ' : code < 32 ? static_cast<char>(code + 0x40) : static_cast<char>(code + 16);
    }
    return text;
}

IsamImageSource::IsamImageSource(const ImageParams& params) : params_(&params), layout_(params) {}

const uint8_t* IsamImageSource::At(uint64_t offset, uint64_t length) const {
    // Testing offset first keeps size - offset from wrapping, and comparing length with the
    // remainder avoids overflow in offset + length.
    if (offset > bytes_.size() || length > bytes_.size() - offset) return nullptr;
    return bytes_.data() + offset;
}

GenResult IsamImageSource::CheckSeal() const {
    const std::string fault = ImageSealFault(*params_, layout_, ImageEnd(), bytes_.data(), bytes_.size());
    return fault.empty() ? GenResult::Ok() : DamagedImage(fault);
}

uint32_t IsamImageSource::ImageEnd() const {
    uint64_t end = layout_.ImageEnd();
    // The appended sections may end past the layout's end; each is counted only once its loader
    // has checked it.
    if (hasTcc_) end = std::max<uint64_t>(end, uint64_t{tcc_.position} + tcc_.v[0]);
    if (hasSua_) {
        const AirspaceLayouts& layouts = AirspaceLayoutsOf(*params_);
        const uint32_t size[4] = {kSuaGridCellSize, kSuaGridNumberSize, layouts.suaA->size, layouts.suaB->size};
        end = std::max<uint64_t>(end, sua_.offset[IsamSuaSection::kTableA]);
        // Each of the four SUA tables ends at its offset plus record size times count; the vertex
        // table ends where table A starts, hence the separate max.
        for (int i = 0; i < 4; ++i) end = std::max<uint64_t>(end, sua_.offset[i] + uint64_t{size[i]} * sua_.count[i]);
    }
    // The 64-bit end is clamped so it cannot wrap when narrowed.
    return static_cast<uint32_t>(std::min<uint64_t>(end, 0xFFFFFFFFu));
}

GenResult IsamImageSource::LoadFrom(const Image& image) {
    const uint64_t fileLength = image.FileLength();
    // The size is checked before bytes_ is sized to the file.
    if (fileLength > kMaxImageFile) {
        return DamagedImage(StringFormatC("%s holds %llu bytes, more than any image", image.Path().c_str(),
                                          static_cast<unsigned long long>(fileLength)));
    }
    uint32_t blockA = kAbsent24;
    uint32_t sua = kAbsent24;
    // A readLayout hook in the parameters, when set, fills the layout and both block pointers
    // itself; otherwise they come from the standard layout reader and the header.
    if (params_->readLayout) {
        if (GenResult r = params_->readLayout(image, &layout_, &blockA, &sua); !r) return r;
    } else {
        if (GenResult r = ReadImageLayout(image, &layout_); !r) return r;
        ImageHeader header;
        if (GenResult r = ReadImageHeader(image, &header); !r) return r;
        blockA = header.Pointer(kPtrFssBlockA);
        sua = header.Pointer(kPtrSuaBlock);
    }
    bytes_.assign(static_cast<size_t>(fileLength), 0);
    const long got = image.Read(0, bytes_.data(), bytes_.size());
    // A read that returns fewer bytes fails here, with a negative result shown as 0.
    if (got != static_cast<long>(bytes_.size())) {
        return image.CannotRead(StringFormatC("read %ld of its %zu bytes", got < 0 ? 0L : got, bytes_.size()));
    }
    // The loaders run in this order and the first failure returns at once, leaving the later
    // tables empty and the hasTcc_/hasSua_ flags false.
    if (GenResult r = LoadNames(); !r) return r;
    if (GenResult r = LoadApproachIds(); !r) return r;
    if (GenResult r = LoadBuckets(); !r) return r;
    if (GenResult r = LoadDetailEntries(); !r) return r;
    if (blockA != kAbsent24) {
        // The FSS/TCC section needs both block pointers; block B's is read from the image's
        // pointer block.
        if (GenResult r = LoadTcc(blockA, image.ReadU24(params_->pointerBlockOffset + kPtrFssBlockB)); !r) return r;
    }
    if (sua != kAbsent24) {
        if (GenResult r = LoadSua(sua); !r) return r;
    }
    return GenResult::Ok();
}

GenResult IsamImageSource::Load(const Image& image) {
    const GenResult r = LoadFrom(image);
    // A read that failed on the way: what looks damaged may be the zeros read in its place.
    if (image.ReadError() != 0) return image.CannotRead();
    return r;
}

GenResult IsamImageSource::LoadNames() {
    const uint8_t* table = At(layout_.namesStart, layout_.namesLength);
    if (!table) return DamagedImage("the names table lies outside the file");
    const uint32_t end = layout_.namesLength * 8;
    uint32_t bit = 0;
    std::string text;
    while (bit < end) {
        uint32_t next = 0;
        // Bits that end without an end code are the zero padding of the last byte.
        if (!DecodeNameText(table, bit, end, &text, &next)) break;
        // Each name is stored with its start bit; NameAt's binary search needs these starts
        // ascending, as they are while decoding moves bit forward to next.
        names_.push_back(text);
        nameStarts_.push_back(bit);
        bit = next;
    }
    return GenResult::Ok();
}

GenResult IsamImageSource::LoadApproachIds() {
    // With no approach IDs the table's position is not checked at all.
    if (layout_.approachIdCount == 0) return GenResult::Ok();
    const uint8_t* table = At(layout_.approachIdStart, uint64_t{kApproachIdSize} * layout_.approachIdCount);
    if (!table) return DamagedImage("the approach ID table lies outside the file");
    approachIds_.reserve(layout_.approachIdCount);
    for (uint32_t i = 0; i < layout_.approachIdCount; ++i) approachIds_.push_back(UnpackApproachId(table + 4 * i));
    return GenResult::Ok();
}

GenResult IsamImageSource::LoadBuckets() {
    for (int s = 0; s < kSectionCount; ++s) {
        const SectionDescriptor& d = layout_.sections[s];
        const uint8_t* table = At(d.infoStart + kInfoBuckets, 2 * kBucketCount);
        if (!table) return DamagedImage(StringFormatC("the %s ident buckets lie outside the file", d.params->name));
        std::vector<std::pair<uint32_t, uint8_t>> starts;  // first record and bucket of each group
        for (uint32_t b = 0; b < kBucketCount; ++b) {
            const uint32_t first = GetU16(table + 2 * b);
            // 0xFFFF marks an empty bucket.
            if (first == 0xFFFF) continue;
            // A bucket that names a record must lie inside the section and have a first character.
            if (first >= d.recordCount || !BucketFirstChar(b)) {
                return DamagedImage(StringFormatC("%s ident bucket %u names record %u of %u", d.params->name, b, first,
                                                  d.recordCount));
            }
            // The first group must start at record 0 and each later group strictly after the one
            // before, so the groups cover every record exactly once.
            if (starts.empty() ? first != 0 : first <= starts.back().first) {
                return DamagedImage(StringFormatC("%s ident buckets out of order at bucket %u", d.params->name, b));
            }
            starts.emplace_back(first, static_cast<uint8_t>(b));
        }
        // A section with records needs at least one group; a section without records passes with
        // no buckets.
        if (d.recordCount > 0 && starts.empty()) {
            return DamagedImage(StringFormatC("the %s ident buckets are all empty", d.params->name));
        }
        std::vector<uint8_t>& buckets = recordBucket_[s];
        buckets.assign(d.recordCount, 0);
        for (size_t i = 0; i < starts.size(); ++i) {
            const uint32_t end = i + 1 < starts.size() ? starts[i + 1].first : d.recordCount;
            // Each record takes the bucket of its group. Example: starts (0, 0) and (5, 4) with 9
            // records give records 0-4 bucket 0 and records 5-8 bucket 4.
            std::fill(buckets.begin() + starts[i].first, buckets.begin() + end, starts[i].second);
        }
    }
    return GenResult::Ok();
}

GenResult IsamImageSource::LoadDetailEntries() {
    const SectionDescriptor& apt = layout_.sections[kSectionApt];
    // An empty table is not checked here; any airport that still has an entry then fails below,
    // since no offset is below a length of 0.
    if (layout_.detailLength > 0 && !At(layout_.detailStart, layout_.detailLength)) {
        return DamagedImage("the rwy/com/appr table lies outside the file");
    }
    for (uint32_t n = 0; n < apt.recordCount; ++n) {
        uint32_t offset = 0;
        if (!EntryOffset(Record(kSectionApt, n), &offset)) continue;
        if (offset >= layout_.detailLength) {
            return DamagedImage(StringFormatC("APT record %u points at %lx, beyond the rwy/com/appr table", n,
                                              static_cast<unsigned long>(offset)));
        }
        entryOffsets_.push_back(offset);
    }
    // Sorted and made unique, since airports may share an entry, so DetailEntry can find the next
    // entry's start by binary search.
    std::sort(entryOffsets_.begin(), entryOffsets_.end());
    entryOffsets_.erase(std::unique(entryOffsets_.begin(), entryOffsets_.end()), entryOffsets_.end());
    return GenResult::Ok();
}

GenResult IsamImageSource::LoadTcc(uint32_t blockAt, uint32_t blockBAt) {
    const uint8_t* a = At(blockAt, kTccBlockALength);
    const uint8_t* b = At(blockBAt, kTccBlockBLength);
    if (!a || !b) return DamagedImage("the FSS/TCC blocks lie outside the file");
    const uint32_t position = GetU24(a + 5);
    // Absolute starts of tables a, z, y, m, b, r, g in the order of the header line.
    const uint32_t starts[7] = {GetU24(a + 2),  GetU24(b + 23), GetU24(b + 20), GetU24(b + 15),
                                GetU24(b + 12), GetU24(b + 7),  GetU24(b + 2)};
    // Table g comes last and ends after its 23-byte cells, counted by the first two bytes of block
    // B.
    const uint64_t end = uint64_t{starts[6]} + uint64_t{kTccGridCellSize} * GetU16(b);
    uint32_t previous = position;
    for (uint32_t start : starts) {
        // Starts may not decrease from the section position; this also keeps end - position from
        // wrapping, since end is at least table g's start.
        if (start < previous) return DamagedImage("the FSS/TCC section's tables are out of order");
        previous = start;
    }
    if (!At(position, end - position)) return DamagedImage("the FSS/TCC section lies outside the file");
    tcc_.position = position;
    tcc_.v[0] = static_cast<uint32_t>(end - position);
    // v[0] holds the length and v[1]-v[7] the table starts, all relative to the position.
    for (int i = 0; i < 7; ++i) tcc_.v[i + 1] = starts[i] - position;
    hasTcc_ = true;
    return GenResult::Ok();
}

GenResult IsamImageSource::LoadSua(uint32_t blockAt) {
    const uint8_t* block = At(blockAt, kSuaBlockLength);
    if (!block) return DamagedImage("the SUA block lies outside the file");
    for (int i = 0; i < 4; ++i) {
        // Each table is a 2-byte count followed by a 3-byte offset, at a stride of 5 bytes; the
        // section start follows at byte 20.
        sua_.count[i] = GetU16(block + 5 * i);
        sua_.offset[i] = GetU24(block + 5 * i + 2);
    }
    sua_.start = GetU24(block + 20);
    const AirspaceLayouts& layouts = AirspaceLayoutsOf(*params_);
    const uint32_t recordSize[4] = {kSuaGridCellSize, kSuaGridNumberSize, layouts.suaA->size, layouts.suaB->size};
    for (int i = 0; i < 4; ++i) {
        if (!At(sua_.offset[i], uint64_t{recordSize[i]} * sua_.count[i])) {
            return DamagedImage("the SUA section's tables lie outside the file");
        }
    }
    // The vertex table runs from the section start up to table A, so table A may not start before
    // it.
    if (sua_.offset[IsamSuaSection::kTableA] < sua_.start || !At(sua_.start, sua_.offset[IsamSuaSection::kTableA] - sua_.start)) {
        return DamagedImage("the SUA vertex table lies outside its section");
    }
    hasSua_ = true;
    return GenResult::Ok();
}

void IsamImageSource::Country(uint32_t i, std::string* id, std::string* name) const {
    // i must stay below CountryCount; the offset is not checked here.
    UnpackCountryRecord(bytes_.data() + layout_.countryStart + kCountryRecordSize * i, id, name);
}

int32_t IsamImageSource::NameAt(uint32_t bit) const {
    const auto it = std::lower_bound(nameStarts_.begin(), nameStarts_.end(), bit);
    // Only an exact start matches; a bit inside a name gives -1.
    if (it == nameStarts_.end() || *it != bit) return -1;
    return static_cast<int32_t>(it - nameStarts_.begin());
}

const uint8_t* IsamImageSource::Record(int section, uint32_t n) const {
    const SectionDescriptor& d = layout_.sections[section];
    // n must be below the section's record count; nothing here checks it.
    return bytes_.data() + d.recordsStart + uint64_t{d.params->recordSize} * n;
}

std::string IsamImageSource::Ident(int section, uint32_t n) const {
    const uint32_t bucket = recordBucket_[section][n];
    // The bucket supplies the first character and is also passed to UnpackIdentTail.
    std::string ident(1, BucketFirstChar(bucket));
    ident += UnpackIdentTail(params_->sections[section], Record(section, n), bucket);
    while (!ident.empty() && ident.back() == ' ') ident.pop_back();
    return ident;
}

uint32_t IsamImageSource::DetailValue(const uint8_t* record) const {
    const uint32_t low = GetU16(record + params_->sections[kSectionApt].detailByte);
    // The three bits read at 40 go above the 16-bit low value: 5 and 0x1234 give 0x51234.
    return GetBits(40, 3, record) << 16 | low;
}

bool IsamImageSource::EntryOffset(const uint8_t* record, uint32_t* offset) const {
    // An entryOffset hook in the parameters, when set, decides alone; otherwise bit 7 of byte 8
    // marks a record whose detail value is an offset.
    if (params_->entryOffset) return params_->entryOffset(record, offset);
    if (!(record[kDetailFlagByte] & kDetailIsOffset)) return false;
    *offset = DetailValue(record);
    return true;
}

bool IsamImageSource::DetailEntry(uint32_t airport, const uint8_t** entry, uint32_t* length) const {
    uint32_t offset = 0;
    if (!EntryOffset(Record(kSectionApt, airport), &offset)) return false;
    const auto next = std::upper_bound(entryOffsets_.begin(), entryOffsets_.end(), offset);
    // An entry ends where the next larger offset begins, or at the table end. Example: offsets 0,
    // 40 and 90 in a table of 120 bytes give the entry at 40 a length of 50 and the one at 90 a
    // length of 30.
    const uint32_t end = next == entryOffsets_.end() ? layout_.detailLength : *next;
    *entry = bytes_.data() + layout_.detailStart + offset;
    *length = end - offset;
    return true;
}
