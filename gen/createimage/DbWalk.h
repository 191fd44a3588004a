// A walk over a record file: one record per call through one of its indexes, or the whole file
// in one call, by an index or over its slots in file order (no index node read).
#pragma once

#include "dblib/IsamMgr.h"
#include "dblib/Transaction.h"
#include "gen/createimage/RecordsInIndexOrder.h"
#include "gen/shell/CGenDBOpen.h"

class DbWalk {
public:
    // The first record on the first call, then the next; false at the end (the walk is then
    // over and the next call starts again). At the end the memory of the file's pages goes back
    // for the next walk's.
    template <class Record>
    bool Next(const char* index, Record& record) {
        int found;
        if (!active_) {
            dbif_index<Record>(index);
            found = dbif_first(record);
            active_ = true;
        } else {
            found = dbif_next(record);
        }
        if (!found) End<Record>();
        return found != 0;
    }
    // Every record in the order of the named index handed to visit(record), in one call; at the
    // end as at the end of Next.
    template <class Record, class Visit>
    void AllByIndex(const char* index, Visit&& visit) {
        auto& file = DbifFile<Record>();
        file.SelectIndex(index);
        file.Rewind();
        while (file.Next(1) == 0) visit(static_cast<const Record&>(file));
        End<Record>();
    }
    // Ends a walk of the file made without the library (its records loaded): the named index is
    // current and the memory of the file's pages goes back, as at the end of a walk.
    template <class Record>
    void Finish(const char* index) {
        dbif_index<Record>(index);
        End<Record>();
    }
    // Every live record in slot order handed to keep(record), in one call; then the named index
    // is current and the memory of the file's pages goes back, as at the end of a walk.
    template <class Record, class Keep>
    void AllInFileOrder(const char* index, Keep&& keep) {
        auto& file = DbifFile<Record>();
        file.ForEachLive([&] { keep(static_cast<const Record&>(file)); });
        Finish<Record>(index);
    }
    void Reset() { active_ = false; }

private:
    template <class Record>
    void End() {
        active_ = false;
        dbif_release<Record>();
        dbtx::DropAllUnchanged();
    }

    bool active_ = false;
};
