/*
 * Builds the menus, toolbar and status bar of the main window and the menus of each record window.
 * The main frame registers the texts and status prompts of the record commands, so the toolbar can
 * label its buttons before any record window exists. The views register the same ids with their
 * handlers. The child frame adds the Close command and a Record menu for those commands.
 */
#include "viewer/CMainFrame.h"

#include "platform/App.h"
#include "platform/Command.h"
#include "platform/Message.h"
#include "viewer/CAmbreloView.h"

using namespace platform;

namespace viewer {

namespace {

// The record commands, then Print, in the order the buttons appear.
std::vector<unsigned> ToolbarButtons() { return {kCmdPrevRecord, kCmdSearchValue, kCmdNextRecord, 0, kCmdFilePrint}; }

// Used by both frames, so the main and the record windows offer the same View and Help entries.
MenuItem ViewMenu() {
    return Popup("&View", {Item("&Toolbar", kCmdViewToolbar), Item("&Status Bar", kCmdViewStatusBar)});
}

MenuItem HelpMenu() { return Popup("&Help", {Item("&About Ambrelo...", kCmdAppAbout)}); }

}  // namespace

// These entries carry a text but no key or handler.
CMainFrame::CMainFrame() {
    AddWindowCommands();
    // The toolbar's texts, known before any record window is open; the views handle them.
    Commands().Add({kCmdPrevRecord, "Previous", {}, {}, {}});
    Commands().Add({kCmdSearchValue, "Number", {}, {}, {}});
    Commands().Add({kCmdNextRecord, "Next", {}, {}, {}});
    Commands().Add({kCmdFilePrint, "&Print", {}, {}, {}});
    Commands().SetPrompt(kCmdPrevRecord, kPrevRecordPrompt);
    Commands().SetPrompt(kCmdSearchValue, kSearchValuePrompt);
    Commands().SetPrompt(kCmdNextRecord, kNextRecordPrompt);
}

bool CMainFrame::OnCreate() {
    // Without a record window there is nothing to close or print, so this File menu has only Print
    // Setup and Exit.
    SetMenu({Popup("&File", {Item("P&rint Setup...", kCmdFilePrintSetup), Separator(), Item("E&xit", kCmdAppExit)}),
             ViewMenu(), WindowMenu(), HelpMenu()});
    SetToolbar(ToolbarButtons());
    SetStatusPanes({{0, "", "Ready", true}, {1, "CAP", "", true}, {2, "NUM", "", true}, {3, "SCRL", "", true}});
    return true;
}

// Each record window registers its own Close command, bound to this frame.
bool CChildFrame::OnCreate() {
    // A post fails only once the application is being destroyed.
    Commands().Add(kCmdFileClose, [this] { (void)App::Current()->Post(this, kMsgClose); });
    // The toolbar's commands have their menu entries here too.
    SetMenu({Popup("&File", {Item("&Close", kCmdFileClose), Separator(), Item("&Print...\tCtrl+P", kCmdFilePrint),
                             Item("Print Pre&view", kCmdFilePrintPreview), Item("P&rint Setup...", kCmdFilePrintSetup),
                             Separator(), Item("E&xit", kCmdAppExit)}),
             Popup("&Record", {Item("&Previous Record\tLeft", kCmdPrevRecord),
                               Item("&Search for a Field Value...\tDown", kCmdSearchValue),
                               Item("&Next Record\tRight", kCmdNextRecord)}),
             ViewMenu(), WindowMenu(), HelpMenu()});
    return true;
}

}  // namespace viewer
