// The runways, frequencies and restriction chains of the database's airports, read in one walk
// of each file for the airports' rwy/com entries, instead of a search of each file per airport.
// The walks go over the slots in file order (no index is read), and the lists are then put in
// their index's order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gen/createimage/DbWalk.h"
#include "gen/image/AirportDetail.h"
#include "gen/image/GenResult.h"
#include "gen/image/SerialIndex.h"

class AirportDetailSource {
public:
    AirportDetailSource();
    ~AirportDetailSource();
    AirportDetailSource(AirportDetailSource&&) noexcept;
    AirportDetailSource& operator=(AirportDetailSource&&) noexcept;

    // Begins the read of the three files on a thread of its own (IndexOrderLoad), for the first
    // LoadPiece to take; that reads them itself when the thread could not.
    void StartLoad();
    // Reads rwy3 (by "raptno"), freq3 (by "faptno") and restr (by "rcsno") whole at the first
    // call, which stands for the calls of 512 records (or ends of a file) each: true from the
    // last of those on. `nextSerial` (the files' next serial numbers) sizes the lists.
    bool LoadPiece(const int32_t* nextSerial);
    // The same read at once: the number of those calls (at least 1).
    uint32_t Load(const int32_t* nextSerial);

    // An airport's runways in "raptno" order, their serials beside them, and its frequencies in
    // "faptno" order with their restriction bytes: one more than the tables hold at most, so that
    // a coder can tell an airport over the limit. A restriction chain naming a record that does
    // not exist is an error naming it. The runways are appended; the frequencies replace the
    // list's, whose entries lend their memory.
    void Runways(int32_t asno, std::vector<DetailRunway>* runways, std::vector<int32_t>* serials) const;
    GenResult Frequencies(int32_t asno, std::vector<DetailFrequency>* frequencies) const;

private:
    struct Runway {
        int32_t asno;
        int32_t rsno;
        DetailRunway runway;
    };
    struct Frequency {
        int32_t asno;
        int32_t ftype;
        int32_t freq;
        int32_t flags;
        int32_t frsno;
    };
    struct Link {
        int32_t next;
        uint8_t bytes[8];
    };

    // The lists of the three files: the records' entries added in slot order, then each list
    // put in its index's order.
    struct Lists {
        void Add(const RwyRecord& r);
        void Add(const FreqRecord& f);
        void Add(const RestrRecord& rec);
        void OrderRunways();
        void OrderFrequencies();

        std::vector<Runway> runways;
        std::vector<Frequency> frequencies;
        // By airport serial: the position of its first runway and frequency (FirstEntries).
        std::vector<uint32_t> runwayStarts;
        std::vector<uint32_t> frequencyStarts;
        SerialIndex<Link> links;
        size_t linkCount = 0;   // restriction records read
    };
    struct Loading;

    GenResult Restriction(int32_t first, std::vector<uint8_t>* bytes) const;

    bool loaded_ = false;
    uint32_t pieces_ = 0;       // calls the read stands for
    uint32_t piecesLeft_ = 0;   // calls to come before the one that answers true
    DbWalk walk_;
    Lists lists_;
    std::unique_ptr<Loading> loading_;
};
