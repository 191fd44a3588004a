/*
 * Holds what the GAR and GPX importers share. ImportText normalises file text. StoreUserWaypoint
 * amends or inserts a user waypoint by its ident. ImportRouteNumbers hands out route numbers 0 to
 * kImportedRouteNumbers, knowing which the route file already uses and which this import made new;
 * it reads the route file when it is built, so it must exist before the routes are inserted.
 * InsertRouteRecord writes each record and carries the previous point in RouteImport.
 * ReportRouteImport finally shows the lists that were gathered.
 */
#include "manager/ImportRecords.h"

#include <algorithm>
#include <cstdio>

#include "dblib/dfRTE.h"
#include "dblib/dfUSR.h"
#include "manager/RenumberRoute.h"
#include "platform/App.h"
#include "platform/MessageBox.h"

namespace {

// The number is passed as unsigned to match "%x". Messages longer than 63 characters are cut by
// snprintf.
void ShowNumbered(const char* format, int32_t number) {
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<unsigned>(number));
    platform::ShowMessage(text);
}

}  // namespace

// find returns npos when there is no NUL, so min then picks length. For example, "AB\tC  " with
// length 7 becomes "AB C".
std::string ImportText(const std::string& text, size_t length) {
    std::string out = text.substr(0, std::min(length, text.find('\0')));
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// With keepNewer, a stored time of 500 keeps the record against an incoming 400. An incoming time
// of 0 always overwrites.
void StoreUserWaypoint(dfUSR& usr, const std::string& ident, int32_t latitude, int32_t longitude, uint32_t time,
                       const std::string& name, uint32_t icon, bool keepNewer, int32_t& highest) {
    usr.SelectIndex("uident");
    SetField(usr.uident, ident);
    const bool known = usr.Find() == 0;
    if (known && keepNewer && time != 0 && static_cast<uint32_t>(usr.utime) >= time) return;
    // The ident is written again, so the new record carries it whatever the failed Find left in
    // the buffer.
    if (!known) SetField(usr.uident, ident);
    usr.ulat = latitude;
    usr.ulong = longitude;
    usr.utime = static_cast<int32_t>(time);
    SetField(usr.uname, name);
    usr.uicon = static_cast<int32_t>(icon);
    if (known) {
        if (usr.Amend() != 0) ShowNumbered("Amend USR 0x%x failed", usr.usno);
        return;
    }
    // highest advances only after a successful insert, so a failed insert leaves the number free
    // for the next record.
    usr.usno = highest + 1;
    if (usr.Insert() != 0) {
        platform::ShowMessage("Insert USR failed");
        return;
    }
    highest = usr.usno;
}

// With 23 names, the box shows the heading, 20 names and "... and 3 more".
void ShowNameList(const std::string& heading, const std::vector<std::string>& names) {
    constexpr size_t kShown = 20;
    std::string text = heading;
    for (size_t i = 0; i < names.size() && i < kShown; ++i) text += "\n" + names[i];
    if (names.size() > kShown) text += "\n... and " + std::to_string(names.size() - kShown) + " more";
    platform::ShowMessage(text);
}

// Searching for 500000 and stepping back with Prev when there is no exact match lands on the
// highest route number, floored at 0. next_ starts there, so the first new route tries that number
// plus one. The full scan then marks every number from 0 to 19 already in the file.
ImportRouteNumbers::ImportRouteNumbers(dfRTE& rte) {
    rte.SelectIndex("rtno");
    rte.rtno = 500000;
    if (rte.Find() == 0 || rte.Prev(1) == 0) highest_ = std::max(rte.rtno, 0);
    next_ = highest_;
    rte.Rewind();
    while (rte.Next(1) == 0) {
        if (rte.rtno >= 0 && rte.rtno <= kImportedRouteNumbers) used_[rte.rtno] = true;
    }
}

// Example: the highest number is 5 and 0 and 5 are used, so the calls give 6, then 7. When next_ +
// 1 would be 20 or is taken, the lowest free number is used instead. madeNew_ keeps GivenRoute
// from handing the same number out again.
int ImportRouteNumbers::NewRoute() {
    int number = next_ + 1;
    if (number < 0 || number > kImportedRouteNumbers || used_[number]) {
        number = -1;
        for (int n = 0; n <= kImportedRouteNumbers && number < 0; ++n)
            if (!used_[n]) number = n;
    }
    if (number < 0) return -1;
    used_[number] = madeNew_[number] = true;
    next_ = number;
    return number;
}

// A number from the file that is in range and not made new here is kept even when the database
// holds it; replace then tells the caller to replace that route. Any other number falls back to
// NewRoute, which may return -1.
int ImportRouteNumbers::GivenRoute(int number, bool& replace) {
    replace = false;
    if (number < 0 || number > kImportedRouteNumbers || madeNew_[number]) return NewRoute();
    replace = true;
    used_[number] = true;
    return number;
}

void InsertRouteRecord(dfRTE& rte, int route, int32_t& highest, const char* failure, RouteImport& import) {
    rte.rtsno = highest + 1;
    rte.rtno = route;
    // Order 0 is the title record and is inserted as it stands; only points get a leg and a
    // default ident.
    if (rte.rtorder >= 1) {
        rte.rtrange = rte.rtbearing = 0;
        // The leg must be computed from the previous point's place before import is moved on to
        // this point.
        if (rte.rtorder > 1) LegRangeBearing(import.latitude, import.longitude);
        import.latitude = rte.rtlat;
        import.longitude = rte.rtlong;
        if (ImportText(std::string(rte.rtident, sizeof rte.rtident), sizeof rte.rtident - 1).empty()) {
            char ident[sizeof rte.rtident];
            // order % 1000 keeps the number to three digits: order 7 gives RP007.
            std::snprintf(ident, sizeof ident, "RP%03d", rte.rtorder % 1000);
            SetField(rte.rtident, ident);
            import.named.push_back(ident);
        }
    }
    if (rte.Insert() != 0) {
        ShowNumbered(failure, rte.rtsno);
        return;
    }
    highest = rte.rtsno;
}

std::string RouteLabel(const std::string& title, int place) {
    return title.empty() ? "route " + std::to_string(place) + " of the file (no name)" : title;
}

// Example: 50 points with kImportedRouteOrders at 19 gives "... 31 of its 50 points". The label
// uses import.routes as the route's place in the file.
void NoteCutRoute(RouteImport& import, const std::string& title, int route, int points) {
    import.cut.push_back(RouteLabel(title, import.routes) + " (route " + std::to_string(route) + "): " +
                         std::to_string(points - kImportedRouteOrders) + " of its " + std::to_string(points) +
                         " points");
}

void ReportRouteImport(const RouteImport& import) {
    if (!import.named.empty())
        ShowNameList(import.named.size() == 1
                         ? std::string("1 route point had no ident and was named by its place in the route:")
                         : std::to_string(import.named.size()) +
                               " route points had no ident and were named by their place in the route:",
                     import.named);
    if (!import.cut.empty())
        ShowNameList((import.cut.size() == 1 ? std::string("1 route had more than ")
                                             : std::to_string(import.cut.size()) + " routes had more than ") +
                         std::to_string(kImportedRouteOrders) +
                         " points, as many as a route holds; the points after them were left out:",
                     import.cut);
    if (!import.dropped.empty())
        ShowNameList("No free route number for an imported route: " +
                         (import.dropped.size() == 1 ? std::string("1 route was left out:")
                                                     : std::to_string(import.dropped.size()) + " routes were left out:"),
                     import.dropped);
    // Status 4 is set only while the exit code is still 0, so an earlier status is kept. Points
    // that were named do not set it.
    platform::App* app = platform::App::Current();
    if ((!import.cut.empty() || !import.dropped.empty()) && app && app->ExitCode() == 0) app->SetExitCode(4);
}

void EraseRoute(dfRTE& rte, int number) {
    rte.SelectIndex("rtno");
    rte.rtno = number;
    // When the key is not matched exactly, ReadCurrent reads where the index stopped. The loop
    // then erases records while they belong to the route and stops at another route, at the end,
    // or when an erase fails.
    bool ok = rte.Find() == 0 || rte.ReadCurrent() == 0;
    while (ok && rte.rtno == number) {
        if (rte.Erase() != 0) return;
        ok = rte.Next(1) == 0;
    }
}
