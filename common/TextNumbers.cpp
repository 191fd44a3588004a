/*
 * Gives each distinct text the number it was first emplaced with. Emplace probes linearly from the
 * hash's upper bits, checks the stored hash before the length and the bytes in texts_, and appends
 * new texts to the one buffer. Grow reinserts slots from their saved hashes, so no text is hashed
 * again.
 */
#include "common/TextNumbers.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace {

// Never the empty slot's 0; a slot's place comes from the bits above the lowest.
uint32_t HashOf(std::string_view text) { return static_cast<uint32_t>(std::hash<std::string_view>{}(text)) | 1; }

// Over three quarters full: 12 texts fit 16 slots (48 > 48 is false), 13 do not.
bool Crowded(size_t texts, size_t slots) { return texts * 4 > slots * 3; }

}  // namespace

void TextNumbers::Reserve(size_t texts) {
    // E.g. 12 texts: bit_ceil(13) is 16, not crowded, so 16 slots.
    size_t wanted = std::bit_ceil(texts + 1);
    while (Crowded(texts, wanted)) wanted *= 2;
    if (wanted > slots_.size()) Grow(wanted);
    entries_.reserve(texts);
}

void TextNumbers::Clear() {
    texts_.clear();
    entries_.clear();
    slots_.clear();
}

void TextNumbers::Grow(size_t slots) {
    std::vector<Slot> old(slots, Slot{});
    old.swap(slots_);
    const size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.hash == 0) continue;
        size_t i = (s.hash >> 1) & mask;
        while (slots_[i].hash != 0) i = (i + 1) & mask;
        slots_[i] = s;
    }
}

std::pair<uint32_t, bool> TextNumbers::Emplace(std::string_view text, uint32_t number) {
    // Growing before the probe keeps an empty slot, so the probe loop below always ends.
    if (slots_.empty() || Crowded(entries_.size() + 1, slots_.size())) Grow(std::max<size_t>(16, slots_.size() * 2));
    const uint32_t hash = HashOf(text);
    const size_t mask = slots_.size() - 1;
    size_t i = (hash >> 1) & mask;
    for (; slots_[i].hash != 0; i = (i + 1) & mask) {
        if (slots_[i].hash != hash) continue;
        const Entry& e = entries_[slots_[i].entry];
        if (e.length == text.size() && texts_.compare(e.at, e.length, text) == 0) return {e.number, false};
    }
    // i is the empty slot where the probe stopped; the new entry's index is the current count.
    slots_[i] = Slot{hash, static_cast<uint32_t>(entries_.size())};
    entries_.push_back(Entry{static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(text.size()), number});
    texts_.append(text);
    return {number, true};
}
