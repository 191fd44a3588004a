// A record file read whole and put in the order of one of its indexes on a thread of its own:
// begun once the database is open, taken by the step that walks the file. The thread reads the
// data file through a descriptor of its own with plain reads and touches nothing of the
// library (no page memory, no block cache, no transaction state, no record-file object), so the
// steps use the library meanwhile as before.
#pragma once

#include <unistd.h>

#include <exception>
#include <functional>
#include <memory>

#include "dblib/Transaction.h"
#include "gen/createimage/RecordsInIndexOrder.h"
#include "platform/WorkerThread.h"

template <class Rec>
class IndexOrderLoad {
public:
    // Runs on the thread after the read, on the records in slot order: puts them in an index's
    // order (or takes what it needs of them); false when they break the index's rules.
    using Order = std::function<bool(RecordTable<Rec>&)>;

    // Begins the read of Rec's file. Nothing begins (Take answers null) when the file is closed,
    // a transaction is open (the file may not hold its bytes yet) or its records do not load in
    // place.
    void Start(Order order) {
        Begin([order = std::move(order)](int fd, size_t room, RecordTable<Rec>& records) {
            return StoredRecordsAt(fd, room, &records) && order(records);
        });
    }

    // Start with the records handed in slot order to `each` on the thread rather than kept in a
    // table (Take answers an empty one): `reserve` first gets the room for the file's records,
    // `done` answers after the last as Order does.
    void StartEach(std::function<void(size_t)> reserve, std::function<void(const Rec&)> each,
                   std::function<bool()> done) {
        Begin([reserve = std::move(reserve), each = std::move(each), done = std::move(done)](
                  int fd, size_t room, RecordTable<Rec>&) {
            reserve(room);
            return EachStoredRecordAt<Rec>(fd, each) && done();
        });
    }

    // Start with the records put in the order of the named index, whose key is the text field
    // `key`: its uniqueness and key length as the index file has them. Nothing begins when the
    // index's key is not as long as the field.
    template <size_t N>
    void StartByText(const char* index, char (Rec::*key)[N]) {
        auto& file = DbifFile<Rec>();
        for (int i = 0; i < file.IndexCount(); ++i) {
            const IndexMgr* keys = file.IndexName(i) == index ? file.Index(i) : nullptr;
            if (!keys || static_cast<size_t>(keys->CompareLength()) != N) continue;
            const bool unique = keys->Unique();
            return Start([key, unique](RecordTable<Rec>& records) {
                return SortByText(records, [key](const Rec& r) -> const char* { return r.*key; }, N, unique);
            });
        }
    }

    // Waits for the read: the records in the index's order, or null when there are none to take
    // (not begun, a read failed, the records broke the index's rules or memory ran out): the
    // caller walks the index then, as without a load.
    const RecordTable<Rec>* Take() {
        if (!work_) return nullptr;
        try {
            work_->thread.Join();
        } catch (const std::exception&) {
            work_->ok = false;
        }
        if (!work_->ok) work_.reset();
        return work_ ? &work_->records : nullptr;
    }

    // Take's records handed over whole, the load keeping none; false when Take has none.
    bool TakeInto(RecordTable<Rec>& out) {
        if (!Take()) return false;
        out.swap(work_->records);
        work_.reset();
        return true;
    }

    // Gives back the records' memory (waiting for the read when it runs).
    void Drop() { work_.reset(); }

private:
    // Reads through a descriptor of the file's own, with the room for its records.
    using Read = std::function<bool(int fd, size_t room, RecordTable<Rec>& records)>;

    void Begin(Read read) {
        auto& file = DbifFile<Rec>();
        Rec& fields = file;
        if (!file.IsOpen() || dbtx::Active() || !LoadsInPlace(file, fields)) return;
        const int fd = file.DuplicateDescriptor();
        if (fd < 0) return;
        work_ = std::make_unique<Work>();
        Work* w = work_.get();
        const size_t room = SlotRoom(file.SlotCount());
        w->thread.Start([w, fd, room, read = std::move(read)] {
            struct Closing {
                int fd;
                ~Closing() { ::close(fd); }
            } closing{fd};
            w->ok = read(fd, room, w->records);
        });
    }

    struct Work {
        RecordTable<Rec> records;
        bool ok = false;
        platform::WorkerThread thread;   // last: its end waits for the read before the rest goes
    };
    std::unique_ptr<Work> work_;
};
