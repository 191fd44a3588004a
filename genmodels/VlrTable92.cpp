/*
 * Writes and reads the airport entries of the 92/190 runway and communication table.
 * EncodeVlrEntry92 packs each runway into a 3- to 8-byte item whose rsl byte carries the
 * diagram-follows and more-follows flags, appends the communication items and enforces the count
 * and byte limits. DecodeVlrEntry92 follows the same flags back and checks every read against the
 * table length. RunwayOfItem92 stores the diagram word in rpic with rflags -1, and
 * RunwayDiagramWord92 returns such a word unchanged, so a decoded runway re-encodes to the same
 * word.
 */
#include "genmodels/VlrTable92.h"

#include "common/CLocale.h"
#include "gen/api/CreateIsam.h"
#include "gen/api/ImageFile.h"

namespace {

constexpr uint8_t kMoreFollows = 0x80;
constexpr uint8_t kDiagramFollows = 0x40;
// Keeps rsl bits 0-2 and 4-5, leaving bits 6-7 free for the item flags.
constexpr uint32_t kStoredSurface = 0x37;
constexpr uint32_t kLongDesignator = 0x80;

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

uint32_t RunwayDiagramWord92(const DetailRunway& r) {
    // rflags -1 marks rpic as a word already in stored form, as RunwayOfItem92 produces it.
    if (r.rflags == -1 || (r.rpicst == 0 && r.rpic == 0)) return static_cast<uint32_t>(r.rpic);
    const auto flags = static_cast<uint32_t>(r.rflags);
    const auto start = static_cast<uint32_t>(r.rpicst);
    const auto pic = static_cast<uint32_t>(r.rpic);
    // The four fields occupy separate bits, so the sums act as ORs; e.g. rflags 1, rpicst 0x400,
    // rpic 2 give 0x800000 + 0x200000 + 0x40 = 0xA00040.
    uint32_t word = ((flags & 255) << 23) + ((start & 0x7FF) << 11) + ((pic * 32) & 0x7FF) + ((start >> 11) & 31);
    // Bit 22 is always clear at this point, so this sets it whenever bit 21 is set: 0xA00040
    // becomes 0xE00040.
    if (word & (1u << 21)) word += 1u << 22;
    return word;
}

DetailRunway RunwayOfItem92(const VlrRunway92& item) {
    DetailRunway w;
    w.rlen = static_cast<int32_t>(item.length) * 100;
    w.rsl = static_cast<int32_t>(item.rsl & 0x7F);
    w.rw = static_cast<int32_t>(item.rw);
    w.rflags = -1;
    w.rpic = static_cast<int32_t>(item.diagram);
    return w;
}

bool NeedsVlrEntry92(const std::vector<DetailRunway>& runways, const std::vector<DetailFrequency>& frequencies) {
    // Only the first runway's designator is looked at.
    return !frequencies.empty() || (!runways.empty() && runways.front().rw != 0);
}

GenResult EncodeVlrEntry92(int32_t asno, const std::vector<DetailRunway>& runways,
                           const std::vector<DetailFrequency>& frequencies, std::vector<uint8_t>* entry) {
    entry->clear();
    const std::vector<DetailRunway>& list = RunwaysOrPlaceholder(runways);
    // Checked before any byte is written, so a refused airport leaves the entry empty.
    if (list.size() > kMaxDetailRunways || frequencies.size() > kMaxDetailFrequencies) {
        return GenResult::Data(StringFormatC("APT=0x%x: %zu runways and %zu frequencies (limit %u each)",
                                             static_cast<unsigned>(asno), list.size(), frequencies.size(),
                                             kMaxDetailRunways));
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const DetailRunway& r = list[i];
        const uint32_t diagram = RunwayDiagramWord92(r);
        const auto rw = static_cast<uint32_t>(r.rw);
        // Hundreds of feet, truncated: 7875 ft stores 78.
        entry->push_back(static_cast<uint8_t>(r.rlen / 100));
        entry->push_back(static_cast<uint8_t>((static_cast<uint32_t>(r.rsl) & kStoredSurface) |
                                              (diagram ? kDiagramFollows : 0) | (i + 1 < list.size() ? kMoreFollows : 0)));
        entry->push_back(static_cast<uint8_t>(rw));
        // Bit 7 of the low byte tells the decoder that a high byte follows.
        if (rw & kLongDesignator) entry->push_back(static_cast<uint8_t>(rw >> 8));
        // Written only when nonzero, matching the diagram flag set above.
        if (diagram) PutU32(*entry, diagram);
    }
    if (GenResult r = AppendFrequencyItems(frequencies, asno, entry); !r) return r;
    if (entry->size() > kMaxVlrEntry92) {
        return GenResult::Data(StringFormatC("APT=0x%x: code_rwcom b=%zu is too big (limit %u bytes)",
                                             static_cast<unsigned>(asno), entry->size(), kMaxVlrEntry92));
    }
    return GenResult::Ok();
}

GenResult DecodeVlrEntry92(const uint8_t* table, uint32_t length, uint32_t offset, bool runways, bool frequencies,
                           VlrEntry92* out) {
    out->runways.clear();
    out->frequencies.clear();
    if (offset > length) return GenResult::Data(StringFormatC("VLR offset %x lies past the table", offset));
    uint32_t at = offset;
    // Testing at <= length first keeps length - at from wrapping.
    auto left = [&](uint32_t n) { return at <= length && n <= length - at; };
    bool more = runways;
    while (more) {
        // Checked before each item is read, so one item beyond the limit is refused.
        if (out->runways.size() >= kMaxDetailRunways) {
            return GenResult::Data(StringFormatC("a runway list goes on beyond %u runways", kMaxDetailRunways));
        }
        if (!left(3)) return GenResult::Data("a runway list runs past the VLR table");
        VlrRunway92 w;
        w.length = table[at];
        // Kept with its flag bits, which RunwayOfItem92 masks off and RunwayItemLength reads.
        w.rsl = table[at + 1];
        w.rw = table[at + 2];
        at += 3;
        if (w.rw & kLongDesignator) {
            if (!left(1)) return GenResult::Data("a runway list runs past the VLR table");
            w.rw |= static_cast<uint32_t>(table[at++]) << 8;
        }
        if (w.rsl & kDiagramFollows) {
            if (!left(4)) return GenResult::Data("a runway list runs past the VLR table");
            w.diagram = GetU32(table + at);
            at += 4;
        }
        more = (w.rsl & kMoreFollows) != 0;
        out->runways.push_back(w);
    }
    if (frequencies) {
        if (GenResult r = ReadFrequencyItems(table, length, &at, &out->frequencies); !r) return r;
    }
    out->length = at - offset;
    return GenResult::Ok();
}
