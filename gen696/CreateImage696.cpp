#include "gen696/CreateImage696.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "common/CLocale.h"
#include "gen/api/CreateImage.h"
#include "gen/api/App.h"
#include "gen/api/Model.h"
#include "gen696/CreateImageAirportInfo696.h"
#include "gen696/CreateImageAirways696.h"
#include "gen696/CreateImageNames696.h"
#include "gen696/CreateImagePoints696.h"
#include "gen696/CreateImageSections696.h"
#include "gen696/ImageFile696.h"
#include "gen696/SectionFile696.h"
#include "platform/BulkMemory.h"
#include "platform/FileSystem.h"
#include "platform/WorkerThread.h"

namespace {

using namespace ci696;

// The state of one Create Image run: the image, and each phase's own.
struct Run696 {
    explicit Run696(int fd) : image(fd) {}
    // The points packed ahead read the other phases: that work ends before they go.
    ~Run696() { points.EndPacking(); }
    Run696(const Run696&) = delete;
    Run696& operator=(const Run696&) = delete;
    // Declared first, so gone last: the large tables' memory, kept from table to table during
    // the run, goes back to the system with the run.
    platform::BulkKeeping keepTables;
    ImageFile696 image;
    SectionsPhase sections;
    NamesPhase names;
    PointsPhase points;
    AirportInfoPhase info;
    AirwaysPhase airways;
    WholeCalls whole;   // the step done whole under way
};

using Step696 = StepStatus (*)(OperationContext&, Run696&);

struct Row696 {
    const char* text;   // the progress text
    Step696 fn;
};

// A row that copies one section file.
template <const SectionFileDecl696& Decl>
StepStatus Copy(OperationContext& c, Run696& r) {
    return r.sections.Copy(c, r.image, Decl, r.info.PicsLen());
}

// The work of the row was done by the row before (the map of each point type is filled while
// counting).
StepStatus Scanned(OperationContext&, Run696&) { return StepStatus::Next; }

template <class Rec>
StepStatus CountPoints(OperationContext& c, Run696& r) {
    return r.points.Count<Rec>(c, r.names, r.whole);
}

template <class Rec>
StepStatus WritePoints(OperationContext& c, Run696& r) {
    return r.points.Write<Rec>(c, r.image, r.names, r.airways, r.info, r.whole);
}

template <PointType696 Type>
StepStatus WriteIndexes(OperationContext& c, Run696& r) {
    return r.points.WriteIndexes<Type>(c, r.image);
}

constexpr Row696 kSteps[] = {
    {"Initialising image file",
     [](OperationContext& c, Run696& r) {
         if (c.calls == 0) {
             if (const StepStatus opened = r.sections.Open(c, r.image); opened != StepStatus::Next) return opened;
             // The files read whole are read and ordered on worker threads meanwhile.
             r.names.StartLoad();
             r.info.StartLoads();
             r.points.StartLoads();
             r.info.ReadRunwayExtras(DbFolder(c));
         }
         return r.sections.Copy(c, r.image, kHdrFile696, r.info.PicsLen());
     }},
    {"Counting countries", [](OperationContext& c, Run696& r) { return r.points.CountCountries(c); }},
    {"Scanning city and facility names", [](OperationContext& c, Run696& r) { return r.names.Scan(c, r.whole); }},
    {"Counting APIDs", [](OperationContext& c, Run696& r) { return r.info.CountApproaches(c, r.whole); }},
    {"Counting APTS", CountPoints<AptRecord>},
    {"Scanning APTS", Scanned},
    {"Counting INTS", CountPoints<IntRecord>},
    {"Scanning INTS", Scanned},
    {"Counting NDBS", CountPoints<NdbRecord>},
    {"Scanning NDBS", Scanned},
    {"Counting VORS", CountPoints<VorRecord>},
    {"Scanning VORS", Scanned},
    // Every point is counted: the approaches are marked meanwhile.
    {"Counting FSS/TCCS",
     [](OperationContext& c, Run696& r) {
         if (c.calls == 0) r.info.BeginFlagging(r.points);
         return r.names.FlagSectionFile(c, kTccFile696);
     }},
    {"Counting SUAS", [](OperationContext& c, Run696& r) { return r.names.FlagSectionFile(c, kSuaFile696); }},
    // Flagged as the records were counted: the names table is coded meanwhile, and the airway
    // points made ready.
    {"Flagging unused name records",
     [](OperationContext& c, Run696& r) {
         r.names.BeginCoding(c);
         r.airways.BeginPrepare(r.points);
         return StepStatus::Next;
     }},
    {"Flagging used approach records", [](OperationContext& c, Run696& r) { return r.info.FlagApproaches(c, r.points); }},
    {"Copying static data", Copy<kStaFile696>},
    // The static data is in: the airport information is worked out meanwhile.
    {"Writing country table to image file",
     [](OperationContext& c, Run696& r) {
         if (c.calls == 0) r.info.BeginWrite(c, r.image, r.points);
         return r.points.WriteCountries(c, r.image);
     }},
    // The names table is coded: the INT, NDB and VOR records are packed meanwhile.
    {"Writing names table to image file",
     [](OperationContext& c, Run696& r) {
         const StepStatus status = r.names.Write(c, r.image, r.whole);
         if (c.calls == 0 && status != StepStatus::Stop) r.points.BeginPacking(r.names, r.airways);
         return status;
     }},
    {"Writing second names table to image file", Copy<kNam2File696>},
    {"Writing Approach ID table to image file",
     [](OperationContext& c, Run696& r) { return r.info.WriteApproachIds(c, r.image); }},
    {"Writing odds/text to image file", Copy<kOddsFile696>},
    {"Writing FSS/TCC Section to image file", Copy<kTccFile696>},
    {"Writing INT records to image file", WritePoints<IntRecord>},
    {"Writing INT indexes to image file", WriteIndexes<kInt696>},
    {"Writing NDB records to image file", WritePoints<NdbRecord>},
    {"Writing NDB indexes to image file", WriteIndexes<kNdb696>},
    {"Writing VOR records to image file", WritePoints<VorRecord>},
    {"Writing VOR indexes to image file", WriteIndexes<kVor696>},
    {"Writing RWY/COM/APPR info table to image file",
     [](OperationContext& c, Run696& r) { return r.info.Write(c, r.image, r.points, r.whole); }},
    {"Writing APT records to image file", WritePoints<AptRecord>},
    {"Writing APT indexes to image file", WriteIndexes<kApt696>},
    {"Writing SUA Section to image file", Copy<kSuaFile696>},
    {"Writing AIRWAYS records to image file", [](OperationContext& c, Run696& r) { return r.airways.WriteAirways(c, r.image, r.whole); }},
    {"Writing AIRWAYS waypoint index to image file",
     [](OperationContext& c, Run696& r) { return r.airways.WriteIndex(c, r.image); }},
    {"Writing AIRWAYS grid to image file", [](OperationContext& c, Run696& r) { return r.airways.WriteGrid(c, r.image); }},
    {"Writing trailer to image file", Copy<kTrlFile696>},
    {"Writing Header to image file", [](OperationContext& c, Run696& r) { return r.sections.WriteHeader(c, r.image); }},
    {"Calculating Sumcheck bytes", [](OperationContext& c, Run696& r) { return r.sections.Seal(c, r.image); }},
};
static_assert(std::size(kSteps) == kCreateImageSteps696, "the table's rows are the steps the progress counts");

class State696 {
public:
    std::shared_ptr<Run696> run;
    // Steps under way (a step's message box may let another call run), and the runs that
    // ended meanwhile: they go when the last of those steps returns.
    int depth = 0;
    std::vector<std::shared_ptr<Run696>> ended;
    // Lets go of the image a finished run replaced, whose blocks are freed as it goes.
    platform::WorkerThread replacedRelease;
};

// The image file that the one being finished is to replace, held open (without a share lock,
// which would keep the replacement out) so that the replacement does not free its blocks: the
// descriptor, -1 when there is no such regular file.
int HoldReplacedImage(const std::string& name) {
    const int fd = ::open(platform::ResolveCase(platform::NormalizePath(name)).c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The run ends: it goes at once, or when the last step under way returns.
void EndRun(State696& state) {
    if (state.depth > 0 && state.run) state.ended.push_back(std::move(state.run));
    state.run.reset();
}

StepStatus CallStep(OperationContext& c, State696& state, Step696 fn) {
    if (c.FirstCall()) {
        if (c.imageFd < 0) return Abort(c, Framed("Cannot Open " + c.imageName));
        state.run = std::make_shared<Run696>(c.imageFd);
        Run696* run = state.run.get();
        run->sections.links.pointerOf = [run](uint32_t number, uint32_t* offset, int* bit) {
            return run->names.Begins(number, offset, bit);
        };
        // An "SUA(a)" airspace's airport: its serial number becomes its record number here.
        run->sections.links.airportRecord = [run](uint32_t serial) {
            uint32_t recno = 0;
            return run->points.Map(kApt696).Find(static_cast<int32_t>(serial), &recno) ? recno : kNoAirport696;
        };
    }
    Run696* const run = state.run.get();
    if (!run) return StepStatus::Stop;
    ++state.depth;
    const StepStatus status = fn(c, *run);
    --state.depth;
    if ((status == StepStatus::Stop || c.Stopped()) && state.run.get() == run) EndRun(state);
    if (state.depth == 0 && !state.ended.empty()) state.ended.clear();
    return status;
}

StepStatus Finish(OperationContext& c, State696& state) {
    const std::shared_ptr<Run696> run = state.run;
    if (!run) return StepStatus::Stop;
    if (!run->image.Flush() || !run->image.EndEarlySync()) return WriteFailed(c);
    if (c.settings && c.settings->debugLevel != 0) {
        std::string line = "Sumcheck bytes set to:";
        for (int i = 0; i < 4; ++i) line = StringFormatC("%s %02x", line.c_str(), run->image.Seal()[i]);
        c.AddLine(line);
    }
    c.AddLine(StringFormatC("Image ends at %06lx", static_cast<unsigned long>(run->image.End())));
    const bool empty = run->points.CountryCount() == 0;
    EndRun(state);
    if (c.app) {
        // The replaced image goes with its last descriptor, on a worker thread.
        const int replaced = HoldReplacedImage(c.imageName);
        const bool written = CloseImageFile(c);
        if (replaced >= 0) state.replacedRelease.Start([replaced] { ::close(replaced); });
        if (!written) return Abort(c, "");   // the message is shown; the old image stays
    }
    c.AddLine("Image Complete");
    c.AddLine("");
    if (empty) {
        for (const char* line : kEmptyImageWarning) c.AddLine(line);
    }
    return StepStatus::Done;
}

// The rows of the table, called straight from the driver, several calls in one go.
class Caller696 final : public BatchStepCaller {
public:
    explicit Caller696(std::shared_ptr<State696> state) : state_(std::move(state)) {}
    StepStatus CallRow(OperationContext& c, uint32_t row) override { return CallStep(c, *state_, kSteps[row].fn); }
    StepStatus CallRow(OperationContext& c, uint32_t row, uint32_t most, uint32_t room, uint32_t* made) override {
        State696& state = *state_;
        const Step696 fn = kSteps[row].fn;
        return CallsInOneGo(
            c, most, room, made, [&] { return CallStep(c, state, fn); },
            [&state] { return state.run ? state.run->whole.Until() : 0; });
    }

private:
    const std::shared_ptr<State696> state_;
};

}  // namespace

void InstallCreateImage696(GenModel& model) {
    auto state = std::make_shared<State696>();
    auto driver = std::make_shared<CreateImageDriver>();
    const auto caller = std::make_shared<Caller696>(state);
    model.createImageSteps.clear();
    for (uint32_t i = 0; i < std::size(kSteps); ++i) {
        model.createImageSteps.push_back(
            {[caller, i](OperationContext& c) { return caller->CallRow(c, i); }, kSteps[i].text, caller.get(), i});
    }
    model.finishImage = [state](OperationContext& c) { return Finish(c, *state); };
    model.drivers[kModeCreateImage] = [driver](OperationContext& c) { return driver->Run(c); };
    StopHook previous = model.onStop;
    model.onStop = [previous, state](OperationContext& c, int mode) {
        if (previous) previous(c, mode);
        if (mode == kModeCreateImage && state->run) {
            state->run->image.Discard();
            EndRun(*state);
        }
    };
}
