/*
 * Prepares and writes the airway parts of the image. Prepare or BeginPrepare reads the six-byte
 * airway points once. MakeReady then keeps the INT, NDB and VOR positions, turns each point's
 * serial into a record number, builds and sorts the waypoint index, and starts the grid on
 * gridWork_. Point writers use UsesFrom and UseOf to find each record's first index entry.
 * WriteAirways writes sections 46 and 45 and WriteIndex writes section 47. WriteGrid waits for the
 * grid, writes sections 74 and 73, and frees the tables, so it has to come last.
 */
#include "gen696/CreateImageAirways696.h"

#include <algorithm>
#include <iterator>

#include "common/CLocale.h"
#include "dblib/dfAWPS.h"
#include "dblib/dfAWYS.h"
#include "gen696/AirwayGrid696.h"
#include "gen696/CreateImagePoints696.h"
#include "gen696/ImageFile696.h"
#include "gen696/PointIndexes696.h"
#include "platform/MessageBox.h"

namespace ci696 {

AirwaysPhase::~AirwaysPhase() {
    // The preparing begins the grid: it ends first.
    try {
        // Anything Join throws is swallowed, because an exception leaving a destructor would end
        // the program.
        preparing_.Join();
    } catch (...) {
    }
}

template <class Rec>
void AirwaysPhase::StorePositions(const PointsPhase& points) {
    using T = PointTraits696<Rec>;
    Table<std::pair<int32_t, int32_t>>& positions = positions_[T::kType];
    positions.clear();
    positions.reserve(points.Records<Rec>().size());
    for (const Rec& rec : points.Records<Rec>()) {
        // The position is packed and unpacked again, so the grid works from the values the packed
        // form gives back.
        uint8_t head[8] = {};
        PackPosition696(head, T::Lat(rec), T::Lon(rec));
        int32_t lat = 0;
        int32_t lon = 0;
        UnpackPosition696(head, &lat, &lon);
        positions.emplace_back(lat, lon);
    }
}

// The waypoint index sorted by type (VOR, NDB, INT), record number and position, a point that
// follows its airway's head standing at the head.
void AirwaysPhase::Prepare(const PointsPhase& points) {
    // A second call, after BeginPrepare or an earlier Prepare, only waits for MakeReady instead of
    // running it twice.
    if (ready_) {
        preparing_.Join();
        return;
    }
    ready_ = true;
    ReadAirwayPoints();
    MakeReady(points);
}

void AirwaysPhase::BeginPrepare(const PointsPhase& points) {
    if (ready_) return;
    ready_ = true;
    ReadAirwayPoints();
    // `points` is captured by reference, so it must outlive the worker and stay unchanged until
    // Prepare joins it.
    preparing_.Start([this, &points] { MakeReady(points); });
}

void AirwaysPhase::ReadAirwayPoints() {
    airwayPoints_.clear();
    dbif_open<AwpsRecord>();
    const Table<AwpsRecord> awps = RecordsByNumber(&AwpsRecord::wpsno);
    // Each AWPS record adds its six bytes, which make one airway point.
    airwayPoints_.reserve(awps.size() * 6);
    for (const AwpsRecord& w : awps) airwayPoints_.insert(airwayPoints_.end(), w.wprec, w.wprec + 6);
    dbif_close<AwpsRecord>();
}

void AirwaysPhase::MakeReady(const PointsPhase& points) {
    StorePositions<IntRecord>(points);
    StorePositions<NdbRecord>(points);
    StorePositions<VorRecord>(points);
    const uint32_t total = static_cast<uint32_t>(airwayPoints_.size() / 6);
    missingPoint_ = UINT32_MAX;
    for (uint32_t i = 0; i < total; ++i) {
        uint8_t* rec = &airwayPoints_[i * 6];
        // The top two bits give the kind (1 INT, 2 NDB, 3 VOR) and 0 means no point; points with
        // bit 0 set are skipped. For example, 0x80 is an NDB and 0x81 is skipped.
        const uint32_t type = rec[0] >> 6;
        if ((rec[0] & 1) != 0 || type == 0) continue;
        // The serial is the low 18 bits of bytes 1-3. For example, the bytes 34 12 05 give
        // 0x051234 & 0x3FFFF = 0x11234.
        const uint32_t serial = (rec[1] | rec[2] << 8 | rec[3] << 16) & 0x3FFFF;
        uint32_t recno = 0;
        if (!points.Map(kPointTypes[type]).Find(static_cast<int32_t>(serial), &recno)) {
            missingPoint_ = i;
            missingText_ = StringFormatC("Cannot continue with airways because %s(%x) is missing",
                                         kPointLayouts696[kPointTypes[type]].name, serial);
            break;
        }
        // The record number overwrites the serial, and only the low two bits of byte 3 change, so
        // its upper six bits survive.
        rec[1] = static_cast<uint8_t>(recno);
        rec[2] = static_cast<uint8_t>(recno >> 8);
        rec[3] = static_cast<uint8_t>((rec[3] & 0xFC) | ((recno >> 16) & 3));
    }
    waypointUses_.clear();
    useBeyondRecords_ = false;
    if (missingPoint_ != UINT32_MAX || total > kNoAirway696) return;   // the airways step stops the run
    waypointUses_.reserve(total);
    uint32_t head = 0;
    for (uint32_t i = 0; i < total; ++i) {
        const uint8_t* rec = &airwayPoints_[i * 6];
        // A first byte of 12 marks an airway head; its entry index becomes the position for the
        // point that follows it.
        if (rec[0] == 12) {
            head = i;
            continue;
        }
        if ((rec[0] & 1) != 0 || (rec[0] >> 6) == 0) continue;
        const uint32_t recno = rec[1] | rec[2] << 8 | (rec[3] & 3u) << 16;
        const bool afterHead = i > 0 && airwayPoints_[(i - 1) * 6] == 12;
        waypointUses_.push_back({static_cast<uint32_t>(rec[0] >> 6), recno, afterHead ? head : i});
    }
    // Positions rise with the points, so an order that keeps ties' order takes them in turn.
    SortWords696 words;
    words.reserve(waypointUses_.size());
    for (uint32_t i = 0; i < waypointUses_.size(); ++i) {
        const WaypointUse& u = waypointUses_[i];
        // The high word is (3 - type) << 18 | recno, so VOR sorts before NDB before INT. The low
        // word is the entry index, which keeps uses of one record in position order. For example,
        // NDB record 5 at entry 7 gives 0x40005 << 32 | 7.
        words.push_back(static_cast<uint64_t>((3 - u.type) << 18 | u.recno) << 32 | i);
    }
    SortWordsByKey696(&words);
    Table<WaypointUse> sorted;
    sorted.reserve(words.size());
    for (uint64_t w : words) sorted.push_back(waypointUses_[static_cast<uint32_t>(w)]);
    waypointUses_.swap(sorted);
    for (const WaypointUse& u : waypointUses_) {
        // This is only recorded here; WriteIndex aborts on it after section 47 is written.
        if (u.recno >= points.Map(kPointTypes[u.type]).Count()) useBeyondRecords_ = true;
    }
    // The airway points and positions are final: the grid is worked out meanwhile (at once where
    // no thread can start).
    gridWork_.Start([this] { WorkOutGrid(&grid_); });
}

size_t AirwaysPhase::UsesFrom(PointType696 type, uint32_t recno) const {
    // The waypoint index holds VOR, NDB, INT in turn (kinds 3, 2, 1), each in record order.
    const auto kind = static_cast<uint32_t>(std::find(std::begin(kPointTypes), std::end(kPointTypes), type) - kPointTypes);
    const auto before = [kind, recno](const WaypointUse& u) {
        return u.type != kind ? u.type > kind : u.recno < recno;
    };
    return static_cast<size_t>(std::partition_point(waypointUses_.begin(), waypointUses_.end(), before) -
                               waypointUses_.begin());
}

bool AirwaysPhase::UseOf(PointType696 type, uint32_t recno, size_t* cursor, uint32_t* entry) const {
    const Table<WaypointUse>& uses = waypointUses_;
    size_t& u = *cursor;
    while (u < uses.size() && kPointTypes[uses[u].type] == type && uses[u].recno < recno) ++u;
    if (u < uses.size() && kPointTypes[uses[u].type] == type && uses[u].recno == recno) {
        *entry = static_cast<uint32_t>(u);
        return true;
    }
    return false;
}

StepStatus AirwaysPhase::WriteAirways(OperationContext& c, ImageFile696& image, WholeCalls& whole) {
    // The first call does all the work; later calls are answered from `whole` as progress.
    if (c.calls > 0) return whole.Answer(c);
    const uint32_t start46 = image.End();
    dbif_open<AwysRecord>();
    const uint32_t total = static_cast<uint32_t>(airwayPoints_.size() / 6);
    if (total > kNoAirway696) {
        return Abort(c, Framed(StringFormatC("%u airway points do not fit an 18-bit position", total)));
    }
    // Point n is the progress's call n.
    for (uint32_t n = 0; n < total; ++n) {
        // The points before the missing one are already appended. The failure is reported at call
        // n, and its message box is shown when that call is reached.
        if (n == missingPoint_) {
            return whole.Failed(c, n, [text = missingText_](OperationContext& at) {
                platform::ShowMessage(text);
                return Abort(at, "");
            });
        }
        if (!image.Append(&airwayPoints_[n * 6], 6)) return whole.FailedWrite(c, n);
    }
    // Section 46 is `total` records of 6 bytes; section 45 follows as 8-byte airway records in
    // `wsno` order.
    if (!image.SetDirectoryEntry(46, start46, total, 6)) return whole.FailedWrite(c, total);
    const uint32_t start = image.End();
    uint32_t count = 0;
    AwysRecord w{};
    dbif_index<AwysRecord>("wsno");
    for (bool found = dbif_first(w); found; found = dbif_next(w)) {
        if (!image.Append(w.wrec, sizeof w.wrec)) return whole.FailedWrite(c, total);
        ++count;
    }
    dbif_close<AwysRecord>();
    if (!image.SetDirectoryEntry(45, start, count, 8)) return whole.FailedWrite(c, total);
    return whole.Done(c, total);
}

// The points' airway fields went into their records as they were written.
StepStatus AirwaysPhase::WriteIndex(OperationContext& c, ImageFile696& image) {
    if (c.calls == 0) {
        const uint32_t start = image.End();
        const size_t n = waypointUses_.size();
        for (size_t i = 0; i < n; ++i) {
            const WaypointUse& u = waypointUses_[i];
            const bool more = i + 1 < n && waypointUses_[i + 1].type == u.type && waypointUses_[i + 1].recno == u.recno;
            // Bit 18 flags that another entry follows for the same record. For example, position
            // 0x123 with more gives 0x40123, written as the bytes 23 01 04.
            const uint32_t v = u.position | (more ? 0x40000u : 0);
            const uint8_t bytes[3] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16)};
            if (!image.Append(bytes, 3)) return WriteFailed(c);
        }
        if (!image.SetDirectoryEntry(47, start, static_cast<uint32_t>(n), 3)) return WriteFailed(c);
        // The second call reports a use past its section only after the index is written.
        return StepStatus::Again;
    }
    if (useBeyondRecords_) return Abort(c, Framed("Cannot write " + c.imageName + ": a use names a record past its section"));
    return StepStatus::Next;
}

void AirwaysPhase::WorkOutGrid(GridSections* grids) const {
    GridSections& out = *grids;
    AirwayGrid696 grid;
    bool previous = false;
    int32_t prevLat = 0;
    int32_t prevLon = 0;
    for (uint32_t i = 0; i < airwayPoints_.size() / 6; ++i) {
        const uint8_t* rec = &airwayPoints_[i * 6];
        if (rec[0] == 12) {
            // The head carries the airway's 18-bit serial. `previous` is reset so that no segment
            // joins two airways.
            grid.StartAirway((rec[1] | rec[2] << 8 | rec[3] << 16) & 0x3FFFF);
            previous = false;
            continue;
        }
        if ((rec[0] & 1) != 0 || (rec[0] >> 6) == 0) continue;
        const PointType696 type = kPointTypes[rec[0] >> 6];
        const uint32_t recno = rec[1] | rec[2] << 8 | (rec[3] & 3u) << 16;
        // A record number past the kept positions marks the grid as failed, and WriteGrid then
        // returns WriteFailed.
        if (recno >= positions_[type].size()) {
            out.ok = false;
            return;
        }
        const auto [lat, lon] = positions_[type][recno];
        if (previous) grid.AddSegment(prevLat, prevLon, lat, lon);
        previous = true;
        prevLat = lat;
        prevLon = lon;
    }
    grid.Sections(&out.lists, &out.entries, &out.runs, &out.count);
}

StepStatus AirwaysPhase::WriteGrid(OperationContext& c, ImageFile696& image) {
    // The grid work is not started when MakeReady stopped early or never ran, so it is worked out
    // here instead.
    if (gridWork_.Started()) {
        gridWork_.Join();
    } else {
        WorkOutGrid(&grid_);
    }
    // The result is moved out and grid_ is reset, so the buffers are no longer held by the member.
    const GridSections g = std::move(grid_);
    grid_ = GridSections();
    if (!g.ok) return WriteFailed(c);
    // Each directory entry takes image.End() before its data is appended. Section 74 counts
    // entries of 3 bytes and section 73 counts records of 26 bytes.
    if (!image.SetDirectoryEntry(74, image.End(), g.entries, 3) || !image.Append(g.lists.data(), g.lists.size()) ||
        !image.SetDirectoryEntry(73, image.End(), g.count, 26) || !image.Append(g.runs.data(), g.runs.size())) {
        return WriteFailed(c);
    }
    // Swapping with empty tables releases their memory, so UsesFrom and UseOf find nothing after
    // this point.
    Table<uint8_t>().swap(airwayPoints_);
    Table<WaypointUse>().swap(waypointUses_);
    for (auto& positions : positions_) Table<std::pair<int32_t, int32_t>>().swap(positions);
    return StepStatus::Next;
}

}  // namespace ci696
