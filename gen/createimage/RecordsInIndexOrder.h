// The records of a file read in the order of its slots below the record layers, and put in the
// order of one of its indexes by sorting: counting for a number key, radix passes over the bytes
// of a text key. The records of one key stay in slot order, as an index that allows a key more
// than once orders them (by record number). The read may run on a thread beside the library's
// user (StoredRecordsAt).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/RadixSort.h"
#include "dblib/RecordFile.h"
#include "gen/shell/CGenDBOpen.h"
#include "platform/BulkMemory.h"

// A table of records: filled a record at a time, it takes its memory in huge pages.
template <class T>
using RecordTable = std::vector<T, platform::BulkAllocator<T>>;

// Whether the record file loads a record's bytes into its fields unchanged and in place (each
// field at its own offset, every byte of Rec a field's): tried with two patterns that give each
// byte a value of its own.
template <class Rec>
bool LoadsInPlace(RecordFile& file, Rec& fields) {
    static_assert(std::is_trivially_copyable_v<Rec>);
    if (file.RecordLength() != static_cast<int>(sizeof(Rec))) return false;
    const Rec kept = fields;
    std::array<uint8_t, sizeof(Rec)> pattern{};
    bool same = true;
    for (int pass = 0; pass < 2 && same; ++pass) {
        for (size_t i = 0; i < pattern.size(); ++i) {
            pattern[i] = static_cast<uint8_t>(pass == 0 ? i % 255 + 1 : i / 255 + 1);
        }
        std::memset(static_cast<void*>(&fields), 0, sizeof(Rec));
        file.CopyIn(pattern.data());
        same = std::memcmp(static_cast<const void*>(&fields), pattern.data(), sizeof(Rec)) == 0;
    }
    fields = kept;
    return same;
}

// The record whose bytes are at `bytes` (a record that loads in place), copied once: taken by a
// table's push_back, it is not first cleared as an emplaced one would be.
template <class Rec>
Rec RecordAt(const uint8_t* bytes) {
    Rec r;
    std::memcpy(static_cast<void*>(&r), bytes, sizeof(Rec));
    return r;
}

// Room for the records of a file of `slots` slots, within reason (a damaged header may claim
// far more).
inline size_t SlotRoom(int32_t slots) { return static_cast<size_t>(std::clamp(slots, 0, 1 << 22)); }

// Every live record of a file, in the order of its slots: the data file read many slots at a
// time below the record layers, the records taken from the pieces.
template <class Rec>
RecordTable<Rec> StoredRecords() {
    auto& file = DbifFile<Rec>();
    Rec& fields = file;
    RecordTable<Rec> out;
    if (!file.IsOpen()) return out;
    out.reserve(SlotRoom(file.SlotCount()));
    const bool inPlace = LoadsInPlace(file, fields);
    const Rec kept = fields;
    file.ForEachLiveSlot([&](int32_t, const uint8_t* bytes) {
        if (inPlace) {
            out.push_back(RecordAt<Rec>(bytes + 2));
        } else {
            file.CopyIn(bytes + 2);
            out.push_back(fields);
        }
    });
    fields = kept;
    return out;
}

// The bytes of each live record of a file whose records load in place (LoadsInPlace), read
// through `fd` (a DuplicateDescriptor of it) as FileMgr::ForEachLiveSlotAt reads: for a thread
// beside the library's user. False when the read fails or the file ends inside a slot.
template <class Rec, class Visit>
bool ForEachStoredAt(int fd, Visit&& visit) {
    return FileMgr::ForEachLiveSlotAt(fd, static_cast<int>(sizeof(Rec)) + 2,
                                      [&visit](int32_t, const uint8_t* bytes) { visit(bytes + 2); });
}

// StoredRecords read by ForEachStoredAt.
template <class Rec>
bool StoredRecordsAt(int fd, size_t room, RecordTable<Rec>* out) {
    out->clear();
    out->reserve(room);
    return ForEachStoredAt<Rec>(fd, [out](const uint8_t* bytes) { out->push_back(RecordAt<Rec>(bytes)); });
}

// Each record read by ForEachStoredAt handed to `each` in turn, none kept.
template <class Rec, class Each>
bool EachStoredRecordAt(int fd, Each&& each) {
    return ForEachStoredAt<Rec>(fd, [&each](const uint8_t* bytes) {
        const Rec r = RecordAt<Rec>(bytes);
        each(r);
    });
}

namespace index_order {

// Eight bytes of a text key at `bytes`, from the first zero on cleared, most significant first.
// The text ends within them when the last is zero (a text holds no zero before its end).
inline uint64_t TextWord(const char* bytes) {
    uint64_t word = 0;
    std::memcpy(&word, bytes, sizeof word);
    const uint64_t zeros = (word - 0x0101010101010101) & ~word & 0x8080808080808080;
    if (zeros != 0) word &= (uint64_t{1} << (std::countr_zero(zeros) & ~7)) - 1;
    return __builtin_bswap64(word);
}

inline constexpr size_t kRadixFrom = 4096;

// Puts read[order[i]] at i for every i without a second table: each record moves once, along
// the cycles of the order, which is used up (each entry ends as its own position).
template <class Table>
void TakeInOrder(Table& read, uint32_t* order) {
    for (size_t i = 0; i < read.size(); ++i) {
        if (order[i] == i) continue;   // in place, or its cycle moved already
        const auto held = read[i];
        size_t to = i;
        for (;;) {
            const uint32_t from = order[to];
            order[to] = static_cast<uint32_t>(to);
            if (from == i) {
                read[to] = held;
                break;
            }
            read[to] = read[from];
            to = from;
        }
    }
}

// Puts the records of `in` (record numbers in slot order, all of one key before the bytes at
// `offset`; null: 0 to n - 1) into `out` in order of the key's bytes from `offset` to `width`,
// equal keys in slot order. False when `unique` and two records have the same key.
template <class Text>
bool OrderFrom(Text text, size_t offset, size_t width, bool unique, const uint32_t* in, uint32_t* out, size_t n) {
    const auto record = [in](uint64_t i) { return in ? in[i] : static_cast<uint32_t>(i); };
    RecordTable<uint64_t> words;
    words.reserve(n);
    for (size_t i = 0; i < n; ++i) words.push_back(TextWord(text(record(i)) + offset));
    // Positions in `in` in order of their words. (A radix sort's counts of 2048 digits pay from
    // a few thousand words on; fewer are compared.)
    RecordTable<uint32_t> sorted;
    if (n >= kRadixFrom) {
        RadixOrderOfKeys(words.data(), n, 11, sorted);
    } else {
        sorted.resize(n);
        for (size_t i = 0; i < n; ++i) sorted[i] = static_cast<uint32_t>(i);
        std::stable_sort(sorted.begin(), sorted.end(), [&](uint32_t a, uint32_t b) { return words[a] < words[b]; });
    }
    for (size_t i = 0; i < n; ++i) out[i] = record(sorted[i]);
    // Runs of one word: the same key when the text ends within it or the key does, else
    // ordered by the bytes that follow. Without bytes to follow, repeats are the index's.
    if (!unique && offset + 8 >= width) return true;
    const auto word = [&](size_t i) { return words[sorted[i]]; };
    std::vector<uint32_t> run;
    for (size_t first = 0; first < n;) {
        size_t last = first + 1;
        while (last < n && word(last) == word(first)) ++last;
        if (last - first > 1) {
            if ((word(first) & 0xFF) == 0 || offset + 8 >= width) {
                if (unique) return false;
            } else {
                run.assign(out + first, out + last);
                if (!OrderFrom(text, offset + 8, width, unique, run.data(), out + first, run.size())) return false;
            }
        }
        first = last;
    }
    return true;
}

}  // namespace index_order

// Records in slot order put in the order of an index on the number `key`, moved in place along
// the order (a table of positions, not a second table of records).
template <class Rec>
void SortByNumber(RecordTable<Rec>& read, int32_t Rec::*key) {
    const size_t n = read.size();
    bool ordered = true;
    int32_t lowest = n > 0 ? read[0].*key : 0;
    int32_t highest = lowest;
    for (size_t i = 1; i < n; ++i) {
        const int32_t k = read[i].*key;
        ordered = ordered && read[i - 1].*key <= k;
        lowest = std::min(lowest, k);
        highest = std::max(highest, k);
    }
    if (ordered) return;
    if (n > UINT32_MAX) {
        std::stable_sort(read.begin(), read.end(), [key](const Rec& a, const Rec& b) { return a.*key < b.*key; });
        return;
    }
    const std::unique_ptr<uint32_t[]> order(new uint32_t[n]);   // every entry written below
    const uint64_t span = static_cast<uint64_t>(int64_t{highest} - lowest) + 1;
    if (span > 4 * uint64_t{n} + (1 << 16)) {
        for (size_t i = 0; i < n; ++i) order[i] = static_cast<uint32_t>(i);
        std::stable_sort(order.get(), order.get() + n,
                         [&read, key](uint32_t a, uint32_t b) { return read[a].*key < read[b].*key; });
    } else {
        // Counted by key, then each record's position placed after the ones of lower keys and
        // the earlier ones of its own.
        std::vector<uint32_t> starts(static_cast<size_t>(span) + 1, 0);
        for (const Rec& r : read) ++starts[static_cast<size_t>(int64_t{r.*key} - lowest) + 1];
        for (size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
        for (size_t i = 0; i < n; ++i) order[starts[static_cast<size_t>(int64_t{read[i].*key} - lowest)]++] = static_cast<uint32_t>(i);
    }
    index_order::TakeInOrder(read, order.get());
}

// Records in slot order put in the order of an index on a text of `width` bytes (a multiple
// of 8; `text` gives a record's): by its bytes up to its end, zeros after it, as unsigned
// numbers. False, the records left as they were, when `unique` and two have the same key (an
// index that holds a key once cannot hold both).
template <class Rec, class Text>
bool SortByText(RecordTable<Rec>& read, Text text, size_t width, bool unique) {
    const size_t n = read.size();
    if (n < 2) return true;
    if (n > UINT32_MAX) return false;
    const std::unique_ptr<uint32_t[]> order(new uint32_t[n]);   // every entry written by the order
    const auto textOf = [&read, text](uint32_t i) { return text(read[i]); };
    if (!index_order::OrderFrom(textOf, 0, width, unique, nullptr, order.get(), n)) return false;
    index_order::TakeInOrder(read, order.get());
    return true;
}

// Every record of a file in the order of its index on the number `key`.
template <class Rec>
RecordTable<Rec> RecordsByNumber(int32_t Rec::*key) {
    RecordTable<Rec> read = StoredRecords<Rec>();
    SortByNumber(read, key);
    return read;
}

// Every record of a file in the order of its index on an 8-byte text that may repeat.
template <class Rec>
RecordTable<Rec> RecordsByText(const char* (*text)(const Rec&)) {
    RecordTable<Rec> read = StoredRecords<Rec>();
    (void)SortByText(read, text, 8, false);
    return read;
}
