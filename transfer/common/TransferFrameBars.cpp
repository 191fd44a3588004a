/*
 * Builds the menus, tool bar and status panes of a transfer program's main window. The program
 * passes its own File items, and the print and exit tail is appended after them. The About command
 * is registered with the unit maker's link text.
 */
#include "transfer/common/TransferFrameBars.h"

#include "common/UnitMaker.h"
#include "platform/AboutBox.h"
#include "platform/LogView.h"

using platform::Item;
using platform::Popup;
using platform::Separator;

std::vector<platform::MenuItem> TransferFileMenuTail() {
    return {Separator(),
            Item("&Print...\tCtrl+P", platform::kCmdFilePrint),
            Item("Print Pre&view", platform::kCmdFilePrintPreview),
            Item("P&rint Setup...", platform::kCmdFilePrintSetup),
            Item("Print &Font", platform::kCmdLogPrintFont, "Choose the font of the printed log"),
            Separator(),
            Item("E&xit", platform::kCmdAppExit)};
}

void SetTransferFrameBars(platform::Frame& frame, std::vector<platform::MenuItem> fileItems, unsigned stopResetId,
                          const std::string& aboutText) {
    // The shared print and exit entries go after the program's own File items.
    for (platform::MenuItem& item : TransferFileMenuTail()) fileItems.push_back(std::move(item));
    frame.SetMenu({
        Popup("&File", std::move(fileItems)),
        Popup("&Edit", {Item("&Copy\tCtrl+C", platform::kCmdEditCopy)}),
        Popup("&View", {Item("&Toolbar", platform::kCmdViewToolbar), Item("&Status Bar", platform::kCmdViewStatusBar),
                        Separator(), Item("Screen &Font", platform::kCmdLogScreenFont, "Choose the font of the log")}),
        Popup("&Help", {Item(aboutText, platform::kCmdAppAbout)}),
    });
    // The program supplies its own STOP/RESET command id.
    frame.SetToolbar({platform::kCmdLogSetup, stopResetId, 0, platform::kCmdFilePrint, platform::kCmdAppAbout});
    // Four panes: the message pane starting as "Ready", followed by the CAP, NUM and SCRL
    // indicators.
    frame.SetStatusPanes({
        {0, "", "Ready", true},
        {0, "CAP", "", true},
        {0, "NUM", "", true},
        {0, "SCRL", "", true},
    });
}

void AddTransferAboutCommand(platform::CommandTarget& app, const std::string& name, const std::string& version) {
    // The About box carries the unit maker's link text beside the name and version.
    platform::AddAboutCommand(app, name, version, {unitmaker::kLinkText});
}
