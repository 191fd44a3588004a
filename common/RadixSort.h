// The stable radix sort of 32- or 64-bit words by a range of their bits: keys packed above a
// record number or an arrival index, sorted in a few linear passes instead of by comparisons.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

// Sorts the words by their bits from `low` up to `high` (at most the word's width), keeping the
// order of words whose bits there are equal: least significant digit first, each pass stable.
// Only the bits that differ between words are sorted on, in as few passes of at most
// `digitBits` bits (at most 16) as they take, the passes of equal width; a pass whose digit is
// the same in every word is passed over. Words is a vector of uint32_t or uint64_t (any
// allocator).
template <class Words>
void RadixSortByBits(Words& words, unsigned low, unsigned high, unsigned digitBits) {
    using Word = typename Words::value_type;
    constexpr unsigned kWordBits = sizeof(Word) * 8;
    if (words.size() < 2 || low >= high) return;
    const Word field = static_cast<Word>((high >= kWordBits ? ~Word{0} : static_cast<Word>((Word{1} << high) - 1)) &
                                         ~static_cast<Word>((Word{1} << low) - 1));
    Word differ = 0;
    const Word first = words[0];
    for (Word v : words) differ |= v ^ first;
    differ &= field;
    if (differ == 0) return;
    // Bits outside the lowest and the highest that differ are the same in every word.
    const unsigned from = static_cast<unsigned>(std::countr_zero(differ));
    const unsigned width = static_cast<unsigned>(std::bit_width(differ)) - from;
    const unsigned passes = (width + digitBits - 1) / digitBits;
    const unsigned bits = (width + passes - 1) / passes;
    std::vector<size_t> start((size_t{1} << bits) + 1);
    Words other(words.size(), words.get_allocator());
    for (unsigned shift = from; shift < from + width; shift += bits) {
        const unsigned take = std::min(bits, from + width - shift);   // the last digit ends at the highest bit
        const Word digit = static_cast<Word>((Word{1} << take) - 1);
        if (((differ >> shift) & digit) == 0) continue;
        std::fill(start.begin(), start.end(), 0);
        for (Word v : words) ++start[((v >> shift) & digit) + 1];
        for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
        for (Word v : words) other[start[(v >> shift) & digit]++] = v;
        words.swap(other);
    }
}

// The positions 0 to n - 1 of the n `keys` (32- or 64-bit words) into `order` (a vector of
// uint32_t, any allocator), ascending by key, equal keys in position order: the passes of
// RadixSortByBits over the bits where the keys differ, moving positions rather than keys (for
// keys too wide to share a word with their position).
template <class Word, class Positions>
void RadixOrderOfKeys(const Word* keys, size_t n, unsigned digitBits, Positions& order) {
    order.resize(n);
    Word differ = 0;
    for (size_t i = 0; i < n; ++i) differ |= keys[i] ^ keys[0];
    const unsigned from = differ == 0 ? 0 : static_cast<unsigned>(std::countr_zero(differ));
    const unsigned width = static_cast<unsigned>(std::bit_width(differ)) - from;
    const unsigned passes = (width + digitBits - 1) / digitBits;
    const unsigned bits = passes == 0 ? 0 : (width + passes - 1) / passes;
    const Word digit = static_cast<Word>((Word{1} << bits) - 1);
    std::vector<uint32_t> start((size_t{1} << bits) + 1);
    Positions other(order.get_allocator());
    other.resize(n);
    bool first = true;   // the positions still in their own order
    for (unsigned p = 0; p < passes; ++p) {
        const unsigned shift = from + p * bits;
        if (((differ >> shift) & digit) == 0) continue;
        // The counts do not depend on the order the keys are in: read in position order.
        std::fill(start.begin(), start.end(), 0);
        for (size_t i = 0; i < n; ++i) ++start[((keys[i] >> shift) & digit) + 1];
        for (size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
        if (first) {
            for (size_t i = 0; i < n; ++i) other[start[(keys[i] >> shift) & digit]++] = static_cast<uint32_t>(i);
        } else {
            for (uint32_t i : order) other[start[(keys[i] >> shift) & digit]++] = i;
        }
        order.swap(other);
        first = false;
    }
    if (first) {
        for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
    }
}
