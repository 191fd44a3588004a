/*
 * Works out, for each block of kSumBlock bytes, the sum of its bytes and whether it holds any byte
 * other than 0xFF, and counts the blocks that do. Up to four versions share one signature: scalar,
 * SSE2, AVX2 and AVX-512. BlockSumsVariants lists the versions the processor can run, Chosen picks
 * one, and Active keeps the picked function in an atomic that is set up on first use. BlockSums
 * calls through that atomic, SetBlockSumsVariant replaces it, and BlockSumsWith calls a named
 * version directly. BlocksWithData is built on BlockSums, which it calls 64 blocks at a time, and
 * it checks any tail shorter than a block byte by byte.
 */
#include "common/ByteScan.h"

#include <atomic>
#include <cstdlib>
#include <string_view>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace bytescan {

namespace {

using BlockSumsFn = size_t (*)(const uint8_t* p, size_t n, uint16_t* sums, uint8_t* data);

// Each block starts from a zero sum and a false flag, because BlockSum only adds to them; the flag
// is stored as 0 or 1 so it can be added straight to the count.
size_t BlockSumsScalar(const uint8_t* p, size_t n, uint16_t* sums, uint8_t* data) {
    size_t withData = 0;
    for (size_t b = 0; b < n; ++b, p += kSumBlock) {
        unsigned sum = 0;
        bool has = false;
        BlockSum(p, kSumBlock, sum, has);
        sums[b] = static_cast<uint16_t>(sum);
        data[b] = has;
        withData += has;
    }
    return withData;
}

#if defined(__x86_64__)
// 16-byte lanes summed with the sum of absolute differences against zero.
size_t BlockSumsSse2(const uint8_t* p, size_t n, uint16_t* sums, uint8_t* data) {
    // Computing the sum of absolute differences against zero gives two 64-bit sums of eight bytes
    // each per load; they are added across the block and then folded into one value below.
    const __m128i zero = _mm_setzero_si128();
    size_t withData = 0;
    for (size_t b = 0; b < n; ++b, p += kSumBlock) {
        __m128i total = zero;
        // Starts with all bits set and is ANDed with every load, so it stays all 0xFF only if each
        // byte of the block was 0xFF; a movemask below 0xFFFF means the block has data.
        __m128i all = _mm_set1_epi8(-1);
        for (size_t i = 0; i < kSumBlock; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            total = _mm_add_epi64(total, _mm_sad_epu8(v, zero));
            all = _mm_and_si128(all, v);
        }
        sums[b] = static_cast<uint16_t>(_mm_cvtsi128_si32(total) + _mm_cvtsi128_si32(_mm_srli_si128(total, 8)));
        data[b] = _mm_movemask_epi8(_mm_cmpeq_epi8(all, _mm_set1_epi8(-1))) != 0xFFFF;
        withData += data[b];
    }
    return withData;
}

__attribute__((target("avx2"))) size_t BlockSumsAvx2(const uint8_t* p, size_t n, uint16_t* sums, uint8_t* data) {
    const __m256i zero = _mm256_setzero_si256();
    size_t withData = 0;
    const __m256i ones = _mm256_set1_epi8(-1);
    for (size_t b = 0; b < n; ++b, p += kSumBlock) {
        const __m256i v0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i v1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        const __m256i v2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 64));
        const __m256i v3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 96));
        const __m256i total = _mm256_add_epi64(_mm256_add_epi64(_mm256_sad_epu8(v0, zero), _mm256_sad_epu8(v1, zero)),
                                               _mm256_add_epi64(_mm256_sad_epu8(v2, zero), _mm256_sad_epu8(v3, zero)));
        // Folds the four 64-bit lane sums into two and then into one. A block of all 0xFF sums to
        // 128 × 255 = 32640, which fits in 16 bits.
        const __m128i half = _mm_add_epi64(_mm256_castsi256_si128(total), _mm256_extracti128_si256(total, 1));
        sums[b] = static_cast<uint16_t>(_mm_cvtsi128_si32(half) + _mm_cvtsi128_si32(_mm_srli_si128(half, 8)));
        const __m256i all = _mm256_and_si256(_mm256_and_si256(v0, v1), _mm256_and_si256(v2, v3));
        // _mm256_movemask_epi8 returns an int, which is -1 only when all 32 compared bytes matched
        // all-ones.
        data[b] = _mm256_movemask_epi8(_mm256_cmpeq_epi8(all, ones)) != -1;
        withData += data[b];
    }
    return withData;
}

// The compiler's own 512-to-128-bit narrowing reads an undefined vector on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// Eight blocks at a time: the lane sums of each packed to 16 bits, then added pairwise into
// one vector of the eight block sums (a block's sum is at most 32640).
__attribute__((target("avx512f,avx512bw"))) size_t BlockSumsAvx512(const uint8_t* p, size_t n, uint16_t* sums,
                                                                    uint8_t* data) {
    const __m512i zero = _mm512_setzero_si512();
    const __m512i ones = _mm512_set1_epi8(-1);
    size_t withData = 0;
    size_t b = 0;
    for (; b + 8 <= n; b += 8, p += 8 * kSumBlock) {
        __m128i lanes[8];
        unsigned flags = 0;
        for (int j = 0; j < 8; ++j) {
            const __m512i v0 = _mm512_loadu_si512(p + j * kSumBlock);
            const __m512i v1 = _mm512_loadu_si512(p + j * kSumBlock + 64);
            // Narrows a block's eight 64-bit lane sums to 16 bits each. Each lane sum is at most 2
            // × 8 × 255 = 4080, so nothing is lost.
            lanes[j] = _mm512_cvtepi64_epi16(_mm512_add_epi64(_mm512_sad_epu8(v0, zero), _mm512_sad_epu8(v1, zero)));
            // Sets bit j when the AND of block j's two halves has any byte that is not 0xFF.
            flags |= static_cast<unsigned>(_mm512_cmpneq_epi8_mask(_mm512_and_si512(v0, v1), ones) != 0) << j;
        }
        // Three rounds of pairwise adds leave element j holding the total of lanes[j], so the
        // eight sums are stored in block order.
        const __m128i quads0 = _mm_hadd_epi16(_mm_hadd_epi16(lanes[0], lanes[1]), _mm_hadd_epi16(lanes[2], lanes[3]));
        const __m128i quads1 = _mm_hadd_epi16(_mm_hadd_epi16(lanes[4], lanes[5]), _mm_hadd_epi16(lanes[6], lanes[7]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + b), _mm_hadd_epi16(quads0, quads1));
        for (int j = 0; j < 8; ++j) data[b + j] = static_cast<uint8_t>(flags >> j & 1);
        withData += static_cast<size_t>(__builtin_popcount(flags));
    }
    // The 0 to 7 blocks left after the groups of eight are summed one at a time.
    for (; b < n; ++b, p += kSumBlock) {
        const __m512i v0 = _mm512_loadu_si512(p);
        const __m512i v1 = _mm512_loadu_si512(p + 64);
        sums[b] = static_cast<uint16_t>(_mm512_reduce_add_epi64(_mm512_add_epi64(_mm512_sad_epu8(v0, zero), _mm512_sad_epu8(v1, zero))));
        data[b] = _mm512_cmpneq_epi8_mask(_mm512_and_si512(v0, v1), ones) != 0;
        withData += data[b];
    }
    return withData;
}
#pragma GCC diagnostic pop
#endif

// The default case covers Scalar and, off x86_64, every variant.
BlockSumsFn FunctionOf(Variant v) {
    switch (v) {
#if defined(__x86_64__)
    case Variant::Sse2: return BlockSumsSse2;
    case Variant::Avx2: return BlockSumsAvx2;
    case Variant::Avx512: return BlockSumsAvx512;
#endif
    default: return BlockSumsScalar;
    }
}

// The widest variant the processor runs, no wider than SUITE_BYTE_SCAN names.
Variant Chosen() {
    // The list starts with Scalar and ends with the widest supported version, so back() is the
    // default. A name that matches a listed version replaces it. An unknown name, or one the
    // processor cannot run, leaves the widest: "sse2" on an AVX2 machine gives Sse2.
    const std::vector<Variant> variants = BlockSumsVariants();
    Variant chosen = variants.back();
    if (const char* named = std::getenv("SUITE_BYTE_SCAN"); named && *named) {
        for (Variant v : variants) {
            if (std::string_view(named) == VariantName(v)) chosen = v;
        }
    }
    return chosen;
}

std::atomic<BlockSumsFn>& Active() {
    // Set up once, on the first call. Loads and stores are relaxed: they replace the pointer
    // atomically but order no other memory.
    static std::atomic<BlockSumsFn> active{FunctionOf(Chosen())};
    return active;
}

}  // namespace

const char* VariantName(Variant v) {
    switch (v) {
    case Variant::Sse2: return "sse2";
    case Variant::Avx2: return "avx2";
    case Variant::Avx512: return "avx512";
    default: return "scalar";
    }
}

// Adds to the caller's sum and can only set data to true, so the caller must clear both before the
// first call.
void BlockSum(const uint8_t* bytes, size_t n, unsigned& sum, bool& data) {
    for (size_t i = 0; i < n; ++i) {
        sum += bytes[i];
        if (bytes[i] != 0xFF) data = true;
    }
}

// An empty range returns false.
bool HasData(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != 0xFF) return true;
    }
    return false;
}

size_t BlocksWithData(const uint8_t* bytes, size_t n) {
    // The group size matches the two stack arrays, so no single BlockSums call writes past them.
    constexpr size_t kGroup = 64;
    uint16_t sums[kGroup];
    uint8_t data[kGroup];
    size_t withData = 0;
    const size_t full = n / kSumBlock;
    for (size_t b = 0; b < full; b += kGroup) {
        withData += BlockSums(bytes + b * kSumBlock, std::min(kGroup, full - b), sums, data);
    }
    // A tail shorter than a block counts as one more block if it has data. With n = 300 and
    // 128-byte blocks, there are 2 full blocks plus a 44-byte tail.
    return withData + HasData(bytes + full * kSumBlock, n - full * kSumBlock);
}

size_t BlockSums(const uint8_t* p, size_t n, uint16_t* sums, uint8_t* data) {
    return Active().load(std::memory_order_relaxed)(p, n, sums, data);
}

size_t BlockSumsWith(Variant v, const uint8_t* p, size_t n, uint16_t* sums, uint8_t* data) {
    return FunctionOf(v)(p, n, sums, data);
}

std::vector<Variant> BlockSumsVariants() {
    std::vector<Variant> variants{Variant::Scalar};
#if defined(__x86_64__)
    __builtin_cpu_init();
    variants.push_back(Variant::Sse2);
    if (__builtin_cpu_supports("avx2")) variants.push_back(Variant::Avx2);
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")) variants.push_back(Variant::Avx512);
#endif
    return variants;
}

// Finds the active version by comparing its function pointer with the function of each supported
// version.
Variant BlockSumsVariant() {
    const BlockSumsFn active = Active().load(std::memory_order_relaxed);
    for (Variant v : BlockSumsVariants()) {
        if (FunctionOf(v) == active) return v;
    }
    return Variant::Scalar;
}

// An empty optional runs Chosen again, so the environment's choice is restored.
void SetBlockSumsVariant(std::optional<Variant> v) {
    Active().store(FunctionOf(v ? *v : Chosen()), std::memory_order_relaxed);
}

}  // namespace bytescan
