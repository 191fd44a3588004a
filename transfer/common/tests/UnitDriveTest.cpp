// Drives of the transfer programs: letters and paths, the mount table, the search for a unit's
// drive in a stand-in of the mount table, label links and device tree, folder making, the
// read-only attribute and the chunked file copy.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Settings.h"
#include "platform/testsupport/ScratchDir.h"
#include "transfer/common/FileAttributes.h"
#include "transfer/common/FileCopy.h"
#include "transfer/common/MountInfo.h"
#include "transfer/common/TransferFile.h"
#include "transfer/common/UnitDrive.h"
#include "transfer/common/UnitDriveSearch.h"

namespace {

using suitetest::ReadAll;
using suitetest::ScratchDir;
namespace fs = std::filesystem;

// DriveFromField reads a field as a drive letter only when it is one letter, with or without a
// trailing colon, in either case. So 'e:' and 'f' are letters, but 'E:x' and '1' are not. A
// letter's root comes from the Drives section with backslashes turned to slashes, or is empty when
// the section has no entry, as for G. Any other field is taken as a path, with the same slash
// change, and is its own label.
TEST(UnitDrive, LettersComeFromTheDrivesSectionAndPathsAreTakenAsTheyAre) {
    ScratchDir dir("drive-letters");
    // The variable is saved so it can be put back after the cases; the Settings made after it are
    // kept in the scratch folder.
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old ? old : "";
    ::setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1);
    platform::Settings settings;
    settings.SetKey("Key");
    settings.SetProgram("Norvesk");
    ASSERT_TRUE(settings.WriteString("Drives", "E", "/media/me/VARNHOLT"));
    // F is stored with backslashes to show that a letter's root is converted as well, giving
    // 'C:/cards/one'.
    ASSERT_TRUE(settings.WriteString("Drives", "F", "C:\\cards\\one"));
    struct Case {
        std::string field;
        bool letter;
        std::string root;
        std::string label;
    };
    for (const Case& c : std::vector<Case>{{"E", true, "/media/me/VARNHOLT", "E:"},
                                           {"e:", true, "/media/me/VARNHOLT", "E:"},
                                           {"f", true, "C:/cards/one", "F:"},
                                           {"G", true, "", "G:"},
                                           {"/media/card", false, "/media/card", "/media/card"},
                                           {"cards\\two", false, "cards/two", "cards/two"},
                                           {"E:x", false, "E:x", "E:x"},
                                           {"1", false, "1", "1"}}) {
        SCOPED_TRACE(c.field);
        const UnitDrive drive = DriveFromField(c.field, settings);
        EXPECT_EQ(drive.IsLetter(), c.letter);
        EXPECT_EQ(drive.root, c.root);
        EXPECT_EQ(drive.Label(), c.label);
    }
    // The variable is put back before the path checks, which do not use settings.
    if (old) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        ::unsetenv("XDG_CONFIG_HOME");
    }
    // A unit folder below the root, in the case the drive already spells it.
    fs::create_directories(dir.File(".SYSTEM/avtn"));
    const UnitDrive unit{"E", dir.path};
    EXPECT_EQ(unit.Path(".System\\AVTN"), dir.File(".SYSTEM/avtn"));
    // A level that does not exist on disk is kept as it is given.
    EXPECT_EQ(unit.Path("ldr_sys"), dir.File("ldr_sys"));
    // An empty path gives the root itself, with no slash added.
    EXPECT_EQ(unit.Path(""), dir.path);
}

// A data file of 300,100 bytes and a target of ten; gives the data.
std::vector<uint8_t> WriteCopyFiles(const ScratchDir& dir) {
    // The copy tests start at offset 100 and take 300,000 bytes, so the 100 extra bytes at the
    // front check that the offset is honoured.
    std::vector<uint8_t> data(300000 + 100);
    // Each byte depends on its position, and the i / 251 term shifts the 256-byte cycle of i * 7,
    // so a chunk read from a wrong offset would not match.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + i / 251);
    suitetest::WriteAll(dir.File("data.bin"), data);
    // Ten bytes of 1 let the copy tests check that the old content survives until the copy ends or
    // is abandoned.
    suitetest::WriteAll(dir.File("target.bin"), std::vector<uint8_t>(10, 1));
    return data;
}

// 131072-byte chunks over 300,000 bytes split as 131072 + 131072 + 37856, so two chunks return
// More and the third returns Done, with Copied at 131072, 262144 and 300000.
TEST(FileCopy, CopiesInChunksOf128KBAndReplacesTheTargetKeepingItsMode) {
    ScratchDir dir("filecopy");
    const std::vector<uint8_t> data = WriteCopyFiles(dir);
    ::chmod(dir.File("target.bin").c_str(), 0444);
    TransferFile input;
    ASSERT_TRUE(input.OpenRead(dir.File("data.bin")));
    FileCopy copy(131072);
    ASSERT_TRUE(copy.Start(input, dir.File("target.bin"), 100, 300000));
    std::vector<uint32_t> copied;
    std::vector<ChunkResult> results;
    // At most five turns are taken, and the loop stops after the first result that is not More.
    for (int turn = 0; turn < 5 && (results.empty() || results.back() == ChunkResult::More); ++turn) {
        results.push_back(copy.Chunk());
        copied.push_back(copy.Copied());
        if (results.back() == ChunkResult::More) {
            EXPECT_EQ(ReadAll(dir.File("target.bin")).size(), 10u);  // the old file stays until the end
        }
    }
    EXPECT_EQ(results, (std::vector<ChunkResult>{ChunkResult::More, ChunkResult::More, ChunkResult::Done}));
    EXPECT_EQ(copied, (std::vector<uint32_t>{131072, 262144, 300000}));
    // The kilobyte figure shown as progress truncates: 300000 / 1024 is 292, since 292 * 1024 =
    // 299008.
    EXPECT_EQ(copied.back() / 1024, 292u);
    EXPECT_EQ(ReadAll(dir.File("target.bin")), std::vector<uint8_t>(data.begin() + 100, data.end()));
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("target.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2);  // no temporary file left
}

// Chunks of 4 KB (a chunk an idle turn) reach the file 64 KB at a time, the last ones at the
// end; a write that fails shows at the chunk that wrote, and leaves the target as it was.
TEST(FileCopy, SmallChunksAreWrittenInPiecesAndAFailedWriteShowsAtTheChunkThatWrote) {
    ScratchDir dir("filecopy-small");
    const std::vector<uint8_t> data = WriteCopyFiles(dir);
    // Finds the part file, whose name starts with '.target.bin-' (rfind at position 0 tests a
    // prefix), or returns an empty string when none is left.
    auto temporary = [&dir] {
        for (const auto& e : std::filesystem::directory_iterator(dir.path))
            if (e.path().filename().string().rfind(".target.bin-", 0) == 0) return e.path().string();
        return std::string();
    };
    {
        TransferFile input;
        ASSERT_TRUE(input.OpenRead(dir.File("data.bin")));
        FileCopy copy(4096);
        ASSERT_TRUE(copy.Start(input, dir.File("target.bin"), 100, 300000));
        int chunks = 0;
        // chunks counts every call, including the last one that returns Done, because it is raised
        // after each body.
        for (ChunkResult r = ChunkResult::More; r == ChunkResult::More; ++chunks) {
            r = copy.Chunk();
            ASSERT_NE(r, ChunkResult::ReadFailed);
            ASSERT_NE(r, ChunkResult::WriteFailed);
            if (r == ChunkResult::More) {
                // After call number chunks + 1, the count is whole chunks: the fifth call gives 5
                // * 4096 = 20480.
                EXPECT_EQ(copy.Copied(), uint32_t(chunks + 1) * 4096u);
                // The part file grows only in 64 KB pieces. After the 17th call Copied is 69632
                // and the file holds 65536 bytes; after the 15th it is 61440 and the file is still
                // empty.
                EXPECT_EQ(std::filesystem::file_size(temporary()), copy.Copied() / 65536 * 65536) << chunks;
            }
        }
        // 300000 bytes are 73 full chunks (299008 bytes) and one chunk of 992, so there are 74
        // calls.
        EXPECT_EQ(chunks, 74);
        EXPECT_EQ(ReadAll(dir.File("target.bin")), std::vector<uint8_t>(data.begin() + 100, data.end()));
    }
    // The target is put back to ten bytes of 1 so the failed copy can be shown to leave it alone.
    suitetest::WriteAll(dir.File("target.bin"), std::vector<uint8_t>(10, 1));
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of ending
    // the test process.
    const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    // The first 64 KB piece (65536 bytes) fits under 100000, but the second would take the file to
    // 131072.
    limit.rlim_cur = 100000;   // room for the first piece, not for the second
    // The limit holds for the whole process, so it is restored right after the copy loop, before
    // anything else writes.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    TransferFile input;
    ASSERT_TRUE(input.OpenRead(dir.File("data.bin")));
    FileCopy copy(4096);
    ASSERT_TRUE(copy.Start(input, dir.File("target.bin"), 100, 300000));
    ChunkResult r = ChunkResult::More;
    int chunks = 0;
    while (r == ChunkResult::More) {
        r = copy.Chunk();
        ++chunks;
    }
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(r, ChunkResult::WriteFailed);
    // The second piece is written when Copied reaches 2 * 65536 = 131072, which is 32 chunks of
    // 4096.
    EXPECT_EQ(chunks, 32) << "the chunk that wrote the second piece";
    EXPECT_NE(copy.error, 0);
    // Abandon removes the part file, and the target keeps its ten old bytes.
    copy.Abandon();
    EXPECT_EQ(ReadAll(dir.File("target.bin")), std::vector<uint8_t>(10, 1));
    EXPECT_EQ(temporary(), "");
}

// From offset 200 of 1000 bytes only 800 remain of the 5000 asked. The first chunk asks for all
// 5000, which is less than 131072, and ends the copy with ReadFailed.
TEST(FileCopy, AShortDataFileEndsTheCopyAndLeavesNoPartFile) {
    ScratchDir dir("filecopy-short");
    suitetest::WriteAll(dir.File("data.bin"), std::vector<uint8_t>(1000, 5));
    TransferFile input;
    ASSERT_TRUE(input.OpenRead(dir.File("data.bin")));
    FileCopy copy(131072);
    ASSERT_TRUE(copy.Start(input, dir.File("out.bin"), 200, 5000));
    EXPECT_EQ(copy.Chunk(), ChunkResult::ReadFailed);
    // lastRead and lastAsked keep the short read's numbers for the error message.
    EXPECT_EQ(copy.lastRead, 800u);
    EXPECT_EQ(copy.lastAsked, 5000u);
    copy.Abandon();
    // After Abandon only data.bin is left, with no part of out.bin.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
    // A folder that does not exist cannot take the file.
    EXPECT_FALSE(copy.Start(input, dir.File("none/out.bin"), 0, 10));
}

// .SYSTEM already exists, so the path given in another case reuses it and creates only AVTN and
// FliteCharts below it. Backslashes are read as separators.
TEST(MakeDriveFolders, CreatesEveryMissingLevelAndReusesOnesInAnyCase) {
    ScratchDir dir("drive-folders");
    std::filesystem::create_directories(dir.File(".SYSTEM"));
    std::string failed;
    ASSERT_TRUE(MakeDriveFolders(dir.path, ".System\\AVTN\\FliteCharts", failed));
    EXPECT_TRUE(std::filesystem::is_directory(dir.File(".SYSTEM/AVTN/FliteCharts")));
    // No second folder in the given case is made beside the existing one.
    EXPECT_FALSE(std::filesystem::exists(dir.File(".System")));
    suitetest::WriteAll(dir.File("plain"), std::vector<uint8_t>(1));
    // A plain file where a folder should be makes the call fail, and failed names that level's
    // full path.
    EXPECT_FALSE(MakeDriveFolders(dir.path, "plain\\sub", failed));
    EXPECT_EQ(failed, dir.File("plain"));
}

// A mount table as /proc/self/mountinfo gives it.
const char* const kMountInfo =
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
    "40 22 8:33 / /media/me/SPARE rw,nosuid shared:5 - vfat /dev/sdc1 rw,uid=1000\n"
    "41 22 8:17 / /media/me/NAV\\040UNIT rw,nosuid shared:6 - vfat /dev/sdb1 rw,uid=1000\n"
    "43 22 8:17 /sub /media/a/bind rw - vfat /dev/sdb1 rw\n"
    "44 22 0:40 / /run/tmp rw - tmpfs tmpfs rw\n"
    "broken line\n"
    "45 22 8:49 / /media/me/fixed rw - vfat /dev/sdd1 rw\n";

// Seven lines give six entries, because the line without the fields is skipped. Entries come
// sorted by mount point in byte order, so upper-case 'NAV UNIT' and 'SPARE' come before 'fixed',
// and '\040' is read as a space.
TEST(ReadMountInfo, EntriesInMountPointOrderWithEscapesDecoded) {
    ScratchDir dir("mountinfo");
    suitetest::WriteAll(dir.File("mountinfo"), std::vector<uint8_t>(kMountInfo, kMountInfo + std::strlen(kMountInfo)));
    const std::vector<MountEntry> entries = ReadMountInfo(dir.File("mountinfo"));
    std::vector<std::string> points;
    for (const MountEntry& e : entries) points.push_back(e.mountPoint);
    EXPECT_EQ(points, (std::vector<std::string>{"/", "/media/a/bind", "/media/me/NAV UNIT", "/media/me/SPARE",
                                                "/media/me/fixed", "/run/tmp"}));
    // For each entry, device is the major:minor field, fsType is the first field after '-', and
    // source is the one after that.
    EXPECT_EQ(entries[2].device, "8:17");
    EXPECT_EQ(entries[2].fsType, "vfat");
    EXPECT_EQ(entries[2].source, "/dev/sdb1");
    EXPECT_EQ(entries[5].source, "tmpfs");
    // A mount table that cannot be read gives an empty list.
    EXPECT_TRUE(ReadMountInfo(dir.File("missing")).empty());
}

// A stand-in of the machine: devices, their label links, their place in the device tree, and
// the mount points with the unit's folders.
class UnitDriveSearchTest : public ::testing::Test {
protected:
    ScratchDir dir{"drive-search"};
    // sources point the search at files inside the scratch folder instead of the machine's own
    // mount table, label links and device tree.
    UnitDriveSources sources{dir.File("mountinfo"), dir.File("by-label"), dir.File("dev-block")};

    void SetUp() override {
        // by-label holds label links, dev-block the major:minor links, dev the device files and
        // mnt the mount points.
        for (const char* folder : {"by-label", "dev-block", "dev", "mnt"}) fs::create_directories(dir.File(folder));
    }
    // A disk (with one partition) in the device tree: on a USB bus or not, removable or not.
    void Disk(const std::string& name, const std::string& majorMinor, bool usb, bool removable) {
        // A USB disk's folder is placed below a usb1 branch of the tree, and any other below ata1.
        const std::string disk = dir.File(std::string("devices/") + (usb ? "pci0/usb1/1-1/" : "pci0/ata1/") + name);
        fs::create_directories(disk + "/" + name + "1");
        suitetest::WriteAll(disk + "/" + name + "1/partition", {'1', '\n'});
        suitetest::WriteAll(disk + "/removable", {removable ? uint8_t('1') : uint8_t('0'), '\n'});
        // dev-block/<major:minor> links to the partition folder, so a major:minor with no link
        // here, such as 9:9, leads nowhere.
        fs::create_symlink(disk + "/" + name + "1", dir.File("dev-block/" + majorMinor));
        // An empty file stands for the device node that label links and the mount table name.
        suitetest::WriteAll(dir.File("dev/" + name + "1"), {});
    }
    void Label(const std::string& label, const std::string& device) {
        // The link is relative, ../dev/<device>, and resolves from the by-label folder to the
        // empty device file.
        fs::create_symlink("../dev/" + device, dir.File("by-label/" + label));
    }
    // The folders are made as 'VARNHOLT' and '.system/Avtn', while the vfat test makes 'Varnholt'
    // and '.System/AVTN', so a match ignores case. Either folder can be left out.
    std::string Unit(const std::string& name, bool varnholt = true, bool avtn = true) {
        const std::string root = dir.File("mnt/" + name);
        fs::create_directories(root);
        if (varnholt) fs::create_directories(root + "/VARNHOLT");
        if (avtn) fs::create_directories(root + "/.system/Avtn");
        return root;
    }
    // Each pair is major:minor and 'mount point=device name', split at the last '='. For {"8:17",
    // "<dir>/mnt/unit=sdb1"} it writes '30 1 8:17 / <dir>/mnt/unit rw - vfat <dir>/dev/sdb1 rw',
    // with ids counting up from 30.
    void Mounts(const std::vector<std::pair<std::string, std::string>>& mounts) {
        std::string text;
        int id = 30;
        for (const auto& [majorMinor, point] : mounts) {
            const std::string device = dir.File("dev/" + point.substr(point.rfind('=') + 1));
            text += std::to_string(id++) + " 1 " + majorMinor + " / " + point.substr(0, point.rfind('=')) +
                    " rw - vfat " + device + " rw\n";
        }
        suitetest::WriteAll(dir.File("mountinfo"), std::vector<uint8_t>(text.begin(), text.end()));
    }
};

TEST_F(UnitDriveSearchTest, TakesTheFirstRemovableVarnholtDriveWithTheUnitsFolders) {
    // The USB reader and the removable disk qualify, and the fixed disk does not; the loop disk is
    // accepted though it is neither on USB nor removable.
    Disk("sdb", "8:17", true, false);   // a card reader on USB
    Disk("sdc", "8:33", false, true);   // a removable disk elsewhere
    Disk("sda", "8:1", false, false);   // a fixed disk
    Disk("loop0", "7:0", false, false); // an image mounted by hand
    struct Case {
        const char* what;
        std::string labelled;  // device carrying the label "VARNHOLT"
        std::vector<std::pair<std::string, std::string>> mounts;  // major:minor, mount point=device
        std::string expected;
    };
    const std::string unit = Unit("unit"), other = Unit("other"), bare = Unit("bare", false, true),
                      half = Unit("half", true, false);
    // In 'other label' the label is on sdc1 while the mount is sdb1. In 'mounted twice' both
    // mounts qualify and 'other', which sorts before 'unit', is expected. In 'unknown device' 9:9
    // has no dev-block link. A loop disk's partition is 'loop01', the name plus '1'.
    const std::vector<Case> cases = {
        {"usb", "sdb1", {{"8:17", unit + "=sdb1"}}, unit},
        {"removable", "sdc1", {{"8:33", unit + "=sdc1"}}, unit},
        {"loop", "loop01", {{"7:0", unit + "=loop01"}}, unit},
        {"fixed disk", "sda1", {{"8:1", unit + "=sda1"}}, ""},
        {"other label", "sdc1", {{"8:17", unit + "=sdb1"}}, ""},
        {"no Varnholt folder", "sdb1", {{"8:17", bare + "=sdb1"}}, ""},
        {"no .System/AVTN", "sdb1", {{"8:17", half + "=sdb1"}}, ""},
        {"mounted twice", "sdb1", {{"8:17", unit + "=sdb1"}, {"8:17", other + "=sdb1"}}, other},
        {"unknown device", "sdb1", {{"9:9", unit + "=sdb1"}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The label folder is emptied for each case, so only that case's links exist.
        fs::remove_all(dir.File("by-label"));
        fs::create_directories(dir.File("by-label"));
        Label("VARNHOLT", c.labelled);
        Label("varnholt", "sdb1");  // a label in another case names nothing
        Mounts(c.mounts);
        EXPECT_EQ(FindUnitDrive(sources), c.expected);
    }
}

// Both a label link and a readable mount table are needed: the same disk is missed before the
// label exists, and again once the mount table file is removed.
TEST_F(UnitDriveSearchTest, NothingWithoutALabelOrAMountTable) {
    Disk("sdb", "8:17", true, true);
    const std::string unit = Unit("unit");
    Mounts({{"8:17", unit + "=sdb1"}});
    EXPECT_EQ(FindUnitDrive(sources), "");
    Label("VARNHOLT", "sdb1");
    EXPECT_EQ(FindUnitDrive(sources), unit);
    fs::remove(dir.File("mountinfo"));
    EXPECT_EQ(FindUnitDrive(sources), "");
}

// Read-only means no write bit at all, so 0464 has the group bit and counts as writable.
// SetNormalAttributes adds only the owner's write bit, so 0444 becomes 0644 and 0464 becomes 0664.
TEST(FileAttributes, AFileNobodyMayWriteIsReadOnlyUntilMadeNormal) {
    ScratchDir dir("attributes");
    suitetest::WriteAll(dir.File("f"), {1});
    for (const auto& [mode, readOnly] : std::vector<std::pair<mode_t, bool>>{{0444, true}, {0400, true},
                                                                             {0644, false}, {0464, false}}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod(dir.File("f").c_str(), mode), 0);
        // The value starts at 99 so the test sees ReadFileAttributes overwrite it.
        uint32_t attributes = 99;
        ASSERT_TRUE(ReadFileAttributes(dir.File("f"), attributes));
        EXPECT_EQ(attributes, readOnly ? kAttributeReadOnly : 0u);
        ASSERT_TRUE(SetNormalAttributes(dir.File("f")));
        ASSERT_TRUE(ReadFileAttributes(dir.File("f"), attributes));
        EXPECT_EQ(attributes, 0u);
        struct stat st {};
        ASSERT_EQ(::stat(dir.File("f").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, mode | 0200);
    }
    uint32_t attributes = 0;
    // A missing file makes both calls return false.
    EXPECT_FALSE(ReadFileAttributes(dir.File("missing"), attributes));
    EXPECT_FALSE(SetNormalAttributes(dir.File("missing")));
}

// As root, with the tools and the kernel's vfat: a 16 MiB vfat image labelled VARNHOLT,
// loop-mounted, is the unit's drive; its files carry the FAT read-only attribute.
class VfatImageTest : public ::testing::Test {
protected:
    ScratchDir dir{"vfat"};
    // Set only after a successful mount, so TearDown unmounts only then; a skip leaves it false.
    bool mounted = false;

    void SetUp() override {
        // Each step that cannot run here skips the test rather than failing it.
        if (::geteuid() != 0) GTEST_SKIP() << "mounting needs root";
        if (std::system("command -v mkfs.vfat >/dev/null 2>&1") != 0) GTEST_SKIP() << "mkfs.vfat (dosfstools) is missing";
        const std::string image = dir.File("card.img");
        fs::create_directories(dir.File("mnt"));
        // truncate makes a 16 MiB file, which mkfs.vfat formats with the volume label VARNHOLT.
        const std::string make = "truncate -s 16M '" + image + "' && mkfs.vfat -n VARNHOLT '" + image + "' >/dev/null 2>&1";
        if (std::system(make.c_str()) != 0) GTEST_SKIP() << "cannot make a vfat image";
        const std::string mount = "mount -o loop '" + image + "' '" + dir.File("mnt") + "' >/dev/null 2>&1";
        if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "vfat cannot be loop-mounted here";
        mounted = true;
    }
    void TearDown() override {
        if (mounted) static_cast<void>(std::system(("umount '" + dir.File("mnt") + "'").c_str()));
    }
};

TEST_F(VfatImageTest, IsFoundAsTheUnitsDriveAndKeepsTheReadOnlyAttribute) {
    // Default sources read the machine's mount table, which the lookup of the image's device below
    // relies on.
    UnitDriveSources sources;
    // Without udev there are no label links: the loop device's own link stands in.
    if (!fs::exists("/dev/disk/by-label/VARNHOLT")) {
        std::string device;
        // The loop device is the source of the entry mounted on the test's mnt folder.
        for (const MountEntry& entry : ReadMountInfo(sources.mountInfo)) {
            if (entry.mountPoint == dir.File("mnt")) device = entry.source;
        }
        ASSERT_FALSE(device.empty());
        fs::create_directories(dir.File("labels"));
        // An absolute link to the loop device under the label name, with sources.labels pointing
        // at its folder.
        fs::create_symlink(device, dir.File("labels/VARNHOLT"));
        sources.labels = dir.File("labels");
    }
    EXPECT_EQ(FindUnitDrive(sources), "");  // not yet a unit's drive
    // The folders are made in other cases than the fixture's, on a file system that ignores case.
    fs::create_directories(dir.File("mnt/Varnholt"));
    fs::create_directories(dir.File("mnt/.System/AVTN"));
    EXPECT_EQ(FindUnitDrive(sources), dir.File("mnt"));

    const std::string file = dir.File("mnt/.System/AVTN/avtn_db.bin");
    suitetest::WriteAll(file, {1, 2, 3});
    // On vfat, taking away every write bit sets the FAT read-only attribute, which
    // ReadFileAttributes reports; SetNormalAttributes clears it by giving the owner's write bit
    // back.
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    uint32_t attributes = 0;
    ASSERT_TRUE(ReadFileAttributes(file, attributes));
    EXPECT_TRUE(attributes & kAttributeReadOnly);
    ASSERT_TRUE(SetNormalAttributes(file));
    ASSERT_TRUE(ReadFileAttributes(file, attributes));
    EXPECT_FALSE(attributes & kAttributeReadOnly);
}

}  // namespace
