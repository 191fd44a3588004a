/*
 * Encodes an airport's detail entry for an image: a flag byte, its runways, its frequencies and,
 * for families with approaches, tables of local waypoints followed by the approach list. Each part
 * is written into an EntryBuilder, which collects bytes in a per-thread buffer that is reused from
 * airport to airport and copied out only on success. BuildAirportDetail decides whether an airport
 * needs an entry at all; when it does not, it gives only a summary of the main runway. The flag
 * byte is written as 0 first and patched last, because adding the approaches still sets bits in
 * it. LocalDifference and PackLocalIdent give the coordinate and ident coding that the
 * local-waypoint tables use.
 */
#include "gen/image/AirportDetail.h"

#include <algorithm>
#include <cstring>

#include "common/CLocale.h"
#include "dblib/dfFREQ3.h"
#include "dblib/dfRWY3.h"
#include "gen/image/FieldCoding.h"

namespace {

// A table A entry holds a 16-bit longitude and a 16-bit latitude difference, then a 5-character
// ident in 30 bits; a table B entry holds 11-bit differences, a 3-character ident in 18 bits, and
// a 15-bit frequency.
constexpr size_t kTableAEntry = 8;
constexpr size_t kTableBEntry = 7;
// These kinds are the high nibble of a waypoint slot's kind; the byte written for a slot adds the
// slot number plus 1 in the low nibble.
constexpr uint32_t kKindInt = 0x20;
constexpr uint32_t kKindNdb = 0x40;
constexpr uint32_t kKindVor = 0x60;
constexpr uint32_t kKindRunway = 0xA0;
constexpr uint32_t kKindLocalA = 0xC0;
constexpr uint32_t kKindLocalB = 0xE0;
// Room an entry is given at once: most airports' runways and frequencies fit it.
constexpr size_t kEntryReserve = 64;

// Entry flag bits.
constexpr uint8_t kHasRunways = 0x01;
constexpr uint8_t kHasFrequencies = 0x02;
constexpr uint8_t kHasTableA = 0x04;
constexpr uint8_t kHasTableB = 0x08;
constexpr uint8_t kHasApproaches = 0x10;

// The bytes of an entry or of frequency items, written through Put into the thread's room (which
// only grows) and handed over by CopyTo.
class EntryBuilder {
public:
    // Every builder on a thread writes into the same room starting at byte 0, so one builder's
    // bytes must be copied out before another starts writing.
    EntryBuilder(int32_t asno, const Ident7& ident)
        : asno_(asno), ident_(ident), room_(Room()), data_(room_.data()), end_(data_ + room_.size()) {}
    // Copying is deleted because the builder holds a reference to the room and raw pointers into
    // it.
    EntryBuilder(const EntryBuilder&) = delete;
    EntryBuilder& operator=(const EntryBuilder&) = delete;

    // The next n bytes, for the caller to write.
    uint8_t* Put(size_t n) {
        // The returned pointer is valid only until the next Put, since Grow may reallocate the
        // room.
        if (static_cast<size_t>(end_ - data_) < size_ + n) Grow(size_ + n);
        uint8_t* p = data_ + size_;
        size_ += n;
        return p;
    }
    void Byte(uint32_t v) { *Put(1) = static_cast<uint8_t>(v); }
    // Multi-byte values are written little-endian, low byte first.
    void U16(uint32_t v) {
        Byte(v);
        Byte(v >> 8);
    }
    void U32(uint32_t v) {
        U16(v);
        U16(v >> 16);
    }
    void Append(const uint8_t* p, size_t n) {
        if (n > 0) std::memcpy(Put(n), p, n);
    }
    size_t Size() const { return size_; }
    uint8_t& At(size_t i) { return data_[i]; }
    // Appends the bytes written to `out`.
    void CopyTo(std::vector<uint8_t>& out) const { out.insert(out.end(), data_, data_ + size_); }

    // The airport as messages name it: its ident, or its serial when it has none.
    std::string Airport() const {
        const std::string ident = TrimmedIdent(ident_);
        // For example, serial 26 with no ident gives "APT=0x1a".
        return ident.empty() ? StringFormatC("APT=0x%x", static_cast<unsigned>(asno_)) : "APT \"" + ident + "\"";
    }
    GenResult Error(const char* what, size_t count, size_t limit) const {
        return GenResult::Data(StringFormatC("%s: %zu %s (limit %zu)", Airport().c_str(), count, what, limit));
    }

private:
    static std::vector<uint8_t>& Room() {
        // The room starts at kEntryReserve bytes and never shrinks; size_ tells how much of it the
        // current builder has written.
        static thread_local std::vector<uint8_t> room(kEntryReserve);
        return room;
    }
    [[gnu::noinline]] void Grow(size_t least) {
        // The room at least doubles, so for example a 64-byte room that needs 70 bytes grows to
        // 128.
        room_.resize(std::max(least, 2 * room_.size()));
        data_ = room_.data();
        end_ = data_ + room_.size();
    }

    int32_t asno_;
    Ident7 ident_;
    std::vector<uint8_t>& room_;
    uint8_t* data_;
    uint8_t* end_;
    size_t size_ = 0;  // bytes written; those behind are room
};

// `runways`: the airport's runways, or the placeholder when it has none.
bool NeedsEntry(const AirportDetailInput& in, const std::vector<DetailRunway>& runways, bool approaches) {
    if (in.brief) return false;
    if (!in.frequencies.empty()) return true;
    if (approaches && !in.approaches.empty()) return true;
    if (!runways.empty() && runways.front().rw != 0) return true;
    return in.afuel > 31;
}

// Writes 5 bytes per runway, plus 1 when rw has bit 0x80 and plus 6 for a picture. For example,
// rlen 11901 gives 119 and rwidth 150 gives 30. When rflags is -1, the fifth byte is the top byte
// of rpic and no picture is written.
void AddRunways(const std::vector<DetailRunway>& runways, EntryBuilder& b) {
    for (size_t i = 0; i < runways.size(); ++i) {
        const DetailRunway& r = runways[i];
        const bool noFlags = r.rflags == -1;
        const bool picture = !noFlags && (r.rsl & 0x40) != 0;
        // Bit 0x80 of the second byte marks that another runway follows, so it is clear only on
        // the last one.
        const bool more = i + 1 < runways.size();
        const bool wide = (r.rw & 0x80) != 0;
        uint8_t* p = b.Put(5 + (wide ? 1 : 0) + (picture ? 6 : 0));
        *p++ = static_cast<uint8_t>(r.rlen / 100);
        *p++ = static_cast<uint8_t>((static_cast<uint32_t>(r.rsl) & 0x3F) | (picture ? 0x40 : 0) | (more ? 0x80 : 0));
        *p++ = static_cast<uint8_t>(r.rwidth / 5);
        *p++ = static_cast<uint8_t>(r.rw);
        *p++ = static_cast<uint8_t>(noFlags ? static_cast<uint32_t>(r.rpic) >> 24 : static_cast<uint32_t>(r.rflags));
        if (wide) *p++ = static_cast<uint8_t>(static_cast<uint32_t>(r.rw) >> 8);
        if (picture) {
            const auto rpicst = static_cast<uint32_t>(r.rpicst);
            const auto rpic = static_cast<uint32_t>(r.rpic);
            const uint8_t bytes[6] = {static_cast<uint8_t>(rpicst), static_cast<uint8_t>(rpicst >> 8),
                                      static_cast<uint8_t>(rpic),   static_cast<uint8_t>(rpic >> 8),
                                      static_cast<uint8_t>(rpic >> 16), static_cast<uint8_t>(rpic >> 24)};
            std::memcpy(p, bytes, sizeof bytes);
        }
    }
}

// Writes 3 bytes per frequency: the 12-bit code is split into the low 8 bits and a nibble, with
// flags bits 12-14 in bits 4-6 and 0x80 marking that more follow. Bit 0x40 of ftype is replaced by
// a restricted mark, and the restriction's bytes follow the item without their length byte.
GenResult AddFrequencies(const std::vector<DetailFrequency>& freqs, EntryBuilder& b) {
    for (size_t i = 0; i < freqs.size(); ++i) {
        const DetailFrequency& f = freqs[i];
        if (!AirportFrequencyFits(f.freq)) {
            return GenResult::Data(StringFormatC("%s: frequency %d does not fit its 12-bit code (%s)",
                                                 b.Airport().c_str(), f.freq, AirportFrequencyRange().c_str()));
        }
        const int32_t code = f.freq - kFrequencyBase;
        const bool restricted = !f.restriction.empty();
        // A restriction starts with its length L, so it must hold at least L + 1 bytes; for
        // example {3, a, b, c} passes and adds 3 bytes.
        if (restricted && f.restriction.size() < static_cast<size_t>(f.restriction[0]) + 1) {
            return GenResult::Data(StringFormatC("%s: restriction of %zu bytes shorter than its length %u",
                                                 b.Airport().c_str(), f.restriction.size(), f.restriction[0] + 1u));
        }
        const bool more = i + 1 < freqs.size();
        const size_t extra = restricted ? f.restriction[0] : 0;
        uint8_t* p = b.Put(3 + extra);
        p[0] = static_cast<uint8_t>(code);
        p[1] = static_cast<uint8_t>(((static_cast<uint32_t>(code) >> 8) & 0x0F) |
                                    ((static_cast<uint32_t>(f.flags) >> 12) & 7) << 4 | (more ? 0x80 : 0));
        p[2] = static_cast<uint8_t>((static_cast<uint32_t>(f.ftype) & ~0x40u) | (restricted ? 0x40 : 0));
        if (extra > 0) std::memcpy(p + 3, f.restriction.data() + 1, extra);
    }
    return GenResult::Ok();
}

// Position of the entry in the table, added when new; -1 when the table is full.
int FindOrAdd(std::vector<std::vector<uint8_t>>& table, const std::vector<uint8_t>& entry, size_t limit) {
    for (size_t i = 0; i < table.size(); ++i) {
        if (table[i] == entry) return static_cast<int>(i);
    }
    if (table.size() >= limit) return -1;
    table.push_back(entry);
    return static_cast<int>(table.size() - 1);
}

GenResult LocalEntry(const AirportDetailInput& in, const ApproachWaypoint& w, const EntryBuilder& b,
                     std::vector<uint8_t>* entry) {
    // Differences are in units of 2048; table A accepts -0x8000 to 0x7FFF, and table B accepts
    // -0x400 to 0x3FF, the range of 11 signed bits.
    const int32_t dLat = LocalDifference(in.lat, w.local.lat);
    const int32_t dLon = LocalDifference(in.lon, w.local.lon);
    const bool tableA = (w.kind & 0xF0) == kKindLocalA;
    const int32_t limit = tableA ? 0x8000 : 0x400;
    if (dLat < -limit || dLat >= limit || dLon < -limit || dLon >= limit) {
        return GenResult::Data(StringFormatC("%s: local waypoint %s lies too far from the airport", b.Airport().c_str(),
                                             w.local.ident.c_str()));
    }
    // The unsigned copies keep the two's-complement bits, so a negative difference is stored
    // truncated to the field's width.
    const auto la = static_cast<uint32_t>(dLat);
    const auto lo = static_cast<uint32_t>(dLon);
    if (tableA) {
        entry->assign(kTableAEntry, 0);
        (*entry)[0] = static_cast<uint8_t>(lo);
        (*entry)[1] = static_cast<uint8_t>(lo >> 8);
        (*entry)[2] = static_cast<uint8_t>(la);
        (*entry)[3] = static_cast<uint8_t>(la >> 8);
        PackLocalIdent(w.local.ident, 5, entry->data() + 4, 4);
    } else {
        entry->assign(kTableBEntry, 0);
        (*entry)[0] = static_cast<uint8_t>(lo);
        (*entry)[1] = static_cast<uint8_t>(((lo >> 8) & 7) | (la & 0x1F) << 3);
        (*entry)[2] = static_cast<uint8_t>((la >> 5) & 0x3F);
        PackLocalIdent(w.local.ident, 3, entry->data() + 2, 3);
        (*entry)[5] = static_cast<uint8_t>(w.local.freq);
        (*entry)[6] = static_cast<uint8_t>((static_cast<uint32_t>(w.local.freq) >> 8) & 0x7F);
    }
    return GenResult::Ok();
}

// Works in three passes: it places the approaches by sequence number, builds local-waypoint tables
// A and B without duplicates, then writes the tables followed by the approach list, whose local
// slots refer to positions in those tables.
GenResult AddApproaches(const AirportDetailInput& in, EntryBuilder& b, uint8_t* flags) {
    // Place the approaches by sequence number.
    const DetailApproach* bySequence[kMaxApproachSequence + 1] = {};
    uint32_t placed = 0;
    for (const DetailApproach& a : in.approaches) {
        if (a.sequence < 0 || a.sequence > static_cast<int32_t>(kMaxApproachSequence)) {
            return GenResult::Data(StringFormatC("%s: approach sequence number %d outside 0-%u", b.Airport().c_str(),
                                                 a.sequence, kMaxApproachSequence));
        }
        // A repeated sequence number replaces the earlier approach but is counted once, so placed
        // can fall below approachCount and trigger the error below.
        if (!bySequence[a.sequence]) ++placed;
        bySequence[a.sequence] = &a;
    }
    if (placed < in.approachCount) {
        return GenResult::Data(StringFormatC("APT=0x%x: only %d approaches out of %d", static_cast<unsigned>(in.asno),
                                             static_cast<int>(placed), static_cast<int>(in.approachCount)));
    }

    // Local waypoints into tables A and B without duplicates.
    std::vector<std::vector<uint8_t>> tableA;
    std::vector<std::vector<uint8_t>> tableB;
    int localPosition[kMaxApproachSequence + 1][kMaxApproachSlots] = {};
    for (uint32_t s = 0; s <= kMaxApproachSequence; ++s) {
        const DetailApproach* a = bySequence[s];
        if (!a) continue;
        uint32_t used = 0;
        for (uint32_t slot = 0; slot < kMaxApproachSlots; ++slot) {
            const ApproachWaypoint& w = a->slots[slot];
            // A kind of 0 marks an empty slot; it counts neither as used nor for output.
            if (w.kind == 0) continue;
            ++used;
            const uint32_t kind = w.kind & 0xF0;
            if (kind != kKindLocalA && kind != kKindLocalB) continue;
            std::vector<uint8_t> entry;
            if (GenResult r = LocalEntry(in, w, b, &entry); !r) return r;
            const bool isA = kind == kKindLocalA;
            const int position = FindOrAdd(isA ? tableA : tableB, entry, isA ? kMaxLocalTableA : kMaxLocalTableB);
            if (position < 0) {
                return b.Error(isA ? "local waypoints in table A" : "local waypoints in table B",
                               (isA ? tableA : tableB).size() + 1, isA ? kMaxLocalTableA : kMaxLocalTableB);
            }
            localPosition[s][slot] = position;
        }
        // Every slot with a nonzero kind is counted as used, so the error reports an approach with
        // fewer filled slots than its waypointCount.
        if (used < a->waypointCount) {
            return GenResult::Data(StringFormatC("APT=0x%x Approach %d: only %d wpts found out of %d",
                                                 static_cast<unsigned>(in.asno), static_cast<int>(s),
                                                 static_cast<int>(used), static_cast<int>(a->waypointCount)));
        }
    }
    for (size_t i = 0; i < tableA.size(); ++i) {
        // The "more follows" bits are set only after deduplication, because only then is the last
        // entry known; setting them earlier would also make equal entries compare as different.
        if (i + 1 < tableA.size()) tableA[i][4] |= 1;
        b.Append(tableA[i].data(), tableA[i].size());
    }
    for (size_t i = 0; i < tableB.size(); ++i) {
        if (i + 1 < tableB.size()) tableB[i][6] |= 0x80;
        b.Append(tableB[i].data(), tableB[i].size());
    }
    if (!tableA.empty()) *flags |= kHasTableA;
    if (!tableB.empty()) *flags |= kHasTableB;

    // The approach list.
    uint32_t remaining = placed;
    for (uint32_t s = 0; s <= kMaxApproachSequence; ++s) {
        const DetailApproach* a = bySequence[s];
        if (!a) continue;
        --remaining;
        if (a->idIndex > 0xFFFF) return b.Error("is an approach ID index too big for its field", a->idIndex, 0xFFFF);
        b.Byte((a->type & 0xFE) | (remaining > 0 ? 1 : 0));
        b.U16(a->idIndex);
        for (uint32_t slot = 0; slot < kMaxApproachSlots; ++slot) {
            const ApproachWaypoint& w = a->slots[slot];
            if (w.kind == 0) continue;
            const uint32_t kind = w.kind & 0xF0;
            // For example, an NDB in slot 0 gives 0x41 and a runway in slot 3 gives 0xA4.
            b.Byte(kind + slot + 1);
            switch (kind) {
            case kKindInt:
            case kKindNdb:
            case kKindVor:
                if (w.recordNumber > 0xFFFF) return b.Error("is a waypoint record number too big for its field", w.recordNumber, 0xFFFF);
                b.U16(w.recordNumber);
                break;
            case kKindRunway:
                // The runway byte holds the low 8 bits of w.runway, with 0x80 set when the
                // waypoint's kind has bit 0x100.
                b.Byte((static_cast<uint32_t>(w.runway) & 0xFF) | ((w.kind & 0x100) ? 0x80 : 0));
                break;
            case kKindLocalA:
            case kKindLocalB:
                b.Byte(static_cast<uint32_t>(localPosition[s][slot]));
                break;
            default:
                return GenResult::Internal(StringFormatC("Unknown appr wpt type %2x (recno=%d)", kind,
                                                         static_cast<int>(w.recordNumber)));
            }
        }
    }
    if (placed > 0) *flags |= kHasApproaches;
    return GenResult::Ok();
}

}  // namespace

// The values are listed in brace order, so they must follow the order in which DetailRunway
// declares its members.
DetailRunway DetailRunway::From(const dfRWY3& rec) {
    return {rec.rlen, rec.rwidth, rec.rsl, rec.rw, rec.rflags, rec.rpicst, rec.rpic};
}

DetailFrequency DetailFrequency::From(const dfFREQ3& rec, std::vector<uint8_t> restriction) {
    return {rec.ftype, rec.freq, rec.flags, std::move(restriction)};
}

// Writes frequency items alone, without a flag byte; they are appended to out only on success, so
// a failure leaves out unchanged.
GenResult AppendFrequencyItems(const std::vector<DetailFrequency>& frequencies, int32_t asno,
                               std::vector<uint8_t>* out) {
    EntryBuilder b(asno, Ident7());
    GenResult r = AddFrequencies(frequencies, b);
    if (r) b.CopyTo(*out);
    return r;
}

// Finds the longest runway in hundreds of feet, keeping the first when lengths tie. For example,
// rsl 0x12 with rlen 11901 gives 0x12 * 256 + 119 = 4727; an empty list gives 0.
uint32_t MainRunwaySummary(const std::vector<DetailRunway>& runways) {
    const DetailRunway* longest = nullptr;
    for (const DetailRunway& r : runways) {
        if (!longest || r.rlen / 100 > longest->rlen / 100) longest = &r;
    }
    if (!longest) return 0;
    return (static_cast<uint32_t>(longest->rsl) & 0xFF) * 256 + static_cast<uint32_t>(longest->rlen / 100);
}

int32_t LocalDifference(int32_t airport, int32_t waypoint) {
    // Subtracting as unsigned wraps instead of overflowing. When the airport is at or above zero
    // and the waypoint below it, 2048 is added before the shift: airport 1000 and waypoint -1000
    // give 2000, then 4048, then 1 instead of 0.
    uint32_t d = static_cast<uint32_t>(airport) - static_cast<uint32_t>(waypoint);
    if (airport >= 0 && waypoint < 0) d += 2048;
    return static_cast<int32_t>(d) >> 11;
}

// Packs each character into 6 bits, high bit first, filling the area from its last byte towards
// its first. 'A' to 'Z' become 1 to 26, digits become 32 to 41, and everything from the first NUL
// onwards becomes 0. Writing stops after 8 * size bits, and only the bits written are changed.
void PackLocalIdent(const std::string& ident, uint32_t length, uint8_t* area, uint32_t size) {
    bool ended = false;
    uint32_t bit = 0;
    for (uint32_t i = 0; i < length; ++i) {
        const auto c = static_cast<unsigned char>(i < ident.size() ? ident[i] : 0);
        if (c == 0) ended = true;
        uint32_t code = 0;
        if (!ended) code = c >= 'A' ? c - 0x40u : c >= '0' ? c - 16u : c;
        for (int k = 5; k >= 0; --k, ++bit) {
            if (bit >= 8 * size) return;
            uint8_t& byte = area[size - 1 - bit / 8];
            const auto mask = static_cast<uint8_t>(0x80 >> (bit % 8));
            byte = ((code >> k) & 1) ? (byte | mask) : (byte & ~mask);
        }
    }
}

// Resets out, then checks the runway and frequency limits. If no entry is needed it sets just the
// summary; otherwise it builds the entry, and the summary stays 0.
GenResult BuildAirportDetail(const ImageParams& params, const AirportDetailInput& in, AirportDetail* out) {
    out->hasEntry = false;
    out->summary = 0;
    // An airport without runways gets the one shared placeholder runway, so the checks below
    // always see at least one runway.
    const std::vector<DetailRunway>& runways = RunwaysOrPlaceholder(in.runways);
    // The entry is cleared before any check, so every failure leaves out with no entry.
    out->entry.clear();
    EntryBuilder b(in.asno, in.ident);
    if (runways.size() > kMaxDetailRunways) return b.Error("runways", runways.size(), kMaxDetailRunways);
    if (in.frequencies.size() > kMaxDetailFrequencies) {
        return b.Error("frequencies", in.frequencies.size(), kMaxDetailFrequencies);
    }
    if (!NeedsEntry(in, runways, params.approaches)) {
        out->summary = MainRunwaySummary(runways);
        return GenResult::Ok();
    }

    // Every entry gets kHasRunways, because the runway list is never empty here.
    uint8_t flags = kHasRunways | static_cast<uint8_t>(static_cast<uint32_t>(in.afuel) & 0xE0);
    b.Byte(0);
    AddRunways(runways, b);
    if (!in.frequencies.empty()) {
        flags |= kHasFrequencies;
        if (GenResult r = AddFrequencies(in.frequencies, b); !r) return r;
    }
    // A nonzero approachCount with no approaches still goes through AddApproaches, so the
    // shortfall is reported rather than silently skipped.
    if (params.approaches && (!in.approaches.empty() || in.approachCount > 0)) {
        if (GenResult r = AddApproaches(in, b, &flags); !r) return r;
    }
    // The size limit is checked only after every part has been written, since the runways,
    // restrictions and tables all vary in length.
    if (b.Size() > kMaxDetailEntry) {
        return GenResult::Data(StringFormatC("code_rwcom b=%d is too big (limit %u)", static_cast<int>(b.Size()),
                                             kMaxDetailEntry));
    }
    // The flag byte is patched last, because AddApproaches sets the table and approach bits.
    b.At(0) = flags;
    b.CopyTo(out->entry);
    out->hasEntry = true;
    return GenResult::Ok();
}

std::string AirportFrequencyRange() {
    // Gives the text of the range from kFrequencyBase to kFrequencyBase + kMaxFrequencyCode, with
    // two decimals, used in the error that AddFrequencies returns.
    return FrequencyRangeText(kFrequencyBase, kFrequencyBase + kMaxFrequencyCode, 2, "MHz");
}

const std::vector<DetailRunway>& RunwaysOrPlaceholder(const std::vector<DetailRunway>& runways) {
    // The placeholder is a static shared by every call, so the returned reference stays valid for
    // any caller.
    static const std::vector<DetailRunway> placeholder{DetailRunway::Placeholder()};
    return runways.empty() ? placeholder : runways;
}
