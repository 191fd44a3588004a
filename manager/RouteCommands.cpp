// Add, Change Title and Delete of route points from the routes window; routes are never
// journaled.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "manager/CKestraneAddRteDialog.h"
#include "manager/CKestraneDelDialog.h"
#include "manager/HighestRecord.h"
#include "manager/KestraneApp.h"
#include "manager/KestraneDatabase.h"
#include "manager/RecordViews.h"
#include "manager/RenumberRoute.h"
#include "platform/MessageBox.h"

namespace {

// Icon for a new point with none set, indexed by rttype; types outside 0..4 take the last entry,
// as do the type words below.
const int32_t kDefaultIcons[5] = {16416, 81952, 147488, 868384, 1179651};
const char* const kTypeWords[5] = {"APT", "INT", "NDB", "VOR", "USR"};

// Finds the route's header (order 0) into the rte object (rte open).
bool FindHeader(dfRTE& rte, int32_t route) {
    // The header is the record of order 0 among those with this route number; on success the rte
    // object holds it.
    rte.SelectIndex("rtno");
    rte.rtno = route;
    for (bool ok = rte.Find() == 0 || rte.ReadCurrent() == 0; ok && rte.rtno == route; ok = rte.Next(1) == 0) {
        if (rte.rtorder == 0) return true;
    }
    return false;
}

}  // namespace

void CKestraneRView::OnAddRte() {
    BusyMark busy(*this);
    dfRTE& rte = *KestraneDb().rte;
    CKestraneAddRteDialog d;
    // With nothing selected, current is -1, so the new point always starts a new route and a
    // header is added.
    int32_t current = -1, order = 1;
    if (SelectedLine() >= 0) {
        ReloadSelected(false);
        current = rte.rtno;
        order = rte.rtorder;
        d.route = std::to_string(rte.rtno);
        // A selected header forces the new point after it, since nothing can go before order 0.
        if (rte.rtorder == 0) d.after = d.afterLocked = true;
    }
    // The order checked is the selected point's order, or the next one when the point goes after
    // it.
    d.validate = [&] { return ValidateRouteWaypoint(d, current, order + (d.after ? 1 : 0)); };
    if (d.RunModal() != platform::kIdOk) return;
    if (rte.Open() != 0) return;
    // The search for the highest number loads another record: the point is kept aside.
    uint8_t point[dfRTE::kRecordLength];
    // HighestRecordNumber loads another record into the rte object, so the point from the dialog
    // is saved and restored around it.
    rte.CopyOut(point);
    const int32_t number = HighestRecordNumber(rte, "rtsno", rte.rtsno) + 1;
    rte.CopyIn(point);
    rte.rtsno = number;
    rte.rtrange = 0;
    rte.rtbearing = 0;
    // rticon of 0 means no icon chosen.
    if (rte.rticon == 0) rte.rticon = kDefaultIcons[rte.rttype >= 0 && rte.rttype <= 4 ? rte.rttype : 4];
    if (rte.Insert() != 0) {
        platform::ShowMessage("Insert Route waypoint failed");
        rte.Close();
        return;
    }
    const int32_t route = rte.rtno;
    // A route number other than the selected one is a new route, so its header is inserted with
    // the next serial, order 0 and an empty title.
    if (route != current) {
        rte.rtsno = number + 1;
        rte.rtorder = 0;
        std::memset(rte.rtname1, 0, sizeof rte.rtname1);
        rte.rticon = 0;
        if (rte.Insert() != 0) platform::ShowMessage("Insert Route header failed");
    }
    // Gives the new point its place among the orders and refills the legs.
    RenumberRoute(route, 0);
    rte.Close();
    UpdateAllRecordViews('R');
    SelectWord(number);  // the new point
}

void CKestraneRView::OnChgRteTitle() {
    BusyMark busy(*this);
    if (SelectedLine() < 0) return;
    dfRTE& rte = *KestraneDb().rte;
    ReloadSelected(false);
    const int32_t route = rte.rtno;
    if (rte.Open() != 0) return;
    // The file is closed while the dialog runs and the header is looked up again after it, since
    // the rte object may hold another record by then.
    const bool found = FindHeader(rte, route);
    rte.Close();
    if (!found) return;
    CKestraneRteChgDialog d;
    // The title field need not end in a zero, so strnlen bounds it.
    d.title = std::string(rte.rtname1, strnlen(rte.rtname1, sizeof rte.rtname1));
    if (d.RunModal() != platform::kIdOk) return;
    if (rte.Open() != 0) return;
    if (FindHeader(rte, route)) {
        std::memset(rte.rtname1, 0, sizeof rte.rtname1);
        // At most one byte less than the field is copied, so a zero always remains at its end.
        std::memcpy(rte.rtname1, d.title.data(), std::min(d.title.size(), sizeof rte.rtname1 - 1));
        if (rte.Amend() != 0) platform::ShowMessage("Amend RTE failed");
    }
    rte.Close();
    UpdateAllRecordViews('R');
}

void CKestraneRView::OnDelRte() {
    BusyMark busy(*this);
    if (SelectedLine() < 0) return;
    dfRTE& rte = *KestraneDb().rte;
    ReloadSelected(false);
    const int32_t route = rte.rtno;
    const int32_t sno = rte.rtsno;
    char text[96];
    // A selected header deletes the whole route.
    if (rte.rtorder == 0) {
        std::snprintf(text, sizeof text, "Are you sure you want to delete the whole of route number %d", route);
        if (platform::ShowMessage(text, {platform::Buttons::OkCancel}) != platform::kIdOk) return;
        if (rte.Open() != 0) return;
        rte.SelectIndex("rtno");
        for (;;) {
            rte.rtno = route;
            // Each pass seeks the route afresh after an erase; the loop ends when no record of the
            // route is left or an erase fails.
            if (!((rte.Find() == 0 || rte.ReadCurrent() == 0) && rte.rtno == route) || rte.Erase() != 0) break;
        }
        rte.Close();
        UpdateAllRecordViews('R');
        return;
    }
    std::snprintf(text, sizeof text, "RTE %2d/%02d %s %.8s", route, rte.rtorder,
                  kTypeWords[rte.rttype >= 0 && rte.rttype <= 4 ? rte.rttype : 4], rte.rtident);
    if (!ConfirmDeletion(text)) return;
    if (rte.Open() != 0) return;
    rte.SelectIndex("rtsno");
    rte.rtsno = sno;
    // The point is erased by its serial number, which is unique to the point.
    if (rte.Find() != 0 || rte.Erase() != 0) platform::ShowMessage("Erase Route Wpt failed");
    // The last point gone, the header goes too.
    if (RenumberRoute(route, 0) == 0 && FindHeader(rte, route) && rte.Erase() != 0)
        platform::ShowMessage("Erase Route Wpt failed");
    rte.Close();
    UpdateAllRecordViews('R');
}
