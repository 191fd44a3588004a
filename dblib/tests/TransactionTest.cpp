// The transaction layer: random writes and reads through it against a plain model of the file
// (commits, abandons, a small cache), and the playback of journals left behind.
#include "dblib/testsupport/EngineTestSupport.h"

#include "dblib/DiskMgr.h"
#include "dblib/Transaction.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <fstream>
#include <random>

using namespace enginetest;

namespace {

class TransactionModel : public ::testing::TestWithParam<size_t> {
protected:
    void SetUp() override { dbtx::SetSynced(false); }
    void TearDown() override {
        if (dbtx::Active()) dbtx::Abandon();
        dbtx::SetBeforeJournalEnd(nullptr);
        dbtx::SetAfterDeferredSync(nullptr);
        dbtx::SetCacheLimit(size_t(64) << 20);
        dbtx::SetSynced(true);
        dbtx::SetDeferredCommits(true);
    }
    TempDir dir{"transaction"};
};

// Writes of every size and place (inside pages, across them, past the end, leaving gaps),
// reads (random, also in place, and of the whole file in order) checked against the model at each step, the
// file checked at each commit and abandon. With a small cache, changed pages are written to the
// file before the commit: meanwhile a copy of the folder (a crash) recovers to the last commit.
TEST_P(TransactionModel, ReadsAndCommitsMatchAPlainFile) {
    CatchFatal fatal;
    if (GetParam() > 0) dbtx::SetCacheLimit(GetParam());
    const std::string path = dir.File("data.dtx");
    std::mt19937 rng(GetParam() == 0 ? 7 : 11);
    std::vector<uint8_t> committed(5000);
    for (uint8_t& b : committed) b = uint8_t(rng());
    WriteAll(path, committed);
    std::vector<uint8_t> model = committed;

    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    dbtx::Opened(fd, path);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    std::vector<uint8_t> buffer;
    TempDir crash{"transaction-crash"};
    int spilledChecks = 0;
    for (int step = 0; step < 4000; ++step) {
        const int what = pick(100);
        if (what < 45) {
            // Mostly near the end and in few pages, now and then far out or long.
            const int64_t size = int64_t(model.size());
            int64_t offset = pick(4) == 0 ? size + pick(6000) : std::max<int64_t>(0, size - 1 - pick(int(size)));
            if (pick(3) == 0) offset = (offset / 1024) * 1024;
            const size_t length = pick(10) == 0 ? size_t(1 + pick(9000)) : size_t(1 + pick(300));
            buffer.resize(length);
            for (uint8_t& b : buffer) b = uint8_t(rng());
            ASSERT_EQ(dbtx::WriteAt(fd, buffer.data(), length, offset), long(length)) << "step " << step;
            if (model.size() < size_t(offset) + length) model.resize(size_t(offset) + length, 0);
            std::copy(buffer.begin(), buffer.end(), model.begin() + offset);
            if (!dbtx::Active()) committed = model;
        } else if (what < 85 && pick(8) == 0) {
            // The whole file in order, a page at a time (pages then come several to a read),
            // now and then after the unchanged pages were let go.
            if (pick(2) == 0) dbtx::DropUnchanged(fd);
            buffer.resize(1024);
            for (size_t offset = 0; offset < model.size(); offset += buffer.size()) {
                const size_t expect = std::min(buffer.size(), model.size() - offset);
                ASSERT_EQ(dbtx::ReadAt(fd, buffer.data(), buffer.size(), int64_t(offset)), long(expect)) << "step " << step;
                ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + long(expect), model.begin() + long(offset)))
                    << "step " << step << " offset " << offset;
            }
        } else if (what < 85) {
            const int64_t offset = pick(int(model.size()) + 100);
            const size_t length = size_t(1 + pick(pick(5) == 0 ? 5000 : 200));
            buffer.assign(length, 0xEE);
            const size_t expect = size_t(std::max<int64_t>(0, std::min<int64_t>(int64_t(length), int64_t(model.size()) - offset)));
            // In place: the same bytes when the range lies within one page of the file, else none.
            const uint8_t* in = dbtx::ReadInPlace(fd, offset, length);
            const bool onePage = offset % 1024 + int64_t(length) <= 1024 && expect == length;
            ASSERT_EQ(in != nullptr, onePage) << "step " << step << " offset " << offset << " length " << length;
            if (in) { ASSERT_TRUE(std::equal(in, in + length, model.begin() + offset)) << "step " << step; }
            ASSERT_EQ(dbtx::ReadAt(fd, buffer.data(), length, offset), long(expect)) << "step " << step;
            ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + long(expect), model.begin() + offset))
                << "step " << step << " offset " << offset;
            ASSERT_EQ(dbtx::FileSize(fd), int64_t(model.size()));
        } else if (what < 91) {
            dbtx::Begin(dir.path);
        } else if (what < 97) {
            const bool active = dbtx::Active();
            dbtx::Commit();
            if (active) committed = model;
            ASSERT_EQ(ReadAll(path), committed) << "step " << step;
            ASSERT_FALSE(std::filesystem::exists(dir.File(dbtx::kJournalName)));
        } else {
            dbtx::Abandon();
            model = committed;
            ASSERT_EQ(ReadAll(path), committed) << "step " << step;
            ASSERT_EQ(dbtx::FileSize(fd), int64_t(model.size()));
        }
        if (dbtx::Active() && step % 50 == 0) {
            const std::string journal = dir.File(dbtx::kJournalName);
            if (!std::filesystem::exists(journal)) {
                ASSERT_EQ(ReadAll(path), committed) << "changed before the commit, step " << step;
                continue;
            }
            ++spilledChecks;
            for (const char* name : {"data.dtx", dbtx::kJournalName})
                std::filesystem::copy_file(dir.File(name), crash.File(name),
                                           std::filesystem::copy_options::overwrite_existing);
            ASSERT_TRUE(dbtx::Recover(crash.path));
            ASSERT_EQ(ReadAll(crash.File("data.dtx")), committed) << "recovered at step " << step;
        }
    }
    if (GetParam() > 0) { EXPECT_GT(spilledChecks, 0) << "pages written early"; }
    if (GetParam() == 0) { EXPECT_EQ(spilledChecks, 0); }
    dbtx::Commit();
    dbtx::Closing(fd);
    ::close(fd);
    EXPECT_EQ(ReadAll(path), model);
}

// Files cut shorter (to nothing too) and grown again, inside transactions and outside, against a
// plain model: reads see the cut at once, a commit leaves the cut file, an abandon and the
// recovery of a crash copy (pages written early included) the file of the last commit.
TEST_P(TransactionModel, CutsMatchAPlainFile) {
    CatchFatal fatal;
    if (GetParam() > 0) dbtx::SetCacheLimit(GetParam());
    const std::string path = dir.File("cut.dta");
    std::mt19937 rng(GetParam() == 0 ? 5 : 23);
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    std::vector<uint8_t> committed(20000);
    for (uint8_t& b : committed) b = uint8_t(rng());
    WriteAll(path, committed);
    std::vector<uint8_t> model = committed;
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    dbtx::Opened(fd, path);
    TempDir crash{"transaction-cut-crash"};
    std::vector<uint8_t> buffer;
    int cuts = 0;
    for (int step = 0; step < 1500; ++step) {
        const int what = pick(100);
        if (what < 35) {
            const int64_t offset = pick(int(model.size()) + 3000);
            buffer.resize(size_t(1 + pick(pick(4) == 0 ? 12000 : 400)));
            for (uint8_t& b : buffer) b = uint8_t(rng());
            ASSERT_EQ(dbtx::WriteAt(fd, buffer.data(), buffer.size(), offset), long(buffer.size())) << "step " << step;
            if (model.size() < size_t(offset) + buffer.size()) model.resize(size_t(offset) + buffer.size(), 0);
            std::copy(buffer.begin(), buffer.end(), model.begin() + offset);
        } else if (what < 50) {
            const int64_t length = pick(5) == 0 ? 0 : pick(int(model.size()) + 1);
            ASSERT_TRUE(dbtx::Truncate(fd, length)) << "step " << step;
            if (size_t(length) < model.size()) model.resize(size_t(length));
            ++cuts;
        } else if (what < 80) {
            const int64_t offset = pick(int(model.size()) + 100);
            buffer.assign(size_t(1 + pick(3000)), 0xEE);
            const size_t expect = size_t(std::clamp<int64_t>(int64_t(model.size()) - offset, 0, int64_t(buffer.size())));
            ASSERT_EQ(dbtx::ReadAt(fd, buffer.data(), buffer.size(), offset), long(expect)) << "step " << step;
            ASSERT_TRUE(std::equal(buffer.begin(), buffer.begin() + long(expect), model.begin() + offset)) << "step " << step;
            ASSERT_EQ(dbtx::FileSize(fd), int64_t(model.size())) << "step " << step;
        } else if (what < 88) {
            dbtx::Begin(dir.path);
        } else if (what < 95) {
            dbtx::Commit();
            ASSERT_EQ(ReadAll(path), model) << "step " << step;
        } else {
            dbtx::Abandon();
            model = ReadAll(path);
            ASSERT_EQ(model, committed) << "step " << step;
        }
        if (!dbtx::Active()) committed = model;
        if (dbtx::Active() && std::filesystem::exists(dir.File(dbtx::kJournalName)) && step % 10 == 0) {
            for (const char* name : {"cut.dta", dbtx::kJournalName})
                std::filesystem::copy_file(dir.File(name), crash.File(name),
                                           std::filesystem::copy_options::overwrite_existing);
            ASSERT_TRUE(dbtx::Recover(crash.path));
            ASSERT_EQ(ReadAll(crash.File("cut.dta")), committed) << "recovered at step " << step;
        }
    }
    EXPECT_GT(cuts, 100);
    dbtx::Commit();
    dbtx::Closing(fd);
    ::close(fd);
    EXPECT_EQ(ReadAll(path), model);
}

// Two files open through the transaction layer with a plain model of each, and random changes
// to them in the open transaction (writes of every size and place, cuts), kept in the model.
struct ModelFiles {
    using Files = std::vector<std::vector<uint8_t>>;
    const std::vector<std::string> names = {"first.dta", "second.dtx"};
    Files model;
    std::vector<int> fds;
    std::mt19937 rng;

    ModelFiles(const TempDir& dir, unsigned seed) : model(names.size()), rng(seed) {
        for (size_t i = 0; i < names.size(); ++i) {
            model[i].resize(size_t(3000 + 5000 * i));
            for (uint8_t& b : model[i]) b = uint8_t(rng());
            WriteAll(dir.File(names[i]), model[i]);
            fds.push_back(::open(dir.File(names[i]).c_str(), O_RDWR));
            dbtx::Opened(fds.back(), dir.File(names[i]));
        }
    }
    ~ModelFiles() {
        for (int fd : fds) {
            dbtx::Closing(fd);
            ::close(fd);
        }
    }
    int Pick(int n) { return int(rng() % unsigned(n)); }
    // `changes` random changes; false when the layer refused one.
    bool Change(int changes) {
        std::vector<uint8_t> buffer;
        for (; changes > 0; --changes) {
            const size_t i = size_t(Pick(int(names.size())));
            if (Pick(6) == 0) {
                const int64_t length = Pick(int(model[i].size()) + 1);
                if (!dbtx::Truncate(fds[i], length)) return false;
                if (size_t(length) < model[i].size()) model[i].resize(size_t(length));
                continue;
            }
            const int64_t offset = Pick(int(model[i].size()) + 2000);
            buffer.resize(size_t(1 + Pick(Pick(5) == 0 ? 5000 : 300)));
            for (uint8_t& b : buffer) b = uint8_t(rng());
            if (dbtx::WriteAt(fds[i], buffer.data(), buffer.size(), offset) != long(buffer.size())) return false;
            if (model[i].size() < size_t(offset) + buffer.size()) model[i].resize(size_t(offset) + buffer.size(), 0);
            std::copy(buffer.begin(), buffer.end(), model[i].begin() + offset);
        }
        return true;
    }
    Files Read(const TempDir& dir) const {
        Files out;
        for (const std::string& name : names) out.push_back(ReadAll(dir.File(name)));
        return out;
    }
    // The files as a recovery leaves them in `crash` from `files` and `journal` (a copy of the
    // folder after a crash); the journal is not hot afterwards.
    Files Recovered(const TempDir& crash, const Files& files, const std::vector<uint8_t>& journal) const {
        for (size_t i = 0; i < names.size(); ++i) WriteAll(crash.File(names[i]), files[i]);
        WriteAll(crash.File(dbtx::kJournalName), journal);
        EXPECT_TRUE(dbtx::Recover(crash.path));
        EXPECT_FALSE(dbtx::JournalHot(crash.path));
        return Read(crash);
    }
};

// A crash of the machine after a commit, before the end of its journal reached the disk: the
// journal is back, live. With the files as the commit left them a recovery keeps the commit; with
// the files as before it (pages written early among them), with one page it wrote not yet
// there, or with a length not yet reached, it gives back the commit before.
TEST_F(TransactionModel, AJournalBackAfterItsCommitKeepsTheCommitOnlyWhereItIsWhole) {
    CatchFatal fatal;
    dbtx::SetSynced(true);
    dbtx::SetDeferredCommits(false);
    dbtx::SetCacheLimit(size_t(16) << 10);
    ModelFiles m(dir, 31);
    const std::vector<std::string>& names = m.names;
    using Files = ModelFiles::Files;
    Files& model = m.model;
    auto pick = [&m](int n) { return m.Pick(n); };
    std::vector<uint8_t> journal;
    dbtx::SetBeforeJournalEnd([&](const std::string& path) { journal = ReadAll(path); });
    TempDir crash{"transaction-commit-crash"};
    auto recovered = [&](const Files& files) { return m.Recovered(crash, files, journal); };
    int tornPages = 0, shortFiles = 0;
    for (int commit = 0; commit < 60; ++commit) {
        const Files before = model;
        dbtx::Begin(dir.path);
        ASSERT_TRUE(m.Change(1 + pick(pick(3) == 0 ? 60 : 6)));
        Files early;
        for (const std::string& name : names) early.push_back(ReadAll(dir.File(name)));
        journal.clear();
        dbtx::Commit();
        ASSERT_FALSE(journal.empty()) << "commit " << commit;
        for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(ReadAll(dir.File(names[i])), model[i]);
        ASSERT_EQ(recovered(model), model) << "whole, commit " << commit;
        // The journal file stays, spent, for the next commit (which writes over it: the parts left
        // behind its own never count); nothing in it plays back.
        const std::vector<uint8_t> left = journal;
        journal = ReadAll(dir.File(dbtx::kJournalName));
        ASSERT_FALSE(dbtx::JournalHot(dir.path));
        ASSERT_EQ(recovered(model), model) << "spent, commit " << commit;
        journal = left;
        ASSERT_EQ(recovered(early), before) << "not written, commit " << commit;
        for (size_t i = 0; i < names.size(); ++i) {
            Files torn = model;
            const size_t common = std::min(early[i].size(), model[i].size());
            size_t page = 0;
            while (page * 1024 < common &&
                   std::equal(model[i].begin() + long(page * 1024), model[i].begin() + long(std::min(common, page * 1024 + 1024)),
                              early[i].begin() + long(page * 1024)))
                ++page;
            if (page * 1024 < common) {
                std::copy(early[i].begin() + long(page * 1024), early[i].begin() + long(std::min(common, page * 1024 + 1024)),
                          torn[i].begin() + long(page * 1024));
                ASSERT_EQ(recovered(torn), before) << "a page not written, commit " << commit;
                ++tornPages;
            }
            if (early[i].size() != model[i].size()) {
                torn = model;
                torn[i].resize(early[i].size(), 0);
                ASSERT_EQ(recovered(torn), before) << "a length not reached, commit " << commit;
                ++shortFiles;
            }
        }
    }
    EXPECT_GT(tornPages, 30);
    EXPECT_GT(shortFiles, 5);
    dbtx::SetBeforeJournalEnd(nullptr);
}

// Deferred commits: each is durable once its part of the journal is synced, its files synced
// only at a checkpoint. A crash of the machine at any point leaves the files as they were last
// synced, or anything between that and the last commit's bytes, with the journal as far as it
// was synced; a recovery gives back the last commit whose part was whole. Between commits the
// journal is not hot (readers need not wait), and cut anywhere in a part it gives the commit
// before.
TEST_F(TransactionModel, DeferredCommitsComeBackWholeFromTheFilesAsLastSynced) {
    CatchFatal fatal;
    dbtx::SetSynced(true);
    dbtx::SetCacheLimit(size_t(1) << 20);
    ModelFiles m(dir, 47);
    const std::vector<std::string>& names = m.names;
    using Files = ModelFiles::Files;
    Files& model = m.model;
    auto pick = [&m](int n) { return m.Pick(n); };
    Files synced = model;   // the files as last synced
    TempDir crash{"transaction-deferred-crash"};
    auto recovered = [&](const Files& files, const std::vector<uint8_t>& journal) {
        return m.Recovered(crash, files, journal);
    };
    // At the commit point: the part synced, no file written yet.
    Files atSync;
    std::vector<uint8_t> journalAtSync;
    bool hotAtSync = false;
    dbtx::SetAfterDeferredSync([&](const std::string& path) {
        journalAtSync = ReadAll(path);
        hotAtSync = dbtx::JournalHot(dir.path);
        atSync = m.Read(dir);
    });
    int torn = 0;
    for (int commit = 0; commit < 60; ++commit) {
        const Files before = model;
        const std::vector<uint8_t> journalBefore = ReadAll(dir.File(dbtx::kJournalName));
        // Now and then a transaction larger than the cache: its pages go to the files before its
        // commit, which journals their old bytes and syncs the files (the deferred ones first).
        const bool spills = commit % 10 == 9;
        if (spills) dbtx::SetCacheLimit(size_t(16) << 10);
        dbtx::Begin(dir.path);
        ASSERT_TRUE(m.Change(spills ? 80 : 1 + pick(pick(3) == 0 ? 40 : 6)));
        journalAtSync.clear();
        dbtx::Commit();
        if (spills) {
            dbtx::SetCacheLimit(size_t(1) << 20);
            ASSERT_TRUE(journalAtSync.empty()) << "commit " << commit;
            for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(ReadAll(dir.File(names[i])), model[i]);
            synced = model;
            ASSERT_EQ(recovered(synced, ReadAll(dir.File(dbtx::kJournalName))), model) << "commit " << commit;
            continue;
        }
        // The old bytes kept for a rollback journal are let go: a new transaction starts empty.
        dbtx::Begin(dir.path);
        EXPECT_FALSE(dbtx::Full()) << "commit " << commit;
        dbtx::Abandon();
        ASSERT_FALSE(journalAtSync.empty()) << "commit " << commit;
        EXPECT_TRUE(hotAtSync) << "commit " << commit;
        EXPECT_EQ(atSync, before) << "commit " << commit;
        for (size_t i = 0; i < names.size(); ++i) ASSERT_EQ(ReadAll(dir.File(names[i])), model[i]);
        ASSERT_FALSE(dbtx::JournalHot(dir.path)) << "commit " << commit;
        const std::vector<uint8_t> journal = ReadAll(dir.File(dbtx::kJournalName));
        ASSERT_EQ(recovered(synced, journal), model) << "nothing unsynced kept, commit " << commit;
        ASSERT_EQ(recovered(model, journal), model) << "files written, commit " << commit;
        ASSERT_EQ(recovered(atSync, journalAtSync), model) << "crash at the commit point, commit " << commit;
        // The part cut short: the commit before, from the files as last synced.
        if (journal.size() > journalBefore.size() && !journalBefore.empty() && journalBefore[0] != 0) {
            std::vector<uint8_t> cut = journal;
            cut.resize(journalBefore.size() + size_t(pick(int(journal.size() - journalBefore.size()))));
            ASSERT_EQ(recovered(synced, cut), before) << "a part cut short, commit " << commit;
            ++torn;
        }
        // Now and then a checkpoint: the files synced, the journal spent.
        if (commit % 17 == 16) {
            dbtx::SettleJournalEnd();
            synced = model;
            EXPECT_FALSE(dbtx::JournalHot(dir.path));
            ASSERT_EQ(recovered(synced, ReadAll(dir.File(dbtx::kJournalName))), model);
        }
    }
    EXPECT_GT(torn, 8);
    // A recovery of the folder by this program syncs its deferred commits in place.
    ASSERT_TRUE(dbtx::Recover(dir.path));
    EXPECT_FALSE(dbtx::JournalHot(dir.path));
    EXPECT_EQ(m.Read(dir), model);
}

// 0 keeps the default (every page held); 16 KB (the least) and 64 KB make unchanged pages go and
// come back, and changed ones go to the file before the commit.
INSTANTIATE_TEST_SUITE_P(CacheLimits, TransactionModel,
                         ::testing::Values(size_t(0), size_t(16) << 10, size_t(32) << 10));

// The bytes this process has written to files so far.
uint64_t BytesWritten() {
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return 0;
}

// A commit that mostly adds pages past its files' ends (a bulk load, 4 MiB or more) writes them
// once, in the rollback form, after the deferred commits before it are made durable; a smaller
// one is deferred (its new bytes in the journal). Either way the files hold every change, and
// the rollback form's journal taken after the files' sync gives back the commit with the files
// as written, and the files as they were with the files as before.
TEST_F(TransactionModel, ACommitThatMostlyAddsPagesWritesThemOnce) {
    CatchFatal fatal;
    dbtx::SetSynced(true);
    dbtx::SetCacheLimit(size_t(64) << 20);
    ModelFiles m(dir, 53);
    using Files = ModelFiles::Files;
    std::vector<uint8_t> journal;
    dbtx::SetBeforeJournalEnd([&](const std::string& path) { journal = ReadAll(path); });
    TempDir crash{"transaction-bulk-crash"};
    auto recovered = [&](const Files& files) { return m.Recovered(crash, files, journal); };
    struct Case {
        const char* name;
        size_t added;   // bytes added past the first file's end
        bool once;      // written in the rollback form
    };
    const Case cases[] = {
        {"a small addition, deferred", size_t(600) << 10, false},
        {"a bulk load, written once", size_t(5) << 20, true},
        {"a bulk load of under 4 MiB, deferred", size_t(3) << 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A deferred commit first: the bulk one makes it durable before its own.
        dbtx::Begin(dir.path);
        ASSERT_TRUE(m.Change(3));
        dbtx::Commit();
        const Files before = m.Read(dir);
        ASSERT_EQ(before, m.model);
        dbtx::Begin(dir.path);
        ASSERT_TRUE(m.Change(5));
        std::vector<uint8_t> bytes(c.added);
        for (uint8_t& b : bytes) b = uint8_t(m.Pick(256));
        const size_t end = m.model[0].size();
        ASSERT_EQ(dbtx::WriteAt(m.fds[0], bytes.data(), bytes.size(), int64_t(end)), long(bytes.size()));
        m.model[0].insert(m.model[0].end(), bytes.begin(), bytes.end());
        journal.clear();
        const uint64_t written = BytesWritten();
        dbtx::Commit();
        const uint64_t commitBytes = BytesWritten() - written;
        EXPECT_TRUE(m.Read(dir) == m.model) << "committed";
        EXPECT_FALSE(dbtx::JournalHot(dir.path));
        EXPECT_EQ(!journal.empty(), c.once) << "the rollback form's journal ends after the files' sync";
        if (c.once) {
            EXPECT_LT(commitBytes, c.added + c.added / 10) << "the added pages written once";
            EXPECT_TRUE(recovered(m.model) == m.model) << "the files as written";
            EXPECT_TRUE(recovered(before) == before) << "the files as before";
        } else {
            EXPECT_GT(commitBytes, 2 * c.added) << "the added pages in the journal and the file";
        }
    }
    dbtx::SetBeforeJournalEnd(nullptr);
}

// Pages of a closed file are taken again for the next file's pages: what the next file reads,
// and the gap a write past its end leaves, are its own bytes and zeros, never the earlier file's.
TEST_F(TransactionModel, PagesOfAClosedFileHoldNothingOfItForTheNext) {
    CatchFatal fatal;
    const std::string first = dir.File("first.dtx"), second = dir.File("second.dtx");
    WriteAll(first, std::vector<uint8_t>(5000, 0xAB));
    std::vector<uint8_t> model(1500, 0x11);
    WriteAll(second, model);
    std::vector<uint8_t> buffer(5000);

    int fd = ::open(first.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    dbtx::Opened(fd, first);
    ASSERT_EQ(dbtx::ReadAt(fd, buffer.data(), 5000, 0), 5000);
    dbtx::Begin(dir.path);
    ASSERT_EQ(dbtx::WriteAt(fd, buffer.data(), 100, 4000), 100);
    dbtx::Commit();
    dbtx::Closing(fd);
    ::close(fd);

    fd = ::open(second.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    dbtx::Opened(fd, second);
    dbtx::Begin(dir.path);
    const std::vector<uint8_t> tail(10, 0x22);
    ASSERT_EQ(dbtx::WriteAt(fd, tail.data(), tail.size(), 4500), long(tail.size()));
    model.resize(4500, 0);
    model.insert(model.end(), tail.begin(), tail.end());
    buffer.assign(5000, 0xEE);
    ASSERT_EQ(dbtx::ReadAt(fd, buffer.data(), 5000, 0), long(model.size()));
    EXPECT_TRUE(std::equal(model.begin(), model.end(), buffer.begin()));
    dbtx::Commit();
    dbtx::Closing(fd);
    ::close(fd);
    EXPECT_EQ(ReadAll(second), model);
}

// A walk in another order than the file's (an index walk over its data file) reads each group
// of sixteen pages once; a changed page in the group keeps its new bytes.
TEST_F(TransactionModel, PagesReadOutOfOrderComeInGroups) {
    CatchFatal fatal;
    const std::string path = dir.File("walk.dta");
    std::vector<uint8_t> model(64 * 1024);
    for (size_t i = 0; i < model.size(); ++i) model[i] = uint8_t(i * 7 + i / 1024);
    WriteAll(path, model);
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    dbtx::Opened(fd, path);
    dbtx::Begin(dir.path);
    const std::vector<uint8_t> changed(1024, 0x5A);
    const uint64_t before = dbtx::Counts().reads;
    ASSERT_EQ(dbtx::WriteAt(fd, changed.data(), changed.size(), 37 * 1024), 1024);
    std::copy(changed.begin(), changed.end(), model.begin() + 37 * 1024);

    std::vector<uint8_t> page(1024);
    for (int p = 63; p >= 0; p -= 3) {
        ASSERT_EQ(dbtx::ReadAt(fd, page.data(), page.size(), p * 1024), 1024);
        EXPECT_TRUE(std::equal(page.begin(), page.end(), model.begin() + p * 1024)) << "page " << p;
    }
    // Groups 32-47 (for the write of page 37), 48-63, 16-31 and 0-15.
    EXPECT_EQ(dbtx::Counts().reads - before, 4u);
    dbtx::Commit();
    dbtx::Closing(fd);
    ::close(fd);
    EXPECT_EQ(ReadAll(path), model);
}

// Pages kept at a close serve the next open only while the file is the one they came from:
// rewritten in place at the same length, replaced, grown, or changed within the clock tick of
// its last change before the close (when a change time may repeat), it is read again.
TEST_F(TransactionModel, PagesKeptAtCloseServeOnlyTheUnchangedFile) {
    enum class Change { None, InPlace, Replaced, Grown };
    struct Case {
        const char* what;
        bool keep;
        bool settled;   // the file's last change lies ticks before the close
        Change change;
        bool reused;
    };
    const Case cases[] = {
        {"unchanged", true, true, Change::None, true},
        {"closed without keeping", false, true, Change::None, false},
        {"rewritten in place", true, true, Change::InPlace, false},
        {"replaced by another file", true, true, Change::Replaced, false},
        {"grown", true, true, Change::Grown, false},
        {"rewritten in place within the tick", true, false, Change::InPlace, false},
    };
    auto coarseNow = [] {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        return now;
    };
    auto before = [](const timespec& a, const timespec& b) {
        return a.tv_sec != b.tv_sec ? a.tv_sec < b.tv_sec : a.tv_nsec < b.tv_nsec;
    };
    auto changeTime = [](const std::string& file) {
        struct stat st{};
        ::stat(file.c_str(), &st);
        return st.st_ctim;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.File("kept.dta");
        if (!c.settled) {
            // From the start of a tick, so that the case runs within one where it can.
            const timespec start = coarseNow();
            for (timespec now = start; !before(start, now); now = coarseNow()) {
            }
        }
        std::vector<uint8_t> bytes(5000, 0x11);
        WriteAll(path, bytes);
        if (c.settled) {
            // Until the clock has passed the file's change time.
            const timespec written = changeTime(path);
            for (int spins = 0; !before(written, coarseNow()); ++spins) {
                ASSERT_LT(spins, 60000) << "the clock stands still";
                ::usleep(1000);
            }
        }
        std::vector<uint8_t> buffer(bytes.size());
        int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        dbtx::Opened(fd, path);
        ASSERT_EQ(dbtx::ReadAt(fd, buffer.data(), buffer.size(), 0), long(buffer.size()));
        if (c.keep) dbtx::KeepPagesAtClose(fd);
        dbtx::Closing(fd);
        ::close(fd);

        if (c.change == Change::InPlace) {
            const int other = ::open(path.c_str(), O_RDWR);
            ASSERT_GE(other, 0);
            const uint8_t changed[4] = {0x22, 0x22, 0x22, 0x22};
            ASSERT_EQ(::pwrite(other, changed, sizeof changed, 2000), long(sizeof changed));
            ::close(other);
            std::fill(bytes.begin() + 2000, bytes.begin() + 2004, 0x22);
        } else if (c.change == Change::Replaced) {
            bytes.assign(bytes.size(), 0x33);
            WriteAll(dir.File("new.dta"), bytes);
            ASSERT_EQ(::rename(dir.File("new.dta").c_str(), path.c_str()), 0);
        } else if (c.change == Change::Grown) {
            bytes.resize(6000, 0x44);
            WriteAll(path, bytes);
        }

        const uint64_t reads = dbtx::Counts().reads;
        fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        dbtx::Opened(fd, path);
        buffer.assign(bytes.size(), 0);
        EXPECT_EQ(dbtx::ReadAt(fd, buffer.data(), buffer.size(), 0), long(bytes.size()));
        EXPECT_EQ(buffer, bytes);
        EXPECT_EQ(dbtx::Counts().reads == reads, c.reused);
        dbtx::Closing(fd);
        ::close(fd);
    }
}

// A transaction is full once its changed pages take three quarters of the cache limit, whether
// the file held them before or not (their old bytes stay in the file); a commit empties it.
TEST_F(TransactionModel, FullCountsChangedPages) {
    dbtx::SetCacheLimit(size_t(64) << 10);   // 64 pages: full at 48
    const std::string path = dir.File("full.dtx");
    WriteAll(path, std::vector<uint8_t>(30 * 1024, 1));
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    dbtx::Opened(fd, path);
    struct Case {
        const char* name;
        int64_t firstPage;   // pages from here on are changed, one write each
        int pagesToFull;
    };
    const Case cases[] = {
        {"pages past the end", 30, 48},
        {"pages the file holds", 0, 48},
        {"both: 5 old pages, then 43 new ones", 25, 48},
    };
    const std::vector<uint8_t> page(1024, 7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(dbtx::Full()) << "no transaction";
        dbtx::Begin(dir.path);
        for (int i = 0; i < c.pagesToFull; ++i) {
            EXPECT_FALSE(dbtx::Full()) << i << " pages";
            ASSERT_EQ(dbtx::WriteAt(fd, page.data(), page.size(), (c.firstPage + i) * 1024), 1024);
            // A page changed again counts once.
            ASSERT_EQ(dbtx::WriteAt(fd, page.data(), 10, (c.firstPage + i) * 1024 + 100), 10);
        }
        EXPECT_TRUE(dbtx::Full());
        dbtx::Commit();
        EXPECT_FALSE(dbtx::Full());
        ASSERT_EQ(::ftruncate(fd, 30 * 1024), 0);
        dbtx::Closing(fd);
        dbtx::Opened(fd, path);
    }
    dbtx::Closing(fd);
    ::close(fd);
}

// A transaction that outgrows the cache keeps no old bytes beside its changed pages (the file
// holds them until its first early write, which reads them there for the journal, a share at a
// time; after it, the old bytes of a page go to the journal when it is first changed): only when
// the changed pages themselves fill the cache are they written early, each time after a journal
// sync. A copy of the folder taken after the last early write (a crash) recovers to the file as
// it was; the commit leaves every change. The large case's early writes read thousands of old
// pages each, in runs and alone, up to a last page cut short by the file's end.
TEST_F(TransactionModel, ChangedPagesFillTheCacheBeforeAnEarlyWrite) {
    CatchFatal fatal;
    dbtx::SetSynced(true);   // the syncs are what is counted
    struct Case {
        const char* name;
        size_t cachePages;
        int pages, changed, step;
        int64_t cut;   // the file's last page holds this many bytes fewer
    };
    const Case cases[] = {
        {"a few pages a write", 64, 300, 250, 97, 0},
        {"thousands of pages a write", 4096, 10000, 9000, 13, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dbtx::SetCacheLimit(c.cachePages * 1024);
        const size_t written = c.cachePages - std::max<size_t>(c.cachePages / 16, 4);   // changed pages at a write
        const std::string path = dir.File("early.dtx");
        std::vector<uint8_t> before(size_t(c.pages) * 1024 - size_t(c.cut));
        for (size_t i = 0; i < before.size(); ++i) before[i] = uint8_t(i * 7 + i / 1024);
        WriteAll(path, before);
        const int fd = ::open(path.c_str(), O_RDWR);
        ASSERT_GE(fd, 0);
        dbtx::Opened(fd, path);

        std::vector<uint8_t> after = before;
        const uint64_t syncs = dbtx::Counts().syncs;
        dbtx::Begin(dir.path);
        for (int i = 0; i < c.changed; ++i) {
            const int page = i * c.step % c.pages;   // out of order
            const std::vector<uint8_t> bytes(300, uint8_t(i + 1));
            const size_t at = size_t(page) * 1024 + 500;
            const size_t length = std::min(bytes.size(), before.size() - std::min(at, before.size()));
            if (length == 0) continue;
            ASSERT_EQ(dbtx::WriteAt(fd, bytes.data(), length, int64_t(at)), long(length));
            std::copy(bytes.begin(), bytes.begin() + long(length), after.begin() + long(at));
        }
        // The first early write syncs the journal and its folder, each later one the journal.
        // Keeping the old bytes in the cache would make it one a half of that.
        const uint64_t early = dbtx::Counts().syncs - syncs;
        EXPECT_GE(early, size_t(c.changed) / written);
        EXPECT_LE(early, size_t(c.changed) / written + 2);

        TempDir crash{"transaction-crash"};
        for (const char* name : {"early.dtx", dbtx::kJournalName})
            std::filesystem::copy_file(dir.File(name), crash.File(name));
        ASSERT_TRUE(dbtx::Recover(crash.path));
        EXPECT_TRUE(ReadAll(crash.File("early.dtx")) == before) << "recovered from the crash copy";

        dbtx::Commit();
        EXPECT_TRUE(ReadAll(path) == after) << "committed";
        EXPECT_FALSE(dbtx::JournalHot(dir.path));
        dbtx::Closing(fd);
        ::close(fd);
    }
}

// Changed pages written early to two files, the second of which cannot grow: the transaction is
// undone, and the first file, written before the failure, reads as it was on disk and in the
// pages still held of it.
TEST_F(TransactionModel, FailedEarlyWriteLeavesNoChangedPageHeld) {
    CatchFatal fatal;
    dbtx::SetCacheLimit(size_t(16) << 10);   // 16 pages: written early past 12 changed
    const std::string a = dir.File("a.dta"), b = dir.File("b.dtx");
    std::vector<uint8_t> before(8 * 1024);
    for (size_t i = 0; i < before.size(); ++i) before[i] = uint8_t(i * 5 + i / 1024);
    WriteAll(a, before);
    WriteAll(b, std::vector<uint8_t>(2048, 0x11));
    const int fa = ::open(a.c_str(), O_RDWR), fb = ::open(b.c_str(), O_RDWR);
    ASSERT_GE(fa, 0);
    ASSERT_GE(fb, 0);
    dbtx::Opened(fa, a);
    dbtx::Opened(fb, b);

    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    limit.rlim_cur = 16 << 10;   // room for the journal, not for the second file's new pages
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    bool failed = false;
    dbtx::Begin(dir.path);
    try {
        const std::vector<uint8_t> bytes(1024, 0xA5);
        for (int page = 0; page < 8; ++page) ASSERT_EQ(dbtx::WriteAt(fa, bytes.data(), 1024, page * 1024), 1024);
        for (int page = 20; page < 40; ++page) ASSERT_EQ(dbtx::WriteAt(fb, bytes.data(), 1024, page * 1024), 1024);
    } catch (const Fatal&) {
        failed = true;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldSignal);
    EXPECT_TRUE(failed) << "the early write must fail";
    EXPECT_FALSE(dbtx::Active());

    EXPECT_EQ(ReadAll(a), before);
    std::vector<uint8_t> held(before.size());
    ASSERT_EQ(dbtx::ReadAt(fa, held.data(), held.size(), 0), long(held.size()));
    EXPECT_EQ(held, before);
    EXPECT_EQ(dbtx::FileSize(fb), 2048);
    for (int fd : {fa, fb}) {
        dbtx::Closing(fd);
        ::close(fd);
    }
}

// ---- Journal playback -------------------------------------------------------------------------

// A journal as a commit leaves it, written here from the format: magic, entries ('S' path,
// old length; 'P' path, offset, length, old bytes), "END." and the checksum of all before it.
struct Journal {
    std::string bytes;
    explicit Journal(const char* magic) : bytes(magic, 8) {}
    template <class T>
    void Put(T v) { bytes.append(reinterpret_cast<const char*>(&v), sizeof v); }
    void Path(char type, const std::string& path) {
        bytes.push_back(type);
        Put(uint16_t(path.size()));
        bytes += path;
    }
    void Size(const std::string& path, int64_t size) {
        Path('S', path);
        Put(size);
    }
    void Old(const std::string& path, int64_t offset, const std::vector<uint8_t>& old) {
        Path('P', path);
        Put(offset);
        Put(uint32_t(old.size()));
        bytes.append(old.begin(), old.end());
    }
    // Version 1: FNV-1a over the bytes, 4 bytes.
    void End1() {
        bytes += "END.";
        uint32_t h = 2166136261u;
        for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
        Put(h);
    }
    // Version 2: the same over little-endian 64-bit words (the tail byte by byte), each step
    // folded with a shift, 8 bytes.
    void End2() {
        bytes += "END.";
        uint64_t h = 14695981039346656037ull;
        size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            uint64_t w = 0;
            for (int k = 7; k >= 0; --k) w = w << 8 | uint8_t(bytes[i + size_t(k)]);
            h = (h ^ w) * 1099511628211ull;
            h ^= h >> 29;
        }
        for (; i < bytes.size(); ++i) h = (h ^ uint8_t(bytes[i])) * 1099511628211ull;
        Put(h);
    }
};

TEST(TransactionJournal, PlaybackTable) {
    struct Case {
        const char* name;
        const char* magic;
        int version;
        size_t cut;      // bytes cut off the end
        int flip;        // byte flipped from the end (0 none)
        bool played;     // the old bytes come back
    };
    const Case cases[] = {
        {"version 1 whole", "DBJOURN1", 1, 0, 0, true},
        {"version 2 whole", "DBJOURN2", 2, 0, 0, true},
        {"version 1 cut short", "DBJOURN1", 1, 3, 0, false},
        {"version 2 cut short", "DBJOURN2", 2, 9, 0, false},
        {"version 2 cut in an entry", "DBJOURN2", 2, 700, 0, false},
        {"version 1 bad checksum", "DBJOURN1", 1, 0, 20, false},
        {"version 2 bad checksum", "DBJOURN2", 2, 0, 20, false},
        {"version 2 summed byte-wise", "DBJOURN2", 1, 0, 0, false},
        {"unknown magic", "DBJOURN3", 2, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("journal");
        const std::string a = dir.File("a.dta"), b = dir.File("b.dtx"), gone = dir.File("gone.dta");
        std::vector<uint8_t> oldA(3000), oldB(2048);
        for (size_t i = 0; i < oldA.size(); ++i) oldA[i] = uint8_t(i * 3);
        for (size_t i = 0; i < oldB.size(); ++i) oldB[i] = uint8_t(i * 5 + 1);
        // The state the interrupted commit left: a grown and partly rewritten, b rewritten.
        std::vector<uint8_t> newA(5000, 0x11), newB(2048, 0x22);
        WriteAll(a, newA);
        WriteAll(b, newB);

        Journal j(c.magic);
        j.Size(a, int64_t(oldA.size()));
        j.Old(a, 0, {oldA.begin(), oldA.begin() + 1024});
        j.Old(a, 2048, {oldA.begin() + 2048, oldA.end()});
        j.Size(b, int64_t(oldB.size()));
        j.Old(b, 1024, {oldB.begin() + 1024, oldB.end()});
        j.Size(gone, 0);   // made in the transaction and gone since
        if (c.version == 1) j.End1(); else j.End2();
        if (c.flip) j.bytes[j.bytes.size() - size_t(c.flip)] ^= 0x40;
        j.bytes.resize(j.bytes.size() - c.cut);
        const std::string journal = dir.File(dbtx::kJournalName);
        WriteAll(journal, std::vector<uint8_t>(j.bytes.begin(), j.bytes.end()));

        ASSERT_TRUE(dbtx::Recover(dir.path));
        EXPECT_FALSE(std::filesystem::exists(journal));
        EXPECT_FALSE(std::filesystem::exists(gone));
        std::vector<uint8_t> wantA = newA, wantB = newB;
        if (c.played) {
            wantA.assign(oldA.begin(), oldA.end());
            std::copy(newA.begin() + 1024, newA.begin() + 2048, wantA.begin() + 1024);
            wantB = newB;
            std::copy(oldB.begin() + 1024, oldB.end(), wantB.begin() + 1024);
        }
        EXPECT_EQ(ReadAll(a), wantA);
        EXPECT_EQ(ReadAll(b), wantB);
    }
}

// A journal plays back into the files of the folder it lies in, whatever folder its entries
// name: a copied or renamed database folder recovers itself and leaves every other alone.
TEST(TransactionJournal, PlaysIntoTheFolderItLiesIn) {
    TempDir original("journal-original"), copy("journal-copy");
    std::vector<uint8_t> old(2048), crashed(3072, 0x33);
    for (size_t i = 0; i < old.size(); ++i) old[i] = uint8_t(i * 7);
    for (const TempDir* d : {&original, &copy}) {
        WriteAll(d->File("a.dta"), crashed);
        WriteAll(d->File("b.dtx"), crashed);
    }
    // Entries by whole path of the original folder (older journals), by name, and by a path
    // that climbs out of the folder: each is the file of that name in the journal's folder.
    Journal j("DBJOURN2");
    j.Size(original.File("a.dta"), int64_t(old.size()));
    j.Old(original.File("a.dta"), 0, old);
    j.Size("b.dtx", int64_t(old.size()));
    j.Old("../elsewhere/b.dtx", 1024, {old.begin() + 1024, old.end()});
    j.End2();
    WriteAll(copy.File(dbtx::kJournalName), std::vector<uint8_t>(j.bytes.begin(), j.bytes.end()));

    ASSERT_TRUE(dbtx::Recover(copy.path));
    EXPECT_FALSE(std::filesystem::exists(copy.File(dbtx::kJournalName)));
    EXPECT_EQ(ReadAll(copy.File("a.dta")), old);
    std::vector<uint8_t> b(crashed.begin(), crashed.begin() + 1024);
    b.insert(b.end(), old.begin() + 1024, old.end());
    EXPECT_EQ(ReadAll(copy.File("b.dtx")), b);
    EXPECT_EQ(ReadAll(original.File("a.dta")), crashed);
    EXPECT_EQ(ReadAll(original.File("b.dtx")), crashed);
}

TEST(TransactionJournal, NoJournalIsNothingToDo) {
    TempDir dir("journal");
    EXPECT_TRUE(dbtx::Recover(dir.path));
}

// The journal a program finds spent at its start is synced before its first write around the
// transactions, not at the start: a program that only reads syncs nothing.
TEST(TransactionJournal, ASpentJournalFoundAtTheStartIsSyncedBeforeTheFirstWriteAroundTransactions) {
    CatchFatal fatal;
    TempDir dir("journal");
    const std::string path = dir.File("x.dta");
    WriteAll(path, std::vector<uint8_t>(2048, 0x11));
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    dbtx::Opened(fd, path);
    dbtx::Begin(dir.path);
    ASSERT_EQ(dbtx::WriteAt(fd, "ab", 2, 100), 2);
    dbtx::Commit();
    dbtx::SettleJournalEnd();   // as another program left it: spent, nothing owed by this one
    ASSERT_TRUE(std::filesystem::exists(dir.File(dbtx::kJournalName)));

    const uint64_t before = dbtx::Counts().syncs;
    ASSERT_TRUE(dbtx::Recover(dir.path));
    EXPECT_EQ(dbtx::Counts().syncs, before);
    ASSERT_EQ(dbtx::WriteAt(fd, "cd", 2, 200), 2);
    EXPECT_EQ(dbtx::Counts().syncs, before + 1);
    ASSERT_EQ(dbtx::WriteAt(fd, "ef", 2, 300), 2);
    EXPECT_EQ(dbtx::Counts().syncs, before + 1);
    dbtx::Closing(fd);
    ::close(fd);
}

// A commit whose file write fails after its journal went out undoes itself from that journal:
// the journal a commit writes is whole and restores every file.
// A commit that cannot grow the file is undone from its journal: alone, and after changed pages
// were written to the file early (a small cache), when the file already holds some of them.
TEST(TransactionJournal, FailedCommitPlaysItsJournalBack) {
    struct Case {
        const char* name;
        size_t cache;      // bytes; 0 keeps the default
        int64_t grownTo;   // the second write's end
        rlim_t limit;      // file size limit set before the commit
    };
    const Case cases[] = {
        {"everything at the commit", 0, 9000, 6500},
        {"pages written early first", 16 << 10, 21000, 13000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir("journal");
        const std::string path = dir.File("x.dtx");
        std::vector<uint8_t> before(4096);
        for (size_t i = 0; i < before.size(); ++i) before[i] = uint8_t(i * 13);
        WriteAll(path, before);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The failed commit ends the child at once: the exit handlers of a fork of a threaded
            // process (a sanitizer's leak check among them) may wait on the parent's threads.
            IsamSetExitHandler([](int code) { _exit(code); });
            dbtx::SetSynced(false);
            if (c.cache > 0) dbtx::SetCacheLimit(c.cache);
            const int fd = ::open(path.c_str(), O_RDWR);
            dbtx::Opened(fd, path);
            dbtx::Begin(dir.path);
            std::vector<uint8_t> bytes(size_t(c.grownTo - 6000), 0x5A);
            // Pages 0-3 rewritten, the file grown past the size limit below.
            if (dbtx::WriteAt(fd, bytes.data(), 3000, 500) != 3000) _exit(2);
            if (dbtx::WriteAt(fd, bytes.data(), bytes.size(), 6000) != long(bytes.size())) _exit(2);
            const bool early = std::filesystem::exists(dir.File(dbtx::kJournalName));
            if (early != (c.cache > 0)) _exit(3);
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{c.limit, c.limit};   // room for the journal, not for the grown file
            ::setrlimit(RLIMIT_FSIZE, &limit);
            dbtx::Commit();
            _exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << "the commit must fail";
        EXPECT_EQ(ReadAll(path), before);
        EXPECT_FALSE(std::filesystem::exists(dir.File(dbtx::kJournalName)));
    }
}

// Another program's deferred commits: whole in the files while it runs (its journal is neither
// hot nor played by a recovery, which would meet its files held), played into the files by the
// next recovery once it is gone without syncing them. Cut in the middle of a commit's writes, the
// journal is hot.
TEST(TransactionJournal, ARunningWritersDeferredCommitsAreLeftToItAndADeadOnesPlayed) {
    TempDir dir("journal-deferred");
    const std::string path = dir.File("x.dta");
    WriteAll(path, std::vector<uint8_t>(5000, 0x11));
    std::vector<uint8_t> after(5000, 0x11);
    std::fill(after.begin() + 1000, after.begin() + 3500, 0x77);
    after.resize(7000, 0x66);
    int ready[2], done[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        IsamSetExitHandler([](int code) { _exit(code); });
        dbtx::SetSynced(true);
        dbtx::SetDeferredCommits(true);
        const int fd = ::open(path.c_str(), O_RDWR);
        dbtx::Opened(fd, path);
        dbtx::Begin(dir.path);
        std::vector<uint8_t> bytes(2500, 0x77), tail(2000, 0x66);
        if (dbtx::WriteAt(fd, bytes.data(), bytes.size(), 1000) != long(bytes.size())) _exit(2);
        if (dbtx::WriteAt(fd, tail.data(), tail.size(), 5000) != long(tail.size())) _exit(2);
        dbtx::Commit();
        char c = 1;
        if (::write(ready[1], &c, 1) != 1) _exit(3);
        if (::read(done[0], &c, 1) != 1) _exit(4);
        _exit(0);   // gone without a checkpoint: the files are not synced
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    EXPECT_EQ(ReadAll(path), after);
    EXPECT_FALSE(dbtx::JournalHot(dir.path));
    ASSERT_TRUE(dbtx::Recover(dir.path));
    EXPECT_TRUE(std::filesystem::exists(dir.File(dbtx::kJournalName))) << "left to the running writer";
    ASSERT_EQ(::write(done[1], &c, 1), 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    // As a crash of the machine leaves them: the file as before, the journal synced.
    const std::vector<uint8_t> journal = ReadAll(dir.File(dbtx::kJournalName));
    WriteAll(path, std::vector<uint8_t>(5000, 0x11));
    std::vector<uint8_t> cut = journal;
    std::memcpy(cut.data(), "DBJOURN4", 8);   // cut off among the commit's writes
    WriteAll(dir.File(dbtx::kJournalName), cut);
    EXPECT_TRUE(dbtx::JournalHot(dir.path));
    WriteAll(dir.File(dbtx::kJournalName), journal);
    ASSERT_TRUE(dbtx::Recover(dir.path));
    EXPECT_FALSE(std::filesystem::exists(dir.File(dbtx::kJournalName)));
    EXPECT_EQ(ReadAll(path), after);
    for (int f : {ready[0], ready[1], done[0], done[1]}) ::close(f);
}

}  // namespace
