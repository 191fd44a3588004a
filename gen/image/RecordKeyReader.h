// The sort keys that a coded record of a section reads back as.
#pragma once

#include <cstdint>

#include "gen/image/NamePointer.h"
#include "gen/image/FieldCoding.h"

struct ImageParams;
struct SectionParams;

// Sort keys of one written record: its position as the record holds it and the bit positions
// of its names (kNoName when absent, so that absent names sort last).
struct RecordSortKeys {
    static constexpr uint32_t kNoName = 0xFFFFFFFF;
    int32_t lat = 0;
    int32_t lon = 0;
    uint32_t facility = kNoName;
    uint32_t city = kNoName;
};

class RecordKeyReader {
public:
    RecordKeyReader(const ImageParams& params, const SectionParams& section);

    void Read(const uint8_t* record, RecordSortKeys* keys) const {
        DecodePosition(record, &keys->lat, &keys->lon);
        if (!hasNames_) return;
        const NamePosition facility = GetNamePointerAt(names_, NameField::Facility, record);
        const NamePosition city = GetNamePointerAt(names_, NameField::City, record);
        if (!facility.absent) keys->facility = facility.bit;
        if (!city.absent) keys->city = city.bit;
    }

private:
    bool hasNames_;
    NamePointerPlaces names_;
};
