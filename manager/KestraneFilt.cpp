/*
 * Runs the Filters Setup dialog. OnInit fills the Country list from the country file in csno order
 * and keeps countries_ in step with the list rows. It preselects the current filters and shows the
 * stored ident decoded. OnOk maps the chosen row back to a csno, upper-cases and encodes the
 * ident, and stores all three filters. RunFiltersSetup relists every open window only when the
 * dialog ends with OK.
 */
#include "manager/KestraneFilt.h"

#include <cctype>
#include <cstring>

#include "common/IdentDigits.h"
#include "manager/KestraneApp.h"
#include "manager/KestraneDatabase.h"
#include "manager/LineFormats.h"
#include "manager/ManagerSettings.h"

namespace {

platform::DialogDecl FiltersDecl() {
    using namespace platform;
    // The Icao field takes up to 8 characters and the Name field up to 31, matching the 8-byte
    // ident handled in OnOk.
    return {CKestraneFilt::kResourceId,
            "Filters Setup",
            {DropListControl(CKestraneFilt::kCountry, "Country"), EditControl(CKestraneFilt::kIcao, "Icao Filter", 8),
             EditControl(CKestraneFilt::kName, "Name Filter", 31), ButtonControl(kIdOk, "OK", true),
             ButtonControl(kIdCancel, "Cancel")}};
}

}  // namespace

CKestraneFilt::CKestraneFilt() : platform::Dialog(FiltersDecl()) {}

bool CKestraneFilt::OnInit() {
    // The first row clears the country filter.
    countries_.push_back(-1);
    AddString(kCountry, kAllCountries);
    SetCurSel(kCountry, 0);
    dfCOUNTRY& country = *KestraneDb().country;
    country.SelectIndex("csno");
    (void)country.Rewind();
    // After Rewind, Next(1) returns 0 for each record in csno order until the file ends.
    while (country.Next(1) == 0) {
        countries_.push_back(country.csno);
        const int32_t number = country.csno;
        AddString(kCountry, GetCountryText(number));
        // The row just added is countries_.size()-1, so the current filter's country is
        // preselected. When no country matches, row 0 stays selected.
        if (number == Manager().countryFilter) SetCurSel(kCountry, static_cast<int>(countries_.size()) - 1);
    }
    // Nine bytes hold the 8 stored characters plus a terminator that strncpy does not write.
    char ident[9] = {};
    std::strncpy(ident, Manager().identFilter.c_str(), 8);
    // The filter is stored encoded and shown decoded. OnOk applies EncodeIdentDigits again when it
    // stores the text.
    DecodeIdentDigits(ident);
    SetItemText(kIcao, ident);
    SetItemText(kName, Manager().nameFilter);
    return true;
}

void CKestraneFilt::OnOk() {
    const int row = GetCurSel(kCountry);
    ManagerSettings& m = Manager();
    // No selection (-1) or a row past the list clears the country filter.
    m.countryFilter = row >= 0 && row < static_cast<int>(countries_.size()) ? countries_[static_cast<size_t>(row)] : -1;
    std::string ident = GetItemText(kIcao).substr(0, 8);
    // The text is upper-cased before encoding, so "abc" is stored as the encoded form of "ABC".
    for (char& c : ident) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char stored[9] = {};
    std::strncpy(stored, ident.c_str(), 8);
    EncodeIdentDigits(stored);
    m.identFilter = stored;
    m.nameFilter = GetItemText(kName);
    // Ending with kIdOk is what lets RunFiltersSetup see OK and relist the windows.
    End(platform::kIdOk);
}

void RunFiltersSetup() {
    CKestraneFilt dialog;
    if (dialog.RunModal() == platform::kIdOk) UpdateAllRecordViews(0);
}
