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
