/*
 * Builds the GPS 89 image as a 14-row table of steps, each called again and again with c.calls as
 * its counter until it returns Next or stops. Initialisation checks GEO.DAT, opens the batch
 * files, starts the APT and VOR loads and prefills the image. The APT and VOR sections are encoded
 * through the 89 record coders, and their indexes are written without a signed latitude key. The
 * header and the GEO section each read GEO.DAT afresh. The last step puts a check byte at offset
 * 0. The count steps come from the 92/190 family and the rest from the framework.
 */
#include "genmodels/CreateImage89.h"

#include "common/CLocale.h"
#include "gen/api/App.h"
#include "gen/api/CreateImage.h"
#include "gen/api/Database.h"
#include "gen/api/ImageFile.h"
#include "gen/api/Model.h"
#include "gen/api/RecordCoding.h"
#include "genmodels/CreateImage90.h"
#include "genmodels/CreateImage92.h"
#include "genmodels/ImageFile89.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace {

using Step = CreateImageStep;

// Length of one GEO piece, used only to turn the GEO section's byte count into progress units.
constexpr uint32_t kGeoPiece = 132;
inline constexpr const char* kGeoAbsentText =
    "db50/GEO.DAT absent - a Create ISAM from a GPS 89 image writes it";
inline constexpr const char* kGeoCorruptText = "GEO file \"db45/geo.dat\" corrupt or absent - ignoring";

std::string GeoPath(const OperationContext& c) {
    return DatabaseFolder(c) + "/GEO.DAT";
}

// The GEO data that goes into the image (*usable false without usable GEO.DAT); a GEO.DAT
// that cannot be read is a failure of the operation, shown with the file and the reason.
bool ImageGeo(OperationContext& c, GeoData89* geo, bool* usable) {
    // The file is read anew on every call, so each step sees GEO.DAT as it is at that moment.
    // Absent and Corrupt both give true with usable false; only Unreadable stops the step.
    const GeoFileState state = ReadGeoFile89(GeoPath(c), geo);
    *usable = state == GeoFileState::Usable;
    if (state != GeoFileState::Unreadable) return true;
    platform::ShowMessage(platform::WithReason("Cannot read " + GeoPath(c), geo->readError));
    c.FailOperation();
    return false;
}

// Fills the 89 APT input from airport i. A country that FindCountryIndex cannot map returns its
// error before *ident is set, so a failed record leaves no ident.
GenResult EncodeApt89(const CreateImageBuild& build, size_t i, uint8_t* out, Ident7* ident) {
    const ImageBuildParts& b = Parts(build);
    const AptRecord& a = b.apts[i];
    AptRecordInput in;
    in.ident = Ident7::Field(a.aident);
    in.lat = a.alat;
    in.lon = a.along;
    in.afuel = a.afuel;
    in.aheight = a.aheight;
    if (GenResult r = FindCountryIndex(b.cmap, a.acountry, &in.countryIndex); !r) return r;
    *ident = in.ident;
    return EncodeAptRecord89(b.params, in, out);
}

// The VOR counterpart of EncodeApt89, carrying the frequency and DME fields instead of fuel and
// height.
GenResult EncodeVor89(const CreateImageBuild& build, size_t i, uint8_t* out, Ident7* ident) {
    const ImageBuildParts& b = Parts(build);
    const VorRecord& v = b.vors[i];
    VorRecordInput in;
    in.ident = Ident7::Field(v.vident);
    in.lat = v.vlat;
    in.lon = v.vlong;
    in.vfreq = v.vfreq;
    in.vdme = v.vdme;
    if (GenResult r = FindCountryIndex(b.cmap, v.vcountry, &in.countryIndex); !r) return r;
    *ident = in.ident;
    return EncodeVorRecord89(b.params, in, out);
}

}  // namespace

StepStatus InitialiseImageFile89(OperationContext& c, CreateImageBuild& build) {
    ImageBuildParts& b = Parts(build);
    // Only the first call checks GEO.DAT, opens the batch files and starts the loads; later calls
    // only prefill.
    if (c.calls == 0) {
        GeoData89 geo;
        const GeoFileState state = ReadGeoFile89(GeoPath(c), &geo);
        bool usable = false;
        // An unreadable file goes through ImageGeo, which reads it again and, if it still cannot
        // be read, shows the reason and fails the operation.
        if (state == GeoFileState::Unreadable && !ImageGeo(c, &geo, &usable)) return StepStatus::Stop;
        if (state == GeoFileState::Absent) {
            // A missing input ends this operation; the program and its listing stay, the
            // listing with the reason.
            c.AddLine(kGeoAbsentText);
            platform::ShowMessage(kGeoAbsentText);
            c.FailOperation();
            return StepStatus::Stop;
        }
        // A corrupt file is only reported. ImageGeo later finds it not usable, so the header gets
        // no GEO data and the GEO section writes nothing.
        if (state == GeoFileState::Corrupt) platform::ShowMessage(kGeoCorruptText);
        for (int f = 0; f < kBatchFileCount; ++f) dbif_open(f);
        StartRecordLoads(build, kLoadApts | kLoadVors);
    }
    // One prefill block is written per call. With 4 blocks, calls 0 to 3 prefill, and on call 3
    // the test 3 + 1 < 4 fails, so the layout is fixed and the serials are started.
    if (GenResult r = b.image.PrefillBlock(c.calls); !r) return AbortCreateImage(c, r.text);
    if (c.calls + 1 < b.image.PrefillBlockCount()) return StepStatus::Again;
    b.image.Layout().SetFixed(false, false);
    InitBatchSerials(c.nextSerial);
    return StepStatus::Next;
}

StepStatus WriteAptRecords89(OperationContext& c, CreateImageBuild& build) {
    ImageBuildParts& b = Parts(build);
    // The layout is computed on the first call, after the count and scan steps have set the
    // section sizes, so record positions are known before any record is written.
    if (c.calls == 0) b.image.Layout().Compute();
    return WriteSectionRecords(c, build, kSectionApt, b.apts.size(), EncodeApt89);
}

StepStatus WriteVorRecords89(OperationContext& c, CreateImageBuild& b) {
    return WriteSectionRecords(c, b, kSectionVor, Parts(b).vors.size(), EncodeVor89);
}

StepStatus WriteIndexes89(OperationContext& c, CreateImageBuild& b) { return WriteKindIndexes(c, b, false); }

StepStatus WriteImageHeader89(OperationContext& c, CreateImageBuild& build) {
    ImageBuildParts& b = Parts(build);
    // The first call only returns Again, so the header is written on the second.
    if (c.calls == 0) return StepStatus::Again;
    GeoData89 geo;
    Header89Input input;
    input.title = OperationTitle(c);
    input.date = TodayLocal();
    bool usable = false;
    if (!ImageGeo(c, &geo, &usable)) return StepStatus::Stop;
    input.geo = usable ? &geo : nullptr;
    uint32_t start = 0;
    if (GenResult r = WriteImageHeader89(b.image, input, &start); !r) return Failed(c, r);
    // Sets the counter one short of the header size, so the progress reaches the header length.
    c.calls = kImage89HeaderSize - 1;
    return StepStatus::Next;
}

StepStatus WriteGeoSection89(OperationContext& c, CreateImageBuild& build) {
    ImageBuildParts& b = Parts(build);
    GeoData89 geo;
    bool usable = false;
    if (!ImageGeo(c, &geo, &usable)) return StepStatus::Stop;
    if (usable && !geo.records.empty()) {
        const ImageLayout& layout = b.image.Layout();
        // The GEO records fill the last appendedLength bytes before the layout's image end.
        const uint32_t start = layout.ImageEnd() - layout.appendedLength;
        // The counter moves on by the pieces beyond the first. For example, 396 bytes of GEO
        // records add 395 / 132 = 2.
        if (GenResult r = b.image.Write(start, geo.records.data(), geo.records.size()); !r) return Failed(c, r);
        // The progress counts the 132-byte pieces.
        c.calls += static_cast<uint32_t>((geo.records.size() - 1) / kGeoPiece);
    }
    return StepStatus::Next;
}

StepStatus CalcSumcheckByte89(OperationContext& c, CreateImageBuild& build) {
    ImageBuildParts& b = Parts(build);
    const uint32_t end = b.image.Layout().ImageEnd();
    // An image beyond kImage89DataLimit is not summed. The excess is shown, the run is marked
    // failed, and the step still returns Next.
    if (end > kImage89DataLimit) {
        platform::ShowMessage(StringFormatC("Please note image is %ld bytes too long - DO NOT USE",
                                            static_cast<long>(end - kImage89DataLimit)));
        c.failed = true;  // an image the unit cannot take: the run is not done
        return StepStatus::Next;
    }
    // The buffer is kImage89Size bytes. A failed read (negative) sums nothing, and a short read
    // sums only the bytes read. Byte 0, where the check goes, is skipped.
    std::vector<uint8_t> data(kImage89Size);
    const long got = b.image.Read(0, data.data(), data.size());
    const uint8_t check = ChunkCheck(data.data(), got < 0 ? 0 : static_cast<size_t>(got), 1);
    if (GenResult r = b.image.Write(0, &check, 1); !r) return Failed(c, r);
    return StepStatus::Next;
}

// The GEO section runs in the WriteApproachIds row. This table has no rows for names, details,
// INT, NDB, TCC, SUA or the packet count.
std::vector<CreateImageRow> CreateImageTable89() {
    return {
        {Step::Initialise, "Initialising image file", InitialiseImageFile89},
        {Step::ScanCountries, "Scanning countries", FrameworkStep(Step::ScanCountries)},
        {Step::CountApts, "Counting APTS", CountApts92},
        {Step::ScanApts, "Scanning APTS", FrameworkStep(Step::ScanApts)},
        {Step::CountVors, "Counting VORS", CountVors92},
        {Step::FlagCountries, "Flagging unused country records", FrameworkStep(Step::FlagCountries)},
        {Step::WriteCountries, "Writing country table to image file", FrameworkStep(Step::WriteCountries)},
        {Step::WriteAptRecords, "Writing APT records to image file", WriteAptRecords89},
        {Step::WriteAptIndexes, "Writing APT indexes to image file", WriteIndexes89},
        {Step::WriteVorRecords, "Writing VOR records to image file", WriteVorRecords89},
        {Step::WriteVorIndexes, "Writing VOR indexes to image file", WriteIndexes89},
        {Step::WriteHeader, "Writing Header to image file", WriteImageHeader89},
        {Step::WriteApproachIds, "Writing GEO Section to image file", WriteGeoSection89},
        {Step::Sumcheck, "Calculating Sumcheck byte", CalcSumcheckByte89},
    };
}

// The table is installed through the framework's InstallCreateImage.
void InstallCreateImage89(GenModel& model) { InstallCreateImage(model, CreateImageTable89()); }
