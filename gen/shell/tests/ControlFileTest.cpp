// Control files and the command line that names them.
#include <gtest/gtest.h>

#include "gen/testsupport/ShellTestSupport.h"
#include "gen/shell/CommandLine.h"
#include "gen/shell/ControlFile.h"

namespace shelltest {
namespace {

// Each test gets its own application from SetUp. Read hands its lines to the parser through c.ctl,
// so each test drives the same path a user's -F switch takes.
class ControlFile : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        MakeApp();
    }
    // Parses a command line from the defaults.
    void Parse(std::vector<std::string> args) {
        // Resetting the run first makes the counts and go states checked afterwards come from this
        // parse alone.
        App().Control() = ControlRun();
        App().SetArgs(std::move(args));
        ParseCommandLine(App());
    }
    // Reads a control file of these lines (CR LF ends).
    const ControlRun& Read(const std::vector<std::string>& lines, std::vector<std::string> before = {}) {
        std::string text;
        // Every line gets a CR LF end, the last one too; the test of first and last lines writes
        // bare LF ends by hand instead.
        for (const auto& l : lines) text += l + "\r\n";
        WriteFile("c.ctl", text);
        // -F goes after the given switches because switches placed after it come too late, as
        // FirstAndLastLineSwitchesCountBeforeTheFile shows.
        before.insert(before.end(), {"-F", "c.ctl"});
        Parse(before);
        // Every Read returns the same application run, so a reference from an earlier Read shows
        // the later file's result.
        return App().Control();
    }
};

// Three GO= lines make three sections, and the trailing Mode=CompileSUA, with no GO= after it, is
// dropped. GO=1 with SaveAs= gives kGoSaveAs, GO=0 gives kGoConfirm, and GO=7 without SaveAs=
// gives kGoUnattended. The run's goState and index 0 come from the first section.
TEST_F(ControlFile, SectionsTakeTheirKeywordsAndEndWithGo) {
    const ControlRun& run = Read({
        "Line=1",
        "Mode=CreateImage",
        "Section=VOR",
        "Filename=out\\europe.img",
        "Title=EUROPE",
        "Append=1",
        "Listing=1",
        "BriefAPTs=0",
        "OptimiseCNT=1",
        "MaxBase=9500",
        "LimitSW=N400000 W0100000",
        "LimitNE=N600000 E0200000",
        "FilterCO=LF",
        "FilterNAM=PARIS",
        "FilterICAO=LFP",
        "FilterSW=N480000 E0020000",
        "FilterNE=N490000 E0030000",
        "Message=Europe first",
        "SaveAs=out/europe.txt",
        "GO=1",
        "Line=2",
        "Mode=List",
        "GO=0",
        "Mode=BatchUpdate",
        "GO=7",
        "Mode=CompileSUA",
    });
    ASSERT_EQ(run.count, 3);
    EXPECT_EQ(run.index, 0);
    EXPECT_EQ(run.goState, kGoSaveAs);
    const ControlSection& s = run.sections[0];
    EXPECT_EQ(s.mode, kModeCreateImage);
    // Section=VOR is stored as 6; Section=INT, in a later test, as 4.
    EXPECT_EQ(s.section, 6);
    // The backslash of the written path comes back as a slash.
    EXPECT_EQ(s.fileName, "out/europe.img");
    EXPECT_EQ(s.title, "EUROPE");
    EXPECT_EQ(s.append, 1);
    EXPECT_EQ(s.listing, 1);
    EXPECT_EQ(s.briefApts, 0);
    EXPECT_EQ(s.optimiseCountries, 1);
    // MaxBase= stays text, not a number.
    EXPECT_EQ(s.maxBase, "9500");
    EXPECT_EQ(s.limitNE, "N600000 E0200000");
    EXPECT_EQ(s.filterICAO, "LFP");
    EXPECT_EQ(s.message, "Europe first");
    EXPECT_EQ(s.saveAs, "out/europe.txt");
    EXPECT_EQ(s.goState, kGoSaveAs);
    // The next section keeps the choices and filters, not the outcome.
    const ControlSection& t = run.sections[1];
    EXPECT_EQ(t.mode, kModeList);
    EXPECT_EQ(t.section, 6);
    EXPECT_EQ(t.fileName, "out/europe.img");
    EXPECT_EQ(t.title, "EUROPE");
    EXPECT_EQ(t.maxBase, "9500");
    EXPECT_EQ(t.limitSW, "N400000 W0100000");
    EXPECT_EQ(t.briefApts, 0);
    EXPECT_EQ(t.filterCO, "LF");
    EXPECT_EQ(t.filterNAM, "PARIS");
    EXPECT_EQ(t.filterSW, "N480000 E0020000");
    EXPECT_EQ(t.filterNE, "N490000 E0030000");
    // SaveAs, message, append, listing and optimiseCountries were set in section 0 and read empty
    // or 0 here. Section 0's briefApts was already 0, so this check cannot tell whether it carries
    // over.
    EXPECT_EQ(t.saveAs, "");
    EXPECT_EQ(t.message, "");
    EXPECT_EQ(t.append, 0);
    EXPECT_EQ(t.listing, 0);
    EXPECT_EQ(t.optimiseCountries, 0);
    EXPECT_EQ(t.goState, kGoConfirm);
    // GO=7 without SaveAs= lands on the same unattended state as GO=1 without it.
    EXPECT_EQ(run.sections[2].goState, kGoUnattended);
    EXPECT_TRUE(Messages().empty());
}

// The Filename= and Mode= lines after the last GO= are dropped without a message, because one
// section did end with GO=.
TEST_F(ControlFile, ASectionWithoutGoDoesNotRun) {
    const ControlRun& run = Read({"Mode=BatchUpdate", "Filename=a.txt", "GO=1", "Filename=b.txt", "Mode=List"});
    EXPECT_EQ(run.count, 1);
    EXPECT_EQ(run.goState, kGoUnattended);
    EXPECT_TRUE(Messages().empty());
    // A file in which no section ends with GO= runs nothing: it is refused, not taken as done.
    const ControlRun& none = Read({"Mode=BatchUpdate", "Filename=a.txt"});
    EXPECT_EQ(none.count, 0);
    EXPECT_EQ(none.goState, kGoNone);
    // A refused file sets the usage exit code, not the fatal one.
    EXPECT_EQ(App().ExitCode(), kExitUsage);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"No section of Control File c.ctl ends with GO=",
                                                    "Control File c.ctl refused: nothing was run"}));
}

TEST_F(ControlFile, WrongWordsRefuseTheWholeFileBeforeAnySectionRuns) {
    // A misspelt mode would keep the mode of the section before it: an image written over the
    // file the second section meant to list.
    const ControlRun& run = Read({"Mode=CreateImage", "Filename=new.img", "GO=1", "Mode=Lst", "Filename=keep.img",
                                  "Mode=batchupdate", "Section=Apt", "mode=List", "Colour=red", "no keyword here", "",
                                  "Sectoin=INT", "GO=1"});
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Unknown Control File Mode=Lst (c.ctl line 4)",
                                                    "Unknown Control File Mode=batchupdate (c.ctl line 6)",
                                                    "Unknown Control File Section=Apt (c.ctl line 7)",
                                                    "Unknown Control File Keyword mode= (c.ctl line 8)",
                                                    "Unknown Control File Keyword Colour= (c.ctl line 9)",
                                                    "Unknown Control File Keyword Sectoin= (c.ctl line 12)",
                                                    "Control File c.ctl refused: nothing was run"}));
    // The first section ended with GO=1 before any error, yet nothing runs: the check covers the
    // whole file.
    EXPECT_EQ(run.count, 0);
    EXPECT_EQ(run.goState, kGoNone);
    EXPECT_EQ(App().ExitCode(), kExitUsage);
    // The same file without its wrong words runs both sections.
    const ControlRun& fixed = Read({"Mode=CreateImage", "Filename=new.img", "GO=1", "Mode=List", "Filename=keep.img",
                                    "no keyword here", "", "Section=INT", "GO=1"});
    EXPECT_EQ(fixed.count, 2);
    EXPECT_EQ(fixed.sections[1].mode, kModeList);
    EXPECT_EQ(fixed.sections[1].section, 4);
}

// A comment starts only where the line's first slash is followed by a second one. The blank before
// "//" is trimmed with it, so the title is WEEKLY.
TEST_F(ControlFile, CommentsFollowTheLinesFirstSlash) {
    const ControlRun& run = Read({"// a whole-line comment", "Title=WEEKLY // the title", "Filename=data/x.txt // note",
                                  "Message=a\tb\t ", "GO=1 // go"});
    const ControlSection& s = run.sections[0];
    EXPECT_EQ(s.title, "WEEKLY");
    // A path's single slash comes first: the later "//" is not a comment.
    EXPECT_EQ(s.fileName, "data/x.txt // note");
    // Trailing tabs and blanks are trimmed; the tab inside the value stays.
    EXPECT_EQ(s.message, "a\tb");
    EXPECT_EQ(s.goState, kGoUnattended);
}

TEST_F(ControlFile, FirstAndLastLineSwitchesCountBeforeTheFile) {
    const std::vector<std::string> lines = {"Line=1", "Title=ONE", "GO=1", "Line=5", "Title=FIVE", "GO=1",
                                            "Line=9", "Title=NINE", "GO=1"};
    // -S5 is given joined here and as a separate token ("-S", "4") below.
    const ControlRun& a = Read(lines, {"-S5"});
    ASSERT_EQ(a.count, 2);
    EXPECT_EQ(a.sections[0].title, "FIVE");  // reading starts after the Line=5 line
    // No Line=4 exists, yet reading starts at Line=5, the next one above 4. -E8 stops the reading
    // at Line=9, leaving only FIVE.
    Read(lines, {"-S", "4", "-E8"});
    EXPECT_EQ(App().Control().count, 1);
    EXPECT_EQ(App().Control().sections[0].title, "FIVE");
    // After -F the switches come too late: the whole file is read.
    App().Control() = ControlRun();
    // Bare LF line ends are read as well as CR LF.
    WriteFile("c.ctl", "Line=1\nTitle=ONE\nGO=1\nLine=5\nTitle=FIVE\nGO=1\n");
    App().SetArgs({"-F", "c.ctl", "-S5", "-E2"});
    ParseCommandLine(App());
    EXPECT_EQ(App().Control().count, 2);
    EXPECT_EQ(App().Control().sections[0].title, "ONE");
    // A first line that is never reached reads nothing.
    EXPECT_EQ(Read(lines, {"-S99"}).count, 0);
}

// Exactly 64 sections are accepted without a message.
TEST_F(ControlFile, SixtyFourSectionsAtMost) {
    std::vector<std::string> lines;
    for (int i = 0; i < 64; ++i) lines.insert(lines.end(), {"Title=T" + std::to_string(i), "GO=1"});
    EXPECT_EQ(Read(lines).count, 64);
    EXPECT_TRUE(Messages().empty());
    // Any line after the 64th section ends the run, one without '=' too.
    for (const char* extra : {"Title=ONE TOO MANY", "", "// the end", "label"}) {
        SCOPED_TRACE(extra);
        std::vector<std::string> more = lines;
        more.push_back(extra);
        // Messages from earlier rounds stay, so the check counts from the size before this read.
        const size_t before = Messages().size();
        // Ending the program surfaces here as ExitCalled with its status. Reaching ADD_FAILURE
        // means Read returned normally.
        try {
            Read(more);
            ADD_FAILURE() << "the program goes on";
        } catch (const ExitCalled& e) {
            EXPECT_EQ(e.status, kExitFatal);
        }
        EXPECT_EQ(Messages().size(), before + 1);
        EXPECT_EQ(Messages().back(), "Too many Control File Sections");
    }
}

// fileNameMode records the mode in force where Filename= was given. Section 2 names out.img while
// CreateImage is carried over, and section 3, under Mode=List, keeps both the name and that mode.
TEST_F(ControlFile, FileNamesRememberTheModeOfTheSectionThatNamedThem) {
    const ControlRun& run = Read({"Mode=BatchUpdate", "Filename=in.txt", "GO=1",
                                  "Mode=CreateImage", "GO=1",
                                  "Filename=out.img", "GO=1",
                                  "Mode=List", "GO=1"});
    ASSERT_EQ(run.count, 4);
    EXPECT_EQ(run.sections[0].fileNameMode, kModeBatchUpdate);
    EXPECT_EQ(run.sections[1].fileName, "in.txt");  // carried over, named by the batch section
    EXPECT_EQ(run.sections[1].fileNameMode, kModeBatchUpdate);
    EXPECT_EQ(run.sections[2].fileNameMode, kModeCreateImage);
    EXPECT_EQ(run.sections[3].fileName, "out.img");
    EXPECT_EQ(run.sections[3].fileNameMode, kModeCreateImage);
}

// The lines are longer than 200 characters. The 209-character Filename= is taken whole, which
// shows lines are read in one piece.
TEST_F(ControlFile, LongLinesAreJoinedAndNeverTakenInPieces) {
    const std::string path = "data/" + std::string(200, 'p') + ".txt";
    const ControlRun& run = Read({"Filename=" + path, "Title=" + std::string(200, 't'), "GO=" + std::string(170, '1'),
                                  "SaveAs=" + std::string(256, 's')});
    EXPECT_EQ(run.sections[0].fileName, path);
    // An over-long Title= is dropped, not cut, so the default title stays.
    EXPECT_EQ(run.sections[0].title, "CUSTOMISED DB");
    // The over-long GO= counts as an error, so the file is refused and no section runs.
    EXPECT_EQ(run.count, 0);
    // A value over its limit is named as such, with the limit.
    EXPECT_EQ(Messages(),
              (std::vector<std::string>{
                  "Control File value too long: Title= takes at most 159 characters, this one has 200 (c.ctl line 2)",
                  "Control File value too long: GO= takes at most 159 characters, this one has 170 (c.ctl line 3)",
                  "Control File value too long: SaveAs= takes at most 255 characters, this one has 256 (c.ctl line 4)",
                  "Control File c.ctl refused: nothing was run"}));
}

TEST_F(ControlFile, NamesOfTheFile) {
    WriteFile("my ctl.txt", "GO=1\n");
    // The quotes around the name are stripped, so a name with a blank opens.
    Parse({"-F", "\"my ctl.txt\""});
    EXPECT_EQ(App().Control().count, 1);
    Parse({"-F", "none.ctl"});
    EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot open Control File none.ctl: No such file or directory"});
    EXPECT_EQ(App().Control().goState, kGoNone);
    // A file without line ends, NUL bytes and binary noise: no section, no crash.
    WriteFile("noise.ctl", std::string("GO=\0\xff\x01Mode=", 11) + std::string(5000, '\x7f'));
    Parse({"-F", "noise.ctl"});
    EXPECT_EQ(App().Control().count, 1);
}

TEST_F(ControlFile, CommandLineSwitches) {
    Parse({"-T", "CUSTOM"});
    // The title can follow -T as its own token or after a colon.
    EXPECT_EQ(App().Settings().defaultTitle, "CUSTOM .");
    Parse({"-T:MY TITLE "});
    EXPECT_EQ(App().Settings().defaultTitle, "MY TITLE .");
    // "-d 8" takes the following token as its level, and -d2 adds to it, giving 10; a bare -x
    // gives 1.
    Parse({"-d", "8", "-x", "-d2"});
    EXPECT_EQ(App().Settings().debugLevel, 10u);
    EXPECT_EQ(App().Settings().extraDebugLevel, 1u);
    // Only the exact -NOTRAINING sets the switch; -c keeps L, which is already within two
    // characters.
    Parse({"-NOTRAININGX", "-Nothing", "-NOTRAINING", "-c", "L"});
    EXPECT_EQ(App().Settings().trainingSwitch, 1);
    EXPECT_EQ(App().Settings().countryFilter, "L");
}

// ApplyControlSection copies the section's mode, file name and listing into the dialog. It cuts
// FilterCO= to two characters (LFX to LF), remembers the file name under its mode, and writes the
// message between blank lines plus a note on SaveAs=. True means the dialogs are skipped.
TEST_F(ControlFile, ApplyFillsTheSetupFromTheRunningSection) {
    const ControlRun& run = Read({"Mode=BatchUpdate", "Filename=b.txt", "Listing=1", "OptimiseCNT=1", "FilterCO=LFX",
                                  "Message=Weekly update", "SaveAs=b.lst", "GO=1"});
    ASSERT_EQ(run.goState, kGoSaveAs);
    CGenSetupDlg dialog(App());
    size_t before = Doc().Lines().size();
    EXPECT_TRUE(ApplyControlSection(App(), dialog));
    EXPECT_EQ(dialog.mode, kModeBatchUpdate);
    EXPECT_EQ(dialog.fileName, "b.txt");
    EXPECT_EQ(dialog.listing, 1);
    EXPECT_EQ(App().Settings().countryFilter, "LF");
    EXPECT_TRUE(App().Settings().optimiseCountries);
    EXPECT_EQ(RememberedSetup().fileNames[kModeBatchUpdate], "b.txt");
    EXPECT_EQ(LinesFrom(before), (std::vector<std::string>{
                                     "", "Weekly update", "",
                                     "Save As is not available: the listing will not be saved as \"b.lst\""}));
    // GO=0: the dialogs are shown.
    Read({"Mode=List", "GO=0"});
    // A confirm section returns false, so the setup dialogs run.
    EXPECT_FALSE(ApplyControlSection(App(), dialog));
    // A filter rectangle that does not parse: the section is shown in the setup.
    Read({"Mode=List", "FilterSW=N999999 E0000000", "FilterNE=N100000 E0100000", "GO=1"});
    // Even after an operation is noted as done, the refused section leads ExitInstance to report
    // not done.
    App().NoteOperationDone();
    EXPECT_FALSE(ApplyControlSection(App(), dialog));
    EXPECT_EQ(App().Control().goState, kGoNone);
    // The control-file run ends there: the program's status says so.
    EXPECT_EQ(App().ExitInstance(), kExitNotDone);
}

}  // namespace
}  // namespace shelltest
