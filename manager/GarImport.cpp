/*
 * Reads GAR packets from a reader whose first header has already been taken, and stores them as
 * user waypoints or route records. StartGarImport checks that first packet and decides whether an
 * import may start. ImportUsrGar and ImportRteGar then consume the packet stream through
 * ReadGarHeader, and the GarRecord readers take each packet apart in the layout its header's
 * format names. User waypoints are all collected before any ident is given. Route packets are
 * stored as they arrive, a title record per route followed by its waypoints, and a summary is
 * reported at the end.
 */
#include "manager/GarExchange.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dblib/dfRTE.h"
#include "dblib/dfUSR.h"
#include "manager/GarRecord.h"
#include "manager/ImportIdents.h"
#include "manager/ImportRecords.h"
#include "platform/MessageBox.h"

namespace {

// A route height in feet from the bits of a float altitude: rounded, the unknown altitude as 0.
int32_t HeightFromBits(uint32_t bits) {
    float altitude;
    std::memcpy(&altitude, &bits, sizeof altitude);
    // The unknown-altitude bits, a non-finite value and any magnitude past 2e9 (more than int32_t
    // holds) all give 0 instead of a rounded height.
    if (bits == GarUnknownAltitudeBits() || !std::isfinite(altitude) || std::fabs(altitude) > 2.0e9f) return 0;
    return static_cast<int32_t>(std::lround(altitude));
}

}  // namespace

bool StartGarImport(GarReader& reader, GarPacket& packet, GarHeader& header, bool routes) {
    // Reset first, so that a header read that fails leaves format 0 and no message is shown below.
    header = GarHeader{};
    const int read = ReadGarHeader(reader, packet, header);
    // Accepted only when one header was read, its format and count are nonzero, and the first
    // packet is of the kind asked for: a route header for routes, a user waypoint otherwise.
    if (read == 1 && header.format != 0 && header.count != 0 &&
        packet.id == (routes ? kGarRouteHeader : kGarUserWaypoint))
        return true;
    // A message only when something was read; a read that failed before setting a format stays
    // silent.
    if (header.format != 0 || read == 1)
        platform::ShowMessage(routes ? "File Type is not Routes, or file is empty"
                                     : "File Type is not USR Waypoints, or file is empty");
    return false;
}

void ImportUsrGar(GarReader& reader, GarPacket& packet, GarHeader& header, dfUSR& usr, int32_t& highest) {
    struct Incoming {
        std::string name, comment;
        int32_t latitude, longitude;
        uint32_t time, symbol;
    };
    // Every waypoint first, so that the idents are given knowing every name of the file.
    std::vector<Incoming> incoming;
    // The stream is consumed up to the first packet of another kind or a failed read; that packet
    // is left in `packet` for the caller.
    while (packet.id == kGarUserWaypoint) {
        const int format = header.format;
        // Packets shorter than the fixed part are skipped, and the next header is still read.
        if (packet.size >= GarFixedPart(format)) {
            const GarTexts texts = GarGetTexts(packet.data, packet.size, format);
            Incoming& w = incoming.emplace_back();
            w.name = ImportText(texts.ident, texts.ident.size());
            w.comment = ImportText(texts.comment, 31);
            GarGetPosition(packet.data, packet.size, format, w.latitude, w.longitude, w.time);
            w.symbol = GarGetSymbol(packet.data, packet.size, format);
        }
        if (ReadGarHeader(reader, packet, header) != 1) break;
    }
    // Every name is reserved with its position before any Take, so ImportIdents can settle clashes
    // among the file's own names and the waypoints already stored. A Take that gives an empty
    // ident stores nothing.
    ImportIdents idents(7, StoredUserWaypoints(usr));
    for (const Incoming& w : incoming) idents.Reserve(w.name, {w.latitude, w.longitude});
    for (const Incoming& w : incoming) {
        const std::string ident = idents.Take(w.name);
        if (!ident.empty()) StoreUserWaypoint(usr, ident, w.latitude, w.longitude, w.time, w.comment, w.symbol, true, highest);
    }
    idents.Report();
}

namespace {

void ImportRtePackets(GarReader& reader, GarPacket& packet, GarHeader& header, dfRTE& rte, int32_t& highest,
                      ImportRouteNumbers& numbers, RouteImport& import) {
    // Stays -1 while no route is open or the open route got no number.
    int route = -1;
    int order = 0;
    int points = 0;        // waypoints of the current route in the file
    bool leftOut = false;  // the current route had no route number
    std::string title;
    auto insert = [&](const char* failure) { InsertRouteRecord(rte, route, highest, failure, import); };
    auto endRoute = [&] {
        if (route >= 0 && points > kImportedRouteOrders) NoteCutRoute(import, title, route, points);
        route = -1;
        points = 0;
        leftOut = false;
    };
    // A route's title record; without a route number left, the route is named as left out and
    // its waypoints are passed over.
    auto startRoute = [&](int given, const std::string& routeTitle) {
        endRoute();
        ++import.routes;
        title = routeTitle;
        bool replace = false;
        // A new-layout header carries no number (given -1) and always asks for a new one. An
        // old-layout number goes through GivenRoute, which may mark an existing route as replaced
        // so that it is erased first.
        route = given < 0 ? numbers.NewRoute() : numbers.GivenRoute(given, replace);
        if (route < 0) {
            import.dropped.push_back(RouteLabel(title, import.routes));
            leftOut = true;
            return;
        }
        if (replace) EraseRoute(rte, route);
        rte.Clear();
        SetField(rte.rtname1, title);
        // The title record takes order 0, so the route's waypoints are numbered from 1.
        rte.rtorder = 0;
        insert("Insert RTE wpt 0x%x failed");
        order = 1;
    };
    do {
        const int format = header.format;
        // A do/while, because the first packet was read before this call.
        if (packet.id == kGarEnd) break;
        // An old-layout header needs one byte for its route number; an empty one is passed over.
        if (packet.id == kGarRouteHeader && (GarNewLayout(format) || packet.size >= 1)) {
            const int given = GarNewLayout(format) ? -1 : packet.data[0];
            startRoute(given, GarGetRouteTitle(packet.data, packet.size, format));
        } else if (packet.id == kGarRouteWaypoint && packet.size >= GarFixedPart(format)) {
            // A waypoint before any route header opens an untitled route with a new number.
            if (route < 0 && !leftOut) startRoute(-1, "");
            // `points` counts every waypoint of the route, stored or not, so endRoute can report
            // how many there were when more than kImportedRouteOrders came.
            if (!leftOut && ++points <= kImportedRouteOrders) {
                const uint8_t* r = packet.data;
                const int size = packet.size;
                const GarTexts texts = GarGetTexts(r, size, format);
                rte.Clear();
                rte.rtorder = order++;
                uint32_t time;
                GarGetPosition(r, size, format, rte.rtlat, rte.rtlong, time);
                rte.rttime = static_cast<int32_t>(time);
                SetField(rte.rtident, ImportText(texts.ident, 7));
                rte.rttype = GarGetWaypointType(r, size, format);
                // Type 1 takes neither name; type 4 takes its comment as the first name and no
                // second name; every other type takes its name and city.
                if (rte.rttype != 1) {
                    SetField(rte.rtname1, ImportText(rte.rttype == 4 ? texts.comment : texts.name, 31));
                    // The whole field: a city of 24 characters or more keeps its "@" and state.
                    if (rte.rttype != 4) SetField(rte.rtname2, ImportText(texts.city, sizeof rte.rtname2 - 1));
                }
                std::string country;
                uint32_t altitude;
                GarGetCountryAltitude(r, size, format, country, altitude);
                // At most two bytes of the country are copied, and none when it is empty.
                std::memcpy(rte.rtcnt, country.data(), std::min<size_t>(country.size(), 2));
                rte.rtht = HeightFromBits(altitude);
                rte.rticon = static_cast<int32_t>(GarGetSymbol(r, size, format));
                insert("Insert RTE wpt 0x%x failed");
            }
        }
    } while (ReadGarHeader(reader, packet, header) == 1);
    // Closes the last route, which no later header closes.
    endRoute();
}

}  // namespace

void ImportRteGar(GarReader& reader, GarPacket& packet, GarHeader& header, dfRTE& rte, int32_t& highest,
                  ImportRouteNumbers& numbers) {
    RouteImport import;
    ImportRtePackets(reader, packet, header, rte, highest, numbers, import);
    ReportRouteImport(import);
}
