// The batch update operation: one line per step, its listing and its end.
#include <cstring>
#include <random>

#include "gen/testsupport/BatchTestSupport.h"
#include "common/LineReader.h"
#include "gen/shell/CGenDoc.h"
#include "gen/shell/GenModel.h"
#include "gen/shell/GenSettings.h"
#include "gen/shell/OperationContext.h"

namespace batchtest {
namespace {

// Holds everything one batch update run needs; the context only points at settings_ and doc_, so
// those members live as long as the fixture.
class BatchUpdateRun : public BatchDbTest {
protected:
    // Runs the whole file through the step driver; returns the number of steps.
    int Run(const std::string& text, bool detailed) {
        // The reader is handed a pointer into source_, which stays a member so that pointer
        // remains valid for every step of the run.
        source_ = text;
        settings_.listing = detailed;
        context_.settings = &settings_;
        context_.doc = &doc_;
        context_.kind = kModeBatchUpdate;
        context_.ResetSteps();
        context_.batch = std::make_unique<LineReader>(LineReader::FromBuffer(source_.data(), source_.size()));
        int steps = 0;
        // RunBatchUpdate returns false while lines remain and true on its last step. The cap stops
        // a run that never ends, and the result is then 100002.
        while (!RunBatchUpdate(context_, session_)) {
            if (++steps > 100000) break;
        }
        // The added one counts the final call, the one that returned true.
        return steps + 1;
    }

    std::vector<std::string> Lines() const { return doc_.Lines(); }

    std::string source_;
    BatchSession session_;
    GenSettings settings_;
    CGenDoc doc_;
    OperationContext context_;
};

const char* const kFile =
    "// Paris\r\n"
    "ADD|APT|LFPO|LF-FRANCE|PARIS|ORLY|N 48~43.400|E 002~22.750|291\r\n"
    "\r\n"
    "ADD|APT|LFPO|LF-FRANCE|PARIS|ORLY|N 48~43.400|E 002~22.750\r\n"
    "add|rwy|lfpo|lf|11975x148|08-26|hard|ft lts|0\n"
    "DEL|APT|LFXX|LF\n"
    "ADD|RTE|R1|X\n"
    "ADD|RWY|LFXX|LF|1000|09|hard|no lts|0";

TEST_F(BatchUpdateRun, DetailedListing) {
    // The comment line and the blank line produce no listing line. The lowercase runway line is
    // still done, and the airport line lacking its last field is refused with ERR-FC.
    EXPECT_EQ(Run(kFile, true), 9);
    const std::vector<std::string> expected = {
        "    (DONE) ADD|APT|LFPO|LF-FRANCE|PARIS|ORLY|N 48~43.400|E 002~22.750|291",
        "  *ERR-FC* ADD|APT|LFPO|LF-FRANCE|PARIS|ORLY|N 48~43.400|E 002~22.750",
        "    (DONE) add|rwy|lfpo|lf|11975x148|08-26|hard|ft lts|0",
        "     (ABS) DEL|APT|LFXX|LF",
        "  *ERR-F2* ADD|RTE|R1|X",
        "     (ABS) ADD|RWY|LFXX|LF|1000|09|hard|no lts|0",
        "",
        "Database Update Complete",
        "3 lines done, 3 rejected",
        "",
    };
    EXPECT_EQ(Lines(), expected);
    // Only one runway record is stored after the run.
    EXPECT_EQ(All<RwyRecord>().size(), 1u);
}

TEST_F(BatchUpdateRun, NormalListingShowsProgressAndErrors) {
    // A line already in the document stays first, and the run appends below it.
    doc_.AddLine("from the batch update file 'x'");
    Run(kFile, false);
    // In the normal listing, done lines are not shown and each shown line is followed by a blank
    // one.
    const std::vector<std::string> expected = {
        "from the batch update file 'x'",
        "  *ERR-FC* ADD|APT|LFPO|LF-FRANCE|PARIS|ORLY|N 48~43.400|E 002~22.750",
        "",
        "  *ERR-F2* ADD|RTE|R1|X",
        "",
        "     (ABS) ADD|RWY|LFXX|LF|1000|09|hard|no lts|0",
        "",
        "",
        "Database Update Complete",
        "3 lines done, 3 rejected",
        "",
    };
    EXPECT_EQ(Lines(), expected);
}

// A line refused for what an image cannot hold lists the reason below it, in both modes.
TEST_F(BatchUpdateRun, ARefusalWithAReasonListsItBelowTheLine) {
    // The first line's 121.00 lies outside the range the reason gives, so it is refused; the
    // second line, at 115.00, is done.
    const std::string file =
        "ADD|VOR|PAR|LF-FRANCE|PARIS|PARIS VOR|N 48~43.400|E 002~22.750|121.00|VORDME\r\n"
        "ADD|VOR|PAR|LF-FRANCE|PARIS|PARIS VOR|N 48~43.400|E 002~22.750|115.00|VORDME\r\n";
    const char* const refused = " *ERR-FRQ* ADD|VOR|PAR|LF-FRANCE|PARIS|PARIS VOR|N 48~43.400|E 002~22.750|121.00|VORDME";
    const char* const reason = "           an image holds VOR frequencies of 108.00 to 120.75 MHz";
    Run(file, true);
    const std::vector<std::string> detailed = Lines();
    ASSERT_GE(detailed.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(detailed.begin(), detailed.begin() + 3),
              (std::vector<std::string>{refused, reason,
                                        "    (DONE) ADD|VOR|PAR|LF-FRANCE|PARIS|PARIS VOR|N 48~43.400|E 002~22.750|"
                                        "115.00|VORDME"}));
    // The second run appends to the same document, so its listing starts at index detailed.size().
    Run(file, false);
    const std::vector<std::string> normal = Lines();
    ASSERT_GE(normal.size(), detailed.size() + 4);
    EXPECT_EQ(std::vector<std::string>(normal.begin() + detailed.size(), normal.begin() + detailed.size() + 4),
              (std::vector<std::string>{refused, reason, "", "Processing line 2"}));
    ASSERT_EQ(All<VorRecord>().size(), 1u);
    // 115.00 is stored as 11500, and the second run adds no further record.
    EXPECT_EQ(All<VorRecord>()[0].vfreq, 11500);
}

TEST_F(BatchUpdateRun, SerialNumbersContinueFromTheDatabase) {
    ASSERT_EQ(Apply("ADD|USR|A|N 1~0.0|E 1~0.0|A"), kBatchDone);
    ASSERT_EQ(Apply("ADD|USR|B|N 1~0.0|E 1~0.0|B"), kBatchDone);
    // The third user, added by the run, gets serial 2 after the two already stored by Apply.
    Run("ADD|USR|C|N 1~0.0|E 1~0.0|C\nADD|FRQ|X|Y|ATIS|1", false);
    auto usrs = All<UsrRecord>();
    ASSERT_EQ(usrs.size(), 3u);
    EXPECT_EQ(usrs[2].usno, 2);
    EXPECT_EQ(context_.nextSerial[kFileRestr], 1);
    EXPECT_GT(usrs[2].utime, 1000000000);  // seconds since the end of 1989, now
}

TEST_F(BatchUpdateRun, ALineLongerThanTheBufferIsOneBadLine) {
    // 159 characters still make a line; one more makes the whole line a bad one, and no piece of
    // it runs on its own: neither the tail of a long line nor that of a long comment.
    const std::string full = "ADD|USR|FULL|N 1~0.0|E 1~0.0|" + std::string(130, 'X');
    // 29 characters of fields plus 130 X make exactly 159.
    ASSERT_EQ(full.size(), 159u);
    const std::string tail = "ADD|USR|TAIL|N 2~0.0|E 2~0.0|T";
    // 29 plus 131 makes 160 characters before the tail, one over the limit.
    const std::string longLine = "ADD|USR|LONG|N 1~0.0|E 1~0.0|" + std::string(131, 'X') + tail;
    // 3 plus 156 makes 159, so the tail again starts past the limit.
    const std::string longComment = "// " + std::string(156, '-') + tail;
    // The long line ends with CR LF and both long comments end with LF alone, so both endings
    // close a line.
    Run(full + "\r\n" + longLine + "\r\n" + longComment + "\n" + longComment + "\n"
            "ADD|USR|LAST|N 3~0.0|E 3~0.0|L",
        true);
    const std::vector<std::string> lines = Lines();
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0].substr(0, 11), "    (DONE) ");
    // The listed text is cut so that tag and text fill 159 characters: 11 for the tag and 148 of
    // the line.
    EXPECT_EQ(lines[1], "  *ERR-FC* " + longLine.substr(0, 159 - 11));
    EXPECT_EQ(lines[2].substr(0, 14), "  *ERR-FC* // ");
    EXPECT_EQ(lines[3], lines[2]);
    EXPECT_EQ(lines[4], "    (DONE) ADD|USR|LAST|N 3~0.0|E 3~0.0|L");
    // Nine lines in all: five listed, a blank, the completion line, the counts and a final blank.
    EXPECT_EQ(lines[7], "2 lines done, 3 rejected");
    std::vector<std::string> idents;
    for (const UsrRecord& u : All<UsrRecord>()) idents.emplace_back(u.uident, strnlen(u.uident, sizeof u.uident));
    // Neither tail became a record; only FULL and LAST are stored.
    EXPECT_EQ(idents, (std::vector<std::string>{"FULL", "LAST"}));
}

TEST_F(BatchUpdateRun, BinaryFilesAreReadLineByLine) {
    // A fixed seed keeps the noise the same from run to run.
    std::mt19937 random(7);
    std::string noise;
    for (int i = 0; i < 20000; ++i) noise += static_cast<char>(random() & 0xFF);
    // The input ends with long runs of NUL and of one letter, then a record line with bytes
    // outside ASCII.
    noise += std::string(500, '\0') + std::string(400, 'A') + "ADD|APT|\xff\xfe|\x01";
    const auto before = Snapshot();
    Run(noise, true);
    auto lines = Lines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[lines.size() - 3], "Database Update Complete");
    EXPECT_EQ(lines[lines.size() - 2], "0 lines done, " + std::to_string(context_.batchRejected) + " rejected");
    EXPECT_GT(context_.batchRejected, 0u);
    // Every line before the closing four is a refused piece of input, cut to 159 characters.
    for (size_t i = 0; i + 4 < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        EXPECT_LE(lines[i].size(), 159u);
        EXPECT_TRUE(lines[i].find("*ERR-") != std::string::npos);
    }
    // No piece of the noise changed the database.
    EXPECT_TRUE(Snapshot() == before);
}

TEST_F(BatchUpdateRun, InstalledAsTheModelsDriver) {
    GenModel model;
    // Installing puts the driver into the model's table under the batch update mode.
    InstallBatchUpdate(model);
    ASSERT_TRUE(model.drivers[kModeBatchUpdate]);
    source_ = "ADD|USR|A|N 1~0.0|E 1~0.0|A\n";
    context_.doc = &doc_;
    context_.settings = &settings_;
    context_.batch = std::make_unique<LineReader>(LineReader::FromBuffer(source_.data(), source_.size()));
    // The first call handles the one line and asks for another step; the second ends the run and
    // releases the reader.
    EXPECT_FALSE(model.drivers[kModeBatchUpdate](context_));
    EXPECT_TRUE(model.drivers[kModeBatchUpdate](context_));
    EXPECT_FALSE(context_.batch);
    EXPECT_EQ(All<UsrRecord>().size(), 1u);
}

}  // namespace
}  // namespace batchtest
