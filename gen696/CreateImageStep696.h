// What the phases of the 696 Create Image share: the large tables' type, the messages of a
// failed step, the record room of a file and the reading of a whole file. Each phase (names,
// points, airport information, airways and grid, sections and seal) owns its state; a step
// takes the context, its phase and what the phases before it hand over.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "gen/api/CreateImage.h"
#include "gen/api/Database.h"
#include "gen/api/Model.h"
#include "gen696/PointTraits696.h"

namespace ci696 {

// The run's large tables: filled a record at a time, they take their memory in huge pages.
template <class T>
using Table = RecordTable<T>;

// Whether each record's serial passes CheckRecordSerial whatever its file holds, so that a step
// may take the records whole: the check then cannot end the run at a later call.
template <class Rec, class SerialOf>
bool SerialsAlwaysPass(const Table<Rec>& records, SerialOf serialOf) {
    return std::all_of(records.begin(), records.end(),
                       [&](const Rec& rec) { return int64_t{serialOf(rec)} <= kSerialsBeyondSlots; });
}

// The point type of a kind as airway points and approaches number them (1 INT, 2 NDB, 3 VOR).
inline constexpr PointType696 kPointTypes[4] = {kApt696, kInt696, kNdb696, kVor696};

// A message framed as the program's messages are.
std::string Framed(const std::string& text);

// The database folder of the run.
std::string DbFolder(const OperationContext& c);

// Ends the run with `message` shown (none when empty).
StepStatus Abort(OperationContext& c, const std::string& message);

// Ends the run after a failed write, which left its reason in errno.
StepStatus WriteFailed(OperationContext& c);

// The text of WriteFailed, taken when the write fails and shown later.
std::string WriteFailedText(const OperationContext& c);

// A failure of a step done whole: the end of the run at the failing unit's call.
using RunEnd = std::function<StepStatus(OperationContext&)>;
StepStatus EndRun(OperationContext& c, const RunEnd& end);

// The calls of a step done whole at its first call (see WholeStepCalls), its failures ending the
// run.
class WholeCalls : public WholeStepCalls<RunEnd, EndRun> {
public:
    // A failed write, its reason taken now from errno, or a message.
    StepStatus FailedWrite(OperationContext& c, uint32_t at) { return Failed(c, at, AbortWith(WriteFailedText(c))); }
    StepStatus FailedWith(OperationContext& c, uint32_t at, std::string message) {
        return Failed(c, at, AbortWith(std::move(message)));
    }

private:
    static RunEnd AbortWith(std::string message);
};

// Room to make for the records of a file: as many as its next serial number says, within
// reason (a damaged file's serial numbers may run far beyond its records).
inline size_t RecordRoom(const OperationContext& c, int file) {
    return static_cast<size_t>(std::clamp(c.nextSerial[file], 0, 1 << 22));
}

using ::RecordsByNumber;
using ::RecordsByText;

}  // namespace ci696
