// The step functions of Create Image. Each does one unit of work per call and answers Again
// while work remains, Next when its work is complete, Stop when it ended the operation. The
// helpers a family's own steps share with them are declared in ImageBuildParts.h.
#pragma once

#include "gen/createimage/CreateImageBuild.h"
#include "gen/image/AirportDetail.h"
#include "gen/shell/OperationContext.h"

#include <cstdint>
#include <utility>


// Scanning and counting.
StepStatus StepInitialise(OperationContext& c, CreateImageBuild& b);
StepStatus StepScanCountries(OperationContext& c, CreateImageBuild& b);
StepStatus StepScanNames(OperationContext& c, CreateImageBuild& b);
StepStatus StepCountApts(OperationContext& c, CreateImageBuild& b);
// The intersections inside the limit rectangle, kept for their write.
StepStatus StepCountInts(OperationContext& c, CreateImageBuild& b);
StepStatus StepCountNdbs(OperationContext& c, CreateImageBuild& b);
StepStatus StepCountVors(OperationContext& c, CreateImageBuild& b);
StepStatus StepScanApts(OperationContext& c, CreateImageBuild& b);
StepStatus StepScanInts(OperationContext& c, CreateImageBuild& b);
StepStatus StepScanNdbs(OperationContext& c, CreateImageBuild& b);
StepStatus StepScanVors(OperationContext& c, CreateImageBuild& b);
StepStatus StepCountTcc(OperationContext& c, CreateImageBuild& b);
StepStatus StepCountSua(OperationContext& c, CreateImageBuild& b);
StepStatus StepCountApproachIds(OperationContext& c, CreateImageBuild& b);

// Flagging and the tables before the records.
StepStatus StepFlagCountries(OperationContext& c, CreateImageBuild& b);
StepStatus StepFlagNames(OperationContext& c, CreateImageBuild& b);
StepStatus StepFlagApproaches(OperationContext& c, CreateImageBuild& b);
StepStatus StepWriteCountries(OperationContext& c, CreateImageBuild& b);
StepStatus StepWriteNames(OperationContext& c, CreateImageBuild& b);
StepStatus StepWriteApproachIds(OperationContext& c, CreateImageBuild& b);
StepStatus StepWriteDetails(OperationContext& c, CreateImageBuild& b);
// The framework's rwy/com/appr entry: built from the airport's lists, its approaches and flags.
GenResult CodeAirportDetail(const OperationContext& c, const CreateImageBuild& b, const AptRecord& a,
                            AirportEntry& entry);
// Begin coding the names table, and the airport table, for their steps: the names, the
// occurrences and the counted airports stay as they are from the names flagging on. The names
// table is coded ahead when its step is the framework's; the airport table when its row names a
// coder (TableAheadCoder) and there are no approaches to gather through the database library.
void StartNamesAhead(const OperationContext& c, CreateImageBuild& b);
void StartAirportTableAhead(const OperationContext& c, CreateImageBuild& b);

// A step's work done whole at its first call, answered over the calls it takes a unit at a
// time through b.whole: `work(&calls, &failedAt)` does it and sets how many calls it counts for,
// and when it fails, the call of the unit that failed.
template <class Work>
StepStatus WholeStep(OperationContext& c, CreateImageBuild& b, Work work) {
    if (c.calls != 0) return b.whole.Answer(c);
    uint32_t calls = 1;
    uint32_t failedAt = 0;
    GenResult r = work(&calls, &failedAt);
    return r ? b.whole.Done(c, calls - 1) : b.whole.Failed(c, failedAt, std::move(r));
}

// Records and indexes.
StepStatus StepWriteAptRecords(OperationContext& c, CreateImageBuild& b);
StepStatus StepWriteIntRecords(OperationContext& c, CreateImageBuild& b);
// Begin coding the INT records, and the APT, NDB and VOR records, for their steps: the maps their
// coders read and their counted records are complete and stay as they are until then (the APT
// records' airport words are put in by their step). Only the sections whose step is the
// framework's, or whose row names an encoding, are coded ahead.
void StartIntRecordsAhead(const OperationContext& c, CreateImageBuild& b);
void StartNamedRecordsAhead(const OperationContext& c, CreateImageBuild& b);
// Whether the operation's step table runs `fn` in one of its rows.
bool TableRunsStep(const OperationContext& c, CreateImageStepFn fn);
// The coder that the operation's table names for coding the rwy/com table ahead, null when none.
AirportEntryCoder TableAheadCoder(const OperationContext& c);
// The encoding that the operation's table names for coding the records of row `id` ahead (its
// encode null when none).
SectionEncoding TableAheadRecords(const OperationContext& c, CreateImageStep id);
StepStatus StepWriteNdbRecords(OperationContext& c, CreateImageBuild& b);
StepStatus StepWriteVorRecords(OperationContext& c, CreateImageBuild& b);
// The indexes of the section whose records were written last.
StepStatus StepWriteIndexes(OperationContext& c, CreateImageBuild& b);

// Header, appended sections, packet count and sumcheck.
StepStatus StepWriteHeader(OperationContext& c, CreateImageBuild& b);
StepStatus StepWriteTcc(OperationContext& c, CreateImageBuild& b);
StepStatus StepWriteSua(OperationContext& c, CreateImageBuild& b);
StepStatus StepPacketCount(OperationContext& c, CreateImageBuild& b);
StepStatus StepSumcheck(OperationContext& c, CreateImageBuild& b);
