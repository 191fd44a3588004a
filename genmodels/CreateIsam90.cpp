/*
 * Rebuilds the database from a model-90 image in nine steps, reusing the 92/190 family's steps and
 * erase list. Before erasing, CheckImageRecords90 confirms every name pointer and every airport's
 * rwy/com entry decodes. ReadAirport90 then takes runways and frequencies from that entry, or a
 * single summary runway when the airport has none. VORs use the 92 DME reading plus the model-90
 * read bits, and SUA.DAT is written only in XL mode.
 */
#include "genmodels/CreateIsam90.h"

#include "common/CLocale.h"
#include "gen/api/CreateIsam.h"
#include "gen/api/ImageFile.h"
#include "gen/api/Model.h"
#include "genmodels/CreateIsam92.h"
#include "genmodels/ImageFile90.h"
#include "genmodels/PointRecords92.h"
#include "genmodels/RwyComEntry90.h"

namespace {

// Bits 1-5 of APT byte 5; bit 0 is left for BriefMark.
constexpr uint8_t kAfuelBits = 0x3E;
// ORed into every VOR's vdme after ReadVorDme92.
constexpr int32_t kVdmeRead = 0x300;

// Decodes from the detail table at layout.detailStart. Byte 5's comms bit tells the decoder
// whether frequency items follow the runways. A failure is re-reported with the airport's ident
// and record number.
GenResult DecodeEntry(const IsamImageSource& source, uint32_t n, uint32_t offset, RwyComEntry90* entry) {
    const ImageLayout& layout = source.Layout();
    const uint8_t* table = source.At(layout.detailStart, layout.detailLength);
    if (!table) return DamagedImage("the rwy/com table lies outside the file");
    const bool frequencies = (source.Record(kSectionApt, n)[5] & kAptHasComms92) != 0;
    const GenResult r = DecodeRwyComEntry90(table, layout.detailLength, offset, frequencies, entry);
    if (r) return r;
    return DamagedImage(StringFormatC("APT %s (record %u): %s", source.Ident(kSectionApt, n).c_str(), n, r.text.c_str()));
}

// Uses the 92 family's erase list, but with the model-90 check.
StepStatus EraseDatabaseFiles90(OperationContext& c, CreateIsamState& s) {
    return EraseDatabaseFiles(c, s, CheckImageRecords90, kEraseList92, kEraseCount92);
}

StepStatus IsamWriteApts90(OperationContext& c, CreateIsamState& s) { return IsamWriteApts(c, s, ReadAirport90); }

void ReadVorDme90(const uint8_t* record, VorRecord* v) {
    ReadVorDme92(record, v);
    v->vdme |= kVdmeRead;
}

StepStatus IsamWriteVors90(OperationContext& c, CreateIsamState& s) { return IsamWriteVorsWith(c, s, ReadVorDme90); }

// SUA.DAT comes back only in XL mode; an image without airspace removes a stale one.
StepStatus WriteSuaFile90(OperationContext& c, CreateIsamState& state) {
    IsamStateParts& s = Parts(state);
    // Only a source holding SUA, while the current image uses non-XL parameters, skips the step;
    // without an image, WriteSuaFile always runs.
    if (s.source->HasSua() && c.image && &c.image->Params() != &ImageParams90Xl) {
        s.skipped = true;
        return StepStatus::Next;
    }
    return WriteSuaFile(c, state);
}

const std::vector<IsamStepRow> kRows90 = {
    {EraseDatabaseFiles90, "Erasing existing database files"},
    {IsamWriteCountries, "Writing countries table"},
    {IsamWriteNames, "Writing names table"},
    {BuildNamesRefList92, "Creating names reference list"},
    {IsamWriteApts90, "Writing apts, rwys, and freqs tables"},
    {IsamWriteInts, "Writing ints table"},
    {IsamWriteNdbs, "Writing ndbs table"},
    {IsamWriteVors90, "Writing vors table"},
    {WriteSuaFile90, "Writing sua file"},
};

}  // namespace

// Stops at the first airport whose entry fails to decode; airports without an entry offset are not
// checked.
GenResult CheckImageRecords90(const IsamImageSource& source) {
    if (GenResult r = CheckNamePointers(source); !r) return r;
    RwyComEntry90 entry;
    for (uint32_t n = 0; n < source.Section(kSectionApt).recordCount; ++n) {
        uint32_t offset = 0;
        if (!AptEntryOffset92(source.Record(kSectionApt, n), &offset)) continue;
        if (GenResult r = DecodeEntry(source, n, offset, &entry); !r) return r;
    }
    return GenResult::Ok();
}

void ReadAirport90(const CreateIsamState& state, uint32_t n, AptRecord* apt, DecodedAirportDetail* detail) {
    const IsamStateParts& s = Parts(state);
    const IsamImageSource& source = *s.source;
    *apt = IsamAptRecord(source, n, *s.names, s.countryNumber);
    const uint8_t* record = source.Record(kSectionApt, n);
    *detail = DecodedAirportDetail{};
    // Bit 7 of byte 8 belongs to the entry's offset, not to the flags.
    apt->afuel = record[5] & kAfuelBits;
    uint32_t offset = 0;
    // Without an entry, bytes 16-17 give a summary runway with bit 7 of rsl cleared. Returning
    // here leaves afuel bit 0 clear, since that runway is a detail.
    if (!AptEntryOffset92(record, &offset)) {
        DetailRunway brief = SummaryRunway(GetU16(record + 16));
        brief.rsl &= 0x7F;
        detail->runways.push_back(brief);
        return;
    }
    // The entry was read once before the database was erased: it reads the same now.
    RwyComEntry90 entry;
    (void)DecodeEntry(source, n, offset, &entry);
    detail->runways = std::move(entry.runways);
    for (const FrequencyItem90& f : entry.frequencies) {
        DetailFrequency d;
        d.ftype = FrequencyTypeOf90(f.code);
        // Each item stores an offset from kFrequencyBase: offset 25 gives kFrequencyBase + 25.
        d.freq = kFrequencyBase + static_cast<int32_t>(f.offset);
        detail->frequencies.push_back(d);
    }
    // Set only when the entry holds neither runways nor frequencies.
    apt->afuel |= BriefMark(*detail);
}

void InstallCreateIsam90(GenModel& model) { InstallCreateIsam(model, kRows90); }
