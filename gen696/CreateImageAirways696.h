// The airways and grid phase of the 696 Create Image: the airway points read once and made
// ready before the INT, NDB and VOR records are written (each takes its airway field at once),
// sections 46, 45 and 47, and the grid (sections 74 and 73), worked out on a worker thread
// from the airway points and positions, which stay as they are once made ready. Hands over each
// point's first entry in the waypoint index.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "gen696/CreateImageStep696.h"
#include "platform/WorkerThread.h"

class ImageFile696;

namespace ci696 {

class PointsPhase;

class AirwaysPhase {
public:
    AirwaysPhase() = default;
    // Waits for the grid being worked out.
    ~AirwaysPhase();
    AirwaysPhase(const AirwaysPhase&) = delete;
    AirwaysPhase& operator=(const AirwaysPhase&) = delete;

    // Once, before the first INT, NDB or VOR record is written: the positions of those records
    // kept, the airway points read, their INT, NDB and VOR references made record numbers, and
    // the waypoint index sorted.
    void Prepare(const PointsPhase& points);
    // Prepare begun on a worker thread once every point is counted: the airway points read
    // here, the rest there; Prepare then waits for it. The points stay as they are meanwhile.
    void BeginPrepare(const PointsPhase& points);
    // Where the entries of the records of `type` from record `recno` on begin in the waypoint
    // index: a cursor for UseOf.
    size_t UsesFrom(PointType696 type, uint32_t recno) const;
    // The first entry of record `recno` of the type in the waypoint index, when it has one; the
    // records are taken in order, each moving `cursor` on.
    bool UseOf(PointType696 type, uint32_t recno, size_t* cursor, uint32_t* entry) const;

    // Sections 46 (airway points) and 45 (airways): done whole, one point a call as the
    // progress counts them.
    StepStatus WriteAirways(OperationContext& c, ImageFile696& image, WholeCalls& whole);
    // Section 47.
    StepStatus WriteIndex(OperationContext& c, ImageFile696& image);
    // Sections 74 and 73.
    StepStatus WriteGrid(OperationContext& c, ImageFile696& image);

    // The waypoint index: per entry the type (1 INT, 2 NDB, 3 VOR), record number and position
    // in section 46.
    struct WaypointUse {
        uint32_t type;
        uint32_t recno;
        uint32_t position;
    };

private:
    // Sections 74 and 73 from the airways' segments.
    struct GridSections {
        bool ok = true;   // false: a point past the records of its type
        std::vector<uint8_t> lists;
        std::vector<uint8_t> runs;
        uint32_t entries = 0;
        uint32_t count = 0;
    };
    template <class Rec>
    void StorePositions(const PointsPhase& points);
    void WorkOutGrid(GridSections* out) const;
    void ReadAirwayPoints();
    // Prepare after the airway points are read.
    void MakeReady(const PointsPhase& points);

    bool ready_ = false;
    Table<uint8_t> airwayPoints_;           // section 46, references made record numbers
    uint32_t missingPoint_ = UINT32_MAX;    // the first point naming a point the image lacks
    std::string missingText_;               // its message
    Table<WaypointUse> waypointUses_;
    bool useBeyondRecords_ = false;   // an entry names a record number past its section
    // The positions of INT, NDB and VOR records as they are written.
    Table<std::pair<int32_t, int32_t>> positions_[4];
    // The grid, worked out from the airway points and positions while the run goes on; what it
    // threw is thrown again where the grid is written.
    GridSections grid_;
    platform::WorkerThread gridWork_;
    platform::WorkerThread preparing_;   // MakeReady begun ahead; last, so that it ends first
};

}  // namespace ci696
