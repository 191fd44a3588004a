// Airports with their runways and frequencies written into the manager's open database, as the
// manager benchmarks fill it.
#pragma once

#include <cstdint>
#include <functional>

#include "manager/KestraneDatabase.h"

struct AirportRows {
    int runways = 0;
    int frequencies = 0;
};

// Writes `airports` airports, airport n with serial number n + 1 and the fields `airport` sets,
// which also says how many runways and frequencies it has. Runways and frequencies take serial
// numbers from 1 on in their files; runway k of an airport is 3000 + k * `runwayStep` long and
// numbered 9 + 4k, frequency k is 11800 + 5k. An airport that cannot be written gets no rows.
inline void FillAirports(int airports, int runwayStep, const std::function<AirportRows(int n, dfAPTS& apt)>& airport) {
    KestraneDatabase& db = KestraneDb();
    (void)db.apts->Open();
    (void)db.rwy3->Open();
    (void)db.freq3->Open();
    int32_t runway = 0, frequency = 0;
    for (int n = 0; n < airports; ++n) {
        db.apts->asno = n + 1;
        const AirportRows rows = airport(n, *db.apts);
        if (db.apts->Insert() != 0) continue;
        for (int k = 0; k < rows.runways; ++k) {
            db.rwy3->rsno = ++runway;
            db.rwy3->raptno = n + 1;
            db.rwy3->rlen = 3000 + runwayStep * k;
            db.rwy3->rw = 9 + 4 * k;
            (void)db.rwy3->Insert();
        }
        for (int k = 0; k < rows.frequencies; ++k) {
            db.freq3->fsno = ++frequency;
            db.freq3->faptno = n + 1;
            db.freq3->freq = 11800 + 5 * k;
            db.freq3->f431 = -1;
            (void)db.freq3->Insert();
        }
    }
    db.apts->Close();
    db.rwy3->Close();
    db.freq3->Close();
}

// Reads the runways and frequencies of airport `asno` by the open rwy3 and freq3 files' airport
// indexes (selected by the caller), as the airports window lists them; their counts.
inline AirportRows ReadAirportRows(int32_t asno) {
    KestraneDatabase& db = KestraneDb();
    AirportRows rows;
    volatile int32_t sink = 0;
    db.rwy3->raptno = asno;
    for (bool r = db.rwy3->Find() == 0 || db.rwy3->ReadCurrent() == 0; r && db.rwy3->raptno == asno;
         r = db.rwy3->Next(1) == 0) {
        sink = sink + db.rwy3->rlen;
        ++rows.runways;
    }
    db.freq3->faptno = asno;
    for (bool r = db.freq3->Find() == 0 || db.freq3->ReadCurrent() == 0; r && db.freq3->faptno == asno;
         r = db.freq3->Next(1) == 0) {
        sink = sink + db.freq3->freq;
        ++rows.frequencies;
    }
    return rows;
}
