/*
 * Builds the five point indexes from each record's position and name offsets. The grid half sorts
 * record numbers by latitude cell, then longitude cell, and writes them as X2. It counts each grid
 * box's records and notes each box's first X2 position, then packs runs of five boxes into X5. The
 * name half sorts record numbers by second and by first name offset into X3 and X4. The halves
 * write disjoint fields of PointIndexes696, so from 16384 records BuildPointIndexes696 runs them
 * side by side and the name half splits again into two threads.
 */
#include "gen696/PointIndexes696.h"

#include <algorithm>

#include "common/CLocale.h"
#include "common/RadixSort.h"
#include "gen696/PointRecords696.h"
#include "platform/BulkMemory.h"
#include "platform/WorkerThread.h"

namespace {

void Put24(IndexBytes696& b, uint32_t v) {
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v >> 16));
}

// The grid box of a latitude and a longitude cell; false when outside 0-16199.
bool GridBoxOfCells(int32_t latCell, int32_t lonCell, int32_t* box) {
    *box = latCell * 180 + lonCell + 8190;
    // Rows hold 180 longitude cells. Adding 8190 = 45 x 180 + 90 maps latitude cells -45..44 and
    // longitude cells -90..89 onto 0..16199, so cell (0, 0) is box 8190.
    return *box >= 0 && *box < static_cast<int32_t>(kGridBoxes696);
}

}  // namespace

bool GridBox696(int32_t lat, int32_t lon, int32_t* box) {
    return GridBoxOfCells(IndexCell696(lat), IndexCell696(lon), box);
}

void PackBoxRun696(uint32_t k, const uint16_t* counts, const uint32_t* firsts, RunForm696 form, uint8_t* out) {
    // Run k lies in row k / 36, starting at longitude cell (k % 36) x 5 - 90. west is that cell
    // times kGridCell696, and south2 is twice the row's latitude cell times kGridCell696. Example:
    // k = 1626 covers boxes 8130-8134, longitude cells -60 to -56 at latitude cell 0.
    const uint32_t west = static_cast<uint32_t>(static_cast<int64_t>((k % 36) * 5 - 90) * kGridCell696);
    const uint32_t south2 = static_cast<uint32_t>(static_cast<int64_t>(2 * static_cast<int64_t>(k / 36) - 90) * kGridCell696);
    out[0] = static_cast<uint8_t>(west >> 16);
    out[1] = static_cast<uint8_t>(west >> 24);
    out[2] = static_cast<uint8_t>(south2 >> 16);
    out[3] = static_cast<uint8_t>(south2 >> 24);
    // Takes bits 16-17 of each first position; BuildGridIndexes696 leaves empty boxes at 0x3FFFF,
    // whose entry reads 0xFFFF with high bits 3.
    uint32_t hi[5];
    for (int i = 0; i < 5; ++i) hi[i] = (firsts[i] >> 16) & 3;
    out[4] = static_cast<uint8_t>(((west >> 14) & 3) | ((south2 >> 15) & 1) << 2 | hi[0] << 3);
    out[25] = static_cast<uint8_t>(hi[2]);
    // Points form keeps all ten high bits; Airways form keeps only bit 0 of the second and fourth
    // boxes' and none of the fifth's.
    if (form == RunForm696::Points) {
        out[4] |= static_cast<uint8_t>(hi[1] << 5);
        out[25] |= static_cast<uint8_t>(hi[3] << 2 | hi[4] << 4);
    } else {
        out[4] |= static_cast<uint8_t>((hi[1] & 1) << 6);
        out[25] |= static_cast<uint8_t>((hi[3] & 1) << 3);
    }
    // Bytes 5-24 hold, per box, a u16 count and then the low 16 bits of its first position;
    // together with bytes 0-4 and 25, all 26 bytes get written.
    for (int i = 0; i < 5; ++i) {
        out[5 + 4 * i] = static_cast<uint8_t>(counts[i]);
        out[6 + 4 * i] = static_cast<uint8_t>(counts[i] >> 8);
        out[7 + 4 * i] = static_cast<uint8_t>(firsts[i]);
        out[8 + 4 * i] = static_cast<uint8_t>(firsts[i] >> 8);
    }
}

void SortWordsByKey696(SortWords696* words) {
    RadixSortByBits(*words, 32, 64, 11);
}

namespace {

// The fewest records whose name-ordered indexes are sorted on threads of their own.
constexpr uint32_t kRecordsSortedOnThreads = 16384;

// Record numbers sorted by a key of each, ties by record number, appended to `out` as 24-bit
// values; their count.
template <class Key, class Wanted>
uint32_t SortedRecords(uint32_t n, const Key& key, const Wanted& wanted, IndexBytes696* out) {
    SortWords696 words;
    words.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        // The record number sits in the low word and words are pushed in ascending order, so the
        // key-ordered sort leaves equal keys in record order; only its low 24 bits are written
        // out.
        if (wanted(i)) words.push_back(static_cast<uint64_t>(key(i)) << 32 | i);
    }
    SortWordsByKey696(&words);
    size_t at = out->size();
    out->resize(at + 3 * words.size());
    for (uint64_t w : words) {
        (*out)[at++] = static_cast<uint8_t>(w);
        (*out)[at++] = static_cast<uint8_t>(w >> 8);
        (*out)[at++] = static_cast<uint8_t>(w >> 16);
    }
    return static_cast<uint32_t>(words.size());
}

}  // namespace

GenResult BuildGridIndexes696(std::span<const IndexedPoint696> p, const uint32_t (&x1)[kX1Entries696],
                              PointIndexes696* out) {
    out->x1.clear();
    out->x2.clear();
    out->x5.clear();
    out->x5Count = 0;
    // X1 is copied as given: 164 entries of three bytes.
    for (uint32_t v : x1) Put24(out->x1, v);
    const uint32_t n = static_cast<uint32_t>(p.size());
    // Grid order: latitude cell, then longitude cell, each offset by 128 into 8 bits.
    SortWords696 grid;
    grid.reserve(n);
    for (uint32_t i = 0; i < n; ++i) {
        // Offsetting each cell by 128 makes the 16-bit key sort by latitude cell first, then
        // longitude cell, which for cells in range is ascending box order.
        const uint32_t cells = static_cast<uint32_t>(IndexCell696(p[i].lat) + 128) << 8 |
                               static_cast<uint32_t>(IndexCell696(p[i].lon) + 128);
        grid.push_back(static_cast<uint64_t>(cells) << 32 | i);
    }
    SortWordsByKey696(&grid);
    out->x2.resize(3 * static_cast<size_t>(n));

    // X2 in that order, and X5 from it.
    if (n > 0) {
        std::vector<uint16_t> counts(kGridBoxes696, 0);
        std::vector<uint32_t> firsts(kGridBoxes696, 0x3FFFF);
        int32_t previous = -1;
        for (uint32_t pos = 0; pos < n; ++pos) {
            const uint64_t w = grid[pos];
            uint8_t* at = &out->x2[3 * static_cast<size_t>(pos)];
            at[0] = static_cast<uint8_t>(w);
            at[1] = static_cast<uint8_t>(w >> 8);
            at[2] = static_cast<uint8_t>(w >> 16);
            const auto cells = static_cast<uint32_t>(w >> 32);
            int32_t box = 0;
            if (!GridBoxOfCells(static_cast<int32_t>(cells >> 8) - 128, static_cast<int32_t>(cells & 0xFF) - 128, &box)) {
                // An error returns at once, leaving X2 partly filled and X5 empty.
                return GenResult::Data(StringFormatC("grid box out of range %d", box));
            }
            // Each box's records must form one contiguous stretch of X2, so its first position and
            // count describe all of them.
            if (box < previous) {
                return GenResult::Data(StringFormatC("x2 record out of sequence %d", box));
            }
            if (box != previous) firsts[static_cast<size_t>(box)] = pos;
            if (counts[static_cast<size_t>(box)] == 0xFFFF) {
                return GenResult::Data(StringFormatC("grid box %d holds more than 65535 records", box));
            }
            ++counts[static_cast<size_t>(box)];
            previous = box;
        }
        // There are 3240 runs; a run with no records gets no X5 record, so x5Count counts only
        // non-empty runs.
        for (uint32_t k = 0; k < kGridBoxes696 / 5; ++k) {
            uint32_t sum = 0;
            for (uint32_t i = 0; i < 5; ++i) sum += counts[5 * k + i];
            if (sum == 0) continue;
            uint8_t rec[kBoxRunBytes696];
            PackBoxRun696(k, &counts[5 * k], &firsts[5 * k], RunForm696::Points, rec);
            out->x5.insert(out->x5.end(), rec, rec + kBoxRunBytes696);
            ++out->x5Count;
        }
    }
    return GenResult::Ok();
}

void BuildNameIndexes696(std::span<const IndexedPoint696> p, PointIndexes696* out) {
    out->x3.clear();
    out->x4.clear();
    const uint32_t n = static_cast<uint32_t>(p.size());
    const auto all = [](uint32_t) { return true; };
    // X3 and X4: for many records sorted on worker threads at once.
    const auto sortBySecond = [&] {
        // X3 takes only records with hasSecond, so its count is kept; X4 takes all n records.
        out->x3Count = SortedRecords(
            n, [&p](uint32_t i) { return p[i].secondOffset; }, [&p](uint32_t i) { return p[i].hasSecond; }, &out->x3);
    };
    const auto sortByFirst = [&] { SortedRecords(n, [&p](uint32_t i) { return p[i].firstOffset; }, all, &out->x4); };
    if (n < kRecordsSortedOnThreads) {
        sortBySecond();
        sortByFirst();
        return;
    }
    // The two sorts write x3 with x3Count, and x4, separately. Both are joined before returning,
    // which keeps p and out alive for the references the lambdas capture.
    platform::WorkerThread bySecond;
    platform::WorkerThread byFirst;
    bySecond.Start(sortBySecond);
    byFirst.Start(sortByFirst);
    bySecond.Join();
    byFirst.Join();
}

GenResult BuildPointIndexes696(std::span<const IndexedPoint696> p, const uint32_t (&x1)[kX1Entries696],
                               PointIndexes696* out) {
    *out = PointIndexes696{};
    // For many records the name indexes are sorted meanwhile (waited for on every way out).
    platform::WorkerThread names;
    // The name thread touches only x3, x4 and x3Count, and the grid build only x1, x2, x5 and
    // x5Count, so they share no field.
    if (p.size() >= kRecordsSortedOnThreads) names.Start([&] { BuildNameIndexes696(p, out); });
    const GenResult grid = BuildGridIndexes696(p, x1, out);
    // Without the thread, the name indexes are built only when the grid build succeeded; with it
    // they finish either way. The grid result is what is returned.
    if (!names.Started() && grid) BuildNameIndexes696(p, out);
    names.Join();
    return grid;
}
