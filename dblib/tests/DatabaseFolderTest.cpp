// The database folder made whole: every record file there and stamped, a folder made
// meanwhile by another program taken as it is, nothing left beside it; a database rebuilt
// beside it and swapped in whole; temporary folders left by runs cut off removed.
#include "dblib/DatabaseFolder.h"
#include "dblib/DatabaseRebuild.h"
#include "dblib/DbCheck.h"
#include "dblib/DbDir.h"
#include "dblib/RecordFiles.h"
#include "dblib/Transaction.h"
#include "dblib/testsupport/RecordTestSupport.h"
#include "platform/FileSystem.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace {

using rectest::TempFolder;

class DatabaseFolder : public ::testing::Test {
protected:
    void SetUp() override { dbtx::SetSynced(false); }
    void TearDown() override {
        SetDbDir(kDbDirName);
        dbtx::SetSynced(true);
    }

    // Every record file there, each data file stamped, the folder passing the open check,
    // nothing else in it and nothing beside it.
    void ExpectComplete() {
        const std::string db = dir.File("db50");
        std::vector<std::string> names = platform::ListDirectory(db);
        std::sort(names.begin(), names.end());
        std::vector<std::string> want;
        for (const char* name : kRecordFileNames) {
            want.push_back(std::string(name) + ".dta");
            want.push_back(std::string(name) + ".dtx");
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(names, want);
        for (const char* name : kRecordFileNames) {
            const auto bytes = rectest::ReadBytes(db + "/" + name + ".dta");
            ASSERT_GT(bytes.size(), size_t(kDbVersionMarkOffset)) << name;
            EXPECT_EQ(char(bytes[kDbVersionMarkOffset]), kDbVersionMark) << name;
        }
        SetDbDir(db);
        DbCheck check;
        EXPECT_TRUE(check.CheckRecordFiles(kRecordFileNames, kRecordFileCount));
        EXPECT_EQ(platform::ListDirectory(dir.Path()), std::vector<std::string>{"db50"});
    }

    TempFolder dir;
};

// A record file whose open was refused by another program's lock is said to be in use, even
// when that program let go before the message was made (it had, at a second program's start
// while the first made the folder, and the second said "Permission denied").
TEST_F(DatabaseFolder, OpenRefusedByALockIsInUseAfterTheHolderLetGo) {
    const std::string path = dir.File("apts.dta");
    rectest::WriteText(path, std::string(1024, '\0'));
    const int holder = platform::OpenFile(path, O_RDWR, platform::Share::DenyReadWrite);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(platform::OpenFile(path, O_RDWR, platform::Share::DenyReadWrite), -1);
    const int refused = errno;
    ASSERT_EQ(platform::CloseFile(holder), 0);
    bool inUse = false;
    EXPECT_EQ(OpenFailureMessage(path, refused, &inUse), InUseMessage(dir.Path()));
    EXPECT_TRUE(inUse);
    // Opened since: a later refusal of another kind is no lock.
    const int fd = platform::OpenFile(path, O_RDWR, platform::Share::DenyReadWrite);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(platform::CloseFile(fd), 0);
    EXPECT_EQ(OpenFailureMessage(path, EACCES, &inUse), "Cannot open " + path + " for writing: Permission denied");
    EXPECT_FALSE(inUse);
}

TEST_F(DatabaseFolder, MadeCompleteAndStamped) {
    ASSERT_TRUE(MakeDatabaseFolder(dir.File("db50")));
    ExpectComplete();
}

// The files of the private folder are made without journal syncs (each is synced once before
// the folder takes its name), and the commits' setting is the caller's again afterwards, also
// when the making fails.
TEST_F(DatabaseFolder, MadeWithoutJournalSyncsAndTheSettingKept) {
    const std::string file = dir.File("plain");
    rectest::WriteText(file, "not a folder");
    for (const bool synced : {true, false}) {
        std::filesystem::remove_all(dir.File("db50"));
        dbtx::SetSynced(synced);
        const uint64_t syncs = dbtx::Counts().syncs;
        ASSERT_TRUE(MakeDatabaseFolder(dir.File("db50"))) << synced;
        EXPECT_EQ(dbtx::Counts().syncs, syncs) << synced;
        EXPECT_EQ(dbtx::Synced(), synced);
        EXPECT_FALSE(MakeDatabaseFolder(file + "/db50"));
        EXPECT_EQ(dbtx::Synced(), synced);
    }
    std::filesystem::remove(file);
    ExpectComplete();
}

// The second maker finds the folder there when it renames its own: it keeps the first one's.
TEST_F(DatabaseFolder, LaterMakerTakesTheFolderThere) {
    ASSERT_TRUE(MakeDatabaseFolder(dir.File("db50")));
    const std::string apts = dir.File("db50/apts.dta");
    const uint8_t first = rectest::ReadBytes(apts)[0];
    rectest::PokeByte(apts, 0, 'x');   // a mark of the first folder
    ASSERT_TRUE(MakeDatabaseFolder(dir.File("db50")));
    EXPECT_EQ(rectest::ReadBytes(apts)[0], 'x');
    rectest::PokeByte(apts, 0, first);
    ExpectComplete();
}

TEST_F(DatabaseFolder, TwoMakersAtOnce) {
    for (int round = 0; round < 5; ++round) {
        std::filesystem::remove_all(dir.File("db50"));
        int go[2];
        ASSERT_EQ(::pipe(go), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            char c;
            ::close(go[1]);
            if (::read(go[0], &c, 1) != 1) _exit(3);
            _exit(MakeDatabaseFolder(dir.File("db50")) ? 0 : 1);
        }
        ::close(go[0]);
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        ::close(go[1]);
        const bool made = MakeDatabaseFolder(dir.File("db50"));
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(made);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        ExpectComplete();
    }
}

TEST_F(DatabaseFolder, FolderThatCannotBeMadeFails) {
    const std::string file = dir.File("plain");
    rectest::WriteText(file, "not a folder");
    errno = 0;
    EXPECT_FALSE(MakeDatabaseFolder(file + "/db50"));
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(platform::ListDirectory(dir.Path()), std::vector<std::string>{"plain"});
}

// A rebuild: the kept files are copied, the database folder is the new one meanwhile and the
// old one is held against other programs; at the end the new one is in place (commit) or the
// old one stays as it was (discard), with nothing left beside it either way.
TEST_F(DatabaseFolder, RebuildReplacesTheFolderWholeOrNotAtAll) {
    for (const bool commit : {false, true}) {
        std::filesystem::remove_all(dir.File("db50"));
        ASSERT_TRUE(MakeDatabaseFolder(dir.File("db50")));
        rectest::WriteText(dir.File("db50/keep.txt"), "kept");
        rectest::WriteText(dir.File("db50/gone.txt"), "old");
        const auto oldApts = rectest::ReadBytes(dir.File("db50/apts.dta"));
        DatabaseRebuild rebuild;
        std::string error;
        ASSERT_TRUE(rebuild.Start(dir.File("db50"), [](const std::string& n) { return n == "keep.txt"; }, &error))
            << error;
        EXPECT_EQ(GetDbDir(), rebuild.Path());
        EXPECT_EQ(platform::ListDirectory(rebuild.Path()), std::vector<std::string>{"keep.txt"});
        // Another program finds the old database in use.
        EXPECT_LT(platform::OpenFile(dir.File("db50/apts.dta"), O_RDWR, platform::Share::DenyReadWrite), 0);
        rectest::WriteText(rebuild.Path() + "/apts.dta", "new");
        if (commit) {
            ASSERT_TRUE(rebuild.Commit(&error)) << error;
            EXPECT_EQ(rectest::ReadBytes(dir.File("db50/apts.dta")), std::vector<uint8_t>({'n', 'e', 'w'}));
            EXPECT_FALSE(platform::FileExists(dir.File("db50/gone.txt")));
        } else {
            rebuild.Discard();
            EXPECT_EQ(rectest::ReadBytes(dir.File("db50/apts.dta")), oldApts);
            EXPECT_TRUE(platform::FileExists(dir.File("db50/gone.txt")));
        }
        EXPECT_EQ(rectest::ReadBytes(dir.File("db50/keep.txt")), std::vector<uint8_t>({'k', 'e', 'p', 't'}));
        EXPECT_EQ(GetDbDir(), dir.File("db50"));
        EXPECT_EQ(platform::ListDirectory(dir.Path()), std::vector<std::string>{"db50"});
        const int fd = platform::OpenFile(dir.File("db50/apts.dta"), O_RDWR, platform::Share::DenyReadWrite);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(platform::CloseFile(fd), 0);
    }
}

}  // namespace
