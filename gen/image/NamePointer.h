// Name pointers of APT, NDB and VOR records: the byte offset of the name in the names table
// (20 or 18 bits: low 16 in two bytes, the high bits packed elsewhere) and a 3-bit start value
// 7 - (bit of the name's first bit within that byte). The map from names-file serial numbers
// to names-table positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "common/Bits.h"
#include "gen/image/GenResult.h"
#include "gen/image/ImageParams.h"
#include "gen/image/SerialIndex.h"

enum class NameField { Facility, City };

// A names-table position; absent when the record has no such name.
struct NamePosition {
    bool absent = true;
    uint32_t bit = 0;  // bit position from the names table start

    static NamePosition Absent() { return {}; }
    static NamePosition At(uint32_t bit) { return {false, bit}; }
    uint32_t Offset() const { return bit / 8; }
    uint32_t StartValue() const { return 7 - bit % 8; }
};

// Writes the pointer of one name field. An offset that does not fit the family's pointer
// width (all ones mean "absent") is an error that names the record (by its ident, quoted and
// trimmed) and the limit.
GenResult PutNamePointer(const ImageParams& params, const SectionParams& section, NameField field,
                         const NamePosition& name, uint8_t* record, std::string_view ident);

// Reads a name field back.
NamePosition GetNamePointer(const ImageParams& params, const SectionParams& section, NameField field,
                            const uint8_t* record);

// The name fields of a section's records, worked out once for the section.
struct NamePointerPlaces {
    struct Field {
        uint32_t lowByte;   // offset bits 0-15
        uint32_t highBit;   // the offset's high bits
        uint32_t startBit;  // the 3-bit start value
    };
    NamePointerPlaces(const ImageParams& params, const SectionParams& section);
    const Field& Of(NameField field) const { return field == NameField::Facility ? facility : city; }

    Field facility;
    Field city;
    uint32_t highBits;     // bits of the offset above 16
    uint32_t absent;       // the offset of an absent name: all ones
    uint32_t absentStart;  // the start value of an absent name
};

// PutNamePointer at worked-out places; false, writing nothing, when the offset does not fit.
[[gnu::always_inline]] inline bool PutNamePointerAt(const NamePointerPlaces& places, NameField field, const NamePosition& name,
                             uint8_t* record) {
    uint32_t offset = places.absent;
    uint32_t start = places.absentStart;
    if (!name.absent) {
        offset = name.Offset();
        start = name.StartValue();
        if (offset >= places.absent) return false;
    }
    const NamePointerPlaces::Field& place = places.Of(field);
    record[place.lowByte] = static_cast<uint8_t>(offset);
    record[place.lowByte + 1] = static_cast<uint8_t>(offset >> 8);
    PutBits(place.highBit, places.highBits, record, offset >> 16);
    PutBits(place.startBit, 3, record, start);
    return true;
}

// GetNamePointer at worked-out places.
inline NamePosition GetNamePointerAt(const NamePointerPlaces& places, NameField field, const uint8_t* record) {
    const NamePointerPlaces::Field& place = places.Of(field);
    const uint32_t offset = record[place.lowByte] | static_cast<uint32_t>(record[place.lowByte + 1]) << 8 |
                            GetBits(place.highBit, places.highBits, record) << 16;
    if (offset == places.absent) return NamePosition::Absent();
    return NamePosition::At(offset * 8 + 7 - GetBits(place.startBit, 3, record));
}

// The error of a name that PutNamePointerAt cannot point at.
GenResult NamePointerError(const ImageParams& params, const SectionParams& section, NameField field,
                           const NamePosition& name, std::string_view ident);

// Names-file serial numbers to names-table positions, in table order.
class NameMap {
public:
    void Add(int32_t serial, uint32_t bit);
    // Room for the serials below `count`.
    void Reserve(size_t count) { bySerial_.Reserve(count); }
    // The first name of the table counts as absent (the names file's lowest-numbered name is
    // shorter than two characters).
    void SetFirstNameAbsent(bool absent) { firstAbsent_ = absent; }
    // A negative serial or 65535 is absent; a serial not in the table is the internal error
    // "Program error: cannot find name sno %d".
    GenResult Find(int32_t serial, NamePosition* out) const;
    // The same without the message: false when the serial is not in the table.
    bool Lookup(int32_t serial, NamePosition* out) const {
        if (serial < 0 || serial == 65535) {
            *out = NamePosition::Absent();
            return true;
        }
        const std::pair<uint32_t, uint32_t>* found = bySerial_.Find(serial);
        if (!found) return false;
        *out = (firstAbsent_ && found->first == 0) ? NamePosition::Absent() : NamePosition::At(found->second);
        return true;
    }
    // The error of a serial Lookup does not find.
    static GenResult MissingName(int32_t serial);
    uint32_t Count() const { return count_; }

private:
    SerialIndex<std::pair<uint32_t, uint32_t>> bySerial_;  // position, bit
    uint32_t count_ = 0;
    bool firstAbsent_ = false;
};
