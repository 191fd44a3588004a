/*
 * Gathers one section's coded records in memory and writes them to the image at Flush, entering
 * each ident in the bucket table and keeping each record's sort keys. Add, or Next then Commit,
 * appends one record, and Take appends a coded batch. Count is the number of keys kept, so a
 * refused record leaves it unchanged.
 */
#include "gen/image/SectionRecordWriter.h"

#include <algorithm>
#include <cstring>

#include "common/CLocale.h"
#include "gen/image/Image.h"
#include "gen/image/NamePointer.h"
#include "gen/image/FieldCoding.h"

// room_ caps the buffer at kMaxRecords even when the layout counted more: 70000 counted records
// give room for 65535, and Refuse reports any record past that.
SectionRecordWriter::SectionRecordWriter(Image& image, int section)
    : image_(&image),
      section_(section),
      params_(image.Layout().sections[section].params),
      recordSize_(params_->recordSize),
      counted_(image.Layout().sections[section].recordCount),
      room_(std::min(counted_, kMaxRecords)),
      keyReader_(image.Params(), *params_) {
    keys_.reserve(room_);
    pending_.resize(size_t{room_} * recordSize_);
}

bool SectionRecordWriter::Refuse(std::string_view ident, GenResult* error) const {
    const uint32_t n = Count();
    const SectionParams& s = *params_;
    if (n >= kMaxRecords) {
        *error = GenResult::Data(StringFormatC("Too many %s records for the image (limit %u)", s.name, kMaxRecords));
    } else if (n >= counted_) {
        *error = GenResult::Internal(StringFormatC("Program error: more %s records than counted (%u)", s.name, counted_));
    } else {
        uint32_t bucket = 0;
        *error = IdentBucket(s, ident, &bucket);
    }
    return false;
}

GenResult SectionRecordWriter::Add(const uint8_t* record, std::string_view ident) {
    std::memcpy(Next(), record, recordSize_);
    GenResult error;
    return Commit(ident, &error) ? GenResult::Ok() : error;
}

bool SectionRecordWriter::Take(CodedRecords&& coded, GenResult* error) {
    const size_t n = coded.Count();
    // The coded buffers can be adopted only as the section's first records and only when
    // coded.bytes is at least as long as the writer's own buffer; otherwise each record is copied
    // and committed one by one.
    if (Count() != 0 || coded.bytes.size() < pending_.size()) {
        for (size_t i = 0; i < n; ++i) {
            std::memcpy(Next(), coded.bytes.data() + i * recordSize_, recordSize_);
            if (!Commit(coded.idents[i], coded.keys[i], error)) return false;
        }
        return true;
    }
    // The records are in place already: only the buckets are entered.
    pending_.swap(coded.bytes);
    keys_.swap(coded.keys);
    for (uint32_t i = 0; i < n; ++i) {
        if (i >= room_ || !buckets_.Enter(coded.idents[i], i)) {
            // The keys from the refused record on are dropped, so Count matches the records
            // entered.
            keys_.resize(i);
            return Refuse(coded.idents[i], error);
        }
        cityCount_ += keys_[i].city != RecordSortKeys::kNoName ? 1 : 0;
    }
    return true;
}

GenResult SectionRecordWriter::Flush() {
    const uint32_t n = Count();
    if (n == flushed_) return GenResult::Ok();
    const SectionDescriptor& d = image_->Layout().sections[section_];
    // Only the records since the last flush are written, starting at the record offset of the
    // first of them; after Flush, Next starts again at the start of the buffer.
    const size_t bytes = size_t{n - flushed_} * recordSize_;
    if (GenResult r = image_->Write(d.RecordOffset(flushed_), pending_.data(), bytes); !r) return r;
    // The records go on at the start of the buffer.
    flushed_ = n;
    return GenResult::Ok();
}
