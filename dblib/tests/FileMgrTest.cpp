// FileMgr: header of a new file, free list, slot scans and the checks of a damaged header.
#include "dblib/testsupport/EngineTestSupport.h"

#include "dblib/FileMgr.h"
#include "platform/FileSystem.h"

#include <fcntl.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

using namespace enginetest;

namespace {

// Slots of 4-byte records holding one number.
class Slots : public FileMgr {
public:
    Slots(const std::string& path, int mode = kOpenNow, int length = 20)
        : FileMgr(path, length, DiskMgr::kUncached, mode) {}
    int32_t value = 0;
    int32_t loaded = -99;

protected:
    void LoadRecord(const uint8_t* r) override { std::memcpy(&loaded, r, 4); }
    void StoreRecord(uint8_t* r) override { std::memcpy(r, &value, 4); }

public:
    void SetCurrentForTest(int32_t slot) { SetCurrent(slot); }
};

class FileMgrTest : public ::testing::Test {
protected:
    void Fill(Slots& s, int n) {
        for (int i = 0; i < n; ++i) {
            s.value = 100 + i;
            ASSERT_EQ(s.NewRecord(), 0);
            ASSERT_EQ(s.CurrentSlot(), i);
        }
    }
    int64_t SlotAt(int n) const { return 1024 + int64_t(n) * 22; }

    TempDir dir;
    std::string path = dir.File("recs.dta");
    CatchFatal fatal;
};

TEST_F(FileMgrTest, NewFileIsBareHeader) {
    { Slots s(path); }
    std::vector<uint8_t> b = ReadAll(path);
    ASSERT_EQ(b.size(), 1024u);
    EXPECT_EQ(Le16(b, 0), 1024);
    EXPECT_EQ(Le16(b, 2), 22);
    EXPECT_EQ(Le32(b, 4), 0);
    EXPECT_EQ(Le32(b, 8), -1);
    EXPECT_EQ(Le16(b, 12), 0);
    for (size_t i = 14; i < b.size(); ++i) ASSERT_EQ(b[i], 0) << "byte " << i;
}

TEST_F(FileMgrTest, FreedSlotsAreReusedMostRecentFirst) {
    Slots s(path);
    Fill(s, 10);
    ASSERT_EQ(s.ReadRecord(3), 0);
    ASSERT_EQ(s.FreeRecord(), 0);
    EXPECT_EQ(s.CurrentSlot(), -1);
    ASSERT_EQ(s.ReadRecord(7), 0);
    ASSERT_EQ(s.FreeRecord(), 0);

    std::vector<uint8_t> b = ReadAll(path);
    EXPECT_EQ(Le32(b, 8), 7);
    EXPECT_EQ(Le16(b, SlotAt(7)), 1);
    EXPECT_EQ(Le32(b, SlotAt(7) + 2), 3);
    EXPECT_EQ(Le16(b, SlotAt(3)), 1);
    EXPECT_EQ(Le32(b, SlotAt(3) + 2), -1);

    for (int expected : {7, 3, 10}) {
        s.value = 500 + expected;
        ASSERT_EQ(s.NewRecord(), 0);
        EXPECT_EQ(s.CurrentSlot(), expected);
    }
    b = ReadAll(path);
    EXPECT_EQ(Le32(b, 4), 11);
    EXPECT_EQ(Le32(b, 8), -1);
    EXPECT_EQ(Le16(b, SlotAt(7)), 0);
    EXPECT_EQ(Le32(b, SlotAt(7) + 2), 507);
}

TEST_F(FileMgrTest, NextRecordSkipsDeletedSlotsAndStopsAtTheEnd) {
    Slots s(path);
    Fill(s, 4);
    for (int n : {0, 1}) {
        ASSERT_EQ(s.ReadRecord(n), 0);
        ASSERT_EQ(s.FreeRecord(), 0);
    }
    ASSERT_EQ(s.NextRecord(), 0);
    EXPECT_EQ(s.CurrentSlot(), 2);
    EXPECT_EQ(s.loaded, 102);
    ASSERT_EQ(s.NextRecord(), 0);
    EXPECT_EQ(s.loaded, 103);
    EXPECT_EQ(s.NextRecord(), -1);
    EXPECT_EQ(s.NextRecord(), -1);
    EXPECT_EQ(s.WriteRecord(), -1);
    EXPECT_EQ(s.FreeRecord(), -1);
}

// The slots NextRecord goes through, each with the number it loads.
std::vector<std::pair<int32_t, int32_t>> WalkByNextRecord(Slots& s) {
    std::vector<std::pair<int32_t, int32_t>> seen;
    s.SetCurrentForTest(-1);
    while (s.NextRecord() == 0) seen.emplace_back(s.CurrentSlot(), s.loaded);
    return seen;
}

TEST_F(FileMgrTest, ForEachLiveVisitsWhatNextRecordDoesAcrossReadPieces) {
    // 2000 slots of 22 bytes take three reads of 744 slots (ForEachLive), 12000 two reads of
    // 5957 and one more through a descriptor of its own; deletions at the ends of the file and
    // on both sides of a piece boundary.
    struct Case {
        int count;
        std::vector<int> freed;
    };
    const Case cases[] = {{2000, {}}, {2000, {0, 1, 1999}}, {2000, {743, 744, 1487, 1488}},
                          {12000, {5956, 5957, 11913, 11914, 11999}}};
    for (const auto& [count, freed] : cases) {
        std::filesystem::remove(path);
        Slots s(path);
        Fill(s, count);
        for (int n : freed) {
            ASSERT_EQ(s.ReadRecord(n), 0);
            ASSERT_EQ(s.FreeRecord(), 0);
        }
        const auto expected = WalkByNextRecord(s);
        ASSERT_EQ(expected.size(), count - freed.size());
        std::vector<std::pair<int32_t, int32_t>> seen;
        s.ForEachLive([&] { seen.emplace_back(s.CurrentSlot(), s.loaded); });
        EXPECT_EQ(seen, expected) << "freed " << freed.size();
        EXPECT_EQ(s.CurrentSlot(), -1);
        EXPECT_EQ(s.NextRecord(), -1);
        // The same slots through a descriptor of its own, past the library.
        const int fd = s.DuplicateDescriptor();
        ASSERT_GE(fd, 0);
        std::vector<std::pair<int32_t, int32_t>> direct;
        EXPECT_TRUE(FileMgr::ForEachLiveSlotAt(fd, s.SlotLength(), [&](int32_t slot, const uint8_t* bytes) {
            int32_t v;
            std::memcpy(&v, bytes + 2, 4);
            direct.emplace_back(slot, v);
        }));
        ::close(fd);
        EXPECT_EQ(direct, expected) << "freed " << freed.size();
    }
}

// A read through a descriptor of its own tells a file that ends inside a slot, or a read that
// fails, from a whole one; the whole slots before are handed over all the same.
TEST_F(FileMgrTest, ForEachLiveSlotAtFailsOnACutSlotOrAFailedRead) {
    Slots s(path);
    Fill(s, 3);
    const int fd = s.DuplicateDescriptor();
    ASSERT_GE(fd, 0);
    int visited = 0;
    const auto count = [&](int32_t, const uint8_t*) { ++visited; };
    EXPECT_TRUE(FileMgr::ForEachLiveSlotAt(fd, s.SlotLength(), count));
    EXPECT_EQ(visited, 3);
    const uint8_t cut[5] = {};
    ASSERT_EQ(::pwrite(fd, cut, sizeof cut, SlotAt(3)), long(sizeof cut));
    visited = 0;
    EXPECT_FALSE(FileMgr::ForEachLiveSlotAt(fd, s.SlotLength(), count));
    EXPECT_EQ(visited, 3);
    ::close(fd);
    EXPECT_FALSE(FileMgr::ForEachLiveSlotAt(fd, s.SlotLength(), count));
    EXPECT_FALSE(FileMgr::ForEachLiveSlotAt(-1, s.SlotLength(), count));
    s.Close();
    EXPECT_EQ(s.DuplicateDescriptor(), -1);
}

TEST_F(FileMgrTest, ReadRecordLoadsDeletedSlotsButNothingBeyondTheFile) {
    Slots s(path);
    Fill(s, 3);
    ASSERT_EQ(s.ReadRecord(1), 0);
    ASSERT_EQ(s.FreeRecord(), 0);
    ASSERT_EQ(s.ReadRecord(1), 0);
    EXPECT_EQ(s.SlotStatus(), FileMgr::kSlotDeleted);
    EXPECT_EQ(s.loaded, -1);   // the free-list link
    s.loaded = 42;
    EXPECT_EQ(s.ReadRecord(3), -1);
    EXPECT_EQ(s.ReadRecord(1 << 30), -1);
    EXPECT_EQ(s.ReadRecord(-5), -1);
    EXPECT_EQ(s.loaded, 42);
    EXPECT_EQ(s.CurrentSlot(), 1);
    s.Close();
    EXPECT_EQ(s.ReadRecord(0), -1);
    EXPECT_EQ(s.NewRecord(), -1);
    EXPECT_EQ(s.loaded, 42);
}

TEST_F(FileMgrTest, OpenCreatesMissingFileButNotInMissingFolder) {
    Slots s(dir.File("nofolder/x.dta"), FileMgr::kOpenLater);
    EXPECT_EQ(s.Open(), -1);
    Slots t(dir.File("fresh.dta"), FileMgr::kOpenLater);
    EXPECT_EQ(t.Open(), 0);
    EXPECT_TRUE(t.CreatedFile());
    t.Close();
    EXPECT_EQ(t.Open(), 0);
    EXPECT_FALSE(t.CreatedFile());
}

// A missing file is made in the folder as the folder is spelt, and the maker holds it at once:
// another opener waits in vain, and the maker's own records follow the header.
TEST_F(FileMgrTest, MissingFileIsMadeUnderTheFolderSpellingAndHeldAtOnce) {
    std::filesystem::create_directory(dir.File("Data"));
    Slots t(dir.File("data/made.dta"), FileMgr::kOpenLater);
    ASSERT_EQ(t.Open(), 0);
    EXPECT_TRUE(t.CreatedFile());
    EXPECT_FALSE(std::filesystem::exists(dir.File("data")));
    Slots other(dir.File("Data/made.dta"), FileMgr::kOpenLater);
    EXPECT_EQ(other.Open(), -1);
    EXPECT_EQ(other.OpenError(), EACCES);
    Fill(t, 2);
    t.Close();
    const std::vector<uint8_t> b = ReadAll(dir.File("Data/made.dta"));
    ASSERT_EQ(b.size(), size_t(SlotAt(2)));
    EXPECT_EQ(Le32(b, 4), 2);
    EXPECT_EQ(Le32(b, size_t(SlotAt(1)) + 2), 101);
}

// A descriptor kept for the next open of its path (a check that opened the file hands it on)
// is taken, lock and all, by an open with the same access; an open with other access, or a
// create of the path, closes it first rather than meeting its lock.
TEST_F(FileMgrTest, DescriptorKeptForOpenIsTakenOnlyByAnOpenOfTheSameAccess) {
    {
        Slots s(path);
        Fill(s, 2);
    }
    const auto keep = [this](int flags, platform::Share share) {
        std::string spelt;
        const int fd = platform::OpenFile(path, flags, share, 0, spelt);
        EXPECT_GE(fd, 0);
        DiskMgr::KeepForOpen(path, flags, fd, spelt);
        return fd;
    };
    const auto heldElsewhere = [this] {
        const int fd = platform::OpenFile(path, O_RDWR, platform::Share::DenyReadWrite);
        if (fd >= 0) platform::CloseQuietly(fd);
        return fd < 0;
    };
    {
        // Another file put in the path's place meanwhile is not what the open goes on with.
        { Slots empty(dir.File("empty.dta")); }
        const int kept = keep(O_RDWR, platform::Share::DenyReadWrite);
        std::filesystem::rename(path, dir.File("kept.dta"));
        std::filesystem::rename(dir.File("empty.dta"), path);
        Slots s(path);
        ASSERT_TRUE(s.IsOpen());
        EXPECT_EQ(s.Descriptor(), kept);
        EXPECT_EQ(s.SlotCount(), 2);
        EXPECT_EQ(s.NextRecord(), 0);
        EXPECT_EQ(s.loaded, 100);
        s.Close();
        std::filesystem::rename(dir.File("kept.dta"), path);
        EXPECT_FALSE(heldElsewhere());
    }
    {
        (void)keep(O_RDONLY, platform::Share::DenyNone);
        Slots s(path);
        EXPECT_TRUE(s.IsOpen());
        EXPECT_EQ(s.OpenError(), 0);
        EXPECT_EQ(s.SlotCount(), 2);
    }
    {
        (void)keep(O_RDWR, platform::Share::DenyReadWrite);
        Slots s(path, FileMgr::kOpenLater);
        EXPECT_EQ(s.Create(), 0);
        EXPECT_EQ(ReadAll(path).size(), 1024u);
        EXPECT_FALSE(heldElsewhere());
    }
    {
        // Dropped unused: the lock goes with it; a second drop or one of another path is nothing.
        (void)keep(O_RDWR, platform::Share::DenyReadWrite);
        EXPECT_TRUE(heldElsewhere());
        DiskMgr::DropKept(dir.File("other.dta"));
        EXPECT_TRUE(heldElsewhere());
        DiskMgr::DropKept(path);
        DiskMgr::DropKept(path);
        EXPECT_FALSE(heldElsewhere());
    }
}

// Damaged or foreign headers end in the fatal path and leave the file as it was.
TEST_F(FileMgrTest, DamagedHeaderIsFatalAndWritesNothing) {
    {
        Slots s(path);
        Fill(s, 5);
        ASSERT_EQ(s.ReadRecord(2), 0);
        ASSERT_EQ(s.FreeRecord(), 0);
    }
    const std::vector<uint8_t> good = ReadAll(path);
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
        bool onNewRecord;   // found when a slot is taken, not at open
    } cases[] = {
        {"slot length +1", [](auto& b) { b[2] = 23; }, kIsamOutOfSync, false},
        {"slot length -1", [](auto& b) { b[2] = 21; }, kIsamOutOfSync, false},
        {"slot length 1024", [](auto& b) { b[2] = 0, b[3] = 4; }, kIsamOutOfSync, false},
        {"header size", [](auto& b) { b[1] = 0; }, "Error: File Damaged (header size)", false},
        {"short header", [](auto& b) { b.resize(600); }, "Error: File Damaged (header)", false},
        {"slot count beyond file", [](auto& b) { b[4] = 6; }, "Error: File Damaged (slot count)",
         false},
        {"negative slot count", [](auto& b) { b[7] = 0x80; }, "Error: File Damaged (slot count)",
         false},
        {"free head beyond count", [](auto& b) { b[8] = 5; }, "Error: File Damaged (free list)",
         false},
        {"free head names live slot", [](auto& b) { b[8] = 1; }, "Error: File Damaged (free list)",
         true},
        {"free link out of range",
         [](auto& b) { b[1024 + 2 * 22 + 2] = 9, b[1024 + 2 * 22 + 5] = 0; },
         "Error: File Damaged (free list)", true},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        c.damage(bad);
        WriteAll(path, bad);
        try {
            Slots s(path);
            if (c.onNewRecord) (void)s.NewRecord();
            ADD_FAILURE() << c.what << ": no fatal report";
        } catch (const Fatal& f) {
            EXPECT_EQ(std::string(f.what()).rfind(c.message, 0), 0u)
                << c.what << ": " << f.what();
        }
        IsamClearFatal();
        EXPECT_EQ(ReadAll(path), bad) << c.what;
    }
}

}  // namespace
