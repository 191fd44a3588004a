// A record file read whole and put in order on a worker thread begun once the database is open
// (IndexOrderLoad), taken by the step that walks it. Where no read began, or it failed, the step
// reads the file itself through the library and orders it the same way.
#pragma once

#include <cstdint>

#include "gen/api/CreateImage.h"
#include "gen696/CreateImageStep696.h"

namespace ci696 {

// Records in slot order put in the order of an index on the number `Key`.
template <class Rec, int32_t Rec::*Key>
void ByNumber(Table<Rec>& records) {
    SortByNumber(records, Key);
}

// Records in slot order put in the order of an index on the 8-byte text `Text`, which may repeat.
template <class Rec, const char* (*Text)(const Rec&)>
void ByText(Table<Rec>& records) {
    (void)SortByText(records, Text, 8, false);
}

template <class Rec, void (*Order)(Table<Rec>&)>
class RecordLoad696 {
public:
    // Begins the read (nothing begins where IndexOrderLoad cannot).
    void Start() {
        load_.Start([this](Table<Rec>& read) {
            Order(read);
            loaded_.swap(read);
            return true;
        });
    }
    // The file's records in order: the read's, or read now.
    Table<Rec> Take() {
        Table<Rec> out;
        if (load_.Take()) {
            out.swap(loaded_);
        } else {
            out = StoredRecords<Rec>();
            Order(out);
        }
        load_.Drop();
        return out;
    }

private:
    Table<Rec> loaded_;          // the ordered records, filled by the read
    IndexOrderLoad<Rec> load_;   // last: its end waits for the read
};

}  // namespace ci696
