/*
 * Sets up a window application that lists data files, or converts one file to text without any
 * window. The app's constructor declares the command line and the About command. InitInstance then
 * takes one of several paths in order: it parses the options, refuses an input given without an
 * output, or prints help or the version. Otherwise it either runs an unattended conversion through
 * a CTrevossaDoc, or registers a single-document template whose factories build the document, a
 * CMainFrame and the view, and posts a start message to the view. CMainFrame builds the menus,
 * toolbar and status panes, and keeps its window placement in the profile across runs.
 */
#include "sidedata/obstacles/CTrevossaApp.h"

#include <cstdio>
#include <memory>

#include "platform/AboutBox.h"
#include "platform/DocTemplate.h"
#include "platform/WindowPlacement.h"
#include "sidedata/obstacles/CTrevossaDoc.h"
#include "sidedata/obstacles/CTrevossaView.h"

namespace obstacles {

using platform::Item;
using platform::Popup;
using platform::Separator;

namespace {

constexpr const char* kProgramFile = "trevossa";

}  // namespace

// Placement is restored here and saved in OnClose through the same profile reference, so the
// profile must outlive the frame.
CMainFrame::CMainFrame(platform::Settings& profile) : profile_(profile) {
    platform::RestoreWindowPlacement(*this, profile_);
}

bool CMainFrame::OnCreate() {
    // The Batch Format, Filters and Program Defaults items use command IDs that
    // CTrevossaDoc::AddCommands binds to its own handlers.
    SetMenu({
        Popup("&File", {Item("&Setup...", platform::kCmdLogSetup, "Choose a file and list it"),
                        Item("S&TOP/RESET", kCmdStopReset, "Stop the listing"),
                        Item("Save &As...", platform::kCmdFileSaveAs),
                        Item("&Debug Level...", platform::kCmdLogDebugLevel, "Set the debug level of the listings"), Separator(),
                        Item("&Print...\tCtrl+P", platform::kCmdFilePrint),
                        Item("Print Pre&view", platform::kCmdFilePrintPreview),
                        Item("P&rint Setup...", platform::kCmdFilePrintSetup),
                        Item("Print &Font...", platform::kCmdLogPrintFont, "Choose the font of the printed listing"), Separator(),
                        Item("E&xit", platform::kCmdAppExit)}),
        Popup("&Edit", {Item("&Copy\tCtrl+C", platform::kCmdEditCopy)}),
        Popup("&View", {Item("&Toolbar", platform::kCmdViewToolbar), Item("&Status Bar", platform::kCmdViewStatusBar),
                        Separator(), Item("Screen &Font...", platform::kCmdLogScreenFont, "Choose the font of the listing"),
                        Item("&Batch Format", kCmdBatchFormat, "Show the listing as batch lines"),
                        Item("&Filters...", kCmdFilters, "Set the text and AGL filters"),
                        Item("Set Program &Defaults...", kCmdProgramDefaults, "Set the values the program starts with")}),
        Popup("&Help", {Item("&About Trevossa...", platform::kCmdAppAbout)}),
    });
    SetToolbar({platform::kCmdLogSetup, kCmdStopReset, 0, platform::kCmdEditCopy, platform::kCmdFilePrint});
    SetStatusPanes({{0, "", "Ready", true}, {0, "CAP", "", true}, {0, "NUM", "", true}, {0, "SCRL", "", true}});
    return true;
}

void CMainFrame::OnClose() {
    // The placement is written while the frame is still open.
    platform::WriteWindowPlacement(*this, profile_);
    Frame::OnClose();
}

CTrevossaApp::CTrevossaApp() {
    SetAppName(kTrevossaName);
    // ParseTrevossaOptions, before anything is made
    SetCommandLineDecl(TrevossaCommandLine(kProgramFile, kTrevossaName, kTrevossaVersion));
    platform::AddAboutCommand(*this, kTrevossaName, kTrevossaVersion);
}

// Every path but the last returns false, so no window opens. The unattended run and a document
// that fails to open set the exit code.
bool CTrevossaApp::InitInstance() {
    std::string why;
    if (!ParseTrevossaOptions(Args(), options_, why)) {
        RefuseCommandLine(why);
        return false;
    }
    // Help and version are excluded here, so "-S file --help" still prints help. "-S file" alone
    // is refused, while "-S file -D -" converts to standard output.
    if (!options_.inputPath.empty() && options_.outputPath.empty() && !options_.help && !options_.version) {
        // An input alone would be read by nothing: the run asked for is a conversion.
        RefuseCommandLine("switch -S needs -D OUTPUT (-D - writes to standard output)");
        return false;
    }
    if (options_.help || options_.version) {
        // Help wins when both are asked for.
        options_.help ? PrintHelp() : PrintVersion();
        return false;
    }
    SetRegistryKey("Local AppWizard-Generated Applications");
    if (options_.Unattended()) {
        // No window: the document alone, its lines echoed.
        CTrevossaDoc doc(options_);
        // Messages on standard error after the program's name; no message box waits.
        doc.SetMessageSink([](const char* text) { std::fprintf(stderr, "%s: %s\n", kProgramFile, text); });
        // The document lives only for this call, and RunUnattended's result becomes the exit code.
        SetExitCode(doc.RunUnattended(options_.inputPath, options_.outputPath));
        return false;
    }
    // Each factory captures this, so every document, frame and view made shares options_ and the
    // profile. The view takes the debug level as it is at the moment the view is made.
    AddDocTemplate(std::make_unique<platform::DocTemplate>(
        platform::DocTemplate::Kind::Single, 128, [this] { return std::make_unique<CTrevossaDoc>(options_); },
        [this] { return std::make_unique<CMainFrame>(Profile()); },
        [this] { return std::make_unique<CTrevossaView>(GetUi().GetClipboard(), options_.debugLevel); },
        kTrevossaName));
    // A document that cannot be opened ends the run with exit code 1.
    if (!OpenNewDocument()) {
        SetExitCode(1);
        return false;
    }
    (void)Post(ActiveView(), platform::kMsgLogStart, 0, 0);  // fails only once the application is being destroyed
    return true;
}

}  // namespace obstacles
