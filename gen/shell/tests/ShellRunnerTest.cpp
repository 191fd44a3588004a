/*
 * Tests for the shell application's idle-turn runner. They cover starting an operation from the
 * start-pending state, stepping its driver in time slices, building a listing into the document's
 * index and view, and ending an operation by itself, by a step or by STOP/RESET. They also cover
 * refusing a start while the database folder is held or badly marked, and running control sections
 * unattended to the end. The ShellRunner fixture adds Go and RunUntilIdle on top of ShellTest.
 * Each test shapes a model from TestModel with driver lambdas before MakeApp builds the app, then
 * reads back the messages, dialogs and document lines the app produced.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "gen/testsupport/ShellTestSupport.h"
#include "gen/shell/CGenDBOpen.h"
#include "platform/FileSystem.h"

#include <fcntl.h>

namespace shelltest {
namespace {

// Fixture that drives the app's state machine by hand through OnIdle, as the framework's message
// loop would.
class ShellRunner : public ShellTest {
protected:
    // Runs idle turns until the application is idle again (at most `limit`).
    void RunUntilIdle(int limit = 100000) {
        // The count starts at 1 because StartWaitsForTheNextIdleTurn shows that a count of 0 only
        // does the layer's own idle work and runs no step. The limit stops the loop if the state
        // never returns to idle.
        long count = 1;
        while (App().State() != kStateIdle && limit-- > 0) App().OnIdle(count++);
    }
    // Starts an operation as GO does and runs it until the first idle turn after the start.
    void Go(int mode, const std::string& file, int section = 0) {
        // Only the view's mode, file name and section are set here, so each test must have written
        // any input file before calling Go.
        CGenView& v = View();
        v.mode = mode;
        v.fileName = file;
        v.section = section;
        // Start-pending followed by one idle turn is the start path the tests rely on. After it
        // the state is kStateStep or kStateListing, or kStateIdle if the start was refused.
        App().SetState(kStateStartPending);
        App().OnIdle(1);
    }
};

// A listing iterator giving `count` handles 0, 1, 2, ...
ListingIterator Handles(int count) {
    // The mutable counter lives in the lambda, so each call returns the next handle and then -1
    // once `count` have been given. For example, Handles(3) yields 0, 1, 2, -1, -1 and so on, and
    // -1 ends the listing.
    return [count, next = 0](OperationContext&) mutable -> int32_t { return next < count ? next++ : -1; };
}

// Traced for 2042 handles: the index keeps all 2042, the view holds handles 0 to 2040 as its first
// 2041 lines and then the limit line, giving 2042 lines. With 5000 handles the view still stops at
// 2042 lines. With 0 handles the index holds the single kListingNoItems entry and the view shows
// one line.
TEST_F(ShellRunner, ListingFillsTheIndexAndEndsWithItsMarkers) {
    // The index holds every handle; the view shows at most 2041 of them and then the limit line.
    struct Case {
        int handles;
        size_t entries;
        int32_t last;
        int shown;
        const char* lastText;
    } cases[] = {
        {0, 1, kListingNoItems, 1, "No Matching Items"},
        {3, 3, 2, 3, "APT 2"},
        {2041, 2041, 2040, 2041, "APT 2040"},
        {2042, 2042, 2041, 2042, "Maximum listable lines - use filters to see later entries"},
        {5000, 5000, 4999, 2042, "Maximum listable lines - use filters to see later entries"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handles);
        GenModel model = TestModel();
        model.nextListingItem = Handles(c.handles);
        // The prefix depends on the context's kind, so an "APT " line also proves that section 3
        // was turned into the kListApts kind checked below.
        model.listSection = [](OperationContext& ctx, int32_t handle, std::string& out) {
            out = (ctx.kind == kListApts ? "APT " : "?? ") + std::to_string(handle);
        };
        MakeApp(model);
        // A 512-byte empty image is enough for the start to open the file, because the listing
        // items come from the model, not from the file.
        WriteFile("test.img", std::string(512, '\0'));
        Go(kModeList, "test.img", 3);
        EXPECT_EQ(App().State(), kStateListing);
        EXPECT_TRUE(View().running);
        EXPECT_EQ(Doc().ShownKind(), 0);  // stored lines while the listing is built
        RunUntilIdle();
        CGenDoc& doc = Doc();
        EXPECT_EQ(doc.ShownKind(), kListApts);
        ASSERT_EQ(doc.ListingIndex().size(), c.entries);
        EXPECT_EQ(doc.ListingIndex().back(), c.last);
        EXPECT_EQ(doc.GetLineCount(), c.shown);
        EXPECT_EQ(doc.GetLine(doc.GetLineCount() - 1), c.lastText);
        // Past the limit, the 2041st line, at index 2040, still holds the last handle shown before
        // the limit line.
        if (c.shown > 2041) EXPECT_EQ(doc.GetLine(2040), "APT 2040");
        // Every listed line beyond the view's.
        EXPECT_EQ(doc.ListedLineCount(), static_cast<int>(c.entries));
        // The full listing keeps the last handle, even where the view was cut at the limit.
        if (c.handles > 0) EXPECT_EQ(doc.ListedLine(doc.ListedLineCount() - 1), "APT " + std::to_string(c.handles - 1));
        // A listing that ended by itself stays marked running; STOP/RESET lists "Listing Completed".
        EXPECT_TRUE(View().running);
        // STOP/RESET is what clears running here, and it also restores the stored-lines view
        // (ShownKind 0).
        App().RouteCommand(kCmdStopReset);
        EXPECT_FALSE(View().running);
        EXPECT_EQ(doc.ShownKind(), 0);
        EXPECT_EQ(doc.Lines().back(), "Listing Completed");
        // Dropping the app lets the next case build a fresh one from its own model.
        app_.reset();
    }
}

// An idle turn runs step calls for a slice of time: many calls, yet the turn ends while an
// operation goes on; an operation that ends in a turn gets no call after its last.
TEST_F(ShellRunner, AnIdleTurnRunsStepCallsForASliceOfTime) {
    GenModel model = TestModel();
    int calls = 0;
    int last = 0;  // the call that finishes, 0 for never
    // A turn that does not end by itself ends the operation here, which the state then shows:
    // far more calls than any machine makes in a slice.
    constexpr int kRunaway = 5000000;
    // The driver reports finished only on call number `last`, or at kRunaway as a guard. While
    // `last` is 0 the first turn can end only when its time slice runs out.
    model.drivers[kModeCreateImage] = [&](OperationContext& ctx) {
        ++calls;
        ctx.ReplaceLastLine("Writing image " + std::to_string(calls));
        return calls == last || calls == kRunaway;
    };
    MakeApp(model);
    Go(kModeCreateImage, "new.img");
    ASSERT_EQ(App().State(), kStateStep);
    // A single turn must make several calls yet return before kRunaway, so the turn's length comes
    // from time, not from the driver finishing.
    App().OnIdle(1);
    EXPECT_LT(calls, kRunaway) << "the turn went on until the operation ended";
    EXPECT_GT(calls, 1);
    EXPECT_EQ(App().State(), kStateStep);
    // Each step replaces the last line instead of adding one, so the document shows only the
    // latest count.
    EXPECT_EQ(Doc().Lines().back(), "Writing image " + std::to_string(calls));

    // Setting `last` three calls ahead lets the next turn reach the finishing call well inside its
    // slice. The checks then show that no call follows the one that returned true.
    last = calls + 3;
    App().OnIdle(2);
    EXPECT_EQ(calls, last);
    EXPECT_EQ(App().State(), kStateIdle);
    // Once idle, further turns do not call the driver.
    App().OnIdle(3);
    EXPECT_EQ(calls, last);
}

// MakeApp without a model has no driver for batch update, so the first step ends the operation.
// With nothing left undone, ExitInstance reports success.
TEST_F(ShellRunner, AnOperationWithoutADriverEndsAtOnce) {
    MakeApp();
    WriteFile("batch.txt", "ADD|USR|X\r\n");
    Go(kModeBatchUpdate, "batch.txt");
    EXPECT_EQ(App().State(), kStateStep);
    EXPECT_EQ(App().Context().kind, kModeBatchUpdate);
    App().OnIdle(2);
    EXPECT_EQ(App().State(), kStateIdle);
    EXPECT_FALSE(View().running);
    EXPECT_FALSE(App().OperationNotDone());
    EXPECT_EQ(App().ExitInstance(), kExitOk);
}

TEST_F(ShellRunner, StopResetEndsARunningOperationAndDeletesTheUnfinishedImage) {
    GenModel model = TestModel();
    int calls = 0;
    model.drivers[kModeCreateImage] = [&calls](OperationContext& ctx) {
        ++calls;
        ctx.ReplaceLastLine("Writing image " + std::to_string(calls));
        // Because the driver never returns true, only STOP/RESET can end this operation.
        return false;  // never finishes
    };
    MakeApp(model);
    Go(kModeCreateImage, "new.img");
    ASSERT_EQ(App().State(), kStateStep);
    // The image is written under a temporary name until it is complete.
    ASSERT_GE(App().Context().imageFd, 0);
    EXPECT_FALSE(std::filesystem::exists("new.img"));
    // Calling OperationStep directly bypasses the time slice, so the call count is exactly 20.
    for (int i = 1; i <= 20; ++i) App().OperationStep(Doc());
    EXPECT_EQ(calls, 20);
    EXPECT_EQ(Doc().Lines().back(), "Writing image 20");
    // While an operation runs, the setup command's query reports it disabled.
    platform::CommandState state;
    state.id = kCmdSetup;
    App().RouteQuery(state);
    EXPECT_FALSE(state.enabled);
    ASSERT_TRUE(App().RouteCommand(kCmdStopReset));
    EXPECT_EQ(App().State(), kStateIdle);
    EXPECT_FALSE(View().running);
    // The abort writes two lines, and the loop below checks that no file of any name containing
    // new.img is left behind, temporary or final.
    EXPECT_EQ(LinesFrom(Doc().Lines().size() - 2),
              (std::vector<std::string>{"Operation Aborted", "new.img deleted"}));
    EXPECT_FALSE(std::filesystem::exists("new.img"));
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        EXPECT_EQ(entry.path().filename().string().find("new.img"), std::string::npos) << entry.path();
    }
    // After the abort, idle turns no longer reach the driver, and the unfinished operation makes
    // the exit status kExitNotDone.
    App().OnIdle(21);
    EXPECT_EQ(calls, 20);
    EXPECT_EQ(App().ExitInstance(), kExitNotDone);
}

TEST_F(ShellRunner, AStepThatStopsTheOperationEndsItWithoutSuccess) {
    GenModel model = TestModel();
    CGenApp* appPtr = nullptr;
    // appPtr is captured by reference and only set once MakeApp returns. That happens before any
    // step, so the driver always sees the app.
    model.drivers[kModeCompileSua] = [&appPtr](OperationContext&) {
        appPtr->GenView()->StopOperation("Too many SUAs");
        return true;
    };
    int stops = 0;
    // onStop counts only stops reported for the SUA compile mode, which shows that the stop
    // carries the operation's mode.
    model.onStop = [&stops](OperationContext&, int mode) { stops += mode == kModeCompileSua; };
    appPtr = &MakeApp(model);
    WriteFile("sua.txt", "x");
    Go(kModeCompileSua, "sua.txt");
    App().OnIdle(2);
    EXPECT_EQ(App().State(), kStateIdle);
    // The step returned true, but the earlier StopOperation call wins: its text ends the document
    // and the exit status is kExitNotDone.
    EXPECT_EQ(Doc().Lines().back(), "Too many SUAs");
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(App().ExitInstance(), kExitNotDone);
}

TEST_F(ShellRunner, StartWaitsForTheNextIdleTurn) {
    MakeApp();
    App().SetState(kStateStartPending);
    View().mode = kModeCreateIsam;
    View().fileName = "missing.img";
    EXPECT_FALSE(View().running);
    // The layer's own idle work comes first: count 0 asks for another turn without a step.
    EXPECT_TRUE(App().OnIdle(0));
    EXPECT_EQ(App().State(), kStateStartPending);
    // The start happens only on a turn with a nonzero count. It sets running and moves to
    // kStateStep even though missing.img does not exist, because Create ISAM is not refused at
    // this point in the test.
    App().OnIdle(1);
    EXPECT_TRUE(View().running);
    EXPECT_EQ(App().State(), kStateStep);
}

TEST_F(ShellRunner, DatabaseHeldElsewhereStopsTheStartAndLeavesSetupEnabled) {
    MakeApp();
    // Another program holds a record file.
    std::string path = App().GetDbFolder() + "/apts.dta";
    WriteFile(path, std::string(1024, '\0'));
    // Opening with DenyReadWrite sharing makes the app's own open of the record file fail during
    // Go.
    int fd = platform::OpenFile(path, O_RDWR, platform::Share::DenyReadWrite);
    ASSERT_GE(fd, 0);
    WriteFile("batch.txt", "x");
    Go(kModeBatchUpdate, "batch.txt");
    // The handle can be closed right after Go because the check happens inside Go's single idle
    // turn.
    EXPECT_EQ(platform::CloseFile(fd), 0);
    // The system's text, and the folder.
    EXPECT_EQ(Messages(), std::vector<std::string>{"Sorry, Database in Use: " + App().GetDbFolder()});
    EXPECT_EQ(App().State(), kStateIdle);
    EXPECT_FALSE(View().running);
    // A refused start leaves no opener behind and re-enables setup, so the user can choose again.
    EXPECT_EQ(App().DbOpen(), nullptr);
    platform::CommandState state;
    state.id = kCmdSetup;
    App().RouteQuery(state);
    EXPECT_TRUE(state.enabled);
    EXPECT_EQ(App().ExitInstance(), kExitNotDone);
}

TEST_F(ShellRunner, WrongVersionMarkStopsTheStart) {
    MakeApp();
    // A record file filled with 'x' bytes lacks the version mark, so the start is refused with the
    // file's full path.
    WriteFile(App().GetDbFolder() + "/ints.dta", std::string(1024, 'x'));
    WriteFile("batch.txt", "x");
    Go(kModeBatchUpdate, "batch.txt");
    // The system's text, and the file without the mark; a refusal, no success.
    EXPECT_EQ(Messages(),
              std::vector<std::string>{"Sorry, your ISAM db version is incorrect: " + App().GetDbFolder() + "/ints.dta"});
    EXPECT_EQ(App().State(), kStateIdle);
    EXPECT_EQ(App().ExitInstance(), kExitNotDone);
}

TEST_F(ShellRunner, CreateIsamDoesNotOpenTheDatabaseAndTheOthersOpenItOnce) {
    MakeApp();
    WriteFile("image.img", std::string(64, '\0'));
    Go(kModeCreateIsam, "image.img");
    // Create ISAM builds the database rather than reading it, so no opener is made even after the
    // start turn.
    EXPECT_EQ(App().DbOpen(), nullptr);
    RunUntilIdle();
    WriteFile("batch.txt", "x");
    Go(kModeBatchUpdate, "batch.txt");
    CGenDBOpen* first = App().DbOpen();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Status(), 0);
    EXPECT_NE(first->File(kFileUsr), nullptr);
    RunUntilIdle();
    // A second start keeps the same opener without checking the folder again, even while a
    // file is now held elsewhere.
    int fd = platform::OpenFile(App().GetDbFolder() + "/apts.dta", O_RDWR, platform::Share::DenyReadWrite);
    Go(kModeBatchUpdate, "batch.txt");
    if (fd >= 0) { EXPECT_EQ(platform::CloseFile(fd), 0); }
    EXPECT_EQ(App().DbOpen(), first);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(ShellRunner, UnattendedControlRunGoesThroughEverySectionAndKeepsTheLastImage) {
    GenModel model = TestModel();
    std::vector<std::string> saved;
    // Records each save name, with "+" appended when the save appends. The expected list therefore
    // shows a single non-appending save of out.txt from the kGoSaveAs section.
    model.saveAs = [&saved](OperationContext&, const std::string& name, bool append) {
        saved.push_back(name + (append ? "+" : ""));
        return true;
    };
    MakeApp(model);
    WriteFile("batch.txt", "x");
    ControlRun& run = App().Control();
    run.sections[0].mode = kModeBatchUpdate;
    run.sections[0].fileName = "batch.txt";
    run.sections[0].goState = kGoSaveAs;
    run.sections[0].saveAs = "out.txt";
    run.sections[0].message = "First section";
    run.sections[1].mode = kModeCreateImage;
    run.sections[1].fileName = "final.img";
    run.sections[1].goState = kGoUnattended;
    run.count = 2;
    run.index = 0;
    // The run's go state is seeded from section 0, as the run starts from that section.
    run.goState = run.sections[0].goState;
    App().Run();
    // An unattended run finishes without showing a single dialog, ends with the completion banner
    // between blank lines, and resets count and goState.
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_EQ(saved, std::vector<std::string>{"out.txt"});
    auto lines = Doc().Lines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()),
              (std::vector<std::string>{"", "**** Control File Completed ****", ""}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "First section"), lines.end());
    EXPECT_TRUE(std::filesystem::exists("final.img"));
    EXPECT_EQ(App().Control().count, 0);
    EXPECT_EQ(App().Control().goState, kGoNone);
    EXPECT_EQ(App().ExitInstance(), kExitOk);
}

TEST_F(ShellRunner, ARefusedOrUnreadableUnattendedSectionEndsTheRun) {
    // A folder named like a text file and a file with no permissions give the two open failures
    // listed below.
    std::filesystem::create_directory("folder.txt");
    WriteFile("locked.txt", "ADD|APT|KSEA|K|\r\n");
    std::filesystem::permissions("locked.txt", std::filesystem::perms::none);
    // When the process can still read a file with no permissions, as root can, the locked case
    // cannot fail and is skipped.
    const bool rootReads = ::access("locked.txt", R_OK) == 0;
    struct Case {
        const char* file;
        const char* message;
        int status;
    } cases[] = {
        {"", "You must choose a batch file to use", kExitNotDone},
        {"missing.txt", "Cannot open missing.txt: No such file or directory", kExitFatal},
        {"folder.txt", "Cannot open folder.txt: Is a directory", kExitFatal},
        {"locked.txt", "Cannot open locked.txt: Permission denied", kExitFatal},
    };
    for (const Case& c : cases) {
        if (rootReads && std::string(c.file) == "locked.txt") continue;
        SCOPED_TRACE(c.file);
        MakeApp();
        ControlRun& run = App().Control();
        run.sections[0].mode = kModeBatchUpdate;
        run.sections[0].fileName = c.file;
        run.sections[0].goState = kGoUnattended;
        run.count = 1;
        run.goState = kGoUnattended;
        App().Run();
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        // The setup dialog is shown (and, with no answer, cancelled): the run went interactive.
        EXPECT_EQ(Dialogs(), std::vector<std::string>{"Select Required Operation"});
        EXPECT_EQ(App().Control().goState, kGoNone);
        EXPECT_EQ(App().ExitInstance(), c.status);
        EXPECT_FALSE(Echoed("Database Update Complete"));
    }
}

TEST_F(ShellRunner, OpenImageSourceEmptiesDuffSuasAndListsProgAtDebugLevel) {
    MakeApp();
    // A debug level of 1 is what makes the open list the "Prog=" and "File=" lines checked below.
    App().Settings().debugLevel = 1;
    WriteFile("duff_suas.txt", "old outline\r\n");
    WriteFile("test.img", std::string(64, '\0'));
    size_t before = Doc().Lines().size();
    EXPECT_TRUE(App().OpenImageSource("test.img", Doc(), kListApts));
    auto lines = LinesFrom(before);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].rfind("Prog=", 0), 0u);
    EXPECT_EQ(lines[1], "File=test.img");
    // Opening an image source truncates duff_suas.txt to zero bytes.
    EXPECT_EQ(std::filesystem::file_size("duff_suas.txt"), 0u);
    // The same name again keeps the file open and lists nothing more.
    EXPECT_TRUE(App().OpenImageSource("test.img", Doc(), kListApts));
    EXPECT_EQ(Doc().Lines().size(), before + 2);
}

TEST_F(ShellRunner, ImageFileThatCannotBeCreatedIsFatal) {
    MakeApp();
    try {
        // Failing to create the target surfaces here as an ExitCalled exception carrying the fatal
        // status, after the message is shown.
        App().OpenImageTarget("no/such/folder/x.img", Doc());
        FAIL() << "no exit";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.status, kExitFatal);
    }
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "*** Failed to open/create image file no/such/folder/x.img: No such file or directory ***"});
    try {
        App().OpenBatchSource("missing.txt", Doc());
        FAIL() << "no exit";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.status, kExitFatal);
    }
    EXPECT_EQ(Messages().back(), "*** Cannot open stream for batch file ***");
}

TEST_F(ShellRunner, OperationTitleIsPaddedAndListingModesSwap) {
    MakeApp();
    App().SetOperationTitle("EUROPE", true);
    // The title gets three leading spaces and is padded to 20 characters in all: 3 + 6 for EUROPE
    // + 11 spaces. The second argument, true, also turns listing on.
    EXPECT_EQ(App().Settings().operationTitle, "   EUROPE           ");
    EXPECT_TRUE(App().Settings().listing);
    App().SetOperationTitle("A TITLE LONGER THAN TWENTY", false);
    // A title longer than the width is kept whole, with no cut and no padding.
    EXPECT_EQ(App().Settings().operationTitle, "   A TITLE LONGER THAN TWENTY");
    int rn = 1;
    uint32_t dl = 16, xl = 3;
    // Each value is exchanged with the matching setting. The settings take 1, 16 and 3, and the
    // old zero settings come back in rn and dl.
    App().SwapListingModes(rn, dl, xl);
    EXPECT_EQ(App().Settings().recordNumbers, 1);
    EXPECT_EQ(App().Settings().debugLevel, 16u);
    EXPECT_EQ(App().Settings().extraDebugLevel, 3u);
    EXPECT_EQ(rn, 0);
    EXPECT_EQ(dl, 0u);
}

}  // namespace
}  // namespace shelltest
