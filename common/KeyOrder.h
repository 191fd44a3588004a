// The order of n items by a key: item numbers 0 to n - 1, ascending by key, ties by item number
// (the order a stable sort gives). The keys are computed once, not per comparison. Keys within a
// few times n of each other are counted; otherwise up to 65,536 items whose keys span at most 48
// bits are radix-sorted, others compared.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/RadixSort.h"

namespace key_order {

// Item numbers in the low 16 bits under the key less the lowest, in a word of 32 or 64 bits:
// sorted as plain numbers, item number order kept among equal keys.
template <class Word>
void OrderPacked(const std::vector<int64_t>& keys, int64_t lowest, unsigned width, std::vector<uint32_t>* order) {
    const uint32_t n = static_cast<uint32_t>(keys.size());
    std::vector<Word> words(n);
    for (uint32_t i = 0; i < n; ++i) {
        const uint64_t above = static_cast<uint64_t>(keys[i]) - static_cast<uint64_t>(lowest);
        words[i] = static_cast<Word>(static_cast<Word>(above) << 16 | i);
    }
    RadixSortByBits(words, 16, 16 + width, 11);
    for (uint32_t i = 0; i < n; ++i) (*order)[i] = static_cast<uint32_t>(words[i] & 0xFFFF);
}

}  // namespace key_order

template <class Key>
void OrderByKey(uint32_t n, Key key, std::vector<uint32_t>* order) {
    order->resize(n);
    if (n == 0) return;
    std::vector<int64_t> keys(n);
    int64_t lowest = static_cast<int64_t>(key(0));
    int64_t highest = lowest;
    for (uint32_t i = 0; i < n; ++i) {
        const auto k = static_cast<int64_t>(key(i));
        keys[i] = k;
        lowest = std::min(lowest, k);
        highest = std::max(highest, k);
    }
    const uint64_t span = static_cast<uint64_t>(highest) - static_cast<uint64_t>(lowest);
    if (span <= 4 * uint64_t{n} + 4096) {
        // Counted by key, then each item placed after the ones of lower keys and the earlier ones of its own.
        std::vector<uint32_t> start(static_cast<size_t>(span) + 2, 0);
        for (int64_t k : keys) ++start[static_cast<size_t>(k - lowest) + 1];
        for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
        for (uint32_t i = 0; i < n; ++i) (*order)[start[static_cast<size_t>(keys[i] - lowest)]++] = i;
        return;
    }
    const auto width = static_cast<unsigned>(std::bit_width(span));
    if (n <= 0x10000 && width <= 48) {
        if (width <= 16) {
            key_order::OrderPacked<uint32_t>(keys, lowest, width, order);
        } else {
            key_order::OrderPacked<uint64_t>(keys, lowest, width, order);
        }
        return;
    }
    std::vector<std::pair<int64_t, uint32_t>> keyed(n);
    for (uint32_t i = 0; i < n; ++i) keyed[i] = {keys[i], i};
    std::sort(keyed.begin(), keyed.end());
    for (uint32_t i = 0; i < n; ++i) (*order)[i] = keyed[i].second;
}
