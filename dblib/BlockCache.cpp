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
    if (m_spans[i].fd != kNoFd) {
        int8_t& slot = m_pageSlots[PageSlot(m_spans[i].fd, m_spans[i].offset)];
        if (slot == i) slot = -1;
    }
    m_spans[i] = span;
    if (span.fd != kNoFd) m_pageSlots[PageSlot(span.fd, span.offset)] = static_cast<int8_t>(i);
}

// Written back when dirty, then free; the buffer is kept for the next fill.
void BlockCache::Release(int i) {
    FlushBlock(i);
    SetFree(i);
}

// Entries of the descriptor that partly overlap [offset, offset + length) are dropped; an entry
// that contains the range, or lies wholly outside it, is kept. Returns the entry that contains
// the range, -1 when none. (The entries of a descriptor being disjoint, none other overlaps a
// range that one contains: the entry used last is tried first, and the search ends at a hit.)
int BlockCache::DropOverlapping(int fd, int64_t offset, int length) {
    const int64_t end = offset + length;
    const Span& last = m_spans[m_lastHit];
    if (last.fd == fd && last.offset <= offset && last.end >= end) return m_lastHit;
    // An entry that holds the range overlaps no other entry of the descriptor: nothing to drop.
    if (const int paged = m_pageSlots[PageSlot(fd, offset)]; paged >= 0) {
        const Span& e = m_spans[paged];
        if (e.fd == fd && e.offset <= offset && e.end >= end) {
            m_lastHit = paged;
            return paged;
        }
    }
    for (int i = 0; i < kEntries; ++i) {
        const Span& e = m_spans[i];
        if (e.fd != fd) continue;
        if (e.offset <= offset) {
            if (e.end >= end) {
                // Its page slot went to another entry since: it is the slot's again.
                m_pageSlots[PageSlot(fd, e.offset)] = static_cast<int8_t>(i);
                m_lastHit = i;
                return i;
            } else if (offset < e.end) {
                Release(i);
            }
        } else if (e.offset < end) {
            Release(i);
        }
    }
    return -1;
}

// The first free entry, else the one with the smallest stamp (written back and freed).
int BlockCache::ChooseEntry() {
    int victim = 0;
    for (int i = 0; i < kEntries; ++i) {
        if (m_spans[i].fd == kNoFd) return i;
        if (m_stamps[i] < m_stamps[victim]) victim = i;
    }
    Release(victim);
    return victim;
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
    int hit = DropOverlapping(fd, offset, length);
    if (hit >= 0) {
        Entry& e = m_entries[hit];
        std::memcpy(buffer, e.buffer.get() + (offset - e.offset), size_t(length));
        m_stamps[hit] = m_useCounter++;
        return length;
    }
    int i = ChooseEntry();
    long got = dbtx::ReadAt(fd, buffer, size_t(length), offset);
    if (got != length) return got;
    Fill(i, fd, offset, length, buffer, kClean);
    AssertDisjoint();
    return length;
}

const uint8_t* BlockCache::Peek(int fd, int64_t offset, int length, long& got) {
    int hit = DropOverlapping(fd, offset, length);
    if (hit >= 0) {
        m_stamps[hit] = m_useCounter++;
        got = length;
        return m_entries[hit].buffer.get() + (offset - m_entries[hit].offset);
    }
    int i = ChooseEntry();
    uint8_t* bytes = Reserve(i, length);
    got = dbtx::ReadAt(fd, bytes, size_t(length), offset);
    if (got != length) return nullptr;
    Claim(i, fd, offset, length, kClean);
    AssertDisjoint();
    return bytes;
}

long BlockCache::Write(int fd, const void* buffer, int64_t offset, int length) {
    int hit = DropOverlapping(fd, offset, length);
    if (hit >= 0) {
        Entry& e = m_entries[hit];
        std::memcpy(e.buffer.get() + (offset - e.offset), buffer, size_t(length));
        m_stamps[hit] = m_useCounter++;
        e.state = kDirty;
        return length;
    }
    Fill(ChooseEntry(), fd, offset, length, buffer, kDirty);
    AssertDisjoint();
    return length;
}

void BlockCache::Forget(int fd) {
    for (int i = 0; i < kEntries; ++i)
        if (m_spans[i].fd == fd) Release(i);
}
