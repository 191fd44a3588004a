/*
 * Rebuilds the database from a model-92 image in ten steps, and defines pieces the 89 and 90 files
 * share: the erase list, the name-pointer check, BriefMark, the names count step and the VOR
 * writer. The erase step gets CheckImageRecords92, which confirms every airport's VLR entry
 * decodes. ReadAirport92 later decodes those entries again and ignores the result. Airports take
 * runways and frequencies from the VLR entry, or a summary runway when there is none. VORs are
 * written one per call.
 */
#include "genmodels/CreateIsam92.h"

#include "common/CLocale.h"
#include "gen/api/CreateIsam.h"
#include "gen/api/Database.h"
#include "gen/api/ImageFile.h"
#include "gen/api/Model.h"
#include "genmodels/PointRecords92.h"
#include "genmodels/VlrTable92.h"

namespace {

// The framework runs these rows in order; the names reference list needs IsamWriteNames first, and
// the airport, NDB and VOR readers need the names resolver.
const std::vector<IsamStepRow> kRows92 = {
    {EraseDatabaseFiles92, "Erasing existing database files"},
    {IsamWriteCountries, "Writing countries table"},
    {IsamWriteNames, "Writing names table"},
    {BuildNamesRefList92, "Creating names reference list"},
    {IsamWriteApts92, "Writing apts, rwys, and freqs tables"},
    {IsamWriteInts, "Writing ints table"},
    {IsamWriteNdbs, "Writing ndbs table"},
    {IsamWriteVors92, "Writing vors table"},
    {WriteTccFile, "Writing fss/tcc file"},
    {WriteSuaFile, "Writing sua file"},
};

constexpr uint8_t kAfuelBits = 0x3E;

// The entry of airport n, decoded.
GenResult DecodeEntry(const IsamImageSource& source, uint32_t n, uint32_t offset, VlrEntry92* entry) {
    const ImageLayout& layout = source.Layout();
    const uint8_t* table = source.At(layout.detailStart, layout.detailLength);
    const uint8_t* record = source.Record(kSectionApt, n);
    if (!table) return DamagedImage("the VLR table lies outside the file");
    const GenResult r = DecodeVlrEntry92(table, layout.detailLength, offset, true, (record[5] & kAptHasComms92) != 0, entry);
    if (r) return r;
    return DamagedImage(StringFormatC("APT %s (record %u): %s", source.Ident(kSectionApt, n).c_str(), n, r.text.c_str()));
}

}  // namespace

const char* const kEraseList92[] = {"appr",     "apts",     "country",  "freq3",     "ints",     "lwpt",    "names",
                                    "ndbs",     "restr",    "rwy3",     "vors",      "awys",     "awps",    "SUA+.DAT",
                                    "TCC+.DAT", "HDR+.DAT", "ODDS+.DAT", "STA+.DAT", "TRL+.DAT", "apid.bin"};
// Derived from the array's size, so a name added to kEraseList92 is counted without another edit.
const size_t kEraseCount92 = sizeof kEraseList92 / sizeof kEraseList92[0];

// Same shape as the model-90 check, but over VLR entries.
GenResult CheckImageRecords92(const IsamImageSource& source) {
    if (GenResult r = CheckNamePointers(source); !r) return r;
    VlrEntry92 entry;
    for (uint32_t n = 0; n < source.Section(kSectionApt).recordCount; ++n) {
        uint32_t offset = 0;
        if (!AptEntryOffset92(source.Record(kSectionApt, n), &offset)) continue;
        if (GenResult r = DecodeEntry(source, n, offset, &entry); !r) return r;
    }
    return GenResult::Ok();
}

// A pointer is valid when absent or when its bit position is below namesLength × 8. With 100 bytes
// of names text, bit 799 passes and bit 800 fails. APT, NDB and VOR records are checked, both
// facility and city; INT records are not.
GenResult CheckNamePointers(const IsamImageSource& source) {
    if (GenResult r = CheckIsamCountries(source); !r) return r;
    const ImageParams& params = source.Params();
    const uint64_t namesBits = uint64_t{source.Layout().namesLength} * 8;
    for (int kind : {kSectionApt, kSectionNdb, kSectionVor}) {
        const SectionParams& section = params.sections[kind];
        for (uint32_t n = 0; n < source.Section(kind).recordCount; ++n) {
            for (NameField field : {NameField::Facility, NameField::City}) {
                const NamePosition name = GetNamePointer(params, section, field, source.Record(kind, n));
                if (name.absent || name.bit < namesBits) continue;
                return DamagedImage(StringFormatC("%s %s (record %u): name pointer %x lies past the names text",
                                                  section.name, source.Ident(kind, n).c_str(), n, name.Offset()));
            }
        }
    }
    return GenResult::Ok();
}

void ReadAirport92(const CreateIsamState& state, uint32_t n, AptRecord* apt, DecodedAirportDetail* detail) {
    const IsamStateParts& s = Parts(state);
    const IsamImageSource& source = *s.source;
    *apt = IsamAptRecord(source, n, *s.names, s.countryNumber);
    const uint8_t* record = source.Record(kSectionApt, n);
    *detail = DecodedAirportDetail{};
    uint32_t offset = 0;
    const bool hasEntry = AptEntryOffset92(record, &offset);
    // Every airport without an entry gets its summary runway.
    apt->afuel = record[5] & kAfuelBits;
    if (!hasEntry) {
        DetailRunway brief = SummaryRunway(GetU16(record + 16));
        brief.rsl &= 0x7F;
        detail->runways.push_back(brief);
        return;
    }
    // The entry was read once before the database was erased: it reads the same now.
    VlrEntry92 entry;
    (void)DecodeEntry(source, n, offset, &entry);
    // Each VLR runway item becomes a detail runway; frequencies move over as decoded.
    for (const VlrRunway92& r : entry.runways) detail->runways.push_back(RunwayOfItem92(r));
    detail->frequencies = std::move(entry.frequencies);
    apt->afuel |= BriefMark(*detail);
}

// Returns 1 only when both lists are empty; one runway or one frequency gives 0.
int32_t BriefMark(const DecodedAirportDetail& detail) {
    return detail.runways.empty() && detail.frequencies.empty() ? 1 : 0;
}

StepStatus EraseDatabaseFiles92(OperationContext& c, CreateIsamState& s) {
    return EraseDatabaseFiles(c, s, CheckImageRecords92, kEraseList92, kEraseCount92);
}

// Does no work of its own: it only sets the progress count from the resolver.
StepStatus BuildNamesRefList92(OperationContext& c, CreateIsamState& state) {
    IsamStateParts& s = Parts(state);
    // The resolver holds the names' bit positions since the image was read.
    const uint32_t count = s.names ? s.names->Count() : 0;
    // The guard keeps an empty names table from wrapping to 0xFFFFFFFF.
    c.calls = count > 0 ? count - 1 : 0;
    return StepStatus::Next;
}

StepStatus IsamWriteApts92(OperationContext& c, CreateIsamState& s) { return IsamWriteApts(c, s, ReadAirport92); }

// Bits 1-2 of byte 5 become vdme bits 1-2, and byte 12 bit 5 becomes bit 0. For example, byte 5 =
// 0x06 and byte 12 = 0x20 give 7.
void ReadVorDme92(const uint8_t* record, VorRecord* v) { v->vdme = (record[5] & 6) | ((record[12] & 0x20) ? 1 : 0); }

StepStatus IsamWriteVors92(OperationContext& c, CreateIsamState& s) { return IsamWriteVorsWith(c, s, ReadVorDme92); }

// c.calls is the index of the VOR to write. The first call opens the table and its vident index,
// and each later call adds one record and asks to run again. The first call past the last record
// closes the table. With no VORs, the table is opened and closed on the same call.
StepStatus IsamWriteVorsWith(OperationContext& c, CreateIsamState& state, IsamVorReading read) {
    IsamStateParts& s = Parts(state);
    const uint32_t n = c.calls;
    if (n == 0) {
        dbif_open<VorRecord>();
        dbif_index<VorRecord>("vident");
    }
    if (n >= s.source->Section(kSectionVor).recordCount) {
        dbif_close<VorRecord>();
        return StepStatus::Next;
    }
    // The framework's reading fills the shared fields first; `read` then sets only the family's
    // bits.
    VorRecord v = IsamVorRecord(*s.source, n, *s.names, s.countryNumber);
    read(s.source->Record(kSectionVor, n), &v);
    dbif_add(v);
    return StepStatus::Again;
}

void InstallCreateIsam92(GenModel& model) { InstallCreateIsam(model, kRows92); }
