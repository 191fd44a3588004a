/*
 * Tests the byte scans: the scalar twins against hand-worked results, and the other variants
 * against the scalar twin on generated bytes. Mixed draws the inputs from a seeded generator, so
 * failures repeat. ForFields cuts those inputs into fixed-size fields, which InlineScansAgree and
 * EveryInlineScanAgrees compare over the sizes and lengths listed. The block-sum tests cover every
 * variant this processor runs, the forced choice and its reset.
 */
#include "common/ByteScan.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using bytescan::Variant;

namespace {

// Bytes that the scans tell apart (NUL, blanks, controls, DEL, the XML specials, digits, letters,
// high bytes) mixed with random ones, in runs of one kind now and then.
std::vector<uint8_t> Mixed(size_t n, uint32_t seed) {
    // NUL is listed twice, so it is drawn twice as often as any other kind.
    static const uint8_t kinds[] = {0, 0, ' ', '\t', 0x1F, 0x7F, '&', '<', '>', '"', '0', '9', 'A', 'F', 'a', 'f', 'g', 'z', 0x80, 0xFF, 0xFE};
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n;) {
        // One run in four repeats its kind for 1 to 40 bytes; a third of a random run's bytes are
        // the run's byte same.
        const size_t run = random() % 4 == 0 ? 1 + random() % 40 : 1;
        const bool kind = random() % 2 == 0;
        const uint8_t same = static_cast<uint8_t>(random() % 256);
        for (size_t j = 0; j < run && i < n; ++j, ++i) {
            bytes[i] = kind ? kinds[random() % std::size(kinds)] : random() % 3 == 0 ? same : static_cast<uint8_t>(random());
        }
    }
    return bytes;
}

// Fields of N bytes, each with a NUL at every place and none.
template <size_t N, typename F>
void ForFields(F check) {
    for (uint32_t seed = 0; seed < 300; ++seed) {
        const std::vector<uint8_t> bytes = Mixed(N, seed);
        char field[N];
        std::memcpy(field, bytes.data(), N);
        // Only every third seed plants a NUL, at seed % N; the other fields may still hold NULs
        // that Mixed drew.
        if (seed % 3 == 0) field[seed % N] = '\0';
        check(field);
    }
}

// Every inline scan of the variant V against the scalar twin, for the field sizes the callers use.
template <Variant V, size_t N>
void InlineScansAgree() {
    const std::string where = std::string(bytescan::VariantName(V)) + " N=" + std::to_string(N);
    ForFields<N>([&](const char (&field)[N]) {
        ASSERT_EQ(bytescan::FirstNul<V>(field), bytescan::FirstNul<Variant::Scalar>(field)) << where;
        for (size_t length = 0; length <= N; ++length) {
            ASSERT_EQ(bytescan::XmlPlainField<V>(field, length), bytescan::XmlPlainField<Variant::Scalar>(field, length))
                << where << " length " << length;
        }
        // PutBlankedText is checked only at these sizes, and only for lengths below N.
        if constexpr (N == 4 || N == 8 || N == 24) {
            for (size_t length = 0; length < N; ++length) {
                char got[N], want[N];
                bytescan::PutBlankedText<V>(got, field, length);
                bytescan::PutBlankedText<Variant::Scalar>(want, field, length);
                ASSERT_EQ(std::string(got, N), std::string(want, N)) << where << " length " << length;
            }
        }
    });
}

template <Variant V>
void EveryInlineScanAgrees() {
    InlineScansAgree<V, 4>();
    InlineScansAgree<V, 8>();
    InlineScansAgree<V, 16>();
    InlineScansAgree<V, 24>();
    InlineScansAgree<V, 32>();
    InlineScansAgree<V, 41>();
    InlineScansAgree<V, 64>();
    const std::string name = bytescan::VariantName(V);
    for (uint32_t seed = 0; seed < 200; ++seed) {
        // 64 bytes plus 140 leave room for DecodeHex, which reads two characters per output byte:
        // a count of up to 69 reads at most 138.
        const std::vector<uint8_t> bytes = Mixed(64 + 2 * 70, seed);
        ASSERT_EQ(bytescan::ZeroBytes64<V>(bytes.data()), bytescan::ZeroBytes64<Variant::Scalar>(bytes.data())) << name;
        const size_t count = seed % 70;  // on and off the sixteen-byte steps
        // Both outputs start with the same '?' fill, so a byte that one scan writes and the other
        // skips shows up.
        std::string got(count, '?'), want(count, '?');
        const auto* hex = reinterpret_cast<const char*>(bytes.data());
        bytescan::DecodeHex<V>(hex, count, got.data());
        bytescan::DecodeHex<Variant::Scalar>(hex, count, want.data());
        ASSERT_EQ(got, want) << name << " decode " << count;
        got.assign(2 * count, '?');
        want.assign(2 * count, '?');
        bytescan::EncodeHexUpper<V>(bytes.data(), count, got.data());
        bytescan::EncodeHexUpper<Variant::Scalar>(bytes.data(), count, want.data());
        ASSERT_EQ(got, want) << name << " encode " << count;
    }
}

}  // namespace

// The scalar twins against plain definitions, on a few telling fields.
TEST(ByteScan, ScalarTwinsDoWhatTheySay) {
    // FirstNul gives the index of the first NUL, or N when there is none.
    const char text[8] = {'A', ' ', '\x01', 'b', '\x7F', ' ', '\0', 'x'};
    EXPECT_EQ(bytescan::FirstNul<Variant::Scalar>(text), 6u);
    const char full[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
    EXPECT_EQ(bytescan::FirstNul<Variant::Scalar>(full), 8u);
    char blanked[8];
    // Length 7 reaches the NUL at 6. The expected text turns 0x01 into a blank and ends at the
    // NUL. The DEL and blank before the NUL also end as NUL, and so does the rest of the 8 bytes.
    bytescan::PutBlankedText<Variant::Scalar>(blanked, text, 7);
    EXPECT_EQ(std::string(blanked, 8), std::string("A  b\0\0\0\0", 8));
    EXPECT_TRUE(bytescan::XmlPlainField<Variant::Scalar>(full, 8));
    const char special[8] = {'a', '&', 'b', '<', 'c', '>', '"', '\x80'};
    // 'a' alone is plain; any length that takes in the '&' is not.
    for (size_t length = 0; length <= 8; ++length) EXPECT_EQ(bytescan::XmlPlainField<Variant::Scalar>(special, length), length <= 1);
    uint8_t bytes[64] = {};
    bytes[3] = 1;
    // A bit is set for each zero byte: here every bit but bit 3.
    EXPECT_EQ(bytescan::ZeroBytes64<Variant::Scalar>(bytes), ~(uint64_t{1} << 3));
    char decoded[3];
    // Hex case is ignored, and the pair "zz" is expected to decode to 0.
    bytescan::DecodeHex<Variant::Scalar>("0aF9zz", 3, decoded);
    EXPECT_EQ(std::string(decoded, 3), std::string("\x0a\xf9\x00", 3));
    char encoded[4];
    const uint8_t two[] = {0x0A, 0xF9};
    // Uppercase, two characters per byte, no terminator written.
    bytescan::EncodeHexUpper<Variant::Scalar>(two, 2, encoded);
    EXPECT_EQ(std::string(encoded, 4), "0AF9");
}

TEST(ByteScan, EveryInlineVariantAgreesWithTheScalarTwin) {
    EveryInlineScanAgrees<Variant::Scalar>();
#if defined(__SSE2__)
    EveryInlineScanAgrees<Variant::Sse2>();
#endif
}

// Every variant this processor runs, against the scalar twin and a byte loop: block counts
// around the wide forms' groups of eight, with blank blocks among the data.
TEST(ByteScan, EveryBlockSumsVariantAgreesWithTheScalarTwin) {
    const std::vector<Variant> variants = bytescan::BlockSumsVariants();
    ASSERT_EQ(variants.front(), Variant::Scalar);
    for (size_t blocks : {size_t{0}, size_t{1}, size_t{7}, size_t{8}, size_t{9}, size_t{17}, size_t{64}}) {
        std::vector<uint8_t> bytes = Mixed(blocks * bytescan::kSumBlock, static_cast<uint32_t>(blocks));
        // Blocks 0, 3, 6 and on are all 0xFF, which counts as blank. Block 1 is blank too, except
        // with nine blocks, where its 0xFE bytes make it data.
        for (size_t b = 0; b < blocks; b += 3) std::fill_n(bytes.begin() + static_cast<long>(b * bytescan::kSumBlock), bytescan::kSumBlock, 0xFF);
        if (blocks > 1) std::fill_n(bytes.begin() + bytescan::kSumBlock, bytescan::kSumBlock, 0xFF - (blocks == 9));
        // The expected sums wrap at 16 bits; a block is data when any of its bytes differs from
        // 0xFF.
        std::vector<uint16_t> wantSums(blocks);
        std::vector<uint8_t> wantData(blocks);
        size_t wantCount = 0;
        for (size_t b = 0; b < blocks; ++b) {
            for (size_t i = 0; i < bytescan::kSumBlock; ++i) {
                wantSums[b] = static_cast<uint16_t>(wantSums[b] + bytes[b * bytescan::kSumBlock + i]);
                wantData[b] |= bytes[b * bytescan::kSumBlock + i] != 0xFF;
            }
            wantCount += wantData[b];
        }
        for (Variant v : variants) {
            // The outputs start as 0xDEAD and 7, so the variant must write every entry.
            std::vector<uint16_t> sums(blocks, 0xDEAD);
            std::vector<uint8_t> data(blocks, 7);
            EXPECT_EQ(bytescan::BlockSumsWith(v, bytes.data(), blocks, sums.data(), data.data()), wantCount)
                << bytescan::VariantName(v) << " " << blocks;
            EXPECT_EQ(sums, wantSums) << bytescan::VariantName(v) << " " << blocks;
            EXPECT_EQ(data, wantData) << bytescan::VariantName(v) << " " << blocks;
        }
        // With a short block after the full ones: data, or blank.
        for (uint8_t tail : {uint8_t{0xFF}, uint8_t{0x7F}}) {
            std::vector<uint8_t> more = bytes;
            // Five extra bytes make a short final block, counted as data only when its last byte
            // is 0x7F.
            more.insert(more.end(), 5, 0xFF);
            more.back() = tail;
            EXPECT_EQ(bytescan::BlocksWithData(more.data(), more.size()), wantCount + (tail != 0xFF)) << blocks;
        }
    }
}

TEST(ByteScan, BlockSumsCanBeForcedToEachVariantAndBack) {
    const Variant chosen = bytescan::BlockSumsVariant();
    for (Variant v : bytescan::BlockSumsVariants()) {
        // Forcing a variant makes BlockSums use it; nullopt restores the automatic choice, checked
        // at the end.
        bytescan::SetBlockSumsVariant(v);
        EXPECT_EQ(bytescan::BlockSumsVariant(), v);
        const std::vector<uint8_t> bytes(3 * bytescan::kSumBlock, 2);
        uint16_t sums[3];
        uint8_t data[3];
        // No byte is 0xFF, so all three blocks are data, and each sums to 2 * kSumBlock, expected
        // as 256.
        EXPECT_EQ(bytescan::BlockSums(bytes.data(), 3, sums, data), 3u);
        EXPECT_EQ(sums[2], 256);
    }
    bytescan::SetBlockSumsVariant(std::nullopt);
    EXPECT_EQ(bytescan::BlockSumsVariant(), chosen);
}
