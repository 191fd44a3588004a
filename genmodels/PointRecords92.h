// The APT and VOR records of the 92/190 image (INT and NDB records are the framework's, coded
// through the family's section descriptors).
#pragma once

#include <cstdint>

#include "gen/api/ImageFile.h"
#include "gen/api/RecordCoding.h"

// Table flags of byte 5 of an APT record.
constexpr uint8_t kAptHasVlr92 = 0x80;
constexpr uint8_t kAptHasComms92 = 0x40;
constexpr uint32_t kVlrOffsetLimit92 = 1u << 18;

// 18 bytes: position, afuel bits 1-5, the table flags, elevation code, names, country, ident,
// and bytes 16-17 the VLR offset (bits 16-17 in byte 8) or, for a brief airport, the longest
// runway's summary. A VLR offset beyond 18 bits is an error naming the airport.
GenResult EncodeAptRecord92(const ImageParams& params, const AptRecordInput& in, uint8_t tableFlags, uint8_t* out);
// 14 bytes: position, vdme bits 0-2, names, country, ident, the frequency byte.
GenResult EncodeVorRecord92(const ImageParams& params, const VorRecordInput& in, uint8_t* out);

// The order of the checks of the older families' shared fields: the ident before the country index.
constexpr PointSectionCoder::Checks kChecks92 = PointSectionCoder::Checks::IdentFirst;
// The coder of the shared fields of a section of the older families, checking in that order.
// The maps are needed only to resolve database records.
PointSectionCoder PointCoder92(const ImageParams& params, int section, const SerialMap* countries = nullptr,
                               const NameMap* names = nullptr);
// The encoders above with the section's coder worked out by the caller.
GenResult EncodeAptRecord92(const PointSectionCoder& coder, const AptRecordInput& in, uint8_t tableFlags,
                            uint8_t* out);
// Puts the table flags and the VLR offset or runway summary into an APT record coded with none
// (flags 0, a summary of 0), which then reads as coded with them; false, the record unchanged,
// when an offset does not fit its 18 bits.
bool PutAptWord92(uint8_t tableFlags, uint32_t value, bool isOffset, uint8_t* out);
GenResult EncodeVorRecord92(const PointSectionCoder& coder, const VorRecordInput& in, uint8_t* out);

// The VLR offset of an APT record (bits 16-17 from byte 8).
uint32_t AptVlrOffset92(const uint8_t* record);
// Whether an APT record has a VLR entry (byte 5 bit 7), and its offset.
bool AptEntryOffset92(const uint8_t* record, uint32_t* offset);
