// The byte scans that run on vector instructions: the first NUL of a field, the zero bytes of 64,
// text with nothing to escape, text normalised to blanks, hexadecimal digits and 128-byte block
// sums. Each has a scalar twin, built on every machine and what the vector forms are tested
// against. The inline scans take their variant as a template argument (SSE2 where the build has
// it, Scalar to force the twin); the block sums choose the widest variant the processor runs,
// which SetBlockSumsVariant or the environment variable SUITE_BYTE_SCAN (scalar, sse2, avx2,
// avx512) can lower.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace bytescan {

enum class Variant { Scalar, Sse2, Avx2, Avx512 };

// The variant of the inline scans.
#if defined(__SSE2__)
inline constexpr Variant kInline = Variant::Sse2;
#else
inline constexpr Variant kInline = Variant::Scalar;
#endif

const char* VariantName(Variant v);

// Sizes of the fields the vector forms take whole: 8 bytes, or whole 16-byte blocks up to 64.
template <size_t N>
inline constexpr bool kWholeBlocks = N == 8 || (N % 16 == 0 && N <= 64);

// The length of the text in a fixed field: its bytes up to the first NUL, or all of them. The
// vector form reads the field whole, in blocks of 8 or 16 bytes (a read of a part of a field just
// written would wait until the write is done), and finds the NUL without a test that could go
// either way.
template <Variant V = kInline, size_t N>
size_t FirstNul(const char (&field)[N]) {
#if defined(__SSE2__)
    if constexpr (V == Variant::Sse2 && kWholeBlocks<N>) {
        // A bit for each NUL, the bits of all blocks in one word.
        uint64_t nuls = 0;
        const __m128i zero = _mm_setzero_si128();
        if constexpr (N == 8) {
            const __m128i block = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(field));
            nuls = static_cast<uint8_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)));
        } else {
            for (size_t at = 0; at < N; at += 16) {
                const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + at));
                nuls |= static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero))))
                        << at;
            }
        }
        return std::min<size_t>(N, static_cast<size_t>(std::countr_zero(nuls)));
    }
#endif
    return strnlen(field, N);
}

// Bit i set where byte i of the 64 at p is zero.
template <Variant V = kInline>
uint64_t ZeroBytes64(const uint8_t* p) {
#if defined(__SSE2__)
    if constexpr (V == Variant::Sse2) {
        const __m128i zero = _mm_setzero_si128();
        const auto zeros16 = [&](int i) {
            const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            return static_cast<uint64_t>(static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, zero)))) << (16 * i);
        };
        return zeros16(0) | zeros16(1) | zeros16(2) | zeros16(3);
    }
#endif
    uint64_t bits = 0;
    for (int i = 0; i < 64; ++i) bits |= uint64_t{p[i] == 0} << i;
    return bits;
}

// Characters that stand in XML text as they are: printable ASCII but & < > ".
inline constexpr std::array<bool, 256> kXmlPlain = [] {
    std::array<bool, 256> plain{};
    for (int c = 0x20; c < 0x7F; ++c) plain[static_cast<size_t>(c)] = c != '&' && c != '<' && c != '>' && c != '"';
    return plain;
}();

inline bool XmlPlain(std::string_view text) {
    bool plain = true;
    for (char c : text) plain &= kXmlPlain[static_cast<unsigned char>(c)];
    return plain;
}

// True when the first `length` bytes of the field need no escape in XML text. The vector form
// reads the field whole, in blocks, so that the test takes the same steps whatever the length.
template <Variant V = kInline, size_t N>
bool XmlPlainField(const char (&field)[N], size_t length) {
#if defined(__SSE2__)
    if constexpr (V == Variant::Sse2 && kWholeBlocks<N>) {
        // A bit for each byte that is not plain, the bits of all blocks in one word. As signed
        // bytes, those below 0x20 and from 0x80 on are less than 0x20.
        auto notPlain = [](__m128i block) {
            const __m128i bad = _mm_or_si128(
                _mm_or_si128(_mm_cmplt_epi8(block, _mm_set1_epi8(0x20)), _mm_cmpeq_epi8(block, _mm_set1_epi8(0x7F))),
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('&')), _mm_cmpeq_epi8(block, _mm_set1_epi8('<'))),
                             _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('>')), _mm_cmpeq_epi8(block, _mm_set1_epi8('"')))));
            return static_cast<uint64_t>(static_cast<uint16_t>(_mm_movemask_epi8(bad)));
        };
        uint64_t bad = 0;
        if constexpr (N == 8) {
            bad = notPlain(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(field))) & 0xFF;
        } else {
            for (size_t at = 0; at < N; at += 16)
                bad |= notPlain(_mm_loadu_si128(reinterpret_cast<const __m128i*>(field + at))) << at;
        }
        const uint64_t within = length >= 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1;
        return (bad & within) == 0;
    }
#endif
    return XmlPlain(std::string_view(field, length));
}

// The first `length` bytes (at most N - 1; N readable) of the text, cut at a NUL, into the field
// with control characters and DEL as blanks, trailing blanks cut and the rest zero. The field is
// stored once, whole.
template <Variant V = kInline, size_t N>
void PutBlankedText(char (&field)[N], const char* text, size_t length) {
    static_assert(N == 4 || N == 8 || N == 24);
#if defined(__SSE2__)
    if constexpr (V == Variant::Sse2) {
        __m128i lo;
        __m128i hi = _mm_setzero_si128();
        if constexpr (N == 4) {
            int32_t bytes;
            std::memcpy(&bytes, text, sizeof bytes);
            lo = _mm_cvtsi32_si128(bytes);
        } else if constexpr (N == 8) {
            lo = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text));
        } else {
            lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text));
            hi = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(text + 16));
        }
        auto bits = [](__m128i l, __m128i h) {
            return static_cast<uint32_t>(_mm_movemask_epi8(l)) | static_cast<uint32_t>(_mm_movemask_epi8(h)) << 16;
        };
        // Blank: up to 0x20 or DEL; a control: blank but not the blank itself.
        const __m128i space = _mm_set1_epi8(' ');
        const __m128i del = _mm_set1_epi8(0x7F);
        auto blank = [&](__m128i c) { return _mm_or_si128(_mm_cmpeq_epi8(_mm_min_epu8(c, space), c), _mm_cmpeq_epi8(c, del)); };
        const __m128i blankLo = blank(lo);
        const __m128i blankHi = blank(hi);
        const __m128i zero = _mm_setzero_si128();
        const uint32_t inText = (uint32_t{1} << length) - 1;
        const uint32_t nul = bits(_mm_cmpeq_epi8(lo, zero), _mm_cmpeq_epi8(hi, zero)) & inText;
        const uint32_t live = nul != 0 ? (nul & (0 - nul)) - 1 : inText;
        const auto end = static_cast<char>(std::bit_width(~bits(blankLo, blankHi) & live));
        // The bytes before the end kept, the controls among them as blanks.
        auto put = [&](__m128i c, __m128i isBlank, __m128i index) {
            const __m128i kept = _mm_cmplt_epi8(index, _mm_set1_epi8(end));
            const __m128i control = _mm_andnot_si128(_mm_cmpeq_epi8(c, space), isBlank);
            return _mm_and_si128(kept, _mm_or_si128(_mm_andnot_si128(control, c), _mm_and_si128(control, space)));
        };
        lo = put(lo, blankLo, _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
        if constexpr (N == 4) {
            const int32_t bytes = _mm_cvtsi128_si32(lo);
            std::memcpy(field, &bytes, sizeof bytes);
        } else if constexpr (N == 8) {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(field), lo);
        } else {
            hi = put(hi, blankHi, _mm_setr_epi8(16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(field), lo);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(field + 16), hi);
        }
        return;
    }
#endif
    char out[N] = {};
    size_t end = 0;
    for (size_t i = 0; i < length && text[i] != '\0'; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool blank = c <= ' ' || c == 0x7F;
        out[i] = blank ? ' ' : text[i];
        if (!blank) end = i + 1;
    }
    std::memset(out + end, 0, N - end);
    std::memcpy(field, out, N);
}

// Digit values by character; 0 for any character that is not a hexadecimal digit.
inline constexpr std::array<uint8_t, 256> kHexDigitValues = [] {
    std::array<uint8_t, 256> values{};
    for (int c = '0'; c <= '9'; ++c) values[static_cast<size_t>(c)] = static_cast<uint8_t>(c - '0');
    for (int c = 'A'; c <= 'F'; ++c) values[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'A' + 10);
    for (int c = 'a'; c <= 'f'; ++c) values[static_cast<size_t>(c)] = static_cast<uint8_t>(c - 'a' + 10);
    return values;
}();

// The value of a hexadecimal digit; 0 for any other character.
inline unsigned HexDigitValue(char c) { return kHexDigitValues[static_cast<unsigned char>(c)]; }

inline uint8_t HexByteValue(const char* two) {
    return static_cast<uint8_t>(HexDigitValue(two[0]) << 4 | HexDigitValue(two[1]));
}

// Decodes `count` bytes from twice as many hexadecimal digits (a character that is not one
// counts as 0); the vector form takes sixteen at a time.
template <Variant V = kInline>
void DecodeHex(const char* hex, size_t count, char* out) {
    size_t i = 0;
#if defined(__SSE2__)
    if constexpr (V == Variant::Sse2) {
        // Sixteen digits to eight 16-bit lanes, each holding its byte's value.
        auto lanes = [](__m128i c) {
            const __m128i letter = _mm_or_si128(c, _mm_set1_epi8(0x20));  // A-F as a-f, nothing else into a-f
            const __m128i isDigit = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)),
                                                  _mm_cmplt_epi8(c, _mm_set1_epi8('9' + 1)));
            const __m128i isLetter = _mm_and_si128(_mm_cmpgt_epi8(letter, _mm_set1_epi8('a' - 1)),
                                                   _mm_cmplt_epi8(letter, _mm_set1_epi8('f' + 1)));
            const __m128i value = _mm_or_si128(_mm_and_si128(isDigit, _mm_sub_epi8(c, _mm_set1_epi8('0'))),
                                               _mm_and_si128(isLetter, _mm_sub_epi8(letter, _mm_set1_epi8('a' - 10))));
            return _mm_or_si128(_mm_slli_epi16(_mm_and_si128(value, _mm_set1_epi16(0xFF)), 4), _mm_srli_epi16(value, 8));
        };
        for (; i + 16 <= count; i += 16) {
            const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hex + 2 * i));
            const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(hex + 2 * i + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lanes(first), lanes(second)));
        }
    }
#endif
    for (; i < count; ++i) out[i] = static_cast<char>(HexByteValue(hex + 2 * i));
}

// Encodes `count` bytes as twice as many upper-case hexadecimal digits; the vector form takes
// sixteen bytes at a time.
template <Variant V = kInline>
void EncodeHexUpper(const uint8_t* bytes, size_t count, char* out) {
    size_t i = 0;
#if defined(__SSE2__)
    if constexpr (V == Variant::Sse2) {
        // Nibbles 0-9 to '0'-'9', 10-15 to 'A'-'F'.
        auto digits = [](__m128i nibbles) {
            const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(nibbles, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
            return _mm_add_epi8(_mm_add_epi8(nibbles, _mm_set1_epi8('0')), letters);
        };
        for (; i + 16 <= count; i += 16) {
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            const __m128i low = _mm_set1_epi8(0x0F);
            const __m128i high = _mm_and_si128(_mm_srli_epi16(b, 4), low);
            const __m128i first = digits(_mm_unpacklo_epi8(high, _mm_and_si128(b, low)));
            const __m128i second = digits(_mm_unpackhi_epi8(high, _mm_and_si128(b, low)));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), first);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), second);
        }
    }
#endif
    for (; i < count; ++i) {
        out[2 * i] = "0123456789ABCDEF"[bytes[i] >> 4];
        out[2 * i + 1] = "0123456789ABCDEF"[bytes[i] & 0xF];
    }
}

// Block sums: for each 128-byte block its byte sum and whether it holds a byte other than 0xFF.
inline constexpr size_t kSumBlock = 128;

// Byte sum and "holds a byte other than 0xFF" of n bytes, added to sum and data.
void BlockSum(const uint8_t* bytes, size_t n, unsigned& sum, bool& data);

// True when one of the n bytes is other than 0xFF (the blank byte of an image).
bool HasData(const uint8_t* bytes, size_t n);
// How many of the blocks of the n bytes (the last one possibly short) hold data.
size_t BlocksWithData(const uint8_t* bytes, size_t n);

// Sums and data flags of n full blocks at p; returns how many hold data.
size_t BlockSums(const uint8_t* p, size_t n, uint16_t* sums, uint8_t* data);
// The same with the variant given (one of BlockSumsVariants()).
size_t BlockSumsWith(Variant v, const uint8_t* p, size_t n, uint16_t* sums, uint8_t* data);

// The variants of the block sums this build and processor run, Scalar first.
std::vector<Variant> BlockSumsVariants();
// The variant BlockSums uses: the widest one, or the one SUITE_BYTE_SCAN names if it runs.
Variant BlockSumsVariant();
// Forces BlockSums to a variant (one of BlockSumsVariants()); nullopt goes back to the choice above.
void SetBlockSumsVariant(std::optional<Variant> v);

}  // namespace bytescan
