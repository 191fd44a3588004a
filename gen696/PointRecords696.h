// The point records of a 696 image (APT 29 bytes, INT 19, NDB 20, VOR 23): the common head
// (position, country, ident field, two name pointers) and each type's own bytes, packed from
// the database records and unpacked back into them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dblib/dfAPTS.h"
#include "dblib/dfINTS.h"
#include "dblib/dfNDBS.h"
#include "dblib/dfVORS.h"
#include "gen/api/ImageFile.h"
#include "gen/api/RecordCoding.h"

enum PointType696 { kApt696 = 0, kInt696 = 1, kNdb696 = 2, kVor696 = 3 };

// Byte offsets of a type's fields.
struct PointLayout696 {
    const char* name;
    uint32_t recordSize;
    uint32_t firstName;    // facility (INT: parent)
    uint32_t secondName;   // city (INT: name)
    uint32_t identEnd;
    uint32_t identLength;
    SectionParams Ident() const;
};
extern const PointLayout696 kPointLayouts696[4];

inline constexpr uint32_t kNoAirway696 = 0x3FFFF;
inline constexpr int32_t kGridCell696 = 23871488;

// A name pointer: the byte offset (21 bits) and the bit (7 = most significant) where the name begins.
struct NamePointer696 {
    uint32_t offset = 0;
    int bit = 7;
};

// What the common head takes besides the database record.
struct PointHead696 {
    uint32_t country = 0;     // position in the country table
    NamePointer696 first;
    NamePointer696 second;
    const Ident7* ident = nullptr;   // the record's ident as ImageIdent gives it; none: made from the record
};

// The country and name pointers of the common head put into a record (its country bits zero
// before): a record packed with a blank head takes them later.
void SetPointHead696(PointType696 type, const PointHead696& h, uint8_t* rec);
// Position of the common head; the angles keep longitude bits 31-7 and latitude bits 30-7.
void PackPosition696(uint8_t* rec, int32_t lat, int32_t lon);
void UnpackPosition696(const uint8_t* rec, int32_t* lat, int32_t* lon);
uint32_t RecordCountry696(const uint8_t* rec);
NamePointer696 RecordNamePointer696(const uint8_t* rec, uint32_t at);
// Grid cell of an index: the coordinate / cell truncated toward zero, one less when negative
// (within -90..89 for every angle).
inline int32_t IndexCell696(int32_t angle) {
    const int32_t cell = angle / kGridCell696;
    return angle < 0 ? cell - 1 : cell;
}

// The record bytes of a type (the buffer zeroed first, `size` of the type). An ident that
// cannot be coded or a field that does not fit is an error naming the record.
GenResult PackApt696(const AptRecord& a, const PointHead696& h, uint32_t info, bool hasBlock, uint8_t* rec);
GenResult PackInt696(const IntRecord& i, const PointHead696& h, uint8_t* rec);
// An airport's information value and block flag put into its record (packed with none before).
void SetAptInfo696(uint32_t info, bool hasBlock, uint8_t* rec);
GenResult PackNdb696(const NdbRecord& b, const PointHead696& h, uint8_t* rec);
GenResult PackVor696(const VorRecord& v, const PointHead696& h, uint8_t* rec);
// The class code of a VOR whose word B is negative, from `vdme`.
uint8_t VorClassCode696(int32_t vdme);
// A VOR's `vdme` made from its kind and range in `vtr` and its brief mark; bits 16-23 of `old` stay.
int32_t VorDme696(int32_t old, int32_t vtr, bool brief);

// The airway index reference of a point record (18 bits) and its rewrite.
uint32_t AirwayReference696(PointType696 type, const uint8_t* rec);
void SetAirwayReference696(PointType696 type, uint8_t* rec, uint32_t reference);

// The ident of record `recno` from the type's X1 table (164 u24 entries) and its ident field,
// digits as the database stores them ('p'-'y'), trailing blanks cut.
std::string UnpackIdent696(const PointLayout696& layout, const uint8_t* x1, uint32_t recno, const uint8_t* rec);
// The same with the record's X1 bucket: the last entry of the table below 0x3FFFF whose first
// record is at or below it (0 when none is).
std::string UnpackIdent696(const PointLayout696& layout, uint32_t bucket, const uint8_t* rec);
uint32_t IdentBucket696(const uint8_t* x1, uint32_t recno);
// The buckets of records 0 to count - 1 in one pass over the table.
std::vector<uint8_t> IdentBuckets696(const uint8_t* x1, uint32_t count);

// The type's own fields back into the database record (names and common fields by the caller):
// the bits the packers store, never those of the country or the airway reference that share
// their bytes, and what the record derives from them as the batch update derives it.
void UnpackApt696(const uint8_t* rec, AptRecord* a);
void UnpackInt696(const uint8_t* rec, IntRecord* i);
void UnpackNdb696(const uint8_t* rec, NdbRecord* b);
void UnpackVor696(const uint8_t* rec, VorRecord* v);
