// What the phases of the 696 Create Image share: the large tables' type, the messages of a
// failed step, the record room of a file and the reading of a whole file. Each phase (names,
// points, airport information, airways and grid, sections and seal) owns its state; a step
// takes the context, its phase and what the phases before it hand over.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include "common/RadixSort.h"
#include "gen/api/Database.h"
#include "gen/api/Model.h"
#include "gen696/PointTraits696.h"
#include "platform/BulkMemory.h"

namespace ci696 {

// The run's large tables: filled a record at a time, they take their memory in huge pages.
template <class T>
using Table = std::vector<T, platform::BulkAllocator<T>>;

// The point type of a kind as airway points and approaches number them (1 INT, 2 NDB, 3 VOR).
inline constexpr PointType696 kPointTypes[4] = {kApt696, kInt696, kNdb696, kVor696};

// A message framed as the program's messages are.
std::string Framed(const std::string& text);

// The database folder of the run.
std::string DbFolder(const OperationContext& c);

// Ends the run with `message` shown (none when empty).
StepStatus Abort(OperationContext& c, const std::string& message);

// Ends the run after a failed write, which left its reason in errno.
StepStatus WriteFailed(OperationContext& c);

// The text of WriteFailed, taken when the write fails and shown later.
std::string WriteFailedText(const OperationContext& c);

// The calls of a step whose work is done whole at its first call, as the progress counts them
// when it goes a unit a call: the calls before the last answer Again (the caller counts them
// without making them), the last answers Next, or ends the run as the unit that failed would
// have at its own call.
class WholeCalls {
public:
    using Failure = std::function<StepStatus(OperationContext&)>;
    // The work is done: its last call is `last`. The answer of the first call.
    StepStatus Done(OperationContext& c, uint32_t last) { return Begin(c, last, {}); }
    // The work stopped at the unit of call `at`, which ends the run with `fail`.
    StepStatus Failed(OperationContext& c, uint32_t at, Failure fail) { return Begin(c, at, std::move(fail)); }
    StepStatus FailedWrite(OperationContext& c, uint32_t at) { return Failed(c, at, AbortWith(WriteFailedText(c))); }
    StepStatus FailedWith(OperationContext& c, uint32_t at, std::string message) {
        return Failed(c, at, AbortWith(std::move(message)));
    }
    // The answer of a later call.
    StepStatus Answer(OperationContext& c) {
        if (c.calls < last_) return StepStatus::Again;
        return End(c);
    }
    // The call before which the calls only answer Again (0: no step done whole under way).
    uint32_t Until() const { return last_; }
    // The step ended.
    void Reset() {
        last_ = 0;
        fail_ = nullptr;
    }

private:
    static Failure AbortWith(std::string message);
    StepStatus Begin(OperationContext& c, uint32_t last, Failure fail);
    StepStatus End(OperationContext& c);

    uint32_t last_ = 0;
    Failure fail_;
};

// Room to make for the records of a file: as many as its next serial number says, within
// reason (a damaged file's serial numbers may run far beyond its records).
inline size_t RecordRoom(const OperationContext& c, int file) {
    return static_cast<size_t>(std::clamp(c.nextSerial[file], 0, 1 << 22));
}

// Whether the record file loads a record's bytes into its fields unchanged and in place (each
// field at its own offset, every byte of Rec a field's): tried with two patterns that give each
// byte a value of its own.
template <class Rec>
bool LoadsInPlace(RecordFile& file, Rec& fields) {
    static_assert(std::is_trivially_copyable_v<Rec>);
    if (file.RecordLength() != static_cast<int>(sizeof(Rec))) return false;
    const Rec kept = fields;
    std::array<uint8_t, sizeof(Rec)> pattern{};
    bool same = true;
    for (int pass = 0; pass < 2 && same; ++pass) {
        for (size_t i = 0; i < pattern.size(); ++i) {
            pattern[i] = static_cast<uint8_t>(pass == 0 ? i % 255 + 1 : i / 255 + 1);
        }
        std::memset(static_cast<void*>(&fields), 0, sizeof(Rec));
        file.CopyIn(pattern.data());
        same = std::memcmp(static_cast<const void*>(&fields), pattern.data(), sizeof(Rec)) == 0;
    }
    fields = kept;
    return same;
}

// Every live record of a file, in the order of its slots: the data file read many slots at a
// time below the record layers, the records taken from the pieces.
template <class Rec>
Table<Rec> StoredRecords() {
    auto& file = DbifFile<Rec>();
    Rec& fields = file;
    Table<Rec> out;
    if (!file.IsOpen()) return out;
    out.reserve(static_cast<size_t>(std::clamp(file.SlotCount(), 0, 1 << 22)));
    const bool inPlace = LoadsInPlace(file, fields);
    const Rec kept = fields;
    file.ForEachLiveSlot([&](int32_t, const uint8_t* bytes) {
        if (inPlace) {
            std::memcpy(static_cast<void*>(&out.emplace_back()), bytes + 2, sizeof(Rec));
        } else {
            file.CopyIn(bytes + 2);
            out.push_back(fields);
        }
    });
    fields = kept;
    return out;
}

// Every record of a file in the order of its index on the number `key`: the records in the
// order of their slots, put in order of the key, the records of one key in slot order (as an
// index that allows a key more than once orders them, by record number).
template <class Rec>
Table<Rec> RecordsByNumber(int32_t Rec::*key) {
    Table<Rec> read = StoredRecords<Rec>();
    const size_t n = read.size();
    bool ordered = true;
    int32_t lowest = n > 0 ? read[0].*key : 0;
    int32_t highest = lowest;
    for (size_t i = 1; i < n; ++i) {
        const int32_t k = read[i].*key;
        ordered = ordered && read[i - 1].*key <= k;
        lowest = std::min(lowest, k);
        highest = std::max(highest, k);
    }
    if (ordered) return read;
    const uint64_t span = static_cast<uint64_t>(int64_t{highest} - lowest) + 1;
    if (span > 4 * uint64_t{n} + (1 << 16)) {
        std::stable_sort(read.begin(), read.end(), [key](const Rec& a, const Rec& b) { return a.*key < b.*key; });
        return read;
    }
    // Counted by key, then each record placed after the ones of lower keys and the earlier ones of its own.
    std::vector<uint32_t> starts(static_cast<size_t>(span) + 1, 0);
    for (const Rec& r : read) ++starts[static_cast<size_t>(int64_t{r.*key} - lowest) + 1];
    for (size_t k = 1; k < starts.size(); ++k) starts[k] += starts[k - 1];
    Table<Rec> out(n);
    for (const Rec& r : read) out[starts[static_cast<size_t>(int64_t{r.*key} - lowest)]++] = r;
    return out;
}

// Every record of a file in the order of its index on an 8-character text (`text` gives a
// record's): the records in the order of their slots, put in order of the text (its bytes up to
// its end, zeros after it), the records of one text in slot order, as the index orders them.
template <class Rec>
Table<Rec> RecordsByText(const char* (*text)(const Rec&)) {
    Table<Rec> read = StoredRecords<Rec>();
    const size_t n = read.size();
    if (n < 2 || n > UINT32_MAX) return read;
    Table<uint64_t> keys;
    keys.reserve(n);
    for (const Rec& r : read) {
        // The eight bytes, those from the first zero on cleared, most significant first.
        uint64_t bytes = 0;
        std::memcpy(&bytes, text(r), sizeof bytes);
        const uint64_t zeros = (bytes - 0x0101010101010101) & ~bytes & 0x8080808080808080;
        if (zeros != 0) bytes &= (uint64_t{1} << (std::countr_zero(zeros) & ~7)) - 1;
        keys.push_back(__builtin_bswap64(bytes));
    }
    // Ordered by the low half of the key, then by the high half, each pass keeping the order
    // of the one before: by the whole key, ties in slot order.
    Table<uint64_t> words(n);
    for (size_t i = 0; i < n; ++i) words[i] = (keys[i] & 0xFFFFFFFF) << 32 | i;
    RadixSortByBits(words, 32, 64, 11);
    for (uint64_t& w : words) w = (keys[static_cast<uint32_t>(w)] >> 32) << 32 | static_cast<uint32_t>(w);
    RadixSortByBits(words, 32, 64, 11);
    Table<Rec> out;
    out.reserve(n);
    for (uint64_t w : words) out.push_back(read[static_cast<uint32_t>(w)]);
    return out;
}

}  // namespace ci696
