#include "dblib/BlockCache.h"

#include "dblib/DiskMgr.h"
#include "dblib/Transaction.h"
#include "platform/FileSystem.h"

#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>

BlockCache* BlockCache::s_cache = nullptr;
int BlockCache::s_users = 0;

void BlockCache::Acquire() {
    if (s_users++ == 0) {
        s_cache = new (std::nothrow) BlockCache();
        if (!s_cache) {
            s_users = 0;
            IsamFatal("%s", kIsamOutOfMemory);
        }
    }
}

void BlockCache::Release() {
    if (s_users > 0 && --s_users == 0) {
        delete s_cache;
        s_cache = nullptr;
    }
}

BlockCache::BlockCache() { std::memset(m_pageSlots, -1, sizeof m_pageSlots); }

BlockCache::~BlockCache() {
    for (int i = 0; i < kEntries; ++i)
        if (m_entries[i].state != kFree) FlushBlock(i);
}

void BlockCache::FlushBlock(int i) {
    Entry& e = m_entries[i];
    if (e.state == kDirty && !IsamFatalPending()) {
        errno = 0;
        if (dbtx::WriteAt(e.fd, e.buffer.get(), size_t(e.length), e.offset) != e.length) {
            SetFree(i);   // never written again after the fatal report
            DiskMgr::WriteFailed(e.fd);
        }
    }
    if (e.state != kFree) e.state = kClean;
}

void BlockCache::SetFree(int i) {
    m_entries[i].state = kFree;
    SetSpan(i, {});
}

void BlockCache::SetSpan(int i, const Span& span) {
    const uint16_t bit = uint16_t(1u << i);
    if (const int fd = m_spans[i].fd; fd != kNoFd) {
        int8_t& slot = m_pageSlots[PageSlot(fd, m_spans[i].offset)];
        if (slot == i) slot = -1;
        if (fd >= 0 && fd < kMaskedFds) m_fdEntries[fd] &= uint16_t(~bit);
    }
    m_spans[i] = span;
    if (span.fd != kNoFd) {
        m_pageSlots[PageSlot(span.fd, span.offset)] = static_cast<int8_t>(i);
        if (span.fd >= 0 && span.fd < kMaskedFds) m_fdEntries[span.fd] |= bit;
        m_freeEntries &= ~uint32_t(bit);
    } else {
        m_freeEntries |= bit;
    }
}

// Written back when dirty, then free; the buffer is kept for the next fill.
void BlockCache::Release(int i) {
    FlushBlock(i);
    SetFree(i);
}

// Entries of the descriptor that partly overlap [offset, offset + length) are dropped; an entry
// that contains the range, or lies wholly outside it, is kept. Returns the entry that contains
// the range; when none does, -1 and in `chosen` the entry to fill with it: the first free one,
// else the one used longest ago (written back and freed). (The entries of a descriptor being
// disjoint, none other overlaps a range that one contains: the entry used last and the one that
// begins in the range's page are tried first.)
int BlockCache::DropOverlapping(int fd, int64_t offset, int length, int& chosen) {
    const int64_t end = offset + length;
    const Span& last = m_spans[m_lastHit];
    if (last.fd == fd && last.offset <= offset && last.end >= end) return m_lastHit;
    if (const int paged = m_pageSlots[PageSlot(fd, offset)]; paged >= 0) {
        const Span& e = m_spans[paged];
        if (e.fd == fd && e.offset <= offset && e.end >= end) {
            m_lastHit = paged;
            return paged;
        }
    }
    // The descriptor's entries: which hold the range, which overlap it.
    uint32_t holds = 0, overlaps = 0;
    for (uint32_t left = EntriesOf(fd); left != 0; left &= left - 1) {
        const int i = __builtin_ctz(left);
        const Span& e = m_spans[i];
        const uint32_t same = e.fd == fd;
        holds |= (same & (e.offset <= offset) & (e.end >= end)) << i;
        overlaps |= (same & (e.offset < end) & (e.end > offset)) << i;
    }
    if (holds != 0) {
        const int i = __builtin_ctz(holds);
        // Its page slot went to another entry since: it is the slot's again.
        m_pageSlots[PageSlot(fd, m_spans[i].offset)] = static_cast<int8_t>(i);
        m_lastHit = i;
        return i;
    }
    for (uint32_t left = overlaps; left != 0; left &= left - 1) Release(__builtin_ctz(left));
    if (m_freeEntries != 0) {
        chosen = __builtin_ctz(m_freeEntries);
        return -1;
    }
    int victim = 0;
    uint32_t oldest = m_stamps[0];
    for (int i = 1; i < kEntries; ++i) {
        const uint32_t stamp = m_stamps[i];
        victim = stamp < oldest ? i : victim;
        oldest = stamp < oldest ? stamp : oldest;
    }
    Release(victim);
    chosen = victim;
    return -1;
}

// The entry's buffer, grown to `length` bytes when smaller.
uint8_t* BlockCache::Reserve(int i, int length) {
    Entry& e = m_entries[i];
    if (e.capacity < length) {
        e.buffer.reset(new (std::nothrow) uint8_t[size_t(length)]);
        e.capacity = e.buffer ? length : 0;
        if (!e.buffer) IsamFatal("%s", kIsamOutOfMemory);
    }
    return e.buffer.get();
}

void BlockCache::Fill(int i, int fd, int64_t offset, int length, const void* data, int state) {
    std::memcpy(Reserve(i, length), data, size_t(length));
    Claim(i, fd, offset, length, state);
}

void BlockCache::Claim(int i, int fd, int64_t offset, int length, int state) {
    Entry& e = m_entries[i];
    e.state = state;
    e.fd = fd;
    e.offset = offset;
    e.length = length;
    SetSpan(i, {fd, offset, offset + length});
    m_stamps[i] = m_useCounter++;
    m_lastHit = i;
}

void BlockCache::AssertDisjoint() const {
#ifndef NDEBUG
    for (int i = 0; i < kEntries; ++i) {
        const int fd = m_spans[i].fd;
        assert(((m_freeEntries >> i) & 1) == (fd == kNoFd));
        assert(fd < 0 || fd >= kMaskedFds || ((m_fdEntries[fd] >> i) & 1));
    }
    for (int i = 0; i < kEntries; ++i)
        for (int j = i + 1; j < kEntries; ++j) {
            const Entry& a = m_entries[i];
            const Entry& b = m_entries[j];
            if (a.state == kFree || b.state == kFree || a.fd != b.fd) continue;
            assert(a.End() <= b.offset || b.End() <= a.offset);
        }
#endif
}

long BlockCache::Read(int fd, void* buffer, int64_t offset, int length) {
    int i = -1;
    const int hit = DropOverlapping(fd, offset, length, i);
    if (hit >= 0) {
        Entry& e = m_entries[hit];
        std::memcpy(buffer, e.buffer.get() + (offset - e.offset), size_t(length));
        m_stamps[hit] = m_useCounter++;
        return length;
    }
    long got = dbtx::ReadAt(fd, buffer, size_t(length), offset);
    if (got != length) return got;
    Fill(i, fd, offset, length, buffer, kClean);
    AssertDisjoint();
    return length;
}

const uint8_t* BlockCache::Peek(int fd, int64_t offset, int length, long& got) {
    int i = -1;
    const int hit = DropOverlapping(fd, offset, length, i);
    if (hit >= 0) {
        m_stamps[hit] = m_useCounter++;
        got = length;
        return m_entries[hit].buffer.get() + (offset - m_entries[hit].offset);
    }
    uint8_t* bytes = Reserve(i, length);
    got = dbtx::ReadAt(fd, bytes, size_t(length), offset);
    if (got != length) return nullptr;
    Claim(i, fd, offset, length, kClean);
    AssertDisjoint();
    return bytes;
}

long BlockCache::Write(int fd, const void* buffer, int64_t offset, int length) {
    int i = -1;
    const int hit = DropOverlapping(fd, offset, length, i);
    if (hit >= 0) {
        Entry& e = m_entries[hit];
        std::memcpy(e.buffer.get() + (offset - e.offset), buffer, size_t(length));
        m_stamps[hit] = m_useCounter++;
        e.state = kDirty;
        return length;
    }
    Fill(i, fd, offset, length, buffer, kDirty);
    AssertDisjoint();
    return length;
}

void BlockCache::Forget(int fd) {
    for (int i = 0; i < kEntries; ++i)
        if (m_spans[i].fd == fd) Release(i);
}
