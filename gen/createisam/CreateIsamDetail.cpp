/*
 * Decodes an airport's detail entry from an image into runways, frequencies, local waypoints and
 * approaches. The entry is a flags byte followed, in order, by a runway list, a frequency list,
 * local waypoint tables A and B and an approach list, each present only when its flag bit is set.
 * EntryReader walks the bytes, and each list reader checks with Has before it reads. A list that
 * would run past the entry or go beyond its maximum count yields a data error naming that list.
 * The approach list carries no lengths, so ApproachParser searches by backtracking, remembering
 * failed positions, for the one reading that ends exactly at the entry's end.
 */
#include "gen/createisam/CreateIsamRecords.h"

#include <string>

#include "common/CLocale.h"
#include "gen/createisam/CreateIsamSource.h"
#include "gen/image/Image.h"

namespace {

constexpr uint8_t kHasRunways = 0x01;
constexpr uint8_t kHasFrequencies = 0x02;
constexpr uint8_t kHasTableA = 0x04;
constexpr uint8_t kHasTableB = 0x08;
constexpr uint8_t kHasApproaches = 0x10;
constexpr uint32_t kTableAEntry = 8;
constexpr uint32_t kTableBEntry = 7;
constexpr uint32_t kApproachHead = 3;
// A restriction is measured in at most 127 bytes, so its length fits the single length byte stored
// ahead of it.
constexpr uint32_t kMaxRestriction = 127;
// Added to a runway waypoint's kind, above its eight code bits, when the value's top bit picks the
// runway's other end.
constexpr uint32_t kRunwayOtherEnd = 0x100;

// Restriction flags that add fields, and the field lengths.
constexpr uint8_t kSector = 0x01;
// kSector adds 2 bytes after the flags byte, kAbove and kBelow 2 each, kRemoteVor 3, and kText a
// length byte whose upper seven bits give more bytes.
constexpr uint8_t kAbove = 0x02;
constexpr uint8_t kBelow = 0x04;
constexpr uint8_t kRemoteVor = 0x08;
constexpr uint8_t kText = 0x10;

// Flips and then subtracts the sign bit. For 11 bits, 0x7FF gives 0x3FF - 0x400 = -1, while 0x3FF
// stays 1023.
int32_t SignExtend(uint32_t value, uint32_t bits) {
    const uint32_t sign = 1u << (bits - 1);
    return static_cast<int32_t>((value ^ sign) - sign);
}

// Drops trailing bytes at or below a space, NUL and control bytes included.
std::string TrimmedText(std::string text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
    return text;
}

class EntryReader {
public:
    EntryReader(const uint8_t* e, uint32_t length) : e_(e), length_(length) {}
    // Written as n <= length_ - at_ so that at_ + n cannot overflow. It is also false once a Skip
    // has carried at_ past length_.
    bool Has(uint32_t n) const { return at_ <= length_ && n <= length_ - at_; }
    uint32_t At() const { return at_; }
    uint32_t Left() const { return length_ - at_; }
    const uint8_t* Here() const { return e_ + at_; }
    // Byte, U16, U32 and Skip do no checks of their own; callers check Has first.
    uint32_t Byte() { return e_[at_++]; }
    uint32_t U16() {
        const uint32_t v = GetU16(e_ + at_);
        at_ += 2;
        return v;
    }
    uint32_t U32() {
        const uint32_t v = GetU32(e_ + at_);
        at_ += 4;
        return v;
    }
    void Skip(uint32_t n) { at_ += n; }

private:
    const uint8_t* e_;
    uint32_t length_;
    uint32_t at_ = 0;
};

GenResult Short(const char* what) { return GenResult::Data(StringFormatC("its %s runs past its entry", what)); }

GenResult ReadRunways(EntryReader& r, std::vector<DetailRunway>* runways) {
    bool more = true;
    while (more) {
        // The count is checked before each runway, so continuation bits that never clear stop at
        // kMaxDetailRunways.
        if (runways->size() >= kMaxDetailRunways) {
            return GenResult::Data(StringFormatC("its runway list goes on beyond %u runways", kMaxDetailRunways));
        }
        // Five bytes: length in hundreds, surface byte, width in fives, rw and flags. A length
        // byte of 45 gives 4500.
        if (!r.Has(5)) return Short("runway list");
        DetailRunway w;
        w.rlen = static_cast<int32_t>(r.Byte()) * 100;
        const uint32_t surface = r.Byte();
        w.rwidth = static_cast<int32_t>(r.Byte()) * 5;
        w.rw = static_cast<int32_t>(r.Byte());
        w.rflags = static_cast<int32_t>(r.Byte());
        // rsl keeps the surface byte's low seven bits, the picture bit 0x40 among them. Bit 0x80
        // says another runway follows.
        w.rsl = static_cast<int32_t>(surface & 0x7F);
        // When rw has bit 7 set, one more byte supplies bits 8 to 15: 0x85 followed by 0x01 gives
        // 0x185.
        if (w.rw & 0x80) {
            if (!r.Has(1)) return Short("runway list");
            w.rw |= static_cast<int32_t>(r.Byte() << 8);
        }
        if (surface & 0x40) {
            if (!r.Has(6)) return Short("runway list");
            w.rpicst = static_cast<int32_t>(r.U16());
            w.rpic = static_cast<int32_t>(r.U32());
        }
        more = (surface & 0x80) != 0;
        runways->push_back(w);
    }
    return GenResult::Ok();
}

GenResult ReadFrequencies(EntryReader& r, std::vector<DetailFrequency>* frequencies) {
    bool more = true;
    while (more) {
        if (frequencies->size() >= kMaxDetailFrequencies) {
            return GenResult::Data(StringFormatC("its frequency list goes on beyond %u frequencies",
                                                 kMaxDetailFrequencies));
        }
        if (!r.Has(3)) return Short("frequency list");
        DetailFrequency f;
        const uint32_t low = r.Byte();
        const uint32_t high = r.Byte();
        const uint32_t type = r.Byte();
        // Twelve bits of frequency come from the low byte and the high byte's low nibble, plus
        // kFrequencyBase. Bits 4 to 6 of the high byte become flag bits 12 to 14, and bit 7
        // continues the list. Low 0x34 with high 0x82 gives 0x234 + base, flags 0, and another
        // frequency.
        f.freq = static_cast<int32_t>(low | (high & 0x0F) << 8) + kFrequencyBase;
        f.flags = static_cast<int32_t>(((high >> 4) & 7) << 12);
        f.ftype = static_cast<int32_t>(type & ~0x40u);
        more = (high & 0x80) != 0;
        // Type bit 0x40 marks a restriction that follows the three bytes; the bit is cleared from
        // ftype.
        if (type & 0x40) {
            uint32_t n = 0;
            const uint32_t left = r.Left() < kMaxRestriction ? r.Left() : kMaxRestriction;
            if (!RestrictionLength(r.Here(), left, &n)) {
                return GenResult::Data("a restriction of one of its frequencies runs past its entry");
            }
            // The restriction is kept as its length byte followed by its bytes.
            f.restriction.push_back(static_cast<uint8_t>(n));
            f.restriction.insert(f.restriction.end(), r.Here(), r.Here() + n);
            r.Skip(n);
        }
        frequencies->push_back(std::move(f));
    }
    return GenResult::Ok();
}

// Local waypoint tables: entries as long as their continuation bit is set.
GenResult ReadLocalTable(EntryReader& r, bool tableA, int32_t lat, int32_t lon, std::vector<LocalWaypoint>* table) {
    // Table A entries are 8 bytes and table B entries 7, each with its own limit on count.
    const uint32_t size = tableA ? kTableAEntry : kTableBEntry;
    const uint32_t limit = tableA ? kMaxLocalTableA : kMaxLocalTableB;
    bool more = true;
    while (more) {
        if (table->size() >= limit) {
            return GenResult::Data(StringFormatC("its local waypoint table %c goes on beyond %u entries",
                                                 tableA ? 'A' : 'B', limit));
        }
        if (!r.Has(size)) return Short("local waypoint table");
        const uint8_t* e = r.Here();
        r.Skip(size);
        LocalWaypoint w;
        int32_t dLat = 0;
        int32_t dLon = 0;
        if (tableA) {
            // Table A holds 16-bit longitude and latitude differences, then the ident. The
            // continuation flag is bit 0 of byte 4, a byte the ident is also read from.
            dLon = SignExtend(GetU16(e), 16);
            dLat = SignExtend(GetU16(e + 2), 16);
            w.ident = TrimmedText(ReadReversedSixBitText(e + 4, 4, 5));
            more = (e[4] & 1) != 0;
        } else {
            // Table B holds an 11-bit longitude difference in byte 0 and the low 3 bits of byte 1,
            // and an 11-bit latitude difference in byte 1's upper 5 bits and byte 2's low 6. A
            // 15-bit frequency follows in bytes 5 and 6, and bit 7 of byte 6 continues the table.
            dLon = SignExtend(e[0] | (e[1] & 7u) << 8, 11);
            dLat = SignExtend((e[1] >> 3) | (e[2] & 0x3Fu) << 5, 11);
            w.ident = TrimmedText(ReadReversedSixBitText(e + 2, 3, 3));
            w.freq = static_cast<int32_t>(GetU16(e + 5) & 0x7FFF);
            more = (e[6] & 0x80) != 0;
        }
        w.lat = LocalWaypointPosition(lat, dLat);
        w.lon = LocalWaypointPosition(lon, dLon);
        table->push_back(std::move(w));
    }
    return GenResult::Ok();
}

// The approach list. Its waypoints carry no count: each approach's list ends where the next
// approach (or the entry) begins, so the list is read as the one sequence of approaches and
// waypoints (slots rising, at most four, references inside their tables) that ends exactly
// at the entry's end; ambiguous bytes are tried both ways.
class ApproachParser {
public:
    // failed_ holds one flag for each pair of offset 0..end and sequence 0..kMaxApproachSequence.
    ApproachParser(const uint8_t* e, uint32_t end, const DetailLimits& limits, const DecodedAirportDetail& detail,
                   const std::vector<LocalWaypoint>& tableA, const std::vector<LocalWaypoint>& tableB)
        : e_(e), end_(end), limits_(limits), detail_(detail), tableA_(tableA), tableB_(tableB),
          failed_((end + 1) * (kMaxApproachSequence + 1), false) {}

    bool Parse(uint32_t at) { return Approach(at, 0); }
    std::vector<DetailApproach>& Result() { return approaches_; }

private:
    // Reads a 3-byte head: type, whose bit 0 says another approach follows, and a 16-bit id that
    // must be below the approach id count. If no reading of its waypoints and successors works,
    // the approach is popped and its (offset, sequence) key marked, so no other path tries it
    // again.
    bool Approach(uint32_t at, uint32_t sequence) {
        if (sequence > kMaxApproachSequence) return false;
        const size_t key = at * (kMaxApproachSequence + 1) + sequence;
        if (failed_[key]) return false;
        // at > end_ is tested first so that end_ - at cannot wrap.
        if (at > end_ || end_ - at < kApproachHead) return Fail(key);
        const uint32_t type = e_[at];
        const uint32_t id = GetU16(e_ + at + 1);
        if (id >= limits_.approachIds) return Fail(key);
        DetailApproach a;
        a.sequence = static_cast<int32_t>(sequence);
        a.type = type & 0xFE;
        a.idIndex = id;
        approaches_.push_back(a);
        if (Waypoints(at + kApproachHead, 0, (type & 1) != 0, sequence)) return true;
        approaches_.pop_back();
        return Fail(key);
    }

    // Tries the byte at `at` first as a waypoint and continues from it. When that whole path
    // fails, the slot is undone and the same byte is taken as the next approach's head if the type
    // said more; otherwise the list is accepted only when it ends exactly at end_.
    bool Waypoints(uint32_t at, uint32_t lastSlot, bool more, uint32_t sequence) {
        DetailApproach& a = approaches_.back();
        ApproachWaypoint w;
        uint32_t size = 0;
        if (at < end_ && Waypoint(at, lastSlot, &w, &size)) {
            // Slots are stored zero-based. Code 0x23 fills slots[2], and the next waypoint then
            // needs a low nibble above 3.
            const uint32_t slot = (e_[at] & 0x0F) - 1;
            a.slots[slot] = w;
            ++a.waypointCount;
            if (Waypoints(at + size, slot + 1, more, sequence)) return true;
            // The reference is taken again because deeper calls pushed onto approaches_ and may
            // have moved its elements.
            DetailApproach& back = approaches_.back();
            back.slots[slot] = ApproachWaypoint{};
            --back.waypointCount;
        }
        if (more) return Approach(at, sequence + 1);
        return at == end_;
    }

    // The waypoint at `at` when it can follow slot `lastSlot`.
    bool Waypoint(uint32_t at, uint32_t lastSlot, ApproachWaypoint* w, uint32_t* size) {
        // The high nibble is the kind and the low nibble the slot, which must rise and stay within
        // kMaxApproachSlots. Kinds below 0x80 carry a 16-bit value, so 3 bytes; the others carry
        // one byte.
        const uint32_t code = e_[at];
        const uint32_t kind = code & 0xF0;
        const uint32_t slot = code & 0x0F;
        if (slot <= lastSlot || slot > kMaxApproachSlots) return false;
        *size = kind < 0x80 ? 3 : 2;
        // The caller has checked at < end_, so this difference does not wrap.
        if (end_ - at < *size) return false;
        *w = ApproachWaypoint{};
        w->kind = code;
        const uint32_t value = *size == 3 ? GetU16(e_ + at + 1) : e_[at + 1];
        switch (kind) {
        case 0x20:
        case 0x40:
        case 0x60:
            // Kinds 0x20, 0x40 and 0x60 index sectionRecords[1], [2] and [3].
            if (value >= limits_.sectionRecords[kind / 0x20]) return false;
            w->recordNumber = value;
            return true;
        case 0xA0:
            // The low seven bits pick the runway from those already decoded, and bit 7 picks its
            // other end.
            if ((value & 0x7F) >= detail_.runways.size()) return false;
            w->runway = static_cast<int32_t>(value & 0x7F);
            if (value & 0x80) w->kind |= kRunwayOtherEnd;
            return true;
        case 0xC0:
            if (value >= tableA_.size()) return false;
            w->local = tableA_[value];
            return true;
        case 0xE0:
            if (value >= tableB_.size()) return false;
            w->local = tableB_[value];
            return true;
        default:
            return false;
        }
    }

    bool Fail(size_t key) {
        failed_[key] = true;
        return false;
    }

    const uint8_t* e_;
    uint32_t end_;
    const DetailLimits& limits_;
    const DecodedAirportDetail& detail_;
    const std::vector<LocalWaypoint>& tableA_;
    const std::vector<LocalWaypoint>& tableB_;
    std::vector<bool> failed_;
    std::vector<DetailApproach> approaches_;
};

}  // namespace

GenResult ReadFrequencyItems(const uint8_t* entry, uint32_t length, uint32_t* at,
                             std::vector<DetailFrequency>* frequencies) {
    EntryReader r(entry, length);
    r.Skip(*at);
    const GenResult result = ReadFrequencies(r, frequencies);
    *at = r.At();
    return result;
}

// Length of one restriction from its flags byte. Flags 0x03 give 3 + 2 = 5. Flags 0x10 with 0x0A
// next give 1 + 5 = 6. The length fails when it exceeds `available`.
bool RestrictionLength(const uint8_t* bytes, uint32_t available, uint32_t* length) {
    if (available == 0) return false;
    const uint8_t flags = bytes[0];
    uint32_t n = (flags & kSector) ? 3 : 1;
    if (flags & kBelow) n += 2;
    if (flags & kAbove) n += 2;
    if (flags & kRemoteVor) n += 3;
    if (flags & kText) {
        // The text length byte at n must lie inside `available` before it is read.
        if (n >= available) return false;
        n += bytes[n] >> 1;
    }
    if (n > available) return false;
    *length = n;
    return true;
}

int32_t LocalWaypointPosition(int32_t airport, int32_t difference) {
    // Unsigned arithmetic keeps wrapping defined. When a non-negative airport value turns
    // negative, the low 11 bits are set: airport 0 with difference 1 gives 0xFFFFF800, then
    // 0xFFFFFFFF, which is -1.
    uint32_t value = static_cast<uint32_t>(airport) - static_cast<uint32_t>(difference) * 2048u;
    if (airport >= 0 && static_cast<int32_t>(value) < 0) value |= 0x7FF;
    return static_cast<int32_t>(value);
}

DetailRunway SummaryRunway(uint32_t summary) {
    DetailRunway w;
    // Length in hundreds from the low byte, surface from the bits above it, and rflags -1. The
    // other fields keep DetailRunway's defaults.
    w.rlen = static_cast<int32_t>(summary & 0xFF) * 100;
    w.rsl = static_cast<int32_t>(summary >> 8);
    w.rflags = -1;
    return w;
}

GenResult DecodeAirportDetail(const ImageParams& params, const uint8_t* entry, uint32_t length,
                              const DetailLimits& limits, int32_t lat, int32_t lon, DecodedAirportDetail* out) {
    // Emptied, not replaced: a caller decoding entry after entry keeps the vectors' room.
    out->flags = 0;
    out->runways.clear();
    out->frequencies.clear();
    out->approaches.clear();
    out->approachData = 0;
    EntryReader r(entry, length);
    if (!r.Has(1)) return Short("flags byte");
    out->flags = static_cast<uint8_t>(r.Byte());
    if (out->flags & kHasRunways) {
        if (GenResult x = ReadRunways(r, &out->runways); !x) return x;
    }
    if (out->flags & kHasFrequencies) {
        if (GenResult x = ReadFrequencies(r, &out->frequencies); !x) return x;
    }
    // approachData is the offset just after the frequency list, where the local tables and
    // approaches begin.
    out->approachData = r.At();
    std::vector<LocalWaypoint> tableA;
    std::vector<LocalWaypoint> tableB;
    if (out->flags & kHasTableA) {
        if (GenResult x = ReadLocalTable(r, true, lat, lon, &tableA); !x) return x;
    }
    if (out->flags & kHasTableB) {
        if (GenResult x = ReadLocalTable(r, false, lat, lon, &tableB); !x) return x;
    }
    // When the flag is set but the params have no approaches, the approach bytes are not read, and
    // the check below reports them as left over.
    if ((out->flags & kHasApproaches) && params.approaches) {
        ApproachParser parser(entry, length, limits, *out, tableA, tableB);
        if (!parser.Parse(r.At())) {
            return GenResult::Data("its approach list cannot be read (references outside their tables, more than "
                                   "64 approaches or 4 waypoints, or bytes left over)");
        }
        // The parser accepts only a reading that ends at the entry's end, so no leftover check
        // follows.
        out->approaches = std::move(parser.Result());
        return GenResult::Ok();
    }
    if (r.At() != length) return GenResult::Data(StringFormatC("%u bytes of its entry are left over", length - r.At()));
    return GenResult::Ok();
}
