/*
 * Encodes restriction text that starts with "R:" into a field whose first byte is the length and
 * second the flags. After those come optional parts in fixed order: a bearing sector, BELOW then
 * ABOVE heights, a REMOTEVOR ident packed into three bytes, and free text coded by the name coder.
 * Each part found sets its flag and appends bytes, and the cursor moves past it and one following
 * blank. Text without "R:" yields an empty field.
 */
#include "gen/image/FieldCoding.h"

#include <algorithm>
#include <cctype>

#include "common/Bits.h"
#include "common/CLocale.h"

namespace {

constexpr uint8_t kFlagSector = 0x01;
constexpr uint8_t kFlagAbove = 0x02;
constexpr uint8_t kFlagBelow = 0x04;
constexpr uint8_t kFlagRemoteVor = 0x08;
constexpr uint8_t kFlagText = 0x10;
constexpr uint8_t kFlagUnk20 = 0x20;
constexpr uint8_t kFlagFirstBearing8 = 0x40;
constexpr uint8_t kFlagSecondBearing8 = 0x80;
constexpr uint32_t kHeightBias = 5000;

// True only when n characters exist from at and every one is an ASCII digit.
bool Digits(const std::string& s, size_t at, size_t n) {
    if (at + n > s.size()) return false;
    return std::all_of(s.begin() + static_cast<long>(at), s.begin() + static_cast<long>(at + n),
                       [](char c) { return c >= '0' && c <= '9'; });
}

// Keeps 1 to 359 and maps 0 or anything above 359 to 360. For 300 (0x12C), the low byte 0x2C is
// stored and bit 8 goes into a flag.
uint32_t Bearing(const std::string& s, size_t at) {
    const int v = std::stoi(s.substr(at, 3));
    return (v >= 1 && v <= 359) ? static_cast<uint32_t>(v) : 360;
}

void SkipBlank(const std::string& s, size_t* at) {
    if (*at < s.size() && s[*at] == ' ') ++*at;
}

}  // namespace

// Sets only the UNK20 switch and leaves the other rules at their defaults.
GenResult EncodeRestrictionText(const std::string& text, std::vector<uint8_t>* bytes, bool unk20Keyword) {
    RestrictionTextRules rules;
    rules.unk20Keyword = unk20Keyword;
    return EncodeRestrictionText(text, bytes, rules);
}

GenResult EncodeRestrictionText(const std::string& text, std::vector<uint8_t>* bytes, const RestrictionTextRules& rules) {
    const bool unk20Keyword = rules.unk20Keyword;
    bytes->clear();
    if (text.compare(0, 2, "R:") != 0) return GenResult::Ok();
    std::vector<uint8_t> out = {0, 0};
    uint8_t flags = 0;
    size_t at = 2;

    // A sector is three digits, '-', three digits, then the end or a blank, as in "R:090-180 ABOVE
    // 100".
    if (Digits(text, at, 3) && at + 3 < text.size() && text[at + 3] == '-' && Digits(text, at + 4, 3) &&
        (at + 7 == text.size() || text[at + 7] == ' ')) {
        const uint32_t first = Bearing(text, at);
        const uint32_t second = Bearing(text, at + 4);
        flags |= kFlagSector | ((first & 0x100) ? kFlagFirstBearing8 : 0) | ((second & 0x100) ? kFlagSecondBearing8 : 0);
        out.push_back(static_cast<uint8_t>(first));
        out.push_back(static_cast<uint8_t>(second));
        at += 7;
        SkipBlank(text, &at);
    }

    struct Keyword {
        const char* word;
        uint8_t flag;
    };
    static const Keyword kHeights[] = {{"BELOW ", kFlagBelow}, {"ABOVE ", kFlagAbove}};
    // BELOW is tried before ABOVE, each at most once, so both may appear but only in that order.
    for (const Keyword& k : kHeights) {
        const size_t len = std::char_traits<char>::length(k.word);
        if (text.compare(at, len, k.word) != 0) continue;
        size_t end = at + len;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
        if (end == at + len) continue;
        // Digits past the field's limit are refused as they come, so that no count of them overflows.
        uint32_t height = 0;
        // Accumulation stops once the value passes the 60535 limit, so a long digit run cannot
        // wrap.
        for (size_t i = at + len; i < end && height <= 0xFFFF - kHeightBias; ++i) {
            height = height * 10 + static_cast<uint32_t>(text[i] - '0');
        }
        if (height > 0xFFFF - kHeightBias) {
            const std::string digits = text.substr(at + len, end - at - len);
            return GenResult::Data(StringFormatC("Restriction height %s does not fit its field (limit %u)",
                                                 digits.c_str(), 0xFFFF - kHeightBias));
        }
        flags |= k.flag;
        const auto value = static_cast<uint32_t>(height + kHeightBias);
        // The biased height is stored low byte first; ABOVE 1000 gives 6000 (0x1770), stored as
        // 0x70 then 0x17.
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
        at = end;
        SkipBlank(text, &at);
    }

    static const char kRemoteVor[] = "REMOTEVOR ";
    if (text.compare(at, sizeof kRemoteVor - 1, kRemoteVor) == 0) {
        at += sizeof kRemoteVor - 1;
        uint8_t packed[3] = {};
        uint32_t bit = 0;
        // Four characters, each cut to its low 5 bits, are put in 6-bit slots filling the three
        // bytes. Past the end of the text, 0 is used.
        for (int i = 0; i < 4; ++i) {
            const char c = at < text.size() ? text[at++] : '\0';
            bit = PutBits(bit, 6, packed, static_cast<uint32_t>(static_cast<unsigned char>(c)) & 31);
        }
        flags |= kFlagRemoteVor;
        // The packed bytes are appended in reverse order.
        out.push_back(packed[2]);
        out.push_back(packed[1]);
        out.push_back(packed[0]);
        SkipBlank(text, &at);
    }

    std::string rest = at < text.size() ? text.substr(at) : std::string();
    // UNK20 is recognized only when the rules enable it.
    if (unk20Keyword && rest.compare(0, 6, "UNK20 ") == 0) {
        flags |= kFlagUnk20;
        rest.erase(0, 6);
    }
    if (rules.quotedText) {
        // The text between the first double quote and the next one (or the end).
        const size_t open = rest.find('"');
        rest = open == std::string::npos ? std::string() : rest.substr(open + 1);
        rest = rest.substr(0, rest.find('"'));
    }
    if (!rest.empty()) {
        flags |= kFlagText;
        const uint32_t codeBits = NameCodeBits(rest.c_str());
        // For example, 20 code bits give (7 + 20) / 8 + 1 = 4 bytes. The first byte holds that
        // size shifted left by one, and the text is coded from bit 7.
        const uint32_t fieldBytes = (7 + codeBits) / 8 + 1;
        // Refused when the whole field would pass kMaxRestrictionBytes, before anything is written
        // to bytes.
        if (out.size() + fieldBytes > kMaxRestrictionBytes) {
            return GenResult::Data(StringFormatC("Restriction text of %zu bytes is too long (limit %zu)",
                                                 out.size() + fieldBytes, kMaxRestrictionBytes));
        }
        std::vector<uint8_t> field(fieldBytes, 0);
        field[0] = static_cast<uint8_t>(fieldBytes << 1);
        EncodeNameText(rest.c_str(), 7, field.data());
        out.insert(out.end(), field.begin(), field.end());
    }

    // Only the two header bytes means no part was recognized, so the result stays empty unless
    // emptyForm asks for the bare header.
    if (out.size() <= 2 && !rules.emptyForm) return GenResult::Ok();
    // The length byte counts the bytes after itself.
    out[0] = static_cast<uint8_t>(out.size() - 1);
    out[1] = flags;
    *bytes = std::move(out);
    return GenResult::Ok();
}
