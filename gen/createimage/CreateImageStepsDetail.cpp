// Create Image, step 20: the rwy/com/appr table, done whole at the first call and counted one
// airport per call (after the calls that read the runways, frequencies and restriction chains).
// Each airport's runways, frequencies with their restriction bytes and used approaches are coded
// into its entry, or into the main-runway summary of its APT record. A family's table goes the
// same way with its own coding of an entry. When no approaches are to be gathered, the entries
// are coded on a worker from the names flagging on and the step places them.
#include <bit>
#include <span>

#include "common/CLocale.h"
#include "gen/image/AirportDetail.h"
#include "gen/shell/CGenDBOpen.h"
#include "gen/createimage/CreateImageSteps.h"
#include "gen/shell/GenSettings.h"
#include "gen/image/IdentCoder.h"
#include "gen/image/Image.h"
#include "gen/shell/OperationContext.h"
#include "gen/shell/RunSetup.h"
#include "platform/WorkerThread.h"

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
            return GenResult::Data(StringFormatC("APT \"%s\": more than %u approaches (limit %u)",
                                                 TrimmedIdent(Ident7::Field(a.aident)).c_str(), kMaxApproachRecords,
                                                 kMaxApproachRecords));
        }
        DetailApproach d;
        if (GenResult r = ResolveApproach(b, a, p, runwaySerials, &d); !r) return r;
        approaches->push_back(d);
    } while (dbif_next(p));
    return GenResult::Ok();
}

}  // namespace

GenResult CodeAirportDetail(const OperationContext& c, const CreateImageBuild& b, const AptRecord& a,
                            AirportEntry& entry) {
    AirportDetailInput& in = entry.in;
    in.approaches.clear();
    in.approachCount = 0;
    in.asno = a.asno;
    in.ident = Ident7::Field(a.aident);
    in.lat = a.alat;
    in.lon = a.along;
    in.afuel = a.afuel;
    const GeoRect limit = c.settings ? c.settings->limitRect : GeoRect{};
    in.brief = !InsideLimitBox(a.alat, a.along, limit) || (a.afuel & 1) != 0;
    if (b.params.approaches && !in.brief && b.approachRecords > 0) {
        if (GenResult r = GatherApproaches(b, a, entry.serials, &in.approaches); !r) return r;
        in.approachCount = static_cast<uint32_t>(in.approaches.size());
    }
    return BuildAirportDetail(b.params, in, &entry.detail);
}

namespace {

// Airport i's lists gathered and its entry or summary coded by `code` into `entry`.
GenResult CodeEntry(const OperationContext& c, const CreateImageBuild& b, AirportEntryCoder code, size_t i,
                    AirportEntry& entry) {
    const AptRecord& a = b.apts[i];
    entry.in.runways.clear();
    entry.serials.clear();
    entry.detail.hasEntry = false;
    entry.detail.summary = 0;
    entry.wordFlags = 0;
    b.details.Runways(a.asno, &entry.in.runways, &entry.serials);
    if (GenResult r = b.details.Frequencies(a.asno, &entry.in.frequencies); !r) return r;
    return code(c, b, a, entry);
}

// What a coded entry leaves in its APT word beside its offset, or the summary the word holds.
uint32_t WordValue(const AirportEntry& entry) {
    return entry.detail.hasEntry ? entry.wordFlags : entry.detail.summary;
}

// Airport i's APT word: its entry `bytes` appended to the table and their offset with `value`,
// or (no entry) the summary `value`.
GenResult PlaceEntry(CreateImageBuild& b, const AirportTableForm& form, size_t i, bool hasEntry, uint32_t value,
                     std::span<const uint8_t> bytes) {
    if (!hasEntry) {
        b.words[i] = {false, value};
        return GenResult::Ok();
    }
    ImageLayout& layout = b.image.Layout();
    const uint32_t offset = layout.detailLength;
    if (offset >= form.offsetLimit) {
        const uint32_t last = form.offsetLimit - 1;
        return GenResult::Data(StringFormatC("APT \"%s\": its %s entry at offset %lx lies beyond the %d-bit field "
                                             "(limit %x)",
                                             TrimmedIdent(ImageIdent(b.apts[i].aident)).c_str(), form.entryName,
                                             static_cast<unsigned long>(offset), static_cast<int>(std::bit_width(last)),
                                             last));
    }
    if (GenResult r = b.pending.Add(b.image, layout.detailStart + offset, bytes.data(), bytes.size()); !r) return r;
    layout.detailLength += static_cast<uint32_t>(bytes.size());
    b.words[i] = {true, offset | value};
    return GenResult::Ok();
}

// Places the entries coded ahead; gives the airport it stopped at (the count when none) and
// sets *failure. The entries go to the pending bytes a run at a time, each run ending with the
// entry that fills them (or before one that does not fit): the same writes as one by one.
size_t PlaceCoded(CreateImageBuild& b, const AirportTableForm& form, const CreateImageBuild::CodedAirports& coded,
                  GenResult* failure) {
    ImageLayout& layout = b.image.Layout();
    const std::vector<CreateImageBuild::CodedAirport>& airports = coded.airports;
    size_t i = 0;
    size_t start = 0;  // airport i's entry in coded.bytes
    while (i < airports.size()) {
        size_t j = i;
        size_t end = start;
        bool fits = true;
        for (; j < airports.size(); ++j) {
            const CreateImageBuild::CodedAirport& a = airports[j];
            if (!a.hasEntry) continue;
            if (layout.detailLength + (end - start) >= form.offsetLimit) {
                fits = false;
                break;
            }
            end = a.end;
            if (b.pending.Size() + (end - start) >= PendingBytes::kFlushSize) {
                ++j;
                break;
            }
        }
        const GenResult added = end > start ? b.pending.Add(b.image, layout.detailStart + layout.detailLength,
                                                            coded.bytes.data() + start, end - start)
                                            : GenResult::Ok();
        // A failed add fails the run's last airport.
        const size_t placed = added ? j : j - 1;
        for (; i < placed; ++i) {
            const CreateImageBuild::CodedAirport& a = airports[i];
            if (!a.hasEntry) {
                b.words[i] = {false, a.value};
                continue;
            }
            b.words[i] = {true, layout.detailLength | a.value};
            layout.detailLength += static_cast<uint32_t>(a.end - start);
            start = a.end;
        }
        if (!added) {
            *failure = added;
            return i;
        }
        if (!fits) {
            // The offset error of the entry that does not fit.
            *failure = PlaceEntry(b, form, i, true, airports[i].value, {coded.bytes.data() + start, airports[i].end - start});
            return i;
        }
    }
    *failure = coded.failure;
    return airports.size();
}

// Codes and places the entries here; gives the airport it stopped at (the count when none) and
// sets *failure.
size_t CodeAndPlace(const OperationContext& c, CreateImageBuild& b, const AirportTableForm& form,
                    AirportEntryCoder code, GenResult* failure) {
    // The lists keep their memory from airport to airport.
    AirportEntry entry;
    for (size_t i = 0; i < b.apts.size(); ++i) {
        *failure = CodeEntry(c, b, code, i, entry);
        if (*failure) {
            *failure = PlaceEntry(b, form, i, entry.detail.hasEntry, WordValue(entry), entry.detail.entry);
        }
        if (!*failure) return i;
    }
    return b.apts.size();
}

// Codes airports [first, last) into `coded`, up to the first that fails.
void CodeAirports(const OperationContext& c, const CreateImageBuild& b, AirportEntryCoder code, size_t first,
                  size_t last, CreateImageBuild::CodedAirports& coded) {
    coded.airports.reserve(last - first);
    AirportEntry entry;
    for (size_t i = first; i < last; ++i) {
        coded.failure = CodeEntry(c, b, code, i, entry);
        if (!coded.failure) return;
        const std::vector<uint8_t>& bytes = entry.detail.entry;
        if (entry.detail.hasEntry) coded.bytes.insert(coded.bytes.end(), bytes.begin(), bytes.end());
        coded.airports.push_back({entry.detail.hasEntry, WordValue(entry), coded.bytes.size()});
    }
}

// Airports coded per part of the work, and the parts at most: the names are coded beside them.
constexpr size_t kAirportsPerPart = 256;
constexpr size_t kMostAirportParts = 4;

}  // namespace

void StartAirportTableAhead(const OperationContext& c, CreateImageBuild& b) {
    const AirportEntryCoder code = TableAheadCoder(c);
    // Approaches and local waypoints are read through the library.
    if (!code || b.apts.empty() || (b.params.approaches && b.approachRecords > 0)) return;
    b.details.Load(c.nextSerial);
    b.airportsAhead.Start([&c, &b, code](CreateImageBuild::CodedAirports& coded) {
        // Each airport's entry is its own: the parts are coded side by side, then joined in
        // order up to the first failure.
        const size_t count = b.apts.size();
        const size_t parts = std::min(platform::PartsFor(count, kAirportsPerPart), kMostAirportParts);
        std::vector<CreateImageBuild::CodedAirports> coding(parts);
        platform::RunInParts(parts, [&](size_t k) {
            CodeAirports(c, b, code, count * k / parts, count * (k + 1) / parts, coding[k]);
        });
        coded = std::move(coding[0]);
        coded.code = code;
        // The joined lists take their room once, each part freed as it is joined.
        size_t bytes = coded.bytes.size(), airports = coded.airports.size();
        for (size_t k = 1; k < parts; ++k) {
            bytes += coding[k].bytes.size();
            airports += coding[k].airports.size();
        }
        if (coded.failure && parts > 1) {
            coded.bytes.reserve(bytes);
            coded.airports.reserve(airports);
        }
        for (size_t k = 1; k < parts && coded.failure; ++k) {
            const size_t base = coded.bytes.size();
            coded.bytes.insert(coded.bytes.end(), coding[k].bytes.begin(), coding[k].bytes.end());
            for (const CreateImageBuild::CodedAirport& a : coding[k].airports) {
                coded.airports.push_back({a.hasEntry, a.value, base + a.end});
            }
            coded.failure = std::move(coding[k].failure);
            coding[k] = CreateImageBuild::CodedAirports();
        }
    });
}

StepStatus WriteAirportTable(OperationContext& c, CreateImageBuild& b, const AirportTableForm& form,
                             AirportEntryCoder code) {
    return WholeStep(c, b, [&](uint32_t* calls, uint32_t* failedAt) {
        const size_t count = b.apts.size();
        const uint32_t loadCalls = count > 0 ? b.details.Load(c.nextSerial) - 1 : 0;
        *calls = loadCalls + static_cast<uint32_t>(count) + 1;
        CreateImageBuild::CodedAirports coded;
        if (b.airportsAhead.Started()) coded = b.airportsAhead.Take();
        GenResult failure;
        const size_t stopped = coded.code == code ? PlaceCoded(b, form, coded, &failure)
                                                  : CodeAndPlace(c, b, form, code, &failure);
        if (stopped < count) {
            *failedAt = loadCalls + static_cast<uint32_t>(stopped);
            return failure;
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

StepStatus StepWriteDetails(OperationContext& c, CreateImageBuild& b) {
    return WriteAirportTable(c, b, {kDetailOffsetLimit, "rwy/com/appr"}, CodeAirportDetail);
}
