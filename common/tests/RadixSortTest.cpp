#include "common/RadixSort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

// The sort against a stable comparison sort of the same bits, for the digit widths and bit
// ranges its callers use, on keys that differ in every digit, in few digits, or not at all.
TEST(RadixSort, OrdersAsAStableSortOfTheBitsWould) {
    struct Case {
        unsigned low, high, digitBits;
    } cases[] = {{16, 64, 8}, {32, 64, 11}, {32, 56, 12}, {0, 64, 16}, {3, 9, 4}};
    std::mt19937_64 random(7);
    for (const Case& c : cases) {
        const uint64_t field = (c.high == 64 ? ~uint64_t{0} : (uint64_t{1} << c.high) - 1) & ~((uint64_t{1} << c.low) - 1);
        for (uint64_t spread : {~uint64_t{0}, uint64_t{0x0F0000F000000000}, uint64_t{0}}) {
            for (size_t n : {size_t{0}, size_t{1}, size_t{2}, size_t{1000}, size_t{70000}}) {
                std::vector<uint64_t> words(n);
                for (size_t i = 0; i < n; ++i) words[i] = (random() & spread) | (random() % 5) << c.low | i % 256;
                std::vector<uint64_t> want = words;
                std::stable_sort(want.begin(), want.end(), [&](uint64_t a, uint64_t b) { return (a & field) < (b & field); });
                RadixSortByBits(words, c.low, c.high, c.digitBits);
                ASSERT_EQ(words, want) << c.low << "-" << c.high << " by " << c.digitBits << ", n " << n;
            }
        }
    }
}

// 32-bit words, and positions ordered by 64-bit keys, against a stable sort: keys that fill
// every bit, keys whose middle digits are the same throughout (passes skipped), keys that differ
// in one bit, all equal keys.
TEST(RadixSort, NarrowWordsAndOrdersOfWideKeysAgreeWithAStableSort) {
    std::mt19937_64 random(11);
    for (uint64_t spread : {~uint64_t{0}, uint64_t{0xFF00000000FF00FF}, uint64_t{0x0000010000000000}, uint64_t{0}}) {
        for (size_t n : {size_t{0}, size_t{1}, size_t{3}, size_t{5000}}) {
            std::vector<uint64_t> keys(n);
            for (uint64_t& k : keys) k = random() & spread;
            std::vector<uint32_t> want(n);
            for (size_t i = 0; i < n; ++i) want[i] = static_cast<uint32_t>(i);
            std::stable_sort(want.begin(), want.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
            std::vector<uint32_t> order;
            RadixOrderOfKeys(keys.data(), n, 11, order);
            EXPECT_EQ(order, want) << std::hex << spread << ", n " << std::dec << n;

            // The low 16 bits of the spread as a key over the position's 16 bits.
            std::vector<uint32_t> words(n);
            for (size_t i = 0; i < n; ++i) words[i] = static_cast<uint32_t>(keys[i] & 0xFFFF) << 16 | static_cast<uint32_t>(i);
            std::vector<uint32_t> sorted = words;
            std::stable_sort(sorted.begin(), sorted.end(), [](uint32_t a, uint32_t b) { return a >> 16 < b >> 16; });
            RadixSortByBits(words, 16, 32, 11);
            EXPECT_EQ(words, sorted) << std::hex << spread << ", n " << std::dec << n;
        }
    }
}
