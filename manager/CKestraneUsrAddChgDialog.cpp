/*
 * Moves one user waypoint between the shared usr record and the "Add or Change USR Waypoint"
 * dialog. FillUsrDialog copies the record into texts and an icon word and records them in shown.
 * OnInit fills the controls and maps the icon word onto a symbol row and a view row; OnOk rebuilds
 * the icon only when either row moved, then ends when the validate callback, if set, accepts.
 * ValidateUsrWaypoint writes into the record only the fields that differ from shown, using
 * CheckUsrIdentUnique to search the file without losing the record in hand.
 */
#include "manager/CKestraneUsrAddChgDialog.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <vector>

#include "common/LatLonText.h"
#include "manager/KestraneDatabase.h"
#include "manager/LineFormats.h"
#include "manager/SymbolTable.h"
#include "platform/MessageBox.h"

namespace {

using Self = CKestraneUsrAddChgDialog;
const char* const kViews[] = {"Symbol & Name", "Symbol & Comment", "Symbol only"};
// The icon word's low 4 bits for each View row, in kViews order.
const int kViewCodes[] = {3, 5, 1};
const char kNameChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -/,&()+;':";
constexpr int32_t kUnitEpoch = 631065600;  // 31 December 1989 00:00 UTC

std::string TrimRight(std::string text) {
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.pop_back();
    return text;
}

}  // namespace

CKestraneUsrAddChgDialog::CKestraneUsrAddChgDialog()
    : platform::Dialog({kResourceId,
                        "Add or Change USR Waypoint",
                        {platform::EditControl(kIdent, "Identifier", 7), platform::EditControl(kLatitude, "Latitude", 20),
                         platform::EditControl(kLongitude, "Longitude", 20), platform::EditControl(kName, "Name", 40),
                         platform::DropListControl(kIcon, "Icon"),
                         platform::DropListControl(kView, "View", {kViews[0], kViews[1], kViews[2]}),
                         platform::ButtonControl(platform::kIdOk, "OK", true),
                         platform::ButtonControl(platform::kIdCancel, "Cancel")}}) {}

bool CKestraneUsrAddChgDialog::OnInit() {
    SetItemText(kIdent, ident);
    SetItemText(kLatitude, latitude);
    SetItemText(kLongitude, longitude);
    SetItemText(kName, name);
    // The symbol table ends at code 65535. The row whose code equals the icon's bits 8 and up is
    // selected, and the icon's low 4 bits pick the view: 0 or 1 gives "Symbol only", 4 or 5
    // "Symbol & Comment", and any other "Symbol & Name".
    for (int i = 0; kWaypointSymbols[i].code != 65535; ++i) {
        AddString(kIcon, kWaypointSymbols[i].name);
        if (kWaypointSymbols[i].code == static_cast<uint32_t>(icon) >> 8) {
            SetCurSel(kIcon, i);
            const int display = icon & 15;
            SetCurSel(kView, display <= 1 ? 2 : (display == 4 || display == 5) ? 1 : 0);
        }
    }
    // OnOk compares against these selections, so an icon word the lists cannot show passes through
    // unchanged.
    shownRow_ = GetCurSel(kIcon);
    shownView_ = GetCurSel(kView);
    return true;
}

void CKestraneUsrAddChgDialog::OnOk() {
    ident = GetItemText(kIdent);
    latitude = GetItemText(kLatitude);
    longitude = GetItemText(kLongitude);
    name = GetItemText(kName);
    const int row = GetCurSel(kIcon);
    const int view = GetCurSel(kView);
    if (row != shownRow_ || view != shownView_) {
        // Example: symbol code 4608 with "Symbol & Comment" gives (4608 << 8) | 5. With no symbol
        // row, the stored symbol bits stay and the low byte is replaced.
        const int32_t symbol = row >= 0 ? static_cast<int32_t>(kWaypointSymbols[row].code << 8) : (icon & ~15 & ~0xFF);
        icon = symbol | (view >= 0 ? kViewCodes[view] : 3);
    }
    if (!validate || validate()) End(platform::kIdOk);
}

void FillUsrDialog(CKestraneUsrAddChgDialog& d) {
    dfUSR& u = *KestraneDb().usr;
    d.ident = std::string(u.uident, strnlen(u.uident, sizeof u.uident));
    char text[kLatLonTextSize];
    FormatLatLon(text, u.ulat, false, 1);
    d.latitude = text;
    FormatLatLon(text, u.ulong, true, 1);
    d.longitude = text;
    size_t n = strnlen(u.uname, sizeof u.uname);
    while (n > 0 && u.uname[n - 1] == '_') u.uname[--n] = '\0';
    d.name = std::string(u.uname, n);
    d.icon = u.uicon;
    d.shown = d.Current();
}

bool CheckUsrIdentUnique() {
    dfUSR& u = *KestraneDb().usr;
    // The search overwrites the record buffer, so its bytes are saved and put back.
    std::vector<uint8_t> saved(static_cast<size_t>(u.RecordLength()));
    u.CopyOut(saved.data());
    const bool held = u.IsOpen();
    bool found = false;
    // A file that cannot be opened counts as no match.
    if (held || u.Open() == 0) {
        u.SelectIndex("uident");
        found = u.Find() == 0;
        if (!held) u.Close();
    }
    u.CopyIn(saved.data());
    // A caller that holds the file keeps its current record.
    if (held) {
        // Finding the caller's record by usno puts the file back on it; the bytes are restored
        // again because Find refills the buffer.
        u.SelectIndex("usno");
        (void)u.Find();
        u.CopyIn(saved.data());
    }
    return !found;
}

bool ValidateUsrWaypoint(CKestraneUsrAddChgDialog& d, bool change, const std::string& oldIdent) {
    dfUSR& u = *KestraneDb().usr;
    using F = CKestraneUsrAddChgDialog::Fields;
    const F now = d.Current();
    const auto kept = [&](auto F::*... fields) { return d.shown && ((now.*fields == (*d.shown).*fields) && ...); };
    std::string ident = TrimRight(d.ident);
    for (char& c : ident) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    bool ok = !ident.empty() && ident.size() <= 7;
    for (char c : ident) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '-');
    if (!ok) {
        platform::ShowMessage("Ident must have 1 to 7 letters or digits");
        return false;
    }
    // This write must come before the uniqueness check, which searches for the ident held in
    // uident. An unchanged ident keeps its stored bytes.
    if (!kept(&F::ident)) {
        std::memset(u.uident, 0, sizeof u.uident);
        std::memcpy(u.uident, ident.data(), ident.size());
    }
    // A change to another waypoint's ident would fail in the database: refused here.
    if ((!change || ident != oldIdent) && !CheckUsrIdentUnique()) {
        platform::ShowMessage("This Ident exists already");
        return false;
    }
    char text[64];
    std::snprintf(text, sizeof text, "%s", d.latitude.c_str());
    // Positions start from the stored values and change only when their text changed, so a rounded
    // text does not move the waypoint.
    int32_t latitude = u.ulat, longitude = u.ulong;
    if (!kept(&F::latitude) && ParseLatLon(text, &latitude, false, true) != 0) {
        platform::ShowMessage(CoordinateFormatError("Error in format of Latitude", false));
        return false;
    }
    std::snprintf(text, sizeof text, "%s", d.longitude.c_str());
    if (!kept(&F::longitude) && ParseLatLon(text, &longitude, true, true) != 0) {
        platform::ShowMessage(CoordinateFormatError("Error in format of Longitude", true));
        return false;
    }
    const std::string name = TrimRight(d.name);
    // "//" would start a comment in the batch text of the journal. A name left as the record
    // holds it (an import keeps lower case) is taken as it stands; one typed keeps to kNameChars.
    if (name.empty() || name.size() > 31 || name.find("//") != std::string::npos ||
        (!kept(&F::name) && name.find_first_not_of(kNameChars) != std::string::npos)) {
        platform::ShowMessage("Error in name");
        return false;
    }
    u.ulat = latitude;
    u.ulong = longitude;
    if (!kept(&F::name)) {
        std::memset(u.uname, 0, sizeof u.uname);
        std::memcpy(u.uname, name.data(), name.size());
    }
    // An add has no shown fields, so it always gets a new time.
    if (!kept(&F::ident, &F::latitude, &F::longitude, &F::name, &F::icon))
        u.utime = static_cast<int32_t>(std::time(nullptr) - kUnitEpoch);
    return true;
}
