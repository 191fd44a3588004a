// The database kinds of the transfers: host file, name, record id of the data packets.
#pragma once

struct HostFileRow {
    const char* file;
    const char* name;
    int recordId;
    int command;
    int region;
};

constexpr int kHostFileKinds = 14;
constexpr int kKindAviation = 0;
constexpr int kKindScreen = 6;
constexpr int kKindObstacles = 7;

extern const HostFileRow HostFileTable[kHostFileKinds];

// The kind of a record that is not its kind's own record id (route waypoints and links, track
// headers); -1 for any other record. A host that sends a route or track without its header first
// is so received into that kind's file rather than refused as unknown data.
int KindOfOtherRecord(int recordId);

// True when a GAR file whose first record after its product data and count has this id holds
// data of the kind: its end (no records), the kind's own record, or another record of the kind.
bool GarRecordFitsKind(int recordId, int kind);
