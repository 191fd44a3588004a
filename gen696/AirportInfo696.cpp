/*
 * Decodes an airport's information block from the section-10 bytes of a 696 image, in two passes
 * over the same AirportInfo696. DecodeAirportInfo696 finds the block through the APT record, fills
 * the part table from the mask and length words, then reads the runway and frequency chains; a
 * record without a block yields one runway from its own bytes. DecodeAirportApproaches696 must
 * come after it, since it relies on hasBlock, the mask and the part table: it first gathers local
 * intersections, local NDBs and ILS records, then decodes approaches whose references index those
 * tables. Each read is bounded by its part or the section, and an overrun is returned as a data
 * error.
 */
#include "gen696/AirportInfo696.h"

#include "gen696/SourceImage696.h"

#include <algorithm>
#include <cstring>

#include "common/CLocale.h"

namespace {

// Little-endian: the bytes 0x34 0x12 give 0x1234; U32 takes the low word first.
uint32_t U16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t U32(const uint8_t* p) { return U16(p) | (U16(p + 2) << 16); }

constexpr uint32_t kAptRecordSize = 29;

// The part table: offsets from the block's start, each part after the mask and all length words.
GenResult ReadParts(const uint8_t* s, size_t size, AirportInfo696* info) {
    const size_t b = info->offset;
    if (b + 2 > size) {
        return GenResult::Data(StringFormatC("infad fail: block at %x past section 10", info->offset));
    }
    info->mask = U16(s + b);
    size_t parts = 0;
    // Counts the present parts to find where the data starts: mask 0x0043 (bits 0, 1 and 6) has 3
    // length words, so the first part starts at block offset 2 + 6 = 8.
    for (int k = 0; k < 16; ++k) parts += (info->mask >> k) & 1;
    size_t at = 2 + 2 * parts;
    size_t word = b + 2;
    for (int k = 0; k < 16; ++k) {
        if (((info->mask >> k) & 1) == 0) continue;
        if (word + 2 > size) {
            return GenResult::Data(StringFormatC("inflen fail: block at %x", info->offset));
        }
        // Parts follow one another in mask-bit order, so each offset is the previous offset plus
        // the previous length.
        info->partLength[k] = U16(s + word);
        info->partOffset[k] = static_cast<uint32_t>(at);
        word += 2;
        at += info->partLength[k];
        // Every part is checked against the section here, which lets the later readers bound
        // themselves by the part end alone.
        if (b + at > size) {
            return GenResult::Data(
                StringFormatC("infad fail: part %d of the block at %x past section 10", k, info->offset));
        }
    }
    return GenResult::Ok();
}

// The bounds of part k in the section; false when the mask does not announce it.
bool Part(const AirportInfo696& info, int k, size_t* begin, size_t* end) {
    // The bounds it returns are absolute offsets in the section, not offsets from the block.
    if (((info.mask >> k) & 1) == 0) return false;
    *begin = info.offset + info.partOffset[k];
    *end = *begin + info.partLength[k];
    return true;
}

std::string PastPart(const AirportInfo696& info, const char* what) {
    return StringFormatC("%s of the block at %x run past their part", what, info.offset);
}

GenResult ReadRunways(const uint8_t* s, const InfoLayout696& layout, AirportInfo696* info) {
    size_t at = 0;
    size_t end = 0;
    if (!Part(*info, kPartRunways696, &at, &end)) return GenResult::Ok();
    // A fixed runway entry is at least 7 bytes (length word, surface byte, designator, flags,
    // width word), even when section 1 value 1 is smaller.
    const size_t fixed = std::max<size_t>(7, layout.runwayFixedLength);
    // Picture data beyond the two 4-byte words goes into the extras: with pictureLength 14, 6
    // bytes.
    const size_t picsExtra = layout.pictureLength > 8 ? layout.pictureLength - 8 : 0;
    // The chain ends at an entry whose surface byte has bit 7 clear; entries beyond kMaxRunways696
    // are left unread without an error.
    for (bool more = true; more && info->runways.size() < kMaxRunways696;) {
        if (at + 7 > end) {
            return GenResult::Data(PastPart(*info, "runways"));
        }
        const uint8_t* e = s + at;
        RunwaySlot696 r;
        r.length = U16(e);
        more = (e[2] & 0x80) != 0;
        r.surface = e[2] & 0x7F;
        r.designator = e[3];
        r.flags = e[4];
        // The low 5 bits are the picture flags and the high 11 bits the width: 0x0C8C gives flags
        // 0x0C and width 100.
        const uint32_t w = U16(e + 5);
        r.pictureFlags = w & 0x1F;
        r.width = w >> 5;
        // Extras start from the defaults, so any bytes the entry lacks keep the default values.
        std::memcpy(r.extra, kRunwayExtraDefaults696, sizeof r.extra);
        size_t n = fixed;
        if (r.pictureFlags & 4) {
            if (at + 8 > end) {
                return GenResult::Data(PastPart(*info, "runways"));
            }
            r.designator |= static_cast<uint32_t>(e[7]) << 8;
            ++n;
        }
        size_t extra = 0;
        // Fills the extras in order from index `extra`; bytes past the 16th are dropped.
        const auto takeExtra = [&](size_t from, size_t count) {
            for (size_t i = 0; i < count; ++i) {
                if (extra < kRunwayExtraBytes696) r.extra[extra++] = s[from + i];
            }
        };
        if (r.pictureFlags & 8) {
            if (at + n + 8 + picsExtra > end) {
                return GenResult::Data(PastPart(*info, "runways"));
            }
            r.picture[0] = U32(e + n);
            r.picture[1] = U32(e + n + 4);
            takeExtra(at + n + 8, picsExtra);
            n += 8 + picsExtra;
        }
        if (r.pictureFlags & 16) {
            if (at + n + 4 > end) {
                return GenResult::Data(PastPart(*info, "runways"));
            }
            // The four flag-16 bytes always land at index picsExtra, even without picture words:
            // with picsExtra 6 they fill extras 6-9, and extras 0-5 keep their defaults.
            extra = picsExtra;
            takeExtra(at + n, 4);
            n += 4;
        }
        // Catches a fixed length (section 1 value 1) longer than the part holds.
        if (at + n > end) {
            return GenResult::Data(PastPart(*info, "runways"));
        }
        info->runways.push_back(r);
        at += n;
    }
    return GenResult::Ok();
}

GenResult ReadFrequencies(const uint8_t* s, AirportInfo696* info) {
    size_t at = 0;
    size_t end = 0;
    if (!Part(*info, kPartFrequencies696, &at, &end)) return GenResult::Ok();
    for (bool more = true; more && info->frequencies.size() < kMaxFrequencies696;) {
        if (at + 4 > end) {
            return GenResult::Data(PastPart(*info, "frequencies"));
        }
        FrequencyEntry696 f;
        // Bits 0-11 are the value, 12-14 the flag bits and 15 the "more" bit: 0x9ABC gives value
        // 0xABC, flagBits 1 and another entry following.
        const uint32_t word = U16(s + at);
        f.value = word & 0xFFF;
        f.flagBits = (word >> 12) & 7;
        more = (word & 0x8000) != 0;
        f.type = s[at + 2];
        f.further = s[at + 3];
        at += 4;
        if (f.type & 0x80) {
            size_t size = 0;
            if (!RemarksBlobSize696(s, at, end, &size)) {
                return GenResult::Data(PastPart(*info, "frequency remarks"));
            }
            // The stored blob gets a leading count byte, matching the form of
            // FrequencySlot696::blob.
            f.remarks.reserve(size + 1);
            f.remarks.push_back(static_cast<uint8_t>(size));
            f.remarks.insert(f.remarks.end(), s + at, s + at + size);
            at += size;
        }
        info->frequencies.push_back(std::move(f));
    }
    return GenResult::Ok();
}

// Entries of a local table chained by a "more" bit, at most `limit`.
GenResult ReadChain(const uint8_t* s, const AirportInfo696& info, int part, size_t (*sizeOf)(const uint8_t*),
                    bool (*more)(const uint8_t*), size_t limit, const char* tooMany, size_t minSize,
                    std::vector<std::vector<uint8_t>>* out) {
    size_t at = 0;
    size_t end = 0;
    if (!Part(info, part, &at, &end)) return GenResult::Ok();
    // An empty part gives no entries; otherwise entries are read until one whose "more" test is
    // false.
    for (bool next = at < end; next;) {
        // The limit is checked before each entry, so a chain of exactly `limit` entries whose last
        // one ends it is accepted.
        if (out->size() >= limit) {
            return GenResult::Data(tooMany);
        }
        // minSize is checked first, so a sizeOf that reads into the entry (the ILS form reads byte
        // 11) stays inside the part.
        if (at + minSize > end || at + sizeOf(s + at) > end) {
            return GenResult::Data(PastPart(info, "local waypoints"));
        }
        const size_t n = sizeOf(s + at);
        out->emplace_back(s + at, s + at + n);
        next = more(s + at);
        at += n;
    }
    return GenResult::Ok();
}

}  // namespace

bool AirportInfoOffset696(const uint8_t record[29], uint32_t* offset) {
    // The offset has 23 bits: bits 1-7 of byte 19 on top, then byte 24, then byte 23. Bytes 0x06,
    // 0x12, 0x34 give 0x031234.
    if ((record[11] & 0x80) == 0) return false;
    *offset = ((record[19] >> 1) & 0x7Fu) << 16 | record[24] << 8 | record[23];
    return true;
}

// A flags byte, then optional parts: bit 0 adds 3 bytes, bit 2 adds 2, bit 1 adds 2, bit 3 adds 3,
// and bit 4 adds a count byte plus that many text bytes. Flags 0x11 with count 5 give 1 + 3 + 1 +
// 5 = 10.
bool RemarksBlobSize696(const uint8_t* d, size_t at, size_t end, size_t* size) {
    if (at >= end) return false;
    const uint8_t f = d[at];
    size_t n = 1;
    if (f & 1) n += 3;
    if (f & 4) n += 2;
    if (f & 2) n += 2;
    if (f & 8) n += 3;
    if (f & 16) {
        // Makes sure the count byte itself lies before `end` before it is read.
        if (at + n >= end) return false;
        n += 1 + d[at + n];
    }
    if (at + n > end) return false;
    *size = n;
    return true;
}

GenResult DecodeAirportInfo696(const uint8_t record[29], const uint8_t* section, size_t sectionSize,
                               const InfoLayout696& layout, AirportInfo696* info) {
    *info = AirportInfo696{};
    // Without a block, bytes 23 and 24 hold the length in hundreds of feet and the surface: 45
    // gives a 4500-foot runway.
    if (!AirportInfoOffset696(record, &info->offset)) {
        RunwaySlot696 r;
        r.length = record[23] * 100u;
        r.surface = record[24];
        std::memcpy(r.extra, kRunwayExtraDefaults696, sizeof r.extra);
        info->runways.push_back(r);
        return GenResult::Ok();
    }
    // DecodeAirportApproaches696 reads nothing unless this is set.
    info->hasBlock = true;
    // The part table must come first, because both readers find their parts through it.
    if (GenResult r = ReadParts(section, sectionSize, info); !r) return r;
    if (GenResult r = ReadRunways(section, layout, info); !r) return r;
    return ReadFrequencies(section, info);
}

GenResult DecodeAirportApproaches696(const uint8_t* s, size_t sectionSize, const InfoLayout696& layout,
                                     AirportInfo696* info) {
    (void)sectionSize;   // every part was bounded by the section when the block was read
    // Local tables are read only when the approaches part is present.
    if (!info->hasBlock || (info->mask & (1u << kPartApproaches696)) == 0) return GenResult::Ok();
    std::vector<std::vector<uint8_t>> ints;
    std::vector<std::vector<uint8_t>> ndbs;
    // Intersections are 9-byte entries that continue while bit 0 of byte 5 is set; NDBs are
    // 11-byte entries that continue on bit 7 of byte 9; ILS records are 22 bytes when byte 11 bit
    // 1 is set (else 15) and continue on byte 11 bit 2.
    GenResult r = ReadChain(
        s, *info, kPartLocalInts696, [](const uint8_t*) { return kLocalIntersectionBytes696; },
        [](const uint8_t* e) { return (e[5] & 1) != 0; }, kMaxLocalIntersections696, "too many local INTs",
        kLocalIntersectionBytes696, &ints);
    if (r) {
        r = ReadChain(
            s, *info, kPartLocalNdbs696, [](const uint8_t*) { return kLocalNdbBytes696; },
            [](const uint8_t* e) { return (e[9] & 0x80) != 0; }, kMaxLocalNdbs696, "too many local NDBs",
            kLocalNdbBytes696, &ndbs);
    }
    if (r) {
        r = ReadChain(
            s, *info, kPartIls696, [](const uint8_t* e) { return (e[11] & 2) ? kIlsLongBytes696 : kIlsBytes696; },
            [](const uint8_t* e) { return (e[11] & 4) != 0; }, kMaxIls696, "too many local ILS info records", 12,
            &info->ils);
    }
    if (!r) return r;
    for (const auto& e : ints) info->localIntersections.insert(info->localIntersections.end(), e.begin(), e.end());
    for (const auto& e : ndbs) info->localNdbs.insert(info->localNdbs.end(), e.begin(), e.end());
    // Built only after all inserts, because growing the vectors later would leave these pointers
    // dangling.
    const LocalTables696 tables{info->localIntersections.data(), info->LocalIntersectionCount(),
                                info->localNdbs.data(), info->LocalNdbCount()};

    size_t at = 0;
    size_t end = 0;
    // Its result is not needed, because mask bit 6 was checked above.
    Part(*info, kPartApproaches696, &at, &end);
    // The fixed part is at least 5 bytes: type byte, id index word, navaid kind byte and low
    // reference byte.
    const size_t fixed = std::max<size_t>(5, layout.approachFixedLength);
    while (at < end && info->approaches.size() < kMaxApproaches696) {
        const int number = static_cast<int>(info->approaches.size());
        if (at + fixed > end) {
            return GenResult::Data(PastPart(*info, "approaches"));
        }
        ApproachEntry696 a;
        const uint8_t* e = s + at;
        a.type = (e[0] >> 1) & 0x1F;
        a.idIndex = U16(e + 1);
        a.navaidKind = e[3] & 15;
        a.navaidReference = e[4];
        size_t n = fixed;
        // Navaid kinds below 7 carry the reference's high byte right after the fixed part.
        if (a.navaidKind < 7) {
            if (at + n >= end) {
                return GenResult::Data(PastPart(*info, "approaches"));
            }
            a.navaidReference |= static_cast<uint32_t>(e[n]) << 8;
            ++n;
        }
        // Kind 7 references a local NDB and kind 8 an ILS record by index; the record is copied
        // into the approach.
        if (a.navaidKind == 7 || a.navaidKind == 8) {
            const bool ils = a.navaidKind == 8;
            const size_t count = ils ? info->ils.size() : info->LocalNdbCount();
            if (a.navaidReference >= count) {
                return GenResult::Data(StringFormatC("approach %d of the block at %x: %s %u not in its table", number,
                                                     info->offset, ils ? "ILS" : "local NDB", a.navaidReference));
            }
            if (ils) {
                const std::vector<uint8_t>& r = info->ils[a.navaidReference];
                std::memcpy(a.navaidData, r.data(), r.size());
            } else {
                std::memcpy(a.navaidData, &info->localNdbs[a.navaidReference * kLocalNdbBytes696], kLocalNdbBytes696);
            }
        }
        size_t after = 0;
        // Segments start after the fixed part, and `after` is where the next approach begins.
        if (GenResult r = DecodeApproachGroups696(s, at + n, end, layout.groupExtraBytes, number, tables, a, &after);
            !r) {
            return r;
        }
        // Each approach that kept other than two waypoints gets a note in the listing.
        if (a.waypointCount != 2) info->notes.push_back(StringFormatC("** Approach with %d wpts **", a.waypointCount));
        info->approaches.push_back(a);
        at = after;
    }
    return GenResult::Ok();
}

// Section 1 values 1, 3, 19 and 27.
InfoLayout696 InfoLayoutOf696(const SourceImage696& source) {
    InfoLayout696 l;
    l.runwayFixedLength = source.StaticValue(1);
    l.pictureLength = source.StaticValue(3);
    l.approachFixedLength = source.StaticValue(19);
    l.groupExtraBytes = source.StaticValue(27);
    return l;
}
