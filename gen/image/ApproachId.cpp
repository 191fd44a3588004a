/*
 * Packs, stores and orders five-character approach IDs. Every entry point first cuts the text at
 * its first NUL through Text, so anything after an embedded NUL is ignored. ApproachIdTable keeps
 * its vector sorted under CompareApids, in which digits rank after letters. Insert and Index both
 * binary-search with that same order, so an ID's index is its rank among the distinct IDs. An
 * Insert that places a smaller ID shifts the indices of every ID behind it.
 */
#include "gen/image/ApproachId.h"

#include <algorithm>
#include <cstring>

#include "common/Bits.h"
#include "common/CLocale.h"

namespace {

// strlen stops at the first embedded NUL; the min keeps a NUL-free string whole. Example: "ILS\0X"
// gives "ILS".
std::string Text(const std::string& id) { return id.substr(0, std::min(id.size(), std::strlen(id.c_str()))); }

unsigned char SortByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    // Digits become 0x70-0x79, above 'Z' (0x5A), so "Z1" sorts before "01".
    return (u >= '0' && u <= '9') ? static_cast<unsigned char>(u + 0x40) : u;
}

}  // namespace

void PackApproachId(uint8_t out[4], const std::string& id) {
    const std::string text = Text(id);
    std::memset(out, 0, 4);
    uint8_t bits[4] = {};
    uint32_t at = 0;
    for (size_t i = 0; i < kApproachIdLength; ++i) {
        // Positions past the end of the text code as 0, the same as a blank.
        const uint32_t c = i < text.size() ? static_cast<unsigned char>(text[i]) & 0x7F : 0;
        // Examples: 'A' 0x41 gives 1, 'Z' gives 26, '0' 0x30 gives 32, '9' gives 41, blank gives
        // 0.
        const uint32_t code = c <= 0x20 ? 0 : c < 'A' ? c - 16 : c - 0x40;
        // PutBits returns the next bit position; five 6-bit codes fill bits 0-29, and bits 30-31
        // stay 0.
        at = PutBits(at, 6, bits, code);
    }
    // bits[0] ends up in out[3]; UnpackApproachId reverses the bytes back before reading.
    for (int i = 0; i < 4; ++i) out[i] = bits[3 - i];
}

std::string UnpackApproachId(const uint8_t packed[4]) {
    uint8_t bits[4];
    for (int i = 0; i < 4; ++i) bits[i] = packed[3 - i];
    std::string text;
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t code = GetBits(6 * i, 6, bits);
        // Codes below 32 give letters, 32 and above give code + 16 ('0' for 32), and 0 gives a
        // blank, so the result always has five characters.
        text += code == 0 ? ' ' : code < 32 ? static_cast<char>(code + 0x40) : static_cast<char>(code + 16);
    }
    return text;
}

void StoreApproachId(char (&field)[8], const std::string& id) {
    // Longer text is cut to five characters and shorter text padded with blanks; field bytes 5-7
    // stay NUL from the memset.
    std::string text = Text(id).substr(0, kApproachIdLength);
    text.resize(kApproachIdLength, ' ');
    std::memset(field, 0, sizeof field);
    std::memcpy(field, text.data(), text.size());
}

int CompareApids(const std::string& a, const std::string& b) {
    // The texts up to their first NUL, compared in place.
    const size_t nx = strnlen(a.c_str(), a.size());
    const size_t ny = strnlen(b.c_str(), b.size());
    const size_t n = std::min(nx, ny);
    for (size_t i = 0; i < n; ++i) {
        const unsigned char p = SortByte(a[i]);
        const unsigned char q = SortByte(b[i]);
        if (p != q) return p < q ? -1 : 1;
    }
    // When one text is a prefix of the other, the shorter sorts first.
    return nx == ny ? 0 : (nx < ny ? -1 : 1);
}

void ApproachIdTable::Insert(const std::string& id) {
    const std::string text = Text(id);
    // lower_bound needs ids_ sorted by CompareApids, which holds because Insert is the only way
    // entries are added.
    auto it = std::lower_bound(ids_.begin(), ids_.end(), text,
                               [](const std::string& e, const std::string& v) { return CompareApids(e, v) < 0; });
    if (it != ids_.end() && CompareApids(*it, text) == 0) return;
    ids_.insert(it, text);
}

GenResult ApproachIdTable::Index(const std::string& id, uint32_t* index) const {
    const std::string text = Text(id);
    auto it = std::lower_bound(ids_.begin(), ids_.end(), text,
                               [](const std::string& e, const std::string& v) { return CompareApids(e, v) < 0; });
    if (it == ids_.end() || CompareApids(*it, text) != 0) {
        return GenResult::Internal(StringFormatC("apid string \"%s\" not found", text.c_str()));
    }
    *index = static_cast<uint32_t>(it - ids_.begin());
    return GenResult::Ok();
}

GenResult ApproachIdTable::CheckCount() const {
    if (ids_.size() >= 0xFFFF) {
        return GenResult::Data(StringFormatC("Too many approach IDs: %u (limit 65534)", Count()));
    }
    return GenResult::Ok();
}
