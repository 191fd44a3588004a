#include "gen696/ImageCrc696.h"

#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// zlib's CRC-32 inverts the register before and after.
uint32_t ByteCrc(uint32_t reg, const uint8_t* data, size_t size) {
    return ~static_cast<uint32_t>(crc32_z(~reg & 0xFFFFFFFFu, data, size));
}

#if defined(__x86_64__)

#define CI696_FOLDING [[gnu::target("pclmul,sse4.1")]]

CI696_FOLDING inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// x folded over the distance of k (its two halves x^k mod P), and the next block added.
CI696_FOLDING inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00)), next);
}

// The register after the bytes of whole 16-byte blocks, at least 64 bytes: four lanes folded
// 64 bytes at a time, then one, then reduced to 32 bits (Barrett). The constants are x^k mod P
// of the reflected polynomial for the fold distances, P itself and its Barrett quotient.
CI696_FOLDING uint32_t FoldedCrc(uint32_t reg, const uint8_t* data, size_t size) {
    const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
    const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
    const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
    const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    __m128i x1 = _mm_xor_si128(Load(data), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x2 = Load(data + 16);
    __m128i x3 = Load(data + 32);
    __m128i x4 = Load(data + 48);
    data += 64;
    size -= 64;
    for (; size >= 64; data += 64, size -= 64) {
        x1 = Fold(x1, k1k2, Load(data));
        x2 = Fold(x2, k1k2, Load(data + 16));
        x3 = Fold(x3, k1k2, Load(data + 32));
        x4 = Fold(x4, k1k2, Load(data + 48));
    }
    x1 = Fold(x1, k3k4, x2);
    x1 = Fold(x1, k3k4, x3);
    x1 = Fold(x1, k3k4, x4);
    for (; size >= 16; data += 16, size -= 16) x1 = Fold(x1, k3k4, Load(data));
    // 128 bits to 64, then to 32.
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k3k4, 0x10));
    x1 = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00), _mm_srli_si128(x1, 4));
    __m128i q = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
    q = _mm_clmulepi64_si128(_mm_and_si128(q, low32), poly, 0x00);
    return static_cast<uint32_t>(_mm_extract_epi32(_mm_xor_si128(x1, q), 1));
}

#undef CI696_FOLDING

bool HasCarrylessMultiply() {
    static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
    return has;
}

#endif

}  // namespace

uint32_t ImageCrc696(uint32_t reg, const uint8_t* data, size_t size) {
#if defined(__x86_64__)
    if (size >= 64 && HasCarrylessMultiply()) {
        const size_t blocks = size & ~size_t{15};
        reg = FoldedCrc(reg, data, blocks);
        data += blocks;
        size -= blocks;
    }
#endif
    return ByteCrc(reg, data, size);
}

uint32_t ImageCrcShift696(uint32_t reg, uint64_t size) {
    // Joining with the register of no bytes leaves reg times x^(8 size).
    return static_cast<uint32_t>(crc32_combine(reg, 0, static_cast<z_off_t>(size)));
}
