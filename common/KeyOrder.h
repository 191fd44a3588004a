// The order of n items by a key: item numbers 0 to n - 1, ascending by key, ties by item number
// (the order a stable sort gives). The keys are computed once, not per comparison; up to 65,536
// items with keys of at most 48 bits are radix-sorted, others compared.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/RadixSort.h"

template <class Key>
void OrderByKey(uint32_t n, Key key, std::vector<uint32_t>* order) {
    order->resize(n);
    // Key and item number in one word, sorted as plain numbers, where both fit: the item number
    // in 16 bits, the key in the 48 bits left.
    constexpr int64_t kBias = int64_t{1} << 47;
    std::vector<uint64_t> packed(n);
    bool fits = n <= 0x10000;
    for (uint32_t i = 0; fits && i < n; ++i) {
        const auto k = static_cast<int64_t>(key(i));
        fits = k >= -kBias && k < kBias;
        packed[i] = static_cast<uint64_t>(k + kBias) << 16 | i;
    }
    if (fits) {
        // The words start in item-number order, which the stable sort keeps among equal keys.
        RadixSortByBits(packed, 16, 64, 8);
        for (uint32_t i = 0; i < n; ++i) (*order)[i] = static_cast<uint32_t>(packed[i] & 0xFFFF);
        return;
    }
    std::vector<std::pair<int64_t, uint32_t>> keyed(n);
    for (uint32_t i = 0; i < n; ++i) keyed[i] = {static_cast<int64_t>(key(i)), i};
    std::sort(keyed.begin(), keyed.end());
    for (uint32_t i = 0; i < n; ++i) (*order)[i] = keyed[i].second;
}
