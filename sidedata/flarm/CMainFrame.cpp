/*
 * Builds Gindral's main window: OnCreate installs the File, View and Help menus and one status
 * pane reading Ready, and OnClose lets the active view refuse the close before the base frame
 * closes. The menu items only carry command ids, while the application, document and view each
 * register the handlers for their own ids.
 */
#include "sidedata/flarm/CMainFrame.h"

#include "platform/Command.h"
#include "sidedata/flarm/CflarmApp.h"
#include "sidedata/flarm/CflarmView.h"

using platform::Item;
using platform::Popup;
using platform::Separator;

namespace flarm {

bool CMainFrame::OnCreate() {
    // Debug and About are handled by CflarmApp, Save Full Listing As by CflarmDoc, and open, list,
    // version, save, clear, filter and print by CflarmView. Save Memory As and Clear Memory are
    // enabled only while the memory holds records.
    SetMenu({
        Popup("&File", {Item("&Open...", platform::kCmdFileOpen), Item("&List...", kCmdFileList, "List the records of a file"),
                        Item("Set &Version Number...", kCmdSetVersionNumber, "Set the version number written into the files"),
                        Item("Save &Full Listing As...", platform::kCmdFileSaveAs),
                        Item("Save &Memory As...", kCmdSaveMemoryAs, "Save the merged records in a file of one of the five formats"),
                        Item("&Clear Memory", kCmdClearMemory, "Forget every record read so far"),
                        Item("&Debug", kCmdDebug, "Turn the diagnostic lines on or off"), Separator(),
                        Item("&Print...\tCtrl+P", platform::kCmdFilePrint),
                        Item("Print Pre&view", platform::kCmdFilePrintPreview),
                        Item("P&rint Setup...", platform::kCmdFilePrintSetup), Separator(),
                        Item("E&xit", platform::kCmdAppExit)}),
        Popup("&View", {Item("&Status Bar", platform::kCmdViewStatusBar), Item("&ID filter...", kCmdIdFilter, "List only the records of one FLARM id")}),
        Popup("&Help", {Item("&About Gindral...", platform::kCmdAppAbout)}),
    });
    SetStatusPanes({{0, "", "Ready", true}});
    return true;
}

void CMainFrame::OnClose() {
    // The view is asked first, and CanClose returns false on Cancel or when its save leaves the
    // records unsaved, so the frame stays open.
    auto* view = dynamic_cast<CflarmView*>(ActiveView());
    if (view && !view->CanClose()) return;
    // Reached when there is no CflarmView or it agreed to close.
    platform::Frame::OnClose();
}

}  // namespace flarm
