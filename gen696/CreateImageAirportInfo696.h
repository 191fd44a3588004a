// The airport information phase of the 696 Create Image: the runway extras, the approaches
// (read in airport order, flagged when the image carries them, their IDs in section 11) and
// section 10, worked out whole. Hands over each airport's information value, and the picture
// length of the runways.
#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "dblib/dfAPPR.h"
#include "dblib/dfFREQ3.h"
#include "dblib/dfLWPT.h"
#include "dblib/dfRESTR.h"
#include "dblib/dfRWY3.h"
#include "gen/api/RecordCoding.h"
#include "gen696/AirportBlock696.h"
#include "gen696/AirportInfo696.h"
#include "gen696/CreateImageStep696.h"
#include "gen696/RecordLoad696.h"
#include "gen696/RecordRanges696.h"
#include "platform/OrderedChunks.h"
#include "platform/WorkerThread.h"

class ImageFile696;

namespace ci696 {

class PointsPhase;

class AirportInfoPhase {
public:
    AirportInfoPhase() = default;
    AirportInfoPhase(const AirportInfoPhase&) = delete;
    AirportInfoPhase& operator=(const AirportInfoPhase&) = delete;

    // The runway extras file of the database folder, when there is one: the picture length at
    // once, and each runway's extra bytes by its serial number read meanwhile, for section 10.
    void ReadRunwayExtras(const std::string& folder);
    int PicsLen() const { return picsLen_; }

    // The reads of the approach, runway, frequency and restriction files, begun once the
    // database is open.
    void StartLoads();
    // Step "Counting APIDs": the approach records kept in airport order, one a call; taken
    // whole at the first call when no serial can fail its check.
    StepStatus CountApproaches(OperationContext& c, WholeCalls& whole);
    // The approaches the image carries marked used, their IDs making the approach ID table;
    // the lines of those left out shown.
    StepStatus FlagApproaches(OperationContext& c, const PointsPhase& points);
    // The marking begun on a worker thread once every point is counted (the runway records
    // taken here): FlagApproaches takes what it found.
    void BeginFlagging(const PointsPhase& points);
    // Section 11: the packed approach IDs.
    StepStatus WriteApproachIds(OperationContext& c, ImageFile696& image);

    // Section 10 in record order: worked out whole from the records it takes and the points
    // (begun by BeginWrite, else at the first call), and its blocks written at the first call;
    // one airport a call as the progress counts them.
    StepStatus Write(OperationContext& c, ImageFile696& image, const PointsPhase& points, WholeCalls& whole);
    // Section 10's airports begun on worker threads while the steps before Write run: once the
    // static data is in the image and the approaches are flagged. Nothing begins when the
    // runway lines failed to read (Write answers that).
    void BeginWrite(OperationContext& c, ImageFile696& image, const PointsPhase& points);

    // An airport's information value and whether it is a block offset (after Write's first call).
    uint32_t Value(uint32_t n) const { return aptInfo_[n]; }
    bool HasBlock(uint32_t n) const { return aptHasBlock_[n] != 0; }

private:
    static constexpr int kDefaultPicsLen = 14;
    struct Extras {
        bool more = false;   // picture-flag bit 4
        uint8_t count = 0;   // bytes given, at most kRunwayExtraBytes696
        uint8_t bytes[kRunwayExtraBytes696] = {};
    };
    // What the airports of one chunk are worked out with: the airport in hand and its block,
    // work tables kept from airport to airport, and the extras entry after the one last found.
    struct AirportWork {
        AirportBlockInput696 in;
        std::vector<uint8_t> block;
        std::vector<uint8_t> restrictionForm;
        std::vector<const ApprRecord*> usedApproaches;
        std::vector<std::pair<int32_t, ApproachEntry696>> approachSlots;   // by sequence number
        size_t extrasNext = 0;
    };
    // Airports [first, last) of section 10 worked out: each one's value, or its block's size
    // with its block appended to `blocks`; the first that cannot be, with its text.
    struct AirportChunk {
        Table<uint8_t> blocks;
        uint32_t failedAt = UINT32_MAX;
        std::string failText;
    };
    const Extras* ExtrasOf(int32_t serial, size_t* next) const;
    void TakeRunways();
    // The approaches marked and their IDs entered; the lines of those left out, in order.
    std::vector<std::string> Flag(const PointsPhase& points);
    // Waits for the runway lines being read, keeping what their reading threw.
    void EndExtrasRead();
    // Waits for the runway lines being read; throws again what their reading threw.
    void AwaitExtras();
    void Prepare(OperationContext& c, ImageFile696& image);
    // Prepare, and the airports' chunks begun (the first too when `ahead`).
    void BeginWorkOut(OperationContext& c, ImageFile696& image, const PointsPhase& points, bool ahead);
    bool WorkOut(const PointsPhase& points, ImageFile696& image);
    GenResult RestrictionForm(int32_t first, std::vector<uint8_t>* form) const;
    AirportChunk WorkOutChunk(const PointsPhase& points, uint32_t first, uint32_t last);
    GenResult GatherAirport(const PointsPhase& points, const AptRecord& apt, AirportWork* work) const;
    GenResult GatherApproaches(const PointsPhase& points, const AptRecord& apt, AirportWork* work) const;
    GenResult PackReference(const PointsPhase& points, const AptRecord& apt,
                            const std::vector<RunwaySlot696>& runways, uint32_t typeCode, int32_t serial,
                            uint32_t* reference, uint8_t* data) const;

    int picsLen_ = kDefaultPicsLen;
    // Each runway's extras by its serial number, in the order of the numbers.
    std::vector<std::pair<int32_t, Extras>> extras_;
    std::exception_ptr extrasError_;   // what reading the runway lines threw, until the airports take it
    platform::WorkerThread extrasWork_;   // reads the runway lines into extras_
    // Per airport (record number): the information value and whether it is a block offset.
    std::vector<uint32_t> aptInfo_;
    std::vector<uint8_t> aptHasBlock_;
    uint32_t rwDefLenImage_ = 0;       // section 1, value 1, as copied into the image
    uint32_t approachHeadImage_ = 0;   // section 1, value 19: the approaches' fixed part
    // The approach records in airport order, the runway records (the flagging looks for
    // approaches' runways in them), and the frequency and restriction records, each file read
    // once in the order of its airport or serial index; each airport's records in them.
    Table<ApprRecord> approachRecs_;
    Table<RwyRecord> runwayRecs_;
    Table<FreqRecord> freqRecs_;
    Table<RestrRecord> restrRecs_;
    RecordRanges696<ApprRecord> approachesOf_;
    RecordRanges696<RwyRecord> runwaysOf_;
    RecordRanges696<FreqRecord> frequenciesOf_;
    RecordRanges696<RestrRecord> restrictionsOf_;
    // The local waypoints by serial number (the first of a number in its index).
    std::unordered_map<int32_t, LwptRecord> localWaypoints_;
    // Approaches: the distinct IDs, and per approach serial number whether the image takes it.
    ApproachIdTable approachIds_;
    std::unordered_map<uint64_t, uint32_t> approachIdIndex_;   // by the ID as one number
    std::vector<uint8_t> apocc_;
    // The airport whose fault stops section 10, with its text.
    uint32_t failAt_ = UINT32_MAX;
    std::string failText_;
    // The reads of the files above; last, so that they end before the rest goes.
    RecordLoad696<ApprRecord, ByNumber<ApprRecord, &ApprRecord::paptno>> approachLoad_;
    RecordLoad696<RwyRecord, ByNumber<RwyRecord, &RwyRecord::raptno>> runwayLoad_;
    RecordLoad696<FreqRecord, ByNumber<FreqRecord, &FreqRecord::faptno>> freqLoad_;
    RecordLoad696<RestrRecord, ByNumber<RestrRecord, &RestrRecord::rcsno>> restrLoad_;
    std::vector<std::string> leftOut_;   // what the marking begun found
    // The marking begun (BeginFlagging), and the airports' chunks under way (BeginWorkOut);
    // last, so that they end first.
    platform::WorkerThread flagging_;
    std::unique_ptr<platform::OrderedChunks<AirportChunk>> chunks_;
};

}  // namespace ci696
