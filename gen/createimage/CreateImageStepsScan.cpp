// Create Image, steps 0 to 13: the image's pre-fill and sources, then the scans that count
// the database and mark what the image uses.
#include <fcntl.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/CLocale.h"
#include "gen/batch/BatchDatabase.h"
#include "gen/shell/CGenApp.h"
#include "gen/shell/CGenDBOpen.h"
#include "gen/createimage/CreateImageSteps.h"
#include "gen/shell/GenSettings.h"
#include "gen/image/Image.h"
#include "gen/shell/OperationContext.h"
#include "gen/shell/RunSetup.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

inline constexpr const char* kTooManyCountriesText =
    "There are %d countries, and the image format does not allow more than 256, do you want to try "
    "\"Optimise\" mode ?";

bool AskYesNo(const std::string& text) {
    return platform::ShowMessage(text, {platform::Buttons::YesNo, platform::Icon::Question}) == platform::kIdYes;
}

std::string DbPath(const OperationContext& c, const char* name) {
    return (c.app ? c.app->GetDbFolder() : std::string(".")) + "/" + name;
}

// Opens a compiled airspace file; a damaged one is reported and left out of the image.
void OpenAirspace(const OperationContext& c, CreateImageBuild& b, AirspaceSource& source, const char* name) {
    if (GenResult r = source.Open(DbPath(c, name), b.params); !r) platform::ShowMessage(r.text);
}

const GeoRect& Limit(const OperationContext& c) {
    static const GeoRect kNone;
    return c.settings ? c.settings->limitRect : kNone;
}

// More records than an image section can number (u16 record numbers, 0xFFFF meaning none):
// a data error, which ends the operation with its message.
GenResult SectionSize(const CreateImageBuild& b, int section, size_t count) {
    if (count <= SectionRecordWriter::kMaxRecords) return GenResult::Ok();
    return GenResult::Data(StringFormatC("There are %zu %ss, and the image format does not allow more than %u", count,
                                         b.params.sections[section].name, SectionRecordWriter::kMaxRecords));
}

// Room for the records of a section up to what an image section can number, so that the walk
// that collects them moves none.
size_t SectionRoom(int32_t nextSerial) {
    return std::min<size_t>(static_cast<size_t>(std::max(nextSerial, 0)), size_t{SectionRecordWriter::kMaxRecords} + 1);
}

// A walk over the records of a file by one of its indexes, done whole as a step: one call per
// record and one for the end, which answers `end()` (the section's size check). It keeps, in walk
// order, at most `most` of the records `visit` answers true for, in `kept` (empty before). When
// the file's load has its records, the load's table becomes `kept` itself, the records not kept
// taken out in place, so that they are not copied a second time; otherwise the library walks
// the index, and `kept` gets room for `room` records first.
template <class Record, class Visit, class End>
StepStatus KeepStep(OperationContext& c, CreateImageBuild& b, const char* index, IndexOrderLoad<Record>& load,
                    RecordTable<Record>& kept, size_t room, size_t most, Visit visit, End end) {
    return WholeStep(c, b, [&](uint32_t* calls, uint32_t* failedAt) {
        uint32_t n = 0;
        if (load.TakeInto(kept)) {
            size_t k = 0;
            for (size_t i = 0; i < kept.size(); ++i) {
                ++n;
                if (!visit(static_cast<const Record&>(kept[i])) || k >= most) continue;
                if (k != i) kept[k] = kept[i];
                ++k;
            }
            kept.resize(k);
            b.walk.Finish<Record>(index);
        } else {
            kept.reserve(room);
            b.walk.AllByIndex<Record>(index, [&](const Record& record) {
                ++n;
                if (visit(record) && kept.size() < most) kept.push_back(record);
            });
        }
        load.Drop();
        *calls = n + 1;
        *failedAt = n;
        return end();
    });
}

// The map of a section's serials to record numbers, in the order of its records.
template <class Record>
void MapSection(SerialMap& map, const RecordTable<Record>& records, int32_t Record::*serial) {
    map.Reserve(records.size());
    for (const Record& r : records) map.Add(r.*serial);
}

// The included records of a section, done whole and counted one per call: the layout learns
// the section's record count, the airports go into their map.
template <class Record>
StepStatus ScanSection(OperationContext& c, CreateImageBuild& b, int section, const RecordTable<Record>& records,
                       int32_t Record::*serial) {
    return WholeStep(c, b, [&](uint32_t* calls, uint32_t*) {
        if (section == kSectionApt) MapSection(b.maps[section], records, serial);
        b.image.Layout().sections[section].recordCount = static_cast<uint32_t>(records.size());
        *calls = static_cast<uint32_t>(records.size()) + 1;
        return GenResult::Ok();
    });
}

// The fields the count of NDB and VOR records reads.
struct NavaidFields {
    int32_t serial, lat, lon, facility, city, country;
};
NavaidFields Fields(const NdbRecord& n) { return {n.bsno, n.blat, n.blong, n.bfacil, n.bcity, n.bcountry}; }
NavaidFields Fields(const VorRecord& v) { return {v.vsno, v.vlat, v.vlong, v.vfacil, v.vcity, v.vcountry}; }

// Marks the names that an airspace record refers to.
StepStatus CountAirspace(OperationContext& c, CreateImageBuild& b, AirspaceSource& source) {
    uint8_t record[32];
    const AirspaceRecordLayout* layout = nullptr;
    bool found = false;
    if (GenResult r = source.NextRecord(record, &layout, &found); !r) return Failed(c, r);
    if (!found) return StepStatus::Next;
    for (uint32_t i = 0; i < layout->nameCount; ++i) {
        const int32_t serial = AirspaceNameNumber(b.params, layout->names[i], record);
        if (serial >= 0) b.nsocc.Mark(serial, OccurrenceTable::kUsed);
    }
    return StepStatus::Again;
}

}  // namespace

std::string NameText(const char* nname, size_t size) { return std::string(nname, strnlen(nname, size)); }

void StartRecordLoads(CreateImageBuild& b, unsigned loads) {
    if (loads & kLoadNames) b.nameLoad.StartByText("nname", &NameRecord::nname);
    if (loads & kLoadApts) b.aptLoad.StartByText("aident", &AptRecord::aident);
    if (loads & kLoadInts) b.intLoad.StartByText("iident", &IntRecord::iident);
    if (loads & kLoadNdbs) b.ndbLoad.StartByText("bident", &NdbRecord::bident);
    if (loads & kLoadVors) b.vorLoad.StartByText("vident", &VorRecord::vident);
    if (loads & kLoadDetails) b.details.StartLoad();
}

StepStatus StepInitialise(OperationContext& c, CreateImageBuild& b) {
    if (c.calls != 0) return b.whole.Answer(c);
    for (int f = 0; f < kBatchFileCount; ++f) dbif_open(f);
    if (!ContinueWithDatabase()) return AbortCreateImage(c, "");
    OfferNewAirspaceFile(c, "NewSUA.dat", "SUA.DAT");
    OfferNewAirspaceFile(c, "NewTCC.dat", "TCC.DAT");
    OpenAirspace(c, b, b.tcc, "TCC.DAT");
    OpenAirspace(c, b, b.sua, "SUA.DAT");
    // The serials are read through the library before the loads' threads share its heap.
    InitBatchSerials(c.nextSerial);
    StartRecordLoads(b, kLoadAll);
    // The pre-fill, a block per call. A full disc is the user's to clear: the message (answered
    // as a data error), and the unfinished image is deleted.
    return WholeStep(c, b, [&](uint32_t* calls, uint32_t* failedAt) {
        const uint32_t blocks = b.image.PrefillBlockCount();
        *calls = std::max(blocks, 1u);
        for (uint32_t i = 0; i < blocks; ++i) {
            if (GenResult r = b.image.PrefillBlock(i); !r) {
                *failedAt = i;
                return GenResult::Data(r.text);
            }
        }
        b.image.Layout().SetFixed(b.tcc.IsOpen(), b.sua.IsOpen());
        return GenResult::Ok();
    });
}

StepStatus StepScanCountries(OperationContext& c, CreateImageBuild& b) {
    if (!b.csocc.Allocated()) b.AllocateTable(b.csocc, "csocc", c.nextSerial[kFileCountry]);
    CountryRecord rec{};
    if (b.walk.Next("csno", rec)) {
        ++b.countryCount;
        b.highestCountry = std::max(b.highestCountry, rec.csno);
        b.csocc.Mark(rec.csno, OccurrenceTable::kExists);
        return StepStatus::Again;
    }
    if (b.countryCount > kMaxCountries && c.settings && !c.settings->optimiseCountries &&
        AskYesNo(StringFormatC(kTooManyCountriesText, static_cast<int>(b.countryCount)))) {
        // Optimise Countries from now on, and the scan starts again.
        c.settings->optimiseCountries = true;
        b.countryCount = 0;
        b.highestCountry = -1;
        return StepStatus::Again;
    }
    return StepStatus::Next;
}

StepStatus StepScanNames(OperationContext& c, CreateImageBuild& b) {
    if (c.calls != 0) return b.whole.Answer(c);
    if (!b.nsocc.Allocated()) b.AllocateTable(b.nsocc, "nsocc", c.nextSerial[kFileNames]);
    // In the names table's order, so that its write needs no second walk.
    return KeepStep<NameRecord>(
        c, b, "nname", b.nameLoad, b.nameRecords, static_cast<size_t>(std::max(c.nextSerial[kFileNames], 0)), SIZE_MAX,
        [&](const NameRecord& rec) {
            if (!b.firstNameSeen || rec.nsno < b.lowestName) {
                b.firstNameSeen = true;
                b.lowestName = rec.nsno;
                b.shortFirstName = strnlen(rec.nname, sizeof rec.nname) < 2 ? rec.nsno : -1;
            }
            ++b.nameCount;
            b.highestName = std::max(b.highestName, rec.nsno);
            b.nsocc.Mark(rec.nsno, OccurrenceTable::kExists);
            return true;
        },
        [] { return GenResult::Ok(); });
}

StepStatus StepCountApts(OperationContext& c, CreateImageBuild& b) { return CountAirports(c, b, true); }

StepStatus CountAirports(OperationContext& c, CreateImageBuild& b, bool flagMakesBrief) {
    if (c.calls != 0) return b.whole.Answer(c);
    if (!b.asocc.Allocated()) b.AllocateTable(b.asocc, "asocc", c.nextSerial[kFileApts]);
    const GeoRect& limit = Limit(c);
    const bool keepBrief = !c.settings || c.settings->briefApts;
    return KeepStep<AptRecord>(
        c, b, "aident", b.aptLoad, b.apts, SectionRoom(c.nextSerial[kFileApts]), SIZE_MAX,
        [&](const AptRecord& a) {
            const bool brief = !InsideLimitBox(a.alat, a.along, limit) || (flagMakesBrief && (a.afuel & 1) != 0);
            if (brief && !keepBrief) return false;
            b.asocc.Mark(a.asno, OccurrenceTable::kUsed);
            b.nsocc.Mark(a.afacil, OccurrenceTable::kUsed);
            b.nsocc.Mark(a.acity, OccurrenceTable::kUsed);
            b.csocc.Mark(a.acountry, OccurrenceTable::kUsed);
            return true;
        },
        [&] { return SectionSize(b, kSectionApt, b.apts.size()); });
}

StepStatus StepCountInts(OperationContext& c, CreateImageBuild& b) {
    if (c.calls != 0) return b.whole.Answer(c);
    if (!b.isocc.Allocated()) b.AllocateTable(b.isocc, "isocc", c.nextSerial[kFileInts]);
    const GeoRect& limit = Limit(c);
    // One more than a section can number is kept: the size check then fails.
    return KeepStep<IntRecord>(
        c, b, "iident", b.intLoad, b.ints, SectionRoom(c.nextSerial[kFileInts]), size_t{SectionRecordWriter::kMaxRecords} + 1,
        [&](const IntRecord& i) {
            if (!InsideLimitBox(i.ilat, i.ilong, limit)) return false;
            b.isocc.Mark(i.isno, OccurrenceTable::kUsed);
            b.csocc.Mark(i.icountry, OccurrenceTable::kUsed);
            ++b.intCount;
            return true;
        },
        [&] { return SectionSize(b, kSectionInt, b.intCount); });
}

// NDB and VOR records inside the limit rectangle, with the serials they use marked.
template <class Record>
StepStatus CountNavaids(OperationContext& c, CreateImageBuild& b, int file, const char* index,
                        IndexOrderLoad<Record>& load, OccurrenceTable& occ, RecordTable<Record>& records, int section) {
    if (c.calls != 0) return b.whole.Answer(c);
    if (!occ.Allocated()) b.AllocateTable(occ, file == kFileNdbs ? "bsocc" : "vsocc", c.nextSerial[file]);
    const GeoRect& limit = Limit(c);
    return KeepStep<Record>(
        c, b, index, load, records, SectionRoom(c.nextSerial[file]), SIZE_MAX,
        [&](const Record& r) {
            const NavaidFields f = Fields(r);
            if (!InsideLimitBox(f.lat, f.lon, limit)) return false;
            occ.Mark(f.serial, OccurrenceTable::kUsed);
            b.nsocc.Mark(f.facility, OccurrenceTable::kUsed);
            b.nsocc.Mark(f.city, OccurrenceTable::kUsed);
            b.csocc.Mark(f.country, OccurrenceTable::kUsed);
            return true;
        },
        [&] { return SectionSize(b, section, records.size()); });
}

StepStatus StepCountNdbs(OperationContext& c, CreateImageBuild& b) {
    return CountNavaids(c, b, kFileNdbs, "bident", b.ndbLoad, b.bsocc, b.ndbs, kSectionNdb);
}

StepStatus StepCountVors(OperationContext& c, CreateImageBuild& b) {
    return CountNavaids(c, b, kFileVors, "vident", b.vorLoad, b.vsocc, b.vors, kSectionVor);
}

StepStatus StepScanApts(OperationContext& c, CreateImageBuild& b) {
    if (c.calls == 0) b.words.assign(b.apts.size(), AirportWord{});
    return ScanSection(c, b, kSectionApt, b.apts, &AptRecord::asno);
}

// The count kept the records: one call per record all the same.
StepStatus StepScanInts(OperationContext& c, CreateImageBuild& b) {
    return WholeStep(c, b, [&](uint32_t* calls, uint32_t*) {
        b.image.Layout().sections[kSectionInt].recordCount = b.intCount;
        *calls = b.intCount + 1;
        return GenResult::Ok();
    });
}
StepStatus StepScanNdbs(OperationContext& c, CreateImageBuild& b) {
    return ScanSection(c, b, kSectionNdb, b.ndbs, &NdbRecord::bsno);
}
StepStatus StepScanVors(OperationContext& c, CreateImageBuild& b) {
    return ScanSection(c, b, kSectionVor, b.vors, &VorRecord::vsno);
}

StepStatus StepCountTcc(OperationContext& c, CreateImageBuild& b) { return CountAirspace(c, b, b.tcc); }
StepStatus StepCountSua(OperationContext& c, CreateImageBuild& b) { return CountAirspace(c, b, b.sua); }

StepStatus StepCountApproachIds(OperationContext& c, CreateImageBuild& b) {
    if (!b.apocc.Allocated()) b.AllocateTable(b.apocc, "apocc", c.nextSerial[kFileAppr]);
    ApprRecord p{};
    if (b.walk.Next("psno", p)) {
        b.apocc.Mark(p.psno, OccurrenceTable::kExists);
        ++b.approachRecords;
        b.approachIds.Insert(NameText(p.pid, sizeof p.pid).substr(0, kApproachIdLength));
        return StepStatus::Again;
    }
    if (GenResult r = b.approachIds.CheckCount(); !r) return Failed(c, r);
    // Approach waypoints look INT, NDB and VOR records up by serial; without approaches those
    // maps stay empty.
    if (b.params.approaches && b.approachRecords > 0) {
        MapSection(b.maps[kSectionInt], b.ints, &IntRecord::isno);
        MapSection(b.maps[kSectionNdb], b.ndbs, &NdbRecord::bsno);
        MapSection(b.maps[kSectionVor], b.vors, &VorRecord::vsno);
    }
    return StepStatus::Next;
}
