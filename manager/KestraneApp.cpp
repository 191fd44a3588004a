/*
 * Application object and frames of the record browser. The constructor declares the command line
 * and registers the app-level commands. InitInstance registers one document template per record
 * letter, parses options, finds the db50 folder, opens the database, copies its settings into
 * ManagerSettings, and then creates the main frame and the first record window. KestraneMenu
 * builds each window's menu bar from its letter, with 0 standing for the main frame. OnIdle drives
 * the record lists' loading, one step per idle turn, and prefers the active view.
 */
#include "manager/KestraneApp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "common/IdentDigits.h"
#include "dblib/CacheSetting.h"
#include "dblib/DbDir.h"
#include "dblib/DiskMgr.h"
#include "manager/CKestraneDBOpen.h"
#include "manager/ChangeJournal.h"
#include "manager/KestraneDatabase.h"
#include "manager/KestraneFilt.h"
#include "manager/LineFormats.h"
#include "manager/ManagerSettings.h"
#include "manager/RecordViews.h"
#include "platform/FileDialog.h"
#include "platform/MessageBox.h"
#include "platform/Switches.h"
#include "platform/WindowPlacement.h"

namespace {

// The order of kTitles matches the templates registered in InitInstance: A, I, N, V, U, R.
const char* const kTitles[6] = {"Airports Database", "Intersections Database", "NDBs Database",
                                "VORs Database",     "USR Waypoints Database", "Routes Database"};

// Each template makes a fresh document, a child frame that carries the window's letter (and so its
// menu), and a view.
template <class Doc, class View>
std::unique_ptr<platform::DocTemplate> MakeTemplate(unsigned id, const char* title, char letter) {
    return std::make_unique<platform::DocTemplate>(
        platform::DocTemplate::Kind::Multi, id, [] { return std::make_unique<Doc>(); },
        [letter] { return std::make_unique<manager::CChildFrame>(letter); }, [] { return std::make_unique<View>(); }, title);
}

using platform::Item;
using platform::Popup;
using platform::Separator;

// The File menu's commands of the user-waypoint and routes windows.
std::vector<platform::MenuItem> ExchangeItems(char letter) {
    // Only the user-waypoint and route windows have import and export commands; every other letter
    // gets no extra File items.
    if (letter == 'U') {
        return {Item("&Import...", CKestraneUView::kCmdImportUsr, "Add the user waypoints of a GAR or GPX file"),
                Item("&Export...", CKestraneUView::kCmdExportUsr, "Write the user waypoints to a GAR or GPX file"),
                Item("C&lear", CKestraneUView::kCmdClearUsr, "Delete every user waypoint"),
                Item("&Batch Dump...", CKestraneUView::kCmdBatchDump, "Write every user waypoint as a batch ADD line"),
                Separator()};
    }
    if (letter == 'R') {
        return {Item("&Import...", CKestraneRView::kCmdImportRte, "Add the routes of a GAR or GPX file"),
                Item("&Export...", CKestraneRView::kCmdExportRte, "Write the routes to a GAR or GPX file"),
                Item("C&lear", CKestraneRView::kCmdClearRte, "Delete every route"),
                Item("Con&vert", CKestraneRView::kCmdConvertRte, "Convert USR wpts to avdb where possible"), Separator()};
    }
    return {};
}

// The Edit menu of a record window: the airports' own nine commands, else Add, Change and
// Delete of the window's kind.
platform::MenuItem EditMenu(char letter) {
    using A = CKestraneAView;
    if (letter == 'A') {
        return Popup("&Edit", {Item("&Add APT", A::kCmdAddApt, "Add an airport"),
                               Item("&Chg APT", A::kCmdChgApt, "Change the selected airport"),
                               Item("&Del APT", A::kCmdDelApt, "Delete the selected airport"), Separator(),
                               Item("Add &RWY", A::kCmdAddRwy, "Add a runway to the selected airport"),
                               Item("Chg RWY", A::kCmdChgRwy, "Change the selected runway"),
                               Item("Del RWY", A::kCmdDelRwy, "Delete the selected runway"), Separator(),
                               Item("Add &FRQ", A::kCmdAddFrq, "Add a frequency to the selected airport"),
                               Item("Chg FRQ", A::kCmdChgFrq, "Change the selected frequency"),
                               Item("Del FRQ", A::kCmdDelFrq, "Delete the selected frequency")});
    }
    // Any letter other than I, N, V and U is taken as the route window here. Airports were handled
    // above, and letter 0 never reaches this function.
    const std::string kind = letter == 'I' ? "INT" : letter == 'N' ? "NDB" : letter == 'V' ? "VOR" : letter == 'U' ? "USR" : "RTE";
    const std::string what = letter == 'I'   ? "intersection"
                             : letter == 'N' ? "NDB"
                             : letter == 'V' ? "VOR"
                             : letter == 'U' ? "user waypoint"
                                             : "route waypoint";
    // "an" goes before "intersection" and "NDB", "a" before the rest.
    const char* an = letter == 'I' || letter == 'N' ? "an " : "a ";
    // On the route window, Change edits only the selected route's title, while Delete removes
    // either a point or, on the title line, the whole route.
    return Popup("&Edit",
                 {Item("&Add " + kind, CKestraneScrollView::kCmdAddRecord, std::string("Add ") + an + what),
                  letter == 'R' ? Item("Chg &Title", CKestraneScrollView::kCmdChangeRecord, "Change the selected route's title")
                                : Item("&Chg " + kind, CKestraneScrollView::kCmdChangeRecord, "Change the selected " + what),
                  Item("&Del " + kind, CKestraneScrollView::kCmdDeleteRecord,
                       letter == 'R' ? "Delete the selected route waypoint, or the whole route on its title line"
                                     : "Delete the selected " + what)});
}

// The menu bar: the main frame's (letter 0) without an Edit menu, each record window's with its own.
std::vector<platform::MenuItem> KestraneMenu(char letter) {
    // The Open items carry literal ids. They reach OpenRecordWindow only if these equal the
    // kCmdOpenApt + i ids the constructor registers.
    std::vector<platform::MenuItem> file = {Item("Open &APT", 32771, "Open the airports window"),
                                            Item("Open &INT", 32772, "Open the intersections window"),
                                            Item("Open &NDB", 32773, "Open the NDBs window"),
                                            Item("Open &VOR", 32774, "Open the VORs window"),
                                            Item("Open &USR", 32775, "Open the user waypoints window"),
                                            Item("Open &RTE", 32776, "Open the routes window"), Separator()};
    // Import and export items come after the Open group's separator, ahead of printing.
    for (platform::MenuItem& item : ExchangeItems(letter)) file.push_back(std::move(item));
    for (platform::MenuItem item :
         {Item("&Print...\tCtrl+P", platform::kCmdFilePrint), Item("Print Pre&view", platform::kCmdFilePrintPreview),
          Item("P&rint Setup...", platform::kCmdFilePrintSetup),
          Item("Print &Font...", CKestraneScrollView::kCmdPrintFont, "Choose the font of printed lists"), Separator(),
          Item("E&xit", platform::kCmdAppExit)}) {
        file.push_back(std::move(item));
    }
    std::vector<platform::MenuItem> view = {Item("&Toolbar", platform::kCmdViewToolbar),
                                            Item("&Status Bar", platform::kCmdViewStatusBar), Separator(),
                                            Item("&Record Nos", CKestraneApp::kCmdRecordNos, "Show the record numbers"),
                                            Item("&Picture Bytes", CKestraneApp::kCmdPictureBytes,
                                                 "Show the runway picture bytes"),
                                            Item("&Filters\tF2", CKestraneApp::kCmdFilters,
                                                 "Choose the country, ident and name filters"),
                                            Item("Screen F&ont...", CKestraneScrollView::kCmdScreenFont,
                                                 "Choose the font of the lists")};
    // Only the user-waypoint window offers the icon column.
    if (letter == 'U') view.push_back(Item("&Icons", CKestraneScrollView::kCmdIcons, "Show the waypoints' icons"));
    std::vector<platform::MenuItem> menu = {Popup("&File", std::move(file))};
    // The main frame (letter 0) has no Edit menu, since no record window's commands are there.
    if (letter != 0) menu.push_back(EditMenu(letter));
    menu.push_back(Popup("&View", std::move(view)));
    menu.push_back(platform::WindowMenu());
    menu.push_back(Popup("&Help", {Item("&About Kestrane...", platform::kCmdAppAbout)}));
    return menu;
}

}  // namespace

namespace manager {

// Each child frame gets the menu bar of its window's letter, with that window's Edit menu and File
// items.
CChildFrame::CChildFrame(char letter) { SetMenu(KestraneMenu(letter)); }

// Closing a child frame closes its document through the template that made it; a frame with no
// document does nothing.
void CChildFrame::OnClose() {
    platform::Document* doc = ActiveDocument();
    if (doc && doc->Template()) doc->Template()->CloseDocument(doc);
}

// The main frame has no Edit menu, but its toolbar still shows Add, Change and Delete.
CMainFrame::CMainFrame() {
    SetMenu(KestraneMenu(0));
    AddWindowCommands();
    // The toolbar's Add, Change and Delete: what the active record window's hooks do.
    const struct {
        unsigned id;
        const char* text;
        const char* prompt;
    } waypointButtons[] = {
        {CKestraneScrollView::kCmdAddRecord, "&Add", "Add a record to the active window\nAdd a Waypoint"},
        {CKestraneScrollView::kCmdChangeRecord, "&Change", "Change the selected record\nChange a Waypoint"},
        {CKestraneScrollView::kCmdDeleteRecord, "&Delete", "Delete the selected record\nDelete a Waypoint"},
    };
    // The frame's own entries for the three buttons have no handler and always report themselves
    // disabled; only the prompt text is set here.
    for (const auto& b : waypointButtons) {
        Commands().Add({b.id, b.text, {}, {}, [](platform::CommandState& s) { s.enabled = false; }});
        Commands().SetPrompt(b.id, b.prompt);
    }
    // The open commands' prompts are set by id, from kCmdOpenApt in the letter order A, I, N, V,
    // U, R.
    for (int i = 0; i < 6; ++i) {
        static const char* const kOpenPrompts[6] = {"Open the airports window\nOpen APT", "Open the intersections window\nOpen INT",
                                                    "Open the NDBs window\nOpen NDB", "Open the VORs window\nOpen VOR",
                                                    "Open the user waypoints window\nOpen USR",
                                                    "Open the routes window\nOpen RTE"};
        Commands().SetPrompt(CKestraneApp::kCmdOpenApt + static_cast<unsigned>(i), kOpenPrompts[i]);
    }
    SetToolbar({32771, 32772, 32773, 32774, 32775, 32776, 0, CKestraneScrollView::kCmdAddRecord,
                CKestraneScrollView::kCmdChangeRecord, CKestraneScrollView::kCmdDeleteRecord, 0,
                platform::kCmdFilePrint, platform::kCmdAppAbout});
}

// The Country and ICAO panes start disabled; UpdatePanes enables them only when a filter is set.
bool CMainFrame::OnCreate() {
    SetStatusPanes({{0, "", "Ready", true},
                    {1, "DB= Legacy", "", true},
                    {2, "Country=WW", "", false},
                    {3, "ICAO=WWWWWWWW", "", false},
                    {4, "CAP", "", true},
                    {5, "NUM", "", true},
                    {6, "SCRL", "", true}});
    UpdatePanes();
    return true;
}

// The window placement is written to the profile before the frame closes, so the next run's
// RestoreWindowPlacement finds it.
void CMainFrame::OnClose() {
    if (platform::App* app = platform::App::Current()) platform::WriteWindowPlacement(*this, app->Profile());
    platform::Frame::OnClose();
}

void CMainFrame::UpdatePanes() {
    const ManagerSettings& m = Manager();
    char text[64];
    // "696" is padded with blanks to the six characters of "Legacy", so the pane text keeps its
    // width.
    std::snprintf(text, sizeof text, "DB= %s", m.Legacy() ? "Legacy" : "696   ");
    SetPaneText(kPaneDb, text);
    std::string country;
    if (m.countryFilter >= 0) {
        const std::string full = GetCountryText(m.countryFilter);
        // Only the part after the first '-' is shown. When there is no '-', find gives npos and
        // npos + 1 wraps to 0, so the whole text is used.
        country = full.substr(full.find('-') + 1);
    }
    SetPaneText(kPaneCountry, "Country=" + country);
    EnablePane(kPaneCountry, m.countryFilter >= 0);
    // The zeroed 9-byte buffer keeps the ident terminated even when the filter is 8 characters
    // long; DecodeIdentDigits then rewrites it in place for display.
    char ident[9] = {};
    std::strncpy(ident, m.identFilter.c_str(), 8);
    DecodeIdentDigits(ident);
    SetPaneText(kPaneIcao, std::string("ICAO=") + ident);
    EnablePane(kPaneIcao, !m.identFilter.empty());
}

}  // namespace manager

CKestraneApp::CKestraneApp() {
    SetAppName("Kestrane");
    platform::CommandLineDecl decl;
    decl.program = "kestrane";
    decl.title = "Kestrane";
    decl.version = "1.0";
    decl.summary = "Browses and edits the aeronautical database in db50: airports with their runways and "
                   "frequencies, intersections, NDBs, VORs, user waypoints and routes, in six windows.";
    decl.switches = {{"-V", platform::SwitchValue::Attached, "LETTER",
                      "the first window: I intersections, N NDBs, V VORs, U user waypoints, R routes, "
                      "else airports (-VU)"},
                     {"-c", platform::SwitchValue::Next, "ID", "country filter: the country whose id is given"},
                     {"-d", platform::SwitchValue::Number, "N", "debug count + 1, or + N"},
                     {"-p", platform::SwitchValue::None, "", "runway picture bytes shown"},
                     {"-r", platform::SwitchValue::None, "", "record numbers shown"}};
    decl.statuses = {{0, "ended by the user"},
                     {1, "no db50 found or chosen, a record file that cannot be opened, read or written, "
                         "held by another program or of another version"},
                     {2, "the command line is wrong (unknown switch, switch without its value), or the answer file"},
                     {4, "an import left routes or route points out (each named in its message)"}};
    SetCommandLineDecl(std::move(decl));
    // Each open command is enabled only while its window is closed, and opens the window for its
    // letter.
    for (int i = 0; i < 6; ++i) {
        const char letter = kRecordLetters[i];
        const unsigned id = kCmdOpenApt + static_cast<unsigned>(i);
        Commands().Add(id, [this, letter] { OpenRecordWindow(letter); },
                       [letter](platform::CommandState& s) { s.enabled = !IsRecordWindowOpen(letter); });
    }
    // toggle flips a ManagerSettings flag through a pointer to member and invalidates every open
    // view, so each list redraws with the new setting.
    auto toggle = [](bool ManagerSettings::*flag) {
        return [flag] {
            Manager().*flag = !(Manager().*flag);
            for (int i = 0; i < 6; ++i) {
                if (CKestraneScrollView* v = OpenViewSlot(i)) v->Invalidate();
            }
        };
    };
    Commands().Add(kCmdRecordNos, toggle(&ManagerSettings::recordNumbers),
                   [](platform::CommandState& s) { s.checked = Manager().recordNumbers; });
    Commands().Add(kCmdPictureBytes, toggle(&ManagerSettings::pictureBytes),
                   [](platform::CommandState& s) { s.checked = Manager().pictureBytes; });
    platform::Command filters;
    filters.id = kCmdFilters;
    filters.text = "&Filters";
    // The Filters command is bound to the key after kKeyF1, which the View menu shows as F2.
    filters.keys = {platform::Key{platform::kKeyF1 + 1}};
    filters.handler = [] { RunFiltersSetup(); };
    Commands().Add(std::move(filters));
    Commands().Add(platform::kCmdAppAbout, [] {
        platform::ShowMessage("Kestrane\nThe aeronautical database manager", "About Kestrane", {});
    });
    Commands().Add(platform::kCmdFilePrintSetup, [] { platform::RunPrintSetup(); });
}

CKestraneApp::Options CKestraneApp::ParseCommandLine(const platform::CommandLineDecl& decl,
                                                    const std::vector<std::string>& args) {
    Options o;
    // Wrong arguments were refused before start-up.
    for (const platform::SwitchUse& use : platform::ParseSwitches(decl, args).uses) {
        // Switches are told apart by the letter after the dash.
        switch (use.decl->name[1]) {
        case 'V': {
            // The -V letter is upper-cased. The c != '\0' test is needed because strchr also
            // matches the string's terminator, so an empty value must not count as a letter. "-Vu"
            // gives 'U', while "-Vx" or an empty value gives 'A'.
            const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(use.value[0])));
            o.initialLetter = c != '\0' && std::strchr("INRUV", c) ? c : 'A';
            break;
        }
        case 'c':
            o.country = use.value;
            o.hasCountry = true;
            break;
        case 'd':
            // Each -d adds its number, or 1 when it has none: "-d -d3" gives 4.
            o.debug += use.hasValue ? std::atoi(use.value.c_str()) : 1;
            break;
        case 'p':
            // -p and -r are counted; any count above 0 is passed on to OpenDatabase.
            ++o.pictureBytes;
            break;
        case 'r':
            ++o.recordNumbers;
            break;
        default:
            break;
        }
    }
    return o;
}

// The folder is first looked for under the current directory; only when none is found is the user
// asked. Retry shows the dialog again, and any other answer makes the function return false.
bool SetupDbdir() {
    namespace fs = std::filesystem;
    const std::string start = fs::current_path().string();
    std::string found = FindDbDirUnder(start);
    if (!found.empty()) {
        SetDbDir(found);
        return true;
    }
    for (;;) {
        platform::FileDialogRequest request;
        request.title = "Select ISAM Database Directory";
        request.filters = {{"ISAM Database Dir", "*.*"}};
        request.initialDir = start;
        request.fileName = kDbDirName;
        if (platform::RunFileDialog(request)) {
            fs::path chosen = request.fileName;
            // The user went into a folder named db50 and accepted the name db50, or chose db50 itself.
            if (chosen.filename() == kDbDirName && !fs::is_directory(chosen)) chosen = chosen.parent_path();
            std::error_code ec;
            // The error_code overload makes a path that cannot be examined count as not a folder
            // instead of throwing.
            if (chosen.filename() == kDbDirName && fs::is_directory(chosen, ec)) {
                SetDbDir(chosen.string());
                return true;
            }
        }
        const int answer = platform::ShowMessage("You must choose a directory named \"db50\"",
                                                 {platform::Buttons::AbortRetryIgnore, platform::Icon::Error, 0});
        if (answer != platform::kIdRetry) return false;
    }
}

// Letter 0 updates the documents of every open record window; any other letter updates only its
// own.
void UpdateAllRecordViews(char letter) {
    for (int i = 0; i < 6; ++i) {
        if (letter != 0 && kRecordLetters[i] != letter) continue;
        CKestraneScrollView* view = OpenViewSlot(i);
        if (view && view->GetDocument()) view->GetDocument()->UpdateAllViews(nullptr, 1);
    }
}

bool CKestraneApp::InitInstance() {
    SetRegistryKey("Local AppWizard-Generated Applications");
    // The cache setting is read from the profile before any record file is opened.
    ApplyCacheSetting(Profile());
    AddDocTemplate(MakeTemplate<CKestraneADoc, CKestraneAView>(130, kTitles[0], 'A'));
    AddDocTemplate(MakeTemplate<CKestraneIDoc, CKestraneIView>(131, kTitles[1], 'I'));
    AddDocTemplate(MakeTemplate<CKestraneNDoc, CKestraneNView>(132, kTitles[2], 'N'));
    AddDocTemplate(MakeTemplate<CKestraneVDoc, CKestraneVView>(133, kTitles[3], 'V'));
    AddDocTemplate(MakeTemplate<CKestraneUDoc, CKestraneUView>(134, kTitles[4], 'U'));
    AddDocTemplate(MakeTemplate<CKestraneRDoc, CKestraneRView>(135, kTitles[5], 'R'));

    // Options are parsed before the database opens, since the country filter, record numbers and
    // picture bytes are passed to OpenDatabase.
    options_ = ParseCommandLine(CommandDecl(), Args());
    // A failed write, sync or damaged file ends the run through the library's fatal path, its
    // unfinished change undone: the text names the file and the reason.
    ShowIsamFatalMessages();

    if (!SetupDbdir()) {
        platform::ShowMessage("SetupDbdir failed: no folder " + std::string(kDbDirName) + " in " +
                              std::filesystem::current_path().string() + " and none chosen");
        SetExitCode(1);
        return false;
    }
    // The status is checked before opening, so a database that cannot be used ends the run with
    // status 1 before any file is written.
    CKestraneDBOpen check;
    if (const char* text = check.StatusText()) {
        platform::ShowMessage(text);
        SetExitCode(1);
        return false;
    }
    // A data file that cannot be stamped cannot be opened for writing either.
    ForgetJournalTexts();
    // When no -c was given, nullptr is passed instead of a country.
    if (check.OpenDatabase(options_.hasCountry ? options_.country.c_str() : nullptr, options_.recordNumbers,
                           options_.pictureBytes) != 0) {
        const char* text = check.StatusText();
        // When OpenDatabase fails without a status text, the message falls back to "Sorry,
        // Database in Use".
        platform::ShowMessage(text ? text : "Sorry, Database in Use");
        SetExitCode(1);
        return false;
    }
    KestraneDatabase& db = KestraneDb();
    if (!db.approachMessage.empty()) platform::ShowMessage(db.approachMessage);
    ManagerSettings& m = Manager();
    // The settings the database open decided are copied into ManagerSettings, which the menus'
    // check marks and the toggles read.
    m.recordNumbers = db.recordNumbers;
    m.pictureBytes = db.pictureBytes;
    m.countryFilter = db.countryFilter;
    DecideDatabaseKind();

    mainFrame_ = std::make_unique<manager::CMainFrame>();
    manager::CMainFrame* main = mainFrame_.get();
    SetMainFrame(main);
    // The saved placement is applied before Create, so the window first appears where it was left.
    platform::RestoreWindowPlacement(*main, Profile());
    if (!main->Create("Kestrane")) {
        SetExitCode(1);
        return false;
    }
    main->Show(platform::ShowState::Normal);
    // The templates must already be registered here, since OpenRecordWindow indexes DocTemplates
    // by the letter's index.
    OpenRecordWindow(options_.initialLetter);
    return true;
}

int CKestraneApp::ExitInstance() {
    // The database is released before the error hook is cleared.
    KestraneDb().Release();
    IsamSetErrorHook(nullptr);
    return App::ExitInstance();
}

// An unknown letter (index -1) or a window that is already open does nothing.
void CKestraneApp::OpenRecordWindow(char letter) {
    const int index = RecordLetterIndex(letter);
    if (index < 0 || IsRecordWindowOpen(letter)) return;
    DocTemplates()[static_cast<size_t>(index)]->OpenNewDocument();
}

bool CKestraneApp::OnIdle(long count) {
    // count 0 is the first idle turn after messages. The loading lists' files are released so that
    // the next step reopens them, and the status panes are refreshed.
    if (count == 0) {
        // Messages came between idle turns: the loading lists open their files afresh.
        CKestraneScrollView::ReleaseIdleFiles();
        if (auto* main = dynamic_cast<manager::CMainFrame*>(MainFrame())) main->UpdatePanes();
    }
    // The base class's idle work comes first; while it asks for more, no list step is taken.
    if (App::OnIdle(count)) return true;
    bool loading = false;
    for (int i = 0; i < 6; ++i) loading = loading || IdleViewSlot(i) != nullptr;
    // With no list loading, the files are released and false ends the idle turns until the next
    // message.
    if (!loading) {
        CKestraneScrollView::ReleaseIdleFiles();
        return false;
    }
    // The first turn does only the housekeeping above; loading steps start from count 1.
    if (count == 0) return true;
    CKestraneScrollView* view = nullptr;
    // The active view is stepped when it is itself loading; otherwise the first loading slot in
    // letter order is stepped. The loop before guarantees that one exists.
    if (auto* active = dynamic_cast<CKestraneScrollView*>(ActiveView())) {
        if (IdleViewSlot(RecordLetterIndex(active->Letter())) == active) view = active;
    }
    for (int i = 0; view == nullptr && i < 6; ++i) view = IdleViewSlot(i);
    view->IdleStep();
    return true;
}
