// DiskMgr and the process-wide BlockCache: hits, partial-overlap drops, eviction, write-back.
#include "dblib/testsupport/EngineTestSupport.h"

#include "dblib/BlockCache.h"
#include "dblib/DiskMgr.h"
#include "platform/FileSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace enginetest;

namespace {

class BlockCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(DiskMgr::InstanceCount(), 0) << "a DiskMgr outlived its test";
        std::vector<uint8_t> bytes(8192);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 1);
        original = bytes;
        WriteAll(path, bytes);
    }
    // The file's bytes as a plain (unlocked) descriptor sees them.
    std::vector<uint8_t> OnDisk(int64_t offset, int length) {
        std::vector<uint8_t> b(static_cast<size_t>(length));
        int fd = ::open(path.c_str(), O_RDONLY);
        EXPECT_EQ(pread(fd, b.data(), b.size(), offset), length);
        ::close(fd);
        return b;
    }
    void PokeDisk(int64_t offset, uint8_t value) {
        int fd = ::open(path.c_str(), O_WRONLY);
        EXPECT_EQ(pwrite(fd, &value, 1, offset), 1);
        ::close(fd);
    }
    static int Used() {
        int n = 0;
        for (int i = 0; i < BlockCache::kEntries; ++i)
            n += BlockCache::Instance()->At(i).state != BlockCache::kFree;
        return n;
    }
    static int FindEntry(int fd, int64_t offset, int length) {
        for (int i = 0; i < BlockCache::kEntries; ++i) {
            const BlockCache::Entry& e = BlockCache::Instance()->At(i);
            if (e.state != BlockCache::kFree && e.fd == fd && e.offset == offset &&
                e.length == length)
                return i;
        }
        return -1;
    }

    TempDir dir;
    std::string path = dir.File("cache.bin");
    std::vector<uint8_t> original;
};

TEST_F(BlockCacheTest, HeaderFieldReadIsServedFromContainingEntry) {
    DiskMgr disk(DiskMgr::kCached);
    int fd = disk.Open(path, O_RDWR);
    ASSERT_GE(fd, 0);
    uint8_t header[1024];
    ASSERT_EQ(disk.Read(fd, header, 0, 1024), 1024);
    PokeDisk(6, 0xEE);   // behind the cache's back
    uint8_t field[4];
    ASSERT_EQ(disk.Read(fd, field, 4, 4), 4);
    EXPECT_EQ(0, std::memcmp(field, original.data() + 4, 4));
    EXPECT_EQ(Used(), 1);
    ASSERT_EQ(disk.Close(fd), 0);
}

// An entry E, then a read of R = [100, 200): which entries survive.
TEST_F(BlockCacheTest, ReadDropsOnlyPartlyOverlappingEntries) {
    struct Case {
        int64_t start;
        int length;
        bool kept;
    } cases[] = {
        {0, 100, true},    // ends where R begins
        {0, 150, false},   // ends inside R
        {0, 200, true},    // contains R, same end
        {0, 300, true},    // contains R
        {100, 50, false},  // same start, ends inside
        {100, 100, true},  // equal to R
        {150, 10, false},  // begins inside R
        {150, 150, false}, // begins inside, ends beyond
        {200, 100, true},  // begins where R ends
    };
    for (const Case& c : cases) {
        DiskMgr disk(DiskMgr::kCached);
        int fd = disk.Open(path, O_RDWR);
        ASSERT_GE(fd, 0);
        std::vector<uint8_t> buf(400);
        ASSERT_EQ(disk.Read(fd, buf.data(), c.start, c.length), c.length);
        ASSERT_EQ(disk.Read(fd, buf.data(), 100, 100), 100);
        EXPECT_EQ(FindEntry(fd, c.start, c.length) >= 0, c.kept)
            << "entry [" << c.start << ", +" << c.length << ")";
        EXPECT_EQ(0, std::memcmp(buf.data(), original.data() + 100, 100));
        ASSERT_EQ(disk.Close(fd), 0);
    }
}

TEST_F(BlockCacheTest, PartlyOverlappingWriteWritesDirtyEntryBackFirst) {
    DiskMgr disk(DiskMgr::kCached);
    int fd = disk.Open(path, O_RDWR);
    uint8_t a[16];
    std::memset(a, 0xAA, sizeof a);
    ASSERT_EQ(disk.Write(fd, a, 0, 16), 16);
    EXPECT_EQ(OnDisk(0, 1)[0], original[0]);   // still only in the cache
    uint8_t b[16];
    std::memset(b, 0xBB, sizeof b);
    ASSERT_EQ(disk.Write(fd, b, 8, 16), 16);
    // The first entry reached the file and is gone; the new range is a dirty entry.
    std::vector<uint8_t> disk0 = OnDisk(0, 24);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(disk0[i], 0xAA) << i;
    for (int i = 16; i < 24; ++i) EXPECT_EQ(disk0[i], original[i]) << i;
    EXPECT_LT(FindEntry(fd, 0, 16), 0);
    int e = FindEntry(fd, 8, 16);
    ASSERT_GE(e, 0);
    EXPECT_EQ(BlockCache::Instance()->At(e).state, BlockCache::kDirty);
    ASSERT_EQ(disk.Close(fd), 0);
    std::vector<uint8_t> after = OnDisk(0, 24);
    for (int i = 8; i < 24; ++i) EXPECT_EQ(after[i], 0xBB) << i;
}

TEST_F(BlockCacheTest, FullCacheEvictsSmallestStampAndWritesItBack) {
    DiskMgr disk(DiskMgr::kCached);
    int fd = disk.Open(path, O_RDWR);
    uint8_t buf[64];
    // Sixteen entries; entry of range 3 dirty.
    for (int i = 0; i < BlockCache::kEntries; ++i) ASSERT_EQ(disk.Read(fd, buf, i * 100, 50), 50);
    std::memset(buf, 0x5A, 50);
    ASSERT_EQ(disk.Write(fd, buf, 300, 50), 50);
    // Touch everything but ranges 3 and 5; range 3 (dirty) is then the least recently used.
    for (int i = 0; i < BlockCache::kEntries; ++i) {
        if (i == 3 || i == 5) continue;
        ASSERT_EQ(disk.Read(fd, buf, i * 100, 50), 50);
    }
    ASSERT_EQ(disk.Read(fd, buf, 500, 50), 50);
    EXPECT_EQ(Used(), BlockCache::kEntries);
    ASSERT_EQ(disk.Read(fd, buf, 5000, 20), 20);   // a miss: evicts range 3
    EXPECT_LT(FindEntry(fd, 300, 50), 0);
    EXPECT_GE(FindEntry(fd, 5000, 20), 0);
    EXPECT_EQ(OnDisk(300, 50), std::vector<uint8_t>(50, 0x5A));
    // The next miss evicts the smallest stamp then: range 0.
    ASSERT_EQ(disk.Read(fd, buf, 6000, 20), 20);
    EXPECT_LT(FindEntry(fd, 0, 50), 0);
    EXPECT_GE(FindEntry(fd, 500, 50), 0);
    ASSERT_EQ(disk.Close(fd), 0);
}

TEST_F(BlockCacheTest, CloseLeavesNoEntryOfDescriptorAndWritesBack) {
    DiskMgr disk(DiskMgr::kCached);
    int fd = disk.Open(path, O_RDWR);
    std::string other = dir.File("other.bin");
    WriteAll(other, std::vector<uint8_t>(4096, 0x11));
    int fd2 = disk.Open(other, O_RDWR);
    uint8_t buf[32];
    std::memset(buf, 0x77, sizeof buf);
    (void)disk.Write(fd, buf, 40, 32);
    (void)disk.Read(fd, buf, 1000, 32);
    (void)disk.Read(fd2, buf, 0, 32);
    ASSERT_EQ(disk.Close(fd), 0);
    for (int i = 0; i < BlockCache::kEntries; ++i) {
        const BlockCache::Entry& e = BlockCache::Instance()->At(i);
        EXPECT_TRUE(e.state == BlockCache::kFree || e.fd == fd2);
    }
    EXPECT_EQ(Used(), 1);
    EXPECT_EQ(OnDisk(40, 32), std::vector<uint8_t>(32, 0x77));
    // A file that gets the same descriptor number sees its own bytes.
    std::string third = dir.File("third.bin");
    WriteAll(third, std::vector<uint8_t>(4096, 0x33));
    int fd3 = disk.Open(third, O_RDWR);
    EXPECT_EQ(fd3, fd);
    ASSERT_EQ(disk.Read(fd3, buf, 40, 32), 32);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + 32), std::vector<uint8_t>(32, 0x33));
    ASSERT_EQ(disk.Close(fd3), 0);
    ASSERT_EQ(disk.Close(fd2), 0);
}

TEST_F(BlockCacheTest, ReadBeyondEndReturnsShortCountAndCachesNothing) {
    DiskMgr disk(DiskMgr::kCached);
    int fd = disk.Open(path, O_RDWR);
    std::vector<uint8_t> buf(1024);
    EXPECT_EQ(disk.Read(fd, buf.data(), 8192 - 100, 1024), 100);
    EXPECT_EQ(disk.Read(fd, buf.data(), 20000, 1024), 0);
    EXPECT_EQ(Used(), 0);
    ASSERT_EQ(disk.Close(fd), 0);
}

// Reads in place leave the cache as reads into a buffer do, step by step, and deliver the same
// bytes: hits in a containing entry, drops of partly overlapping (dirty) entries, evictions of a
// full cache with write-back, and reads the file cannot give in full.
TEST_F(BlockCacheTest, PeekHasTheEffectsOfRead) {
    struct Step {
        bool write;
        int64_t offset;
        int length;
    };
    std::vector<Step> steps;
    for (int i = 0; i < BlockCache::kEntries; ++i) steps.push_back({false, i * 300, 200});
    steps.insert(steps.end(), {{false, 10, 50},      // a hit in range 0, now the newest
                               {true, 650, 40},      // into the entry of range 2
                               {false, 660, 20},     // a hit within it
                               {false, 500, 400},    // drops range 2 (written back)
                               {true, 7000, 64},     // a full cache: the oldest goes, range 1
                               {false, 7010, 30},    // a hit in the written range
                               {false, 8100, 200},   // the file ends within: short
                               {false, 9000, 16},    // past the end
                               {false, 0, 1024},     // evicts again
                               {false, 0, 0}});
    using Snapshot = std::vector<std::tuple<int, int, int64_t, int>>;
    struct Run {
        std::vector<Snapshot> cache;
        std::vector<std::vector<uint8_t>> delivered;
        std::vector<long> counts;
        std::vector<uint8_t> file;
    };
    auto run = [&](bool peek) {
        WriteAll(path, original);
        Run r;
        DiskMgr disk(DiskMgr::kCached);
        const int fd = disk.Open(path, O_RDWR);
        for (const Step& s : steps) {
            std::vector<uint8_t> bytes(size_t(s.length), 0xEE);
            long n;
            if (s.write) {
                std::fill(bytes.begin(), bytes.end(), uint8_t(s.offset));
                n = disk.Write(fd, bytes.data(), s.offset, s.length);
            } else if (peek) {
                const uint8_t* in = disk.PeekCached(fd, s.offset, s.length);
                n = in ? s.length : -2;
                if (in) bytes.assign(in, in + s.length);
                else bytes.clear();
            } else {
                std::vector<uint8_t> into(size_t(s.length) + 1);   // a buffer also for no bytes
                n = disk.Read(fd, into.data(), s.offset, s.length);
                bytes.assign(into.begin(), into.end() - 1);
                if (n != s.length) bytes.clear();
            }
            r.counts.push_back(n == s.length ? n : -2);
            r.delivered.push_back(bytes);
            Snapshot now;
            for (int i = 0; i < BlockCache::kEntries; ++i) {
                const BlockCache::Entry& e = BlockCache::Instance()->At(i);
                now.emplace_back(e.state, e.state == BlockCache::kFree ? 0 : e.fd, e.offset, e.length);
            }
            r.cache.push_back(now);
        }
        EXPECT_EQ(disk.Close(fd), 0);
        r.file = ReadAll(path);
        return r;
    };
    const Run read = run(false), peek = run(true);
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "step " << i);
        EXPECT_EQ(peek.counts[i], read.counts[i]);
        EXPECT_EQ(peek.delivered[i], read.delivered[i]);
        EXPECT_EQ(peek.cache[i], read.cache[i]);
    }
    EXPECT_EQ(peek.file, read.file);
    // The script reaches what it means to: an eviction with write-back, a short read.
    EXPECT_NE(read.file, original);
    EXPECT_EQ(read.counts[steps.size() - 4], -2);
}

// Thousands of reads, peeks and writes on four files, most of whole 1 KiB pages, some within a
// page and some across two: every read gives the bytes last written, the entries of a file never
// overlap, and the files end as written.
TEST_F(BlockCacheTest, ManyPagesOfFourFilesReadBackWhatWasWritten) {
    constexpr int kFiles = 4;
    constexpr int kPages = 128;   // far more than the sixteen entries hold: they turn over all the time
    std::vector<uint8_t> model[kFiles];
    std::string paths[kFiles];
    int fds[kFiles];
    DiskMgr disk(DiskMgr::kCached);
    for (int f = 0; f < kFiles; ++f) {
        model[f].resize(kPages * 1024);
        for (size_t i = 0; i < model[f].size(); ++i) model[f][i] = static_cast<uint8_t>(i * (2 * f + 3) + f);
        paths[f] = dir.File("file" + std::to_string(f) + ".bin");
        WriteAll(paths[f], model[f]);
        fds[f] = disk.Open(paths[f], O_RDWR);
        ASSERT_GE(fds[f], 0);
    }
    std::mt19937 random(11);
    for (int step = 0; step < 40000; ++step) {
        const int f = int(random() % kFiles);
        const int kind = int(random() % 10);   // 0-6 a whole page, 7-8 within one, 9 across two
        int64_t offset = int64_t(random() % kPages) * 1024;
        int length = 1024;
        if (kind >= 7) {
            offset += int64_t(random() % 1000);
            length = kind == 9 ? 1024 : int(1 + random() % 24);
            if (offset + length > int64_t(model[f].size())) offset = int64_t(model[f].size()) - length;
        }
        SCOPED_TRACE(testing::Message() << "step " << step << " file " << f << " at " << offset << " + " << length);
        const int action = int(random() % 3);
        if (action == 0) {
            const std::vector<uint8_t> bytes(static_cast<size_t>(length), static_cast<uint8_t>(step));
            ASSERT_EQ(disk.Write(fds[f], bytes.data(), offset, length), length);
            std::copy(bytes.begin(), bytes.end(), model[f].begin() + offset);
        } else {
            const uint8_t* in = nullptr;
            std::vector<uint8_t> bytes(static_cast<size_t>(length));
            if (action == 1) {
                ASSERT_EQ(disk.Read(fds[f], bytes.data(), offset, length), length);
                in = bytes.data();
            } else {
                in = disk.PeekCached(fds[f], offset, length);
                ASSERT_NE(in, nullptr);
            }
            ASSERT_TRUE(std::equal(in, in + length, model[f].begin() + offset));
        }
        for (int i = 0; i < BlockCache::kEntries; ++i) {
            const BlockCache::Entry& a = BlockCache::Instance()->At(i);
            for (int j = i + 1; j < BlockCache::kEntries && a.state != BlockCache::kFree; ++j) {
                const BlockCache::Entry& b = BlockCache::Instance()->At(j);
                if (b.state == BlockCache::kFree || a.fd != b.fd) continue;
                ASSERT_TRUE(a.End() <= b.offset || b.End() <= a.offset) << "entries " << i << " and " << j;
            }
        }
    }
    for (int f = 0; f < kFiles; ++f) {
        ASSERT_EQ(disk.Close(fds[f]), 0);
        EXPECT_EQ(ReadAll(paths[f]), model[f]) << "file " << f;
    }
}

TEST_F(BlockCacheTest, LastInstanceWritesBackAndUncachedWritesAtOnce) {
    int fd = -1;
    {
        DiskMgr cached(DiskMgr::kCached);
        DiskMgr direct(DiskMgr::kUncached);
        fd = cached.Open(path, O_RDWR);
        uint8_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        (void)cached.Write(fd, buf, 64, 8);
        EXPECT_EQ(OnDisk(64, 1)[0], original[64]);
        {
            DiskMgr another(DiskMgr::kCached);
            EXPECT_EQ(DiskMgr::InstanceCount(), 3);
        }
        EXPECT_EQ(OnDisk(64, 1)[0], original[64]);   // not the last instance yet

        std::string other = dir.File("direct.bin");
        WriteAll(other, std::vector<uint8_t>(100, 0));
        int fd2 = direct.Open(other, O_RDWR);
        uint8_t v = 9;
        EXPECT_EQ(direct.Write(fd2, &v, 10, 1), 1);
        int raw = ::open(other.c_str(), O_RDONLY);
        uint8_t r = 0;
        EXPECT_EQ(pread(raw, &r, 1, 10), 1);
        EXPECT_EQ(r, 9);
        ::close(raw);
        ASSERT_EQ(direct.Close(fd2), 0);
        EXPECT_EQ(Used(), 1);
        // fd stays open here: the cache is written back when the last DiskMgr goes.
    }
    EXPECT_EQ(BlockCache::Instance(), nullptr);
    EXPECT_EQ(OnDisk(64, 8), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(platform::CloseFile(fd), 0);
}

}  // namespace
