/*
 * Writes an airport's decoded approaches as APPR records, leaving out any whose image type has no
 * database type. Local navaids and local waypoints are decoded against the airport's position and
 * linked to LWPT records. An existing record of the same airport, type and ident is reused;
 * otherwise a new one takes the next LWPT serial.
 */
#include "gen696/ApproachRecords696.h"

#include <cstring>

#include "common/CLocale.h"
#include "gen/api/Database.h"
#include "gen/api/Model.h"
#include "gen/api/RecordCoding.h"
#include "gen696/LocalWaypoint696.h"

namespace {

constexpr uint32_t kKindRunway = 5;
constexpr uint32_t kKindLocalInt = 6;
constexpr uint32_t kKindLocalNdb = 7;
constexpr uint32_t kKindIls = 8;
constexpr int32_t kIlsOtherEnd = 0x2000000;

int32_t RunwaySerial(const std::vector<int32_t>& serials, uint32_t slot) {
    return slot < serials.size() ? serials[slot] : -1;
}

// The airport's LWPT record of this ident and type, added under the next serial number when
// it has none.
int32_t FindOrAddLocal(OperationContext& c, const AptRecord& apt, const LocalWaypoint696& w, int32_t type) {
    LwptRecord l{};
    l.laptno = apt.asno;
    dbif_index<LwptRecord>("laptno");
    // Walks the laptno index while the airport number still matches, comparing type and ident.
    for (bool found = dbif_find(l); found && l.laptno == apt.asno; found = dbif_next(l)) {
        if (l.ltyp == type && std::strncmp(l.lid, w.ident.c_str(), sizeof l.lid) == 0) return l.lsno;
    }
    l = LwptRecord{};
    l.lsno = c.nextSerial[kFileLwpt]++;
    l.laptno = apt.asno;
    l.ltyp = type;
    l.llat = w.lat;
    l.llong = w.lon;
    l.lfreq = w.frequency;
    // Copies one byte short of lid, so the zeroed record keeps the ident terminated.
    std::strncpy(l.lid, w.ident.c_str(), sizeof l.lid - 1);
    dbif_add(l);
    return l.lsno;
}

// Every kind other than 6 and 7 gives the ILS form.
LocalKind696 LocalKindOf(uint32_t kind) {
    return kind == kKindLocalInt ? LocalKind696::Intersection : kind == kKindLocalNdb ? LocalKind696::Ndb : LocalKind696::Ils;
}

}  // namespace

void WriteApproachRecords696(OperationContext& c, const AptRecord& apt, const AirportInfo696& info,
                             const std::vector<int32_t>& runwaySerials, const std::vector<std::string>& approachIds) {
    // pseq counts written approaches only, so a left-out approach leaves no gap.
    int32_t sequence = 0;
    for (size_t i = 0; i < info.approaches.size(); ++i) {
        const ApproachEntry696& a = info.approaches[i];
        const int32_t ptyp = PtypOfApproachType696(a.type);
        if (ptyp < 0) {
            c.AddLine(StringFormatC("APT %x approach %zu: type %u has no database type, left out", apt.asno, i, a.type));
            continue;
        }
        ApprRecord p{};
        p.psno = c.nextSerial[kFileAppr]++;
        p.paptno = apt.asno;
        p.pseq = sequence++;
        p.p6typ = static_cast<int32_t>(a.type);
        p.ptyp = ptyp;
        if (a.idIndex < approachIds.size()) {
            StoreApproachId(p.pid, approachIds[a.idIndex]);
        }
        p.pntyp = static_cast<int32_t>(a.navaidKind);
        if (a.navaidKind == kKindLocalNdb || a.navaidKind == kKindIls) {
            const LocalKind696 kind = LocalKindOf(a.navaidKind);
            const LocalWaypoint696 w = UnpackLocalWaypoint696(kind, a.navaidData, apt.alat, apt.along);
            // A local NDB's type keeps its NDB byte above kind 7. An ILS's type holds its runway's
            // serial (slot from bits 0-6 of the runway byte) above kind 8, plus 0x2000000 when bit
            // 7 marks the other end.
            int32_t type = static_cast<int32_t>(w.ndbByte << 8 | kKindLocalNdb);
            if (kind == LocalKind696::Ils) {
                type = static_cast<int32_t>(static_cast<uint32_t>(RunwaySerial(runwaySerials, w.runway & 127)) << 8 |
                                            kKindIls) |
                       ((w.runway & 128) ? kIlsOtherEnd : 0);
            }
            p.pnsno = FindOrAddLocal(c, apt, w, type);
        } else {
            p.pnsno = static_cast<int32_t>(a.navaidReference);
        }
        for (int k = 0; k < kApproachWaypoints696; ++k) {
            const ApproachWaypoint696& w = a.waypoints[k];
            if (w.type == 0) continue;
            const uint32_t low = w.type & 15;
            // Low nibble 1 gives 1, 5 gives 3 and any other 4; bit 8 is kept and the kind nibble
            // moves up one bit. For example, type 0x51 gives 1 | 0xA0 = 0xA1.
            uint32_t pwtyp = (low == 1 ? 1 : low == 5 ? 3 : 4) | (w.type & 0x100) | (w.type & 0xF0) * 2;
            const uint32_t kind = w.type >> 4 & 15;
            int32_t recno = static_cast<int32_t>(w.reference);
            if (kind == kKindRunway) {
                // Bit 7 of a runway reference, the other end, adds 256. Bits 0-6 pick the runway,
                // giving -1 when they lie beyond the list.
                pwtyp += (w.reference & 128) * 2;
                recno = RunwaySerial(runwaySerials, w.reference & 127);
            } else if (kind == kKindLocalInt || kind == kKindLocalNdb) {
                const LocalWaypoint696 l = UnpackLocalWaypoint696(LocalKindOf(kind), w.data, apt.alat, apt.along);
                // Waypoint LWPT types carry the kind in the high nibble of the low byte.
                const int32_t type = kind == kKindLocalInt ? 0x60 : static_cast<int32_t>(l.ndbByte << 8 | 0x70);
                recno = FindOrAddLocal(c, apt, l, type);
            }
            p.pwtyp[k] = static_cast<int32_t>(pwtyp);
            p.pwrecno[k] = recno;
        }
        dbif_add(p);
    }
}
