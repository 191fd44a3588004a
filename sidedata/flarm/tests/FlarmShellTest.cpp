// Gindral's shell: command line, listing document, menu commands and their dialogs, headless.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/HeadlessUi.h"
#include "platform/Printing.h"
#include "sidedata/flarm/CflarmApp.h"
#include "sidedata/flarm/CflarmDoc.h"
#include "sidedata/flarm/CflarmView.h"
#include "sidedata/flarm/tests/FlarmTestSupport.h"

using namespace flarmtest;

namespace {

// Builds one scripted reply for the headless UI: match names the dialog or question text it
// answers, values fill its named fields, press is the button pushed, and the fourth member is left
// at 0.
platform::ScriptedAnswer Answer(std::string match, std::vector<std::pair<std::string, std::string>> values,
                                std::string press) {
    return platform::ScriptedAnswer{std::move(match), std::move(values), std::move(press), 0};
}

// Each test gets a fresh CflarmApp driven through a HeadlessUi inside its own scratch folder, so
// dialogs are answered from queued replies and files land in that folder.
class FlarmShellTest : public ScratchFolder {
protected:
    void SetUp() override {
        ScratchFolder::SetUp();
        ::setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    }
    void TearDown() override {
        // The application is destroyed before the scratch folder is torn down, so it no longer
        // holds anything inside it.
        app_.reset();
        ScratchFolder::TearDown();
    }
    // A started application; false when start-up ended it (exit code in App().ExitCode()).
    bool Start(std::vector<std::string> args = {}) {
        // Each call replaces any earlier application; the closing test relies on this to begin
        // every table case from an empty memory.
        app_ = std::make_unique<CflarmApp>();
        auto ui = std::make_unique<platform::HeadlessUi>();
        ui->SetStreams(nullptr, nullptr);
        // ui_ is non-owning: ownership moves into the application on the next line, so the pointer
        // stays valid only while app_ lives.
        ui_ = ui.get();
        app_->SetUi(std::move(ui));
        app_->SetArgs(std::move(args));
        return app_->InitInstance();
    }
    CflarmApp& App() { return *app_; }
    // Dereferences the cast without a check, so Start must have succeeded and the active view must
    // be a CflarmView.
    CflarmView& View() { return *dynamic_cast<CflarmView*>(app_->ActiveView()); }
    CflarmDoc& Doc() { return *View().GetDoc(); }
    // Keeps only message-box texts, in the order shown, so a test can compare the exact warning
    // sequence or look for one question.
    std::vector<std::string> Messages() const {
        std::vector<std::string> texts;
        for (const auto& i : ui_->Interactions()) {
            if (i.kind == platform::Interaction::Kind::MessageBox) texts.push_back(i.text);
        }
        return texts;
    }
    // Asks the application's command routing whether a command would be enabled, as a menu update
    // would.
    bool Enabled(unsigned id) {
        platform::CommandState s;
        s.id = id;
        app_->RouteQuery(s);
        return s.enabled;
    }
    std::unique_ptr<CflarmApp> app_;
    platform::HeadlessUi* ui_ = nullptr;
};

}  // namespace

// --convert takes every following plain argument as an input until the next switch, and --to takes
// a KIND and then the output path.
TEST(FlarmCommandLine, SwitchesAndTheirMistakes) {
    FlarmOptions o;
    std::string error;
    ASSERT_TRUE(ParseFlarmCommandLine({"-d", "-d3", "--convert", "a", "b", "--to", "naviter", "c", "--version",
                                       "003c4d", "--force"},
                                      o, error));
    // The debug tokens add up: -d counts 1 and -d3 counts 3, giving 4.
    EXPECT_EQ(o.debugLevel, 4);
    EXPECT_EQ(o.inputs, (std::vector<std::string>{"a", "b"}));
    // naviter is the fourth kind in the list bfn, flx, winpilot, naviter, dbtext, and it maps to
    // 4.
    EXPECT_EQ(o.saveType, 4);
    EXPECT_EQ(o.output, "c");
    EXPECT_EQ(o.version, "003c4d");
    EXPECT_TRUE(o.force);
    const struct {
        std::vector<std::string> args;
        const char* error;
    } wrong[] = {
        {{"--bogus"}, "unknown switch '--bogus'"},
        {{"-x"}, "unknown switch '-x'"},
        {{"stray"}, "unexpected argument 'stray'"},
        {{"--convert", "a", "--to", "zip", "b"}, "unknown KIND for --to: zip (bfn, flx, winpilot, naviter or dbtext)"},
        {{"--convert", "a"}, "--convert needs --to KIND OUT"},
        {{"--list"}, "switch '--list' needs IN"},
        {{"--force"}, "--to, --version HEX6 and --force go with --convert"},
    };
    // Each wrong case parses into fresh options, and the error text must match exactly.
    for (const auto& w : wrong) {
        FlarmOptions other;
        EXPECT_FALSE(ParseFlarmCommandLine(w.args, other, error));
        EXPECT_EQ(error, w.error);
    }
    // --version with no HEX6 after it asks for the version to be shown rather than set.
    FlarmOptions version;
    ASSERT_TRUE(ParseFlarmCommandLine({"--version"}, version, error));
    EXPECT_TRUE(version.showVersion);
}

TEST_F(FlarmShellTest, UnknownSwitchEndsStartUpWithStatusTwo) {
    // An unknown switch makes InitInstance return false, leaving the usage exit code.
    EXPECT_FALSE(Start({"--bogus"}));
    EXPECT_EQ(App().ExitCode(), kGindralExitUsage);
}

TEST_F(FlarmShellTest, DebugTokensAddUpAndFileDebugToggles) {
    ASSERT_TRUE(Start({"-d", "-d3"}));
    EXPECT_EQ(App().DebugLevel(), 4);
    // Toggling from 4 goes to 0, and toggling again gives 3, not the earlier 4.
    App().RouteCommand(kCmdDebug);
    EXPECT_EQ(App().DebugLevel(), 0);
    App().RouteCommand(kCmdDebug);
    EXPECT_EQ(App().DebugLevel(), 3);
}

TEST_F(FlarmShellTest, ListingShows2000LinesAndSavesThemAll) {
    ASSERT_TRUE(Start());
    // The document keeps 2000 lines: the first 1999 as added, then kMaxDisplayableText in place of
    // everything after them.
    for (int i = 0; i < 2500; ++i) Doc().AddLine("line " + std::to_string(i));
    EXPECT_EQ(Doc().GetLineCount(), 2000);
    EXPECT_EQ(Doc().GetLine(1998), "line 1998");
    EXPECT_EQ(Doc().GetLine(1999), kMaxDisplayableText);
    ui_->AddAnswer(Answer("Save As", {{"File name", Path("listing")}}, "Save"));
    // Saving writes all 2500 lines, not just the 2000 shown, with CRLF endings and ".txt" added to
    // the bare name.
    App().RouteCommand(platform::kCmdFileSaveAs);
    std::string saved = ReadBytes(Path("listing.txt"));
    EXPECT_EQ(std::count(saved.begin(), saved.end(), '\n'), 2500);
    EXPECT_EQ(saved.substr(saved.size() - 11), "line 2499\r\n");
}

TEST_F(FlarmShellTest, SetVersionNumberRefusesUntilSixHexDigits) {
    ASSERT_TRUE(Start());
    // Queued replies are used in order: the first two are refused with one message each, and the
    // dialog comes back until the third passes.
    ui_->AddAnswer(Answer("Set Version Number", {{"#1000", "12345"}}, "OK"));
    ui_->AddAnswer(Answer("Set Version Number", {{"#1000", "12345g"}}, "OK"));
    ui_->AddAnswer(Answer("Set Version Number", {{"#1000", "003c4d"}}, "OK"));
    App().RouteCommand(kCmdSetVersionNumber);
    EXPECT_EQ(View().Memory().version, "003c4d");
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Please use 6 hex digits",
                                                    "Please use only digits 0-9 and letters a-f"}));
    // No reply is left in the queue, so the dialog ends cancelled and the stored version stays.
    App().RouteCommand(kCmdSetVersionNumber);  // cancelled: kept
    EXPECT_EQ(View().Memory().version, "003c4d");
}

TEST_F(FlarmShellTest, OpenFilterListAndSaveThroughTheMenus) {
    ASSERT_TRUE(Start());
    std::string sample = SampleDir() + "/data.fln";
    // Save Memory As is disabled while memory holds no records.
    EXPECT_FALSE(Enabled(kCmdSaveMemoryAs));
    // The ID filter is set before opening, so only a record matching 00000f is merged, leaving one
    // record.
    ui_->AddAnswer(Answer("Set ID Filter", {{"#1001", "00000f"}}, "OK"));
    App().RouteCommand(kCmdIdFilter);
    ui_->AddAnswer(Answer("Select Data File", {{"File name", sample}}, "Open"));
    App().RouteCommand(platform::kCmdFileOpen);
    EXPECT_EQ(View().Memory().Records().size(), 1u);
    EXPECT_TRUE(Enabled(kCmdSaveMemoryAs));
    EXPECT_TRUE(Enabled(kCmdClearMemory));

    ui_->AddAnswer(Answer("Select Data File", {{"File name", sample}}, "Open"));
    // File>List only lists the file; the record count stays at one.
    App().RouteCommand(kCmdFileList);
    EXPECT_EQ(Doc().Lines().front(), "This file is hex fln format");
    EXPECT_EQ(View().Memory().Records().size(), 1u);

    WriteBytes(Path("old.flx"), "old");
    // old.flx already exists, so each save brings up an overwrite question: No leaves the old
    // bytes, and Yes replaces them.
    ui_->AddAnswer(Answer("Save Merged Data", {{"File name", Path("old.flx")}, {"Files of type", "FlarmView [*.flx]"}}, "Save"));
    ui_->AddAnswer(Answer("Are you sure you want to overwrite", {}, "No"));
    App().RouteCommand(kCmdSaveMemoryAs);
    EXPECT_EQ(ReadBytes(Path("old.flx")), "old");
    ui_->AddAnswer(Answer("Save Merged Data", {{"File name", Path("old.flx")}, {"Files of type", "FlarmView [*.flx]"}}, "Save"));
    ui_->AddAnswer(Answer("Are you sure you want to overwrite", {}, "Yes"));
    App().RouteCommand(kCmdSaveMemoryAs);
    // The length-taking constructor is needed because the expected flx bytes contain NULs, which
    // would end a plain literal early.
    EXPECT_EQ(ReadBytes(Path("old.flx")), std::string("00000F\0X27\0\0\0\0", 14));

    App().RouteCommand(kCmdClearMemory);
    EXPECT_FALSE(View().Memory().HasRecords());
}

TEST_F(FlarmShellTest, ClosingAsksBeforeUnsavedMergedRecordsAreDropped) {
    const std::string sample = SampleDir() + "/data.fln";
    // What was done before File>Exit, the answers to the question, whether it was asked and
    // whether the program ended.
    const struct {
        const char* what;
        int opens;       // times File>Open merged the sample
        bool save;       // ... and Save Memory As wrote it
        bool list;       // File>List only listed it
        std::vector<platform::ScriptedAnswer> answers;
        bool asked;
        bool quits;
    } cases[] = {
        {"nothing read", 0, false, false, {}, false, true},
        {"listed only", 0, false, true, {}, false, true},
        {"one file read: still in its file", 1, false, false, {}, false, true},
        {"saved", 2, true, false, {}, false, true},
        {"No drops them", 2, false, false, {Answer(kUnsavedRecordsQuestion, {}, "No")}, true, true},
        {"Cancel stays", 2, false, false, {Answer(kUnsavedRecordsQuestion, {}, "Cancel")}, true, false},
        {"Yes saves, then closes", 2, false, false,
         {Answer(kUnsavedRecordsQuestion, {}, "Yes"),
          Answer("Save Merged Data", {{"File name", Path("kept")}, {"Files of type", "DB Text [*.txt]"}}, "Save")},
         true, true},
        {"Yes, save cancelled: stays", 2, false, false,
         {Answer(kUnsavedRecordsQuestion, {}, "Yes"), Answer("Save Merged Data", {}, "Cancel")}, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Start());
        // A list case runs File>List exactly once and ignores opens; otherwise File>Open runs
        // opens times, and only two opens leave merged records that no single file holds.
        for (int n = 0; n < (c.list ? 1 : c.opens); ++n) {
            ui_->AddAnswer(Answer("Select Data File", {{"File name", sample}}, "Open"));
            App().RouteCommand(c.list ? kCmdFileList : platform::kCmdFileOpen);
        }
        if (c.save) {
            ui_->AddAnswer(Answer("Save Merged Data", {{"File name", Path("saved")}, {"Files of type", "DB Text [*.txt]"}}, "Save"));
            App().RouteCommand(kCmdSaveMemoryAs);
        }
        for (const auto& a : c.answers) ui_->AddAnswer(a);
        App().RouteCommand(platform::kCmdAppExit);
        const auto messages = Messages();
        // Whether the question was asked is read from the message-box texts, not from the replies
        // that were used.
        const bool asked = std::find(messages.begin(), messages.end(), kUnsavedRecordsQuestion) != messages.end();
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(App().QuitRequested(), c.quits);
    }
}

TEST_F(FlarmShellTest, PrintedLinesWiderThanThePageAreWhole) {
    ASSERT_TRUE(Start());
    std::string wide;
    // Builds a 200-character line cycling through A to Z, wider than the printed page.
    for (int i = 0; i < 200; ++i) wide += static_cast<char>('A' + i % 26);
    Doc().AddLine(wide);
    Doc().AddLine("next");
    ASSERT_TRUE(platform::PrintView(View(), true));
    const auto& pages = ui_->PrintedJobs().back().pages;
    ASSERT_EQ(pages.size(), 1u);
    std::vector<std::string> lines = pages[0].Lines();
    // Four rows are expected: the header, the wide line over two rows, and "next".
    ASSERT_EQ(lines.size(), 4u);
    // The header, then the line over two rows (the second indented) and the next.
    std::string joined;
    // Rows 1 to size-2 are joined, and continuation rows drop their four-character indent, so the
    // result must equal the original line.
    for (size_t i = 1; i + 1 < lines.size(); ++i) joined += i == 1 ? lines[i] : lines[i].substr(4);
    EXPECT_EQ(joined, wide);
    EXPECT_EQ(lines.back(), "next");
    // No text record may extend right of 4800.
    for (const auto& record : pages[0].records) EXPECT_LE(record.rect.right, 4800) << record.text;
}

TEST_F(FlarmShellTest, PrintingPutsTheHeaderOnEveryPage) {
    ASSERT_TRUE(Start());
    for (int i = 0; i < 300; ++i) Doc().AddLine("line " + std::to_string(i));
    // The queued OK answers the Print dialog that this print run shows.
    ui_->AddAnswer(Answer("Print", {}, "OK"));
    ASSERT_TRUE(platform::PrintView(View(), false));
    ASSERT_FALSE(ui_->PrintedJobs().empty());
    const auto& pages = ui_->PrintedJobs().back().pages;
    int perPage = View().LinesPerPage();
    // Ceiling division: with 60 lines per page, (300+59)/60 gives 5 pages.
    EXPECT_EQ(static_cast<int>(pages.size()), (300 + perPage - 1) / perPage);
    for (const auto& page : pages) {
        ASSERT_FALSE(page.records.empty());
        EXPECT_EQ(page.records.front().text, "Gindral");
        EXPECT_EQ(page.records.front().font.weight, platform::kWeightBold);
        // Every record on every page must sit above 6600, so no line runs off the bottom.
        for (const auto& record : page.records) EXPECT_LT(record.y, 6600);
    }
}
