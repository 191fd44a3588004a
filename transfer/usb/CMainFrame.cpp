/*
 * Builds the USB program's main window. The constructor restores a saved window placement from the
 * application's profile. OnCreate sets the title and installs the shared transfer menus and bars
 * with this program's commands. OnClose writes the placement back before the base close runs, so
 * the next start reopens where the window was left.
 */
#include "transfer/usb/CMainFrame.h"

#include "platform/LogView.h"
#include "platform/WindowPlacement.h"
#include "transfer/common/TransferFrameBars.h"
#include "transfer/usb/CUsbApp.h"
#include "transfer/usb/CUsbView.h"

using platform::Item;

namespace usbtransfer {

CMainFrame::CMainFrame(CUsbApp& app) : app_(app) {
    platform::WindowPlacement placement;
    // When no placement can be read, the frame keeps its default placement.
    if (platform::ReadWindowPlacement(app_.Profile(), placement)) SetWindowPlacement(placement);
}

bool CMainFrame::OnCreate() {
    SetTitle("Norvesk");
    SetTransferFrameBars(*this,
                         {Item("&Setup Comms", platform::kCmdLogSetup, "Choose a transfer and start it"),
                          Item("STOP/&RESET", kCmdUsbStopReset, "Stop the transfer"),
                          Item("&Emulation", kCmdUsbEmulation, "Not offered by this program"),
                          Item("&Debug Level", platform::kCmdLogDebugLevel, "Set the debug level of the transfers"),
                          Item("&Change Region", kCmdUsbChangeRegion, "Allow a change of memory region for TAW files"), Item("Save &As...\tCtrl+S", platform::kCmdFileSaveAs)},
                         kCmdUsbStopReset, "&About Norvesk...");
    Commands().SetPrompt(kCmdUsbChangeRegion, "Allow a change of memory region for TAW files\nChange Region");
    return true;
}

void CMainFrame::OnClose() {
    platform::WriteWindowPlacement(*this, app_.Profile());
    Frame::OnClose();
}

}  // namespace usbtransfer
