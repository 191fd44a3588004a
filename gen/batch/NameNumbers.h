// The numbers of name texts (at most kLongest bytes, as NAME records hold them) in one
// open-addressed table of slots holding the text itself: a lookup reads one slot in most cases,
// where a node map reads its bucket, the node before and the node, each elsewhere in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

class NameNumbers {
public:
    static constexpr size_t kLongest = 31;

    // The number of the text; null when the table has none (always for a longer text).
    const int32_t* Find(std::string_view text) const;
    // Gives the text the number. A longer text is not kept: false.
    bool Set(std::string_view text, int32_t number);
    void Clear();
    size_t Size() const { return used_; }

private:
    static constexpr uint8_t kEmpty = 0xFF;
    struct Slot {
        uint32_t hash = 0;
        int32_t number = 0;
        uint8_t length = kEmpty;
        char text[kLongest];
    };
    static uint32_t HashOf(std::string_view text);
    // The slot holding the text, else the empty slot where it goes (the table has room).
    size_t SlotOf(std::string_view text, uint32_t hash) const;
    void Grow();

    std::vector<Slot> slots_;   // a power of two of them, at most three quarters used
    size_t used_ = 0;
};
