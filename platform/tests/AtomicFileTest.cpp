/*
 * Checks that AtomicFile builds new contents in a temporary file beside its target and makes them
 * visible only when Commit succeeds. An abandoned object, a failed write, a refused open or a
 * process that ends early must each leave the target as it was, with no stray files behind. Each
 * test works in the fixture's temporary folder and compares sorted directory listings to catch
 * leftovers. Further tests cover in-place writing to a device, ReplaceFile with its sharing rule,
 * and how DeferredSyncs registers a folder under any spelling.
 */
#include "platform/AtomicFile.h"
#include "platform/DeferredSyncs.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

class AtomicFileTest : public platform::test::TempFolderTest {
protected:
    // Sorted so the listing can be compared with a literal vector, whatever order the directory
    // returns its names in.
    std::vector<std::string> Entries() {
        std::vector<std::string> names = ListDirectory(dir_);
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(AtomicFileTest, TheTargetChangesOnlyAtCommit) {
    // Each case pairs a start mode with whether to commit. With CopyOfOld the object starts from
    // the old bytes, so writing "new" and committing gives "old" + "new" = "oldnew", while without
    // Commit the target keeps "old".
    const struct {
        const char* what;
        AtomicFile::Start start;
        bool commit;
        const char* after;
    } cases[] = {
        {"replaced", AtomicFile::Start::Empty, true, "new"},
        {"appended", AtomicFile::Start::CopyOfOld, true, "oldnew"},
        {"abandoned", AtomicFile::Start::Empty, false, "old"},
        {"abandoned append", AtomicFile::Start::CopyOfOld, false, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten every round because the committed cases change the target.
        Write("out.txt", "old");
        {
            // Scoped so the object is destroyed before the checks below; an uncommitted one must
            // then leave only the untouched target.
            AtomicFile file;
            ASSERT_TRUE(file.Open(Path("out.txt"), c.start));
            ASSERT_TRUE(file.Write("new", 3));
            EXPECT_EQ(Read("out.txt"), "old");
            EXPECT_EQ(Entries().size(), 2u) << "the temporary file lies beside the target";
            if (c.commit) {
                ASSERT_TRUE(file.Commit());
            }
        }
        EXPECT_EQ(Read("out.txt"), c.after);
        EXPECT_EQ(Entries(), std::vector<std::string>{"out.txt"});
    }
    // A new file, and a name that matches an existing one but for case.
    AtomicFile file;
    // CopyOfOld on a name that does not exist yet starts empty, so committing with no writes
    // creates an empty file; the same object is then opened again after its Commit.
    ASSERT_TRUE(file.Open(Path("fresh.txt"), AtomicFile::Start::CopyOfOld));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read("fresh.txt"), "");
    // The test expects the existing out.txt to be the one appended to, with no separate OUT.TXT
    // entry afterwards.
    ASSERT_TRUE(file.Open(Path("OUT.TXT"), AtomicFile::Start::CopyOfOld));
    ASSERT_TRUE(file.Write("!", 1));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(Read("out.txt"), "old!");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"fresh.txt", "out.txt"}));
}

TEST_F(AtomicFileTest, AFailedWriteLeavesTheTarget) {
    Write("out.bin", "old");
    ::chmod(Path("out.bin").c_str(), 0640);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of ending the
    // process with that signal.
    sighandler_t handler = ::signal(SIGXFSZ, SIG_IGN);
    {
        AtomicFile file;
        ASSERT_TRUE(file.Open(Path("out.bin"), AtomicFile::Start::CopyOfOld));
        rlimit limit = old;
        // Lowered only after Open and restored right after the write, so only the 8192-byte write
        // meets the 4096-byte limit.
        limit.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        const std::vector<char> data(8192, 'x');
        EXPECT_FALSE(file.Write(data.data(), data.size()));
        ::setrlimit(RLIMIT_FSIZE, &old);
        // The object keeps the errno of the failure for the caller.
        EXPECT_NE(file.ErrorNumber(), 0);
        EXPECT_FALSE(file.Commit()) << "a failed write is never committed";
    }
    ::signal(SIGXFSZ, handler);
    EXPECT_EQ(Read("out.bin"), "old");
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.bin"});
    // The replacement keeps the old file's permissions.
    AtomicFile file;
    ASSERT_TRUE(file.Open(Path("out.bin"), AtomicFile::Start::Empty));
    // Start::Empty with no writes still replaces the file, and its mode must read 0640 afterwards.
    ASSERT_TRUE(file.Commit());
    struct stat st {};
    ASSERT_EQ(::stat(Path("out.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(AtomicFileTest, RefusalsLeaveNothingBehind) {
    ::mkdir(Path("folder").c_str(), 0777);
    AtomicFile file;
    EXPECT_FALSE(file.Open(Path("folder"), AtomicFile::Start::Empty));
    // errno is read right after each failing Open, before any other call can change it.
    EXPECT_EQ(errno, EISDIR);
    EXPECT_FALSE(file.Open(Path("missing/out.txt"), AtomicFile::Start::Empty));
    EXPECT_EQ(errno, ENOENT);
    // A file held by another open against this one.
    Write("held.txt", "held");
    const int fd = OpenFile(Path("held.txt"), O_RDONLY, Share::DenyNone);
    ASSERT_GE(fd, 0);
    // The read handle opened with DenyNone is still open, so asking to deny writers fails with
    // EACCES and the file and folder stay as they were.
    EXPECT_FALSE(file.Open(Path("held.txt"), AtomicFile::Start::Empty, Share::DenyWrite));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(CloseFile(fd), 0);
    EXPECT_EQ(Read("held.txt"), "held");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "held.txt"}));
}

TEST_F(AtomicFileTest, AProcessEndedBeforeCommitLeavesTheTarget) {
    Write("out.txt", "old");
    for (const bool killed : {false, true}) {
        SCOPED_TRACE(killed);
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Allocated with new and never deleted, so no destructor runs; any cleanup comes from
            // exit() alone, or from nothing when the process is killed.
            AtomicFile* file = new AtomicFile;
            // A failed setup ends the child with _exit, which runs no exit-time cleanup.
            if (!file->Open(Path("out.txt"), AtomicFile::Start::Empty) || !file->Write("new", 3)) ::_exit(1);
            if (killed) ::raise(SIGKILL);
            std::exit(0);  // exit() removes the temporary file
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_EQ(Read("out.txt"), "old");
        // SIGKILL runs no cleanup, so the listing is checked only after a normal exit; the target
        // must read "old" in both rounds.
        if (!killed) {
            EXPECT_EQ(Entries(), std::vector<std::string>{"out.txt"});
        }
    }
}

TEST_F(AtomicFileTest, ADeviceIsWrittenInPlace) {
    if (::access("/dev/null", W_OK) != 0) GTEST_SKIP() << "no /dev/null";
    AtomicFile file;
    // A device is not replaced through a temporary: WritingPath is the device itself, and Write
    // and Commit still succeed.
    ASSERT_TRUE(file.Open("/dev/null", AtomicFile::Start::CopyOfOld));
    EXPECT_EQ(file.WritingPath(), "/dev/null");
    EXPECT_TRUE(file.Write("x", 1));
    EXPECT_TRUE(file.Commit());
}

TEST_F(AtomicFileTest, ReplaceFileRenamesOverTheOldFileInOneStep) {
    Write("new.dat", "new");
    Write("cur.dat", "old");
    const int fd = OpenFile(Path("cur.dat"), O_RDONLY, Share::DenyNone);
    ASSERT_GE(fd, 0);
    // ReplaceFile refuses with EACCES while cur.dat has another open handle, even one opened with
    // DenyNone, and the old contents stay.
    EXPECT_FALSE(ReplaceFile(Path("new.dat"), Path("cur.dat")));
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(CloseFile(fd), 0);
    EXPECT_EQ(Read("cur.dat"), "old");
    // Once the handle is closed the rename goes through: CUR.DAT lands on the existing cur.dat,
    // and new.dat is gone afterwards.
    ASSERT_TRUE(ReplaceFile(Path("new.dat"), Path("CUR.DAT")));
    EXPECT_EQ(Read("cur.dat"), "new");
    EXPECT_EQ(Entries(), std::vector<std::string>{"cur.dat"});
}

TEST_F(AtomicFileTest, DeferredSyncsHoldForTheFolderWhateverItsSpellingAndWhileAnObjectLives) {
    ASSERT_EQ(::mkdir(Path("built").c_str(), 0700), 0);
    ASSERT_EQ(::symlink(Path("built").c_str(), Path("link").c_str()), 0);
    // A folder counts as deferred only while a DeferredSyncs object for it lives.
    EXPECT_FALSE(SyncsDeferredIn(Path("built")));
    {
        DeferredSyncs outer(Path("built"));
        // A trailing slash, a symbolic link and dot segments all name the same folder, and each
        // must match the registration.
        for (const std::string& spelling : {Path("built"), Path("built/"), Path("link"), Path("./built/../built")}) {
            EXPECT_TRUE(SyncsDeferredIn(spelling)) << spelling;
        }
        // Neither the parent folder nor a folder that does not exist is covered.
        EXPECT_FALSE(SyncsDeferredIn(dir_));
        EXPECT_FALSE(SyncsDeferredIn(Path("missing")));
        {
            DeferredSyncs inner(Path("link"));
            // A second object for the same folder, spelled through the link, and one for a missing
            // folder are created and destroyed; neither may end the outer object's hold.
            DeferredSyncs missing(Path("missing"));
        }
        EXPECT_TRUE(SyncsDeferredIn(Path("built")));   // the outer one still lives
        // A file committed there still replaces its target whole, leaving nothing else behind.
        Write("built/out.txt", "old");
        AtomicFile file;
        ASSERT_TRUE(file.Open(Path("built/out.txt"), AtomicFile::Start::Empty));
        ASSERT_TRUE(file.Write("new", 3));
        EXPECT_EQ(Read("built/out.txt"), "old");
        ASSERT_TRUE(file.Commit());
        EXPECT_EQ(Read("built/out.txt"), "new");
        EXPECT_EQ(ListDirectory(Path("built")), std::vector<std::string>{"out.txt"});
    }
    // Destroying the last object for the folder ends the deferral.
    EXPECT_FALSE(SyncsDeferredIn(Path("built")));
}

}  // namespace
