// Room gen/createimage: Create Image, which builds an image file of the family from the
// database, step by step, and the program entry shared by the image generators.
//
// The Create Image operation ("Create Image File from ISAM Database"): its step table and the
// driver that the operation runner calls step call by step call (an idle turn lets it make a few
// in one go). Each step call runs one small unit of work of the current step (one record, one
// 128-byte block, one index entry, one chunk) and shows the step's progress line on its calls 1,
// 54, 107, ... and when the step ends.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gen/image/FieldCoding.h"
#include "gen/shell/GenModel.h"

struct AirportEntry;
struct AptRecord;
struct CreateImageBuild;
struct GenResult;
struct ImageParams;
class OperationContext;

// The steps, in table order.
enum class CreateImageStep {
    Initialise,
    ScanCountries,
    ScanNames,
    CountApts,
    ScanApts,
    CountInts,
    ScanInts,
    CountNdbs,
    ScanNdbs,
    CountVors,
    ScanVors,
    CountTcc,
    CountSua,
    CountApproachIds,
    FlagCountries,
    FlagNames,
    FlagApproaches,
    WriteCountries,
    WriteNames,
    WriteApproachIds,
    WriteDetails,
    WriteAptRecords,
    WriteAptIndexes,
    WriteIntRecords,
    WriteIntIndexes,
    WriteNdbRecords,
    WriteNdbIndexes,
    WriteVorRecords,
    WriteVorIndexes,
    WriteHeader,
    WriteTcc,
    WriteSua,
    PacketCount,
    Sumcheck,
};

using CreateImageStepFn = StepStatus (*)(OperationContext&, CreateImageBuild&);

// A family's coding of airport `a`'s rwy/com entry from its gathered lists (ImageBuildParts.h).
using AirportEntryCoder = GenResult (*)(const OperationContext& c, const CreateImageBuild& b, const AptRecord& a,
                                        AirportEntry& entry);

// A family's coding of record i of a section's list with the section's coder (ImageBuildParts.h).
using PointRecordEncoder = GenResult (*)(const CreateImageBuild& b, const PointSectionCoder& coder, size_t i,
                                         uint8_t* out, Ident7* ident);
// Puts airport i's word into its APT record coded with a zero word (SectionEncoding): false,
// the record unchanged, when the word does not fit.
using AirportWordPut = bool (*)(const CreateImageBuild& b, size_t i, uint8_t* record);
// A section's records coded by `encode` with one coder of the section checking in the order `checks`.
// APT records may be coded ahead of their airports' words: `zeroWord` codes record i as `encode`
// does with a zero word (not an offset, value 0) and `putWord` puts the word in at the step.
struct SectionEncoding {
    PointSectionCoder::Checks checks = PointSectionCoder::Checks::CountryFirst;
    PointRecordEncoder encode = nullptr;
    PointRecordEncoder zeroWord = nullptr;
    AirportWordPut putWord = nullptr;
};

struct CreateImageRow {
    CreateImageStep id;
    const char* text;   // the progress text
    CreateImageStepFn fn;
    // The rwy/com table's row: the coder its step hands to WriteAirportTable, when that reads
    // nothing through the database library; the table is then coded ahead of the step.
    AirportEntryCoder aheadCoder = nullptr;
    // The APT, NDB or VOR records' row of a family whose step writes them with this encoding:
    // the records are then coded ahead of the step.
    SectionEncoding aheadRecords = {};
};

// The lines after "Image Complete" when the database had no countries.
extern const char* const kEmptyImageWarning[5];

// The family's table: 34 rows, or 32 for a family without approaches (no "Counting Approach
// IDs" and no "Flagging used approach records").
std::vector<CreateImageRow> CreateImageTable(const ImageParams& params);

// A caller that makes a row's calls in one go while they answer Again, counted in `made`: up to
// `most` calls made, or up to `room` when the calls are only counted (see CallsInOneGo); the
// context's call count is moved on for each but the last (the driver counts that one). The
// driver makes the calls of such a row up to its next progress line at once, and counts the
// calls of a step done whole up to its last.
class BatchStepCaller : public StepCaller {
public:
    using StepCaller::CallRow;
    virtual StepStatus CallRow(OperationContext& context, uint32_t row, uint32_t most, uint32_t room,
                               uint32_t* made) = 0;
};

// The calls of a BatchStepCaller: `call()` makes one; `wholeUntil()` is the call up to which a
// step done whole at its first call only answers Again (0 for none): those calls are counted
// here, not made, up to `room` calls in all (at least `most`), and the batch ends after them so
// that the call that follows (the step's answer) is made in a batch of its own.
template <class Call, class WholeUntil>
StepStatus CallsInOneGo(OperationContext& context, uint32_t most, uint32_t room, uint32_t* made, Call call,
                        WholeUntil wholeUntil) {
    *made = 0;
    room = std::max(room, most);
    for (;;) {
        const StepStatus status = call();
        ++*made;
        if (status != StepStatus::Again || *made >= most || context.Stopped()) return status;
        ++context.calls;
        if (const uint32_t until = wholeUntil(); context.calls < until) {
            const uint32_t counted = std::min(until - context.calls, room - *made);
            *made += counted;
            context.calls += counted;
            --context.calls;   // the batch's last call is counted by the driver
            return status;
        }
    }
}

// Runs Create Image from the model's step table (createImageSteps) and finishing step
// (finishImage), step call by step call: the step's progress line on its calls 1, 54, 107, ...
// and when it ends (a new line the first time, then a replacement of the last line; of the calls
// made in one go, the line of the last of them only). A row that answers Skip on its first call
// is passed over without a line.
class CreateImageDriver {
public:
    // One call of the current step, and more from the context's step budget (the runner's idle
    // turn gives one); true when the operation has ended (finished, or stopped by STOP/RESET, an
    // abort or an internal error). A stop ends the calls at once.
    bool Run(OperationContext& context);

private:
    // The step's progress line with the call count `count` (kept apart from the call's usual path).
    [[gnu::noinline]] void ShowProgress(const OperationContext& context, uint32_t step, const char* text,
                                        uint32_t count);
    [[nodiscard]] bool Finish(OperationContext& context);

    // Steps whose progress line has been shown (the first time as a new line).
    std::vector<bool> shown_;
    // The progress line last shown: the step's text, a space (progressPrefix_ bytes), the count.
    std::string progress_;
    size_t progressPrefix_ = 0;
    // Each row's caller when it makes calls in one go (null otherwise), found once per operation.
    std::vector<BatchStepCaller*> callers_;
};

// The build state of one Create Image of the 495/496, GPS III Pilot and 195 families, shared by
// the rows of their step table and their finishing step.
class CreateImageState {
public:
    // Calls of a step over the build state as CallsInOneGo makes them (`most`, `room`), counted
    // in `made`; the context's call count is moved on for each but the last (the driver counts that
    // one). The first call of the operation makes the build state; a step without its airspace
    // source is skipped; a step that ends moves the build's walk and cursor back to their start;
    // a call that stops the operation releases the state.
    StepStatus Call(OperationContext& context, const CreateImageRow& row, uint32_t most, uint32_t room,
                    uint32_t* made);
    // The end of the table: sumcheck report, image end, cut, files closed, tables freed.
    StepStatus Finish(OperationContext& context);
    // Releases the build state of an operation that was stopped; a step that stopped it keeps
    // the state until its call returns.
    void Abandon();
    // The build state of the running operation (null when none runs).
    CreateImageBuild* Build() const { return build_.get(); }

private:
    std::shared_ptr<CreateImageBuild> build_;
    bool calling_ = false;                       // a step runs over build_
    std::shared_ptr<CreateImageBuild> released_;  // abandoned during that step
};

// The rows of the family's table as the model's step table, each calling its step over `state`
// (through the row's caller, without its function object).
StepTable CreateImageSteps(const ImageParams& params, const std::shared_ptr<CreateImageState>& state);

// The rows of a model's own table (rows of the family's table mixed with its own steps).
StepTable CreateImageSteps(const std::vector<CreateImageRow>& rows, const std::shared_ptr<CreateImageState>& state);

// Makes Create Image the model's mode-0 operation for its image parameter set: the driver, the
// step table (model.createImageSteps), the finishing step (model.finishImage) and the release
// of the build state when the operation is stopped. A model without image parameters is left
// alone.
void InstallCreateImage(GenModel& model);
// The same with a model's own step table.
void InstallCreateImage(GenModel& model, const std::vector<CreateImageRow>& rows);
