/*
 * Builds the Celvane main window. The constructor restores the saved placement from the profile,
 * and OnClose writes it back before closing. OnCreate sets the title and the transfer bars, then
 * adds a Model popup with one item per target-table entry, each bound to that entry's command.
 */
#include "transfer/sdcard/CCelvaneFrame.h"

#include "platform/LogView.h"
#include "platform/WindowPlacement.h"
#include "transfer/common/TransferFrameBars.h"
#include "transfer/sdcard/CCelvaneApp.h"
#include "transfer/sdcard/CCelvaneView.h"
#include "transfer/sdcard/CelvaneTables.h"

using platform::Item;

CCelvaneFrame::CCelvaneFrame(CCelvaneApp& app) : app_(app) {
    platform::WindowPlacement placement;
    if (platform::ReadWindowPlacement(app_.Profile(), placement)) SetWindowPlacement(placement);
}

bool CCelvaneFrame::OnCreate() {
    SetTitle("Celvane");
    SetTransferFrameBars(*this,
                         {Item("&Setup Comms", platform::kCmdLogSetup, "Choose what to write onto the card and start"),
                          Item("STOP/&RESET", kCmdCelvaneStopReset, "Stop the transfer"),
                          Item("&Debug Level", platform::kCmdLogDebugLevel, "Set the debug level of the transfers"), Item("Save &As...\tCtrl+S", platform::kCmdFileSaveAs)},
                         kCmdCelvaneStopReset, "&About Celvane...");
    std::vector<platform::MenuItem> models;
    for (const CelvaneTarget& target : CelvaneTargetTable) models.push_back(Item(target.menuText, target.command, std::string("Write for the ") + target.menuText));
    std::vector<platform::MenuItem> menu = Menu();
    // begin() + 1 puts the Model popup second, after the first menu.
    menu.insert(menu.begin() + 1, platform::Popup("&Model", std::move(models)));
    SetMenu(std::move(menu));
    return true;
}

void CCelvaneFrame::OnClose() {
    platform::WriteWindowPlacement(*this, app_.Profile());
    Frame::OnClose();
}
