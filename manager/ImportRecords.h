// What the GAR and GPX importers share: storing a user waypoint by its ident, inserting route
// records, and the route numbers imported routes take.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class dfUSR;
class dfRTE;

// Waypoints an imported route keeps (the route dialogs' and renumbering's limit).
constexpr int kImportedRouteOrders = 19;
// Route numbers imported routes take: 0 to this.
constexpr int kImportedRouteNumbers = 19;

// A user waypoint from a file. With `keepNewer`, a known ident whose stored time word is at least
// the incoming one (when that is not 0) is left as it is. Otherwise a known ident is amended
// ("Amend USR 0x%x failed") and a new one inserted as record highest + 1 ("Insert USR failed").
// The user-waypoint file is open.
void StoreUserWaypoint(dfUSR& usr, const std::string& ident, int32_t latitude, int32_t longitude, uint32_t time,
                       const std::string& name, uint32_t icon, bool keepNewer, int32_t& highest);

// An ident or text from a file cut to `length` characters, control characters (a TAB, a line
// end) as blanks, trailing blanks cut.
std::string ImportText(const std::string& text, size_t length);

// A message box: the heading, then the names one to a line (the first 20, then how many more).
void ShowNameList(const std::string& heading, const std::vector<std::string>& names);

// Copies a text into a record field, zero-padded.
template <size_t N>
void SetField(char (&field)[N], const std::string& text) {
    const size_t length = text.size() < N - 1 ? text.size() : N - 1;
    for (size_t i = 0; i < N; ++i) field[i] = i < length ? text[i] : '\0';
}

// Route numbers for imported routes. A new route takes one above the last new one (at first the
// highest route number in the file) while that is free and at most kImportedRouteNumbers, else
// the lowest free number; -1 when none is free (RouteImport names the route left out).
class ImportRouteNumbers {
public:
    // The route file is open.
    explicit ImportRouteNumbers(dfRTE& rte);
    int NewRoute();
    // A route numbered by its file (formats 1-5): that number when it is one imported routes take
    // and not already given to a new route of this file, else a new route. `replace` tells
    // whether the route of that number in the database is to be replaced.
    int GivenRoute(int number, bool& replace);

private:
    bool used_[kImportedRouteNumbers + 1] = {};
    bool madeNew_[kImportedRouteNumbers + 1] = {};
    int next_ = 0;
    int highest_ = 0;
};

// What one import of routes carries from record to record: where the leg to the next point
// starts (the point inserted before it), the idents given to points that had none, and the
// routes it could not keep whole.
struct RouteImport {
    int32_t latitude = 0, longitude = 0;
    std::vector<std::string> named;
    std::vector<std::string> cut;      // "FIRST (route 3): 31 of its 50 points"
    std::vector<std::string> dropped;  // routes no route number was left for
    int routes = 0;                    // routes of the file met so far
};

// A route of the file: its title, else its place among the file's routes.
std::string RouteLabel(const std::string& title, int place);
// A route stored as `route` that had `points` waypoints, more than kImportedRouteOrders.
void NoteCutRoute(RouteImport& import, const std::string& title, int route, int points);

// Inserts the record the route file holds as record highest + 1 of `route`; on failure the
// message `failure` with the record's number ("Insert RTE wpt 0x%x failed"). A point (order 1
// and up) gets its leg as the renumbering gives it (none for order 1, else from the import's
// last point), so that the renumbering after the import finds it in place; a point without an
// ident is named "RP" and its order in three digits (RP001, RP002, ...).
void InsertRouteRecord(dfRTE& rte, int route, int32_t& highest, const char* failure, RouteImport& import);
// The messages naming the route points InsertRouteRecord gave an ident, the routes cut to
// kImportedRouteOrders points and the routes left out for want of a route number, when there are
// any. A route cut or left out ends an unattended run with status 4.
void ReportRouteImport(const RouteImport& import);

// Erases every record of a route (route file open).
void EraseRoute(dfRTE& rte, int number);
