/*
 * Computes the per-chunk checks of an image and places them in the sumcheck field at offset 0,
 * either from a buffer (ComputeSumcheckField) or chunk by chunk from the image (Sumcheck).
 * ChunkCheck negates the 8-bit byte sum, so a chunk's bytes plus its check add to zero mod 256.
 * The family's assemble function lays the checks into the field. Sumcheck needs SumChunk for each
 * chunk before Write, since a chunk not summed keeps a check of 0.
 */
#include "gen/image/Sumcheck.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstring>

#include "common/CLocale.h"
#include "gen/image/Image.h"

void AssembleChunkChecks(const SumcheckMethod& method, const uint8_t* checks, uint32_t, uint8_t* field) {
    // Checks beyond the field's length are dropped, and a field longer than the chunk count keeps
    // the zeros its callers fill it with.
    const uint32_t n = std::min(method.chunkCount, method.fieldLength);
    std::copy(checks, checks + n, field);
}

void AssembleCountedChunkChecks(const SumcheckMethod& method, const uint8_t* checks, uint32_t imageEnd,
                                uint8_t* field) {
    const uint32_t n = std::min(method.chunkCount, method.fieldLength - 1);
    // Example: an image end of 0x10000 with 0x4000-byte chunks gives 4, and one byte more gives 5.
    field[0] = static_cast<uint8_t>((imageEnd + method.chunkSize - 1) / method.chunkSize);
    std::copy(checks, checks + n, field + 1);
    // This runs after the copy, so it reduces chunk 0's check, now in byte 1, by byte 0.
    field[1] = static_cast<uint8_t>(field[1] - field[0]);
}

uint8_t ChunkCheck(const uint8_t* data, size_t length, size_t skip) {
    const uint8_t* p = data + std::min(skip, length);
    size_t n = length > skip ? length - skip : 0;
    uint32_t sum = 0;
#if defined(__SSE2__)
    // Sixty-four bytes at a time: each 16-byte sum of absolute differences against zero adds
    // its bytes into two 64-bit lanes, which no image length can fill.
    __m128i lanes = _mm_setzero_si128();
    const __m128i zero = _mm_setzero_si128();
    for (; n >= 64; n -= 64, p += 64) {
        const __m128i a = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), zero);
        const __m128i b = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)), zero);
        const __m128i c = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32)), zero);
        const __m128i d = _mm_sad_epu8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48)), zero);
        lanes = _mm_add_epi64(lanes, _mm_add_epi64(_mm_add_epi64(a, b), _mm_add_epi64(c, d)));
    }
    // The two lanes' low halves join the running sum before the narrower loops take the fewer than
    // 64 bytes left.
    sum += static_cast<uint32_t>(_mm_cvtsi128_si32(lanes)) + static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(lanes, 8)));
#endif
    // Eight bytes at a time, in four 16-bit lanes that take two bytes a word: 128 words fill a
    // lane to 65280 at most, then the lanes are added up.
    constexpr uint64_t kEvenBytes = 0x00FF00FF00FF00FFull;
    while (n >= 8) {
        const size_t words = std::min<size_t>(n / 8, 128);
        uint64_t lanes = 0;
        for (size_t w = 0; w < words; ++w, p += 8) {
            uint64_t v;
            std::memcpy(&v, p, 8);
            lanes += (v & kEvenBytes) + ((v >> 8) & kEvenBytes);
        }
        n -= words * 8;
        sum += static_cast<uint32_t>((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) + ((lanes >> 32) & 0xFFFF) + (lanes >> 48));
    }
    for (; n > 0; --n) sum += *p++;
    // Negation modulo 256: bytes 1 and 2 sum to 3, giving 253.
    return static_cast<uint8_t>(0u - sum);
}

std::vector<uint8_t> ComputeSumcheckField(const SumcheckMethod& method, const uint8_t* data, size_t size,
                                          uint32_t imageEnd) {
    std::vector<uint8_t> checks(method.chunkCount);
    std::vector<uint8_t> chunk(method.chunkSize);
    for (uint32_t i = 0; i < method.chunkCount; ++i) {
        const size_t start = static_cast<size_t>(i) * method.chunkSize;
        // The fill gives bytes past size the value 0xFF, so a chunk wholly beyond size sums 0xFF
        // for each of its bytes.
        std::fill(chunk.begin(), chunk.end(), 0xFF);
        if (start < size) {
            const size_t n = std::min<size_t>(method.chunkSize, size - start);
            std::copy(data + start, data + start + n, chunk.begin());
        }
        checks[i] = ChunkCheck(chunk.data(), chunk.size(), i == 0 ? method.fieldLength : 0);
    }
    std::vector<uint8_t> field(method.fieldLength, 0);
    method.assemble(method, checks.data(), imageEnd, field.data());
    return field;
}

Sumcheck::Sumcheck(const SumcheckMethod& method) : method_(method), checks_(method.chunkCount, 0) {}

GenResult Sumcheck::SumChunk(const Image& image, uint32_t index) {
    constexpr uint32_t kPiece = 4096;
    uint8_t piece[kPiece];
    uint8_t sum = 0;
    const uint64_t start = static_cast<uint64_t>(index) * method_.chunkSize;
    for (uint32_t at = 0; at < method_.chunkSize; at += kPiece) {
        const uint32_t want = std::min(kPiece, method_.chunkSize - at);
        const long n = image.Read(start + at, piece, want);
        if (n != static_cast<long>(want)) return GenResult::Internal(StringFormatC("read only %d bytes", static_cast<int>(n < 0 ? 0 : n)));
        // Only the image's first piece skips the field bytes, capped at the piece length.
        const uint32_t skip = (start + at == 0) ? std::min(method_.fieldLength, want) : 0;
        // Subtracting each piece's negated sum adds up the chunk's bytes mod 256; negating the
        // total when it is stored gives the chunk's check.
        sum = static_cast<uint8_t>(sum - ChunkCheck(piece, want, skip));
    }
    if (index < checks_.size()) checks_[index] = static_cast<uint8_t>(-sum);
    return GenResult::Ok();
}

GenResult Sumcheck::Write(Image& image, uint32_t imageEnd) {
    field_.assign(method_.fieldLength, 0);
    method_.assemble(method_, checks_.data(), imageEnd, field_.data());
    return image.Write(0, field_.data(), field_.size());
}

std::string Sumcheck::ReportLine() const {
    size_t count = field_.size();
    if (method_.assemble == AssembleCountedChunkChecks && !field_.empty()) {
        // Byte 0 holds the chunk count, so the report shows it and that many checks: with 4
        // chunks, bytes 0 to 4.
        count = std::min<size_t>(field_.size(), static_cast<size_t>(field_[0]) + 1);
    }
    std::string line;
    for (size_t i = 0; i < count; ++i) line += StringFormatC(" %02x", field_[i]);
    return line;
}
