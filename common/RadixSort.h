// The stable radix sort of 64-bit words by a range of their bits: keys packed above a record
// number or an arrival index, sorted in a few linear passes instead of by comparisons.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Sorts the words by their bits from `low` up to `high` (at most 64), keeping the order of words
// whose bits there are equal: least significant digit first, `digitBits` bits a pass (at most
// 16), each pass stable; a digit that is the same in every word is passed over. Words is a vector
// of uint64_t (any allocator).
template <class Words>
void RadixSortByBits(Words& words, unsigned low, unsigned high, unsigned digitBits) {
    if (words.size() < 2) return;
    uint64_t differ = 0;
    for (uint64_t v : words) differ |= v ^ words[0];
    const uint64_t mask = (uint64_t{1} << digitBits) - 1;
    std::vector<size_t> start;
    Words other(words.size(), words.get_allocator());
    for (unsigned shift = low; shift < high; shift += digitBits) {
        const unsigned bits = high - shift < digitBits ? high - shift : digitBits;
        const uint64_t digit = bits == digitBits ? mask : (uint64_t{1} << bits) - 1;
        if (((differ >> shift) & digit) == 0) continue;
        start.assign(mask + 2, 0);
        for (uint64_t v : words) ++start[((v >> shift) & digit) + 1];
        for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
        for (uint64_t v : words) other[start[(v >> shift) & digit]++] = v;
        words.swap(other);
    }
}
