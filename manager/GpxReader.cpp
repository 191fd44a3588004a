/*
 * Reads GPX text into user waypoints and route records. ReadXml drives GpxContent, which collects
 * each top-level <wpt> and each <rte> with its <rtept> children, their coordinates and a few child
 * texts converted to Windows-1252. ReadGpx refuses, with a message, a document that cannot be read
 * or whose root is not <gpx>. ReadGpxWaypoints gives idents through ImportIdents and stores the
 * waypoints, and ReadGpxRoutes stores each route under a new route number. Both return how many
 * points had no valid position, for ReportGpxPointsLeftOut.
 */
#include "manager/GpxReader.h"

#include <cstdio>
#include <string>
#include <vector>

#include "common/Angle.h"
#include "common/CLocale.h"
#include "common/Win1252.h"
#include "common/XmlReader.h"
#include "dblib/dfRTE.h"
#include "dblib/dfUSR.h"
#include "manager/ImportIdents.h"
#include "manager/ImportRecords.h"
#include "manager/SymbolTable.h"
#include "platform/App.h"
#include "platform/MessageBox.h"

namespace {

// Longest text kept, in bytes of the converted text.
constexpr size_t kScannedText = 63;

struct GpxPoint {
    // Set by PointAt only when both lat and lon parse within range.
    bool valid = false;
    int32_t latitude = 0, longitude = 0;
    std::string name, desc, sym;
};

struct GpxRoute {
    // True once the <rte> has a <name> child, even an empty one, so a named route with no points
    // is still imported.
    bool named = false;
    std::string name;
    std::vector<GpxPoint> points;
};

bool ParseDegrees(const std::string_view* value, double limit, double& degrees) {
    if (!value) return false;
    std::string_view v = *value;
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
    // The whole trimmed value must parse: "45.5" passes, while "45.5x", an empty or missing
    // attribute, or anything past the limit fails.
    if (v.empty() || ParseDoubleC(v, &degrees) != v.size()) return false;
    return degrees >= -limit && degrees <= limit;
}

GpxPoint PointAt(const XmlElement& e) {
    GpxPoint point;
    double lat = 0, lon = 0;
    point.valid = ParseDegrees(e.Attribute("lat"), 90.0, lat) && ParseDegrees(e.Attribute("lon"), 180.0, lon);
    if (point.valid) {
        // Both go through DegreesToCircle with the same second argument; an invalid point keeps 0,
        // 0.
        point.latitude = DegreesToCircle(lat, 26);
        point.longitude = DegreesToCircle(lon, 26);
    }
    return point;
}

// An element's text without the white space around it (the line ends and indentation of a
// file laid out in lines).
std::string ScannedText(std::string_view utf8) {
    const size_t first = utf8.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    utf8 = utf8.substr(first, utf8.find_last_not_of(" \t\r\n") - first + 1);
    // Conversion comes before the cut, so the limit counts bytes of the Windows-1252 text.
    return Utf8ToWin1252(utf8).substr(0, kScannedText);
}

// The waypoints and routes of a GPX document.
class GpxContent : public XmlHandler {
public:
    std::string root;
    std::vector<GpxPoint> waypoints;
    std::vector<GpxRoute> routes;

    void StartElement(const XmlElement& e) override {
        // Depths: the root at 1, <wpt> and <rte> at 2, their children at 3, and the children of an
        // <rtept> at 4.
        if (e.depth == 1) root = e.name;
        else if (e.depth == 2 && e.name == "wpt") waypoints.push_back(PointAt(e));
        else if (e.depth == 2 && e.name == "rte") routes.emplace_back();
        else if (e.depth == 3 && e.parent == "rte" && e.name == "rtept") {
            // routes.back() exists, because the enclosing <rte> at depth 2 pushed it.
            routes.back().points.push_back(PointAt(e));
            inRoutePoint_ = true;
        }
    }

    void EndElement(const XmlElement& e, std::string_view text) override {
        if (e.depth == 3 && e.parent == "wpt") {
            // waypoints.back() exists, because the enclosing <wpt> pushed it at depth 2.
            GpxPoint& point = waypoints.back();
            if (e.name == "name") point.name = ScannedText(text);
            else if (e.name == "desc") point.desc = ScannedText(text);
            else if (e.name == "sym") point.sym = ScannedText(text);
        } else if (e.depth == 3 && e.parent == "rte" && e.name == "name") {
            routes.back().named = true;
            // When a route has several <name> children, the last one wins.
            routes.back().name = ScannedText(text);
        } else if (e.depth == 3 && e.name == "rtept") {
            // Any element named rtept closing at depth 3 ends the route point.
            inRoutePoint_ = false;
        } else if (inRoutePoint_ && e.depth == 4 && e.name == "name") {
            // A <name> in a route's first <rtept> stays that point's name (the route's name is
            // the <rte>'s own), as gpsbabel reads it.
            routes.back().points.back().name = ScannedText(text);
        }
    }

private:
    // Inside an <rtept> of an <rte> (one elsewhere, as under a <wpt>, is no route point).
    bool inRoutePoint_ = false;
};

// The document read whole; false after the message that refuses it.
bool ReadGpx(std::string_view text, GpxContent& content) {
    std::string error;
    // The reader's own error text goes into the message.
    if (!ReadXml(text, content, error)) {
        platform::ShowMessage("Not a readable GPX file (" + error + "); nothing imported");
        return false;
    }
    if (content.root != "gpx") {
        platform::ShowMessage("Not a GPX file (its root element is " + content.root + "); nothing imported");
        return false;
    }
    return true;
}

}  // namespace

void ReportGpxPointsLeftOut(int count) {
    if (count == 0) return;
    char text[64];
    std::snprintf(text, sizeof text, "%d GPX points had no valid position", count);
    platform::ShowMessage(text);
    // Points left out end an unattended run as a cut route does.
    platform::App* app = platform::App::Current();
    // Only a zero exit code is replaced, so an earlier nonzero code stands.
    if (app && app->ExitCode() == 0) app->SetExitCode(4);
}

int ReadGpxWaypoints(std::string_view text, dfUSR& usr, int32_t& highest, uint32_t now) {
    GpxContent content;
    if (!ReadGpx(text, content)) return 0;
    ImportIdents idents(7, StoredUserWaypoints(usr));
    for (const GpxPoint& point : content.waypoints) {
        // Only valid points reserve names, so a point without a position never holds an ident.
        if (point.valid) idents.Reserve(point.name, {point.latitude, point.longitude});
    }
    int leftOut = 0;
    for (const GpxPoint& point : content.waypoints) {
        if (!point.valid) {
            ++leftOut;
            continue;
        }
        const std::string ident = idents.Take(point.name);
        if (ident.empty()) continue;  // counted by idents
        // The <desc> becomes the comment, cut to 31 characters. Each waypoint gets `now` as its
        // time, and its symbol code comes from the <sym> name with 4 ORed in.
        StoreUserWaypoint(usr, ident, point.latitude, point.longitude, now, ImportText(point.desc, 31),
                          SymbolCodeFromName(point.sym.c_str()) | 4, false, highest);
    }
    idents.Report();
    return leftOut;
}

int ReadGpxRoutes(std::string_view text, dfRTE& rte, int32_t& highest, ImportRouteNumbers& numbers) {
    GpxContent content;
    if (!ReadGpx(text, content)) return 0;
    int leftOut = 0;
    RouteImport import;
    for (const GpxRoute& route : content.routes) {
        // A route with neither a name nor points is passed over without being counted.
        if (!route.named && route.points.empty()) continue;
        ++import.routes;
        // Each route gets a new number; -1 means none was left, and the route is named as dropped.
        const int number = numbers.NewRoute();
        if (number < 0) {
            import.dropped.push_back(RouteLabel(route.name, import.routes));
            // A dropped route's points are not looked at, so its invalid ones are not counted.
            continue;
        }
        rte.Clear();
        SetField(rte.rtname1, route.name);
        rte.rtorder = 0;
        // The title record takes order 0.
        InsertRouteRecord(rte, number, highest, "Insert RTE name record 0x%x failed", import);
        int order = 0, points = 0;
        for (const GpxPoint& point : route.points) {
            // Invalid points count as left out and take no order, so the stored points stay
            // numbered 1, 2, 3 and on.
            if (!point.valid) {
                ++leftOut;
                continue;
            }
            // Points past kImportedRouteOrders are counted but not stored, and NoteCutRoute gets
            // the full count.
            if (++points > kImportedRouteOrders) continue;
            rte.Clear();
            rte.rtorder = ++order;
            // A route point keeps only its name cut to 7 characters, its position and type 4.
            SetField(rte.rtident, ImportText(point.name, 7));
            rte.rtlat = point.latitude;
            rte.rtlong = point.longitude;
            rte.rttype = 4;
            InsertRouteRecord(rte, number, highest, "Insert RTE wpt 0x%x failed", import);
        }
        if (points > kImportedRouteOrders) NoteCutRoute(import, route.name, number, points);
    }
    ReportRouteImport(import);
    return leftOut;
}
