// Writes the coded records of one section in ident order: each at its place in the records
// area, entered in the section's bucket table, with the sort keys the index writer needs. The
// records gather in memory and go to the image in one piece at Flush (the index writer flushes
// before it starts).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "gen/image/FieldCoding.h"
#include "gen/image/GenResult.h"
#include "gen/image/IdentCoder.h"
#include "gen/image/NamePointer.h"
#include "gen/image/RecordKeyReader.h"

class Image;
struct ImageParams;
struct SectionParams;

// Records of a section coded apart from its writer, in order: record i's bytes (the section's
// record size each) at i * record size in `bytes`, its ident and its sort keys.
struct CodedRecords {
    std::vector<uint8_t> bytes;
    std::vector<Ident7> idents;
    std::vector<RecordSortKeys> keys;

    size_t Count() const { return idents.size(); }
};

class SectionRecordWriter {
public:
    // Records, per section, are numbered by u16 values; 0xFFFF means "none".
    static constexpr uint32_t kMaxRecords = 0xFFFF;

    SectionRecordWriter(Image& image, int section);

    // Writes the coded record (of the section's record size) as the next record. More records
    // than the layout counted, or than a u16 count holds, is an error naming the limit.
    GenResult Add(const uint8_t* record, std::string_view ident);

    // Add in two halves, for a coder that codes the record in place: Next is where the next
    // record goes (the section's record size), Commit adds what was coded there. Commit's
    // errors are Add's; false with *error set.
    uint8_t* Next() { return Count() < room_ ? pending_.data() + size_t{Count() - flushed_} * recordSize_ : spare_; }
    bool Commit(std::string_view ident, GenResult* error) {
        RecordSortKeys keys;
        ReadKeys(Next(), &keys);
        return Commit(ident, keys, error);
    }
    // Commit with the keys the coder knows: they must be what the coded record reads back as.
    bool Commit(std::string_view ident, const RecordSortKeys& keys, GenResult* error) {
        const uint32_t n = Count();
        if (n >= room_ || !buckets_.Enter(ident, n)) return Refuse(ident, error);
        keys_.push_back(keys);
        cityCount_ += keys.city != RecordSortKeys::kNoName ? 1 : 0;
        return true;
    }

    // Adds records coded apart, in order, as Commit adds them one by one: false at the first
    // one it refuses, with *error set and the ones before it added. Taken as the section's first
    // records, their buffers become the writer's own.
    bool Take(CodedRecords&& coded, GenResult* error);

    // The sort keys of a coded record.
    void ReadKeys(const uint8_t* record, RecordSortKeys* keys) const { keyReader_.Read(record, keys); }

    // Writes the records added since the last flush to the image.
    GenResult Flush();

    int Section() const { return section_; }
    uint32_t Count() const { return static_cast<uint32_t>(keys_.size()); }
    uint32_t CityCount() const { return cityCount_; }
    const IdentBuckets& Buckets() const { return buckets_; }
    const std::vector<RecordSortKeys>& Keys() const { return keys_; }

private:
    // The error of a record Commit does not take.
    [[gnu::cold]] bool Refuse(std::string_view ident, GenResult* error) const;

    Image* image_;
    int section_;
    const SectionParams* params_;
    uint32_t recordSize_;
    uint32_t counted_;   // records the layout counted
    uint32_t room_;      // records the buffer holds: the counted ones up to kMaxRecords
    RecordKeyReader keyReader_;
    IdentBuckets buckets_;
    std::vector<RecordSortKeys> keys_;
    std::vector<uint8_t> pending_;   // the records from number flushed_ on
    uint8_t spare_[64];              // where a record beyond the room is coded
    uint32_t flushed_ = 0;
    uint32_t cityCount_ = 0;
};
