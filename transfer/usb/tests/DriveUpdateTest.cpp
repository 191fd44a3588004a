// The update of a unit reached as a drive, step by step on folders standing in for the unit and
// the input's folder, and the GPX elements taken out of a unit's Current.gpx in every form of
// GPX, hostile and malformed files refused.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <vector>

#include "common/XmlReader.h"
#include "common/testsupport/GpxVariants.h"
#include "platform/testsupport/ScratchDir.h"
#include "transfer/usb/DriveGpx.h"
#include "transfer/usb/DriveUpdate.h"
#include "platform/TempHold.h"
#include "transfer/usb/UsbTables.h"

namespace {

using suitetest::ReadAll;
using suitetest::ScratchDir;
using suitetest::WriteAll;
namespace fs = std::filesystem;

// The log as the program's document keeps it.
class LogHost : public DriveUpdateHost {
public:
    // Each logged line is appended in order.
    void Log(const std::string& line) override { lines.push_back(line); }
    // Overwrites the last line and also keeps every replacement in progress, so each progress
    // update can be checked even when a later one replaces it; a line must have been logged first.
    void ReplaceLastLine(const std::string& line) override {
        lines.back() = line;
        progress.push_back(line);
    }
    // The end text is both logged and kept apart in ended; in these tests one more, empty, line
    // follows it in lines.
    void EndUpdate(const std::string& text) override {
        lines.push_back(text);
        ended = text;
    }
    std::vector<std::string> lines;
    std::vector<std::string> progress;
    std::string ended;
};

// Fills bytes with i * 13 + seed modulo 256: seed 1 gives 1, 14, 27, so buffers with different
// seeds differ.
std::vector<uint8_t> Bytes(size_t size, int seed) {
    std::vector<uint8_t> data(size);
    for (size_t i = 0; i < size; ++i) data[i] = static_cast<uint8_t>(i * 13 + seed);
    return data;
}

class DriveUpdateTest : public ::testing::Test {
protected:
    // Each test gets its own scratch tree holding a unit folder and an input folder.
    ScratchDir dir{"drive-update"};
    LogHost host;
    DriveUpdate update{host};
    std::vector<int> steps;  // the step numbers the driver gave
    int idleTurns = 0;        // turns of the chunked copies

    void SetUp() override {
        // The unit tree has a plain folder and .System/AVTN, where region 50's avtn_db.bin is
        // kept.
        fs::create_directories(dir.File("unit/Varnholt"));
        fs::create_directories(dir.File("unit/.System/AVTN"));
        fs::create_directories(dir.File("in"));
    }
    // Both paths of the unit drive are the scratch unit folder; offset and length pick the slice
    // of the input that is written.
    DriveUpdateRequest Request(int region, bool programMode = false, uint32_t offset = 0, uint32_t length = 0) {
        DriveUpdateRequest request;
        request.drive = UnitDrive{dir.File("unit"), dir.File("unit")};
        request.inputFile = dir.File("in/data.img");
        // The drive file row is found from the region number.
        request.row = FindDriveFile(region);
        request.programMode = programMode;
        request.dataOffset = offset;
        request.dataLength = length;
        return request;
    }
    // Runs the update as the idle handler does.
    void Run(const DriveUpdateRequest& request) {
        // Steps run until DriveUpdateStep returns 0, and each returned step number is recorded.
        update.Begin(request);
        for (int step; (step = update.DriveUpdateStep()) != 0;) {
            steps.push_back(step);
            while (update.Copying() && update.CopyFileChunk() != 0) ++idleTurns;
            // A copy still running once CopyFileChunk has returned 0 counts as one more turn.
            if (update.Copying()) ++idleTurns;
        }
    }
};

TEST_F(DriveUpdateTest, BacksUpTheUnitsFileAndReplacesItInChunksOf4096) {
    // The new data is 10,000 bytes and the unit's old file 5,000, so both copies need more than
    // one 4096-byte chunk.
    const std::vector<uint8_t> data = Bytes(10000, 1), old = Bytes(5000, 2);
    WriteAll(dir.File("in/data.img"), data);
    WriteAll(dir.File("unit/.System/AVTN/avtn_db.bin"), old);
    // Backups 1 and 2 already exist, so this update's backup must go to Aerabackup_3.
    fs::create_directories(dir.File("in/Aerabackup_1"));
    fs::create_directories(dir.File("in/Aerabackup_2"));
    Run(Request(50, false, 0, 10000));
    EXPECT_EQ(host.ended, "Update Complete");
    // Without program mode every step from 1 to 10 runs, in order.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(host.lines, (std::vector<std::string>{"Connecting to GPS", "Backing up existing GPS files  4",
                                                    "Creating update files", "Copying files to GPS  9",
                                                    "Update Complete", ""}));
    // 5000 bytes backed up in two turns, 10,000 copied in three: 4096, 4096, 1808.
    EXPECT_EQ(host.progress, (std::vector<std::string>{"Backing up existing GPS files  4", "Backing up existing GPS files  4",
                                                       "Copying files to GPS  4", "Copying files to GPS  8",
                                                       "Copying files to GPS  9"}));
    EXPECT_EQ(ReadAll(dir.File("unit/.System/AVTN/avtn_db.bin")), data);
    EXPECT_EQ(ReadAll(dir.File("in/Aerabackup_3/avtn_db.bin")), old);
    // The work file is gone; nothing but the unit's file is left on the unit.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("in")), {}), 4);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("unit/.System/AVTN")), {}), 1);
}

TEST_F(DriveUpdateTest, ProgramModeMakesTheFolderAndBacksNothingUp) {
    const std::vector<uint8_t> data = Bytes(3000, 3);
    WriteAll(dir.File("in/data.img"), data);
    // The unit starts empty, so the update must make ldr_sys itself.
    fs::remove_all(dir.File("unit"));
    fs::create_directories(dir.File("unit"));
    Run(Request(1, true, 0, 3000));
    // Steps 4, 5 and 8 do not run in program mode, and no backup is taken.
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 6, 7, 9, 10}));
    EXPECT_EQ(host.lines, (std::vector<std::string>{"Making G1000 avdb card", "Creating update files",
                                                    "Copying files to SD Card  2", "Update Complete", ""}));
    EXPECT_EQ(ReadAll(dir.File("unit/ldr_sys/avtn_db.bin")), data);
    EXPECT_FALSE(fs::exists(dir.File("in/Aerabackup_1")));
}

TEST_F(DriveUpdateTest, ARegionOfAContainerGoesToItsFileAndAReadOnlyFileIsReplaced) {
    std::vector<uint8_t> container = Bytes(9000, 4);
    WriteAll(dir.File("in/data.img"), container);
    WriteAll(dir.File("unit/terrain.odb"), Bytes(10, 5));
    ASSERT_EQ(::chmod(dir.File("unit/terrain.odb").c_str(), 0444), 0);
    // Region 39 is written from the input's bytes 1000 to 6999: offset 1000 and length 6000.
    Run(Request(39, false, 1000, 6000));
    EXPECT_EQ(host.ended, "Update Complete");
    EXPECT_EQ(ReadAll(dir.File("unit/terrain.odb")), std::vector<uint8_t>(container.begin() + 1000, container.begin() + 7000));
    // With no backup folder present the old file goes to Aerabackup_1.
    EXPECT_EQ(ReadAll(dir.File("in/Aerabackup_1/terrain.odb")), Bytes(10, 5));
    struct stat st {};
    ASSERT_EQ(::stat(dir.File("unit/terrain.odb").c_str(), &st), 0);
    // The replacement does not keep the old file's read-only mode.
    EXPECT_TRUE(st.st_mode & S_IWUSR);
}

TEST_F(DriveUpdateTest, FailuresAbortTheUpdateAndLoseNothing) {
    const std::vector<uint8_t> old = Bytes(100, 6);
    struct Case {
        const char* what;
        std::function<void(DriveUpdateRequest&)> arrange;
        std::string ended;
    };
    // Each case arranges one failure and gives the exact end text the update must log.
    const std::vector<Case> cases = {
        {"no drive", [&](DriveUpdateRequest& r) { r.drive.root = dir.File("none"); },
         "Unable to select Aera directory \"" + dir.File("none") + "\" - Operation Aborted"},
        {"unmapped letter", [&](DriveUpdateRequest& r) { r.drive = UnitDrive{"E", ""}; },
         "Unable to select Aera directory \"E:\" - Operation Aborted"},
        {"nineteen backups",
         [&](DriveUpdateRequest&) {
             // Folders 1 to 19 are made, and the expected error names folder 19.
             for (int n = 1; n <= 19; ++n) fs::create_directories(dir.File("in/Aerabackup_" + std::to_string(n)));
         },
         "Unable to create directory \"" + dir.File("in/Aerabackup_19") + "\" - Operation Aborted"},
        {"input shorter than its region", [&](DriveUpdateRequest& r) { r.dataLength = 20000; },
         "Read failed: " + dir.File("in/data.img") + ": the file ends early - Operation Aborted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh input folder, the unit's old file and an empty log.
        fs::remove_all(dir.File("in"));
        fs::create_directories(dir.File("in"));
        WriteAll(dir.File("in/data.img"), Bytes(10000, 7));
        WriteAll(dir.File("unit/.System/AVTN/avtn_db.bin"), old);
        host = LogHost();
        DriveUpdateRequest request = Request(50, false, 0, 10000);
        c.arrange(request);
        Run(request);
        EXPECT_EQ(host.ended, c.ended);
        // An aborted update still logs an empty last line.
        EXPECT_EQ(host.lines.back(), "");
        EXPECT_EQ(ReadAll(dir.File("unit/.System/AVTN/avtn_db.bin")), old);
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("unit/.System/AVTN")), {}), 1);
        // No work file is left beside the input, and the failed attempt took no backup folder.
        for (const auto& entry : fs::directory_iterator(dir.File("in"))) {
            const std::string name = entry.path().filename().string();
            // Backup folders are allowed only in the case that made them.
            EXPECT_TRUE(name == "data.img" || (name.rfind("Aerabackup_", 0) == 0 && std::string(c.what) == "nineteen backups"))
                << name;
        }
    }
}

TEST_F(DriveUpdateTest, AnUpdateAbandonedMidCopyLeavesTheUnitsFileAsItWas) {
    const std::vector<uint8_t> old = Bytes(100, 8);
    // 50,000 bytes need several chunks, so the copy is still going after its first chunk.
    WriteAll(dir.File("in/data.img"), Bytes(50000, 9));
    WriteAll(dir.File("unit/.System/AVTN/avtn_db.bin"), old);
    update.Begin(Request(50, false, 0, 50000));
    // The step that starts the copy onto the unit gives 10.
    while (update.DriveUpdateStep() != 10) {
        // Copies of earlier steps, such as the backup, are drained so the loop reaches the copy
        // onto the unit.
        while (update.Copying() && update.CopyFileChunk() != 0) {
        }
    }
    ASSERT_TRUE(update.Copying());
    // 1 means the chunk was copied and more remain.
    EXPECT_EQ(update.CopyFileChunk(), 1);
    update.Abandon();  // STOP/RESET
    // The unit keeps its old file and holds no temporary one.
    EXPECT_EQ(ReadAll(dir.File("unit/.System/AVTN/avtn_db.bin")), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("unit/.System/AVTN")), {}), 1);
    // The input alone: an update that did not replace the unit's file takes no backup folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("in")), {}), 1);
}

// What a run cut off left (a work file and a backup being made beside the input, a temporary
// file on the unit) goes with the next update; what a live process holds stays.
TEST_F(DriveUpdateTest, LeftoversOfARunCutOffGoWithTheNextUpdate) {
    WriteAll(dir.File("in/data.img"), Bytes(5000, 3));
    WriteAll(dir.File("unit/.System/AVTN/avtn_db.bin"), Bytes(100, 4));
    // A work file beside the input, a hidden backup folder and a temporary file on the unit stand
    // for what an interrupted run left.
    WriteAll(dir.File("in/avtn_db.bin-a1b2c3"), Bytes(10, 1));
    fs::create_directories(dir.File("in/.Aerabackup-x1y2z3"));
    WriteAll(dir.File("unit/.System/AVTN/.avtn_db.bin-q1w2e3"), Bytes(10, 2));
    WriteAll(dir.File("in/avtn_db.bin-livexx"), Bytes(10, 1));
    // This work file is held open and registered through HoldTemp, so the cleanup must keep it.
    const int live = ::open(dir.File("in/avtn_db.bin-livexx").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(platform::HoldTemp(live));
    Run(Request(50, false, 0, 5000));
    EXPECT_EQ(host.ended, "Update Complete");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.File("in"))) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    // Sorted names: the new backup, the held file and the input are all that remain.
    EXPECT_EQ(names, (std::vector<std::string>{"Aerabackup_1", "avtn_db.bin-livexx", "data.img"}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.File("unit/.System/AVTN")), {}), 1);
    ::close(live);
}

// Each case gives a database number, the input text, whether extraction succeeds, and the output
// on success or the error text on failure.
TEST(ExtractGpxElements, TheHeadThenTheChosenElementsThenTheEnd) {
    const std::string head = "<?xml version=\"1.0\"?><gpx><metadata><time>t</time></metadata>";
    const std::string current = head +
                                "<wpt lat=\"1\" lon=\"2\"><name>A</name></wpt>\n<rte><name>R</name><rtept lat=\"1\"></rtept></rte>"
                                "<wpt lat=\"3\" lon=\"4\"><name>B</name></wpt><trk><trkseg></trkseg></trk></gpx>";
    struct Case {
        int database;
        std::string text;
        bool ok;
        std::string out;
    };
    for (const Case& c : std::vector<Case>{
             {1, current, true,
              head + "<wpt lat=\"1\" lon=\"2\"><name>A</name></wpt><wpt lat=\"3\" lon=\"4\"><name>B</name></wpt></gpx>"},
             {2, current, true, head + "<rte><name>R</name><rtept lat=\"1\"></rtept></rte></gpx>"},
             {5, current, true, head + "<trk><trkseg></trkseg></trk></gpx>"},
             {1, head + "<rte></rte></gpx>", true, head + "</gpx>"},
             // Without metadata (GPX 1.0): the head is the root's children before the first element.
             {1, "<gpx><wpt lat=\"1\"></wpt></gpx>", true, "<gpx><wpt lat=\"1\"></wpt></gpx>"},
             {1, "<gpx version=\"1.0\">\n <time>t</time>\n <bounds/>\n <wpt lon=\"1\" lat=\"2\"/>\n</gpx >", true,
              "<gpx version=\"1.0\">\n <time>t</time>\n <bounds/><wpt lon=\"1\" lat=\"2\"/></gpx >"},
             {1, "<gpx><wpt lat=\"0\"></wpt><metadata></metadata></gpx>", true, "<gpx><wpt lat=\"0\"></wpt></gpx>"},
             // Only children of the root count: not a commented-out one, nor one inside another element.
             {1, "<gpx><!-- <wpt lat=\"1\"></wpt> --><extensions><wpt/></extensions><wpt lat=\"2\"></wpt ></gpx>", true,
              "<gpx><wpt lat=\"2\"></wpt ></gpx>"},
             {2, head + "<rte><name>R</name></gpx>", false,
              "not well-formed XML (line 1, column 83: mismatched tag)"},
             {1, "<kml><wpt/></kml>", false, "not a GPX file (its root element is kml)"},
         }) {
        SCOPED_TRACE(c.text);
        std::string out, error;
        EXPECT_EQ(ExtractGpxElements(c.text, *GpxElementOf(c.database), out, error), c.ok);
        EXPECT_EQ(c.ok ? out : error, c.out);
    }
    // Numbers with no GPX element, such as 0 and 7, give a null pointer.
    EXPECT_EQ(GpxElementOf(0), nullptr);
    EXPECT_EQ(GpxElementOf(7), nullptr);
}

// The names of the wpt, or of the rte, children of a GPX root.
std::vector<std::string> ElementNames(const std::string& gpx, const char* tag) {
    // Collects the text of name elements at depth 3 whose parent is the given tag.
    struct Names : XmlHandler {
        const char* tag;
        std::vector<std::string> names;
        void EndElement(const XmlElement& e, std::string_view text) override {
            if (e.depth == 3 && e.parent == tag && e.name == "name") names.emplace_back(text);
        }
    } names;
    names.tag = tag;
    std::string error;
    // A parse failure returns one "error: ..." entry, so the comparison shows what failed.
    if (!ReadXml(gpx, names, error)) return {"error: " + error};
    return names.names;
}

TEST(ExtractGpxElements, EveryFormOfOneContentGivesItsElementsInItsOwnEncoding) {
    // Every variant holds the same content in another form: wpt ALPHA1 and BRAVO2 and rte R1.
    for (const xmltest::XmlCase& c : xmltest::GpxVariants()) {
        SCOPED_TRACE(c.name);
        std::string out, error;
        ASSERT_TRUE(ExtractGpxElements(c.text, *GpxElementOf(1), out, error)) << error;
        EXPECT_EQ(ElementNames(out, "wpt"), (std::vector<std::string>{"ALPHA1", "BRAVO2"}));
        EXPECT_EQ(ElementNames(out, "rte"), std::vector<std::string>{});
        ASSERT_TRUE(ExtractGpxElements(c.text, *GpxElementOf(2), out, error)) << error;
        EXPECT_EQ(ElementNames(out, "rte"), std::vector<std::string>{"R1"});
        EXPECT_EQ(ElementNames(out, "wpt"), std::vector<std::string>{});
    }
    const std::string babel = xmltest::GpsbabelGpx("1.1");
    std::string out, error;
    ASSERT_TRUE(ExtractGpxElements(babel, *GpxElementOf(2), out, error));
    // The expected text is the file through "</metadata>" (11 characters), then the rte element
    // through "</rte>" (6 characters), then "</gpx>".
    EXPECT_EQ(out, babel.substr(0, babel.find("</metadata>") + 11) +
                       babel.substr(babel.find("<rte>"), babel.find("</rte>") + 6 - babel.find("<rte>")) + "</gpx>");
}

TEST(ExtractGpxElements, HostileAndMalformedFilesAreRefused) {
    // Hostile and malformed inputs are checked together, and each must fail.
    std::vector<xmltest::XmlCase> cases = xmltest::HostileXml("gpx", "wpt");
    for (const xmltest::XmlCase& c : xmltest::MalformedXml("gpx", "wpt")) cases.push_back(c);
    for (const xmltest::XmlCase& c : cases) {
        std::string out, error;
        EXPECT_FALSE(ExtractGpxElements(c.text, *GpxElementOf(1), out, error)) << c.name;
        // A prefix check: rfind at position 0 returns 0 only when error begins with the text.
        EXPECT_EQ(error.rfind("not well-formed XML (line ", 0), 0u) << c.name << ": " << error;
    }
}

}  // namespace
