/*
 * Rewrites an FSS, TCC or SUA record in place as it is copied into the image. For each name slot,
 * the names-file number is read and looked up in the names table, then replaced by that name's
 * pointer and 3-bit start value. An optional 24-bit offset field is shifted by the section's base,
 * and an optional airport serial becomes the airport's record number. The four layout constants
 * say where each record kind keeps these fields. RelocateAirspaceRecord handles the slots in order
 * and returns at the first failure, so slots handled before it stay rewritten.
 */
#include "gen/image/AirspaceRelocation.h"

#include "common/Bits.h"
#include "common/CLocale.h"
#include "gen/image/Image.h"
#include "gen/image/NamePointer.h"
#include "gen/image/SerialMap.h"

namespace {

// Start value written into the slot of an absent name, in place of the start value of a
// names-table position.
constexpr uint32_t kAbsentAirspaceStart = 7;

}  // namespace

int32_t AirspaceNameNumber(const ImageParams& params, const AirspaceNameSlot& slot, const uint8_t* record) {
    // The high bits are read from the same packed place where the relocation later writes the
    // pointer's high bits; with nameOffsetBits 20, high 0x3 and low 0x1234 give the number
    // 0x31234.
    const uint32_t high = GetBits(slot.highBit, params.nameOffsetBits - 16, record);
    const uint32_t number = GetU16(record + slot.lowByte) | high << 16;
    // Both forms of "no name" become -1, which is the value names.Find then receives.
    if (number == params.NameOffsetAbsent() || number == 0xFFFF) return -1;
    return static_cast<int32_t>(number);
}

// Field order: name, size, nameCount, two slots of {lowByte, highBit, startBit}, offsetByte,
// offsetBits, airportByte; with nameCount 1 the second slot is never read.
const AirspaceRecordLayout kFssRecord496 = {"FSS", 10, 1, {{6, 76, 67}, {0, 0, 0}}, -1, 0, -1};
const AirspaceRecordLayout kTccRecord496 = {"TCC", 19, 1, {{10, 148, 104}, {0, 0, 0}}, 14, 24, -1};
const AirspaceRecordLayout kSuaRecordA496 = {"SUA", 25, 2, {{18, 176, 40}, {20, 180, 88}}, 14, 23, 23};
const AirspaceRecordLayout kSuaRecordB496 = {"SUA", 23, 2, {{18, 176, 40}, {20, 180, 88}}, 14, 23, -1};

GenResult RelocateAirspaceRecord(const ImageParams& params, const AirspaceRecordLayout& layout, uint8_t* record,
                                 const NameMap& names, uint32_t offsetBase, const SerialMap& airports) {
    const uint32_t absent = params.NameOffsetAbsent();
    for (uint32_t i = 0; i < layout.nameCount; ++i) {
        const AirspaceNameSlot& slot = layout.names[i];
        NamePosition name;
        // A failed lookup is returned as it stands; on success name.absent decides whether the
        // absent pointer is written.
        if (GenResult r = names.Find(AirspaceNameNumber(params, slot, record), &name); !r) return r;
        // Defaults for an absent name: the all-ones pointer and start value 7.
        uint32_t offset = absent;
        uint32_t start = kAbsentAirspaceStart;
        if (!name.absent) {
            offset = name.Offset();
            start = name.StartValue();
            // An offset equal to the absent value would read back as no name, so absent - 1 is the
            // largest usable offset.
            if (offset >= absent) {
                return GenResult::Data(StringFormatC("%s record: name at names-table offset %lx does not fit the "
                                                     "%u-bit name pointer (limit %lx)",
                                                     layout.name, static_cast<unsigned long>(offset),
                                                     params.nameOffsetBits, static_cast<unsigned long>(absent - 1)));
            }
        }
        // The pointer is split across the places AirspaceNameNumber reads: the low 16 bits at
        // lowByte, the rest at highBit.
        PutU16(record + slot.lowByte, offset);
        PutBits(slot.highBit, params.nameOffsetBits - 16, record, offset >> 16);
        PutBits(slot.startBit, 3, record, start);
    }
    if (layout.offsetByte >= 0) {
        uint8_t* field = record + layout.offsetByte;
        const uint32_t mask = (1u << layout.offsetBits) - 1;
        const uint32_t word = GetU24(field);
        // Example: offsetBits 23, word 0x812345, base 0x100 gives 0x012345 + 0x100 = 0x012445,
        // stored back with bit 23 kept as 0x812445.
        const uint32_t moved = (word & mask) + offsetBase;
        if (moved > mask) {
            return GenResult::Data(StringFormatC("%s record: offset %lx does not fit its %u-bit field",
                                                 layout.name, static_cast<unsigned long>(moved), layout.offsetBits));
        }
        PutU24(field, (word & ~mask) | moved);
    }
    if (layout.airportByte >= 0) {
        // The SUA airport serial is converted with the family's suaNoAirport value.
        const auto asno = static_cast<int32_t>(GetU16(record + layout.airportByte));
        PutU16(record + layout.airportByte, SuaAirportRecordNumber(airports, asno, params.suaNoAirport));
    }
    return GenResult::Ok();
}
