/*
 * Rebuilds the database from a model-89 image in five steps that the framework runs in row order:
 * erase the record files (after CheckImageRecords89 checks the countries), write countries, write
 * airports through ReadAirport89, write VORs through ReadVor89, then write GEO.DAT from the
 * image's GEO section. Airports and VORs carry no names, and airports carry no runways or
 * frequencies, so each airport's afuel gets bit 0 from BriefMark.
 */
#include "genmodels/CreateIsam89.h"

#include <cerrno>
#include <cstring>

#include "common/CLocale.h"
#include "dblib/DbDir.h"
#include "gen/api/App.h"
#include "gen/api/CreateIsam.h"
#include "gen/api/ImageFile.h"
#include "gen/api/Model.h"
#include "genmodels/CreateIsam92.h"
#include "genmodels/ImageFile89.h"
#include "platform/AtomicFile.h"

namespace {

// Divides GEO.DAT's byte count into the step's progress count.
constexpr uint32_t kGeoPiece = 132;
// Bits 1-3 of APT byte 5, the bits EncodeAptRecord89 fills from afuel; the high nibble holds
// elevation bits 8-11.
constexpr uint8_t kAfuelBits = 0x0E;
// The image holds no names: the record files' "no name".
constexpr int32_t kNoName = -1;

// Every record file but those of the user waypoints and routes.
const char* const kEraseList89[] = {"appr", "apts", "country", "freq3", "ints", "lwpt", "names",
                                    "ndbs", "restr", "rwy3",   "vors",  "awys", "awps"};

// The count comes from the array's size, so adding a name to kEraseList89 needs no other change.
StepStatus EraseDatabaseFiles89(OperationContext& c, CreateIsamState& s) {
    return EraseDatabaseFiles(c, s, CheckImageRecords89, kEraseList89, sizeof kEraseList89 / sizeof kEraseList89[0]);
}

StepStatus IsamWriteApts89(OperationContext& c, CreateIsamState& s) { return IsamWriteApts(c, s, ReadAirport89); }

// The frequency byte steps by 5 from 10800: code 0 gives 10800, code 20 gives 10900 and code 255
// gives 12075. vdme is bits 1-2 of byte 5, the bits EncodeVorRecord89 writes.
void ReadVor89(const uint8_t* record, VorRecord* v) {
    v->vfreq = 10800 + 5 * static_cast<int32_t>(record[8]);
    v->vdme = record[5] & 6;
    v->vfacil = v->vcity = kNoName;
}

StepStatus IsamWriteVors89(OperationContext& c, CreateIsamState& s) { return IsamWriteVorsWith(c, s, ReadVor89); }

// GEO.DAT with the image's GEO records (a count of 0 without a GEO section).
StepStatus WriteGeoFile89(OperationContext& c, CreateIsamState& state) {
    IsamStateParts& s = Parts(state);
    uint32_t count = 0;
    uint32_t start = 0;
    const uint8_t* records = nullptr;
    // At returns null when the records lie outside the file; the count then drops to 0 so the file
    // still gets a header.
    if (c.image && GeoSection89(*c.image, &count, &start)) records = s.source->At(start, uint64_t{kGeoRecordSize} * count);
    if (!records) count = 0;
    const std::vector<uint8_t> bytes = GeoFileBytes89(count, records);
    const std::string path = DbFolderFile("GEO.DAT");
    platform::AtomicFile out;
    if (!out.Open(path, platform::AtomicFile::Start::Empty) || !out.Write(bytes.data(), bytes.size()) || !out.Commit()) {
        // Prefers the file's own error number, then errno, then EIO, so the message never shows
        // error 0.
        const int err = out.ErrorNumber() != 0 ? out.ErrorNumber() : (errno != 0 ? errno : EIO);
        ProgramError(StringFormatC("Cannot write %s: %s", path.c_str(), std::strerror(err)));
    }
    // Integer division: a file shorter than one piece reports 0.
    c.calls = static_cast<uint32_t>(bytes.size() / kGeoPiece);
    return StepStatus::Next;
}

const std::vector<IsamStepRow> kRows89 = {
    {EraseDatabaseFiles89, "Erasing existing database records"},
    {IsamWriteCountries, "Writing countries table"},
    {IsamWriteApts89, "Writing apts table"},
    {IsamWriteVors89, "Writing vors table"},
    {WriteGeoFile89, "Writing geo file"},
};

}  // namespace

GenResult CheckImageRecords89(const IsamImageSource& source) { return CheckIsamCountries(source); }

// Elevation comes from byte 6 plus the high nibble of byte 5 through AptElevation89.
void ReadAirport89(const CreateIsamState& state, uint32_t n, AptRecord* apt, DecodedAirportDetail* detail) {
    const IsamStateParts& s = Parts(state);
    *apt = IsamAptRecord(*s.source, n, *s.names, s.countryNumber);
    const uint8_t* record = s.source->Record(kSectionApt, n);
    apt->aheight = AptElevation89(record);
    apt->afacil = apt->acity = kNoName;
    // Nor runways or frequencies: every airport is brief.
    *detail = DecodedAirportDetail{};
    // The detail is always empty here, so BriefMark gives 1 and every airport gets bit 0 set.
    apt->afuel = (record[5] & kAfuelBits) | BriefMark(*detail);
}

void InstallCreateIsam89(GenModel& model) { InstallCreateIsam(model, kRows89); }
