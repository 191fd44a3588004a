/*
 * Tests of the setup path that chooses and confirms an operation before it starts. RunSetup is
 * driven either by scripted dialog answers or by an unattended control section, and the tests
 * check the refusal texts for empty, unopenable, overlong and protected names, the naming rules
 * for images, and the confirmation lines written for each mode. The standalone helpers that setup
 * relies on are also tested: filter rectangle parsing and formatting, the limit-box test with
 * wrapping longitudes, the filters text and the part-number pattern check. Answers are queued by
 * dialog caption, and a dialog with no queued answer is cancelled. RememberedSetup outlives the
 * app, so looped cases reset it along with the app.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "gen/testsupport/ShellTestSupport.h"
#include "common/Bits.h"
#include "gen/shell/CGenFrame.h"
#include "gen/shell/RunSetup.h"
#include "common/PartNumber.h"

namespace shelltest {
namespace {

using Values = std::vector<std::pair<std::string, std::string>>;

// Fixture that adds answer scripting for the setup dialog and a way to run one control section
// unattended.
class ShellSetup : public ShellTest {
protected:
    // Queues an OK answer for the setup dialog with the mode and file name first, followed by any
    // extra field values the test supplies.
    void Setup(const std::string& mode, const std::string& file, Values more = {}) {
        Values values{{"Mode", mode}, {"Filename", file}};
        values.insert(values.end(), more.begin(), more.end());
        AddAnswer("Select Required Operation", values, "OK");
    }
    // The lines RunSetup adds.
    std::vector<std::string> RunSetupLines() {
        // Works by counting document lines before and after RunSetup, so it returns only what this
        // run added.
        size_t before = Doc().Lines().size();
        View().RunSetup();
        return LinesFrom(before);
    }
    // Runs the unattended control section through RunSetup.
    void RunSection(const ControlSection& section) {
        // Fills slot 0 and makes it the only and current section. Copying the section's go state
        // makes RunSetup take the unattended path without showing dialogs when that state is
        // kGoUnattended.
        ControlRun& run = App().Control();
        run.sections[0] = section;
        run.count = 1;
        run.index = 0;
        run.goState = section.goState;
        View().RunSetup();
    }
};

// 256 characters is one more than the 255 the refusal text allows.
const std::string kLongName(256, 'n');
// The three lines RunSetup writes before every set of confirmation lines.
const std::vector<std::string> kHeading{"", " ************* Brondel 5.4.10 *************", ""};

TEST_F(ShellSetup, RefusalsShowTheirTextAndStartNothing) {
    struct Case {
        const char* mode;
        const char* file;
        const char* message;
    } cases[] = {
        {"Create Image File from ISAM Database", "", "You must choose a name for the image file"},
        {"Create ISAM Database from Image File", "", "You must choose an image file to supply the data"},
        {"Create ISAM Database from Image File", "none.img", "Cannot open none.img: No such file or directory"},
        {"List Selected Image File Section", "", "You must choose an image file to supply the data"},
        {"List Selected Image File Section", "none.img", "Cannot open none.img: No such file or directory"},
        {"Perform a Batch Update of ISAM DB", "", "You must choose a batch file to use"},
        {"Perform a Batch Update of ISAM DB", "b.txt", "Cannot open b.txt: No such file or directory"},
        {"Compile SUA Text", "", "You must choose a text file to use"},
        {"Compile FSS/TCC Text", "t.txt", "Cannot open t.txt: No such file or directory"},
        {"Compile APR Text", "", "You must choose a text file to use"},
        {"Perform a Batch Update of ISAM DB", kLongName.c_str(), "The file name is longer than 255 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " '" + c.file + "'");
        MakeApp();
        Setup(c.mode, c.file);
        View().RunSetup();
        // A refused choice shows exactly one message, reopens the setup dialog, which is cancelled
        // for lack of a second answer, and leaves the app idle with the operation not done.
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        // The setup dialog came back (and, unanswered, was cancelled).
        EXPECT_EQ(Dialogs(), (std::vector<std::string>{"Select Required Operation", "Select Required Operation"}));
        EXPECT_EQ(App().State(), kStateIdle);
        EXPECT_TRUE(App().OperationNotDone());
        app_.reset();
        // Clears the remembered choice so one case's mode and file name cannot carry into the
        // next.
        RememberedSetup() = SetupChoice{};
    }
}

TEST_F(ShellSetup, UnattendedRefusalsOfNamesAndModes) {
    GenModel model = TestModel();
    // With no compile modes, the model makes the SUA section refused as unavailable.
    model.compileModes.clear();  // a generator without compilers
    MakeApp(model);
    ControlSection awp;
    awp.mode = kModeCreateImage;
    awp.fileName = "units.awp";
    awp.goState = kGoUnattended;
    RunSection(awp);
    ControlSection sua;
    sua.mode = kModeCompileSua;
    sua.fileName = "sua.txt";
    sua.goState = kGoUnattended;
    WriteFile("sua.txt", "x");
    RunSection(sua);
    // Both refusals come from unattended sections and add only their message. Afterwards the run's
    // go state is kGoNone and nothing is pending.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Sorry, you cannot create a .awp file with Orvanta",
                                                     "This function not yet available"}));
    EXPECT_EQ(App().Control().goState, kGoNone);
    EXPECT_EQ(App().State(), kStateIdle);
}

TEST_F(ShellSetup, CreateImageNamesGetImgAppendedOnOk) {
    struct Case {
        const char* typed;
        const char* kept;
    } cases[] = {{"out", "out.img"}, {"out.img", "out.img"}, {"0.dat", "0.dat"}, {"my0.dat", "my0.dat"},
                 {"x.awp", "x.awp.img"}, {"", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        MakeApp();
        Setup("Create Image File from ISAM Database", c.typed);
        View().RunSetup();
        const SetupChoice& r = RememberedSetup();
        EXPECT_EQ(r.mode, kModeCreateImage);
        EXPECT_EQ(r.fileNames[kModeCreateImage], c.kept);
        // A Create Image name is remembered for Create ISAM and List too.
        EXPECT_EQ(r.fileNames[kModeCreateIsam], c.kept);
        EXPECT_EQ(r.fileNames[kModeList], c.kept);
        app_.reset();
        RememberedSetup() = SetupChoice{};
    }
}

TEST_F(ShellSetup, ListAndCreateIsamOpenTheImgOfAwpAndTawNames) {
    MakeApp();
    WriteFile("units.img", std::string(300, '\0'));
    // Both the .awp and the .taw name are redirected to the .img file of the same base name. The
    // .img name is the one remembered and handed to the view.
    for (const char* typed : {"units.awp", "units.taw"}) {
        SCOPED_TRACE(typed);
        Setup("List Selected Image File Section", typed, {{"Section", "VORs"}});
        AddAnswer("Confirm Operation Details", {}, "GO");
        auto lines = RunSetupLines();
        EXPECT_TRUE(Messages().empty());
        EXPECT_EQ(RememberedSetup().fileNames[kModeList], "units.img");
        EXPECT_EQ(RememberedSetup().fileNames[kModeCreateIsam], "units.img");
        EXPECT_EQ(View().fileName, "units.img");
        ASSERT_GE(lines.size(), 4u);
        // Index 3 is the first line after the three heading lines, and it names the section chosen
        // in the dialog.
        EXPECT_EQ(lines[3], "The 'VORs' section of file 'units.img' will be listed");
        EXPECT_EQ(App().State(), kStateStartPending);
        // Resetting the state lets the next loop pass start from idle.
        App().SetState(kStateIdle);
    }
}

TEST_F(ShellSetup, ANameWithAFolderBecomesTheCurrentDirectoryAndStaysValid) {
    MakeApp();
    std::filesystem::create_directory("images");
    WriteFile("images/in.img", std::string(300, '\0'));
    Setup("List Selected Image File Section", "images/in.img");
    AddAnswer("Confirm Operation Details", {}, "GO");
    View().RunSetup();
    EXPECT_TRUE(Messages().empty());
    // The file's folder becomes the current directory, so the view holds an absolute path that
    // still opens after that change.
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::path(Dir()) / "images");
    EXPECT_EQ(View().fileName, Dir() + "/images/in.img");
    EXPECT_EQ(App().State(), kStateStartPending);
}

TEST_F(ShellSetup, OverwriteIsAskedOnlyWhenAttended) {
    MakeApp();
    WriteFile("old.img", "data");
    Setup("Create Image File from ISAM Database", "old.img");
    // Answering No to the overwrite question ends the setup without a start. The question text is
    // also recorded as a message.
    AddAnswer("Are you SURE", {}, "No");
    View().RunSetup();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Are you SURE you want to overwrite old.img"});
    EXPECT_EQ(App().State(), kStateIdle);

    Setup("Create Image File from ISAM Database", "old.img");
    AddAnswer("Are you SURE", {}, "Yes");
    AddAnswer("Optional Filters for Image Creation", {}, "OK");
    AddAnswer("Confirm Operation Details", {}, "GO");
    View().RunSetup();
    EXPECT_EQ(App().State(), kStateStartPending);
    App().SetState(kStateIdle);

    // Unattended: an image of the family is replaced without a question.
    std::string image(300, '\0');
    // An image whose packed part number is accepted as one of the family is replaced in an
    // unattended run without a question, since no message is added.
    PackPartNumber(reinterpret_cast<uint8_t*>(&image[33]), MakePartNumberText("OLD", 677));
    WriteFile("old.img", image);
    size_t asked = Messages().size();
    ControlSection section;
    section.mode = kModeCreateImage;
    section.fileName = "old.img";
    section.goState = kGoUnattended;
    RunSection(section);
    EXPECT_EQ(Messages().size(), asked);
    EXPECT_EQ(App().State(), kStateStartPending);
}

TEST_F(ShellSetup, UnattendedCreateImageNeverWritesOverAnotherFileOrAnInput) {
    MakeApp();
    std::string quenmarImage(300, '\0');
    // A part number packed at a different offset makes other.img an image that is not of the
    // family, so it must survive the unattended runs below.
    PackPartNumber(reinterpret_cast<uint8_t*>(&quenmarImage[42]), MakePartNumberText("OLD", 19));
    WriteFile("batch.txt", "ADD|APT|KSEA|K|\r\n");
    WriteFile("other.img", quenmarImage);
    WriteFile("empty.img", "");
    const std::string notImage = " exists and is not an image of this unit family: it is not overwritten";
    struct Case {
        const char* file;
        int fileNameMode;  // the mode of the section that named the file
        std::string message;
    } cases[] = {
        {"batch.txt", kModeCreateImage, "batch.txt" + notImage},
        {"other.img", kModeCreateImage, "other.img" + notImage},
        {"empty.img", kModeCreateImage, "empty.img" + notImage},
        // A Filename= missing or misspelt in the section: the name of an earlier section's input.
        {"batch.txt", kModeBatchUpdate,
         "No Filename= for the image: batch.txt, the input of an earlier section, is not overwritten"},
        {"new.img", kModeList,
         "No Filename= for the image: new.img, the input of an earlier section, is not overwritten"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const size_t before = Messages().size();
        ControlSection section;
        section.mode = kModeCreateImage;
        section.fileName = c.file;
        section.fileNameMode = c.fileNameMode;
        section.goState = kGoUnattended;
        RunSection(section);
        ASSERT_EQ(Messages().size(), before + 1);
        EXPECT_EQ(Messages().back(), c.message);
        EXPECT_EQ(App().State(), kStateIdle);
        EXPECT_EQ(App().ExitInstance(), kExitNotDone);
    }
    // None of the refused runs touched the files, and new.img was never made.
    EXPECT_EQ(ReadFile("batch.txt"), "ADD|APT|KSEA|K|\r\n");
    EXPECT_EQ(ReadFile("other.img"), quenmarImage);
    EXPECT_FALSE(std::filesystem::exists("new.img"));
    // A new file named in its own section is made.
    ControlSection section;
    section.mode = kModeCreateImage;
    section.fileName = "new.img";
    section.fileNameMode = kModeCreateImage;
    section.goState = kGoUnattended;
    // The same new.img is accepted once its own Create Image section named it.
    RunSection(section);
    EXPECT_EQ(App().State(), kStateStartPending);
}

TEST_F(ShellSetup, ConfirmationLinesOfEveryMode) {
    MakeApp();
    WriteFile("in.img", std::string(300, '\0'));
    WriteFile("b.txt", "x");
    WriteFile("s.txt", "x");
    const Values rect{{"South West Limit", "N510000 W0010000"}, {"North East Limit", "N520000 E0010000"}};
    const std::string corners = " SW = N510000 W0010000, NE = N520000 E0010000";
    struct Case {
        const char* mode;
        const char* file;
        Values setup;
        const char* compileCaption;  // null: no compile dialog
        Values compile;
        std::vector<std::string> lines;
    } cases[] = {
        {"Create Image File from ISAM Database", "out", {}, "Optional Filters for Image Creation", rect,
         {"You have chosen to create a new Binary Image File", "'out.img' from the ISAM database.",
          "Using filters: " + corners + ", Brief APTs included",
          "The title page of the new image will read \"CUSTOMISED DB\""}},
        {"Create Image File from ISAM Database", "plain.img", {}, "Optional Filters for Image Creation", {},
         {"You have chosen to create a new Binary Image File", "'plain.img' from the ISAM database.",
          "The title page of the new image will read \"CUSTOMISED DB\""}},
        {"Create ISAM Database from Image File", "in.img", {}, nullptr, {},
         {"You have chosen to create a new ISAM Database", "from the binary image file 'in.img'"}},
        {"Perform a Batch Update of ISAM DB", "b.txt", {{"Listing", "1"}}, nullptr, {},
         {"You have chosen to update the ISAM Database", "from the batch update file 'b.txt'"}},
        {"List Selected Image File Section", "in.img", {{"Section", "Image Title"}}, nullptr, {},
         {"The 'Eprom Title' section of file 'in.img' will be listed"}},
        {"Compile SUA Text", "s.txt", {}, "Optional Filters for SUA Compilation",
         {{"Maximum Base", "18000"}, rect[0], rect[1]},
         {"You have chosen to create file \"NewSUA.dat\"", "Using filters: " + corners + ", MAXBASE = 18000",
          "from the text file 's.txt'"}},
        {"Compile FSS/TCC Text", "s.txt", {}, "Optional Filters for TCC Compilation", {},
         {"You have chosen to create file \"NewTcc.dat\"", "from the text file 's.txt'"}},
        {"Compile APR Text", "s.txt", {}, nullptr, {},
         {"You have chosen to update the ISAM approach files", "from the text file 's.txt'"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The filter settings are cleared for each case, so only rectangles and bases entered in
        // this case's dialog appear in its lines.
        App().Settings().limitRect.Clear();
        App().Settings().maxBase = 0;
        Setup(c.mode, c.file, c.setup);
        // Only some modes open a filters dialog, and its caption differs by mode. A null caption
        // means no answer is queued for it.
        if (c.compileCaption) AddAnswer(c.compileCaption, c.compile, "OK");
        AddAnswer("Confirm Operation Details", {}, "GO");
        auto lines = RunSetupLines();
        std::vector<std::string> expected = kHeading;
        expected.insert(expected.end(), c.lines.begin(), c.lines.end());
        expected.push_back("CLICK THE 'GO' BUTTON WHEN READY");
        expected.push_back("");
        EXPECT_EQ(lines, expected);
        EXPECT_TRUE(Messages().empty());
        // An answer left unused would mean a dialog expected by the case never opened.
        EXPECT_EQ(Ui().AnswersLeft(), 0u);
        EXPECT_EQ(App().State(), kStateStartPending);
        App().SetState(kStateIdle);
    }
    // The listing flag follows the last setup, and the Compile APR case set no Listing field.
    EXPECT_TRUE(View().listing == false);  // the last run was Compile APR without the box
}

TEST_F(ShellSetup, GoStartsTheOperationOnTheNextIdleTurn) {
    MakeApp();
    WriteFile("b.txt", "x");
    Setup("Perform a Batch Update of ISAM DB", "b.txt", {{"Listing", "1"}});
    AddAnswer("Confirm Operation Details", {}, "GO");
    // Run opens the setup from the start message; GO then leaves it start-pending, and the next
    // idle turn starts and, with no driver, ends the batch update.
    App().Run();  // the start message opens the setup; GO; the next idle turn starts
    EXPECT_TRUE(View().listing);
    // The Listing field of "1" sets the flag on both the view and the settings.
    EXPECT_TRUE(App().Settings().listing);
    EXPECT_EQ(App().Context().kind, kModeBatchUpdate);
    EXPECT_NE(App().DbOpen(), nullptr);
    EXPECT_EQ(App().State(), kStateIdle);  // no driver: ended at once
    EXPECT_EQ(App().ExitInstance(), kExitOk);
}

TEST_F(ShellSetup, CancelInTheConfirmationStartsNothing) {
    MakeApp();
    WriteFile("b.txt", "x");
    Setup("Perform a Batch Update of ISAM DB", "b.txt");
    AddAnswer("Confirm Operation Details", {}, "Cancel");
    View().RunSetup();
    EXPECT_EQ(App().State(), kStateIdle);
    // Cancel in the confirmation reopens the setup dialog, which has no answer left and is
    // cancelled.
    EXPECT_EQ(Dialogs().size(), 3u);  // setup, confirmation, setup again
}

TEST_F(ShellSetup, MaximumBaseMustBeAMultipleOf100) {
    MakeApp();
    WriteFile("s.txt", "x");
    Setup("Compile SUA Text", "s.txt");
    // 150 is refused with a message and the filters dialog comes back. The second answer of 0 is
    // accepted, so maxBase stays 0 and the start goes ahead.
    AddAnswer("Optional Filters", {{"Maximum Base", "150"}}, "OK");
    AddAnswer("Optional Filters", {{"Maximum Base", "0"}}, "OK");
    AddAnswer("Confirm Operation Details", {}, "GO");
    View().RunSetup();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Maximum Base must be a multiple of 100"});
    EXPECT_EQ(App().Settings().maxBase, 0);
    EXPECT_EQ(App().State(), kStateStartPending);
}

TEST_F(ShellSetup, TitleDialogAndItsResetOnEveryOpening) {
    MakeApp();
    // The Title button opens the title dialog before the setup continues. The second setup answer
    // has no values, so the mode and file name typed first still hold.
    AddAnswer("Select Required Operation", {{"Mode", "Create Image File from ISAM Database"}, {"Filename", "t"}},
              "Title");
    AddAnswer("Title Page", {{"Title", "EUROPE WINTER 2024 EDITION PLUS MORE"}}, "OK");
    AddAnswer("Select Required Operation", {}, "OK");
    AddAnswer("Optional Filters", {}, "OK");
    AddAnswer("Confirm Operation Details", {}, "Cancel");
    auto lines = RunSetupLines();
    // Cut to 31 characters.
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "The title page of the new image will read \"EUROPE WINTER 2024 EDITION PLUS\""),
              lines.end());
    // Opening the setup again brings back the default title, not the one typed before.
    Setup("Create Image File from ISAM Database", "t");
    AddAnswer("Optional Filters", {}, "OK");
    AddAnswer("Confirm Operation Details", {}, "Cancel");
    lines = RunSetupLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "The title page of the new image will read \"CUSTOMISED DB\""),
              lines.end());
}

TEST_F(ShellSetup, ControlRunConfirmationNamesTheLiveAirspaceFiles) {
    MakeApp();
    WriteFile("s.txt", "x");
    ControlSection section;
    section.mode = kModeCompileSua;
    section.fileName = "s.txt";
    // The maximum base comes as text in the section and shows as MAXBASE = 500 in the filters
    // line.
    section.maxBase = "500";
    section.goState = kGoUnattended;
    section.message = "Weekly airspace";
    size_t before = Doc().Lines().size();
    RunSection(section);
    auto lines = LinesFrom(before);
    // In a control run, the section's message comes first between blank lines. The file named is
    // SUA.dat, not the NewSUA.dat of an attended compile, and no GO prompt line is added.
    std::vector<std::string> expected{"", "Weekly airspace", ""};
    expected.insert(expected.end(), kHeading.begin(), kHeading.end());
    expected.insert(expected.end(), {"You have chosen to create file \"SUA.dat\"", "Using filters:   MAXBASE = 500",
                                     "from the text file 's.txt'", ""});
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(Dialogs().empty());
    EXPECT_EQ(App().State(), kStateStartPending);
}

// ---- Rectangles ----------------------------------------------------------------------------

TEST_F(ShellSetup, RectangleParseErrors) {
    MakeApp();
    struct Case {
        const char* sw;
        const char* ne;
        const char* message;  // null: accepted
    } cases[] = {
        {"N510000 W0010000", "N520000 E0010000", nullptr},
        {"", "", nullptr},
        {"N510000 W0010000", "", "You must enter both corners of your rectangle"},
        {"", "N520000 E0010000", "You must enter both corners of your rectangle"},
        {"N520000 W0010000", "N520000 E0010000", "The SW latitude must be South of the NW Latitude"},
        {"N530000 W0010000", "N520000 E0010000", "The SW latitude must be South of the NW Latitude"},
        {"X510000 W0010000", "N520000 E0010000", "Error in SW Co-ordinates"},
        {"N510000", "N520000 E0010000", "Error in SW Co-ordinates"},
        {"N510000 W0010000", "N52 E001", "Error in NE Co-ordinates"},
        {"N 51~30.5 W 1~20.25", "N 52~00.0 E 1~00.0", nullptr},
    };
    GenSettings& s = App().Settings();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sw) + " / " + c.ne);
        size_t shown = Messages().size();
        // The rectangle starts with all four values nonzero, so the SwSet check shows what the
        // parse did. With both texts empty the parse is accepted, and SwSet reports false
        // afterwards.
        GeoRect rect{1, 2, 3, 4};
        s.rectangleError = false;
        ParseFilterRectangle(rect, c.sw, c.ne, s);
        EXPECT_EQ(s.rectangleError, c.message != nullptr);
        if (c.message) {
            ASSERT_EQ(Messages().size(), shown + 1);
            EXPECT_EQ(Messages().back(), c.message);
        } else {
            EXPECT_EQ(Messages().size(), shown);
            // Accepted texts set the SW corner exactly when an SW text was given.
            EXPECT_EQ(rect.SwSet(), *c.sw != '\0');
        }
    }
    GeoRect rect;
    ParseFilterRectangle(rect, "N510000 W0010000", "N520000 E0010000", s);
    std::string sw = "old", ne = "old";
    // A set rectangle is written back into both texts in the compact degree form.
    FormatRectangleTexts(rect, sw, ne, s);
    EXPECT_EQ(sw, "N510000 W0010000");
    EXPECT_EQ(ne, "N520000 E0010000");
    GeoRect none;
    sw = ne = "kept";
    // An unset rectangle leaves both texts as they were.
    FormatRectangleTexts(none, sw, ne, s);
    EXPECT_EQ(sw, "kept");
    // At debug level 4 the formatted text starts with '[' instead of the plain form.
    s.debugLevel = 4;
    FormatRectangleTexts(rect, sw, ne, s);
    EXPECT_EQ(sw.front(), '[');
}

// Converts degrees into a 32-bit binary angle where 360 degrees is 2^32. For example, Deg(90) is
// 1073741824 and Deg(-10) is negative. Deg(180) gives 2^31, which wraps on conversion to int32 to
// the minimum value, the same as -180.
int32_t Deg(double d) { return static_cast<int32_t>(static_cast<int64_t>(d * 4294967296.0 / 360.0)); }

TEST(ShellLimitBox, InsideTheRectangleWithWrappingLongitudes) {
    // The corners are inclusive: the cases at exactly (50, -10) and (55, 10) count as inside.
    GeoRect box{Deg(50), Deg(-10), Deg(55), Deg(10)};
    // With the west longitude at 170 and the east at -170, the box spans the 180 meridian. Points
    // at 175, -175 and 180 are inside, while 0, 165 and -165 are outside.
    GeoRect dateline{Deg(-20), Deg(170), Deg(10), Deg(-170)};  // crosses 180
    // With the NE corner left at zero, the point at 60, 100 is still inside, so only the SW corner
    // limits it.
    GeoRect swOnly{Deg(50), Deg(-10), 0, 0};
    struct Case {
        const GeoRect* box;
        double lat, lon;
        bool inside;
    } cases[] = {
        {&box, 52, 0, true},     {&box, 49, 0, false},    {&box, 56, 0, false},   {&box, 52, -11, false},
        {&box, 52, 11, false},   {&box, 50, -10, true},   {&box, 55, 10, true},   {&box, 52, 179, false},
        {&dateline, 0, 175, true}, {&dateline, 0, -175, true}, {&dateline, 0, 180, true},
        {&dateline, 0, 0, false},  {&dateline, 0, 165, false}, {&dateline, 0, -165, false},
        {&swOnly, 60, 100, true},  {&swOnly, 40, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lat) + "," + std::to_string(c.lon));
        EXPECT_EQ(InsideLimitBox(Deg(c.lat), Deg(c.lon), *c.box), c.inside);
    }
    GeoRect none;
    // A rectangle with no corners limits nothing.
    EXPECT_TRUE(InsideLimitBox(Deg(-80), Deg(-179), none));
}

TEST(ShellFiltersText, CountsTheNamedFilters) {
    GenSettings s;
    std::string text;
    // Each call rewrites the text and returns how many filters it named. With nothing set, only
    // the prefix remains and the count is 0.
    EXPECT_EQ(FormatFiltersText(text, kModeCreateImage, s), 0);
    EXPECT_EQ(text, "Using filters: ");
    s.maxBase = 500;
    // The maximum base is named only for SUA compiles, not for TCC.
    EXPECT_EQ(FormatFiltersText(text, kModeCompileTcc, s), 0);
    EXPECT_EQ(FormatFiltersText(text, kModeCompileSua, s), 1);
    EXPECT_EQ(text, "Using filters:   MAXBASE = 500");
    s.limitRect = {Deg(50), Deg(-10), Deg(55), Deg(10)};
    s.briefApts = false;
    // With briefApts off, the rectangle alone yields the count of 2 here, and the text carries no
    // Brief APTs part.
    EXPECT_EQ(FormatFiltersText(text, kModeCreateImage, s), 2);
    EXPECT_EQ(text, "Using filters:  SW = N500000 W0100000, NE = N550000 E0100000");
}

// ---- Part-number pattern -------------------------------------------------------------------

// Twelve characters packed as the header holds them: 6 bits each (code - 32), bytes reversed.
std::vector<uint8_t> Packed(const char* text) {
    uint8_t bytes[9] = {};
    // Twelve characters at 6 bits each fill exactly 72 bits, which is 9 bytes. The characters must
    // lie in codes 32 to 95 to fit in 6 bits.
    for (int k = 0; k < 12; ++k) PutBits(6 * k, 6, bytes, static_cast<uint32_t>(text[k] - 32));
    std::vector<uint8_t> header(20, 0xEE);
    // The nine bytes go in reverse order at offsets 4 to 12 of a 20-byte header. The rest of the
    // header is 0xEE filler.
    for (int i = 0; i < 9; ++i) header[4 + i] = bytes[8 - i];
    return header;
}

TEST_F(ShellSetup, PartNumberPattern) {
    MakeApp();
    struct Case {
        const char* text;
        const char* answer;  // null: not asked
        bool accepted;
        int first, second;
    } cases[] = {
        {"006-D0677-XX", nullptr, true, 677, 0},
        {"006-D0552-02", nullptr, true, 552, 2},
        {"006-DAB77-XX", "Yes", true, 0, 0},
        {"007-D0677-XX", "No", false, -1, -1},
        {"ABCDEFGHIJKL", nullptr, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Both part numbers are reset to -1 so each case shows which of them the check wrote.
        View().partNumbers[0] = View().partNumbers[1] = -1;
        size_t shown = Messages().size();
        // Only the cases with an odd middle or an unknown prefix ask; a Yes accepts them with both
        // numbers 0, while a No refuses and writes nothing. Text that does not follow the pattern
        // at all is refused without a question.
        if (c.answer) AddAnswer("unrecognised part number", {}, c.answer);
        auto header = Packed(c.text);
        EXPECT_EQ(CheckPartNumberPattern(View(), header.data(), header.size(), 4), c.accepted);
        EXPECT_EQ(Messages().size(), shown + (c.answer ? 1 : 0));
        if (c.answer) {
            EXPECT_EQ(Messages().back(), std::string("Image File has unrecognised part number '") + c.text +
                                             "'\n - Do you want to continue ?");
        }
        EXPECT_EQ(View().partNumbers[0], c.first);
        EXPECT_EQ(View().partNumbers[1], c.second);
    }
    auto header = Packed("006-D0677-XX");
    // A length of 10 cannot hold the 9 bytes starting at offset 4, which need 13 bytes, so the
    // check refuses.
    EXPECT_FALSE(CheckPartNumberPattern(View(), header.data(), 10, 4));  // beyond the buffer
}

// ---- Filters and debug dialogs -------------------------------------------------------------

TEST_F(ShellSetup, FiltersDialogCutsAndUpperCases) {
    MakeApp();
    // The first answer's SW corner has no longitude, so an error is shown and the dialog reopens
    // for the second answer. The other fields of the first answer are stored as cut and
    // upper-cased: country to 2 characters, name to 31.
    AddAnswer("Listing Filters",
              {{"Country Code", "GBR"}, {"ICAO Filter", "egll"}, {"Name Filter", std::string(40, 'N')},
               {"South West Limit", "N510000"}, {"North East Limit", "N520000 E0010000"}},
              "OK");
    AddAnswer("Listing Filters", {{"South West Limit", "N510000 W0010000"}}, "OK");
    App().RouteCommand(kCmdViewFilters);
    const GenSettings& s = App().Settings();
    EXPECT_EQ(Messages(), std::vector<std::string>{"Error in SW Co-ordinates"});
    EXPECT_EQ(s.countryFilter, "GB");
    EXPECT_EQ(s.icaoFilter, "EGLL");
    EXPECT_EQ(s.nameFilter, std::string(31, 'N'));
    EXPECT_TRUE(s.filterRect.SwSet() && s.filterRect.NeSet());
    // The country filter is also shown in its status pane.
    EXPECT_EQ(App().MainFrame()->StatusPanes()[CGenFrame::kPaneCountry].text, "Country=GB");
    // Cancel keeps everything.
    App().RouteCommand(kCmdViewFilters);
    EXPECT_EQ(s.countryFilter, "GB");
}

TEST_F(ShellSetup, DebugDialogAndMenuToggles) {
    MakeApp();
    AddAnswer("Program Debug Trace Levels", {{"Normal", "16"}, {"Extra", "2"}}, "OK");
    App().RouteCommand(kCmdDebugLevel);
    EXPECT_EQ(App().Settings().debugLevel, 16u);
    EXPECT_EQ(App().Settings().extraDebugLevel, 2u);
    struct Toggle {
        unsigned id;
        bool initially;
    } toggles[] = {{kCmdRecordNumbers, false}, {kCmdOptimise, true}, {kCmdOptimiseCountries, false}};
    for (const Toggle& t : toggles) {
        platform::CommandState state;
        state.id = t.id;
        App().RouteQuery(state);
        EXPECT_EQ(state.checked, t.initially);
        App().RouteCommand(t.id);
        App().RouteQuery(state);
        EXPECT_EQ(state.checked, !t.initially);
    }
    AddAnswer("About", {}, "OK");
    App().RouteCommand(platform::kCmdAppAbout);
    // The About command opens a dialog whose caption begins "About".
    EXPECT_EQ(Dialogs().back(), "About Brondel");
}

}  // namespace
}  // namespace shelltest
