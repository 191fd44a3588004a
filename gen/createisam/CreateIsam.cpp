/*
 * Builds the Create ISAM step table from rows, puts its driver into the model, and runs one step
 * call per driver call. Every step lambda and the driver hold the same shared CreateIsamState,
 * which the driver clears on an operation's first call. Each step after the first runs inside a
 * transaction that is committed when the step stops returning Again, every kGroupsPerCommit calls,
 * or when the transaction is full. Once the last step is over, CommitRebuild puts the new database
 * in place; if that fails, the operation is aborted.
 */
#include "gen/createisam/CreateIsam.h"

#include <iterator>

#include "common/CLocale.h"
#include "dblib/DatabaseRebuild.h"
#include "dblib/DbDir.h"
#include "dblib/Transaction.h"
#include "gen/shell/CGenApp.h"
#include "gen/shell/CGenView.h"
#include "gen/createisam/CreateIsamAirspace.h"
#include "gen/createisam/CreateIsamSteps.h"
#include "gen/shell/GenSettings.h"
#include "platform/MessageBox.h"

namespace {

// Progress every this many calls of a step.
constexpr uint32_t kProgressEvery = 43;
constexpr const char* kDatabaseComplete = "Database Complete";
// Record groups per transaction within a step at most (fewer when the changes fill their share
// of the cache); each step ends with a commit.
constexpr uint32_t kGroupsPerCommit = 2000;

// Row order is the run order: the driver begins no transaction for step 0, which erases the files.
const IsamStepRow kCreateIsamSteps[] = {
    {EraseDatabaseFiles, "Erasing existing database files"},
    {IsamWriteCountries, "Writing countries table"},
    {IsamWriteNames, "Writing names table"},
    {IsamWriteApts, "Writing apts,rwys,freqs,restr,appr,lwpt tables"},
    {IsamWriteInts, "Writing ints table"},
    {IsamWriteNdbs, "Writing ndbs table"},
    {IsamWriteVors, "Writing vors table"},
    {WriteTccFile, "Writing fss/tcc file"},
    {WriteSuaFile, "Writing sua file"},
};

}  // namespace

IsamStateParts::IsamStateParts() = default;
IsamStateParts::~IsamStateParts() = default;

// Gives a family's steps only the shared parts, by the state's implicit conversion to
// IsamStateParts.
IsamStateParts& Parts(CreateIsamState& state) { return state; }
const IsamStateParts& Parts(const CreateIsamState& state) { return state; }

CreateIsamState::CreateIsamState() = default;
CreateIsamState::~CreateIsamState() = default;

void CreateIsamState::Clear() {
    // Resetting rebuild without CommitRebuild drops a database that was not put in place.
    rebuild.reset();   // a database not put in place goes
    airspace.reset();
    names.reset();
    source.reset();
    countryNumber.clear();
    children = AirportChildren{};
    skipped = false;
}

std::shared_ptr<CreateIsamState> MakeCreateIsamState() { return std::make_shared<CreateIsamState>(); }

StepTable MakeCreateIsamSteps(const std::shared_ptr<CreateIsamState>& state) {
    return MakeCreateIsamSteps(state, std::vector<IsamStepRow>(std::begin(kCreateIsamSteps), std::end(kCreateIsamSteps)));
}

StepTable MakeCreateIsamSteps(const std::shared_ptr<CreateIsamState>& state, const std::vector<IsamStepRow>& rows) {
    StepTable table;
    for (const IsamStepRow& row : rows) {
        IsamStepFn fn = row.fn;
        // The lambda copies the shared_ptr, so the state lives as long as any step that uses it.
        table.push_back({[state, fn](OperationContext& c) { return fn(c, *state); }, row.text});
    }
    return table;
}

void InstallCreateIsam(GenModel& model) {
    InstallCreateIsam(model, std::vector<IsamStepRow>(std::begin(kCreateIsamSteps), std::end(kCreateIsamSteps)));
}

void InstallCreateIsam(GenModel& model, const std::vector<IsamStepRow>& rows) {
    auto state = MakeCreateIsamState();
    model.createIsamSteps = MakeCreateIsamSteps(state, rows);
    model.drivers[kModeCreateIsam] = [state](OperationContext& c) {
        // The table is read from the model at each call, not captured.
        return RunCreateIsamStep(c, c.model->createIsamSteps, *state);
    };
}

StepStatus AbortCreateIsam(OperationContext& c, CreateIsamState& s, const std::string& message) {
    // This must come before Clear, which resets the rebuild that DiscardRebuild works on.
    DiscardRebuild(c, s);
    s.Clear();
    if (!message.empty()) platform::ShowMessage(message);
    CGenView* view = c.app ? c.app->GenView() : nullptr;
    if (view) {
        view->StopOperation(kOperationAbortedText);
    } else {
        c.AddLine(kOperationAbortedText);
    }
    return StepStatus::Stop;
}

bool RunCreateIsamStep(OperationContext& c, const StepTable& table, CreateIsamState& state) {
    if (c.FirstCall()) state.Clear();
    if (c.step < table.size()) {
        const StepRow& row = table[c.step];
        state.skipped = false;
        if (c.step > 0) dbtx::Begin(GetDbDir());   // the first step erases the files
        const StepStatus status = row.fn(c);
        if (status == StepStatus::Stop || c.Stopped()) {
            // Stopped: a new database goes whole with its changes; the old one is as it was.
            if (state.rebuild) {
                // With a rebuild under way, its open transaction goes with it; without one, the
                // work done so far is committed.
                DiscardRebuild(c, state);
            } else {
                dbtx::Commit();
            }
            return true;
        }
        ++c.calls;
        // A step of 4000 Again calls commits at calls 2000 and 4000, then again when it returns
        // Next.
        if (status != StepStatus::Again || c.calls % kGroupsPerCommit == 0 || dbtx::Full()) dbtx::Commit();
        const bool advance = status == StepStatus::Next || status == StepStatus::Done;
        const bool everyCall = c.settings && (c.settings->debugLevel & kDebugIsamEveryStep);
        // A skipped step writes no progress, even when it advances.
        if (!state.skipped && (advance || everyCall || c.calls % kProgressEvery == 1)) {
            c.ReplaceLastLine(StringFormatC("%s %d", row.text, static_cast<int>(c.calls)));
        }
        if (status == StepStatus::Again) return false;
        // Done jumps past every remaining step straight to the commit of the rebuild.
        c.step = status == StepStatus::Done ? static_cast<uint32_t>(table.size()) : c.step + 1;
        c.calls = 0;
        if (c.step < table.size()) return false;
    }
    // The new database takes the old one's place only now, complete and synced.
    if (GenResult committed = CommitRebuild(c, state); !committed) {
        AbortCreateIsam(c, state, committed.text);
        if (c.app) c.app->NoteOperationFailed();
        return true;
    }
    state.Clear();
    c.AddLine(kDatabaseComplete);
    c.AddLine("");
    return true;
}
