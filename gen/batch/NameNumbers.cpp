/*
 * Keeps a number per name text in one open-addressed table probed linearly. Find and Set both
 * locate a slot through SlotOf, which walks on from the hash's slot until it meets the text or an
 * empty slot. Set doubles the table before it passes three quarters full, so each walk meets an
 * empty slot and stops.
 */
#include "gen/batch/NameNumbers.h"

#include <cstring>
#include <functional>

uint32_t NameNumbers::HashOf(std::string_view text) {
    const uint64_t h = std::hash<std::string_view>{}(text);
    return uint32_t(h ^ (h >> 32));
}

size_t NameNumbers::SlotOf(std::string_view text, uint32_t hash) const {
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots_[i];
        if (s.length == kEmpty) return i;
        if (s.hash == hash && s.length == text.size() && std::memcmp(s.text, text.data(), text.size()) == 0) return i;
    }
}

const int32_t* NameNumbers::Find(std::string_view text) const {
    // An empty table, as after Clear, has no slot to index, and a longer text can never have been
    // stored.
    if (used_ == 0 || text.size() > kLongest) return nullptr;
    const Slot& s = slots_[SlotOf(text, HashOf(text))];
    return s.length == kEmpty ? nullptr : &s.number;
}

bool NameNumbers::Set(std::string_view text, int32_t number) {
    if (text.size() > kLongest) return false;
    // Example: with 768 of 1024 slots used, 769 * 4 = 3076 > 3072, so the table grows first; an
    // empty table grows to 1024 slots.
    if ((used_ + 1) * 4 > slots_.size() * 3) Grow();
    const uint32_t hash = HashOf(text);
    Slot& s = slots_[SlotOf(text, hash)];
    if (s.length == kEmpty) {
        s.hash = hash;
        s.length = uint8_t(text.size());
        std::memcpy(s.text, text.data(), text.size());
        ++used_;
    }
    s.number = number;
    return true;
}

void NameNumbers::Clear() {
    slots_.clear();
    used_ = 0;
}

void NameNumbers::Grow() {
    std::vector<Slot> old(slots_.empty() ? 1024 : slots_.size() * 2);
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.length == kEmpty) continue;
        size_t i = s.hash & mask;
        while (slots_[i].length != kEmpty) i = (i + 1) & mask;
        slots_[i] = s;
    }
}
