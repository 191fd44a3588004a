// The compilers over a database: mutated example texts end in a compiled file or a reported
// error, never in a crash, a hang or an out-of-bounds access (run under the sanitizers too); a
// compilation reports its first failure with its detail line; the work files go at the end and
// on STOP, and stay at debug bit 4; outside a control-file run the new file waits beside the old
// one.
#include "platform/testsupport/BuildPaths.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "gen/compile/CompileApproach.h"
#include "gen/compile/CompileOperations.h"
#include "gen/compile/CompileSession.h"
#include "gen/compile/CompileSua.h"
#include "gen/compile/CompileTcc.h"
#include "gen/image/ImageParams.h"
#include "gen/shell/CGenDoc.h"
#include "gen/shell/GenModel.h"
#include "gen/shell/GenSettings.h"
#include "gen/shell/OperationContext.h"
#include "gen/testsupport/BatchTestSupport.h"
#include "gen496/ImageParams496.h"
#include "platform/testsupport/ScratchDir.h"

namespace {

// Reads an example file from the source tree into lines. A missing file yields an empty vector,
// because getline fails at once on a stream that did not open. Binary mode keeps any carriage
// return at the end of a line.
std::vector<std::string> ExampleLines(const char* name) {
    std::ifstream in(suitetest::SourceDir() + "/examples/" + name, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Takes the lines by value, so each call mutates a fresh copy of the example. It makes 1 to 6
// edits (rng() % 6 gives 0 to 5, plus 1), each of one of six kinds, then joins the lines with a
// newline after every one.
std::string Mutate(std::vector<std::string> lines, std::mt19937& rng) {
    const int edits = 1 + static_cast<int>(rng() % 6);
    // The emptiness check is needed because case 3 can erase the last line, and rng() %
    // lines.size() would then divide by zero.
    for (int e = 0; e < edits && !lines.empty(); ++e) {
        std::string& line = lines[rng() % lines.size()];
        switch (rng() % 6) {
        case 0:
            // Overwrites one character with any byte value, zero and bytes above 127 included.
            if (!line.empty()) line[rng() % line.size()] = static_cast<char>(rng() % 256);
            break;
        case 1:
            // Truncates to a length from 0 to the full size. The + 1 lets the whole line survive,
            // and it keeps the modulus nonzero for an empty line.
            line.resize(rng() % (line.size() + 1));
            break;
        case 2:
            // Duplicates the chosen line at a random position, so the same line can appear twice
            // in a row or far apart.
            lines.insert(lines.begin() + static_cast<long>(rng() % lines.size()), line);
            break;
        case 3:
            lines.erase(lines.begin() + static_cast<long>(rng() % lines.size()));
            break;
        case 4:
            // Appends a run of 0 to 299 copies of one character from a 23-character set, to
            // produce overlong fields.
            line += std::string(rng() % 300, static_cast<char>("{}[]()/ .0123456789NSEW"[rng() % 23]));
            break;
        default:
            // Inserts one punctuation character from a 12-character set at a position before the
            // last character; the end itself is never picked.
            if (!line.empty()) line.insert(rng() % line.size(), 1, "{}[]()/:-=.,"[rng() % 12]);
            break;
        }
    }
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
}

// c_ keeps pointers to model_ and settings_, so those members must outlive every use of c_ in a
// test.
class CompileRun : public batchtest::BatchDbTest {
protected:
    void SetUp() override {
        BatchDbTest::SetUp();
        model_.imageParams = &ImageParams496;
        c_.model = &model_;
        c_.settings = &settings_;
    }
    void TearDown() override {
        // Ends any session a test left open before the base fixture tears down, so its state and
        // work files do not reach the next test.
        EndCompileSession(c_);
        BatchDbTest::TearDown();
    }

    // Compiles a text to its end; false when it did not end within the calls allowed.
    bool Compile(const std::string& text, ModeDriver driver) {
        {
            // The inner block closes the stream, so the text is flushed to disk before
            // OpenCompileSource reads the file.
            std::ofstream out("in.txt", std::ios::binary);
            out << text;
        }
        // A source that does not open counts as not ending, so the caller's assertion fails.
        if (!OpenCompileSource(c_, "in.txt")) return false;
        c_.ResetSteps();
        try {
            // A driver returns true once it has finished, whether it compiled or reported an
            // error. The 20000-call cap turns a hang into a false result.
            for (int calls = 0; calls < 20000; ++calls) {
                if (driver(c_)) return true;
            }
        } catch (const batchtest::ExitCalled&) {
            EndCompileSession(c_);
            return true;
        }
        return false;
    }

    GenModel model_;
    GenSettings settings_;
    OperationContext c_;
};

// Each compiler must finish its unmutated example and 60 mutations of it within the call cap,
// leaving no session behind.
TEST_F(CompileRun, MutatedTextsEndCleanly) {
    // The batch example's lines are applied through the fixture before any compile, as in the
    // other compile tests here.
    for (const std::string& line : ExampleLines("puget_bat.txt")) Apply(line);
    struct Kind {
        const char* example;
        ModeDriver driver;
    };
    const Kind kinds[] = {{"puget_sua.txt", CompileSua}, {"puget_tcc.txt", CompileTcc},
                          {"puget_apr.txt", CompileApproachText}};
    // A fixed seed makes every run produce the same mutations, so a reported case number can be
    // reproduced.
    std::mt19937 rng(20261210);
    for (const Kind& k : kinds) {
        const std::vector<std::string> lines = ExampleLines(k.example);
        std::string whole;
        for (const std::string& l : lines) whole += l + "\n";
        // The unmutated text must finish first, so a failure in the mutated cases is not just a
        // broken example.
        ASSERT_TRUE(Compile(whole, k.driver)) << k.example;
        for (int i = 0; i < 60; ++i) {
            const std::string text = Mutate(lines, rng);
            ASSERT_TRUE(Compile(text, k.driver)) << k.example << " case " << i;
            // An empty state means the session was ended, either by the driver or on the
            // ExitCalled path.
            EXPECT_FALSE(c_.state) << "the session was not ended";
        }
    }
}

// Checks only these three names, and only in this exact letter case, in the working directory.
bool HasWorkFiles() {
    for (const char* name : {"SUAatmp.bin", "SUAmtmp.bin", "TCCztmp.bin"}) {
        if (std::filesystem::exists(name)) return true;
    }
    return false;
}

TEST_F(CompileRun, WorkFilesGoOnStopAndStayAtDebugBit4) {
    // Installs the openers, drivers and stop handler on the model; the test then calls them
    // through the mode index.
    InstallCompileOperations(model_);
    std::ofstream("in.txt", std::ios::binary) << "SUA(b)  A {MOA P1}  0 to  100\n         0 N472000 W1222500\n"
                                                 "         1 N473000 W1222500\n         2 N472000 W1222500\n"
                                                 "SUA(b)  B {MOA P1}  0 to  100\n";
    ASSERT_TRUE(model_.openers[kModeCompileSua](c_, "in.txt"));
    c_.ResetSteps();
    // One driver call does not finish, so STOP arrives mid-compile while the work files are open.
    EXPECT_FALSE(model_.drivers[kModeCompileSua](c_));
    EXPECT_TRUE(HasWorkFiles());
    model_.onStop(c_, kModeCompileSua);
    EXPECT_FALSE(HasWorkFiles());
    EXPECT_FALSE(c_.state);

    // At the keep-work-files debug level, the same stop must leave the files in place.
    settings_.debugLevel = kDebugKeepWorkFiles;
    ASSERT_TRUE(model_.openers[kModeCompileSua](c_, "in.txt"));
    c_.ResetSteps();
    EXPECT_FALSE(model_.drivers[kModeCompileSua](c_));
    model_.onStop(c_, kModeCompileSua);
    EXPECT_TRUE(HasWorkFiles());
}

// A work file holds what was appended and patched whether its bytes are still buffered or
// already in the file; it is copied whole, deleted unless kept, and kept whole.
TEST_F(CompileRun, WorkFileContentAcrossItsBuffer) {
    // Covers empty, one byte, the three sizes around 65536, and one size well past them.
    const size_t sizes[] = {0, 1, 65535, 65536, 65537, 200000};
    for (const size_t size : sizes) {
        for (const bool keep : {false, true}) {
            std::vector<uint8_t> expected(size);
            WorkFile file;
            ASSERT_TRUE(file.Create("work.bin"));
            for (size_t at = 0; at < size;) {
                // Chunk lengths of 1 + at % 977, capped by the bytes left, put chunk boundaries at
                // many offsets. For example, a chunk starting at offset 0 is 1 byte, one at offset
                // 1 is 2 bytes, and one at offset 3 is 4 bytes.
                const size_t n = std::min<size_t>(size - at, 1 + at % 977);
                // Each expected byte is (position * 7 + 3) truncated to 8 bits, so neighbouring
                // bytes differ and a shifted copy shows.
                for (size_t i = 0; i < n; ++i) expected[at + i] = static_cast<uint8_t>((at + i) * 7 + 3);
                file.Append(expected.data() + at, n);
                at += n;
            }
            // One patch at the start (flushed in the larger files) and one near the end (buffered).
            for (const size_t at : {size_t{0}, size > 3 ? size - 3 : size_t{0}}) {
                // For sizes 0 and 1 both patches are skipped. For sizes up to 3 the end patch
                // falls back to offset 0.
                if (at + 2 > size) continue;
                const uint8_t patch[2] = {0xA5, 0x5A};
                file.Patch(at, patch, 2);
                expected[at] = 0xA5;
                expected[at + 1] = 0x5A;
            }
            if (size > 0) {
                uint8_t first = 0, last = 0;
                file.Read(0, &first, 1);
                file.Read(size - 1, &last, 1);
                EXPECT_EQ(first, expected[0]) << size;
                EXPECT_EQ(last, expected[size - 1]) << size;
            }
            EXPECT_EQ(file.Size(), size);
            {
                // A three-byte header is written first, so CopyTo starts at offset 3. It advances
                // `at` by the bytes copied, which must reach size + 3.
                std::ofstream("copy.bin", std::ios::binary) << "HDR";
                const int fd = ::open("copy.bin", O_RDWR);
                uint64_t at = 3;
                EXPECT_TRUE(file.CopyTo(fd, at)) << size;
                ::close(fd);
                EXPECT_EQ(at, size + 3) << size;
            }
            std::vector<uint8_t> withHeader = {'H', 'D', 'R'};
            withHeader.insert(withHeader.end(), expected.begin(), expected.end());
            EXPECT_EQ(suitetest::ReadAll("copy.bin"), withHeader) << size;
            // Close(false) deletes the file; Close(true) keeps it with its full contents.
            file.Close(keep);
            EXPECT_EQ(std::filesystem::exists("work.bin"), keep) << size;
            if (keep) {
                EXPECT_EQ(suitetest::ReadAll("work.bin"), expected) << size;
                std::filesystem::remove("work.bin");
            }
            EXPECT_FALSE(file.Failed()) << size;
        }
    }
}

// A work file left by an earlier run is emptied when it is made again.
TEST_F(CompileRun, WorkFileLeftBehindStartsEmpty) {
    // The stale content is longer than the new data, so a file that was not emptied would still
    // show its tail after "new".
    std::ofstream("work.bin", std::ios::binary) << "left from an earlier run";
    WorkFile file;
    ASSERT_TRUE(file.Create("work.bin"));
    file.Append("new", 3);
    file.Close(true);
    EXPECT_EQ(suitetest::ReadAll("work.bin"), (std::vector<uint8_t>{'n', 'e', 'w'}));
}

// Work files left in another letter case are the work files: emptied, used and deleted; the
// others are made as named.
TEST_F(CompileRun, WorkFilesLeftInAnotherCaseAreReused) {
    // These names differ from the work file names only in letter case.
    std::ofstream("suaatmp.BIN", std::ios::binary) << "left from an earlier run";
    std::ofstream("TCCZTMP.BIN", std::ios::binary) << "left too";
    OpenCompileTempFiles(c_);
    CompileSession& s = Session(c_);
    s.files[kWorkA].Append("a", 1);
    s.files[kWorkZ].Append("zz", 2);
    CloseCompileTempFiles(c_);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(".")) {
        const std::string name = e.path().filename().string();
        // Collects any leftover work file by "tmp" or "TMP" in its name, whatever case it was made
        // in.
        if (name.find("tmp") != std::string::npos || name.find("TMP") != std::string::npos) left.push_back(name);
    }
    EXPECT_TRUE(left.empty()) << left.front();

    settings_.debugLevel = kDebugKeepWorkFiles;
    // Only the A file is left over this time; the B and Z files must be made under their own
    // names.
    std::ofstream("suaatmp.BIN", std::ios::binary) << "left from an earlier run";
    OpenCompileTempFiles(c_);
    Session(c_).files[kWorkA].Append("a", 1);
    CloseCompileTempFiles(c_);
    // The kept A file is the one found under the other letter case, and it holds just the appended
    // byte.
    EXPECT_EQ(suitetest::ReadAll("suaatmp.BIN"), (std::vector<uint8_t>{'a'}));
    // Either no file exists under the exact name, or it is the same file, as on a file system that
    // ignores case.
    EXPECT_FALSE(std::filesystem::exists("SUAatmp.bin") && !std::filesystem::equivalent("SUAatmp.bin", "suaatmp.BIN"));
    EXPECT_TRUE(std::filesystem::exists("SUAbtmp.bin"));
    EXPECT_TRUE(std::filesystem::exists("TCCztmp.bin"));
}

// The FSS/TCC summary comes once, before the grid's progress line, with the counts of the text.
TEST_F(CompileRun, TccSummaryBeforeTheGrid) {
    for (const std::string& line : ExampleLines("puget_bat.txt")) Apply(line);
    CGenDoc doc;
    c_.doc = &doc;
    std::string text;
    for (const std::string& l : ExampleLines("puget_tcc.txt")) text += l + "\n";
    ASSERT_TRUE(Compile(text, CompileTcc));
    const std::vector<std::string>& lines = doc.Lines();
    const auto summary = std::find(lines.begin(), lines.end(), "2 fss and 3 tcc records compiled, 0 records filtered out");
    ASSERT_NE(summary, lines.end());
    // summary[1] to summary[4] must exist; summary[3] is not checked.
    ASSERT_GE(lines.end() - summary, 5);
    EXPECT_EQ(summary[1], "");
    EXPECT_EQ(summary[2], "Creating Grid Index 419");
    EXPECT_EQ(summary[4], "Compilation Complete");
    // The summary line must appear exactly once.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("records compiled") != std::string::npos; }),
              1);
}

// A compilation stops at its first failing line: the report frames that line's error and adds
// its detail line; a later faulty line is never read.
TEST_F(CompileRun, TheFirstFailureIsReportedWithItsDetail) {
    for (const std::string& line : ExampleLines("puget_bat.txt")) Apply(line);
    struct Case {
        const char* text;
        const char* error;
        const char* detail;   // empty: no detail line
    };
    // Two cases exceed a field limit (priority, height), one numbers its first vertex 1, one has a
    // vertex south of vertex 0, and one ends away from its start.
    const Case cases[] = {
        {"SUA(a)  AREA {Class B P7}     0 to  10000\n", "Value too large for its field",
         "priority 7 is beyond the limit 3"},
        {"SUA(a)  AREA {Class B P2}     0 to  200000\n", "Value too large for its field",
         "height (hundreds of feet) 2000 is beyond the limit 1023"},
        {"SUA(a)  AREA {Class B P2}     0 to  10000\n         1 N472000 W1222500\n", "Vertex out of sequence", ""},
        {"SUA(a)  AREA {Class B P2}     0 to  10000\n         0 N472000 W1222500\n"
         "         1 N471000 W1222500\n         2 N472000 W1222500\n",
         "Vertex 0 is not the most southerly (and westerly) point", "max sw vertex is number 1"},
        {"SUA(a)  AREA {Class B P2}     0 to  10000\n         0 N472000 W1222500\n"
         "         1 N472000 W1222500\n         2 N473500 W1222500\n         3 N473500 W1222000\n",
         "Area does not close", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        CGenDoc doc;
        c_.doc = &doc;
        // A second faulty area follows the first; its error never shows.
        ASSERT_TRUE(Compile(std::string(k.text) + "SUA(a)  OTHER {Unknown P2}     0 to  100\n", CompileSua));
        const std::vector<std::string>& lines = doc.Lines();
        const std::string framed = std::string("********** Fatal Error: ") + k.error + " ***********";
        const auto at = std::find(lines.begin(), lines.end(), framed);
        ASSERT_NE(at, lines.end()) << ::testing::PrintToString(lines);
        // An empty detail means the framed error must be the last line. Otherwise it is second to
        // last, followed by the detail.
        if (*k.detail) {
            ASSERT_EQ(lines.end() - at, 2) << ::testing::PrintToString(lines);
            EXPECT_EQ(at[1], k.detail);
        } else {
            EXPECT_EQ(lines.end() - at, 1) << ::testing::PrintToString(lines);
        }
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("Fatal Error") != std::string::npos; }),
                  1);
        EXPECT_TRUE(c_.failed);
        // Clears the failure flag and detaches the document, which is destroyed at the end of this
        // iteration.
        c_.failed = false;
        c_.doc = nullptr;
    }
}

// An image holds 64 approaches an airport: the 65th stops the compile with the limit named.
TEST_F(CompileRun, TheSixtyFifthApproachOfAnAirportIsRefused) {
    for (const std::string& line : ExampleLines("puget_bat.txt")) Apply(line);
    // 64 approaches must compile and 65 must be refused.
    for (int count : {64, 65}) {
        SCOPED_TRACE(count);
        // The literal is split after each \x escape, because a C++ hex escape would otherwise
        // absorb the digits that follow it.
        std::string text = "APT  KSEA  N 47\xb0" "26.940 W122\xb0" "18.540   433' SEATTLE UNITED STATES-US\n";
        for (int n = 0; n < count; ++n) {
            // Each approach gets a distinct number in its name and runway, so no two are the same.
            text += "     RNAV Approach: RNAV " + std::to_string(n) + " (24/R" + std::to_string(n) + ")\n";
            text += "[21]   INT  ALKIX N 47\xb0" "34.567 W122\xb0" "25.267 UNITED STATES-US\n";
        }
        CGenDoc doc;
        c_.doc = &doc;
        // The refused case also finishes, with the failure reported rather than a hang.
        ASSERT_TRUE(Compile(text, CompileApproachText));
        const std::vector<std::string>& lines = doc.Lines();
        const bool refused =
            std::find(lines.begin(), lines.end(), "approaches at one airport 65 is beyond the limit 64") != lines.end();
        EXPECT_EQ(refused, count == 65) << ::testing::PrintToString(lines);
        EXPECT_EQ(c_.failed, count == 65);
        c_.failed = false;
        c_.doc = nullptr;
    }
}

TEST_F(CompileRun, OutsideAControlFileTheNewFileWaits) {
    for (const std::string& line : ExampleLines("puget_bat.txt")) Apply(line);
    CGenDoc doc;
    c_.doc = &doc;
    // An existing file with known content shows that the compile leaves it untouched.
    std::ofstream(dir.File("db50/sua.dat")) << "old";
    std::string text;
    for (const std::string& l : ExampleLines("puget_sua.txt")) text += l + "\n";
    ASSERT_TRUE(Compile(text, CompileSua));
    const std::vector<std::string>& lines = doc.Lines();
    ASSERT_GE(lines.size(), 4u);
    // Checks the last four lines except the final one.
    EXPECT_EQ(lines[lines.size() - 4], "Compilation Complete");
    EXPECT_EQ(lines[lines.size() - 3], "There is now a file named \"NewSua.dat\" in directory \"db50\"");
    EXPECT_EQ(lines[lines.size() - 2], "To use it, rename it \"sua.dat\" after removing the current one.");
    EXPECT_TRUE(std::filesystem::exists("db50/NewSua.dat"));
    std::ifstream old(dir.File("db50/sua.dat"));
    std::string content;
    // operator>> reads only the first whitespace-delimited word, which is enough for "old".
    old >> content;
    EXPECT_EQ(content, "old");
    // A normal completion leaves no work files behind.
    EXPECT_FALSE(HasWorkFiles());
    c_.doc = nullptr;
}

}  // namespace
