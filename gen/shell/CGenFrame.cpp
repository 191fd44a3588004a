/*
 * Builds the main window's menus, toolbar and status bar, and keeps the window's placement in the
 * application's profile across runs. The constructor restores the placement and OnClose writes it
 * back before the base frame closes. OnCreate builds the fixed menus, adds the model's own View
 * commands, then sets the status panes and fills the three filter panes through UpdateFilterPanes.
 * UpdateFilterPanes reads the current settings each time it is called, so it can be called again
 * whenever the filters change.
 */
#include "gen/shell/CGenFrame.h"

#include "gen/shell/CGenApp.h"
#include "gen/shell/CGenView.h"
#include "platform/WindowPlacement.h"

using platform::Item;
using platform::Popup;
using platform::Separator;

CGenFrame::CGenFrame(CGenApp& app) : app_(app) {
    platform::RestoreWindowPlacement(*this, app_.Profile());
}

bool CGenFrame::OnCreate() {
    std::vector<platform::MenuItem> view = {
        Item("&Toolbar", platform::kCmdViewToolbar), Item("&Status Bar", platform::kCmdViewStatusBar), Separator(),
        Item("Screen &Font...", kCmdScreenFont, "Choose the font of the listing"), Item("&Filters...\tF2", kCmdViewFilters, "Set the filters of the listings"),
        Item("&Record Numbers", kCmdRecordNumbers, "Show the record numbers in the listings"), Item("&Optimise", kCmdOptimise, "Write only the names that the new image uses"),
        Item("Optimise &Countries", kCmdOptimiseCountries, "Write only the countries that the new image uses")};
    // The model's own commands follow the fixed View items, in the model's order.
    for (const ModelCommand& m : app_.Model().viewCommands) view.push_back(Item(m.text, m.id));
    SetMenu({
        Popup("&File", {Item("&Setup...", kCmdSetup, "Choose an operation and start it"),
                        Item("S&TOP/RESET", kCmdStopReset, "Stop the running operation"),
                        Item("Save &As...", platform::kCmdFileSaveAs), Item("&Debug Level...", kCmdDebugLevel, "Set the debug level of the operations"),
                        Separator(),
                        Item("&Print...\tCtrl+P", platform::kCmdFilePrint),
                        Item("Print Pre&view", platform::kCmdFilePrintPreview),
                        Item("P&rint Setup...", platform::kCmdFilePrintSetup),
                        Item("Print &Font...", kCmdPrintFont, "Choose the font of the printed listing"), Separator(), Item("E&xit", platform::kCmdAppExit)}),
        Popup("&Edit", {Item("&Copy\tCtrl+C", platform::kCmdEditCopy)}),
        Popup("&View", std::move(view)),
        Popup("&Help", {Item("&About...", platform::kCmdAppAbout)}),
    });
    SetToolbar({kCmdSetup, kCmdStopReset, 0, platform::kCmdEditCopy, platform::kCmdFilePrint, 0, kCmdViewFilters, 0,
                platform::kCmdAppAbout});
    SetStatusPanes({
        {0, "", "Ready", true},
        {0, "Country=WW", "", false},
        {0, "Name=WWWW", "", false},
        {0, "ICAO=WWWW", "", false},
        {0, "CAP", "", true},
        {0, "NUM", "", true},
        {0, "SCRL", "", true},
    });
    // This runs only after SetStatusPanes, because UpdateFilterPanes does nothing while the filter
    // panes do not exist yet; this way filters set before the window opened show at once.
    UpdateFilterPanes();
    return true;
}

void CGenFrame::UpdateFilterPanes() {
    const GenSettings& s = app_.Settings();
    struct PaneFilter {
        size_t pane;
        const char* label;
        // A reference into the settings: the table is valid only during this call.
        const std::string& filter;
    };
    const PaneFilter panes[] = {
        {kPaneCountry, "Country=", s.countryFilter},
        {kPaneName, "Name=", s.nameFilter},
        {kPaneIcao, "ICAO=", s.icaoFilter},
    };
    // With too few panes for the ICAO index, no pane is touched at all.
    if (StatusPanes().size() <= kPaneIcao) return;
    for (const PaneFilter& p : panes) {
        // An empty filter blanks its pane and disables it; for example, a country filter "GB"
        // shows as "Country=GB" in an enabled pane.
        bool set = !p.filter.empty();
        SetPaneText(p.pane, set ? std::string(p.label) + p.filter : std::string());
        EnablePane(p.pane, set);
    }
}

void CGenFrame::OnClose() {
    // The placement is written before the base close runs, while the window still exists.
    platform::WriteWindowPlacement(*this, app_.Profile());
    Frame::OnClose();
}
