#include "gen/image/SectionRecordWriter.h"

#include <algorithm>

#include "common/CLocale.h"
#include "gen/image/Image.h"
#include "gen/image/NamePointer.h"
#include "gen/image/FieldCoding.h"

SectionRecordWriter::SectionRecordWriter(Image& image, int section) : image_(&image), section_(section) {
    const SectionDescriptor& d = image.Layout().sections[section];
    const uint32_t room = std::min(d.recordCount, kMaxRecords);
    keys_.reserve(room);
    pending_.reserve(size_t{room} * d.params->recordSize);
}

GenResult SectionRecordWriter::Add(const uint8_t* record, const std::string& ident) {
    const ImageParams& params = image_->Params();
    const SectionDescriptor& d = image_->Layout().sections[section_];
    const SectionParams& s = *d.params;
    const uint32_t n = Count();
    if (n >= kMaxRecords) {
        return GenResult::Data(StringFormatC("Too many %s records for the image (limit %u)", s.name, kMaxRecords));
    }
    if (n >= d.recordCount) {
        return GenResult::Internal(StringFormatC("Program error: more %s records than counted (%u)", s.name,
                                                 d.recordCount));
    }
    if (GenResult r = buckets_.Set(s, ident, n); !r) return r;
    RecordSortKeys keys;
    DecodePosition(record, &keys.lat, &keys.lon);
    if (s.hasNames) {
        const NamePosition facility = GetNamePointer(params, s, NameField::Facility, record);
        const NamePosition city = GetNamePointer(params, s, NameField::City, record);
        if (!facility.absent) keys.facility = facility.bit;
        if (!city.absent) {
            keys.city = city.bit;
            ++cityCount_;
        }
    }
    pending_.insert(pending_.end(), record, record + s.recordSize);
    keys_.push_back(keys);
    return GenResult::Ok();
}

GenResult SectionRecordWriter::Flush() {
    if (pending_.empty()) return GenResult::Ok();
    const SectionDescriptor& d = image_->Layout().sections[section_];
    if (GenResult r = image_->Write(d.RecordOffset(flushed_), pending_.data(), pending_.size()); !r) return r;
    flushed_ = Count();
    pending_.clear();
    return GenResult::Ok();
}
