/*
 * Encodes one airport's runways, frequencies and approaches into a block. Each section is written
 * into its own part buffer through Appender, which reserves worst-case room first. Approaches also
 * fill three local tables of deduplicated INT, NDB and ILS entries, and their indexes replace the
 * references. BuildAirportBlock696 then joins the nonempty parts behind a presence mask and size
 * words. Helpers convert frequency type codes both ways, pick a short airport value and set runway
 * picture words.
 */
#include "gen696/AirportBlock696.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "common/CLocale.h"
#include "gen/api/RecordCoding.h"

namespace {

// Bytes appended to a vector through a pointer, room for the most they take made first; the
// vector is cut to what was written at the end.
class Appender {
public:
    // Byte writes by index without a bounds check, so room must cover every byte written. The
    // destructor trims the unused reserve on every return, errors included.
    Appender(std::vector<uint8_t>& b, size_t room) : b_(b), used_(b.size()) { b.resize(used_ + room); }
    ~Appender() { b_.resize(used_); }
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    void Byte(uint32_t v) { b_[used_++] = static_cast<uint8_t>(v); }
    void U16(uint32_t v) {
        Byte(v);
        Byte(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    // Zeros up to `size` bytes written in all.
    void ZerosTo(size_t size) {
        if (size > used_) std::memset(b_.data() + used_, 0, size - used_);
        used_ = size;
    }
    size_t Size() const { return used_; }

private:
    std::vector<uint8_t>& b_;
    size_t used_;
};

// Indexed by the low four bits of an older frequency type; FrequencyTypeIndex696 searches it the
// other way.
constexpr uint8_t kOlderTypeCodes[16] = {0, 5, 6, 7, 10, 11, 12, 62, 17, 18, 19, 20, 22, 23, 24, 25};

GenResult Runways(const AirportBlockInput696& in, std::vector<uint8_t>& part) {
    // The fixed fields write 7 bytes (length 2, surface 1, designator 1, flags 1, width word 2),
    // which is why 7 is the minimum. Picture data past its first 8 bytes becomes extra bytes.
    const size_t fixed = std::max<size_t>(7, in.runwayFixedLength);
    const size_t picsExtra = in.pictureLength > 8 ? in.pictureLength - 8 : 0;
    const size_t count = std::min(in.runways.size(), kMaxRunways696);
    // Room per runway: the fixed part, 1 byte for a long designator, 8 picture bytes, the extras,
    // and 4 bytes for flag 16.
    Appender b(part, count * (fixed + 1 + 8 + picsExtra + 4));
    for (size_t i = 0; i < count; ++i) {
        RunwaySlot696 r = in.runways[i];
        // When flags are -1, the flags come from the top byte of the second picture word, and the
        // pictures are dropped.
        if (r.flags == -1) {
            r.flags = static_cast<int32_t>(r.picture[1] >> 24);
            r.picture[0] = r.picture[1] = 0;
        }
        // Width fills the top 11 bits of a 16-bit word: 2047 << 5 is 65504.
        if (r.length > 0xFFFF || r.width > 0x7FF) {
            return GenResult::Data(StringFormatC(
                "runway %d: length %u or width %u does not fit its field (65535, 2047)", r.serial, r.length, r.width));
        }
        const size_t start = b.Size();
        b.U16(r.length);
        // Bit 7 means another runway follows, so only the last runway has it clear.
        b.Byte((r.surface & 0x3F) | (i + 1 < count ? 0x80 : 0));
        b.Byte(r.designator);
        b.Byte(static_cast<uint32_t>(r.flags));
        const bool pictures = r.picture[0] != 0 || r.picture[1] != 0;
        // Bit 3 is set when either picture word is nonzero; bits 0, 1, 2 and 4 come from
        // pictureFlags.
        b.U16(r.width << 5 | (r.pictureFlags & 0x13) | (r.pictureFlags & 4) | (pictures ? 8 : 0));
        const bool longDesignator = r.pictureFlags & 4;
        if (longDesignator) b.Byte(r.designator >> 8);
        b.ZerosTo(start + fixed + (longDesignator ? 1 : 0));
        if (pictures) {
            b.U32(r.picture[0]);
            b.U32(r.picture[1]);
            for (size_t k = 0; k < picsExtra; ++k) b.Byte(k < kRunwayExtraBytes696 ? r.extra[k] : 0);
        }
        // Flag 16 adds 4 extra bytes after the picture extras, with zeros past
        // kRunwayExtraBytes696.
        if (r.pictureFlags & 16) {
            for (size_t k = picsExtra; k < picsExtra + 4; ++k) b.Byte(k < kRunwayExtraBytes696 ? r.extra[k] : 0);
        }
    }
    return GenResult::Ok();
}

GenResult Frequencies(const AirportBlockInput696& in, std::vector<uint8_t>& part) {
    const size_t count = std::min(in.frequencies.size(), kMaxFrequencies696);
    size_t room = 0;
    // A frequency writes at most 4 bytes plus 1 + (blob size - 2), so 5 plus the blob size bounds
    // it.
    for (size_t i = 0; i < count; ++i) room += 5 + in.frequencies[i].blob.size();
    Appender b(part, room);
    for (size_t i = 0; i < count; ++i) {
        const FrequencySlot696& f = in.frequencies[i];
        if (f.value > 0xFFF) {
            // The value counts hundredths above 108.00: 4095 shows as 148.95.
            return GenResult::Data(StringFormatC("frequency %u.%02u outside 108.00-148.95", (f.value + 10800) / 100,
                                                 (f.value + 10800) % 100));
        }
        const bool allOnes = f.flags == -1;
        const uint32_t flags = static_cast<uint32_t>(f.flags);
        // The value takes bits 0-11, flag bits 4-6 go to bits 12-14, and bit 15 is set when
        // another frequency follows.
        b.U16(f.value | (allOnes ? 0 : (flags & 0x70) << 8) | (i + 1 < count ? 0x8000 : 0));
        // Flags of all ones give nothing here either, as for the frequency word and the flags byte.
        const uint8_t r = static_cast<uint8_t>((allOnes ? 0 : (flags >> 16) & 0x60) | (f.blob.size() > 1 ? f.blob[1] & 0x9F : 0));
        b.Byte((f.type & 0x7F) | (r ? 0x80 : 0));
        b.Byte(allOnes ? 0 : flags >> 8);
        if (r) {
            b.Byte(r);
            // blob[0] is the last index copied: {4, x, a, b, c} copies a, b and c.
            for (size_t k = 2; k < f.blob.size() && k <= f.blob[0]; ++k) b.Byte(f.blob[k]);
        }
    }
    return GenResult::Ok();
}

// A local table of the block: entries kept once, each with its "another follows" bit set.
struct LocalTable {
    const char* name;
    size_t limit;
    size_t moreByte;
    uint8_t moreBit;
    std::vector<std::vector<uint8_t>> entries;

    // The index of the entry equal to `bytes` with the bit set, appended when there is none.
    GenResult Enter(const uint8_t* bytes, size_t size, uint32_t* index) {
        uint8_t data[kApproachDataBytes696];
        std::memcpy(data, bytes, size);
        data[moreByte] |= moreBit;
        // Entries are compared with the bit already set, so inputs that differ only in that bit
        // share one index. A duplicate never counts against the limit.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (entries[i].size() == size && std::memcmp(entries[i].data(), data, size) == 0) {
                *index = static_cast<uint32_t>(i);
                return GenResult::Ok();
            }
        }
        if (entries.size() >= limit) {
            return GenResult::Data(StringFormatC("more than %zu %s", limit, name));
        }
        entries.emplace_back(data, data + size);
        *index = static_cast<uint32_t>(entries.size() - 1);
        return GenResult::Ok();
    }
    // All entries, the last with its bit cleared.
    void Part(std::vector<uint8_t>* part) const {
        std::vector<uint8_t>& b = *part;
        b.clear();
        for (const auto& e : entries) b.insert(b.end(), e.begin(), e.end());
        if (!entries.empty()) b[b.size() - entries.back().size() + moreByte] &= static_cast<uint8_t>(~moreBit);
    }
};

// Bits 4-7 of the code: 0x65 gives 6.
uint32_t KindOf(uint32_t typeCode) { return typeCode >> 4 & 15; }

// One waypoint group: header, type, reference, and the reference's high bits for a near one.
void Group(Appender& b, uint8_t header, uint32_t typeCode, uint32_t reference) {
    const auto type = static_cast<uint8_t>(typeCode & 0xFE);
    b.Byte(header);
    b.Byte(type);
    b.Byte(reference);
    // Types below 0x50 take 5 bytes: reference bits 16-17 go to bits 2-3 of the fourth byte, and
    // bits 8-15 go to the fifth. Other types take 4 bytes and keep only the reference's low byte.
    if (type < 0x50) {
        b.Byte((reference >> 14) & 0x0C);
        b.Byte(reference >> 8);
    } else {
        b.Byte(0);
    }
}

// The local tables (mask bits 2, 3, 4) and the approaches (bit 6).
GenResult Approaches(const AirportBlockInput696& in, std::vector<uint8_t> parts[7]) {
    if (in.approaches.empty()) return GenResult::Ok();
    LocalTable ints{"local INTs", kMaxLocalIntersections696, 5, 0x01, {}};
    LocalTable ndbs{"local NDBs", kMaxLocalNdbs696, 9, 0x80, {}};
    LocalTable ils{"local ILS info records", kMaxIls696, 11, 0x04, {}};
    const std::vector<ApproachEntry696>& list = in.approaches;
    // Each approach's navaid and waypoint references, those of local ones made table indexes.
    using References = std::array<uint32_t, 1 + kApproachWaypoints696>;
    static thread_local std::vector<References> refs;   // its room kept from block to block
    refs.resize(list.size());
    for (size_t i = 0; i < list.size(); ++i) {
        const ApproachEntry696& a = list[i];
        References& ref = refs[i];
        ref[0] = a.navaidReference;
        // Kind 8 and kind 7 navaids become ILS and NDB table indexes; other kinds keep their
        // reference. Bit 1 of data byte 11 picks the long ILS size.
        if (a.navaidKind == 8) {
            const size_t size = (a.navaidData[11] & 2) ? kIlsLongBytes696 : kIlsBytes696;
            if (GenResult r = ils.Enter(a.navaidData, size, &ref[0]); !r) return r;
        } else if (a.navaidKind == 7) {
            if (GenResult r = ndbs.Enter(a.navaidData, kLocalNdbBytes696, &ref[0]); !r) return r;
        }
        for (int j = 0; j < kApproachWaypoints696; ++j) {
            const ApproachWaypoint696& w = a.waypoints[j];
            uint32_t& r = ref[static_cast<size_t>(j) + 1];
            r = w.reference;
            if (w.type == 0) continue;
            // Waypoint NDBs share the navaid NDB table, so an NDB keeps the same index whichever
            // entry refers to it.
            if (KindOf(w.type) == 6) {
                if (GenResult entered = ints.Enter(w.data, kLocalIntersectionBytes696, &r); !entered) return entered;
            }
            if (KindOf(w.type) == 7) {
                if (GenResult entered = ndbs.Enter(w.data, kLocalNdbBytes696, &r); !entered) return entered;
            }
        }
    }
    // The tables are written only after the whole scan, since any approach can still add entries.
    ints.Part(&parts[kPartLocalInts696]);
    ndbs.Part(&parts[kPartLocalNdbs696]);
    ils.Part(&parts[kPartIls696]);
    // The head of an approach takes the fixed part that section 1 gives readers (value 19),
    // its 7 bytes padded with zeros, and the navaid's high byte after it.
    const size_t fixed = std::max<size_t>(kApproachHeadMin, in.approachFixedLength);
    // Room per approach: the head, 4 bytes for the navaid's high byte and the three marker bytes,
    // and two groups of at most 5 bytes each.
    Appender b(parts[kPartApproaches696], list.size() * (fixed + 4 + 2 * 5));
    for (size_t i = 0; i < list.size(); ++i) {
        const ApproachEntry696& a = list[i];
        const References& ref = refs[i];
        const bool wide = a.navaidKind < 7;
        // The type is shifted left into a byte, so it must stay below 32. Kinds below 7 keep a
        // 16-bit navaid reference, while table indexes get one byte.
        if (a.type >= 32 || a.idIndex > 0xFFFF || ref[0] > (wide ? 0xFFFFu : 0xFFu)) {
            return GenResult::Data(StringFormatC("approach %zu: type %u, ID %u or navaid %u does not fit its field",
                                                 i, a.type, a.idIndex, ref[0]));
        }
        const size_t head = b.Size();
        b.Byte(a.type << 1 | (i + 1 < list.size() ? 1 : 0));
        b.U16(a.idIndex);
        b.Byte(a.navaidKind);
        b.Byte(ref[0]);
        b.U16(300);
        b.ZerosTo(head + fixed);
        if (wide) b.Byte(ref[0] >> 8);
        b.Byte(0x00);
        b.Byte(0xFF);
        b.Byte(0xFF);
        // Only the first two waypoints are written.
        Group(b, 0x8E, a.waypoints[0].type, ref[1]);
        Group(b, 0x11, a.waypoints[1].type, ref[2]);
    }
    return GenResult::Ok();
}

}  // namespace

uint8_t FrequencyTypeCode696(int32_t ftype, int32_t flags) {
    // With real flags, the code is bits 8-15 of ftype. With flags of -1, bit 7 of ftype moves to
    // bit 6 and the low nibble is looked up, so 0x87 gives 64 | 62 = 126.
    if (flags != -1) return static_cast<uint8_t>(ftype >> 8);
    return static_cast<uint8_t>(((ftype >> 1) & 64) | kOlderTypeCodes[ftype & 15]);
}

int32_t FrequencyTypeIndex696(uint8_t code) {
    // Only the low 6 bits are compared and the first match wins; 126 gives 7, and so does any code
    // not in the table.
    for (int32_t i = 0; i < 16; ++i) {
        if (kOlderTypeCodes[i] == (code & 63)) return i;
    }
    return 7;
}

bool AirportShortForm696(const AirportBlockInput696& in, uint32_t* value) {
    // The short form needs no frequencies or approaches and a first runway whose designator is 0;
    // any later runways are ignored.
    if (!in.frequencies.empty() || !in.approaches.empty() || in.runways.empty() || in.runways[0].designator != 0) {
        return false;
    }
    const uint32_t hundreds = in.runways[0].length / 100;
    if (hundreds > 255) return false;   // a block keeps the length whole
    *value = hundreds | (in.runways[0].surface & 15u) << 8;
    return true;
}

GenResult BuildAirportBlock696(const AirportBlockInput696& in, std::vector<uint8_t>* block) {
    static thread_local std::vector<uint8_t> parts[7];   // their room kept from block to block
    // Cleared so that no part of the previous block is counted.
    for (std::vector<uint8_t>& part : parts) part.clear();
    // A failure returns before block is touched.
    if (GenResult r = Runways(in, parts[kPartRunways696]); !r) return r;
    if (GenResult r = Frequencies(in, parts[kPartFrequencies696]); !r) return r;
    if (GenResult r = Approaches(in, parts); !r) return r;
    block->clear();
    uint32_t mask = 0;
    // Two bytes for the mask, then a size word and the bytes of each nonempty part: parts of 9 and
    // 4 bytes give 2 + 11 + 6 = 19.
    size_t total = 2;
    for (int k = 0; k < 7; ++k) {
        if (!parts[k].empty()) {
            mask |= 1u << k;
            total += 2 + parts[k].size();
        }
    }
    if (total > 0xFFFF) {
        return GenResult::Data(StringFormatC("block of %zu bytes is over 65535", total));
    }
    block->resize(total);
    uint8_t* out = block->data();
    const auto put16 = [&out](size_t v) {
        *out++ = static_cast<uint8_t>(v);
        *out++ = static_cast<uint8_t>(v >> 8);
    };
    // Sizes and parts follow in the same order, so the nth set mask bit pairs with the nth size.
    put16(mask);
    for (const auto& p : parts) {
        if (!p.empty()) put16(p.size());
    }
    for (const auto& p : parts) {
        if (!p.empty()) out = std::copy(p.begin(), p.end(), out);
    }
    return GenResult::Ok();
}

void SetRunwayPictureWords696(RwyRecord& w) {
    const RunwayPicture picture = PackRunwayPicture(static_cast<uint32_t>(w.rpicfl) & 3u, w.rnpic, w.rnpic2);
    w.rpicst = picture.start;
    w.rpic = static_cast<int32_t>(picture.picture);
}
