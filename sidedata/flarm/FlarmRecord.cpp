#include "sidedata/flarm/FlarmRecord.h"

#include <bit>

#include "common/ByteScan.h"

namespace {

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Byte-wise tests on eight bytes at a time (little-endian: byte i is bits 8i to 8i + 7); each
// result has the high bit of every byte that passes.
static_assert(std::endian::native == std::endian::little);
constexpr uint64_t kOnes = 0x0101010101010101;
constexpr uint64_t kHigh = 0x8080808080808080;

// Bytes below n (n at most 0x80).
constexpr uint64_t BytesBelow(uint64_t x, unsigned n) { return ~(((x & ~kHigh) + kOnes * (0x80 - n)) | x) & kHigh; }

// The first `length` bytes (at most 7; 8 readable) of the text, cut at a NUL, upper-cased into
// the id, the rest of it zero. The word is built in a register and stored once: loading a word
// just after narrower stores into it waits for them.
void PutNormalisedId(char (&id)[8], const char* text, size_t length) {
    uint64_t x;
    std::memcpy(&x, text, sizeof x);
    x &= (uint64_t{1} << 8 * length) - 1;
    const uint64_t nul = BytesBelow(x, 1);
    const uint64_t live = ((nul & (0 - nul)) - 1) & kHigh;  // the bytes before the first NUL
    x -= (BytesBelow(x, 'z' + 1) & ~BytesBelow(x, 'a') & live) >> 2;
    x &= (live >> 7) * 0xFF;
    std::memcpy(id, &x, sizeof x);
}

template <size_t N>
void NormaliseText(char (&field)[N]) {
    bytescan::PutBlankedText(field, field, N - 1);
}

}  // namespace

void NormaliseFlarmRecord(FlarmRecord& record) {
    PutNormalisedId(record.FlarmID, record.FlarmID, sizeof record.FlarmID - 1);
    NormaliseText(record.NAME);
    NormaliseText(record.AIRFIELD);
    NormaliseText(record.REG);
    NormaliseText(record.TYPE);
    NormaliseText(record.COMPID);
    NormaliseText(record.FREQUENCY);
}

void SetNormalisedId(char (&id)[8], const char* text, size_t length) {
    PutNormalisedId(id, text, length < 7 ? length : 7);
}

template <size_t N>
void SetNormalisedText(char (&field)[N], const char* text, size_t length) {
    bytescan::PutBlankedText(field, text, length < N - 1 ? length : N - 1);
}

template void SetNormalisedText(char (&)[4], const char*, size_t);
template void SetNormalisedText(char (&)[8], const char*, size_t);
template void SetNormalisedText(char (&)[24], const char*, size_t);

bool IsHexId(const char* text) {
    bool all = true;
    for (int i = 0; i < 6; ++i) all &= IsHexDigit(text[i]);
    return all;
}

bool IsCompIdText(const char* text) {
    for (int i = 0; i < 3; ++i) {
        char c = text[i];
        bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == ' ';
        if (!ok) return false;
    }
    return true;
}

uint32_t FlarmIdValue(const char* id) {
    uint32_t value = 0;
    for (int i = 0; i < 6; ++i) {
        // Digits are 0x30-0x39, letters 0x41-0x46 or 0x61-0x66.
        const auto c = static_cast<unsigned char>(id[i]);
        value = value << 4 | ((c & 0xFu) + 9u * (c >> 6 & 1u));
    }
    return value;
}

bool FlarmIdKey(const char (&id)[8], uint32_t& key) {
    uint64_t x;
    std::memcpy(&x, id, sizeof x);
    const uint64_t lower = x | kOnes * 0x20;  // A-F as a-f, and nothing else into a-f
    const uint64_t digits = ~BytesBelow(x, '0') & BytesBelow(x, '9' + 1);
    const uint64_t letters = ~BytesBelow(lower, 'a') & BytesBelow(lower, 'f' + 1);
    // Six digits, then the terminator.
    constexpr uint64_t kSix = kHigh >> 16;
    if (((digits | letters) & kSix) != kSix || (x >> 48 & 0xFF) != 0) return false;
    // Each digit's value (digits are 0x30-0x39, letters 0x41-0x46 or 0x61-0x66), then pairs of
    // them into the low byte of each 16-bit lane, the first digit high.
    const uint64_t values = (x & kOnes * 0x0F) + 9 * (x >> 6 & kOnes);
    constexpr uint64_t kLanes = 0x00FF00FF00FF00FF;
    const uint64_t pairs = ((values & kLanes) << 4 | (values >> 8 & kLanes)) & kLanes;
    key = static_cast<uint32_t>((pairs & 0xFF) << 16 | (pairs >> 16 & 0xFF) << 8 | (pairs >> 32 & 0xFF));
    return true;
}

bool IsHexVersion(std::string_view text) { return text.size() == 6 && IsHexId(text.data()); }
