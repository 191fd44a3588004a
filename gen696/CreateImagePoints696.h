// The points phase of the 696 Create Image: the countries (section 2), and per point type (APT,
// INT, NDB, VOR) the records counted in ident order, their names flagged, then written with
// their indexes. Hands over each type's record numbers by serial number and its records.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "dblib/dfCOUNTRY.h"
#include "gen/api/RecordCoding.h"
#include "gen696/CreateImageStep696.h"
#include "gen696/PointIndexes696.h"
#include "gen696/PointTraits696.h"
#include "gen696/RecordLoad696.h"
#include "platform/WorkerThread.h"

class ImageFile696;

namespace ci696 {

class AirportInfoPhase;
class AirwaysPhase;
class NamesPhase;

class PointsPhase {
public:
    PointsPhase() = default;
    ~PointsPhase() { EndPacking(); }
    PointsPhase(const PointsPhase&) = delete;
    PointsPhase& operator=(const PointsPhase&) = delete;

    // Step "Counting countries", one record a call; and section 2, one packed record per
    // country in the order of the country names.
    StepStatus CountCountries(OperationContext& c);
    StepStatus WriteCountries(OperationContext& c, ImageFile696& image);
    uint32_t CountryCount() const { return countryCount_; }

    // The reads of the point files in ident order, begun once the database is open.
    void StartLoads();
    // The records of a type in ident order, their names flagged: done whole, one a call as
    // the progress counts them.
    template <class Rec>
    StepStatus Count(OperationContext& c, NamesPhase& names, WholeCalls& whole);
    // The records of a type in ident order, with their names' pointers, the airports'
    // information values and the others' airway fields: done whole, one a call as the progress
    // counts them.
    template <class Rec>
    StepStatus Write(OperationContext& c, ImageFile696& image, const NamesPhase& names, AirwaysPhase& airways,
                     const AirportInfoPhase& info, WholeCalls& whole);
    // X1, X2, X3, X4 and X5 of the type written last, one section a call.
    template <PointType696 Type>
    StepStatus WriteIndexes(OperationContext& c, ImageFile696& image);
    // The records packed and their indexes built on worker threads ahead of their steps: what
    // each record holds of its own from its counting on; and for INT, NDB and VOR their country,
    // names and airway field once the names table is coded and the countries are written (the
    // airway points are made ready here first). What they read stays as it is until their steps.
    void BeginPacking(const NamesPhase& names, AirwaysPhase& airways);
    // Waits for the packing begun, what it threw dropped: before the phases it reads go.
    void EndPacking();

    // The record number of each serial number of a type, in ident order.
    const SerialMap& Map(PointType696 type) const { return points_[type].map; }
    // The records of a type in ident order, from counting until they are written.
    template <class Rec>
    const Table<Rec>& Records() const {
        return std::get<Table<Rec>>(stored_);
    }

private:
    // The records of a type packed for the image: their bytes, what the indexes are built from
    // and the first record of each ident bucket, up to the first record that cannot be packed
    // (with its text); and, when every record is packed, the indexes.
    struct Packed {
        uint32_t count = 0;
        Table<uint8_t> bytes;
        Table<IndexedPoint696> indexed;   // until the indexes are built
        uint32_t x1[kX1Entries696];
        uint32_t failedAt = UINT32_MAX;
        std::string failText;
        PointIndexes696 indexes;
        GenResult built;
    };
    // The country index of each country serial, once the countries are written.
    void IndexCountries();
    // The records packed with a blank head and no airport information, X1, X2 and X5.
    template <class Rec>
    void PackOwn(const NamesPhase& names, Packed* out) const;
    // Their countries, name pointers and airway fields (APT: their information from `info`)
    // put in, X3 and X4.
    template <class Rec>
    void PackHeads(const NamesPhase& names, const AirwaysPhase& airways, const AirportInfoPhase* info,
                   Packed* out) const;
    template <class Rec>
    void BeginPackingOwn(const NamesPhase& names);

    uint32_t countryCount_ = 0;
    std::vector<int32_t> cmap_;   // the country serial number of each table position
    SerialMap countryIndex_;      // country serial -> table position
    // Per point type: the serial numbers in ident order (= record numbers), the count with a
    // second name, and the records packed (ahead of their step, or by it) until their indexes
    // are written.
    struct Points {
        SerialMap map;
        uint32_t withSecond = 0;
        uint32_t recsStart = 0;
        Packed packed;
        // Fill `packed` ahead of the records step: PackOwn, and PackHeads after it.
        platform::WorkerThread own;
        platform::WorkerThread heads;
    } points_[4];
    std::tuple<Table<AptRecord>, Table<IntRecord>, Table<NdbRecord>, Table<VorRecord>> stored_;
    template <class Rec>
    using IdentLoad = RecordLoad696<Rec, ByText<Rec, &PointTraits696<Rec>::Ident>>;
    // The reads of the point files; last, so that they end before the rest goes.
    std::tuple<IdentLoad<AptRecord>, IdentLoad<IntRecord>, IdentLoad<NdbRecord>, IdentLoad<VorRecord>> loads_;
};

}  // namespace ci696
