// The steps of Create ISAM and the state they share for one operation (a family's own steps reach
// only its parts and the steps of IsamStateParts.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gen/createisam/CreateIsamRecords.h"
#include "gen/createisam/CreateIsamSource.h"
#include "gen/createisam/CreateIsam.h"
#include "gen/shell/GenModel.h"

class DatabaseRebuild;
class IsamAirspaceFile;

struct CreateIsamState : IsamStateParts {
    CreateIsamState();
    ~CreateIsamState();

    // The airspace file being written.
    std::unique_ptr<IsamAirspaceFile> airspace;
    // Records of the airports' runways, frequencies, restrictions, approaches and local
    // waypoints, numbered and waiting to be added file by file (in serial order).
    struct AirportChildren {
        std::vector<RwyRecord> runways;
        std::vector<FreqRecord> frequencies;
        std::vector<RestrRecord> restrictions;
        std::vector<ApprRecord> approaches;
        std::vector<LwptRecord> locals;
        size_t Count() const {
            return runways.size() + frequencies.size() + restrictions.size() + approaches.size() + locals.size();
        }
    } children;
    // The database being built beside the old one, which it replaces when complete.
    std::unique_ptr<DatabaseRebuild> rebuild;

    void Clear();
};

// Ends the new database by putting it in the old one's place; the database is the folder of its
// usual name again. A data error with the message when putting it in place failed.
GenResult CommitRebuild(OperationContext& c, CreateIsamState& s);
// Ends the new database by removing it with every change made in it; the old one is as it was.
void DiscardRebuild(OperationContext& c, CreateIsamState& s);

// The database files Create ISAM erases, in order (a name without '.' is its .dta and .dtx).
extern const char* const kIsamEraseList[];
extern const size_t kIsamEraseCount;

// The runways, frequencies and approaches of airport n at (lat, lon): from its rwy/com/appr
// entry (*hasEntry true), or its one runway from the main-runway summary.
GenResult IsamAirportDetail(const IsamImageSource& source, uint32_t n, int32_t lat, int32_t lon,
                            DecodedAirportDetail* detail, bool* hasEntry);
