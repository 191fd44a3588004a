// Create Image, step 20: the rwy/com/appr table, done whole at the first call and counted one
// airport per call (after the calls that read the runways, frequencies and restriction chains).
// Each airport's runways, frequencies with their restriction bytes and used approaches are coded
// into its entry, or into the main-runway summary of its APT record.
#include "common/CLocale.h"
#include "gen/image/AirportDetail.h"
#include "gen/shell/CGenDBOpen.h"
#include "gen/createimage/CreateImageSteps.h"
#include "gen/shell/GenSettings.h"
#include "gen/image/IdentCoder.h"
#include "gen/image/Image.h"
#include "gen/shell/OperationContext.h"
#include "gen/shell/RunSetup.h"

namespace {

constexpr uint32_t kDetailOffsetLimit = 1u << 19;
constexpr uint32_t kMaxApproachRecords = kMaxApproachSequence + 1;

GenResult LocalWaypointOf(int32_t lsno, LocalWaypoint* out) {
    LwptRecord l{};
    l.lsno = lsno;
    dbif_index<LwptRecord>("lsno");
    if (!dbif_find(l)) return GenResult::Data(StringFormatC("Cannot find lwpt lsno = %d", lsno));
    *out = {l.llat, l.llong, NameText(l.lid, sizeof l.lid), l.lfreq};
    return GenResult::Ok();
}

// One used approach with its waypoints resolved to image positions.
GenResult ResolveApproach(const CreateImageBuild& b, const AptRecord& a, const ApprRecord& p,
                          const std::vector<int32_t>& runwaySerials, DetailApproach* out) {
    out->sequence = p.pseq;
    out->type = static_cast<uint32_t>(p.ptyp);
    if (GenResult r = b.approachIds.Index(NameText(p.pid, sizeof p.pid).substr(0, kApproachIdLength), &out->idIndex);
        !r) {
        return r;
    }
    for (int j = 0; j < 4; ++j) {
        const auto kindWord = static_cast<uint32_t>(p.pwtyp[j]);
        if (kindWord == 0) continue;
        const int position = static_cast<int>(kindWord & 0x0F) - 1;
        if (position < 0 || position >= static_cast<int>(kMaxApproachSlots)) {
            return GenResult::Data(StringFormatC("approach wpt posn=%d out of range (APT=0x%x)", position,
                                                 static_cast<unsigned>(a.asno)));
        }
        if (++out->waypointCount > kMaxApproachSlots) {
            return GenResult::Data(StringFormatC("too many approach wpts, APT=0x%x", static_cast<unsigned>(a.asno)));
        }
        ApproachWaypoint& w = out->slots[position];
        w = ApproachWaypoint{};
        w.kind = kindWord;
        const int32_t serial = p.pwrecno[j];
        switch (kindWord & 0xF0) {
        case 0x20:
            if (GenResult r = FindRecordNumber(b.maps[kSectionInt], "INT", serial, &w.recordNumber); !r) return r;
            break;
        case 0x40:
            if (GenResult r = FindRecordNumber(b.maps[kSectionNdb], "NDB", serial, &w.recordNumber); !r) return r;
            break;
        case 0x60:
            if (GenResult r = FindRecordNumber(b.maps[kSectionVor], "VOR", serial, &w.recordNumber); !r) return r;
            break;
        case 0xA0:
            w.runway = -1;
            for (size_t i = 0; i < runwaySerials.size(); ++i) {
                if (runwaySerials[i] == serial) {
                    w.runway = static_cast<int32_t>(i);
                    break;
                }
            }
            break;
        case 0xC0:
        case 0xE0:
            if (GenResult r = LocalWaypointOf(serial, &w.local); !r) return r;
            break;
        default:
            return GenResult::Data(StringFormatC("Unknown appr wpt type %2x (recno=%d)", kindWord & 0xF0, serial));
        }
    }
    return GenResult::Ok();
}

GenResult GatherApproaches(const CreateImageBuild& b, const AptRecord& a, const std::vector<int32_t>& runwaySerials,
                           std::vector<DetailApproach>* approaches) {
    ApprRecord p{};
    p.paptno = a.asno;
    dbif_index<ApprRecord>("paptno");
    if (!dbif_find(p)) return GenResult::Ok();
    do {
        if (p.paptno != a.asno) break;
        if (!b.apocc.Has(p.psno, OccurrenceTable::kUsed)) continue;
        if (approaches->size() >= kMaxApproachRecords) {
            return GenResult::Data(StringFormatC("APT=0x%x: more than %u approaches (limit %u)",
                                                 static_cast<unsigned>(a.asno), kMaxApproachRecords,
                                                 kMaxApproachRecords));
        }
        DetailApproach d;
        if (GenResult r = ResolveApproach(b, a, p, runwaySerials, &d); !r) return r;
        approaches->push_back(d);
    } while (dbif_next(p));
    return GenResult::Ok();
}

// The entry or summary of airport i.
GenResult WriteDetail(const OperationContext& c, CreateImageBuild& b, size_t i, AirportDetailInput& in,
                      std::vector<int32_t>& runwaySerials, AirportDetail& detail) {
    ImageLayout& layout = b.image.Layout();
    const AptRecord& a = b.apts[i];
    in.runways.clear();
    in.approaches.clear();
    in.approachCount = 0;
    runwaySerials.clear();
    in.asno = a.asno;
    in.lat = a.alat;
    in.lon = a.along;
    in.afuel = a.afuel;
    const GeoRect limit = c.settings ? c.settings->limitRect : GeoRect{};
    in.brief = !InsideLimitBox(a.alat, a.along, limit) || (a.afuel & 1) != 0;
    b.details.Runways(a.asno, &in.runways, &runwaySerials);
    if (GenResult r = b.details.Frequencies(a.asno, &in.frequencies); !r) return r;
    if (b.params.approaches && !in.brief && b.approachRecords > 0) {
        if (GenResult r = GatherApproaches(b, a, runwaySerials, &in.approaches); !r) return r;
        in.approachCount = static_cast<uint32_t>(in.approaches.size());
    }
    if (GenResult r = BuildAirportDetail(b.params, in, &detail); !r) return r;
    if (!detail.hasEntry) {
        b.words[i] = {false, detail.summary};
        return GenResult::Ok();
    }
    const uint32_t offset = layout.detailLength;
    if (offset >= kDetailOffsetLimit) {
        return GenResult::Data(StringFormatC("APT \"%s\": its rwy/com/appr entry at offset %lx lies beyond the "
                                             "19-bit field (limit 7ffff)",
                                             TrimmedIdent(ImageIdent(a.aident)).c_str(),
                                             static_cast<unsigned long>(offset)));
    }
    if (GenResult r = b.pending.Add(b.image, layout.detailStart + offset, detail.entry.data(), detail.entry.size());
        !r) {
        return r;
    }
    layout.detailLength += static_cast<uint32_t>(detail.entry.size());
    b.words[i] = {true, offset};
    return GenResult::Ok();
}

}  // namespace

// Done whole at the first call: the load of the runways, frequencies and restrictions counts for
// its pieces, the last of which also stands for the first airport, then one call per airport.
StepStatus StepWriteDetails(OperationContext& c, CreateImageBuild& b) {
    return WholeStep(c, b, [&](uint32_t* calls, uint32_t* failedAt) {
        const size_t count = b.apts.size();
        const uint32_t loadCalls = count > 0 ? b.details.Load(c.nextSerial) - 1 : 0;
        *calls = loadCalls + static_cast<uint32_t>(count) + 1;
        // The lists keep their memory from airport to airport.
        AirportDetailInput in;
        std::vector<int32_t> runwaySerials;
        AirportDetail detail;
        for (size_t i = 0; i < count; ++i) {
            if (GenResult r = WriteDetail(c, b, i, in, runwaySerials, detail); !r) {
                *failedAt = loadCalls + static_cast<uint32_t>(i);
                return r;
            }
        }
        *failedAt = *calls - 1;
        if (GenResult r = b.pending.Flush(b.image); !r) return r;
        // Approach waypoints were the last users of these maps.
        b.maps[kSectionInt] = SerialMap();
        b.maps[kSectionNdb] = SerialMap();
        b.maps[kSectionVor] = SerialMap();
        b.details = AirportDetailSource();
        b.image.Layout().Compute();
        return GenResult::Ok();
    });
}
