// "Add or Change USR Waypoint": ident, position, name, symbol and how the unit shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "platform/Dialog.h"

class CKestraneUsrAddChgDialog : public platform::Dialog {
public:
    static constexpr int kResourceId = 1016;
    static constexpr int kIdent = 1012, kLatitude = 1036, kLongitude = 1037, kName = 1015, kIcon = 1046, kView = 1047;
    static constexpr int32_t kDefaultIcon = (4608 << 8) | 3;

    CKestraneUsrAddChgDialog();
    bool OnInit() override;
    void OnOk() override;

    std::string ident, latitude, longitude, name;
    int32_t icon = kDefaultIcon;  // in: the icon word shown; out: the chosen one (the same while
                                  // the user leaves Icon and View as they were)
    // On change, the texts and icon of the stored waypoint: what the user left as it was keeps
    // its stored value, and a waypoint left whole keeps its time.
    struct Fields {
        std::string ident, latitude, longitude, name;
        int32_t icon = 0;
        bool operator==(const Fields&) const = default;
    };
    std::optional<Fields> shown;
    Fields Current() const { return {ident, latitude, longitude, name, icon}; }
    std::function<bool()> validate;

private:
    int shownRow_ = -1, shownView_ = -1;
};

// Shows the user waypoint held in the usr object (change); the name's trailing '_' are cut.
void FillUsrDialog(CKestraneUsrAddChgDialog& dialog);
// Checks the texts in order (first error in a box, false); else stores them into the usr
// object. The ident must be new on add, and on change when it differs from `oldIdent`.
bool ValidateUsrWaypoint(CKestraneUsrAddChgDialog& dialog, bool change, const std::string& oldIdent);
// False when a user waypoint has the ident held in the usr object (the object is kept).
bool CheckUsrIdentUnique();
