// The number first given to each text: an open-addressing table over one buffer of the texts,
// for the many short texts (names) of an image or a database, where a map of strings would make
// an allocation of each and touch several times the memory. The texts together stay below 4 GiB.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TextNumbers {
public:
    // Room for `texts` texts without growing.
    void Reserve(size_t texts);
    void Clear();
    // The number of `text` and false when it has one; else gives it `number`: `number` and true.
    std::pair<uint32_t, bool> Emplace(std::string_view text, uint32_t number);
    size_t Size() const { return entries_.size(); }
    // The i-th text given a number (i < Size()).
    std::string_view Text(size_t i) const { return std::string_view(texts_).substr(entries_[i].at, entries_[i].length); }

private:
    struct Slot {
        uint32_t hash = 0;    // 0: empty
        uint32_t entry = 0;   // in entries_
    };
    struct Entry {
        uint32_t at;   // of the text in texts_
        uint32_t length;
        uint32_t number;
    };
    void Grow(size_t slots);

    std::string texts_;
    std::vector<Entry> entries_;
    std::vector<Slot> slots_;   // a power of two of them, at most three quarters used
};
