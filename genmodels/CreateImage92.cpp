/*
 * Builds the 92/190 image as a 28-row table that mixes framework steps with the family's own. The
 * count steps chain a count and its scan. The detail step writes, for each airport, either a VLR
 * entry or a runway summary. The APT and VOR record steps encode through PointSectionCoder. An
 * airport's record carries its AirportWord from b.words: the value masked to 31 bits, plus table
 * flags derived from the word. The shared encoders, the title and the airport-entry writer also
 * serve the 90/95 XL table, which is built from this one.
 */
#include "genmodels/CreateImage92.h"

#include "common/CLocale.h"
#include "gen/api/App.h"
#include "gen/api/CreateImage.h"
#include "gen/api/ImageFile.h"
#include "gen/api/Model.h"
#include "gen/api/RecordCoding.h"
#include "genmodels/ImageFile92.h"
#include "genmodels/PointRecords92.h"
#include "genmodels/VlrTable92.h"

namespace {

using Step = CreateImageStep;

// The airport word keeps the table flags beside the VLR offset (kWordHasComms92).
constexpr uint32_t kWordValue = 0x7FFFFFFFu;

// A count step followed, once it ends, by the scan that numbers the section's records.
StepStatus CountThenScan(OperationContext& c, CreateImageBuild& build, CreateImageStepFn count, CreateImageStepFn scan) {
    // The scan starts only once the count step returns Next; until then the count's status is
    // returned.
    const StepStatus status = count(c, build);
    if (status != StepStatus::Next) return status;
    // The scan is run through RunStepThrough, whose status becomes the step's.
    return RunStepThrough(c, build, scan);
}

// The table flags of an airport word.
uint8_t TableFlags(const AirportWord& word) {
    // A word that is not an offset gives no flags. An offset gives kAptHasVlr92, plus
    // kAptHasComms92 when the value carries kWordHasComms92.
    if (!word.isOffset) return 0;
    return static_cast<uint8_t>(kAptHasVlr92 | ((word.value & kWordHasComms92) ? kAptHasComms92 : 0));
}

}  // namespace

GenResult EncodeAptWith92(const CreateImageBuild& build, const PointSectionCoder& coder, size_t i, bool cityFallback,
                          bool zeroWord, uint8_t* out, Ident7* ident) {
    const ImageBuildParts& b = Parts(build);
    AptRecordInput in;
    // r is scoped to the if statement; a failed resolve returns the coder's error.
    if (GenResult r; !coder.Resolve(b.apts[i], &in, &r)) return r;
    // Only the 90/95 XL encoders pass true here; the 92 ones keep an absent city.
    if (cityFallback && in.city.absent) in.city = in.facility;
    // zeroWord codes the record with an empty word, for records coded ahead of the words.
    // PutAirportWord92 puts the real word in later.
    const AirportWord word = zeroWord ? AirportWord{} : b.words[i];
    in.detailIsOffset = word.isOffset;
    // The mask keeps the low 31 bits; the flags go in separately through TableFlags.
    in.detailValue = word.value & kWordValue;
    *ident = in.ident;
    return EncodeAptRecord92(coder, in, TableFlags(word), out);
}

bool PutAirportWord92(const CreateImageBuild& b, size_t i, uint8_t* record) {
    const AirportWord& word = Parts(b).words[i];
    // Writes word i into an already encoded record, with the same flags and mask that
    // EncodeAptWith92 uses.
    return PutAptWord92(TableFlags(word), word.value & kWordValue, word.isOffset, record);
}

namespace {

// No city fallback, and the airport's own word.
GenResult EncodeApt92(const CreateImageBuild& b, const PointSectionCoder& coder, size_t i, uint8_t* out, Ident7* ident) {
    return EncodeAptWith92(b, coder, i, false, false, out, ident);
}

// No city fallback, and an empty word, for coding ahead.
GenResult EncodeAptZero92(const CreateImageBuild& b, const PointSectionCoder& coder, size_t i, uint8_t* out,
                          Ident7* ident) {
    return EncodeAptWith92(b, coder, i, false, true, out, ident);
}

GenResult EncodeVor92(const CreateImageBuild& b, const PointSectionCoder& coder, size_t i, uint8_t* out, Ident7* ident) {
    return EncodeVorWith92(b, coder, i, false, out, ident);
}

// The APT records are coded ahead of their airports' words, which their step puts in.
constexpr SectionEncoding kAptEncoding{kChecks92, EncodeApt92, EncodeAptZero92, PutAirportWord92};
// The VOR records read nothing that the steps after the names change: they are coded ahead.
constexpr SectionEncoding kVorEncoding{kChecks92, EncodeVor92};

}  // namespace

GenResult EncodeVorWith92(const CreateImageBuild& build, const PointSectionCoder& coder, size_t i, bool cityFallback,
                          uint8_t* out, Ident7* ident) {
    const ImageBuildParts& b = Parts(build);
    VorRecordInput in;
    if (GenResult r; !coder.Resolve(b.vors[i], &in, &r)) return r;
    if (cityFallback && in.city.absent) in.city = in.facility;
    *ident = in.ident;
    // ident is set before encoding, so it is filled even when EncodeVorRecord92 fails.
    return EncodeVorRecord92(coder, in, out);
}

std::string OperationTitle(const OperationContext& c) {
    // With no settings the title is empty. A title that is empty or only spaces gives the default
    // title.
    if (!c.settings) return "";
    const std::string& title = c.settings->operationTitle;
    const size_t first = title.find_first_not_of(' ');
    if (first == std::string::npos) return c.settings->defaultTitle;
    // Leading and trailing spaces are trimmed: "  My Route  " becomes "My Route".
    return title.substr(first, title.find_last_not_of(' ') - first + 1);
}

// Only the rectangle makes an airport brief; flag bit 0 does not.
StepStatus CountApts92(OperationContext& c, CreateImageBuild& b) { return CountAirports(c, b, false); }

// The framework's steps are looked up once, not on every call.
StepStatus CountInts92(OperationContext& c, CreateImageBuild& b) {
    static const CreateImageStepFn count = FrameworkStep(Step::CountInts), scan = FrameworkStep(Step::ScanInts);
    return CountThenScan(c, b, count, scan);
}
StepStatus CountNdbs92(OperationContext& c, CreateImageBuild& b) {
    static const CreateImageStepFn count = FrameworkStep(Step::CountNdbs), scan = FrameworkStep(Step::ScanNdbs);
    return CountThenScan(c, b, count, scan);
}
StepStatus CountVors92(OperationContext& c, CreateImageBuild& b) {
    static const CreateImageStepFn count = FrameworkStep(Step::CountVors), scan = FrameworkStep(Step::ScanVors);
    return CountThenScan(c, b, count, scan);
}

namespace {

// The 92/190 entry: inside the limit rectangle with frequencies or a designated first runway;
// otherwise the longest runway's summary.
GenResult CodeEntry92(const OperationContext& c, const CreateImageBuild&, const AptRecord& a, AirportEntry& entry) {
    const std::vector<DetailRunway>& runways = entry.in.runways;
    const std::vector<DetailFrequency>& frequencies = entry.in.frequencies;
    const GeoRect limit = c.settings ? c.settings->limitRect : GeoRect{};
    // An entry is made only inside the limit rectangle (a default GeoRect without settings) and
    // when NeedsVlrEntry92 asks for one. The word then gets kWordHasComms92 if the airport has
    // frequencies.
    if (InsideLimitBox(a.alat, a.along, limit) && NeedsVlrEntry92(runways, frequencies)) {
        entry.detail.hasEntry = true;
        entry.wordFlags = frequencies.empty() ? 0 : kWordHasComms92;
        return EncodeVlrEntry92(a.asno, runways, frequencies, &entry.detail.entry);
    }
    // Otherwise the summary covers all runways, or the list that RunwaysOrPlaceholder gives in
    // their place.
    entry.detail.summary = MainRunwaySummary(RunwaysOrPlaceholder(runways));
    return GenResult::Ok();
}

}  // namespace

StepStatus WriteAirportEntries(OperationContext& c, CreateImageBuild& b, AirportEntryCoder code) {
    // The airport table is named "rwy/com" and bounded by kVlrOffsetLimit92, for both the 92/190
    // and the 90/95 XL coders.
    return WriteAirportTable(c, b, {kVlrOffsetLimit92, "rwy/com"}, code);
}

StepStatus WriteRwyComApprTable92(OperationContext& c, CreateImageBuild& b) { return WriteAirportEntries(c, b, CodeEntry92); }

StepStatus WriteAptRecords92(OperationContext& c, CreateImageBuild& b) {
    return WriteSectionRecords(c, b, kSectionApt, Parts(b).apts.size(), kAptEncoding);
}

StepStatus WriteVorRecords92(OperationContext& c, CreateImageBuild& b) {
    return WriteSectionRecords(c, b, kSectionVor, Parts(b).vors.size(), kVorEncoding);
}

StepStatus WriteImageHeader92(OperationContext& c, CreateImageBuild& build) {
    ImageBuildParts& b = Parts(build);
    // The first call only returns Again; the header is written on the second.
    if (c.calls == 0) return StepStatus::Again;
    Header92Input input;
    input.label = ImageLabel92(OperationTitle(c));
    input.date = TodayLocal();
    // The TCC and SUA headers go in only for open sections. WriteImageHeader92 is given
    // b.positions to fill for the section steps after it.
    input.tcc = b.tcc.IsOpen() ? &b.tcc.Tcc() : nullptr;
    input.sua = b.sua.IsOpen() ? &b.sua.Sua() : nullptr;
    if (GenResult r = WriteImageHeader92(b.image, input, &b.positions); !r) return Failed(c, r);
    c.calls = kImage92HeaderSize - 1;  // the progress line shows the header length
    return StepStatus::Next;
}

std::vector<CreateImageRow> CreateImageTable92() {
    // A row's fourth and fifth fields are its ahead coder and ahead encoding. Only the detail, APT
    // and VOR rows set them, and the 90/95 XL table replaces them along with the steps.
    return {
        {Step::Initialise, "Initialising image file", FrameworkStep(Step::Initialise)},
        {Step::ScanCountries, "Scanning countries", FrameworkStep(Step::ScanCountries)},
        {Step::ScanNames, "Scanning city and facility names", FrameworkStep(Step::ScanNames)},
        {Step::CountApts, "Counting APTS", CountApts92},
        {Step::ScanApts, "Scanning APTS", FrameworkStep(Step::ScanApts)},
        {Step::CountInts, "Counting INTS", CountInts92},
        {Step::CountNdbs, "Counting NDBS", CountNdbs92},
        {Step::CountVors, "Counting VORS", CountVors92},
        {Step::CountTcc, "Counting FSS/TCCS", FrameworkStep(Step::CountTcc)},
        {Step::CountSua, "Counting SUAS", FrameworkStep(Step::CountSua)},
        {Step::FlagCountries, "Flagging unused country records", FrameworkStep(Step::FlagCountries)},
        {Step::FlagNames, "Flagging unused name records", FrameworkStep(Step::FlagNames)},
        {Step::WriteCountries, "Writing country table to image file", FrameworkStep(Step::WriteCountries)},
        {Step::WriteNames, "Writing names table to image file", FrameworkStep(Step::WriteNames)},
        {Step::WriteDetails, "Writing rwy/com/appr info table to image file", WriteRwyComApprTable92, CodeEntry92},
        {Step::WriteAptRecords, "Writing APT records to image file", WriteAptRecords92, nullptr, kAptEncoding},
        {Step::WriteAptIndexes, "Writing APT indexes to image file", FrameworkStep(Step::WriteAptIndexes)},
        {Step::WriteIntRecords, "Writing INT records to image file", FrameworkStep(Step::WriteIntRecords)},
        {Step::WriteIntIndexes, "Writing INT indexes to image file", FrameworkStep(Step::WriteIntIndexes)},
        {Step::WriteNdbRecords, "Writing NDB records to image file", FrameworkStep(Step::WriteNdbRecords)},
        {Step::WriteNdbIndexes, "Writing NDB indexes to image file", FrameworkStep(Step::WriteNdbIndexes)},
        {Step::WriteVorRecords, "Writing VOR records to image file", WriteVorRecords92, nullptr, kVorEncoding},
        {Step::WriteVorIndexes, "Writing VOR indexes to image file", FrameworkStep(Step::WriteVorIndexes)},
        {Step::WriteHeader, "Writing Header to image file", WriteImageHeader92},
        {Step::WriteTcc, "Writing FSS/TCC Section to image file", FrameworkStep(Step::WriteTcc)},
        {Step::WriteSua, "Writing SUA Section to image file", FrameworkStep(Step::WriteSua)},
        {Step::PacketCount, "Calculating Packet Count", FrameworkStep(Step::PacketCount)},
        {Step::Sumcheck, "Calculating Sumcheck bytes", FrameworkStep(Step::Sumcheck)},
    };
}

// The table is installed unchanged through the framework.
void InstallCreateImage92(GenModel& model) { InstallCreateImage(model, CreateImageTable92()); }
