/*
 * Turns the user-waypoint and route records into the bytes of a GAR file. A GarWriter collects
 * packets: each waypoint packet starts from a prepared record and is filled by the GarRecord
 * setters, and routes add a header packet and, in the newer layout, link packets. Finish refuses a
 * file with more than kGarMaxRecords packets; otherwise it writes the closing command and hands
 * the bytes over. The record files must already be open.
 */
#include "manager/GarExchange.h"

#include <cstring>
#include <string_view>

#include "dblib/dfRTE.h"
#include "dblib/dfUSR.h"
#include "manager/FieldText.h"
#include "manager/GarRecord.h"
#include "manager/RouteSlots.h"
#include "platform/MessageBox.h"

namespace {

bool Finish(GarWriter& writer, int command, std::string& bytes) {
    // On refusal, `bytes` is left untouched.
    if (writer.Count() > kGarMaxRecords) {
        platform::ShowMessage("Too many records for one file");
        return false;
    }
    writer.Finish(command);
    bytes = writer.TakeBytes();
    return true;
}

uint32_t FloatBits(float value) {
    uint32_t bits;
    // Gives the IEEE bit pattern of the float; 1.0f gives 0x3F800000.
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

}  // namespace

bool ExportUsrGar(dfUSR& usr, int format, uint16_t productId, std::optional<int32_t> onlyNumber,
                  std::string& bytes) {
    GarWriter writer(productId);
    // The fields every user waypoint shares are set once; each record starts from a copy.
    uint8_t shared[256];
    GarInitRecord(shared, format);
    GarSetWaypointType(shared, format, 4);
    GarSetCountryAltitude(shared, format, "  ", GarUnknownAltitudeBits());
    auto put = [&] {
        uint8_t* record = writer.Begin(kGarUserWaypoint, shared);
        GarSetPosition(record, format, usr.ulat, usr.ulong, static_cast<uint32_t>(usr.utime));
        GarSetSymbol(record, format, static_cast<uint32_t>(usr.uicon));
        writer.End(GarPutWaypointTexts(record, format, usr.uident, usr.uname) - 3);
    };
    // A single record is found by number; when there is no match, a file with no waypoints is
    // still finished.
    if (onlyNumber) {
        usr.SelectIndex("usno");
        usr.usno = *onlyNumber;
        if (usr.Find() == 0) put();
    } else {
        writer.Reserve(usr.SlotCount());
        usr.SelectIndex("uident");
        usr.Rewind();
        while (usr.Next(1) == 0 && writer.Count() <= kGarMaxRecords) put();
    }
    return Finish(writer, kGarCommandWaypoints, bytes);
}

bool ExportRteGar(dfRTE& rte, int format, uint16_t productId, std::string& bytes) {
    GarWriter writer(productId);
    uint8_t blank[256], record[256], link[256];
    GarInitRecord(blank, format);
    const int linkSize = GarPutRouteLink(link);
    RouteSlots route;
    // A packet for each record and, in the newer layout, a link before each waypoint but the
    // first, as a unit sends a route (a link ties two waypoints); the file never moves as it grows.
    writer.Reserve(2 * rte.SlotCount());
    // Each pass collects the next route numbered `from` or higher, and the next search starts just
    // after that route's number.
    for (int from = 0; CollectNextRoute(rte, from, route) && writer.Count() <= kGarMaxRecords;
         from = route.number + 1) {
        // Slot 0 holds the route's title record; its rtname1 is the header title, and the title is
        // empty without one.
        const std::string title(route.slots[0] ? FieldView(route.slots[0]->rtname1) : "");
        writer.Put(kGarRouteHeader, record, GarPutRouteHeader(record, format, route.number, title, productId));
        bool first = true;
        for (size_t order = 1; order < route.slots.size(); ++order) {
            const auto& point = route.slots[order];
            if (!point) continue;
            // `first` is cleared only by a waypoint that is written, so empty slots before the
            // first point produce no leading link.
            if (GarNewLayout(format) && !first) writer.Put(kGarRouteLink, link, linkSize);
            first = false;
            uint8_t* waypoint = writer.Begin(kGarRouteWaypoint, blank);
            GarSetWaypointType(waypoint, format, point->rttype);
            GarSetPosition(waypoint, format, point->rtlat, point->rtlong, static_cast<uint32_t>(point->rttime));
            // The route height goes in as the bit pattern of a float.
            GarSetCountryAltitude(waypoint, format, point->rtcnt, FloatBits(static_cast<float>(point->rtht)));
            GarSetSymbol(waypoint, format, static_cast<uint32_t>(point->rticon));
            writer.End(GarPutRoutePointTexts(waypoint, format, point->rtident, point->rtname1, point->rttype == 4,
                                             point->rtname2) -
                       3);
        }
    }
    return Finish(writer, kGarCommandRoutes, bytes);
}
