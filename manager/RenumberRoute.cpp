/*
 * Renumbers one route's points into consecutive orders from 1 and refills each point's leg range
 * and bearing from the point before it. RenumberRoute first reads the route's serial numbers by
 * order through the "rtno" index, then visits them in order through the "rtsno" index and amends
 * each record. LegRangeBearing works on whatever point the rte object holds at the time. The file
 * is opened only if it was not open already and closed only in that case, so callers that hold it
 * open keep it open.
 */
#include "manager/RenumberRoute.h"

#include "common/GreatCircle.h"
#include "manager/KestraneDatabase.h"
#include "platform/MessageBox.h"

namespace {

// Size of the order-to-serial table; orders outside 0..63 are not renumbered.
constexpr int kOrders = 64;
// Points whose new order would reach this value are erased instead of amended.
constexpr int32_t kFirstErasedOrder = 20;

}  // namespace

// Sets the leg of the point now in the rte object, from the given previous position to its own,
// with the distance converted from feet to nautical miles.
void LegRangeBearing(int32_t previousLatitude, int32_t previousLongitude) {
    dfRTE& rte = *KestraneDb().rte;
    int32_t bearing = 0;
    const int32_t feet = GreatCircleDistBearing(previousLatitude, previousLongitude, rte.rtlat, rte.rtlong, &bearing);
    rte.rtrange = FeetToNm(feet);
    rte.rtbearing = bearing;
}

int RenumberRoute(int32_t route, int32_t gap) {
    dfRTE& rte = *KestraneDb().rte;
    const bool held = rte.IsOpen();
    if (!held && rte.Open() != 0) return 0;

    // Entries stay -1 where the route has no point with that order; if two points share an order,
    // the later one read wins.
    int32_t numbers[kOrders];
    for (int32_t& n : numbers) n = -1;
    rte.SelectIndex("rtno");
    rte.rtno = route;
    // Without an exact match the walk starts from ReadCurrent; the rtno test ends it at the first
    // record of another route.
    for (bool ok = rte.Find() == 0 || rte.ReadCurrent() == 0; ok && rte.rtno == route; ok = rte.Next(1) == 0) {
        if (rte.rtorder >= 0 && rte.rtorder < kOrders) numbers[rte.rtorder] = rte.rtsno;
    }

    int visited = 0;
    int32_t next = 1;
    int32_t previousLatitude = 0;
    int32_t previousLongitude = 0;
    rte.SelectIndex("rtsno");
    // Starts at order 1, so the header at order 0 is never renumbered.
    for (int order = 1; order < kOrders; ++order) {
        if (numbers[order] < 0) continue;
        // Counted before Find, so a point whose serial is not found still counts; the callers read
        // 0 as no points left.
        ++visited;
        // A nonzero gap leaves that number free: orders 1, 3 and 7 become 1, 3 and 4 with gap 2,
        // or 1, 2 and 3 with gap 0.
        if (gap != 0 && next == gap) ++next;
        rte.rtsno = numbers[order];
        if (rte.Find() != 0) continue;
        const int32_t latitude = rte.rtlat;
        const int32_t longitude = rte.rtlong;
        if (next < kFirstErasedOrder) {
            const int32_t order0 = rte.rtorder, range0 = rte.rtrange, bearing0 = rte.rtbearing;
            rte.rtorder = next;
            // The first point has no leg, and with a gap every leg is zeroed.
            if (next == 1 || gap != 0) {
                rte.rtrange = 0;
                rte.rtbearing = 0;
            } else {
                LegRangeBearing(previousLatitude, previousLongitude);
            }
            // A point already in its place with its leg is left as it is.
            const bool changed = rte.rtorder != order0 || rte.rtrange != range0 || rte.rtbearing != bearing0;
            if (changed && rte.Amend() != 0) platform::ShowMessage("Amend RTE order failed");
        } else if (rte.Erase() != 0) {
            platform::ShowMessage("Erase Route Wpt failed");
        }
        previousLatitude = latitude;
        previousLongitude = longitude;
        ++next;
    }
    if (!held) rte.Close();
    return visited;
}
