#include "gen/image/FieldCoding.h"

#include <array>
#include <cctype>
#include <cstring>

#include "common/Bits.h"

namespace {

constexpr char kGroup4[] = "ENORI";                              // codes 3-7, 4 bits
constexpr char kGroup5[] = "L STUMCDHBGKPY??";                   // codes 16-31, 5 bits
constexpr char kGroup9[] = "VWFJZXQ1204367985-/,.&()+;':fm??";  // 1111 + codes 0-31
constexpr uint32_t kEscape = 0xF;
constexpr uint32_t kGroup5Usable = 14;                           // 11110 and 11111 are the escape

struct Code {
    uint32_t value;
    uint32_t bits;
};

Code Classify(char raw) {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(raw)));
    if (c == 'A') return {0, 3};
    if (const char* p = c ? std::strchr(kGroup4, c) : nullptr) return {static_cast<uint32_t>(p - kGroup4) + 3, 4};
    for (uint32_t i = 0; i < kGroup5Usable; ++i) {
        if (kGroup5[i] == c) return {i + 16, 5};
    }
    for (uint32_t i = 0; i < 32; ++i) {
        if (kGroup9[i] == c) return {(kEscape << 5) | i, kMaxNameCharBits};
    }
    return {17, 5};  // the blank
}

// The code of a byte at the top of 64 bits (at most 9 bits), its length in the low 4 bits.
constexpr uint64_t kLengthMask = 0xF;

// The code of every byte, looked up once.
const std::array<uint64_t, 256>& Codes() {
    static const auto table = [] {
        std::array<uint64_t, 256> codes{};
        for (int byte = 0; byte < 256; ++byte) {
            const Code code = Classify(static_cast<char>(byte));
            codes[byte] = uint64_t{code.value} << (64 - code.bits) | code.bits;
        }
        return codes;
    }();
    return table;
}

}  // namespace

uint32_t NameCodeBits(const char* text) {
    const std::array<uint64_t, 256>& codes = Codes();
    uint32_t bits = kNameEndBits;
    for (const char* p = text; *p; ++p) bits += static_cast<uint32_t>(codes[static_cast<unsigned char>(*p)] & kLengthMask);
    return bits;
}

uint32_t EncodeNameText(std::string_view text, uint32_t bit, uint8_t* buf) {
    const std::array<uint64_t, 256>& codes = Codes();
    // Codes gathered from the top of 64 bits down, behind the bits of the first byte that come
    // before `bit`, and stored 32 bits at a time: below 32 bits pending, three more codes fit.
    // The lengths that come along land in the low 4 bits, which hold no code before a store.
    uint8_t* out = buf + bit / 8;
    uint32_t n = bit & 7;
    uint64_t pending = n ? uint64_t{static_cast<uint8_t>(out[0] >> (8 - n))} << (64 - n) : 0;
    const auto add = [&](char c) {
        const uint64_t code = codes[static_cast<unsigned char>(c)];
        pending |= code >> n;
        n += static_cast<uint32_t>(code & kLengthMask);
    };
    const auto store = [&] {
        pending &= ~kLengthMask;
        if (n < 32) return;
        const uint32_t word = __builtin_bswap32(static_cast<uint32_t>(pending >> 32));
        std::memcpy(out, &word, sizeof word);
        out += 4;
        pending <<= 32;
        n -= 32;
    };
    const char* p = text.data();
    const char* const end = p + text.size();
    for (; end - p >= 3; p += 3) {
        add(p[0]);
        add(p[1]);
        add(p[2]);
        store();
    }
    for (; p != end; ++p) add(*p);
    pending |= (uint64_t{kNameEndCode} << (64 - kNameEndBits)) >> n;
    n += kNameEndBits;
    store();
    for (uint32_t i = 0; 8 * i < n; ++i) out[i] = static_cast<uint8_t>(pending >> (56 - 8 * i));
    return static_cast<uint32_t>(8 * (out - buf)) + n;
}

bool DecodeNameText(const uint8_t* buf, uint32_t bit, uint32_t endBit, std::string* text, uint32_t* next) {
    text->clear();
    auto take = [&](uint32_t n, uint32_t* value) {
        if (bit > endBit || endBit - bit < n) return false;
        *value = GetBits(bit, n, buf);
        bit += n;
        return true;
    };
    for (;;) {
        uint32_t v = 0;
        if (!take(3, &v)) return false;
        if (v == 0) {
            *text += 'A';
            continue;
        }
        if (v == 1) {  // 001x
            uint32_t b = 0;
            if (!take(1, &b)) return false;
            if (b == 0) break;  // end
            *text += 'E';
            continue;
        }
        if (v <= 3) {  // 01xx
            uint32_t b = 0;
            if (!take(1, &b)) return false;
            *text += kGroup4[((v << 1) | b) - 3];
            continue;
        }
        uint32_t low = 0;  // 1xxxx
        if (!take(2, &low)) return false;
        const uint32_t five = (v << 2) | low;
        if (five < 30) {
            *text += kGroup5[five - 16];
            continue;
        }
        bit -= 1;  // 1111 then 5 bits
        uint32_t index = 0;
        if (!take(5, &index)) return false;
        *text += kGroup9[index];
    }
    *next = bit;
    return true;
}
