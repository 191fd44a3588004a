// What a unit family's own Create Image steps use of an operation's build state and of the
// framework's steps: the parts of the build they read and write, the framework's step of a table
// row, and the helpers that write a section's records, count airports, abort and fail. The build's
// own bookkeeping (occurrence tables, counts, names table, indexes, sumcheck) stays inside the
// framework's steps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gen/createimage/AirportDetailSource.h"
#include "gen/createimage/CreateImage.h"
#include "gen/createimage/DbWalk.h"
#include "gen/createimage/RecordsInIndexOrder.h"
#include "gen/image/AirspaceFile.h"
#include "gen/image/GenResult.h"
#include "gen/image/ImageHeader.h"
#include "gen/image/NamePointer.h"
#include "gen/image/SectionRecordWriter.h"
#include "gen/image/SerialMap.h"

class Image;
class OperationContext;
struct ImageParams;

// Bytes for consecutive image offsets, written in large pieces rather than one small write
// per name or entry.
class PendingBytes {
public:
    static constexpr size_t kFlushSize = 0x10000;
    // Adds bytes that belong right behind the ones pending (at `offset` when none are).
    GenResult Add(Image& image, uint32_t offset, const uint8_t* data, size_t length);
    GenResult Flush(Image& image);
    size_t Size() const { return bytes_.size(); }

private:
    uint32_t start_ = 0;
    std::vector<uint8_t> bytes_;
};

// Per airport of the image: the rwy/com/appr value of its APT record.
struct AirportWord {
    bool isOffset = false;  // an entry offset in the rwy/com/appr table; else the runway summary
    uint32_t value = 0;
};

// The parts of a Create Image build that a family's steps read and write.
struct ImageBuildParts {
    explicit ImageBuildParts(Image& image);

    Image& image;
    const ImageParams& params;

    // The step in progress: its database walk and its position in its own work.
    DbWalk walk;
    uint32_t cursor = 0;

    // The runways, frequencies and restrictions of the airports' rwy/com entries.
    AirportDetailSource details;

    // Compiled airspace sources of the database folder.
    AirspaceSource tcc{AirspaceKind::Tcc};
    AirspaceSource sua{AirspaceKind::Sua};

    // The included records of each section in ident order. Intersections are kept only up to what
    // a section can number: more end the operation.
    RecordTable<AptRecord> apts;
    RecordTable<IntRecord> ints;
    // The INT records' count once their table went to their coding ahead, which frees it as
    // it ends (the image needs no more of them).
    size_t intCount = 0;
    RecordTable<NdbRecord> ndbs;
    RecordTable<VorRecord> vors;
    // The image's country numbers and name pointers by database serial.
    SerialMap cmap;
    NameMap names;
    // Bytes on their way to the image, and the APT word of each airport.
    PendingBytes pending;
    std::vector<AirportWord> words;

    // The section being written.
    std::unique_ptr<SectionRecordWriter> records;

    AppendedPositions positions;
};

// The parts of an operation's build (the build itself is the framework's).
ImageBuildParts& Parts(CreateImageBuild& build);
const ImageBuildParts& Parts(const CreateImageBuild& build);

// The framework's step of a table row: the function its own table runs for `id`.
CreateImageStepFn FrameworkStep(CreateImageStep id);
// Runs a framework step from its first call to its end inside the call of a family's own step
// (the step's calls are not counted), its walk and cursor first set to their start as between
// steps: its answer at the end, Next or the failure's.
StepStatus RunStepThrough(OperationContext& c, CreateImageBuild& b, CreateImageStepFn step);

// The record files read beside the steps from the database's opening on, each taken by the
// framework's step that walks it (the counts, and the airport details of the rwy/com table).
enum RecordLoads : unsigned {
    kLoadNames = 1,
    kLoadApts = 2,
    kLoadInts = 4,
    kLoadNdbs = 8,
    kLoadVors = 16,
    kLoadDetails = 32,
    kLoadAll = 63,
};
// Begins the reads of `loads` (the framework's Initialise step begins them all), once the record
// files are open.
void StartRecordLoads(CreateImageBuild& b, unsigned loads);

// The airports that the image holds: those inside the limit rectangle (and, with
// `flagMakesBrief`, without flag bit 0), and the others too when brief airports are wanted.
StepStatus CountAirports(OperationContext& c, CreateImageBuild& b, bool flagMakesBrief);
// The records of a section, written whole at the step's first call and counted one per call,
// coded by `encode` (record i of the build's list of the section into `out`, its image ident
// into `ident`).
using RecordEncoder = GenResult (*)(const CreateImageBuild& b, size_t i, uint8_t* out, Ident7* ident);
StepStatus WriteSectionRecords(OperationContext& c, CreateImageBuild& b, int section, size_t count,
                               RecordEncoder encode);
// The same with one coder of the section (SectionEncoding, CreateImage.h), made at the step's
// first call and given to `encoding.encode` for every record; the records coded ahead when the
// row names the encoding (aheadRecords).
StepStatus WriteSectionRecords(OperationContext& c, CreateImageBuild& b, int section, size_t count,
                               const SectionEncoding& encoding);

// An airport's rwy/com entry: the lists the table's step gathers for it and what a family's
// coder makes of them.
struct AirportEntry {
    AirportDetailInput in;          // in.runways and in.frequencies gathered; the rest is the coder's
    std::vector<int32_t> serials;   // the serials of in.runways
    AirportDetail detail;           // the entry (hasEntry), or the summary its APT record holds instead
    uint32_t wordFlags = 0;         // carried beside the entry's offset in the APT word
};
// The table's offsets in an APT record (below `offsetLimit`) and what messages call an entry.
struct AirportTableForm {
    uint32_t offsetLimit;
    const char* entryName;
};
// The rwy/com table, done whole at the step's first call and counted as when it went a piece a
// call: the load of the runways, frequencies and restrictions (its last piece also stands for
// the first airport), then one call per airport in the order of the counted list. Each
// airport's entry is coded by `code` and appended to the table, its APT word kept; at the end
// the maps of the approach waypoints and the lists go and the layout is computed.
StepStatus WriteAirportTable(OperationContext& c, CreateImageBuild& b, const AirportTableForm& form,
                             AirportEntryCoder code);

// Ends the operation for a reason the user can act on: the message in a message box, then
// "Operation Aborted" (the unfinished image is deleted).
StepStatus AbortCreateImage(OperationContext& context, const std::string& message);
// True when Create Image goes on: the database (its record files open) holds a name, airport,
// intersection, NDB or VOR, or the user answers Yes to "Your ISAM database (on your PC) is
// empty, do you want to continue ?". Run unattended, the question's default is No: an empty
// image is made only when an answer says Yes.
bool ContinueWithDatabase();
// A freshly compiled airspace file (`fresh`, in the database folder, readable and writable)
// replaces `current` in one step when the user answers Yes to "File ... is present in db50, do
// you want me to rename it ?".
void OfferNewAirspaceFile(const OperationContext& context, const char* fresh, const char* current);
// The outcome of a coder: Ok goes on (Again), a DataError aborts the operation, an
// InternalError ends the program.
StepStatus Failed(OperationContext& context, const GenResult& result);

// The name text of a NAME record's field (at most 31 characters, not necessarily terminated).
std::string NameText(const char* nname, size_t size);
