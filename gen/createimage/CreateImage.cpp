/*
 * Builds the Create Image step table and runs it. The static rows of kRows are filtered by
 * CreateImageTable and wrapped by CreateImageSteps into a StepTable whose rows all share one
 * CreateImageCaller. That caller passes each call to a shared CreateImageState, and the driver
 * reaches it again by dynamic_cast so it can make a row's calls in batches up to the next progress
 * line. CreateImageState makes the build state on the operation's very first call and hands it to
 * every step. It releases the build when a step stops, when the stop hook abandons it, or in
 * Finish after the image is cut and committed. InstallCreateImage wires the driver, table,
 * finishing step and stop hook into the model.
 */
#include "gen/createimage/CreateImage.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

#include "common/CLocale.h"
#include "gen/shell/CGenApp.h"
#include "gen/createimage/CreateImageSteps.h"
#include "gen/shell/GenRun.h"
#include "gen/shell/GenSettings.h"
#include "gen/image/Image.h"
#include "gen/shell/OperationContext.h"
#include "gen/image/Sumcheck.h"

namespace {

// A progress line on calls 1, 54, 107, ... of a step.
constexpr uint32_t kProgressEvery = 53;

// The rows in run order. CreateImageTable keeps this order and drops only the two approach rows,
// and FrameworkStep looks a step function up here by id. The four index rows share
// StepWriteIndexes, and only WriteDetails carries an ahead coder.
const CreateImageRow kRows[] = {
    {CreateImageStep::Initialise, "Initialising image file", StepInitialise},
    {CreateImageStep::ScanCountries, "Scanning countries", StepScanCountries},
    {CreateImageStep::ScanNames, "Scanning city and facility names", StepScanNames},
    {CreateImageStep::CountApts, "Counting APTS", StepCountApts},
    {CreateImageStep::ScanApts, "Scanning APTS", StepScanApts},
    {CreateImageStep::CountInts, "Counting INTS", StepCountInts},
    {CreateImageStep::ScanInts, "Scanning INTS", StepScanInts},
    {CreateImageStep::CountNdbs, "Counting NDBS", StepCountNdbs},
    {CreateImageStep::ScanNdbs, "Scanning NDBS", StepScanNdbs},
    {CreateImageStep::CountVors, "Counting VORS", StepCountVors},
    {CreateImageStep::ScanVors, "Scanning VORS", StepScanVors},
    {CreateImageStep::CountTcc, "Counting FSS/TCCS", StepCountTcc},
    {CreateImageStep::CountSua, "Counting SUAS", StepCountSua},
    {CreateImageStep::CountApproachIds, "Counting Approach IDs", StepCountApproachIds},
    {CreateImageStep::FlagCountries, "Flagging unused country records", StepFlagCountries},
    {CreateImageStep::FlagNames, "Flagging unused name records", StepFlagNames},
    {CreateImageStep::FlagApproaches, "Flagging used approach records", StepFlagApproaches},
    {CreateImageStep::WriteCountries, "Writing country table to image file", StepWriteCountries},
    {CreateImageStep::WriteNames, "Writing names table to image file", StepWriteNames},
    {CreateImageStep::WriteApproachIds, "Writing approach ID table to image file", StepWriteApproachIds},
    {CreateImageStep::WriteDetails, "Writing rwy/com/appr info table to image file", StepWriteDetails,
     CodeAirportDetail},
    {CreateImageStep::WriteAptRecords, "Writing APT records to image file", StepWriteAptRecords},
    {CreateImageStep::WriteAptIndexes, "Writing APT indexes to image file", StepWriteIndexes},
    {CreateImageStep::WriteIntRecords, "Writing INT records to image file", StepWriteIntRecords},
    {CreateImageStep::WriteIntIndexes, "Writing INT indexes to image file", StepWriteIndexes},
    {CreateImageStep::WriteNdbRecords, "Writing NDB records to image file", StepWriteNdbRecords},
    {CreateImageStep::WriteNdbIndexes, "Writing NDB indexes to image file", StepWriteIndexes},
    {CreateImageStep::WriteVorRecords, "Writing VOR records to image file", StepWriteVorRecords},
    {CreateImageStep::WriteVorIndexes, "Writing VOR indexes to image file", StepWriteIndexes},
    {CreateImageStep::WriteHeader, "Writing Header to image file", StepWriteHeader},
    {CreateImageStep::WriteTcc, "Writing FSS/TCC Section to image file", StepWriteTcc},
    {CreateImageStep::WriteSua, "Writing SUA Section to image file", StepWriteSua},
    {CreateImageStep::PacketCount, "Calculating Packet Count", StepPacketCount},
    {CreateImageStep::Sumcheck, "Calculating Sumcheck bytes", StepSumcheck},
};

// " %02x" of each sumcheck byte; a sumcheck that was not written reads as zeros.
// The file's first bytes that a family's own sumcheck report reads.
constexpr size_t kSumcheckReportBytes = 16;

// When no sumcheck was written, the line has a single " 00" if the family assembles counted chunk
// checks, and otherwise one per byte of the sumcheck field: a field length of 4 gives " 00 00 00
// 00".
std::string SumcheckReport(const CreateImageBuild& b) {
    if (b.sumcheck && b.sumcheckWritten) return b.sumcheck->ReportLine();
    const bool counted = b.params.sumcheck.assemble == AssembleCountedChunkChecks;
    std::string line;
    for (uint32_t i = 0; i < (counted ? 1 : b.params.sumcheck.fieldLength); ++i) line += " 00";
    return line;
}

// The rows of a table over one build state, called straight from the driver.
class CreateImageCaller final : public BatchStepCaller {
public:
    CreateImageCaller(std::vector<CreateImageRow> rows, std::shared_ptr<CreateImageState> state)
        : rows_(std::move(rows)), state_(std::move(state)) {}
    // The plain StepTable entry makes exactly one call (most and room both 1), and the count of
    // calls made is dropped.
    StepStatus CallRow(OperationContext& context, uint32_t row) override {
        uint32_t made = 0;
        return state_->Call(context, rows_[row], 1, 1, &made);
    }
    StepStatus CallRow(OperationContext& context, uint32_t row, uint32_t most, uint32_t room,
                       uint32_t* made) override {
        // The batch form the driver uses; the state makes the batch through CallsInOneGo.
        return state_->Call(context, rows_[row], most, room, made);
    }
    const std::vector<CreateImageRow>& Rows() const { return rows_; }

private:
    // The caller's own copy of the rows, which FindTableRow indexes with each StepRow's callerRow.
    const std::vector<CreateImageRow> rows_;
    const std::shared_ptr<CreateImageState> state_;
};

}  // namespace

const char* const kEmptyImageWarning[5] = {
    "*****************WARNING*************************",
    "The ISAM database was empty, possibly because you",
    "forgot to perform a Create ISAM operation first.",
    "BEWARE: your new image is also empty",
    "*************************************************",
};

// Searches the full static table rather than a family's filtered one, so an approach step is found
// even for a family that drops it. It returns null only for an id not in kRows.
CreateImageStepFn FrameworkStep(CreateImageStep id) {
    for (const CreateImageRow& row : kRows) {
        if (row.id == id) return row.fn;
    }
    return nullptr;
}

namespace {

// The first row of the operation's step table that `pick` picks, null when none does.
template <class Pick>
const CreateImageRow* FindTableRow(const OperationContext& c, Pick pick) {
    // A context without a model has no table to search.
    if (!c.model) return nullptr;
    for (const StepRow& row : c.model->createImageSteps) {
        // Only rows made by CreateImageSteps carry a CreateImageCaller, so rows of other callers
        // are passed over. The bound check skips a row whose index lies past its caller's rows.
        const auto* caller = dynamic_cast<const CreateImageCaller*>(row.caller);
        if (caller && row.callerRow < caller->Rows().size() && pick(caller->Rows()[row.callerRow])) {
            return &caller->Rows()[row.callerRow];
        }
    }
    return nullptr;
}

}  // namespace

bool TableRunsStep(const OperationContext& c, CreateImageStepFn fn) {
    return FindTableRow(c, [fn](const CreateImageRow& row) { return row.fn == fn; }) != nullptr;
}

// The first row in table order that has an ahead coder wins.
AirportEntryCoder TableAheadCoder(const OperationContext& c) {
    const CreateImageRow* row = FindTableRow(c, [](const CreateImageRow& r) { return r.aheadCoder != nullptr; });
    return row ? row->aheadCoder : nullptr;
}

// With no row for the step, all of the returned encoding's functions are null, so a null encode
// means the records are not coded ahead.
SectionEncoding TableAheadRecords(const OperationContext& c, CreateImageStep id) {
    const CreateImageRow* row = FindTableRow(c, [id](const CreateImageRow& r) { return r.id == id; });
    return row ? row->aheadRecords : SectionEncoding{};
}

// Keeps kRows order, giving 34 rows, or 32 when params.approaches is false.
std::vector<CreateImageRow> CreateImageTable(const ImageParams& params) {
    std::vector<CreateImageRow> rows;
    for (const CreateImageRow& row : kRows) {
        const bool approachStep =
            row.id == CreateImageStep::CountApproachIds || row.id == CreateImageStep::FlagApproaches;
        if (approachStep && !params.approaches) continue;
        rows.push_back(row);
    }
    return rows;
}

bool CreateImageDriver::Run(OperationContext& context) {
    const StepTable& rows = context.model->createImageSteps;
    // shown_ is reset only on the operation's first call, so each step's line is added once and
    // then replaced.
    if (context.FirstCall()) shown_.assign(rows.size(), false);
    // The callers are looked up again on the first call and whenever the table's size no longer
    // matches the cached list.
    if (context.FirstCall() || callers_.size() != rows.size()) {
        callers_.clear();
        for (const StepRow& row : rows) callers_.push_back(dynamic_cast<BatchStepCaller*>(row.caller));
    }
    // The first call, then as many as the runner's budget allows: its own work (the idle turn,
    // the mode's driver) is paid once for these. A row of a batch caller makes its calls in one
    // go, up to the next progress line.
    for (bool first = true; first || context.stepBudget > 0;) {
        const uint32_t step = context.step;
        if (step >= rows.size()) return Finish(context);
        const StepRow& row = rows[step];
        const uint32_t before = context.calls;
        uint32_t made = 1;
        StepStatus status;
        if (BatchStepCaller* caller = callers_[step]) {
            // toLine is the number of calls up to and including the next progress call. With calls
            // at 0 it is (53-0)%53+1 = 1, so call 1 is made alone and shown. With calls at 1 it is
            // 52+1 = 53, covering calls 2 to 54 and ending on progress call 54.
            const uint32_t toLine = (kProgressEvery - context.calls % kProgressEvery) % kProgressEvery + 1;
            // The first call is the one Run always makes, so it is added to the budget here and is
            // not charged below.
            const uint32_t room = (first ? 1 : 0) + context.stepBudget;
            // Calls that are only counted cost nothing: they go on to the step's answer.
            status = caller->CallRow(context, row.callerRow, std::min(toLine, room), UINT32_MAX, &made);
        } else {
            status = row.Call(context);
        }
        // A stop wins over any status, even Next, so nothing is shown and the step is not
        // advanced.
        if (status == StepStatus::Stop || context.Stopped()) return true;
        if (status == StepStatus::Done) return Finish(context);
        // A skipped row uses no budget and no call count and shows no line. The loop goes straight
        // on to the next row with `first` unchanged.
        if (status == StepStatus::Skip) {
            context.step = step + 1;
            continue;
        }
        // Takes the calls made out of the budget, leaving out the free first call. The min keeps
        // the unsigned budget from wrapping when counted calls run past it.
        context.stepBudget -= std::min(first ? made - 1 : made, context.stepBudget);
        first = false;
        // CallsInOneGo moved the count on for every call in the batch but the last; this counts
        // that last one.
        ++context.calls;
        const bool ended = status == StepStatus::Next;
        // The line of the last progress call in the batch: the ones before it in the same batch
        // would be replaced before anything could show them.
        const uint32_t line = context.calls - (context.calls + kProgressEvery - 1) % kProgressEvery;
        if (ended) {
            // A step that ends always shows its final count, even when that count is off the
            // 53-call rhythm.
            ShowProgress(context, step, row.text, context.calls);
        } else if (line > before) {
            ShowProgress(context, step, row.text, line);
        }
        if (!ended) continue;
        // The next step counts from zero, so its progress calls fall again on 1, 54, 107, and so
        // on.
        context.calls = 0;
        context.step = step + 1;
        if (context.step >= rows.size()) return Finish(context);
    }
    // The budget is spent while the step still runs, so the runner calls again later.
    return false;
}

void CreateImageDriver::ShowProgress(const OperationContext& context, uint32_t step, const char* text,
                                     uint32_t count) {
    // The step's text is copied at its first line; later lines rewrite only the call count.
    const bool first = !shown_[step];
    if (first) {
        progress_.assign(text);
        progress_ += ' ';
        progressPrefix_ = progress_.size();
    }
    char digits[16];
    // A uint32_t has at most 10 decimal digits, so the 16-byte buffer always holds the count.
    const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, count);
    progress_.resize(progressPrefix_);
    progress_.append(digits, static_cast<size_t>(end.ptr - digits));
    if (first) {
        shown_[step] = true;
        context.AddLine(progress_);
    } else {
        context.ReplaceLastLine(progress_);
    }
}

bool CreateImageDriver::Finish(OperationContext& context) {
    // The operation counts as ended whether or not the model has a finishing step.
    if (context.model->finishImage) context.model->finishImage(context);
    return true;
}

namespace {

// Only the FSS/TCC and SUA steps need an airspace file. Both the Count and Write steps of each are
// skipped when that file is not open.
bool SourceMissing(CreateImageStep id, const CreateImageBuild& build) {
    switch (id) {
    case CreateImageStep::CountTcc:
    case CreateImageStep::WriteTcc:
        return !build.tcc.IsOpen();
    case CreateImageStep::CountSua:
    case CreateImageStep::WriteSua:
        return !build.sua.IsOpen();
    default:
        return false;
    }
}

}  // namespace

StepStatus CreateImageState::Call(OperationContext& context, const CreateImageRow& row, uint32_t most,
                                  uint32_t room, uint32_t* made) {
    *made = 0;
    const uint32_t calls = context.calls;
    // The operation's first call (step 0, call 0) makes a new build over the context's image,
    // replacing any build left from an earlier run.
    if (calls == 0 && context.step == 0) {
        if (!context.image) ProgramError("Program error: no image object for Create Image");
        build_ = std::make_shared<CreateImageBuild>(context, *context.image);
    }
    CreateImageBuild* build = build_.get();
    // No build means a stop or Finish already released it, so the operation ends.
    if (!build) return StepStatus::Stop;
    // The source check runs only on a step's first call, so Skip is answered before the step has
    // done any work.
    if (calls == 0 && SourceMissing(row.id, *build)) return StepStatus::Skip;
    // The build stays alive through the call even when the step stops the operation.
    struct Calling {
        CreateImageState& state;
        // The guard sets calling_ for the length of the step. While it is set, Abandon from the
        // stop hook moves the build to released_ instead of freeing it. The destructor frees it at
        // return, after the checks below have used `build`.
        explicit Calling(CreateImageState& s) : state(s) { state.calling_ = true; }
        ~Calling() {
            state.calling_ = false;
            state.released_.reset();
        }
    } calling(*this);
    // The calls of a step done whole before its last only answer Again: counted, not made.
    const StepStatus status = CallsInOneGo(
        context, most, room, made, [&] { return row.fn(context, *build); },
        [build] { return build->whole.Until(); });
    // After a stop, build_ is reset only if it still holds this call's build; if Abandon already
    // moved it aside, the guard frees it.
    if (status == StepStatus::Stop || context.Stopped()) {
        if (build_.get() == build) build_.reset();
    } else if (status == StepStatus::Next) {
        // A step that ends leaves the walk and cursor at their start for the step that follows.
        build->walk.Reset();
        build->cursor = 0;
    }
    return status;
}

void CreateImageState::Abandon() {
    // Only the first abandon during a call is deferred into released_; in every other case the
    // build is dropped at once.
    if (calling_ && !released_) {
        released_ = std::move(build_);
    } else {
        build_.reset();
    }
}

StepStatus CreateImageState::Finish(OperationContext& context) {
    if (!build_) return StepStatus::Stop;
    // Released at the end of the call.
    const std::shared_ptr<CreateImageBuild> keep = build_;
    CreateImageBuild& build = *keep;
    ImageLayout& layout = build.image.Layout();
    const uint32_t end = layout.ImageEnd();
    // Any nonzero debug level shows the sumcheck: through the family's own report over the image's
    // first 16 bytes, or else through the generic line.
    if (context.settings && context.settings->debugLevel != 0) {
        if (build.params.sumcheckReport) {
            uint8_t head[kSumcheckReportBytes] = {};
            build.image.Read(0, head, sizeof head);
            context.AddLine(build.params.sumcheckReport(head));
        } else {
            context.AddLine("Sumcheck bytes set to:");
            context.AddLine(SumcheckReport(build));
        }
    }
    // %06lx shows the end offset as at least six hex digits, for example 0x1a2b0 as 01a2b0.
    context.AddLine(StringFormatC("Image ends at %06lx", static_cast<unsigned long>(end)));
    // The commit runs only if the cut succeeded, and the first failure is the one kept.
    GenResult r = build.image.Cut(end);
    if (r) r = build.image.Commit();
    if (!r) {
        // The image could not be written, synced or put in place: a failure, not a refusal.
        if (context.app && r.code == GenCode::DataError) context.app->NoteOperationFailed();
        const StepStatus status = Failed(context, r);
        build_.reset();
        return status;
    }
    // The country count is read while the build is still held, before the close and reset.
    const bool empty = layout.countryCount == 0;
    // Committed above: the close only lets go of the file.
    if (context.app) {
        // With no app the image is closed directly and its result ignored, since the commit has
        // already been made.
        context.app->CloseImageFile();
    } else {
        (void)build.image.Close();
    }
    build_.reset();
    context.AddLine("Image Complete");
    context.AddLine("");
    if (empty) {
        for (const char* line : kEmptyImageWarning) context.AddLine(line);
    }
    return StepStatus::Done;
}

StepTable CreateImageSteps(const ImageParams& params, const std::shared_ptr<CreateImageState>& state) {
    return CreateImageSteps(CreateImageTable(params), state);
}

StepTable CreateImageSteps(const std::vector<CreateImageRow>& rows, const std::shared_ptr<CreateImageState>& state) {
    // One caller is shared by every row. Each entry's function captures it, so it lives as long as
    // the table. Each entry also holds a raw caller pointer and row index, which is how the driver
    // and FindTableRow reach the batch interface.
    const auto caller = std::make_shared<CreateImageCaller>(rows, state);
    StepTable table;
    for (uint32_t i = 0; i < caller->Rows().size(); ++i) {
        table.push_back({[caller, i](OperationContext& context) { return caller->CallRow(context, i); },
                         caller->Rows()[i].text, caller.get(), i});
    }
    return table;
}

void InstallCreateImage(GenModel& model) {
    if (!model.imageParams) return;
    InstallCreateImage(model, CreateImageTable(*model.imageParams));
}

void InstallCreateImage(GenModel& model, const std::vector<CreateImageRow>& rows) {
    auto state = std::make_shared<CreateImageState>();
    auto driver = std::make_shared<CreateImageDriver>();
    model.createImageSteps = CreateImageSteps(rows, state);
    model.finishImage = [state](OperationContext& context) { return state->Finish(context); };
    model.drivers[kModeCreateImage] = [driver](OperationContext& context) { return driver->Run(context); };
    StopHook previous = model.onStop;
    // The new hook runs any earlier hook first. It abandons the build only when Create Image is
    // the mode being stopped, so stops of other modes leave the build alone.
    model.onStop = [previous, state](OperationContext& context, int mode) {
        if (previous) previous(context, mode);
        if (mode == kModeCreateImage) state->Abandon();
    };
}
