#include "dblib/Transaction.h"

#include "dblib/BlockCache.h"
#include "dblib/CacheSetting.h"
#include "dblib/DiskMgr.h"
#include "platform/BulkMemory.h"
#include "platform/FileSystem.h"
#include "platform/WorkerThread.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <memory>
#include <unordered_map>
#include <vector>

namespace dbtx {
namespace {

constexpr int64_t kPage = 1024;   // one index node
// Journal: the magic, then parts, each entries, then the end mark and a checksum of everything
// before it (a commit writes one part; pages written before the commit add one each time).
// Entry 'S': path, the file's old length. Entry 'P': path, offset, length, the old bytes.
// Entry 'N' (a commit's part, synced commits): path, the file's new length, the length of what
// follows, then for each page the transaction wrote: offset, length, the hash of its new bytes.
// "DBJOURN2" sums 64-bit words (an 8-byte checksum); journals of "DBJOURN1" (a byte-wise
// 4-byte checksum) are still played back.
constexpr size_t kMagicSize = 8;
constexpr char kMagic1[kMagicSize] = {'D', 'B', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr char kMagic2[kMagicSize] = {'D', 'B', 'J', 'O', 'U', 'R', 'N', '2'};
// "DBJOURN3": "DBJOURN2" with a nonce of 8 bytes after the magic. The file of a synced commit's
// journal stays for the next one, which writes over it from its start: parts left behind it
// were summed with another nonce and never count. A commit's end clears the magic (spent).
constexpr char kMagic3[kMagicSize] = {'D', 'B', 'J', 'O', 'U', 'R', 'N', '3'};
constexpr size_t kNonceSize = 8;
// "DBJOURN4": a journal of deferred commits. After the magic and the nonce, the boot id of the
// system that wrote it (kBootIdSize bytes, the text padded with zeros); then parts, one a
// commit, each with the new bytes of every page the commit wrote ('R': path, offset, length, the
// bytes) and each file's new length ('L': path, length), the end mark and the checksum of all
// the journal holds before it from the nonce on. A commit is durable once its part is synced;
// its pages then go to the files unsynced, and the files are synced later, for many commits at
// once (a checkpoint), before the journal is marked spent. "DBJOURNA" is the same journal while
// every commit in it is whole in the files (written, maybe not yet on the disk): readers need not
// wait for a recovery, unless the system was started again since (the boot id differs).
// A recovery plays every whole part into the files in order, whatever the mark.
constexpr char kMagic4[kMagicSize] = {'D', 'B', 'J', 'O', 'U', 'R', 'N', '4'};
constexpr char kMagicApplied[kMagicSize] = {'D', 'B', 'J', 'O', 'U', 'R', 'N', 'A'};
constexpr size_t kBootIdSize = 40;
constexpr size_t kRedoHead = kMagicSize + kNonceSize + kBootIdSize;
// A journal file kept from commit to commit at most this long; a longer one is removed.
constexpr int64_t kKeptJournal = int64_t{32} << 20;
constexpr char kEndMark[4] = {'E', 'N', 'D', '.'};
// Pages held in memory but unchanged, at most this many, are written with the changed pages
// around them so that the two runs go out in one call.
constexpr int64_t kJoinGap = 4;

// Pages read in one call: a miss reads the pages not held of its group of kReadAhead; a miss
// right after a miss on the page before (a file read in order) reads up to kReadOnward pages.
constexpr int64_t kReadAhead = 16;
constexpr int64_t kReadOnward = 64;
// Page buffers are cut from blocks of this many: one allocation for many pages.
constexpr size_t kPagesPerBlock = 64;

// Returns a page buffer to the free ones.
struct PageFree {
    void operator()(uint8_t* bytes) const;
};
using PageBytes = std::unique_ptr<uint8_t[], PageFree>;

struct Page {
    PageBytes bytes;
    bool dirty = false;
    bool used = false;   // touched since the last sweep of the cache (it stays one more sweep)
};

// The pages held of one file, by page number: a slot per page up to the last one held (a few
// bytes per page of the file), so that a lookup is an index. A slot holds a page while it has
// bytes.
class PageTable {
public:
    size_t size() const { return held_; }
    // The slots, held or not: the pages held are those below it.
    int64_t Slots() const { return int64_t(slots_.size()); }
    Page* Find(int64_t n) {
        if (n < 0 || n >= int64_t(slots_.size())) return nullptr;
        Page& p = slots_[size_t(n)];
        return p.bytes ? &p : nullptr;
    }
    bool Holds(int64_t n) const { return n >= 0 && n < int64_t(slots_.size()) && slots_[size_t(n)].bytes; }
    // The held page n (the caller knows it is held).
    Page& operator[](int64_t n) { return slots_[size_t(n)]; }
    Page& Add(int64_t n, Page&& page) {
        if (n >= int64_t(slots_.size())) slots_.resize(size_t(n) + 1);
        Page& p = slots_[size_t(n)];
        p = std::move(page);
        ++held_;
        return p;
    }
    void Erase(int64_t n) {
        slots_[size_t(n)] = Page();
        --held_;
    }
    void clear() {
        std::vector<Page>().swap(slots_);
        held_ = 0;
    }

private:
    std::vector<Page> slots_;
    size_t held_ = 0;
};

// A page of a file as a transaction left it: where, how many bytes, their hash.
struct Written {
    int64_t page;
    uint32_t length;
    uint64_t hash;
};

// What is known of one file: its length and the pages read or changed.
struct File {
    int64_t size = 0;      // as reads see it
    int64_t disk = 0;      // the file's length on disk
    int64_t oldSize = 0;   // on disk when the transaction first changed the file
    PageTable pages;
    std::vector<int64_t> dirty;   // pages changed and not yet written, in the order first changed
    bool changed = false;         // changed in the open transaction
    // Of a file changed in the transaction: its old length is in the journal, and the pages
    // whose old bytes are (written early to the file, changing them again journals nothing).
    bool sizeJournaled = false;
    std::vector<bool> journaled;
    // Of a synced transaction: the pages written early, with the hash of the bytes written.
    std::vector<Written> early;
    size_t earlyKept = 0;   // its size after it last kept one entry a page
    std::string name;             // its name in the journal: the name in its folder
    int opens = 0;                // open descriptors
    int writer = -1;              // the last one opened for writing while it is open, else -1
    int64_t lastMiss = -2;        // the last page read from the file
    bool keepAtClose = false;     // the last close keeps the unchanged pages (KeepPagesAtClose)
    bool kept = false;            // closed with its pages held; `closed` is the file as it was then
    struct stat closed {};
};

// The memory of the page buffers: blocks cut into buffers, the buffers not in use. A freed
// buffer is used again before new memory (which costs page faults and an allocator search), so a
// file whose pages were dropped lends them to the next one. The blocks go when no buffer is in
// use. The first blocks are small; once the pages fill kSmallBlocks of them, blocks are bulk
// memory in huge pages: a fault per 2 MiB instead of one per 4 KiB (past a few dozen pages the
// faults cost more than clearing a huge page), and pages met in random order cost far fewer
// address-translation misses.
class PageMemory {
public:
    PageMemory() = default;
    PageMemory(const PageMemory&) = delete;
    PageMemory& operator=(const PageMemory&) = delete;
    ~PageMemory() { Release(); }

    uint8_t* Take() {
        if (free_.empty()) {
            const size_t pages = blocks_.size() < kSmallBlocks                      ? kPagesPerBlock
                                 : blocks_.size() < kSmallBlocks + kHeapBulkBlocks ? kPagesPerBulkBlock
                                                                                   : kPagesPerLargeBlock;
            uint8_t* block = pages == kPagesPerBlock ? new uint8_t[pages * kPage]
                                                     : static_cast<uint8_t*>(platform::AllocateBulk(pages * kPage));
            try {
                blocks_.push_back({block, pages});
                free_.reserve(free_.size() + pages);
            } catch (...) {
                Free(block, pages);
                throw;
            }
            for (size_t i = pages; i-- > 0;) free_.push_back(block + i * kPage);
        }
        uint8_t* buffer = free_.back();
        free_.pop_back();
        ++inUse_;
        return buffer;
    }
    void Give(uint8_t* buffer) {
        free_.push_back(buffer);
        if (--inUse_ > 0) return;
        Release();
    }

private:
    struct Block {
        uint8_t* bytes;
        size_t pages;
    };
    static constexpr size_t kSmallBlocks = 2;                  // 128 KiB of pages
    static constexpr size_t kPagesPerBulkBlock = (size_t{2} << 20) / kPage;
    // Past this many bulk blocks (the share of the heap kept for tables), blocks are mapped whole
    // in huge pages of their own.
    static constexpr size_t kHeapBulkBlocks = 8;
    static constexpr size_t kPagesPerLargeBlock = (size_t{8} << 20) / kPage;

    static void Free(uint8_t* block, size_t pages) {
        if (pages == kPagesPerBlock) delete[] block;
        else platform::FreeBulk(block, pages * kPage);
    }
    void Release() {
        free_.clear();
        for (const Block& b : blocks_) Free(b.bytes, b.pages);
        blocks_.clear();
    }

    std::vector<Block> blocks_;
    std::vector<uint8_t*> free_;
    size_t inUse_ = 0;
};

// The checksum of "DBJOURN2" journals taken piece by piece: 64-bit words, then the bytes of a
// last part word one by one.
class Checksum2 {
public:
    void Add(const void* data, size_t length) {
        const auto* in = static_cast<const uint8_t*>(data);
        while (length > 0) {
            if (held_ == 0 && length >= 8) {
                for (; length >= 8; in += 8, length -= 8) Word(in);
                continue;
            }
            const size_t take = std::min(length, 8 - held_);
            std::memcpy(part_ + held_, in, take);
            held_ += take;
            in += take;
            length -= take;
            if (held_ == 8) {
                Word(part_);
                held_ = 0;
            }
        }
    }
    uint64_t Value() const {
        uint64_t h = h_;
        for (size_t i = 0; i < held_; ++i) h = (h ^ part_[i]) * 1099511628211ull;
        return h;
    }

private:
    void Word(const uint8_t* in) {
        uint64_t w;
        std::memcpy(&w, in, 8);
        h_ = (h_ ^ w) * 1099511628211ull;
        h_ ^= h_ >> 29;
    }
    uint64_t h_ = 14695981039346656037ull;
    uint8_t part_[8] = {};
    size_t held_ = 0;
};

// The hash of a page's bytes that a commit's 'N' entries give: four lanes of 64-bit words (one
// multiply chain each, so that they run side by side), then the bytes left, then the length.
uint64_t PageHash(const uint8_t* bytes, size_t length) {
    constexpr uint64_t kPrime = 1099511628211ull;
    uint64_t h[4] = {14695981039346656037ull, 0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull};
    size_t at = 0;
    for (; at + 32 <= length; at += 32)
        for (int k = 0; k < 4; ++k) {
            uint64_t w;
            std::memcpy(&w, bytes + at + 8 * k, 8);
            h[k] = (h[k] ^ w) * kPrime;
            h[k] ^= h[k] >> 29;
        }
    for (; at < length; ++at) h[0] = (h[0] ^ bytes[at]) * kPrime;
    uint64_t out = length;
    for (uint64_t lane : h) {
        out = (out ^ lane) * kPrime;
        out ^= out >> 31;
    }
    return out;
}

struct State {
    PageMemory memory;   // before the files: their pages come back here when they go
    bool active = false;
    std::string folder;
    std::string journal;
    std::map<std::string, File> files;              // by path
    std::vector<File*> byFd;                        // open descriptors, by number
    std::unordered_map<int, std::string> paths;
    bool synced = true;
    size_t pages = 0;                               // pages held
    size_t dirtyPages = 0;                          // of them changed in the transaction
    size_t limit = size_t(kDefaultCacheMB) << 20 >> 10;   // pages held at most
    // The page last touched.
    File* lastFile = nullptr;
    int64_t lastPage = -1;
    Page* last = nullptr;
    std::string journalHeads;   // kept from commit to commit, its memory already in use
    // Once changed pages were written before the commit (to keep the cache within its limit):
    // the journal stays open, parts are added to it, and the folder is held until the end.
    int journalFd = -1;
    int64_t journalEnd = 0;
    Checksum2 journalSum;
    int folderFd = -1;
    bool spilled = false;
    // Until then the files hold the old bytes of the changed pages: the journal takes them from
    // there when it is written. While the journal is open, the old bytes of a page go to it when the page is first changed,
    // as entries of the journal's next part (not kept beside the page): gathered here, written
    // when this holds kStreamed bytes or the part is closed. `partOpen`: entries were added
    // since the last end mark.
    std::string streamed;
    bool partOpen = false;
    bool journalNamed = false;   // the folder was synced since the journal was made
    // The folder of a synced commit's journal whose end (spent, or `journalRemoved`) is not yet synced:
    // that journal's 'N' entries tell a recovery that the commit is whole, until a write made
    // outside a transaction changes a file it names (SettleJournalEnd comes first).
    std::string journalEndUnsynced;
    bool journalRemoved = false;
    std::function<void(const std::string&)> beforeJournalEnd;
    IoCounts counts;
    // Commits whose files are not yet synced: their folder (empty when none), the journal's nonce,
    // length and running checksum, and the files they wrote.
    bool deferCommits = true;
    struct Deferred {
        std::string folder;
        uint64_t nonce = 0;
        int64_t end = 0;
        Checksum2 sum;
        std::set<std::string> files;
    } deferred;
    // The deferred journal held shared while its commits are not synced in the files: a
    // recovery by another program leaves the journal of a writer that is still running alone.
    int deferredLock = -1;
    bool checkpointAtExit = false;
    std::string checkpointFailed;   // the file of the last checkpoint's failure
    std::function<void(const std::string&)> afterDeferredSync;
};

constexpr size_t kStreamed = size_t{64} << 10;

State* g_state = nullptr;

[[gnu::noinline, gnu::cold]] State& MakeState() {
    static State s;
    g_state = &s;
    return s;
}

// The state, made at the first use; a plain load after it (no guard on the paths of every read).
[[gnu::always_inline]] inline State& S() {
    State* s = g_state;
    return s ? *s : MakeState();
}

void PageFree::operator()(uint8_t* bytes) const { S().memory.Give(bytes); }

PageBytes NewPageBytes() { return PageBytes(S().memory.Take()); }

void ForgetLast() {
    State& s = S();
    s.lastFile = nullptr;
    s.lastPage = -1;
    s.last = nullptr;
}

long RawRead(int fd, void* buffer, size_t length, int64_t offset) {
    ++S().counts.reads;
    return platform::ReadAt(fd, buffer, length, offset);
}

long RawWrite(int fd, const void* buffer, size_t length, int64_t offset) {
    ++S().counts.writes;
    return platform::WriteAt(fd, buffer, length, offset);
}

// Writes the pieces one after the other from `offset`, in as few calls as the system allows,
// each call counted in `writes`; false (errno set) when not all of them were written.
bool RawWriteV(int fd, std::vector<iovec>& pieces, int64_t offset, uint64_t& writes) {
    size_t first = 0;
    while (first < pieces.size()) {
        const int count = int(std::min<size_t>(pieces.size() - first, IOV_MAX));
        ++writes;
        errno = 0;
        const ssize_t n = ::pwritev(fd, pieces.data() + first, count, offset);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = ENOSPC;
            return false;
        }
        offset += n;
        for (size_t left = size_t(n); left > 0;) {
            iovec& v = pieces[first];
            const size_t take = std::min(left, v.iov_len);
            v.iov_base = static_cast<uint8_t*>(v.iov_base) + take;
            v.iov_len -= take;
            left -= take;
            if (v.iov_len == 0) ++first;
        }
        while (first < pieces.size() && pieces[first].iov_len == 0) ++first;
    }
    return true;
}

// Syncs without counting: also called from helper threads.
bool DiskSync(int fd) { return !S().synced || ::fdatasync(fd) == 0; }

bool RawSync(int fd) {
    if (S().synced) ++S().counts.syncs;
    return DiskSync(fd);
}

[[gnu::always_inline]] inline File* FileOf(int fd) {
    const std::vector<File*>& byFd = S().byFd;
    return fd >= 0 && size_t(fd) < byFd.size() ? byFd[size_t(fd)] : nullptr;
}

void DropPages(File& f) {
    S().pages -= f.pages.size();
    f.pages.clear();
    ForgetLast();
}

// Frees the file's unchanged pages.
void DropCleanPages(File& f) {
    State& s = S();
    ForgetLast();
    // Up to the last page held, not over every slot of the file.
    for (int64_t n = 0, left = int64_t(f.pages.size()); left > 0 && n < f.pages.Slots(); ++n) {
        if (!f.pages.Holds(n)) continue;
        --left;
        if (!f.pages[n].dirty) {
            f.pages.Erase(n);
            --s.pages;
        }
    }
}

// Frees unchanged pages until the pages held come to `target`: first
// those not touched since the last sweep (the others are marked for the next one), then any.
void Sweep(size_t target) {
    State& s = S();
    ForgetLast();
    for (int pass = 0; pass < 2; ++pass)
        for (auto& [path, f] : s.files)
            for (int64_t n = 0; n < f.pages.Slots(); ++n) {
                if (s.pages <= target) return;
                if (!f.pages.Holds(n)) continue;
                Page& p = f.pages[n];
                if (p.dirty || (pass == 0 && p.used)) {
                    p.used = false;
                } else {
                    f.pages.Erase(n);
                    --s.pages;
                }
            }
}

void Spill();

// Keeps the pages held within the limit: when it is reached, unchanged pages go down to three
// quarters of it, or to half the room below (a sixteenth of the limit) above the changed pages,
// whichever is more. When the changed pages leave less than that room to the others, they are
// written early (Spill: a journal sync each time) so that they can go too. A miss costs a read
// only: changed pages may fill most of the cache.
void MakeRoom() {
    State& s = S();
    if (s.pages < s.limit) return;
    const size_t room = std::max<size_t>(s.limit / 16, 4);
    if (s.active && s.dirtyPages + room > s.limit) Spill();
    Sweep(std::max(s.limit - s.limit / 4, s.dirtyPages + room / 2));
}

// Reads `count` pages' bytes from `start` straight into the page buffers, `onDisk` bytes in
// all (the file ends there); false (errno set) when the file cannot give them.
bool ReadIntoPages(int fd, const PageBytes* pages, int64_t count, int64_t start, int64_t onDisk) {
    iovec pieces[kReadOnward];
    int n = 0;
    for (int64_t i = 0; i < count && i * kPage < onDisk; ++i)
        pieces[n++] = {pages[i].get(), size_t(std::min<int64_t>(kPage, onDisk - i * kPage))};
    int at = 0;
    int64_t offset = start;
    while (at < n) {
        ++S().counts.reads;
        errno = 0;
        const ssize_t got = ::preadv(fd, pieces + at, n - at, offset);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (errno == 0) errno = EIO;
            return false;
        }
        offset += got;
        // Past the pieces filled; a piece filled in part goes on from where it stopped.
        for (size_t left = size_t(got); left > 0;) {
            const size_t piece = std::min(left, pieces[at].iov_len);
            pieces[at].iov_base = static_cast<uint8_t*>(pieces[at].iov_base) + piece;
            pieces[at].iov_len -= piece;
            left -= piece;
            if (pieces[at].iov_len == 0) ++at;
        }
    }
    return true;
}

// Reads a page not held (with the pages around it that the read takes in); null when it cannot
// be read.
[[gnu::noinline]] Page* ReadPage(int fd, File& f, int64_t page) {
    State& s = S();
    MakeRoom();
    const int64_t end = f.disk;
    // A miss right after a miss on the page before reads the following pages not held too.
    // Any other miss reads the pages not held around it in its group of kReadAhead, so that a
    // walk in another order than the file's reads each group once; but only the page when the
    // cache holds less than twice the file, where the group's other pages would mostly go before
    // they are used.
    int64_t first = page;
    int64_t count = 1;
    if (f.lastMiss == page - 1) {
        while (count < kReadOnward && (page + count) * kPage < end && !f.pages.Holds(page + count)) ++count;
    } else if (end / kPage * 2 <= int64_t(s.limit)) {
        const int64_t group = page - page % kReadAhead;
        while (first > group && !f.pages.Holds(first - 1)) --first;
        while (first + count <= page ||
               (first + count < group + kReadAhead && (first + count) * kPage < end && !f.pages.Holds(first + count)))
            ++count;
    }
    const int64_t start = first * kPage;
    const int64_t onDisk = std::clamp<int64_t>(end - start, 0, count * kPage);
    PageBytes bytes[kReadOnward];
    for (int64_t i = 0; i < count; ++i) bytes[i] = NewPageBytes();
    if (onDisk > 0 && !ReadIntoPages(fd, bytes, count, start, onDisk)) return nullptr;
    f.lastMiss = first + count - 1;
    Page* held = nullptr;
    // The last page first: the table grows once, and no page placed moves after.
    for (int64_t i = count; i-- > 0;) {
        // Only what the file does not hold is cleared.
        const int64_t kept = std::clamp<int64_t>(onDisk - i * kPage, 0, kPage);
        if (kept < kPage) std::memset(bytes[i].get() + kept, 0, size_t(kPage - kept));
        Page p;
        p.bytes = std::move(bytes[i]);
        ++s.pages;
        Page& placed = f.pages.Add(first + i, std::move(p));
        if (first + i == page) held = &placed;
    }
    return held;
}

// PageOf for a page other than the one touched last.
[[gnu::noinline]] Page* TouchPage(State& s, int fd, File& f, int64_t page) {
    Page* held = f.pages.Find(page);
    if (!held && !(held = ReadPage(fd, f, page))) return nullptr;
    s.lastFile = &f;
    s.lastPage = page;
    s.last = held;
    held->used = true;
    return held;
}

// The page, read from the file when not held; null when it cannot be read. (A page about to be
// overwritten whole is read all the same: the journal needs its old bytes.)
inline Page* PageOf(State& s, int fd, File& f, int64_t page) {
    if (s.lastFile == &f && s.lastPage == page) return s.last;
    return TouchPage(s, fd, f, page);
}

bool operator<(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Whether `now` is a file as it was when `then` was taken: a change of its bytes or length
// moves its change time (which no call sets back), a replacement has another inode or time.
bool SameFile(const struct stat& then, const struct stat& now) {
    return then.st_dev == now.st_dev && then.st_ino == now.st_ino && then.st_size == now.st_size &&
           SameTime(then.st_mtim, now.st_mtim) && SameTime(then.st_ctim, now.st_ctim);
}

// The file of the descriptor, into `st`, when a later change is sure to give it another change
// time: it lies on a file system that keeps the times to the clock's tick, and it last changed
// before the present tick (a change within the tick could be stamped with the same time).
bool Settled(int fd, struct stat& st) {
    if (::fstat(fd, &st) != 0) return false;
    // A device keeps its file system while it is mounted: the answer for the last one serves
    // the files that follow on it.
    thread_local dev_t lastDevice = 0;
    thread_local bool lastFine = false, known = false;
    if (!known || st.st_dev != lastDevice) {
        struct statfs fs;
        if (::fstatfs(fd, &fs) != 0) return false;
        switch (static_cast<unsigned long>(fs.f_type)) {
        case 0xEF53:        // ext2, ext3, ext4
        case 0x01021994:    // tmpfs
        case 0x58465342:    // xfs
        case 0x9123683E:    // btrfs
        case 0x794C7630:    // overlay
            lastFine = true;
            break;
        default:
            lastFine = false;
            break;
        }
        lastDevice = st.st_dev;
        known = true;
    }
    if (!lastFine) return false;
    timespec now;
    return ::clock_gettime(CLOCK_REALTIME_COARSE, &now) == 0 && st.st_ctim < now;
}

uint32_t Checksum1(const std::string& bytes, size_t length) {
    uint32_t h = 2166136261u;
    for (size_t i = 0; i < length; ++i) h = (h ^ uint8_t(bytes[i])) * 16777619u;
    return h;
}

template <class T>
void Append(std::string& out, T value) {
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void AppendPath(std::string& out, char type, const std::string& path) {
    out.push_back(type);
    Append(out, uint16_t(path.size()));
    out.append(path);
}

template <class T>
bool Take(const std::string& in, size_t& at, T& value) {
    if (at + sizeof value > in.size()) return false;
    std::memcpy(&value, in.data() + at, sizeof value);
    at += sizeof value;
    return true;
}

// Whether the bytes begin with a deferred journal's magic ("DBJOURN4" or "DBJOURNA").
bool RedoMagic(const char* head) {
    return std::memcmp(head, kMagic4, kMagicSize) == 0 || std::memcmp(head, kMagicApplied, kMagicSize) == 0;
}

// Where the entries of a journal begin (after its magic, nonce and boot id as it has them).
size_t EntriesStart(const std::string& j) {
    if (j.size() >= kMagicSize && RedoMagic(j.data())) return kRedoHead;
    return j.size() >= kMagicSize && std::memcmp(j.data(), kMagic3, kMagicSize) == 0 ? kMagicSize + kNonceSize
                                                                                    : kMagicSize;
}

// Whether the bytes begin with a journal's magic: a journal not yet played back.
bool LiveMagic(const char* head) {
    return std::memcmp(head, kMagic1, kMagicSize) == 0 || std::memcmp(head, kMagic2, kMagicSize) == 0 ||
           std::memcmp(head, kMagic3, kMagicSize) == 0 || RedoMagic(head);
}

// This boot of the system as a deferred journal's head holds it (empty when unknown).
const std::string& BootId() {
    static const std::string id = [] {
        std::string text(kBootIdSize, '\0');
        const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::string();
        const ssize_t n = ::read(fd, text.data(), kBootIdSize);
        ::close(fd);
        if (n <= 0) return std::string();
        for (ssize_t i = 0; i < n; ++i)
            if (text[size_t(i)] == '\n') text[size_t(i)] = '\0';
        return text;
    }();
    return id;
}

// Whether the journal open at `fd` begins with a journal's magic.
bool LiveHead(int fd) {
    char head[kMagicSize];
    return platform::ReadAt(fd, head, kMagicSize, 0) == long(kMagicSize) && LiveMagic(head);
}

// Whether the journal open at `fd` is hot: live, and not a deferred one whose commits are whole
// in the files since this start of the system.
bool HotHead(int fd) {
    char head[kRedoHead];
    const long n = platform::ReadAt(fd, head, kRedoHead, 0);
    if (n < long(kMagicSize) || !LiveMagic(head)) return false;
    if (std::memcmp(head, kMagicApplied, kMagicSize) != 0) return true;
    std::string boot = BootId();
    if (boot.empty() || n < long(kRedoHead)) return true;
    boot.resize(kBootIdSize, '\0');
    return std::memcmp(head + kMagicSize + kNonceSize, boot.data(), kBootIdSize) != 0;
}

// The length of the entries part of the journal's whole parts (checked by end mark and
// checksum), or 0 when none is whole. A "DBJOURN2" journal is one part or several: each ends
// with the end mark and the checksum of all the journal holds before it; the parts after the
// first are added by a transaction that writes changed pages before its commit, each synced
// before the pages it saves are written, so a part cut short saved nothing yet.
size_t WholeLength(const std::string& j) {
    if (j.size() < kMagicSize) return 0;
    const bool v1 = std::memcmp(j.data(), kMagic1, kMagicSize) == 0;
    if (!v1 && !LiveMagic(j.data())) return 0;
    if (v1) {
        const size_t tail = sizeof kEndMark + 4;
        if (j.size() < kMagicSize + tail) return 0;
        const size_t end = j.size() - tail;
        if (std::memcmp(j.data() + end, kEndMark, sizeof kEndMark) != 0) return 0;
        uint32_t sum;
        std::memcpy(&sum, j.data() + end + sizeof kEndMark, 4);
        return sum == Checksum1(j, end + sizeof kEndMark) ? end : 0;
    }
    const bool redo = RedoMagic(j.data());
    Checksum2 check;
    size_t summed = redo ? kMagicSize : 0, whole = 0, at = EntriesStart(j);
    if (at > j.size()) return 0;
    while (at < j.size()) {
        const char type = j[at];
        if (type == kEndMark[0]) {
            uint64_t sum;
            if (at + sizeof kEndMark + sizeof sum > j.size() || std::memcmp(j.data() + at, kEndMark, sizeof kEndMark) != 0)
                break;
            check.Add(j.data() + summed, at + sizeof kEndMark - summed);
            summed = at + sizeof kEndMark;
            std::memcpy(&sum, j.data() + summed, sizeof sum);
            if (sum != check.Value()) break;
            whole = at;
            at = summed + sizeof sum;
            continue;
        }
        size_t next = at + 1;
        uint16_t n;
        int64_t value;
        uint32_t length = 0;
        const bool sized = redo ? type == 'R' : type == 'P' || type == 'N';
        const bool bare = redo ? type == 'L' : type == 'S';
        if ((!bare && !sized) || !Take(j, next, n) || (next += n) > j.size() || !Take(j, next, value) ||
            (sized && (!Take(j, next, length) || (next += length) > j.size())))
            break;
        at = next;
    }
    return whole;
}

// The name a journal gives a file: its name in the journal's folder, where every file of a
// transaction lies. A journal so names the files of the folder it lies in wherever the folder
// is copied or moved; the names of older journals (whole paths) are read the same way.
std::string NameInFolder(const std::string& path) { return platform::BaseName(path); }

// Whether the file at `path` lies in `folder`.
bool InFolder(const std::string& path, const std::string& folder) {
    std::string dir = platform::DirName(path);
    if (dir.empty()) dir.push_back('.');
    if (dir == folder) return true;
    struct stat a, b;
    return ::stat(dir.c_str(), &a) == 0 && ::stat(folder.empty() ? "." : folder.c_str(), &b) == 0 &&
           a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// An entry of a journal: its type ('S', 'P' or 'N'), the path of its file in the folder, its
// value (an old or new length, an offset) and the bytes that follow ('P', 'N').
struct JournalEntry {
    char type;
    std::string path;
    int64_t value;
    const char* bytes;
    uint32_t length;
};

// Calls `each` for each entry of the journal's whole parts (those before `end`), the files taken
// in `folder`; true when every entry was read and `each` said to go on for each. An entry that
// cannot be read stops the walk: the journal is not one a commit wrote.
template <class Each>
bool ForEachEntry(const std::string& j, size_t end, const std::string& folder, Each each) {
    size_t at = EntriesStart(j);
    while (at < end) {
        const char type = j[at++];
        if (type == kEndMark[0]) {   // the end of a part before the last
            at += sizeof kEndMark - 1 + sizeof(uint64_t);
            continue;
        }
        uint16_t n;
        JournalEntry e{type, {}, 0, nullptr, 0};
        if (!Take(j, at, n) || at + n > end) return false;
        const std::string name = NameInFolder(j.substr(at, n));
        if (name.empty() || name == "." || name == "..") return false;
        e.path = folder.empty() ? name : folder + "/" + name;
        at += n;
        if (!Take(j, at, e.value)) return false;
        if (type != 'S' && type != 'L') {
            if ((type != 'P' && type != 'N' && type != 'R') || !Take(j, at, e.length) || at + e.length > end)
                return false;
            e.bytes = j.data() + at;
            at += e.length;
        }
        if (!each(e)) return false;
    }
    return true;
}

// The files a journal is played into, each opened once (`held`: against every other open, as a
// writer holds it, for a recovery by another process than the one that wrote the journal;
// `create`: made when missing); the first failure's reason kept.
class PlayedFiles {
public:
    PlayedFiles(bool held, bool create) : held_(held), create_(create) {}
    ~PlayedFiles() {
        for (const auto& [path, fd] : fds_) Close(fd);
    }
    PlayedFiles(const PlayedFiles&) = delete;
    PlayedFiles& operator=(const PlayedFiles&) = delete;

    int Of(const std::string& path) {
        auto it = fds_.find(path);
        if (it != fds_.end()) return it->second;
        const int flags = O_RDWR | (create_ ? O_CREAT : 0);
        const int fd = held_ ? platform::OpenFile(path, flags, platform::Share::DenyReadWrite)
                             : ::open(path.c_str(), flags | O_CLOEXEC, 0666);
        fds_[path] = fd;
        return fd;
    }
    void Failed() {
        if (ok_) err_ = errno != 0 ? errno : EIO;
        ok_ = false;
    }
    bool Ok() const { return ok_; }
    // Syncs and closes every file; true when nothing failed (errno set otherwise).
    bool End() {
        for (const auto& [path, fd] : fds_) {
            errno = 0;
            if (fd >= 0 && !RawSync(fd)) Failed();
            Close(fd);
        }
        fds_.clear();
        errno = err_;
        return ok_;
    }

private:
    void Close(int fd) const {
        if (fd < 0) return;
        if (held_) platform::CloseQuietly(fd);
        else ::close(fd);
    }
    std::map<std::string, int> fds_;
    bool held_, create_;
    bool ok_ = true;
    int err_ = 0;
};

// Writes a journal's old bytes back into the files of `folder` and cuts them to their old
// lengths; syncs them. `held` as for PlayedFiles.
bool PlayBack(const std::string& j, size_t end, const std::string& folder, bool held) {
    PlayedFiles files(held, false);
    std::map<std::string, int64_t> sizes;
    const bool read = ForEachEntry(j, end, folder, [&](const JournalEntry& e) {
        if (e.type == 'S') sizes[e.path] = e.value;
        if (e.type != 'P') return true;   // 'N': what the commit left, nothing to play back
        errno = 0;
        const int fd = files.Of(e.path);
        if (fd < 0 || RawWrite(fd, e.bytes, e.length, e.value) != long(e.length)) files.Failed();
        return files.Ok();
    });
    if (files.Ok() && !read) {
        errno = EINVAL;
        files.Failed();
    }
    for (const auto& [path, size] : sizes) {
        if (!files.Ok()) break;
        const int fd = files.Of(path);
        if (fd < 0 && errno == ENOENT) continue;   // a file made in the transaction is gone
        if (fd < 0 || ::ftruncate(fd, size) != 0) files.Failed();
    }
    return files.End();
}

// Writes a deferred journal's commits into the files of `folder`, part by part in order (each
// page's new bytes, then each file cut or grown to its new length), and syncs them. `held` as
// for PlayedFiles.
bool PlayForward(const std::string& j, size_t end, const std::string& folder, bool held) {
    PlayedFiles files(held, true);
    const bool read = ForEachEntry(j, end, folder, [&](const JournalEntry& e) {
        errno = 0;
        const int fd = files.Of(e.path);
        if (fd < 0) files.Failed();
        else if (e.type == 'R' && RawWrite(fd, e.bytes, e.length, e.value) != long(e.length)) files.Failed();
        else if (e.type == 'L' && ::ftruncate(fd, e.value) != 0) files.Failed();
        return files.Ok();
    });
    if (files.Ok() && !read) {
        errno = EINVAL;
        files.Failed();
    }
    return files.End();
}

// Whether the journal's whole parts end with a commit's 'N' entries and every file of `folder`
// they name has its new length and the new bytes of every page the commit wrote: the commit
// reached the files whole (it was synced before its journal ended, or its process ended
// before the sync), and playing the journal back would undo it. Each file is synced once found
// whole: the journal may go then.
bool CommitReachedFiles(const std::string& j, size_t end, const std::string& folder) {
    bool any = false;
    std::vector<uint8_t> page(kPage);
    const bool whole = ForEachEntry(j, end, folder, [&](const JournalEntry& e) {
        if (e.type != 'N') return true;
        if (e.length % 20 != 0) return false;
        any = true;
        const int fd = ::open(e.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return e.value == 0;
        struct stat st {};
        bool same = ::fstat(fd, &st) == 0 && int64_t(st.st_size) == e.value;
        for (uint32_t at = 0; same && at < e.length; at += 20) {
            int64_t offset;
            uint32_t bytes;
            uint64_t hash;
            std::memcpy(&offset, e.bytes + at, 8);
            std::memcpy(&bytes, e.bytes + at + 8, 4);
            std::memcpy(&hash, e.bytes + at + 12, 8);
            same = bytes <= kPage && offset >= 0 && platform::ReadAt(fd, page.data(), bytes, offset) == long(bytes) &&
                   PageHash(page.data(), bytes) == hash;
        }
        same = same && RawSync(fd);
        ::close(fd);
        return same;
    });
    return whole && any;
}

// A descriptor of the folder holding `operation` (LOCK_EX, LOCK_SH) once it is had (a blocking
// wait); -1 when the folder cannot be opened.
int HoldFolder(const std::string& folder, int operation) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        while (::flock(fd, operation) != 0 && errno == EINTR) {
        }
    return fd;
}

// Makes the entries of the held folder durable (a journal's creation or removal): false with
// errno set when the folder cannot be synced.
bool SyncFolder(int fd) {
    if (!S().synced) return true;
    if (fd < 0) return false;
    ++S().counts.syncs;
    return ::fsync(fd) == 0;
}

// SyncFolder without counting, for a helper thread: 0, or the system's reason.
int SyncFolderError(int fd) {
    if (!S().synced) return 0;
    if (fd < 0) return EBADF;
    return ::fsync(fd) == 0 ? 0 : (errno ? errno : EIO);
}

// The database folder locked against other processes' commits and recoveries for the life of
// the object.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder) : m_fd(HoldFolder(folder, LOCK_EX)) {}
    ~FolderLock() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;
    bool Sync() const { return SyncFolder(m_fd); }

private:
    int m_fd;
};

// Syncs the end of the last synced commit's journal (the journal marked spent, or the folder it
// was removed from); false with errno set when the sync fails.
bool SyncJournalEnd() {
    State& s = S();
    if (s.journalEndUnsynced.empty()) return true;
    const std::string path = s.journalRemoved ? s.journalEndUnsynced : s.journalEndUnsynced + "/" + kJournalName;
    s.journalEndUnsynced.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;   // gone: nothing of it left to play back
    ++s.counts.syncs;
    const bool ok = ::fsync(fd) == 0;
    const int err = errno;
    ::close(fd);
    errno = err;
    return ok;
}

// A synced commit ended its journal in `folder` (`removed`, or marked spent) without syncing
// that, or a recovery found it spent: kept for SettleJournalEnd.
void NoteJournalEndUnsynced(const std::string& folder, bool removed) {
    State& s = S();
    if (!s.journalEndUnsynced.empty() && s.journalEndUnsynced != folder) SettleJournalEnd();
    s.journalEndUnsynced = folder;
    s.journalRemoved = removed;
}

// The transaction holds the folder from its first write to a file (a commit, or changed pages
// written early) to its end: readers and other writers then wait, as they see no half-done one.
void HoldFolderForWrites() {
    State& s = S();
    if (s.folderFd < 0) s.folderFd = HoldFolder(s.folder, LOCK_EX);
}

void ReleaseFolder() {
    State& s = S();
    if (s.folderFd >= 0) ::close(s.folderFd);
    s.folderFd = -1;
}

[[noreturn]] void Fail(const std::string& path, int err) {
    IsamFatal("Cannot write %s: %s", path.c_str(), std::strerror(err != 0 ? err : EIO));
}

bool ReadWhole(const std::string& path, std::string& out) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) out.append(buffer, size_t(n));
    const int err = errno;
    ::close(fd);
    errno = err;
    return n == 0;
}

// Plays the journal of the open transaction back (its whole parts: what reached the files) and
// removes it; true when there was none. The journal stays when it cannot be played back, for the
// next writer's recovery.
bool RollBack() {
    State& s = S();
    if (s.journalFd < 0) return true;
    ::close(s.journalFd);
    s.journalFd = -1;
    std::string j;
    const bool ok = ReadWhole(s.journal, j) && PlayBack(j, WholeLength(j), s.folder, false) &&
                    ::unlink(s.journal.c_str()) == 0;
    const int err = errno;
    if (ok) static_cast<void>(SyncFolder(s.folderFd));
    errno = err;
    return ok;
}

[[noreturn]] void FailTransaction(const std::string& path, int err) {
    Abandon();
    Fail(path, err);
}

using Changed = std::vector<std::pair<std::string, File*>>;

bool RecoverHeld(const std::string& folder, bool held, bool takeOver, const std::function<bool()>& syncFolder);

// Plays a journal left live in the transaction's folder (another program's deferred commits, or
// an interrupted one's) into its files, the folder held: before this program writes over it.
// False with errno set when it cannot be played.
bool PlayLiveJournal() {
    State& s = S();
    const int fd = ::open(s.journal.c_str(), O_RDONLY | O_CLOEXEC);
    const bool live = fd >= 0 && LiveHead(fd);
    if (fd >= 0) ::close(fd);
    return !live || RecoverHeld(s.folder, false, true, [&s] { return SyncFolder(s.folderFd); });
}

// Lets go of the deferred journal's hold.
void ReleaseDeferredLock() {
    State& s = S();
    if (s.deferredLock >= 0) ::close(s.deferredLock);
    s.deferredLock = -1;
}

bool Checkpoint();

// Opens the transaction's journal to be written from its start: the file a synced commit kept
// (its name is in the folder for good: the folder was synced when it was made), else a new one.
void OpenJournal() {
    State& s = S();
    // Deferred commits are made durable in their files first: this journal is written over.
    if (!s.deferred.folder.empty() && !Checkpoint()) FailTransaction(s.checkpointFailed, errno);
    if (s.synced && !PlayLiveJournal()) FailTransaction(s.journal, errno);
    errno = 0;
    s.journalFd = s.synced ? ::open(s.journal.c_str(), O_WRONLY | O_CLOEXEC) : -1;
    if (s.journalFd >= 0) s.journalNamed = true;
    else s.journalFd = ::open(s.journal.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0666);
    if (s.journalFd < 0) FailTransaction(s.journal, errno);
    s.journalEnd = 0;
}

uint64_t NewNonce();

// The head of a new journal: the magic and a nonce of its own.
void AppendJournalHead(std::string& out) {
    out.append(kMagic3, kMagicSize);
    Append(out, NewNonce());
}

uint64_t NewNonce() {
    static uint64_t count = 0;
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t x = uint64_t(now.tv_sec) * 1000000000ull + uint64_t(now.tv_nsec) + (uint64_t(::getpid()) << 40) + ++count;
    // splitmix64
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    x ^= x >> 31;
    return x;
}

// Adds an entry of the page's old bytes to the journal's open part.
void StreamOld(State& s, File& f, const uint8_t* old, int64_t page) {
    const int64_t start = page * kPage;
    const uint32_t length = uint32_t(std::min<int64_t>(kPage, f.oldSize - start));
    AppendPath(s.streamed, 'P', f.name);
    Append(s.streamed, start);
    Append(s.streamed, length);
    s.streamed.append(reinterpret_cast<const char*>(old), length);
    f.journaled[size_t(page)] = true;
    s.partOpen = true;
}

// Writes the old bytes gathered for the journal's open part to its end.
void WriteStreamed() {
    State& s = S();
    if (s.streamed.empty()) return;
    errno = 0;
    if (RawWrite(s.journalFd, s.streamed.data(), s.streamed.size(), s.journalEnd) != long(s.streamed.size()))
        FailTransaction(s.journal, errno);
    s.journalSum.Add(s.streamed.data(), s.streamed.size());
    s.journalEnd += int64_t(s.streamed.size());
    s.streamed.clear();
}

// Keeps the last entry of each page, in the order of the pages.
void KeepLastOfEachPage(std::vector<Written>& pages) {
    std::stable_sort(pages.begin(), pages.end(), [](const Written& a, const Written& b) { return a.page < b.page; });
    size_t kept = 0;
    for (size_t i = 0; i < pages.size(); ++i)
        if (i + 1 == pages.size() || pages[i + 1].page != pages[i].page) pages[kept++] = pages[i];
    pages.resize(kept);
}

// Adds to `f.early` the hash of each changed page of the file as it is about to be written.
void HashChangedPages(File& f) {
    for (int64_t page : f.dirty) {
        const int64_t start = page * kPage;
        if (start >= f.size) continue;
        const uint32_t length = uint32_t(std::min<int64_t>(kPage, f.size - start));
        f.early.push_back({page, length, PageHash(f.pages[page].bytes.get(), length)});
    }
}

// Appends a synced commit's 'N' entry of the file: its new length and each page the
// transaction wrote or is about to write (the last bytes of a page written more than once).
void AppendCommitted(std::string& out, File& f) {
    std::vector<Written>& pages = f.early;
    HashChangedPages(f);
    KeepLastOfEachPage(pages);
    std::string entries;
    for (const Written& w : pages) {
        if (w.page * kPage >= f.size) continue;
        Append(entries, w.page * kPage);
        Append(entries, w.length);
        Append(entries, w.hash);
    }
    pages.clear();
    f.earlyKept = 0;
    AppendPath(out, 'N', f.name);
    Append(out, f.size);
    Append(out, uint32_t(entries.size()));
    out += entries;
}

// Old bytes read from the files at most this many pages at a time, while a part is written.
constexpr size_t kOldPagesRead = 1024;

// The old bytes of changed pages, read from their files (which hold them until the transaction
// writes its first page) into `out`, kPage bytes an entry: consecutive pages of a file in one
// read, bytes past the file's end zeros. Each file is read through a descriptor of its own,
// opened here and kept in `fds` until the caller closes them. False (errno set) when a file
// cannot be read.
struct OldPage {
    File* file;
    const std::string* path;
    int64_t page;
    uint32_t length;
};
bool ReadOldBytes(const OldPage* pages, size_t count, uint8_t* out, std::map<File*, int>& fds) {
    State& s = S();
    for (size_t i = 0; i < count;) {
        File* f = pages[i].file;
        size_t n = 1;
        while (i + n < count && pages[i + n].file == f && pages[i + n].page == pages[i].page + int64_t(n) &&
               pages[i + n - 1].length == kPage)
            ++n;
        auto [it, added] = fds.try_emplace(f, -1);
        if (added) it->second = ::open(pages[i].path->c_str(), O_RDONLY | O_CLOEXEC);
        const int fd = it->second;
        if (fd < 0) return false;
        size_t length = 0;
        for (size_t k = 0; k < n; ++k) length += pages[i + k].length;
        uint8_t* to = out + i * kPage;
        ++s.counts.reads;
        const long got = platform::ReadAt(fd, to, length, pages[i].page * kPage);
        if (got < 0) return false;
        std::memset(to + got, 0, length - size_t(got));
        i += n;
    }
    return true;
}

// Adds a part to the transaction's journal: the old length of each file not yet in it and the
// old bytes of its changed pages not yet in it (read from the files a share at a time), then, of
// a synced commit (`committing`: every file it changed), the 'N' entries, the end mark and the
// checksum of all the journal holds before it, with the entries' heads gathered in one buffer;
// then syncs the journal, and at its creation the folder. Nothing when there is nothing to add; a
// failure ends the transaction (its journal played back).
void AddToJournal(const Changed& changed, const Changed* committing = nullptr) {
    State& s = S();
    std::vector<size_t> headEnds;   // of each entry's head in `heads`
    std::vector<OldPage> entries;
    std::string& heads = s.journalHeads;
    heads.clear();
    if (s.journalFd < 0) AppendJournalHead(heads);
    else WriteStreamed();
    bool any = false;
    for (const auto& [path, f] : changed) {
        const std::string name = NameInFolder(path);
        if (!f->sizeJournaled) {
            if (!InFolder(path, s.folder)) FailTransaction(path, EXDEV);
            AppendPath(heads, 'S', name);
            Append(heads, f->oldSize);
            any = true;
        }
        for (int64_t page : f->dirty) {
            const int64_t start = page * kPage;
            if (start >= f->oldSize) break;
            if (f->journaled[size_t(page)]) continue;
            const uint32_t length = uint32_t(std::min<int64_t>(kPage, f->oldSize - start));
            AppendPath(heads, 'P', name);
            Append(heads, start);
            Append(heads, length);
            headEnds.push_back(heads.size());
            entries.push_back({f, &path, page, length});
        }
    }
    const bool commitPart = committing && s.synced;
    if (commitPart)
        for (const auto& [path, f] : *committing) AppendCommitted(heads, *f);
    if (!any && entries.empty() && !s.partOpen && !commitPart) return;
    heads.append(kEndMark, sizeof kEndMark);

    errno = 0;
    if (s.journalFd < 0) OpenJournal();
    std::vector<uint8_t> old(std::min(entries.size(), kOldPagesRead) * size_t(kPage));
    std::map<File*, int> readers;
    auto closeReaders = [&readers] {
        for (const auto& [f, fd] : readers)
            if (fd >= 0) ::close(fd);
        readers.clear();
    };
    std::vector<iovec> pieces;
    size_t at = 0;
    int64_t offset = s.journalEnd;
    uint64_t checksum = 0;
    // A share of the entries at a time; the last write ends with the tail (the commit's heads
    // and the end mark) and the checksum of all before it.
    for (size_t first = 0;; first += kOldPagesRead) {
        const size_t count = std::min(kOldPagesRead, entries.size() - first);
        if (!ReadOldBytes(entries.data() + first, count, old.data(), readers)) {
            const int err = errno != 0 ? errno : EIO;
            const std::string path = *entries[first].path;
            closeReaders();
            FailTransaction(path, err);
        }
        pieces.clear();
        for (size_t i = 0; i < count; ++i) {
            pieces.push_back({heads.data() + at, headEnds[first + i] - at});
            pieces.push_back({old.data() + i * kPage, entries[first + i].length});
            at = headEnds[first + i];
        }
        const bool last = first + count == entries.size();
        if (last) pieces.push_back({heads.data() + at, heads.size() - at});
        for (const iovec& v : pieces) s.journalSum.Add(v.iov_base, v.iov_len);
        if (last) {
            checksum = s.journalSum.Value();
            s.journalSum.Add(&checksum, sizeof checksum);
            pieces.push_back({&checksum, sizeof checksum});
        }
        const int64_t from = offset;
        for (const iovec& v : pieces) offset += int64_t(v.iov_len);
        if (!RawWriteV(s.journalFd, pieces, from, s.counts.writes)) {
            const int err = errno;
            closeReaders();
            FailTransaction(s.journal, err);
        }
        if (last) break;
    }
    closeReaders();
    // The journal's bytes and, the first time, its name in the folder reach the disk side by
    // side, before any file is changed.
    int folderError = 0;
    platform::WorkerThread folderSync;
    const bool named = !s.journalNamed;
    s.journalNamed = true;
    if (named) {
        if (s.synced && s.folderFd >= 0) ++s.counts.syncs;
        folderSync.Start([&s, &folderError] { folderError = SyncFolderError(s.folderFd); });
    }
    const bool synced = RawSync(s.journalFd);
    const int journalError = errno;
    folderSync.Join();
    if (!synced) FailTransaction(s.journal, journalError);
    if (folderError != 0) FailTransaction(s.journal, folderError);
    // The last commit's journal is gone from the disk: removed with the folder synced, or written
    // over (a new nonce: its parts no longer count) and synced.
    if (s.synced && s.journalEndUnsynced == s.folder) s.journalEndUnsynced.clear();
    s.journalEnd = offset;
    s.partOpen = false;
    for (const auto& [path, f] : changed) {
        f->sizeJournaled = true;
        for (int64_t page : f->dirty) {
            if (page * kPage >= f->oldSize) break;
            f->journaled[size_t(page)] = true;
        }
    }
}

// Writes the file's changed pages, sorted, through `fd`: runs of consecutive pages in one call
// each (a short gap of pages held unchanged is written over with the bytes the file already
// has), each call counted in `writes`; false (errno set) on a failure.
bool WriteChanged(File& f, int fd, uint64_t& writes) {
    // A file cut shorter in the transaction is cut on disk first (its old bytes are in the
    // journal); its changed pages past the new end are not written.
    if (f.disk > f.size) {
        if (::ftruncate(fd, f.size) != 0) return false;
        f.disk = f.size;
    }
    std::vector<iovec> run;
    for (size_t k = 0; k < f.dirty.size();) {
        const int64_t first = f.dirty[k];
        if (first * kPage >= f.size) break;
        int64_t last = first;
        run.clear();
        run.push_back({f.pages[first].bytes.get(), size_t(kPage)});
        for (++k; k < f.dirty.size(); ++k) {
            const int64_t next = f.dirty[k];
            if (next - last - 1 > kJoinGap || next * kPage >= f.size) break;
            bool held = true;
            for (int64_t g = last + 1; held && g < next; ++g) held = f.pages.Holds(g);
            if (!held) break;
            for (int64_t g = last + 1; g <= next; ++g) run.push_back({f.pages[g].bytes.get(), size_t(kPage)});
            last = next;
        }
        // The last page of the file may be a part of one.
        const int64_t end = std::min<int64_t>((last + 1) * kPage, f.size);
        run.back().iov_len = size_t(end - last * kPage);
        if (!RawWriteV(fd, run, first * kPage, writes)) return false;
        f.disk = std::max(f.disk, end);
        if (k < f.dirty.size() && f.dirty[k] * kPage >= f.size) break;
    }
    return true;
}

// Keeps the hash of each changed page written early, for the commit's 'N' entries (a page
// written again replaces its entry once they are many).
void NoteWrittenEarly(File& f) {
    HashChangedPages(f);
    if (f.early.size() >= 2 * f.earlyKept + 1024) {
        KeepLastOfEachPage(f.early);
        f.earlyKept = f.early.size();
    }
}

// The written pages are unchanged ones from here on.
void MarkWritten(File& f) {
    State& s = S();
    for (int64_t page : f.dirty) f.pages[page].dirty = false;
    s.dirtyPages -= f.dirty.size();
    f.dirty.clear();
}

// The files of `changed` with pages to write, those sorted.
Changed SortedWrites(const Changed& changed) {
    Changed out;
    for (const auto& c : changed)
        if (!c.second->dirty.empty()) {
            std::sort(c.second->dirty.begin(), c.second->dirty.end());
            out.push_back(c);
        }
    return out;
}

// Writes the changed pages of each file of `changed` through its descriptor in `fds`, then syncs
// it when `sync`: each file on a thread of its own, so that one file's sync overlaps the others'
// writes and the device sees the files' flushes together. Each file's failure: 0, or the system's
// reason.
// Calls `each(i)` for every i below `count`, each on a thread of its own (the first on this one).
template <class Each>
void EachOnAThread(size_t count, const Each& each) {
    std::vector<platform::WorkerThread> helpers(count > 1 ? count - 1 : 0);
    for (size_t i = 1; i < count; ++i) helpers[i - 1].Start([&each, i] { each(i); });
    if (count > 0) each(0);
    for (platform::WorkerThread& t : helpers) t.Join();
}

std::vector<int> SaveFiles(const Changed& changed, const std::vector<int>& fds, bool sync) {
    State& s = S();
    std::vector<int> errors(changed.size(), 0);
    std::vector<uint64_t> writes(changed.size(), 0);
    auto save = [&](size_t i) {
        errno = 0;
        if (!WriteChanged(*changed[i].second, fds[i], writes[i]) || (sync && !DiskSync(fds[i])))
            errors[i] = errno != 0 ? errno : EIO;
    };
    EachOnAThread(changed.size(), save);
    for (uint64_t n : writes) s.counts.writes += n;
    if (sync && s.synced) s.counts.syncs += changed.size();
    return errors;
}

// The head of a deferred journal begins with `nonce`.
bool DeferredHead(int fd, uint64_t nonce) {
    char head[kMagicSize + kNonceSize];
    return platform::ReadAt(fd, head, sizeof head, 0) == long(sizeof head) && RedoMagic(head) &&
           std::memcmp(head + kMagicSize, &nonce, kNonceSize) == 0;
}

// Makes the deferred commits durable in their files: each file they wrote synced, then their
// journal marked spent (removed when long), its end synced later as a commit's is. Nothing when
// another program's recovery played the journal since (it synced the files). False with errno
// set when a file cannot be synced or the journal cannot be ended.
bool Checkpoint() {
    State& s = S();
    State::Deferred& d = s.deferred;
    if (d.folder.empty()) return true;
    s.checkpointFailed = d.folder + "/" + kJournalName;
    const std::string folder = d.folder;
    const int lock = s.folderFd >= 0 && s.folder == folder ? -1 : HoldFolder(folder, LOCK_EX);
    const std::string path = folder + "/" + kJournalName;
    const int journal = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    bool ok = true;
    int err = 0;
    bool removed = false;
    const bool ours = journal >= 0 && DeferredHead(journal, d.nonce);
    if (ours) {
        // Each file on a thread of its own, as a commit syncs them.
        const std::vector<std::string> files(d.files.begin(), d.files.end());
        std::vector<int> errors(files.size(), 0);
        auto sync = [&files, &errors](size_t i) {
            const int fd = ::open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                if (errno != ENOENT) errors[i] = errno != 0 ? errno : EIO;
                return;
            }
            if (::fdatasync(fd) != 0) errors[i] = errno != 0 ? errno : EIO;
            ::close(fd);
        };
        EachOnAThread(files.size(), sync);
        s.counts.syncs += files.size();
        for (size_t i = 0; i < files.size(); ++i)
            if (errors[i] != 0 && ok) {
                ok = false;
                err = errors[i];
                s.checkpointFailed = files[i];
            }
        if (ok) {
            static const char kSpent[kMagicSize] = {};
            removed = d.end > kKeptJournal;
            errno = 0;
            ok = removed ? ::unlink(path.c_str()) == 0 : RawWrite(journal, kSpent, kMagicSize, 0) == long(kMagicSize);
            if (!ok) err = errno != 0 ? errno : EIO;
        }
    }
    if (journal >= 0) ::close(journal);
    if (lock >= 0) ::close(lock);
    if (!ok) {
        errno = err;
        return false;
    }
    d = State::Deferred{};
    ReleaseDeferredLock();
    if (ours) {
        // The journal's end is synced before a write around the transactions, as a commit's.
        if (!s.journalEndUnsynced.empty() && s.journalEndUnsynced != folder && !SyncJournalEnd()) return false;
        s.journalEndUnsynced = folder;
        s.journalRemoved = removed;
    }
    return true;
}

// Pages added past the files' old ends, at least this many bytes of them, written once: in the
// rollback form (they have no old bytes to journal) rather than deferred (journal and files).
constexpr int64_t kAddedOnce = int64_t{4} << 20;

// Whether the commit mostly adds pages past its files' old ends (a bulk load), kAddedOnce or more.
bool MostlyAdds(const Changed& changed) {
    int64_t added = 0, pages = 0;
    for (const auto& [path, f] : changed)
        for (int64_t page : f->dirty) {
            if (page * kPage >= f->size) continue;
            ++pages;
            if (page * kPage >= f->oldSize) ++added;
        }
    return added * kPage >= kAddedOnce && 2 * added > pages;
}

// A synced commit of a transaction that wrote nothing early: its pages' new bytes are added to
// the folder's deferred journal as a part of their own and synced (the commit is durable then),
// then written to the files unsynced; a checkpoint syncs the files once the journal is long, when
// a write goes around the transactions, and at the program's end.
void CommitDeferred(const Changed& changed, const std::vector<int>& fds,
                    const std::function<void(const std::string&, int)>& fail) {
    State& s = S();
    State::Deferred& d = s.deferred;
    static_cast<void>(SortedWrites(changed));
    // The journal goes on from this program's last deferred commit in the folder while it is that
    // one. A journal left live there (by another program, or by an interrupted one) is played into
    // the files first; then a new one begins.
    errno = 0;
    int journal = ::open(s.journal.c_str(), O_RDWR | O_CLOEXEC);
    const bool ours = journal >= 0 && d.folder == s.folder && DeferredHead(journal, d.nonce);
    if (!ours && journal >= 0) {
        ::close(journal);
        if (!PlayLiveJournal()) fail(s.journal, errno);
        journal = ::open(s.journal.c_str(), O_RDWR | O_CLOEXEC);
    }
    const bool named = journal >= 0;
    if (!ours) {
        if (!d.folder.empty() && d.folder != s.folder && !Checkpoint()) fail(s.checkpointFailed, errno);
        d = State::Deferred{};
        ReleaseDeferredLock();
        if (journal < 0) journal = ::open(s.journal.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
        if (journal < 0) fail(s.journal, errno);
        d.folder = s.folder;
        d.nonce = NewNonce();
        s.deferredLock = ::open(s.journal.c_str(), O_RDONLY | O_CLOEXEC);
        if (s.deferredLock >= 0) static_cast<void>(::flock(s.deferredLock, LOCK_SH));
    }
    auto failed = [&](int err) {
        ::close(journal);
        // The journal as it stands: a recovery plays its whole parts (the next commit's first).
        d = State::Deferred{};
        fail(s.journal, err != 0 ? err : EIO);
    };
    std::string& heads = s.journalHeads;
    heads.clear();
    if (!ours) {
        heads.append(kMagic4, kMagicSize);
        Append(heads, d.nonce);
        std::string boot = BootId();
        boot.resize(kBootIdSize, '\0');
        heads += boot;
    }
    struct NewBytes {
        size_t headEnd;
        const uint8_t* bytes;
        uint32_t length;
    };
    std::vector<NewBytes> pages;
    bool made = false;
    for (const auto& [path, f] : changed) {
        made = made || f->oldSize == 0;
        for (int64_t page : f->dirty) {
            const int64_t start = page * kPage;
            if (start >= f->size) break;
            const uint32_t length = uint32_t(std::min<int64_t>(kPage, f->size - start));
            AppendPath(heads, 'R', f->name);
            Append(heads, start);
            Append(heads, length);
            pages.push_back({heads.size(), f->pages[page].bytes.get(), length});
        }
        AppendPath(heads, 'L', f->name);
        Append(heads, f->size);
    }
    heads.append(kEndMark, sizeof kEndMark);
    std::vector<iovec> pieces;
    pieces.reserve(2 * pages.size() + 2);
    size_t at = 0;
    for (const NewBytes& p : pages) {
        pieces.push_back({heads.data() + at, p.headEnd - at});
        pieces.push_back({const_cast<uint8_t*>(p.bytes), p.length});
        at = p.headEnd;
    }
    pieces.push_back({heads.data() + at, heads.size() - at});
    size_t total = 0;
    for (const iovec& v : pieces) {
        // The sum runs from the nonce on: the mark before it changes from commit to commit.
        const size_t skip = total == 0 && !ours ? kMagicSize : 0;
        d.sum.Add(static_cast<const uint8_t*>(v.iov_base) + skip, v.iov_len - skip);
        total += v.iov_len;
    }
    const uint64_t checksum = d.sum.Value();
    d.sum.Add(&checksum, sizeof checksum);
    pieces.push_back({const_cast<uint64_t*>(&checksum), sizeof checksum});
    total += sizeof checksum;

    errno = 0;
    if (ours && RawWrite(journal, kMagic4, kMagicSize, 0) != long(kMagicSize)) failed(errno);
    if (!RawWriteV(journal, pieces, d.end, s.counts.writes)) failed(errno);
    // The part, the journal's name in the folder when new, and the names of files made in the
    // transaction reach the disk side by side, before any file is changed.
    int folderError = 0;
    platform::WorkerThread folderSync;
    if (!named || made) {
        ++s.counts.syncs;
        folderSync.Start([&s, &folderError] { folderError = SyncFolderError(s.folderFd); });
    }
    const bool synced = RawSync(journal);
    const int journalError = errno;
    folderSync.Join();
    if (!synced) failed(journalError);
    if (folderError != 0) failed(folderError);
    if (s.journalEndUnsynced == s.folder) s.journalEndUnsynced.clear();
    d.end += int64_t(total);
    for (const auto& [path, f] : changed) d.files.insert(path);
    if (s.afterDeferredSync) s.afterDeferredSync(s.journal);
    // The commit is durable: its pages go to the files, synced at a checkpoint.
    const std::vector<int> errors = SaveFiles(changed, fds, false);
    for (size_t i = 0; i < changed.size(); ++i) {
        if (errors[i] == 0) continue;
        ::close(journal);
        // The journal stays live for a recovery to finish the commit.
        d = State::Deferred{};
        fail(changed[i].first, errors[i]);
    }
    // Every commit of the journal is whole in the files: readers need not wait for a recovery.
    errno = 0;
    if (RawWrite(journal, kMagicApplied, kMagicSize, 0) != long(kMagicSize)) {
        const int err = errno != 0 ? errno : EIO;
        ::close(journal);
        fail(s.journal, err);
    }
    ::close(journal);
    if (!s.checkpointAtExit) {
        s.checkpointAtExit = true;
        // At the program's end: a failure is the program's, said as any write's (the journal
        // stays live for the next opener's recovery).
        std::atexit([] {
            if (Checkpoint()) return;
            const int err = errno != 0 ? errno : EIO;
            IsamFatalAtExit("Cannot write %s: %s", S().checkpointFailed.c_str(), std::strerror(err));
        });
    }
    if (d.end > kKeptJournal && !Checkpoint()) fail(s.checkpointFailed, errno);
}

// Writes the transaction's changed pages to the files before its commit, so that the cache can
// let them go: their old bytes go to the journal first (synced), as for a commit; the files are
// synced at the commit. A rollback plays the journal back.
void Spill() {
    State& s = S();
    Changed changed;
    for (auto& [path, f] : s.files)
        if (!f.dirty.empty()) changed.emplace_back(path, &f);
    changed = SortedWrites(changed);
    if (changed.empty()) return;
    ForgetLast();
    HoldFolderForWrites();
    AddToJournal(changed);
    std::vector<int> fds;
    auto closeOwned = [&] {
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i] != changed[i].second->writer) ::close(fds[i]);
    };
    for (const auto& [path, f] : changed) {
        errno = 0;
        const int fd = f->writer >= 0 ? f->writer : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0) {
            const int err = errno;
            closeOwned();
            FailTransaction(path, err);
        }
        fds.push_back(fd);
    }
    const std::vector<int> errors = SaveFiles(changed, fds, false);
    closeOwned();
    // No page counts as written before every file took its own: a failure drops the changed
    // pages of them all (the files are played back).
    for (size_t i = 0; i < changed.size(); ++i)
        if (errors[i] != 0) FailTransaction(changed[i].first, errors[i]);
    for (const auto& [path, f] : changed) {
        if (s.synced) NoteWrittenEarly(*f);
        MarkWritten(*f);
    }
    s.spilled = true;
}

// The file is changed in the open transaction from here on: its length now is its old one.
void StartChange(File& f) {
    if (f.changed) return;
    f.changed = true;
    f.oldSize = f.size;
    f.journaled.assign(size_t((f.oldSize + kPage - 1) / kPage), false);
}

// The held page `page` of the file is changed. Until the transaction's journal is open the file
// holds its old bytes (the journal reads them there); from then on they join the journal's next
// part, which is synced before any page changed from here on reaches the file, unless the page
// lies past the old length or its old bytes are there already.
void MarkChanged(State& s, File& f, Page& p, int64_t page) {
    if (p.dirty) return;
    p.dirty = true;
    f.dirty.push_back(page);
    ++s.dirtyPages;
    if (s.journalFd < 0 || page * kPage >= f.oldSize || f.journaled[size_t(page)]) return;
    StreamOld(s, f, p.bytes.get(), page);
    if (s.streamed.size() >= kStreamed) WriteStreamed();
}

// The changed pages of a commit's files are the files' bytes from here on.
void EndCommit(const Changed& changed) {
    State& s = S();
    for (auto& [path, f] : changed) {
        MarkWritten(*f);
        f->changed = f->sizeJournaled = false;
        f->journaled.clear();
        f->early.clear();
        f->earlyKept = 0;
        f->disk = f->size;
        if (f->opens == 0) {
            s.pages -= f->pages.size();
            s.files.erase(path);
        }
    }
}

}  // namespace

void Begin(const std::string& folder) {
    State& s = S();
    if (s.active) return;
    s.active = true;
    s.folder = folder;
    s.journal = folder + "/" + kJournalName;
    s.journalSum = Checksum2();
    s.journalNamed = false;
}

bool Active() { return S().active; }

void Abandon() {
    State& s = S();
    s.active = false;
    ForgetLast();
    // Pages written early are undone in the files: every page held of them is stale then.
    const bool spilled = s.spilled;
    const bool restored = RollBack();
    const int err = errno;
    ReleaseFolder();
    s.spilled = false;
    s.streamed.clear();
    s.partOpen = false;
    for (auto it = s.files.begin(); it != s.files.end();) {
        File& f = it->second;
        if (!f.changed) {
            ++it;
            continue;
        }
        for (int64_t page : f.dirty)
            if (spilled) f.pages[page].dirty = false;
            else {
                f.pages.Erase(page);
                --s.pages;
            }
        if (spilled) DropPages(f);
        s.dirtyPages -= f.dirty.size();
        f.dirty.clear();
        f.size = f.disk = f.oldSize;
        f.changed = f.sizeJournaled = false;
        f.journaled.clear();
        f.early.clear();
        f.earlyKept = 0;
        if (f.opens == 0) {
            DropPages(f);
            it = s.files.erase(it);
        } else {
            ++it;
        }
    }
    if (!restored && !IsamFatalPending()) Fail(s.journal, err);
}

ImplicitTransaction::ImplicitTransaction(const std::string& folder) : m_began(!Active()) {
    if (m_began) Begin(folder.empty() ? "." : folder);
}

ImplicitTransaction::~ImplicitTransaction() {
    if (m_began && Active()) Abandon();
}

void ImplicitTransaction::Commit() {
    if (m_began) dbtx::Commit();
    m_began = false;
}

const IoCounts& Counts() { return S().counts; }

void SetSynced(bool on) {
    // Commits not yet synced in their files are, before commits that sync nothing.
    if (!on && !Checkpoint()) Fail(S().checkpointFailed, errno);
    S().synced = on;
}

void SetDeferredCommits(bool on) {
    if (!on) SettleJournalEnd();
    S().deferCommits = on;
}

void SetAfterDeferredSync(std::function<void(const std::string& journal)> hook) {
    S().afterDeferredSync = std::move(hook);
}

bool Synced() { return S().synced; }

void SetBeforeJournalEnd(std::function<void(const std::string& journal)> hook) {
    S().beforeJournalEnd = std::move(hook);
}

void SettleJournalEnd() {
    if (!Checkpoint()) Fail(S().checkpointFailed, errno);
    const std::string journal = S().journalEndUnsynced + "/" + kJournalName;
    if (!SyncJournalEnd()) Fail(journal, errno);
}

void SetCacheLimit(size_t bytes) { S().limit = std::max<size_t>(bytes / kPage, 16); }

bool Full() {
    const State& s = S();
    return s.active && s.dirtyPages >= s.limit / 4 * 3;
}

void Opened(int fd, const std::string& path, bool writable) {
    State& s = S();
    File& f = s.files[path];
    if (!f.changed) {
        // Another opener may have changed the file since: nothing held is trusted, unless the
        // pages were kept at the last close and the file is still the one they were read from.
        struct stat st;
        const bool known = ::fstat(fd, &st) == 0;
        if (!(f.kept && known && SameFile(f.closed, st))) DropPages(f);
        f.size = f.disk = known ? int64_t(st.st_size) : platform::FileSize(fd);
    }
    if (f.name.empty()) f.name = NameInFolder(path);
    f.kept = false;
    ++f.opens;
    if (writable) f.writer = fd;
    if (s.byFd.size() <= size_t(fd)) s.byFd.resize(size_t(fd) + 1, nullptr);
    s.byFd[size_t(fd)] = &f;
    s.paths[fd] = path;
}

void DropUnchanged(int fd) {
    if (File* f = FileOf(fd)) DropCleanPages(*f);
}

void DropAllUnchanged() {
    for (auto& [path, f] : S().files) DropCleanPages(f);
}

void Closing(int fd) {
    State& s = S();
    File* f = FileOf(fd);
    if (!f) return;
    s.byFd[size_t(fd)] = nullptr;
    if (f->writer == fd) f->writer = -1;
    auto path = s.paths.find(fd);
    const bool keep = f->keepAtClose;
    f->keepAtClose = false;
    // A file closed by its last descriptor is synced with every deferred commit: another
    // program may write it next, and no journal may then play older bytes into it.
    const bool deferredClosed = f->opens == 1 && !s.active && s.deferred.files.count(path->second) != 0;
    if (--f->opens == 0 && !f->changed) {
        if (keep && Settled(fd, f->closed)) {
            f->kept = true;
        } else {
            DropPages(*f);
            s.files.erase(path->second);
        }
    }
    s.paths.erase(path);
    if (deferredClosed && !Checkpoint()) Fail(s.checkpointFailed, errno);
}

void KeepPagesAtClose(int fd) {
    if (File* f = FileOf(fd)) f->keepAtClose = true;
}

int64_t FileSize(int fd) {
    if (File* f = FileOf(fd)) return f->size;
    return platform::FileSize(fd);
}

long ReadAt(int fd, void* buffer, size_t length, int64_t offset) {
    State& s = S();
    File* f = FileOf(fd);
    if (!f) return RawRead(fd, buffer, length, offset);
    if (offset >= f->size) return 0;
    const size_t want = size_t(std::min<int64_t>(int64_t(length), f->size - offset));
    auto* out = static_cast<uint8_t*>(buffer);
    // Most reads lie within the page touched last.
    if (offset >= 0 && s.lastFile == f && s.lastPage == offset / kPage && size_t(offset % kPage) + want <= size_t(kPage)) {
        std::memcpy(out, s.last->bytes.get() + offset % kPage, want);
        return long(want);
    }
    size_t done = 0;
    while (done < want) {
        const int64_t at = offset + int64_t(done);
        const size_t in = size_t(at % kPage);
        const size_t piece = std::min(want - done, size_t(kPage) - in);
        Page* p = PageOf(s, fd, *f, at / kPage);
        if (!p) return done > 0 ? long(done) : -1;
        std::memcpy(out + done, p->bytes.get() + in, piece);
        done += piece;
    }
    return long(want);
}

const uint8_t* ReadInPlace(int fd, int64_t offset, size_t length) {
    State& s = S();
    File* f = fd >= 0 && size_t(fd) < s.byFd.size() ? s.byFd[size_t(fd)] : nullptr;
    if (!f || offset < 0 || offset + int64_t(length) > f->size) return nullptr;
    const size_t in = size_t(uint64_t(offset) % kPage);
    if (in + length > size_t(kPage)) return nullptr;
    const int64_t page = int64_t(uint64_t(offset) / kPage);
    Page* p = PageOf(s, fd, *f, page);
    return p ? p->bytes.get() + in : nullptr;
}

long WriteAt(int fd, const void* buffer, size_t length, int64_t offset) {
    State& s = S();
    File* f = FileOf(fd);
    if (!f) return RawWrite(fd, buffer, length, offset);
    const auto* in = static_cast<const uint8_t*>(buffer);
    if (!s.active) {
        // Straight to the file; held pages take the same bytes.
        SettleJournalEnd();
        long n = RawWrite(fd, buffer, length, offset);
        if (n > 0) {
            for (int64_t at = offset; at < offset + n;) {
                const int64_t page = at / kPage;
                const size_t inPage = size_t(at % kPage);
                const size_t piece = std::min<size_t>(size_t(offset + n - at), size_t(kPage) - inPage);
                if (Page* p = f->pages.Find(page)) std::memcpy(p->bytes.get() + inPage, in + (at - offset), piece);
                at += int64_t(piece);
            }
            f->size = std::max(f->size, offset + n);
            f->disk = std::max(f->disk, offset + n);
        }
        return n;
    }
    StartChange(*f);
    size_t done = 0;
    while (done < length) {
        const int64_t at = offset + int64_t(done);
        const int64_t page = at / kPage;
        const size_t inPage = size_t(at % kPage);
        const size_t piece = std::min(length - done, size_t(kPage) - inPage);
        Page* p = PageOf(s, fd, *f, page);
        if (!p) return done > 0 ? long(done) : -1;
        MarkChanged(s, *f, *p, page);
        std::memcpy(p->bytes.get() + inPage, in + done, piece);
        done += piece;
        // Before the next page: reaching it may write the changed ones early.
        f->size = std::max(f->size, at + int64_t(piece));
    }
    return long(length);
}

bool Truncate(int fd, int64_t length) {
    State& s = S();
    File* f = FileOf(fd);
    if (!f || !s.active) {
        SettleJournalEnd();
        if (::ftruncate(fd, length) != 0) return false;
        if (f) {
            // Held pages past the end go; the last one keeps zeros past it.
            for (int64_t n = (length + kPage - 1) / kPage; n < f->pages.Slots(); ++n)
                if (f->pages.Holds(n) && !f->pages[n].dirty) {
                    f->pages.Erase(n);
                    --s.pages;
                }
            if (Page* p = f->pages.Find(length / kPage))
                std::memset(p->bytes.get() + length % kPage, 0, size_t(kPage - length % kPage));
            ForgetLast();
            f->size = f->disk = length;
        }
        return true;
    }
    if (length >= f->size) return true;
    StartChange(*f);
    // Every page from the new end on is a changed one (its old bytes journaled), cleared past it.
    for (int64_t page = length / kPage; page * kPage < f->size; ++page) {
        Page* p = PageOf(s, fd, *f, page);
        if (!p) return false;
        MarkChanged(s, *f, *p, page);
        const int64_t from = std::max<int64_t>(length - page * kPage, 0);
        std::memset(p->bytes.get() + from, 0, size_t(kPage - from));
    }
    f->size = length;
    // Pages written early and now cut off are gone from the file (zeros if it grows again
    // without them). Those written while the cut went on (reaching a page may write the changed
    // ones) were written at the old length: the page the cut now ends in is changed once more,
    // so that the commit writes and hashes it at the new one.
    f->early.erase(std::remove_if(f->early.begin(), f->early.end(),
                                  [length](const Written& w) { return w.page * kPage >= length; }),
                   f->early.end());
    const int64_t last = length / kPage;
    if (length % kPage != 0 &&
        std::any_of(f->early.begin(), f->early.end(), [&](const Written& w) { return w.page == last; })) {
        Page* p = PageOf(s, fd, *f, last);
        if (!p) return false;
        MarkChanged(s, *f, *p, last);
    }
    return true;
}

void Commit() {
    State& s = S();
    if (!s.active) return;
    // Cached ranges written in the transaction belong to it.
    if (BlockCache* cache = BlockCache::Instance())
        for (int i = 0; i < BlockCache::kEntries; ++i)
            if (cache->At(i).state == BlockCache::kDirty) cache->FlushBlock(i);
    Changed changed;
    for (auto& [path, f] : s.files)
        if (f.changed) changed.emplace_back(path, &f);
    if (changed.empty() || IsamFatalPending()) {
        Abandon();
        return;
    }
    s.active = false;
    HoldFolderForWrites();

    // Every file changed in the transaction is synced, also one whose pages were all written
    // early: through the descriptor open for writing, else one opened for the commit (`owned`).
    std::vector<int> fds;
    std::vector<char> owned;
    auto fail = [&](const std::string& path, int err) {
        for (size_t i = 0; i < fds.size(); ++i)
            if (fds[i] >= 0 && owned[i]) ::close(fds[i]);
        FailTransaction(path, err);
    };
    for (const auto& [path, f] : changed) {
        errno = 0;
        const bool own = f->writer < 0;
        const int fd = own ? ::open(path.c_str(), O_RDWR | O_CLOEXEC) : f->writer;
        if (fd < 0) fail(path, errno);
        fds.push_back(fd);
        owned.push_back(own);
    }
    if (s.synced && s.deferCommits && s.journalFd < 0 && !s.spilled && !MostlyAdds(changed) && !BootId().empty()) {
        CommitDeferred(changed, fds, fail);
        for (size_t i = 0; i < changed.size(); ++i) {
            const int fd = fds[i];
            fds[i] = -1;
            if (owned[i] && ::close(fd) != 0) fail(changed[i].first, errno);
        }
        ReleaseFolder();
        ForgetLast();
        EndCommit(changed);
        return;
    }
    AddToJournal(SortedWrites(changed), &changed);
    // A file made in the transaction is in the folder for good once the folder is synced: beside
    // the files' syncs (the journal's first sync synced the folder only as it was then).
    int folderError = 0;
    platform::WorkerThread folderSync;
    if (s.synced && std::any_of(changed.begin(), changed.end(), [](const auto& c) { return c.second->oldSize == 0; })) {
        ++s.counts.syncs;
        folderSync.Start([&s, &folderError] { folderError = SyncFolderError(s.folderFd); });
    }
    const std::vector<int> errors = SaveFiles(changed, fds, true);
    folderSync.Join();
    for (size_t i = 0; i < changed.size(); ++i)
        if (errors[i] != 0) fail(changed[i].first, errors[i]);
    if (folderError != 0) fail(s.folder, folderError);
    for (size_t i = 0; i < changed.size(); ++i) {
        const int fd = fds[i];
        fds[i] = -1;
        if (owned[i] && ::close(fd) != 0) fail(changed[i].first, errno);
    }
    if (s.beforeJournalEnd) s.beforeJournalEnd(s.journal);
    // The commit is durable: its files are synced, and until the journal's end is, the journal's
    // 'N' entries show a recovery that they are. A synced commit keeps a journal file that is not
    // long for the next, spent; unsynced commits sync nothing.
    const bool keep = s.synced && s.journalEnd <= kKeptJournal;
    static const char kSpent[kMagicSize] = {};
    errno = 0;
    const bool spent = keep && RawWrite(s.journalFd, kSpent, kMagicSize, 0) == long(kMagicSize);
    const int spentError = errno;
    // The journal was synced before the files were written: closing it reports nothing new.
    ::close(s.journalFd);
    s.journalFd = -1;
    if (keep && !spent) fail(s.journal, spentError != 0 ? spentError : EIO);
    if (!keep && ::unlink(s.journal.c_str()) != 0) fail(s.journal, errno);
    if (s.synced) NoteJournalEndUnsynced(s.folder, !keep);
    ReleaseFolder();
    s.spilled = false;
    ForgetLast();
    EndCommit(changed);
}

bool JournalHot(const std::string& folder) {
    const int fd = ::open((folder.empty() ? std::string(kJournalName) : folder + "/" + kJournalName).c_str(),
                          O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool hot = HotHead(fd);
    ::close(fd);
    return hot;
}

ReadHold::ReadHold(const std::string& folder) : m_fd(HoldFolder(folder, LOCK_SH)) { m_hot = JournalHot(folder); }

ReadHold::~ReadHold() {
    if (m_fd >= 0) ::close(m_fd);
}

bool Recover(const std::string& folder) {
    // This program's own deferred commits there are made durable in place.
    if (S().deferred.folder == folder && !Checkpoint()) return false;
    FolderLock lock(folder);
    return RecoverHeld(folder, true, false, [&lock] { return lock.Sync(); });
}

namespace {

bool RecoverHeld(const std::string& folder, bool held, bool takeOver, const std::function<bool()>& syncFolder) {
    const std::string path = folder + "/" + kJournalName;
    // Spent (or made and never written): nothing to play back, and not read further. The mark is
    // synced before this program's first write around the transactions (a commit writes over the
    // journal and syncs it), so that no write of this program meets the journal live again after
    // a crash of the machine; a program that only reads syncs nothing.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    const bool live = LiveHead(fd);
    // Deferred commits whole in the files, of a writer still running (it holds the journal): the
    // writer syncs them; a writer about to write takes them over.
    if (live && !takeOver && !HotHead(fd) && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return true;
    }
    if (!live) {
        State& s = S();
        if (s.synced && s.journalEndUnsynced.empty())
            NoteJournalEndUnsynced(folder, false);
        else
            static_cast<void>(RawSync(fd));
    }
    ::close(fd);
    if (!live) return true;
    std::string j;
    if (!ReadWhole(path, j)) return errno == ENOENT;
    const size_t end = WholeLength(j);
    if (end == 0) {
        // Cut short: the files were not touched yet; one that cannot go (a folder that may not
        // be written) is left for the next writer.
        if (::unlink(path.c_str()) == 0) static_cast<void>(syncFolder());
        return true;
    }
    // Deferred commits: each whole one goes into the files.
    if (RedoMagic(j.data())) return PlayForward(j, end, folder, held) && ::unlink(path.c_str()) == 0 && syncFolder();
    // A commit whose files were synced and whose journal's end had not reached the disk.
    if (CommitReachedFiles(j, end, folder)) return ::unlink(path.c_str()) == 0 && syncFolder();
    return PlayBack(j, end, folder, held) && ::unlink(path.c_str()) == 0 && syncFolder();
}

}  // namespace

}  // namespace dbtx
