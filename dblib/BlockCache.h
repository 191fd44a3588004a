// The process-wide cache of byte ranges used by every cached DiskMgr: 16 entries, each holding
// exactly the range a caller once read or wrote, keyed by descriptor, written back when dirty.
//
// Invariants:
// - The used entries of one descriptor never overlap: a request first drops (writing back when
//   dirty) every entry that partly overlaps it, and a new entry is made only when no entry
//   contains the range. So each file byte has at most one cached copy.
// - A clean entry holds the file's bytes; a dirty entry holds bytes newer than the file's, and
//   they reach the file before the entry is reused, dropped or forgotten, before its descriptor
//   is closed, and when the last DiskMgr goes. A write-back that fails is fatal for the process
//   (no later write follows), so the file never mixes a lost range with newer ones silently.
// - A descriptor that is closed has no entry left, so a reused descriptor number sees no stale
//   bytes.
#pragma once

#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>

class BlockCache {
public:
    static constexpr int kEntries = 16;
    enum State : int { kFree = 0, kClean = 1, kDirty = 2 };

    struct Entry {
        std::unique_ptr<uint8_t[]> buffer;
        int capacity = 0;   // bytes allocated in buffer (kept for reuse while the entry is free)
        int state = kFree;
        int fd = -1;
        int64_t offset = 0;
        int length = 0;
        int64_t End() const { return offset + length; }
    };

    // The cache of the process; null while no DiskMgr lives.
    static BlockCache* Instance() { return s_cache; }
    // Instance counting of DiskMgr: the first Acquire builds the cache, the last Release writes
    // back every dirty entry and frees it.
    static void Acquire();
    static void Release();

    [[nodiscard]] long Read(int fd, void* buffer, int64_t offset, int length);
    // Read's bytes in place in the entry that holds them, with Read's effects on the entries;
    // null (`got` the count Read returns) when the file cannot give them all. The bytes stay
    // valid until the next call.
    [[nodiscard]] const uint8_t* Peek(int fd, int64_t offset, int length, long& got);
    [[nodiscard]] long Write(int fd, const void* buffer, int64_t offset, int length);
    // Writes back and frees every entry of the descriptor.
    void Forget(int fd);
    // Writes a dirty entry back; the entry is clean afterwards.
    void FlushBlock(int entry);

    const Entry& At(int i) const { return m_entries[i]; }

private:
    BlockCache();
    ~BlockCache();
    int DropOverlapping(int fd, int64_t offset, int length, int& chosen);
    void SetFree(int entry);
    void Release(int entry);
    uint8_t* Reserve(int entry, int length);
    // Makes the entry hold [offset, offset + length) of the descriptor, its bytes already in.
    void Claim(int entry, int fd, int64_t offset, int length, int state);
    void Fill(int entry, int fd, int64_t offset, int length, const void* data, int state);
    // Checks that no two used entries of one descriptor overlap (debug builds only).
    void AssertDisjoint() const;

    // The ranges of the entries side by side, for the searches: descriptor (kNoFd while the entry
    // is free: a value no caller passes, not even a failed open's -1), first byte and end; and
    // the use stamps.
    static constexpr int kNoFd = INT_MIN;
    struct Span {
        int fd = kNoFd;
        int64_t offset = 0;
        int64_t end = 0;
    };
    // Sets an entry's range (a free entry's: Span{}), keeping the page slots.
    void SetSpan(int entry, const Span& span);
    Span m_spans[kEntries];
    uint32_t m_stamps[kEntries] = {};
    Entry m_entries[kEntries];
    uint32_t m_useCounter = 0;
    int m_lastHit = 0;   // the entry found or filled last
    // The entry that begins in a 1024-byte page of a descriptor, by a hash of the two (-1 none):
    // a lookup that finds an entry holding the range there is done without the search; one
    // that does not, searches.
    static constexpr int kPageSlots = 256;
    static int PageSlot(int fd, int64_t offset) {
        return int((uint32_t(offset >> 10) * 0x9E3779B1u + uint32_t(fd) * 0x85EBCA6Bu) >> 24);
    }
    int8_t m_pageSlots[kPageSlots];
    // The entries of each descriptor below kMaskedFds, one bit each, and the free entries: a
    // miss looks at those entries only (the others' descriptors: all used entries).
    static constexpr int kMaskedFds = 256;
    static_assert(kEntries <= 16, "an entry mask of a descriptor is 16 bits");
    uint16_t m_fdEntries[kMaskedFds] = {};
    uint32_t m_freeEntries = (1u << kEntries) - 1;
    uint32_t EntriesOf(int fd) const {
        return fd >= 0 && fd < kMaskedFds ? m_fdEntries[fd] : ~m_freeEntries & ((1u << kEntries) - 1);
    }

    static BlockCache* s_cache;
    static int s_users;
};
