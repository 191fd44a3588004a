/*
 * Writes a section's indexes behind its records in stages: count and buckets, grid-order index,
 * name indexes when the section has names, boxes, then cells. RunStage does a whole stage at once
 * and reports how many Step calls it stands for. Step spends those calls one at a time and answers
 * the stage's result at the last one, while Run drives every stage in one loop.
 */
#include "gen/image/IndexWriter.h"

#include <algorithm>
#include <utility>

#include "common/CLocale.h"
#include "common/KeyOrder.h"
#include "gen/image/Image.h"
#include "gen/image/FieldCoding.h"
#include "gen/image/SectionRecordWriter.h"

namespace {

// Orders by latitude quotient, then by longitude quotient, as long as the longitude quotient stays
// within ±499; both quotients truncate toward zero, so lat 3D+1 and lon -2D give 3000 - 2 = 2998.
int64_t GridKey(const RecordSortKeys& k) {
    return static_cast<int64_t>(k.lat / kGridBoxSize) * 1000 + (k.lon / kGridBoxSize);
}

}  // namespace

IndexWriter::IndexWriter(Image& image, SectionRecordWriter& records)
    : image_(&image), records_(&records), section_(records.Section()) {}

// Records without the name take noCity_ or noFacility_, which lie above every named key, so they
// sort after all named records; CountBoxes sets these keys, so it must run in the GridIndex stage
// before any name sort.
void IndexWriter::SortBy(State stage) {
    const auto& keys = records_->Keys();
    OrderByKey(static_cast<uint32_t>(keys.size()),
               [&](uint32_t n) -> int64_t {
                   switch (stage) {
                   case State::GridIndex: return GridKey(keys[n]);
                   case State::CityIndex: return keys[n].city == RecordSortKeys::kNoName ? noCity_ : keys[n].city;
                   default: return keys[n].facility == RecordSortKeys::kNoName ? noFacility_ : keys[n].facility;
                   }
               },
               &order_);
}

// Grid order by counting the records of each grid box, which also gives the boxes' counts and
// first entries: a box, (lat / D) * 180 + lon / D + 8190 with |lon / D| < 90, ascends as GridKey
// does. In the same pass the keys that records without a city or facility name take, one above
// the highest name's (the order of names stays, and the sort spans only the names). False, the
// boxes left to the boxes stage, when a record's box is out of range.
bool IndexWriter::CountBoxes() {
    const auto& keys = records_->Keys();
    const uint32_t n = static_cast<uint32_t>(keys.size());
    std::vector<uint16_t> boxOf(n);
    boxes_.assign(kGridBoxCount, Box{});
    // More than kMaxRecords records also sends the grid to the sort path, yet the loop below still
    // runs in full so the no-name keys get set for the later name sorts.
    bool inRange = n <= SectionRecordWriter::kMaxRecords;
    for (uint32_t i = 0; i < n; ++i) {
        const RecordSortKeys& k = keys[i];
        if (k.facility != RecordSortKeys::kNoName) noFacility_ = std::max(noFacility_, int64_t{k.facility} + 1);
        if (k.city != RecordSortKeys::kNoName) noCity_ = std::max(noCity_, int64_t{k.city} + 1);
        const int32_t box = GridBox(k.lat, k.lon);
        if (box < 0 || box >= kGridBoxCount) {
            inRange = false;
            continue;
        }
        boxOf[i] = static_cast<uint16_t>(box);
        ++boxes_[static_cast<size_t>(box)].count;
    }
    if (!inRange) return false;
    // Prefix sums over the non-empty boxes: counts 2, 0, 3 give firsts 0 and 2, while empty boxes
    // keep first 0xFFFF.
    uint32_t at = 0;
    for (Box& b : boxes_) {
        if (b.count == 0) continue;
        b.first = static_cast<uint16_t>(at);
        at += b.count;
    }
    // Each record after the earlier ones of its box: a box's first entry counts up as it fills.
    order_.resize(n);
    // After this loop each first sits one past its box's last entry (first 2 with count 3 ends at
    // 5); the next loop takes the count back off.
    for (uint32_t i = 0; i < n; ++i) order_[boxes_[boxOf[i]].first++] = i;
    for (Box& b : boxes_) {
        if (b.count != 0) b.first = static_cast<uint16_t>(b.first - b.count);
    }
    return true;
}

// A zero count writes nothing and succeeds; otherwise the first count entries of order_ go out as
// two-byte values in one Write at start.
GenResult IndexWriter::WriteIndex(uint32_t start, uint32_t count) {
    if (count == 0) return GenResult::Ok();
    std::vector<uint8_t> bytes(2 * size_t{count});
    for (uint32_t i = 0; i < count; ++i) PutU16(&bytes[2 * i], order_[i]);
    return image_->Write(start, bytes.data(), bytes.size());
}

// A stage runs when left_ is zero and sets left_ to its call count; only the call that brings
// left_ back to zero answers deferred_, so with three calls the stage runs on the first and its
// result comes on the third.
GenResult IndexWriter::Step(bool* done) {
    *done = false;
    if (left_ == 0) {
        if (state_ == State::Done) {
            *done = true;
            return GenResult::Ok();
        }
        uint32_t calls = 1;
        uint32_t failedAt = 0;
        GenResult r = RunStage(&calls, &failedAt);
        if (!r) {
            // An error at entry 0 is answered now, with left_ still zero; an error at entry k
            // waits for call k + 1.
            if (failedAt == 0) return r;
            deferred_ = std::move(r);
            calls = failedAt + 1;
        }
        left_ = calls;
    }
    if (--left_ > 0) return GenResult::Ok();
    *done = deferred_.ok() && state_ == State::Done;
    return std::exchange(deferred_, GenResult::Ok());
}

GenResult IndexWriter::RunStage(uint32_t* calls, uint32_t* failedAt) {
    SectionDescriptor& d = image_->Layout().sections[section_];
    const uint32_t n = records_->Count();
    // An empty section still takes one call per stage.
    const uint32_t entries = std::max(n, 1u);
    switch (state_) {
    case State::Buckets: {
        if (n != d.recordCount) {
            return GenResult::Internal(StringFormatC("Program error: %s records written %u, counted %u",
                                                     d.params->name, n, d.recordCount));
        }
        if (GenResult r = records_->Flush(); !r) return r;
        if (GenResult r = image_->WriteU16(d.infoStart + kInfoRecordCount, n); !r) return r;
        uint8_t bytes[2 * kBucketCount];
        for (uint32_t i = 0; i < kBucketCount; ++i) PutU16(bytes + 2 * i, records_->Buckets().Entry(i));
        if (GenResult r = image_->Write(d.infoStart + kInfoBuckets, bytes, sizeof bytes); !r) return r;
        *calls = kBucketCount;
        state_ = State::GridIndex;
        return GenResult::Ok();
    }

    case State::GridIndex:
        // On success order_ is already in grid order and boxes_ is filled, so no sort runs here
        // and the Boxes stage does no work.
        boxesCounted_ = CountBoxes();
        if (!boxesCounted_) SortBy(State::GridIndex);
        if (GenResult r = WriteIndex(d.gridIndexStart, n); !r) return r;
        // Later stages overwrite order_, so the sort path keeps the grid order for Boxes to read.
        if (!boxesCounted_) gridOrder_.assign(order_.begin(), order_.end());
        *calls = entries;
        state_ = d.params->hasNames ? State::CityIndex : State::Boxes;
        return GenResult::Ok();

    case State::CityIndex:
        if (records_->CityCount() != d.cityCount) {
            return GenResult::Internal(StringFormatC("Program error: %s records with a city name %u, counted %u",
                                                     d.params->name, records_->CityCount(), d.cityCount));
        }
        SortBy(State::CityIndex);
        // Only cityCount entries go out, because the records with a city sort ahead of every
        // noCity_ key.
        if (GenResult r = WriteIndex(d.cityIndexStart, d.cityCount); !r) return r;
        *calls = std::max(d.cityCount, 1u);
        state_ = State::FacilityIndex;
        return GenResult::Ok();

    case State::FacilityIndex:
        SortBy(State::FacilityIndex);
        if (GenResult r = WriteIndex(d.facilityIndexStart, n); !r) return r;
        *calls = entries;
        state_ = State::Boxes;
        return GenResult::Ok();

    case State::Boxes:
        if (!boxesCounted_) {
            if (GenResult r = Boxes(failedAt); !r) return r;
        }
        *calls = entries;
        state_ = State::Cells;
        return GenResult::Ok();

    case State::Cells:
        if (GenResult r = Cells(); !r) return r;
        *calls = d.cellCount + 1;
        state_ = State::Done;
        return GenResult::Ok();

    case State::Done: break;
    }
    return GenResult::Ok();
}

// The count and first grid-order record of every grid box, when CountBoxes could not count them;
// the records must come box by box.
GenResult IndexWriter::Boxes(uint32_t* failedAt) {
    boxes_.assign(kGridBoxCount, Box{});
    const auto& keys = records_->Keys();
    int32_t lastBox = -1;
    for (uint32_t i = 0; i < gridOrder_.size(); ++i) {
        const RecordSortKeys& k = keys[gridOrder_[i]];
        const int32_t box = GridBox(k.lat, k.lon);
        *failedAt = i;
        if (box < 0 || box >= kGridBoxCount) return GenResult::Internal(StringFormatC("grid box out of range %d", box));
        // Grid order may never step back to a lower box; a repeat of the current box only adds to
        // its count.
        if (box < lastBox) return GenResult::Internal(StringFormatC("x2 record out of sequence %d", static_cast<int>(i)));
        Box& b = boxes_[static_cast<size_t>(box)];
        if (box != lastBox) b.first = static_cast<uint16_t>(i);
        ++b.count;
        lastBox = box;
    }
    return GenResult::Ok();
}

// A cell for every run of five boxes that holds a record, written in one piece; then the
// section's cell count and the layout.
GenResult IndexWriter::Cells() {
    std::vector<uint8_t> bytes;
    uint32_t cells = 0;
    // Each cell goes out once, at its first non-empty box, with all of its boxes, empty ones
    // included.
    for (uint32_t box = 0; box < kGridBoxCount; ++box) {
        if (boxes_[box].count == 0) continue;
        const uint32_t cell = box / kBoxesPerCell;
        bytes.resize(bytes.size() + kGridCellSize);
        uint8_t* out = bytes.data() + size_t{kGridCellSize} * cells;
        EncodeCellCorner(cell, out);
        for (uint32_t i = 0; i < kBoxesPerCell; ++i) {
            const Box& b = boxes_[cell * kBoxesPerCell + i];
            PutU16(out + 5 + 4 * i, b.count);
            PutU16(out + 7 + 4 * i, b.first);
        }
        ++cells;
        // With five boxes per cell, box 12 writes cell 2 (boxes 10 to 14), and the loop resumes at
        // box 15.
        box = (cell + 1) * kBoxesPerCell - 1;
    }
    SectionDescriptor& d = image_->Layout().sections[section_];
    if (cells != 0) {
        if (GenResult r = image_->Write(d.cellsStart, bytes.data(), bytes.size()); !r) return r;
    }
    // The count is stored, and the layout is recomputed, even when no cell was written.
    d.cellCount = cells;
    image_->Layout().Compute();
    boxes_.clear();
    return GenResult::Ok();
}

GenResult IndexWriter::Run() {
    uint32_t calls = 0;
    return Run(&calls);
}

// On an error the sum grows by failedAt + 1, the call at which Step would answer it.
GenResult IndexWriter::Run(uint32_t* calls) {
    *calls = 0;
    while (state_ != State::Done) {
        uint32_t stageCalls = 1;
        uint32_t failedAt = 0;
        if (GenResult r = RunStage(&stageCalls, &failedAt); !r) {
            *calls += failedAt + 1;
            return r;
        }
        *calls += stageCalls;
    }
    return GenResult::Ok();
}
