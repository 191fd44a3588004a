/*
 * Exercises the platform file layer on POSIX: share modes that refuse a second open with EACCES
 * both in this process and in a forked child, a per-path memory of refused opens that met a lock,
 * refused delete and rename while a file is held, case-insensitive paths with backslashes that
 * keep the spelling found on disk, folders declared to hold exact names only, batch spelling
 * lookup, delete at close, path splitting and positioned I/O. Every test works inside the
 * temporary folder that TempFolderTest provides, naming files through Path and the Write and Read
 * helpers. Cross-process checks fork, make the call in the child and read the answer from its exit
 * status.
 */
#include "platform/FileSystem.h"
#include "TestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace platform;

namespace {

using FileSystemTest = platform::test::TempFolderTest;

// Runs an open in a child process; returns 0 when it succeeded, else its errno.
int OpenInChild(const std::string& path, int flags, Share share) {
    // The child leaves through _exit, so it skips atexit handlers and stdio flushing in its copy
    // of the test process. An exit status keeps only its low 8 bits, which is enough for values
    // such as EACCES and ENOENT.
    pid_t pid = ::fork();
    if (pid == 0) {
        // The child never closes this descriptor; the descriptor goes away when the child exits.
        int fd = OpenFile(path, flags, share);
        ::_exit(fd >= 0 ? 0 : errno);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child that did not exit normally, for example one killed by a signal, gives -1. That is
    // not 0, so it counts as a failed open.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(FileSystemTest, ShareModesBetweenOpens) {
    // Each case opens read-write with the first share mode, then read-only with the second. The
    // table expects the second open to succeed only when both sides use DenyNone; DenyReadWrite on
    // either side refuses it.
    Write("a.dat", "hello");
    struct Case {
        Share first, second;
        bool secondOpens;
    } cases[] = {
        {Share::DenyReadWrite, Share::DenyReadWrite, false},
        {Share::DenyReadWrite, Share::DenyNone, false},
        {Share::DenyNone, Share::DenyReadWrite, false},
        {Share::DenyNone, Share::DenyNone, true},
    };
    for (const Case& c : cases) {
        int fd = OpenFile(Path("a.dat"), O_RDWR, c.first);
        ASSERT_GE(fd, 0);
        int fd2 = OpenFile(Path("a.dat"), O_RDONLY, c.second);
        EXPECT_EQ(fd2 >= 0, c.secondOpens);
        if (fd2 < 0) {
            // A share refusal reports EACCES. A missing file reports ENOENT instead, which is how
            // callers tell the two apart.
            EXPECT_EQ(errno, EACCES);
        }
        // Another process sees the same.
        EXPECT_EQ(OpenInChild(Path("a.dat"), O_RDONLY, c.second) == 0, c.secondOpens);
        // Both descriptors are closed before the next case, so every case starts with no holder.
        if (fd2 >= 0) { EXPECT_EQ(CloseFile(fd2), 0); }
        EXPECT_EQ(CloseFile(fd), 0);
    }
    // Released on close.
    int fd = OpenFile(Path("a.dat"), O_RDWR, Share::DenyReadWrite);
    // This exclusive open succeeds only if every lock taken in the loop was released when its
    // descriptor closed.
    EXPECT_GE(fd, 0);
    EXPECT_EQ(CloseFile(fd), 0);
}

TEST_F(FileSystemTest, MissingFileIsToldApartFromHeldFile) {
    // Even with DenyReadWrite, a path that does not exist fails with ENOENT rather than EACCES.
    EXPECT_EQ(OpenFile(Path("none.dat"), O_RDWR, Share::DenyReadWrite), -1);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileSystemTest, ARefusedOpenIsRememberedAsMeetingALockUntilAnOpenOfTheFileSucceeds) {
    Write("h.dat", "held");
    Write("o.dat", "other");
    // Before any refusal of this path, no lock is remembered.
    EXPECT_FALSE(OpenMetLock(Path("h.dat")));
    int holder = OpenFile(Path("h.dat"), O_RDWR, Share::DenyReadWrite);
    ASSERT_GE(holder, 0);
    // A second exclusive open from the same process is refused while holder is open.
    EXPECT_EQ(OpenFile(Path("h.dat"), O_RDWR, Share::DenyReadWrite), -1);
    EXPECT_EQ(errno, EACCES);
    EXPECT_EQ(CloseFile(holder), 0);
    // The holder let go before the question: the refusal met its lock all the same.
    EXPECT_TRUE(OpenMetLock(Path("h.dat")));
    // The memory is kept per path: o.dat was never refused.
    EXPECT_FALSE(OpenMetLock(Path("o.dat")));
    int fd = OpenFile(Path("h.dat"), O_RDWR, Share::DenyReadWrite);
    ASSERT_GE(fd, 0);
    // A successful open of the path clears the remembered refusal.
    EXPECT_FALSE(OpenMetLock(Path("h.dat")));
    EXPECT_EQ(CloseFile(fd), 0);
    // A refusal of another kind met no lock.
    EXPECT_EQ(OpenFile(Path("none.dat"), O_RDWR, Share::DenyReadWrite), -1);
    // A refusal for a missing file (ENOENT) is not recorded as meeting a lock.
    EXPECT_FALSE(OpenMetLock(Path("none.dat")));
}

TEST_F(FileSystemTest, DeniedTruncatingOpenLeavesFileIntact) {
    Write("t.dat", "precious");
    int fd = OpenFile(Path("t.dat"), O_RDWR, Share::DenyReadWrite);
    ASSERT_GE(fd, 0);
    // The truncating open is tried from a child while this process holds the file exclusively. It
    // must be refused before O_TRUNC takes effect, so the contents still read "precious"
    // afterwards.
    EXPECT_NE(OpenInChild(Path("t.dat"), O_RDWR | O_CREAT | O_TRUNC, Share::DenyReadWrite), 0);
    EXPECT_EQ(Read("t.dat"), "precious");
    EXPECT_EQ(CloseFile(fd), 0);
    fd = OpenFile(Path("t.dat"), O_RDWR | O_CREAT | O_TRUNC, Share::DenyReadWrite);
    ASSERT_GE(fd, 0);
    // Once the holder has closed, the same flags are allowed and do truncate, giving a size of 0.
    EXPECT_EQ(FileSize(fd), 0);
    EXPECT_EQ(CloseFile(fd), 0);
}

TEST_F(FileSystemTest, DeleteAndRenameFailWhileHeld) {
    Write("h.dat", "x");
    int fd = OpenFile(Path("h.dat"), O_RDWR, Share::DenyReadWrite);
    ASSERT_GE(fd, 0);
    pid_t pid = ::fork();
    if (pid == 0) {
        bool del = DeleteFile(Path("h.dat"));
        // errno is saved straight after each call, because the following call may overwrite it.
        int e1 = errno;
        bool ren = RenameFile(Path("h.dat"), Path("g.dat"));
        int e2 = errno;
        ::_exit(!del && e1 == EACCES && !ren && e2 == EACCES ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The child exits with 0 only when both the delete and the rename were refused with EACCES.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(CloseFile(fd), 0);
    // With the holder closed, the same rename and delete succeed.
    EXPECT_TRUE(RenameFile(Path("h.dat"), Path("g.dat")));
    EXPECT_TRUE(DeleteFile(Path("g.dat")));
    EXPECT_FALSE(FileExists(Path("g.dat")));
}

TEST_F(FileSystemTest, CaseInsensitiveNamesAndBackslashes) {
    ASSERT_TRUE(MakeDirectory(Path("DB50")));
    Write("DB50/SUA.DAT", "abc");
    std::string actual;
    // Backslashes count as separators and letter case is ignored. actual receives the path as
    // spelt on disk.
    EXPECT_TRUE(FileExists(dir_ + "\\db50\\sua.dat", &actual));
    EXPECT_EQ(actual, Path("DB50/SUA.DAT"));
    // Opening and creating reuse the existing spelling.
    int fd = OpenFile(Path("db50/Sua.Dat"), O_RDWR | O_CREAT | O_TRUNC, Share::DenyReadWrite);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WriteAt(fd, "xyz!", 4, 0), 4);
    EXPECT_EQ(CloseFile(fd), 0);
    EXPECT_EQ(Read("DB50/SUA.DAT"), "xyz!");
    EXPECT_EQ(ListDirectory(Path("db50")).size(), 1u);
    // Making a folder fails when one whose name differs only in case already exists.
    EXPECT_FALSE(MakeDirectory(Path("db50")));
    EXPECT_TRUE(IsDirectory(Path("Db50")));
    // A rename that only changes letter case keeps the one file.
    EXPECT_TRUE(RenameFile(Path("db50/sua.dat"), Path("db50/sua.dat")));
    EXPECT_TRUE(FileExists(Path("DB50/sua.dat")));
    Write("other.dat", "o");
    // Renaming onto an existing file whose name differs only in case is refused with EEXIST rather
    // than replacing that file.
    EXPECT_FALSE(RenameFile(Path("other.dat"), Path("db50/SUA.DAT")));
    EXPECT_EQ(errno, EEXIST);
}

// In a folder declared to hold exact names only, no other spelling is looked for: an open finds
// the exact name alone and a create makes the name as given; elsewhere, and once the declaration
// ends, spellings match as ever.
TEST_F(FileSystemTest, ExactNamesInAFolderSkipTheLookForOtherSpellings) {
    ASSERT_TRUE(MakeDirectory(Path("made")));
    ASSERT_TRUE(MakeDirectory(Path("other")));
    Write("made/SUA.DAT", "abc");
    Write("other/SUA.DAT", "abc");
    {
        // The declaration lasts as long as this object, so it ends at the closing brace of the
        // block.
        const ExactNamesIn exact(Path("made"));
        // Only "SUA.DAT" exists, so the lower-case name is not found.
        EXPECT_EQ(OpenFile(Path("made/sua.dat"), O_RDWR, Share::DenyReadWrite), -1);
        EXPECT_EQ(errno, ENOENT);
        // The create makes "sua.dat" beside "SUA.DAT", which is why the folder now lists 2
        // entries.
        const int fd = OpenFile(Path("made/sua.dat"), O_RDWR | O_CREAT, Share::DenyReadWrite);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(CloseFile(fd), 0);
        EXPECT_EQ(ListDirectory(Path("made")).size(), 2u);
        // Only the declared folder is affected; in other/ the lower-case name still matches.
        EXPECT_TRUE(FileExists(Path("other/sua.dat")));
    }
    std::string actual;
    EXPECT_TRUE(FileExists(Path("made/Sua.Dat"), &actual));
    // After the declaration ends, "Sua.Dat" matches a file again, and actual holds one of the two
    // real 7-letter spellings rather than the name as asked.
    EXPECT_EQ(BaseName(actual).size(), 7u);
    EXPECT_NE(BaseName(actual), "Sua.Dat");
}

// Every form of path resolves as a walk over its components from the start would: exact names
// kept, other spellings matched, a missing remainder kept as given; and FileExists agrees.
TEST_F(FileSystemTest, ResolveCaseOfEveryFormOfPath) {
    ASSERT_TRUE(MakeDirectory(Path("DB50")));
    ASSERT_TRUE(MakeDirectory(Path("DB50/Sub")));
    Write("DB50/SUA.DAT", "abc");
    Write("DB50/Sub/x.dat", "x");
    ASSERT_EQ(::symlink("DB50", Path("link").c_str()), 0);
    const std::string d = dir_;
    struct Case {
        std::string in;
        std::string out;
        bool exists;
    };
    // The table records these rules. Each existing component takes its spelling from disk; the
    // first missing component and everything after it stay as given. "." and ".." are kept as
    // written. Doubled slashes collapse to one, a trailing slash is dropped and backslashes become
    // slashes. A symlink gets its own on-disk spelling and is resolved through to its target.
    // Nothing is found beneath a regular file.
    const Case cases[] = {
        {d + "/DB50/SUA.DAT", d + "/DB50/SUA.DAT", true},
        {d + "/DB50/sua.dat", d + "/DB50/SUA.DAT", true},
        {d + "/db50/sua.dat", d + "/DB50/SUA.DAT", true},
        {d + "/DB50/none.dat", d + "/DB50/none.dat", false},
        {d + "/db50/none.dat", d + "/DB50/none.dat", false},
        {d + "/nofolder/none.dat", d + "/nofolder/none.dat", false},
        {d + "/db50/SUB/X.DAT", d + "/DB50/Sub/x.dat", true},
        {d + "/db50/sub/none/y.dat", d + "/DB50/Sub/none/y.dat", false},
        {d + "/DB50//sua.dat", d + "/DB50/SUA.DAT", true},
        {d + "//DB50/none.dat", d + "/DB50/none.dat", false},
        {d + "/DB50/./sua.dat", d + "/DB50/./SUA.DAT", true},
        {d + "/DB50/Sub/../sua.dat", d + "/DB50/Sub/../SUA.DAT", true},
        {d + "/DB50/none/..", d + "/DB50/none/..", false},
        {d + "/DB50/Sub/.", d + "/DB50/Sub/.", true},
        {d + "/db50/", d + "/DB50", true},
        {d + "/LINK/sua.dat", d + "/link/SUA.DAT", true},
        {d + "/link/none.dat", d + "/link/none.dat", false},
        {d + "/DB50/SUA.DAT/none", d + "/DB50/SUA.DAT/none", false},
        {d + "\\db50\\sua.dat", d + "/DB50/SUA.DAT", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ResolveCase(c.in), c.out) << c.in;
        // FileExists writes actual only when the path exists, so a failed lookup must leave
        // "unchanged" in place.
        std::string actual = "unchanged";
        EXPECT_EQ(FileExists(c.in, &actual), c.exists) << c.in;
        EXPECT_EQ(actual, c.exists ? c.out : "unchanged") << c.in;
    }
    // Relative paths from the working folder.
    const std::string previous = std::filesystem::current_path();
    // EXPECT rather than ASSERT is used until the restore at the end, so a failing case cannot
    // leave the working folder changed.
    std::filesystem::current_path(Path("DB50"));
    // Relative paths keep their relative form. ".." goes up to the temporary folder, and db50
    // there is spelt DB50.
    const Case relative[] = {
        {"sua.dat", "SUA.DAT", true},
        {"none.dat", "none.dat", false},
        {"sub/X.dat", "Sub/x.dat", true},
        {"./sub/none", "./Sub/none", false},
        {"../db50/sua.dat", "../DB50/SUA.DAT", true},
    };
    for (const Case& c : relative) {
        EXPECT_EQ(ResolveCase(c.in), c.out) << c.in;
        EXPECT_EQ(FileExists(c.in), c.exists) << c.in;
    }
    std::filesystem::current_path(previous);
}

// An open tells the path it found the file by as ResolveCase spells it afterwards, so that
// owners keying files by path know two spellings of one file for one file; a file the open
// created included.
TEST_F(FileSystemTest, OpenTellsThePathAsResolveCaseSpellsIt) {
    ASSERT_TRUE(MakeDirectory(Path("DB50")));
    Write("DB50/SUA.DAT", "abc");
    const std::string d = dir_;
    for (const std::string& path : {d + "/DB50/SUA.DAT", d + "/db50/sua.dat", d + "\\DB50\\Sua.dat",
                                    d + "/DB50//sua.dat", d + "/db50/NEW.DAT"}) {
        // Only the NEW.DAT path passes O_CREAT; the others open the existing SUA.DAT through
        // different spellings.
        const bool creates = path.find("NEW") != std::string::npos;
        std::string spelt = "unchanged";
        const int fd = OpenFile(path, creates ? O_RDWR | O_CREAT : O_RDWR, Share::DenyReadWrite, 0666, spelt);
        ASSERT_GE(fd, 0) << path;
        // For the created file, ResolveCase run afterwards gives the on-disk folder "DB50"
        // followed by the new name as given.
        EXPECT_EQ(spelt, ResolveCase(path)) << path;
        EXPECT_EQ(CloseFile(fd), 0);
    }
    EXPECT_TRUE(FileExists(Path("DB50/NEW.DAT")));
}

// Spellings settled once for many names; an open as spelt makes no look of its own; a delete at
// close leaves a file that another open holds.
TEST_F(FileSystemTest, SpellingsOpensAsSpeltAndDeleteAtClose) {
    ASSERT_TRUE(MakeDirectory(Path("Work")));
    Write("Work/SUAatmp.BIN", "left");
    Write("Work/other.bin", "o");
    const std::vector<std::string> paths =
        SpellingsInFolder(Path("work"), {"suaatmp.bin", "OTHER.BIN", "new.bin", "Other.bin"});
    const std::vector<std::string> expected = {Path("Work/SUAatmp.BIN"), Path("Work/other.bin"), Path("Work/new.bin"),
                                               Path("Work/other.bin")};
    EXPECT_EQ(paths, expected);
    // When the folder itself is missing, every name stays exactly as asked.
    EXPECT_EQ(SpellingsInFolder(Path("none"), {"a.bin"}), std::vector<std::string>{Path("none/a.bin")});
    // Where the exact name is there too, it is the one.
    Write("Work/suaatmp.bin", "exact");
    // "suaatmp.bin" now exists exactly as asked, so it wins over "SUAatmp.BIN", while a request
    // for "SUAatmp.BIN" still gets its own file.
    EXPECT_EQ(SpellingsInFolder(Path("Work"), {"suaatmp.bin", "SUAatmp.BIN"}),
              (std::vector<std::string>{Path("Work/suaatmp.bin"), Path("Work/SUAatmp.BIN")}));
    // Removing the exact-case file leaves paths[0] ("SUAatmp.BIN") as the only spelling again.
    ASSERT_TRUE(DeleteFile(Path("Work/suaatmp.bin")));

    // OpenFileAsSpelt makes no case lookup, so the lower-case name is missing even though
    // "SUAatmp.BIN" exists.
    EXPECT_EQ(OpenFileAsSpelt(Path("Work/suaatmp.bin"), O_RDONLY, Share::DenyNone), -1);
    EXPECT_EQ(errno, ENOENT);
    int fd = OpenFileAsSpelt(paths[0], O_RDWR | O_CREAT | O_TRUNC, Share::DenyNone);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(FileSize(fd), 0);
    // A second shared descriptor in this process keeps the file held.
    const int other = OpenFile(paths[0], O_RDONLY, Share::DenyNone);
    ASSERT_GE(other, 0);
    // The delete at close is refused with EACCES while another open holds the file, and the file
    // remains.
    EXPECT_FALSE(CloseAndDeleteFile(fd, paths[0]));
    EXPECT_EQ(errno, EACCES);
    EXPECT_TRUE(FileExists(paths[0]));
    // Held by another process the same way.
    fd = OpenFile(paths[0], O_RDWR, Share::DenyNone);
    int opened[2], done[2];
    ASSERT_EQ(::pipe(opened), 0);
    ASSERT_EQ(::pipe(done), 0);
    // Two pipes order the steps. The child reports after its open, then blocks on done, so its
    // descriptor is alive during the parent's delete attempt.
    pid_t pid = ::fork();
    if (pid == 0) {
        const char held = OpenFile(paths[0], O_RDONLY, Share::DenyNone) >= 0 ? 'y' : 'n';
        char end = 0;
        ::_exit(::write(opened[1], &held, 1) == 1 && ::read(done[0], &end, 1) == 1 ? 0 : 1);
    }
    char held = 0;
    ASSERT_EQ(::read(opened[0], &held, 1), 1);
    EXPECT_EQ(held, 'y');
    // Closing other leaves the child as the only other holder.
    EXPECT_EQ(CloseFile(other), 0);
    EXPECT_FALSE(CloseAndDeleteFile(fd, paths[0]));
    EXPECT_EQ(errno, EACCES);
    // This releases the child, which exits 0 only if both of its pipe operations worked.
    EXPECT_EQ(::write(done[1], "x", 1), 1);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    for (int p : {opened[0], opened[1], done[0], done[1]}) ::close(p);
    // A write-only open that shares the file holds its lock through a second descriptor.
    fd = OpenFile(paths[0], O_WRONLY, Share::DenyNone);
    ASSERT_GE(fd, 0);
    // With no other holder, the delete at close succeeds and later opens of the path fail.
    EXPECT_TRUE(CloseAndDeleteFile(fd, paths[0]));
    EXPECT_FALSE(FileExists(paths[0]));
    EXPECT_EQ(OpenFile(paths[0], O_RDONLY, Share::DenyReadWrite), -1);
    // The file created with O_EXCL under paths[2] ("new.bin") is deleted at close as well.
    fd = OpenFileAsSpelt(paths[2], O_RDWR | O_CREAT | O_EXCL, Share::DenyNone);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(CloseAndDeleteFile(fd, paths[2]));
    // The descriptor belongs to other.bin, but the path names new.bin, which is already gone. The
    // call fails with ENOENT and other.bin survives.
    EXPECT_FALSE(CloseAndDeleteFile(OpenFile(paths[1], O_RDONLY, Share::DenyNone), paths[2]));
    EXPECT_EQ(errno, ENOENT);
    // ListDirectory returns bare names; only other.bin is left in the folder.
    EXPECT_EQ(ListDirectory(Path("Work")), std::vector<std::string>{"other.bin"});
}

// DirName and BaseName treat backslashes as slashes. A bare name has an empty folder, a name at
// the root has "/" as its folder, and a trailing slash gives an empty base.
TEST_F(FileSystemTest, PathPieces) {
    struct Case {
        const char* in;
        const char* dir;
        const char* base;
    } cases[] = {
        {"a\\b\\c.txt", "a/b", "c.txt"},
        {"c.txt", "", "c.txt"},
        {"/c.txt", "/", "c.txt"},
        {"db50/", "db50", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DirName(c.in), c.dir) << c.in;
        EXPECT_EQ(BaseName(c.in), c.base) << c.in;
    }
}

TEST_F(FileSystemTest, PositionedReadsAndWrites) {
    int fd = OpenFile(Path("p.dat"), O_RDWR | O_CREAT, Share::DenyReadWrite);
    ASSERT_GE(fd, 0);
    // Writing 4 bytes at offset 10 of an empty file extends it to 10 + 4 = 14 bytes.
    EXPECT_EQ(WriteAt(fd, "abcd", 4, 10), 4);
    EXPECT_EQ(FileSize(fd), 14);
    char buf[8] = {};
    EXPECT_EQ(ReadAt(fd, buf, 8, 10), 4);  // short read at the end
    EXPECT_EQ(std::string(buf, 4), "abcd");
    // Reading past the end returns 0 bytes rather than an error.
    EXPECT_EQ(ReadAt(fd, buf, 8, 100), 0);
    EXPECT_EQ(CloseFile(fd), 0);
}

}  // namespace
