/*
 * Turns the restriction text of a frequency line into the remarks form, using the shared encoder
 * with quoted text and empty forms allowed. It also builds the frequency's flags word from that
 * form, and writes or compares the form as a RESTR chain of 8-byte pieces.
 */
#include "gen696/Restriction696.h"

#include <algorithm>
#include <cstring>

#include "gen/api/Batch.h"
#include "gen/api/Database.h"
#include "gen/api/RecordCoding.h"

namespace {

constexpr uint32_t kTx = 1u << 21;
constexpr uint32_t kRx = 1u << 22;
constexpr int32_t kThirdDecimal = 1 << 5;

}  // namespace

GenResult ParseRestriction696(const std::string& text, Restriction696* out) {
    if (text.compare(0, 2, "R:") != 0) {
        return GenResult::Data("restriction text without \"R:\"");
    }
    size_t at = 2;
    uint32_t bits = 0;
    // The RX/TX prefix is optional; when neither is present, `at` stays after "R:".
    if (text.compare(at, 2, "RX") == 0) bits = kRx;
    if (text.compare(at, 2, "TX") == 0) bits = kTx;
    if (bits != 0) at += 2;
    while (at < text.size() && text[at] == ' ') ++at;

    RestrictionTextRules rules;
    rules.unk20Keyword = false;
    rules.quotedText = true;
    rules.emptyForm = true;
    Restriction696 r;
    // "R:" is put back because the encoder takes the text with it, minus the direction.
    const GenResult result = EncodeRestrictionText("R:" + text.substr(at), &r.form, rules);
    if (!result.ok()) {
        return result;
    }
    // F bits 0-4 land in bits 16-20. Example: F = 5 with TX gives 0x200000 | 0x050000 = 0x250000.
    r.flagBits = bits | static_cast<uint32_t>(r.form[1] & 0x1F) << 16;
    *out = std::move(r);
    return GenResult::Ok();
}

int32_t FrequencyFlags696(int32_t f431, uint32_t flagBits, bool thirdDecimalMark) {
    const uint32_t low = f431 == -1 ? 0 : static_cast<uint32_t>(f431) & 0xFFFF;
    const uint32_t v = (low & ~static_cast<uint32_t>(kThirdDecimal)) | (thirdDecimalMark ? kThirdDecimal : 0) |
                       (flagBits & 0xFF0000);
    return static_cast<int32_t>(v);
}

void StoreRestriction696(const Restriction696& r, int32_t* next, FreqRecord* rec) {
    rec->frsno = StoreRestrictionChain(next, r.form);
}

bool SameRestrictionChain696(int32_t first, const std::vector<uint8_t>& form) {
    // Each RESTR record holds 8 bytes. Example: a 13-byte form takes 2 records, and the second
    // ends in 3 zero bytes.
    const size_t records = (form.size() + 7) / 8;
    BatchUseFile<RestrRecord>();
    dbif_index<RestrRecord>("rcsno");
    int32_t serial = first;
    for (size_t i = 0; i < records; ++i) {
        RestrRecord buf{};
        buf.rcsno = serial;
        // A serial of 0 ends the chain, and a found record with another serial counts as a break,
        // so either ends the match early.
        if (serial == 0 || !dbif_find(buf) || buf.rcsno != serial) return false;
        uint8_t expected[sizeof buf.rcres] = {};
        std::memcpy(expected, form.data() + i * 8, std::min<size_t>(8, form.size() - i * 8));
        if (std::memcmp(expected, buf.rcres, sizeof expected) != 0) return false;
        serial = buf.rcnxt;
    }
    // The chain must end exactly where the form does; an extra record makes it differ.
    return serial == 0;
}
