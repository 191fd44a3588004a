#include "common/KeyOrder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// Record numbers by key, ties by number, as a stable sort orders them: keys that fit the packed
// word (negative ones, ties, 32-bit names), keys too wide for it, and keys close enough to count.
TEST(OrderByKey, AgreesWithAStableSortByKey) {
    const std::vector<int64_t> small = {5, -3, 0xFFFFFFFF, 5, -3, 0, 90180, -90180, 5, 0xFFFFFFFF};
    const std::vector<int64_t> wide = {5, -3, 0xFFFFFFFF, int64_t{1} << 50, -3, 0, -(int64_t{1} << 48), -90180, 5, 0};
    // A section's worth: keys over several bytes, negative ones, many ties.
    const std::vector<int64_t> many = [] {
        std::vector<int64_t> k(5000);
        for (size_t i = 0; i < k.size(); ++i) k[i] = static_cast<int64_t>((i * 7919) % 3001) * 40503 - 60000000;
        return k;
    }();
    // Keys within a few times their number of each other (counted), and keys that span at most
    // 16 bits with the item numbers (a 32-bit word).
    const std::vector<int64_t> near = {7, 3, 7, -2, 0, 3, 3, 9, -2, 7};
    const std::vector<int64_t> sixteen = {60000, 12, -5000, 12, 60000, 0, -5000, 31000};
    for (const std::vector<int64_t>* keys : {&small, &wide, &many, &near, &sixteen}) {
        std::vector<uint32_t> expected(keys->size());
        for (uint32_t i = 0; i < expected.size(); ++i) expected[i] = i;
        std::stable_sort(expected.begin(), expected.end(), [&](uint32_t a, uint32_t b) { return (*keys)[a] < (*keys)[b]; });
        std::vector<uint32_t> order;
        OrderByKey(static_cast<uint32_t>(keys->size()), [&](uint32_t i) { return (*keys)[i]; }, &order);
        EXPECT_EQ(order, expected);
    }
}
