/*
 * Puts and gets record name pointers through places worked out from the image and section
 * parameters, and builds the error for an offset that does not fit. It also fills and searches the
 * map from serials to table positions.
 */
#include "gen/image/NamePointer.h"

#include "common/Bits.h"
#include "common/CLocale.h"
#include "gen/image/IdentCoder.h"

// The city pointer's low bytes sit two bytes behind the facility's; highBits is what the pointer
// width leaves above 16 bits, so a 20-bit width gives 4.
NamePointerPlaces::NamePointerPlaces(const ImageParams& params, const SectionParams& s)
    : facility{s.facilityLowByte, s.facilityHighBit, s.facilityStartBit},
      city{s.facilityLowByte + 2, s.cityHighBit, s.cityStartBit},
      highBits(params.nameOffsetBits - 16),
      absent(params.NameOffsetAbsent()),
      absentStart(s.absentStartValue) {}

// The limit shown is one below the absent value, which is the largest offset a name may have.
GenResult NamePointerError(const ImageParams& params, const SectionParams& section, NameField field,
                           const NamePosition& name, std::string_view ident) {
    const uint32_t absent = params.NameOffsetAbsent();
    return GenResult::Data(StringFormatC("%s \"%s\": %s name at names-table offset %lx does not fit the "
                                         "%u-bit name pointer (limit %lx)",
                                         section.name, TrimmedIdent(ident).c_str(),
                                         field == NameField::Facility ? "facility" : "city",
                                         static_cast<unsigned long>(name.Offset()), params.nameOffsetBits,
                                         static_cast<unsigned long>(absent - 1)));
}

GenResult PutNamePointer(const ImageParams& params, const SectionParams& section, NameField field,
                         const NamePosition& name, uint8_t* record, std::string_view ident) {
    // The places are worked out anew on each call.
    if (!PutNamePointerAt(NamePointerPlaces(params, section), field, name, record)) {
        return NamePointerError(params, section, field, name, ident);
    }
    return GenResult::Ok();
}

NamePosition GetNamePointer(const ImageParams& params, const SectionParams& section, NameField field,
                            const uint8_t* record) {
    return GetNamePointerAt(NamePointerPlaces(params, section), field, record);
}

// Each name gets the next position, so the first one added is position 0, which SetFirstNameAbsent
// can make absent; the name's bit is kept alongside its position.
void NameMap::Add(int32_t serial, uint32_t bit) { bySerial_.Insert(serial, std::make_pair(count_++, bit)); }

GenResult NameMap::MissingName(int32_t serial) {
    return GenResult::Internal(StringFormatC("Program error: cannot find name sno %d", serial));
}

GenResult NameMap::Find(int32_t serial, NamePosition* out) const {
    return Lookup(serial, out) ? GenResult::Ok() : MissingName(serial);
}
