/*
 * Builds the main window of the serial transfer program. The constructor restores the saved window
 * placement, shifted when the app runs as the emulator child. OnCreate sets the title and adds the
 * transfer commands to the bars. OnClose stores the placement again, except in the child.
 */
#include "transfer/serial/CMainFrame.h"

#include "platform/LogView.h"
#include "platform/WindowPlacement.h"
#include "transfer/common/TransferFrameBars.h"
#include "transfer/serial/CComApp.h"
#include "transfer/serial/CComView.h"

using platform::Item;

namespace serialtransfer {

namespace {

// The emulator child's window stands off its parent's.
constexpr int kChildOffset = 40;

}  // namespace

// The saved placement is applied only when it can be read.
CMainFrame::CMainFrame(CComApp& app) : app_(app) {
    platform::WindowPlacement placement;
    if (platform::ReadWindowPlacement(app_.Profile(), placement)) {
        // The child's window is moved 40 units right and down so that it doesn't cover its
        // parent's window.
        if (app_.ComOptions().server) {
            placement.normal.left += kChildOffset;
            placement.normal.right += kChildOffset;
            placement.normal.top += kChildOffset;
            placement.normal.bottom += kChildOffset;
        }
        SetWindowPlacement(placement);
    }
}

bool CMainFrame::OnCreate() {
    SetTitle("Wistrel");
    SetTransferFrameBars(*this,
                         {Item("&Setup Comms", platform::kCmdLogSetup, "Choose a transfer and start it"),
                          Item("S&TOP/RESET", kCmdStopReset, "Stop the transfer"),
                          Item("&Emulation", kCmdEmulation, "Choose the unit that the emulator plays"),
                          Item("&Debug Level", platform::kCmdLogDebugLevel, "Set the debug level of the transfers"),
                          Item("Save &As...", platform::kCmdFileSaveAs)},
                         kCmdStopReset, "&About...");
    return true;
}

void CMainFrame::OnClose() {
    // Only the parent saves the placement, so the child's shifted position never becomes the
    // stored one.
    if (!app_.ComOptions().server) platform::WriteWindowPlacement(*this, app_.Profile());
    Frame::OnClose();
}

}  // namespace serialtransfer
