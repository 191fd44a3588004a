// The approaches of the airport information phase: counted, flagged, their IDs written, and
// gathered per airport with their navaids and waypoints packed.
#include <algorithm>
#include <cstring>

#include "common/CLocale.h"
#include "gen/api/RecordCoding.h"
#include "gen696/ApproachGroup696.h"
#include "gen696/CreateImageAirportInfo696.h"
#include "gen696/CreateImagePoints696.h"
#include "gen696/ImageFile696.h"
#include "gen696/LocalWaypoint696.h"
#include "gen696/SerialSet696.h"

namespace ci696 {

namespace {

constexpr int kSectionApproachIds = 11;

// The approach ID of an approach record: its first five characters without trailing blanks, so
// that an ID kept padded with blanks and the same ID kept short are one entry of the table (both
// pack alike).
std::string ApproachIdText(const ApprRecord& p) {
    std::string text = std::string(p.pid, strnlen(p.pid, sizeof p.pid)).substr(0, kApproachIdLength);
    return text.erase(text.find_last_not_of(' ') + 1);
}

// An approach ID (at most five characters, no NUL) as one number.
uint64_t ApproachIdKey(const char* text, size_t length) {
    uint64_t key = 0;
    for (size_t i = 0; i < length && i < kApproachIdLength; ++i) key |= uint64_t{static_cast<uint8_t>(text[i])} << (8 * i);
    return key;
}
// The key of ApproachIdText(p), taken from the record in place.
uint64_t ApproachIdKey(const ApprRecord& p) {
    size_t length = std::min(strnlen(p.pid, sizeof p.pid), kApproachIdLength);
    while (length > 0 && p.pid[length - 1] == ' ') --length;
    return ApproachIdKey(p.pid, length);
}

// The kind (type digit) of an approach waypoint's type word.
uint32_t WaypointKind(int32_t pwtyp) { return static_cast<uint32_t>(pwtyp) >> 5 & 7; }

bool PointInImage(const PointsPhase& points, uint32_t kind, int32_t serial) {
    uint32_t recno = 0;
    return points.Map(kPointTypes[kind]).Find(serial, &recno);
}

// Why the image cannot carry the approach in any form: a type without an image type, or a
// navaid or waypoint of a kind that the groups cannot hold; empty when it can.
std::string ApproachFault(const ApprRecord& p) {
    if (p.pnsno == -1) {
        if (ApproachTypeOfPtyp696(p.ptyp) < 0) return StringFormatC("type 0x%02x has no image type", p.ptyp);
    } else {
        if (p.p6typ < 0 || static_cast<uint32_t>(p.p6typ) >= kApproachTypes696) {
            return StringFormatC("image type %d has no database type", p.p6typ);
        }
        if (p.pntyp < 1 || p.pntyp > 9 || p.pntyp == 4 || p.pntyp == 5 || p.pntyp == 6) {
            return StringFormatC("navaid kind %d", p.pntyp);
        }
    }
    for (int j = 0; j < 4; ++j) {
        const uint32_t kind = WaypointKind(p.pwtyp[j]);
        if (p.pwtyp[j] != 0 && (kind == 0 || kind == 4)) return StringFormatC("waypoint type 0x%x", p.pwtyp[j]);
    }
    return "";
}

// Whether each INT, NDB or VOR the approach names is in the image (its runways are looked for
// with the airport's).
bool ApproachPointsPresent(const PointsPhase& points, const ApprRecord& p) {
    if (p.pnsno != -1 && p.pntyp >= 1 && p.pntyp <= 3 && !PointInImage(points, static_cast<uint32_t>(p.pntyp), p.pnsno)) {
        return false;
    }
    for (int j = 0; j < 4; ++j) {
        const uint32_t kind = WaypointKind(p.pwtyp[j]);
        if (p.pwtyp[j] != 0 && kind >= 1 && kind <= 3 && !PointInImage(points, kind, p.pwrecno[j])) return false;
    }
    return true;
}

// Whether a runway the approach names is not in the database: the approach is then left out
// like one whose INT, NDB or VOR is not in the image.
bool ApproachRunwayMissing(const ApprRecord& p, const SerialSet696& runways) {
    for (int j = 0; j < 4; ++j) {
        if (p.pwtyp[j] == 0 || WaypointKind(p.pwtyp[j]) != 5) continue;
        if (!runways.Has(p.pwrecno[j])) return true;
    }
    return false;
}

}  // namespace

void AirportInfoPhase::StartLoads() {
    approachLoad_.Start();
    runwayLoad_.Start();
    freqLoad_.Start();
    restrLoad_.Start();
}

// The IDs are taken when the approaches the image carries are known.
StepStatus AirportInfoPhase::CountApproaches(OperationContext& c, WholeCalls& whole) {
    if (c.calls > 0 && whole.Until() != 0) return whole.Answer(c);
    if (c.calls == 0) {
        approachRecs_ = approachLoad_.Take();
        dbif_close<ApprRecord>();
        if (SerialsAlwaysPass(approachRecs_, [](const ApprRecord& p) { return p.psno; })) {
            int32_t highest = -1;
            for (const ApprRecord& p : approachRecs_) highest = std::max(highest, p.psno);
            if (highest >= 0 && static_cast<size_t>(highest) >= apocc_.size()) {
                CheckRecordSerial(kFileAppr, highest);
                apocc_.resize(static_cast<size_t>(highest) + 1, 0);
            }
            return whole.Done(c, static_cast<uint32_t>(approachRecs_.size()));
        }
    }
    // The records read whole, one taken a call.
    if (c.calls >= approachRecs_.size()) return StepStatus::Next;
    const ApprRecord& p = approachRecs_[c.calls];
    if (p.psno >= 0 && static_cast<size_t>(p.psno) >= apocc_.size()) {
        CheckRecordSerial(kFileAppr, p.psno);   // the table has a place for each serial
        apocc_.resize(static_cast<size_t>(p.psno) + 1, 0);
    }
    return StepStatus::Again;
}

void AirportInfoPhase::TakeRunways() {
    runwayRecs_ = runwayLoad_.Take();
    dbif_close<RwyRecord>();   // read whole: its cached pages go back at once
    runwaysOf_ = {runwayRecs_.data(), runwayRecs_.size(), &RwyRecord::raptno};
}

// Those of the image's airports, among the first 64 records of each, that the image can hold
// and whose INT, NDB, VOR and runways are there. An ID that only left-out approaches have is
// not in the table, so that the database made again from the image builds the same image.
std::vector<std::string> AirportInfoPhase::Flag(const PointsPhase& points) {
    std::vector<std::string> leftOut;
    const SerialMap& apts = points.Map(kApt696);
    const SerialSet696 runwaySerials(runwayRecs_, [](const RwyRecord& w) { return w.rsno; });
    size_t ofAirport = 0;   // the record's place among its airport's
    for (size_t k = 0; k < approachRecs_.size(); ++k) {
        const ApprRecord& p = approachRecs_[k];
        ofAirport = k > 0 && approachRecs_[k - 1].paptno == p.paptno ? ofAirport + 1 : 0;
        uint32_t recno = 0;
        if (p.psno < 0 || static_cast<size_t>(p.psno) >= apocc_.size() || !apts.Find(p.paptno, &recno)) continue;
        const std::string fault = ApproachFault(p);
        if (!fault.empty()) {
            leftOut.push_back(StringFormatC("APT %x approach %d (%s): %s, left out", p.paptno, p.pseq,
                                            ApproachIdText(p).c_str(), fault.c_str()));
            continue;
        }
        if (ofAirport < kMaxApproaches696 && ApproachPointsPresent(points, p) && !ApproachRunwayMissing(p, runwaySerials)) {
            apocc_[static_cast<size_t>(p.psno)] = 1;
            if (approachIdIndex_.try_emplace(ApproachIdKey(p), 0).second) approachIds_.Insert(ApproachIdText(p));
        }
    }
    return leftOut;
}

void AirportInfoPhase::BeginFlagging(const PointsPhase& points) {
    TakeRunways();
    flagging_.Start([this, &points] { leftOut_ = Flag(points); });
}

StepStatus AirportInfoPhase::FlagApproaches(OperationContext& c, const PointsPhase& points) {
    std::vector<std::string> leftOut;
    if (flagging_.Started()) {
        flagging_.Join();
        leftOut.swap(leftOut_);
    } else {
        TakeRunways();
        leftOut = Flag(points);
    }
    for (const std::string& line : leftOut) c.AddLine(line);
    if (GenResult res = approachIds_.CheckCount(); !res) return Abort(c, Framed(res.text));
    for (uint32_t i = 0; i < approachIds_.Count(); ++i) {
        const std::string& id = approachIds_.At(i);
        approachIdIndex_[ApproachIdKey(id.data(), id.size())] = i;
    }
    return StepStatus::Next;
}

StepStatus AirportInfoPhase::WriteApproachIds(OperationContext& c, ImageFile696& image) {
    const uint32_t start = image.End();
    for (uint32_t i = 0; i < approachIds_.Count(); ++i) {
        uint8_t packed[4];
        approachIds_.Pack(i, packed);
        if (!image.Append(packed, sizeof packed)) return WriteFailed(c);
    }
    if (!image.SetDirectoryEntry(kSectionApproachIds, start, approachIds_.Count(), 4)) return WriteFailed(c);
    return StepStatus::Next;
}

// The record number, runway slot or packed local entry that an approach's navaid or waypoint
// names, by the kind in bits 4-7 of its type code (bit 8 of a runway's: its other end).
GenResult AirportInfoPhase::PackReference(const PointsPhase& points, const AptRecord& apt,
                                          const std::vector<RunwaySlot696>& runways, uint32_t typeCode,
                                          int32_t serial, uint32_t* reference, uint8_t* data) const {
    const auto runwaySlot = [&](int32_t rsno, uint32_t* slot) {
        for (size_t i = 0; i < runways.size(); ++i) {
            if (runways[i].serial == rsno) {
                *slot = static_cast<uint32_t>(i);
                return GenResult::Ok();
            }
        }
        return GenResult::Data(StringFormatC("Runway record %d for APT %x is absent", rsno, apt.asno));
    };
    const uint32_t kind = typeCode >> 4 & 15;
    switch (kind) {
    case 1:
    case 2:
    case 3: {
        const PointType696 type = kPointTypes[kind];
        return FindRecordNumber(points.Map(type), kPointLayouts696[type].name, serial, reference);
    }
    case 5:
        if (GenResult r = runwaySlot(serial, reference); !r) return r;
        if (typeCode & 0x100) *reference |= 128;
        return GenResult::Ok();
    case 6:
    case 7:
    case 8: {
        const auto found = localWaypoints_.find(serial);
        if (found == localWaypoints_.end()) {
            return GenResult::Data(StringFormatC("Cannot find lwpt lsno = %d", serial));
        }
        const LwptRecord& l = found->second;
        LocalWaypoint696 w;
        w.lat = l.llat;
        w.lon = l.llong;
        w.ident.assign(l.lid, strnlen(l.lid, sizeof l.lid));
        w.frequency = l.lfreq;
        w.ndbByte = static_cast<uint32_t>(l.ltyp) >> 8 & 0xFF;
        LocalKind696 local = kind == 6 ? LocalKind696::Intersection : kind == 7 ? LocalKind696::Ndb : LocalKind696::Ils;
        if (kind == 8) {
            const int32_t rsno = static_cast<int32_t>(static_cast<uint32_t>(l.ltyp) >> 8 & 0x1FFFF);
            if (GenResult r = runwaySlot(rsno, &w.runway); !r) return r;
            if (l.ltyp & 0x2000000) w.runway |= 128;
        }
        *reference = 0;
        return PackLocalWaypoint696(local, w, apt.alat, apt.along, data);
    }
    case 9:
        *reference = 255;
        return GenResult::Ok();
    default:
        return GenResult::Data(StringFormatC("Unknown appr wpt type %2x (recno=%d)", typeCode, serial));
    }
}

// The used approaches of the airport, each in the slot of its sequence number, with their
// navaids and waypoints packed; the slots with waypoints in order.
GenResult AirportInfoPhase::GatherApproaches(const PointsPhase& points, const AptRecord& apt, AirportWork* work) const {
    const std::vector<RunwaySlot696>& runways = work->in.runways;
    std::vector<ApproachEntry696>* out = &work->in.approaches;
    const int32_t asno = apt.asno;
    if (apocc_.empty()) return GenResult::Ok();
    uint32_t count = 0;
    std::vector<const ApprRecord*>& used = work->usedApproaches;
    used.clear();
    const auto [first, last] = approachesOf_.Of(asno);
    for (const ApprRecord* p = first; p != last && p - first < static_cast<long>(kMaxApproaches696); ++p) {
        if (p->psno >= 0 && static_cast<size_t>(p->psno) < apocc_.size() && apocc_[static_cast<size_t>(p->psno)]) {
            used.push_back(p);
        }
    }
    if (used.empty()) return GenResult::Ok();
    std::vector<std::pair<int32_t, ApproachEntry696>>& slots = work->approachSlots;
    slots.clear();
    for (const ApprRecord* u : used) {
        const ApprRecord& a = *u;
        if (a.pseq < 0 || static_cast<size_t>(a.pseq) >= kMaxApproaches696) {
            return GenResult::Data(StringFormatC("APT=0x%x: approach sequence %d outside 0-63", asno, a.pseq));
        }
        // Filled in the slot of its sequence number: a later approach of the same number takes it.
        auto slot = std::find_if(slots.begin(), slots.end(), [&](const auto& s) { return s.first == a.pseq; });
        if (slot != slots.end()) {
            slot->second = ApproachEntry696{};
        } else {
            slot = slots.emplace(slots.end(), a.pseq, ApproachEntry696{});
        }
        ApproachEntry696& e = slot->second;
        if (const auto id = approachIdIndex_.find(ApproachIdKey(a)); id != approachIdIndex_.end()) {
            e.idIndex = id->second;
        } else if (GenResult res = approachIds_.Index(ApproachIdText(a), &e.idIndex); !res) {
            return res;
        }
        if (a.pnsno == -1) {
            e.type = static_cast<uint32_t>(ApproachTypeOfPtyp696(a.ptyp));
            e.navaidKind = 9;
            e.navaidReference = 255;
        } else {
            e.type = static_cast<uint32_t>(a.p6typ);
            e.navaidKind = static_cast<uint32_t>(a.pntyp);
            if (GenResult r =
                    PackReference(points, apt, runways, e.navaidKind << 4, a.pnsno, &e.navaidReference, e.navaidData);
                !r) {
                return r;
            }
        }
        for (int j = 0; j < 4; ++j) {
            const auto t = static_cast<uint32_t>(a.pwtyp[j]);
            if (t == 0) continue;
            ApproachWaypoint696& w = e.waypoints[e.waypointCount++];
            const uint32_t low = t & 15;
            w.type = (t >> 1 & 0x78) | (t & 0x100) | (low == 1 ? 1 : low == 4 ? 7 : 5);
            if (GenResult r = PackReference(points, apt, runways, w.type, a.pwrecno[j], &w.reference, w.data); !r) {
                return r;
            }
        }
        ++count;
    }
    std::sort(slots.begin(), slots.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& [pseq, e] : slots) {
        if (e.waypointCount > 0) out->push_back(e);
    }
    if (out->size() < count) {
        return GenResult::Data(StringFormatC("APT=0x%x: only %zu approaches out of %u", asno, out->size(), count));
    }
    return GenResult::Ok();
}

}  // namespace ci696
