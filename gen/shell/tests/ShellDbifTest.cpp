#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "gen/testsupport/ShellTestSupport.h"
#include "dblib/DbDir.h"
#include "dblib/dfUSR.h"
#include "platform/testsupport/ScratchDir.h"
#include "gen/shell/CGenDBOpen.h"
#include "platform/FileSystem.h"

namespace shelltest {
namespace {

class ShellDbif : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        MakeApp();
        ASSERT_EQ(App().OpenDatabaseChecked(), 1);
    }
};

UsrRecord User(int32_t sno, const char* ident, const char* name, int32_t time) {
    UsrRecord r{};
    r.usno = sno;
    std::memcpy(r.uident, ident, std::min(std::strlen(ident), sizeof r.uident));
    r.ulat = 0x12345678;
    r.ulong = -0x1234567;
    r.utime = time;
    std::memcpy(r.uname, name, std::min(std::strlen(name), sizeof r.uname - 1));
    r.uicon = 18;
    return r;
}

bool Same(const UsrRecord& a, const UsrRecord& b) {
    return a.usno == b.usno && std::memcmp(a.uident, b.uident, sizeof a.uident) == 0 && a.ulat == b.ulat &&
           a.ulong == b.ulong && a.utime == b.utime && std::memcmp(a.uname, b.uname, sizeof a.uname) == 0 &&
           a.uicon == b.uicon;
}

// A record goes only to its own record file: another record type does not compile.
template <class Record, class Given>
concept Addable = requires(const Given& given) { dbif_add<Record>(given); };
static_assert(Addable<UsrRecord, UsrRecord>);
static_assert(!Addable<UsrRecord, AptRecord>);
static_assert(!Addable<ApprRecord, LwptRecord>);

TEST_F(ShellDbif, UsrRecordKeepsItsDiskOrder) {
    const UsrRecord home = User(1, "HOME", "HOME FIELD", 123456789);
    dbif_open<UsrRecord>();
    EXPECT_EQ(dbif_add(home), 1);
    // On disk: time at 20, name at 24.
    auto* usr = dynamic_cast<dfUSR*>(CGenDBOpen::Active()->File(kFileUsr));
    ASSERT_NE(usr, nullptr);
    uint8_t disk[60];
    usr->CopyOut(disk);
    int32_t time;
    std::memcpy(&time, disk + 20, 4);
    EXPECT_EQ(time, 123456789);
    EXPECT_STREQ(reinterpret_cast<char*>(disk + 24), "HOME FIELD");
    dbif_close<UsrRecord>();

    // Found again by ident, every field as it was added.
    dbif_open<UsrRecord>();
    dbif_index<UsrRecord>("uident");
    UsrRecord key = User(0, "HOME", "", 0);
    ASSERT_EQ(dbif_find(key), 1);
    EXPECT_TRUE(Same(key, home));
    UsrRecord missing = User(0, "NONE", "", 0);
    EXPECT_EQ(dbif_find(missing), 0);
    dbif_close<UsrRecord>();
}

TEST_F(ShellDbif, WalkAndFindPrev) {
    dbif_open<UsrRecord>();
    for (int i = 1; i <= 3; ++i) ASSERT_EQ(dbif_add(User(i * 10, ("WP" + std::to_string(i)).c_str(), "", i)), 1);
    dbif_index<UsrRecord>("usno");
    UsrRecord r{};
    std::vector<int32_t> seen;
    for (int ok = dbif_first(r); ok; ok = dbif_next(r)) seen.push_back(r.usno);
    EXPECT_EQ(seen, (std::vector<int32_t>{10, 20, 30}));
    // The largest serial number as the key gives the record with the highest one.
    UsrRecord top = User(0x7FFFFFFF, "", "", 0);
    ASSERT_EQ(dbif_findprev(top), 1);
    EXPECT_EQ(top.usno, 30);
    // Amend and erase the current record.
    UsrRecord twenty = User(20, "", "", 0);
    ASSERT_EQ(dbif_find(twenty), 1);
    std::strcpy(twenty.uname, "RENAMED");
    EXPECT_EQ(dbif_upd(twenty), 1);
    UsrRecord again = User(20, "", "", 0);
    ASSERT_EQ(dbif_find(again), 1);
    EXPECT_STREQ(again.uname, "RENAMED");
    EXPECT_EQ(dbif_del<UsrRecord>(), 1);
    UsrRecord gone = User(20, "", "", 0);
    EXPECT_EQ(dbif_find(gone), 0);
    dbif_close<UsrRecord>();
}

TEST_F(ShellDbif, RefusedAddShowsTheFailureBox) {
    dbif_open<UsrRecord>();
    ASSERT_EQ(dbif_add(User(1, "SAME", "ONE", 0)), 1);
    const UsrRecord second = User(2, "SAME", "TWO", 0);
    AddAnswer("dbif_add", {}, "Ignore");
    EXPECT_EQ(dbif_add(second), 0);
    AddAnswer("dbif_add", {}, "Retry");
    EXPECT_EQ(dbif_add(second), 0);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"dbif_add failed on usr file ", "dbif_add failed on usr file "}));
    AddAnswer("dbif_add", {}, "Abort");
    try {
        dbif_add(second);
        FAIL() << "Abort did not end the program";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.status, kExitFatal);
    }
    dbif_close<UsrRecord>();
}

TEST_F(ShellDbif, EveryRecordFileIsMadeAndStamped) {
    CGenDBOpen* opener = App().DbOpen();
    EXPECT_EQ(opener->Status(), 0);
    // Record lengths by file number, from the database layout.
    const int lengths[kGenFileCount] = {52, 28, 28, 40, 36, 44, 48, 52, 60, 16, 68, 30, 20, 20, 120};
    for (int i = 0; i < kGenFileCount; ++i) {
        SCOPED_TRACE(GenFileName(i));
        ASSERT_NE(opener->File(i), nullptr);
        EXPECT_EQ(opener->File(i)->RecordLength(), lengths[i]);
    }
    EXPECT_FALSE(opener->MakeRecordFile(15));
    EXPECT_STREQ(GenFileName(8), "usr");
    EXPECT_STREQ(GenFileName(15), "");
}

// Every data file carries the version mark once its record-file object is made: one made new,
// one cut off after its header was written, and one whose mark went after the opening check (made
// again, as Create ISAM and the erasing of a file do) are written; one the check passed with its
// records keeps its mark.
TEST_F(ShellDbif, EveryDataFileCarriesTheMarkOnceMade) {
    dbif_open<UsrRecord>();
    ASSERT_EQ(dbif_add(User(1, "HOME", "HOME FIELD", 1)), 1);
    dbif_close<UsrRecord>();
    App().ForgetDatabase();
    auto dataPath = [](int fileNumber) { return DbFilePath(GenFileName(fileNumber), "dta"); };
    auto mark = [&](int fileNumber) {
        const std::vector<uint8_t> bytes = suitetest::ReadAll(dataPath(fileNumber));
        return bytes.size() > size_t(kDbVersionMarkOffset) ? char(bytes[kDbVersionMarkOffset]) : '\0';
    };
    auto clearMark = [&](int fileNumber) {
        std::vector<uint8_t> bytes = suitetest::ReadAll(dataPath(fileNumber));
        ASSERT_GT(bytes.size(), size_t(kDbVersionMarkOffset));
        bytes[kDbVersionMarkOffset] = 0;
        suitetest::WriteAll(dataPath(fileNumber), bytes);
    };
    // Before the check: apts gone, country's header without the mark (no slots: unfinished).
    ASSERT_EQ(suitetest::ReadAll(dataPath(kFileCountry)).size(), size_t(FileMgr::kHeaderSize));
    clearMark(kFileCountry);
    for (const char* extension : {"dta", "dtx"})
        ASSERT_EQ(::unlink(DbFilePath(GenFileName(kFileApts), extension).c_str()), 0);

    CGenDBOpen opener;
    ASSERT_EQ(opener.Status(), 0);
    opener.OpenAll();
    EXPECT_EQ(opener.Status(), 0);
    for (int i = 0; i < kGenFileCount; ++i) EXPECT_EQ(mark(i), kDbVersionMark) << GenFileName(i);
    // Made again after the check: usr, with its record, is stamped anew.
    clearMark(kFileUsr);
    ASSERT_TRUE(opener.MakeRecordFile(kFileUsr));
    EXPECT_EQ(mark(kFileUsr), kDbVersionMark);
    clearMark(kFileUsr);
    opener.OpenAll();
    EXPECT_EQ(mark(kFileUsr), kDbVersionMark);
}

// Descriptors open in this process.
int OpenDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Kept open for the operation that follows (Create Image): a file the check found marked stays
// open under its lock, so another program cannot take it in between and the operation reads it
// without opening it again; one that still needs its mark (country: a header cut off before it)
// is stamped and left closed, as without keeping. The files are held from the check on: each
// object takes the check's descriptor, and what no object takes is closed by OpenAll.
TEST_F(ShellDbif, OpenAllKeepsMarkedFilesOpenUnderTheirLocks) {
    const UsrRecord home = User(7, "HOME", "HOME FIELD", 1);
    dbif_open<UsrRecord>();
    ASSERT_EQ(dbif_add(home), 1);
    dbif_close<UsrRecord>();
    App().ForgetDatabase();
    const std::string usrPath = DbFilePath(GenFileName(kFileUsr), "dta");
    const std::string countryPath = DbFilePath(GenFileName(kFileCountry), "dta");
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept open" : "closed after set-up");
        std::vector<uint8_t> country = suitetest::ReadAll(countryPath);
        ASSERT_EQ(country.size(), size_t(FileMgr::kHeaderSize));
        country[kDbVersionMarkOffset] = 0;
        suitetest::WriteAll(countryPath, country);
        const int descriptors = OpenDescriptors();
        CGenDBOpen opener(true);
        ASSERT_EQ(opener.Status(), 0);
        EXPECT_EQ(OpenDescriptors(), descriptors + 2 * kGenFileCount);
        const int between = platform::OpenFile(usrPath, O_RDWR, platform::Share::DenyReadWrite);
        EXPECT_LT(between, 0) << "another program's open of usr.dta between the check and the open";
        if (between >= 0) platform::CloseQuietly(between);
        opener.OpenAll(keep);
        EXPECT_EQ(opener.Status(), 0);
        // Every object kept open holds its data and index file, each once.
        EXPECT_EQ(OpenDescriptors(), descriptors + (keep ? 2 * (kGenFileCount - 1) : 0));
        for (int i = 0; i < kGenFileCount; ++i) {
            ASSERT_NE(opener.File(i), nullptr);
            EXPECT_EQ(opener.File(i)->IsOpen(), keep && i != kFileCountry) << GenFileName(i);
            const std::vector<uint8_t> bytes = suitetest::ReadAll(DbFilePath(GenFileName(i), "dta"));
            ASSERT_GT(bytes.size(), size_t(kDbVersionMarkOffset));
            EXPECT_EQ(char(bytes[kDbVersionMarkOffset]), kDbVersionMark) << GenFileName(i);
        }
        const int other = platform::OpenFile(usrPath, O_RDWR, platform::Share::DenyReadWrite);
        EXPECT_EQ(other >= 0, !keep) << "another program's open of usr.dta";
        if (other >= 0) platform::CloseQuietly(other);

        CGenDBOpen* const appOpener = CGenDBOpen::Active();
        CGenDBOpen::SetActive(&opener);
        dbif_open<UsrRecord>();
        dbif_index<UsrRecord>("usno");
        UsrRecord found{};
        found.usno = 7;
        EXPECT_EQ(dbif_find(found), 1);
        EXPECT_TRUE(Same(found, home));
        dbif_close<UsrRecord>();
        CGenDBOpen::SetActive(appOpener);
    }
}

// A check that fails (a file held by another program) keeps none of the files it passed open, and
// neither does an opener that makes its objects on use.
TEST_F(ShellDbif, CheckKeepsNothingOpenUnlessOpenAllFollows) {
    App().ForgetDatabase();
    const int descriptors = OpenDescriptors();
    const std::string rtePath = DbFilePath(GenFileName(kFileRte), "dtx");
    const int other = platform::OpenFile(rtePath, O_RDWR, platform::Share::DenyReadWrite);
    ASSERT_GE(other, 0);
    {
        CGenDBOpen opener(true);
        EXPECT_GT(opener.Status(), 0);
        EXPECT_EQ(OpenDescriptors(), descriptors + 1);
    }
    platform::CloseQuietly(other);
    {
        CGenDBOpen opener(true);
        ASSERT_EQ(opener.Status(), 0);
        opener.OpenOnUse();
        EXPECT_EQ(OpenDescriptors(), descriptors);
    }
}

// Made on use (the compile modes): a record-file object comes with the first operation on its
// file, once; one made by MakeRecordFile (a file erased and made again) is kept.
TEST_F(ShellDbif, OnUseEachRecordFileIsMadeAtItsFirstUse) {
    CGenDBOpen* const appOpener = CGenDBOpen::Active();
    {
        CGenDBOpen opener;
        ASSERT_EQ(opener.Status(), 0);
        opener.OpenOnUse();
        CGenDBOpen::SetActive(&opener);
        for (int i = 0; i < kGenFileCount; ++i) EXPECT_EQ(opener.File(i), nullptr) << GenFileName(i);
        const UsrRecord home = User(1, "HOME", "HOME FIELD", 1);
        dbif_open<UsrRecord>();
        EXPECT_EQ(dbif_add(home), 1);
        dbif_close<UsrRecord>();
        RecordFile* const usr = opener.File(kFileUsr);
        ASSERT_NE(usr, nullptr);
        for (int i = 0; i < kGenFileCount; ++i) {
            if (i != kFileUsr) {
                EXPECT_EQ(opener.File(i), nullptr) << GenFileName(i);
            }
        }
        UsrRecord found{};
        found.usno = 1;
        dbif_open<UsrRecord>();
        dbif_index<UsrRecord>("usno");
        EXPECT_EQ(dbif_find(found), 1);
        EXPECT_TRUE(Same(found, home));
        dbif_close<UsrRecord>();
        EXPECT_EQ(opener.File(kFileUsr), usr);

        ASSERT_TRUE(opener.MakeRecordFile(kFileAwys));
        RecordFile* const awys = opener.File(kFileAwys);
        dbif_open<AwysRecord>();
        dbif_close<AwysRecord>();
        EXPECT_EQ(opener.File(kFileAwys), awys);
        EXPECT_EQ(opener.Status(), 0);
    }
    CGenDBOpen::SetActive(appOpener);
}

TEST(ShellRecText, SetRecTextCutsAndTrims) {
    struct Case {
        const char* source;
        int width;
        const char* expected;
    } cases[] = {
        {"AB  ", 8, "AB"},
        {"    ", 8, " "},               // blanks only: the first character stays
        {"ABCDEFGHIJ", 8, "ABCDEFG"},   // width - 1 characters
        {"AB\t\r\n", 8, "AB"},
        {"AB\xB0", 8, "AB"},            // top-bit characters count as blank
        {"A B", 8, "A B"},
        {"", 8, ""},
        {"XY", 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        char out[16];
        std::memset(out, '#', sizeof out);
        SetRecText(out, c.source, c.width);
        EXPECT_STREQ(out, c.expected);
    }
    char key[16];
    CopyKeyText(key, "KEY  \x01");
    EXPECT_STREQ(key, "KEY  \x01");
}

}  // namespace
}  // namespace shelltest
