// Room gen/createisam: Create ISAM, which loads an image of the family into the database.
//
// Create ISAM ("Create ISAM Database from Image File", mode 1): erases the database files and
// rebuilds countries, names, airports with their runways, frequencies, restrictions,
// approaches and local waypoints, intersections, NDBs and VORs from an image of the program's
// own family, and writes the image's FSS/TCC and SUA sections back as TCC.DAT and SUA.DAT.
// User waypoints and routes are kept. The image is read and checked whole before anything is
// erased, so a damaged image leaves the database as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gen/createisam/CreateIsamRecords.h"
#include "gen/createisam/CreateIsamSource.h"
#include "gen/shell/GenModel.h"

struct CreateIsamState;

// One row of a Create ISAM table: the step over the operation state and its progress text.
using IsamStepFn = StepStatus (*)(OperationContext&, CreateIsamState&);
struct IsamStepRow {
    IsamStepFn fn;
    const char* text;
};

// Puts the step table and its driver into the model (drivers[kModeCreateIsam]).
void InstallCreateIsam(GenModel& model);
// The same with a family's own rows.
void InstallCreateIsam(GenModel& model, const std::vector<IsamStepRow>& rows);

// The nine steps over one operation state.
StepTable MakeCreateIsamSteps(const std::shared_ptr<CreateIsamState>& state);
StepTable MakeCreateIsamSteps(const std::shared_ptr<CreateIsamState>& state, const std::vector<IsamStepRow>& rows);
std::shared_ptr<CreateIsamState> MakeCreateIsamState();

// One call of the driver: runs the current step of the table once, writes the progress line
// "%s %d" on calls 1, 44, 87, ... (every call at debug bit 8) and when the step changes, and
// ends with "Database Complete". True when the operation is finished (or was stopped).
bool RunCreateIsamStep(OperationContext& c, const StepTable& table, CreateIsamState& state);

// What a unit family's own Create ISAM steps use of an operation's state and of the framework's
// steps: the image source, its names and country numbers, the framework's steps a family table
// mixes with its own, and the erase, abort and check helpers. The state's own bookkeeping (the
// airspace file being written, the airports' waiting records, the database being rebuilt) stays
// inside the framework's steps.

// The parts of a Create ISAM state that a family's steps read and write.
struct IsamStateParts {
    IsamStateParts();
    ~IsamStateParts();

    std::unique_ptr<IsamImageSource> source;
    std::unique_ptr<IsamNameResolver> names;
    // The country each country-table entry is stored under (a repeated id under the first).
    std::vector<int32_t> countryNumber;
    // Set by a step that has nothing to do, so that the driver lists no progress for it.
    bool skipped = false;
};

// The parts of an operation's state (the state itself is the framework's).
IsamStateParts& Parts(CreateIsamState& state);
const IsamStateParts& Parts(const CreateIsamState& state);

// Ends the operation with a message box and "Operation Aborted".
StepStatus AbortCreateIsam(OperationContext& c, CreateIsamState& s, const std::string& message);

StepStatus EraseDatabaseFiles(OperationContext& c, CreateIsamState& s);
// The same with a family's own check of the image's records and its own list of files.
using IsamRecordCheck = GenResult (*)(const IsamImageSource& source);
StepStatus EraseDatabaseFiles(OperationContext& c, CreateIsamState& s, IsamRecordCheck check,
                              const char* const* list, size_t count);
// Closes the database, checks that every existing file of the list (a record file's name
// stands for its .dta and .dtx) could be removed, and starts the new database beside the old
// one with every file but those of the list, opened in their place; a data error with the
// reason (empty when a message was shown) when something stops it.
GenResult EraseListedFiles(OperationContext& c, CreateIsamState& s, const char* const* list, size_t count);
StepStatus IsamWriteCountries(OperationContext& c, CreateIsamState& s);
StepStatus IsamWriteNames(OperationContext& c, CreateIsamState& s);
StepStatus IsamWriteApts(OperationContext& c, CreateIsamState& s);
// The same with a family's own reading of airport n: its APT record and its runways,
// frequencies and approaches (read from an image already checked).
using IsamAirportReader = void (*)(const CreateIsamState& s, uint32_t n, AptRecord* apt, DecodedAirportDetail* detail);
StepStatus IsamWriteApts(OperationContext& c, CreateIsamState& s, IsamAirportReader read);
StepStatus IsamWriteInts(OperationContext& c, CreateIsamState& s);
StepStatus IsamWriteNdbs(OperationContext& c, CreateIsamState& s);
StepStatus IsamWriteVors(OperationContext& c, CreateIsamState& s);
StepStatus WriteTccFile(OperationContext& c, CreateIsamState& s);
StepStatus WriteSuaFile(OperationContext& c, CreateIsamState& s);

// Every reference of the image's records checked before the database is erased: country
// bytes inside the country table and every airport's rwy/com/appr entry readable.
GenResult CheckIsamRecords(const IsamImageSource& source);
// The country bytes of every record inside the country table.
GenResult CheckIsamCountries(const IsamImageSource& source);
