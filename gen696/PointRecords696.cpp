/*
 * Packs and unpacks the fixed-size records of the four point types (APT, INT, NDB, VOR). Each
 * record begins with the head Head writes: zeroed bytes, the position in bytes 0-6, a 9-bit
 * country, two 24-bit name pointers at the layout's offsets, and the ident code. Each Pack
 * function then ORs its type's fields into the remaining bits, and each Unpack function reads
 * those fields back. The head is read by UnpackPosition696, RecordCountry696 and
 * RecordNamePointer696. The airway reference is packed as kNoAirway696 and has its own accessors.
 * An ident's first character comes from its X1 bucket, not from the record.
 */
#include "gen696/PointRecords696.h"

#include <algorithm>
#include <cstring>

#include "common/CLocale.h"
#include "gen/api/RecordCoding.h"

// Rows are indexed by PointType696, as Head and kIdentPlaces look them up by type.
const PointLayout696 kPointLayouts696[4] = {
    {"APT", 29, 12, 16, 9, 4},
    {"INT", 19, 16, 13, 10, 5},
    {"NDB", 20, 12, 15, 9, 4},
    {"VOR", 23, 10, 14, 9, 4},
};

SectionParams PointLayout696::Ident() const {
    SectionParams p{};
    p.name = name;
    p.recordSize = recordSize;
    p.identLastByte = identEnd;
    p.identLength = identLength;
    return p;
}

namespace {

// Where each type's records hold the ident code.
const IdentCodePlace kIdentPlaces[4] = {IdentCodePlace(kPointLayouts696[kApt696].Ident()),
                                        IdentCodePlace(kPointLayouts696[kInt696].Ident()),
                                        IdentCodePlace(kPointLayouts696[kNdb696].Ident()),
                                        IdentCodePlace(kPointLayouts696[kVor696].Ident())};

void Put16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
uint32_t Get16(const uint8_t* p) { return p[0] | (p[1] << 8); }

// Writes 24 bits little-endian: the offset in bits 0-20 and bit (0-7) in bits 21-23. Offset
// 0x12345 with bit 5 gives 0xA12345, which RecordNamePointer696 splits back.
void PutPointer(uint8_t* rec, uint32_t at, const NamePointer696& p) {
    const uint32_t v = (p.offset & 0x1FFFFF) | static_cast<uint32_t>(p.bit & 7) << 21;
    rec[at] = static_cast<uint8_t>(v);
    rec[at + 1] = static_cast<uint8_t>(v >> 8);
    rec[at + 2] = static_cast<uint8_t>(v >> 16);
}

GenResult Head(PointType696 type, const char* ident, int32_t lat, int32_t lon, const PointHead696& h, uint8_t* rec) {
    const PointLayout696& l = kPointLayouts696[type];
    // Zeroing comes first because every later step ORs into bytes or keeps bits it does not set.
    std::memset(rec, 0, l.recordSize);
    PackPosition696(rec, lat, lon);
    SetPointHead696(type, h, rec);
    // An ident given in the head takes precedence over the record's stored text.
    const Ident7 coded = h.ident ? *h.ident : Ident7::Stored(ident);
    if (char bad = 0; !PackIdentCodeAt(kIdentPlaces[type], coded, rec, &bad)) return UncodableIdentError(l.Ident(), coded, bad);
    return GenResult::Ok();
}

}  // namespace

void SetPointHead696(PointType696 type, const PointHead696& h, uint8_t* rec) {
    const PointLayout696& l = kPointLayouts696[type];
    // Country bits 0-6 go to bits 1-7 of byte 6, where bit 0 holds longitude bit 15, and bits 7-8
    // go to bits 0-1 of byte 7. Example: 300 sets 0x58 in byte 6 and 2 in byte 7, and
    // RecordCountry696 reads 0x2C | 256 = 300.
    rec[6] |= static_cast<uint8_t>((h.country & 0x7F) << 1);
    rec[7] |= static_cast<uint8_t>((h.country >> 7) & 3);
    PutPointer(rec, l.firstName, h.first);
    PutPointer(rec, l.secondName, h.second);
}

void PackPosition696(uint8_t* rec, int32_t lat, int32_t lon) {
    // Longitude bits 16-31 go to bytes 0-1, bit 15 to byte 6 bit 0 and bits 7-14 to byte 5.
    // Latitude bits 15-30 go to bytes 2-3 and bits 7-14 to byte 4, so its bit 31 is not stored.
    // Bits 0-6 of both are dropped.
    const uint32_t x = static_cast<uint32_t>(lon);
    const uint32_t y = static_cast<uint32_t>(lat);
    Put16(rec, x >> 16);
    Put16(rec + 2, (y >> 15) & 0xFFFF);
    rec[4] = static_cast<uint8_t>(y >> 7);
    rec[5] = static_cast<uint8_t>(x >> 7);
    rec[6] = static_cast<uint8_t>((rec[6] & 0xFE) | ((x >> 15) & 1));
}

void UnpackPosition696(const uint8_t* rec, int32_t* lat, int32_t* lon) {
    *lon = static_cast<int32_t>(Get16(rec) << 16 | (rec[6] & 1u) << 15 | static_cast<uint32_t>(rec[5]) << 7);
    uint32_t y = Get16(rec + 2) << 8 | rec[4];
    // Latitude is stored as 24 bits (its bits 7-30) and sign-extended from bit 30. Example: -1000
    // was stored as 0xFFFF and 0xF8, giving 0xFFFFF8, then 0xFFFFFFF8 << 7 = -1024.
    if (y & 0x800000) y |= 0xFF000000u;
    *lat = static_cast<int32_t>(y << 7);
}

uint32_t RecordCountry696(const uint8_t* rec) { return (rec[6] >> 1) | (rec[7] & 3u) << 7; }

NamePointer696 RecordNamePointer696(const uint8_t* rec, uint32_t at) {
    const uint32_t v = rec[at] | rec[at + 1] << 8 | rec[at + 2] << 16;
    return {v & 0x1FFFFF, static_cast<int>(v >> 21)};
}

GenResult PackApt696(const AptRecord& a, const PointHead696& h, uint32_t info, bool hasBlock, uint8_t* rec) {
    if (GenResult r = Head(kApt696, a.aident, a.alat, a.along, h, rec); !r) return r;
    // An a212025 of -1 packs both words as 0 and the UTC field as 31; unpacking never gives -1
    // back.
    const bool older = a.a212025 == -1;
    const uint32_t wordA = older ? 0 : static_cast<uint32_t>(a.a212025);
    const uint32_t wordB = older ? 0 : static_cast<uint32_t>(a.a221507);
    const uint32_t utc = older ? 31 : static_cast<uint32_t>(a.autc);
    const uint32_t fuel = static_cast<uint32_t>(a.afuel);
    // Fuel bits 0x40, 0x80 and 0x100 become codes 2, 3 and 4 in bits 2-4 of byte 7, tested in that
    // order so the lowest of them wins; none of them gives 1.
    const uint32_t code = (fuel & 0x40) ? 2 : (fuel & 0x80) ? 3 : (fuel & 0x100) ? 4 : 1;
    rec[7] |= static_cast<uint8_t>(code << 2 | (wordB & 0xE0));
    // Offset by 5000 and clamped into 15 bits: a height of -6000 packs as 0 and unpacks as -5000.
    int32_t height = a.aheight + 5000;
    if (height < 0) height = 0;
    if (height > 0x7FFF) height = 0x7FFF;
    Put16(rec + 10, static_cast<uint32_t>(height));
    // Must follow the height, whose Put16 overwrites byte 11, where this sets the block flag in
    // bit 7.
    SetAptInfo696(info, hasBlock, rec);
    // Byte 15 holds UTC in bits 0-5 and wordB bits 14-15 in bits 6-7. wordA bits 0-7 go to byte 25
    // and bits 8-23 to bytes 20-21.
    rec[15] = static_cast<uint8_t>((utc & 0x3F) | ((wordB >> 8) & 0xC0));
    rec[20] = static_cast<uint8_t>(wordA >> 8);
    rec[21] = static_cast<uint8_t>(wordA >> 16);
    // Byte 22 holds wordB bits 19-23 in bits 3-7 and fuel bits 5, 2 and 4 in bits 2, 1 and 0.
    rec[22] = static_cast<uint8_t>(((wordB >> 16) & 0xF8) | ((fuel >> 5) & 1) << 2 | ((fuel >> 2) & 1) << 1 |
                                   ((fuel >> 4) & 1));
    rec[25] = static_cast<uint8_t>(wordA);
    Put16(rec + 26, 0xFFFF);
    rec[28] = 3;
    return GenResult::Ok();
}

void SetAptInfo696(uint32_t info, bool hasBlock, uint8_t* rec) {
    if (hasBlock) rec[11] |= 0x80;
    // Info bits 16-22 go to bits 1-7 of byte 19 and bits 0-15 to bytes 23-24.
    rec[19] = static_cast<uint8_t>(((info >> 16) & 0x7F) << 1);
    Put16(rec + 23, info & 0xFFFF);
}

GenResult PackInt696(const IntRecord& i, const PointHead696& h, uint8_t* rec) {
    if (GenResult r = Head(kInt696, i.iident, i.ilat, i.ilong, h, rec); !r) return r;
    // A flag value of 0 or below writes nothing. Otherwise flag bits 4-7 go to byte 7 and bits 8-9
    // to byte 8, leaving byte 7 bits 2-3 for the airway reference set next.
    if (i.iflags > 0) {
        rec[7] |= static_cast<uint8_t>(i.iflags & 0xF0);
        rec[8] |= static_cast<uint8_t>((i.iflags >> 8) & 3);
    }
    SetAirwayReference696(kInt696, rec, kNoAirway696);
    return GenResult::Ok();
}

GenResult PackNdb696(const NdbRecord& b, const PointHead696& h, uint8_t* rec) {
    if (GenResult r = Head(kNdb696, b.bident, b.blat, b.blong, h, rec); !r) return r;
    if (b.bfreq < 0 || b.bfreq > 0x7FFF) {
        return GenResult::Data(StringFormatC("NDB %.8s: frequency %d does not fit its 15 bits", b.bident, b.bfreq));
    }
    // bcompat bit 2 goes to byte 7 bit 5 and bit 0 to bit 15 of the frequency word. Flag bits 4, 6
    // and 7 go to byte 7 unless bflags is -1.
    rec[7] |= static_cast<uint8_t>((b.bcompat & 4) << 3);
    if (b.bflags != -1) rec[7] |= static_cast<uint8_t>(b.bflags & 0xD0);
    Put16(rec + 10, static_cast<uint32_t>(b.bfreq) | ((b.bcompat & 1) ? 0x8000u : 0));
    SetAirwayReference696(kNdb696, rec, kNoAirway696);
    return GenResult::Ok();
}

// Bits 5-7 hold the kind: 1 when neither vdme bit 2 nor bit 15 is set; 2 or 4 with bit 2; 3 or 5
// with only bit 15; the lower of each pair when bit 13 is set. Bits 3-4 take vdme bits 8-9 and bit
// 2 takes bit 14. Example: 0x2104 gives 2 x 32 + 1 x 8 = 72.
uint8_t VorClassCode696(int32_t vdme) {
    const uint32_t d = static_cast<uint32_t>(vdme);
    const bool dme = d & 0x4;
    const bool b13 = d & 0x2000;
    const bool b15 = d & 0x8000;
    uint32_t kind = 1;
    if (dme) {
        kind = b13 ? 2 : 4;
    } else if (b15) {
        kind = b13 ? 3 : 5;
    }
    return static_cast<uint8_t>(kind * 32 + ((d >> 8) & 3) * 8 + ((d & 0x4000) ? 4 : 0));
}

GenResult PackVor696(const VorRecord& v, const PointHead696& h, uint8_t* rec) {
    if (GenResult r = Head(kVor696, v.vident, v.vlat, v.vlong, h, rec); !r) return r;
    const int32_t freq = (v.vfreq - 10800) / 5;
    if (freq < 0 || freq > 255) {
        return GenResult::Data(StringFormatC("VOR %.8s: frequency %d.%02d outside 108.00-120.75", v.vident,
                                             v.vfreq / 100, v.vfreq % 100));
    }
    const int32_t wordB = v.v221817;
    // Both choices leave byte 7 bits 0-1 clear for the country: vtr is masked with 0xFC, and every
    // class code is a multiple of 4.
    rec[7] |= static_cast<uint8_t>(wordB >= 0 ? (v.vtr & 0xFC) : VorClassCode696(v.vdme));
    rec[13] = static_cast<uint8_t>(freq);
    // With wordB given, its bits 0-15 go to bytes 17-18 and bits 18-23 to byte 22 bits 2-7; vdme
    // bit 0 is then ORed into byte 22 bit 3.
    if (wordB >= 0) {
        Put16(rec + 17, static_cast<uint32_t>(wordB) & 0xFFFF);
        rec[19] = static_cast<uint8_t>(v.vmag);
        rec[22] = static_cast<uint8_t>((wordB >> 16) & 0xFC);
    }
    rec[22] |= static_cast<uint8_t>((v.vdme & 1) << 3);
    SetAirwayReference696(kVor696, rec, kNoAirway696);
    return GenResult::Ok();
}

uint32_t AirwayReference696(PointType696 type, const uint8_t* rec) {
    switch (type) {
    // References have 18 bits: a 16-bit word plus two high bits, in byte 7 bits 2-3 for INT and
    // NDB and in byte 22 bits 0-1 for VOR. An APT record has none and reads as kNoAirway696.
    case kInt696: return Get16(rec + 11) | ((rec[7] >> 2) & 3u) << 16;
    case kNdb696: return Get16(rec + 18) | ((rec[7] >> 2) & 3u) << 16;
    case kVor696: return Get16(rec + 20) | (rec[22] & 3u) << 16;
    default: return kNoAirway696;
    }
}

void SetAirwayReference696(PointType696 type, uint8_t* rec, uint32_t ref) {
    const uint8_t high = static_cast<uint8_t>((ref >> 16) & 3);
    switch (type) {
    // Only bits 0-17 of ref are kept; the other bits of byte 7 or 22 are preserved.
    case kInt696: Put16(rec + 11, ref & 0xFFFF); rec[7] = static_cast<uint8_t>((rec[7] & ~0x0C) | high << 2); break;
    case kNdb696: Put16(rec + 18, ref & 0xFFFF); rec[7] = static_cast<uint8_t>((rec[7] & ~0x0C) | high << 2); break;
    case kVor696: Put16(rec + 20, ref & 0xFFFF); rec[22] = static_cast<uint8_t>((rec[22] & ~0x03) | high); break;
    default: break;
    }
}

namespace {

constexpr uint32_t kX1Entries = 164;
constexpr uint32_t kNoX1Record = 0x3FFFF;

// Entry e of X1 is a 24-bit little-endian record number.
uint32_t X1Entry(const uint8_t* x1, uint32_t e) { return x1[3 * e] | x1[3 * e + 1] << 8 | x1[3 * e + 2] << 16; }

}  // namespace

// The bucket is the highest entry whose start is at or before recno, skipping 0x3FFFF entries; it
// is 0 when none applies. Each call scans all 164 entries.
uint32_t IdentBucket696(const uint8_t* x1, uint32_t recno) {
    uint32_t bucket = 0;
    for (uint32_t e = 0; e < kX1Entries; ++e) {
        const uint32_t v = X1Entry(x1, e);
        if (v < kNoX1Record && v <= recno) bucket = e;
    }
    return bucket;
}

// Gives the same buckets as IdentBucket696 for records 0 to count - 1, in one pass over the
// entries and one over the records. Example: entry 0 starting at 0 and entry 5 at 3 give buckets
// 0, 0, 0, 5, 5, and so on.
std::vector<uint8_t> IdentBuckets696(const uint8_t* x1, uint32_t count) {
    // The highest entry that starts at each record, then the highest so far.
    std::vector<int> startsHere(count, 0);
    for (uint32_t e = 0; e < kX1Entries; ++e) {
        const uint32_t v = X1Entry(x1, e);
        if (v < kNoX1Record && v < count) startsHere[v] = std::max(startsHere[v], static_cast<int>(e));
    }
    std::vector<uint8_t> buckets(count);
    int bucket = 0;
    for (uint32_t r = 0; r < count; ++r) {
        bucket = std::max(bucket, startsHere[r]);
        buckets[r] = static_cast<uint8_t>(bucket);
    }
    return buckets;
}

std::string UnpackIdent696(const PointLayout696& l, uint32_t bucket, const uint8_t* rec) {
    // Four buckets share each first character. bucket / 4 + 1 is 1-26 for A-Z and 32-41 for digits
    // 0-9; any other code gives a space. Example: bucket 131 gives code 33, '1'.
    const uint32_t code = bucket / 4 + 1;
    std::string text;
    text += code <= 26 ? static_cast<char>('A' + code - 1) : code >= 32 && code <= 41 ? static_cast<char>('0' + code - 32) : ' ';
    // The rest of the ident comes from the record, read with the bucket.
    text += UnpackIdentTail(l.Ident(), rec, bucket);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    // Every digit, first or later, is then shown as a lower-case letter from 'p' ('0') to 'y'
    // ('9'), so bucket 131's '1' becomes 'q'.
    for (char& ch : text) {
        if (ch >= '0' && ch <= '9') ch = static_cast<char>(ch - '0' + 'p');
    }
    return text;
}

std::string UnpackIdent696(const PointLayout696& l, const uint8_t* x1, uint32_t recno, const uint8_t* rec) {
    return UnpackIdent696(l, IdentBucket696(x1, recno), rec);
}

void UnpackApt696(const uint8_t* rec, AptRecord* a) {
    // Reverses the packed height: 15 bits less 5000, with the block flag in byte 11 bit 7 masked
    // off.
    a->aheight = static_cast<int32_t>((rec[11] & 0x7F) << 8 | rec[10]) - 5000;
    // Bit 0 (the airport's runways not yet given) stays clear: its runways come with it, an
    // airport without an information block given the one its record holds.
    int32_t fuel = ((rec[22] >> 1) & 1) << 2 | (rec[22] & 1) << 4 | ((rec[22] >> 2) & 1) << 5;
    // Codes other than 2-4 add no fuel bit.
    const uint32_t code = (rec[7] >> 2) & 7;
    if (code == 2) fuel |= 0x40;
    if (code == 3) fuel |= 0x80;
    if (code == 4) fuel |= 0x100;
    a->afuel = fuel;
    a->autc = rec[15] & 0x3F;
    // Reads the words back only in the bits PackApt696 stored: wordA bits 0-23, and wordB bits
    // 5-7, 14-15 and 19-23 (mask 0xF8C0E0).
    a->a212025 = rec[21] << 16 | rec[20] << 8 | rec[25];
    a->a221507 = static_cast<int32_t>((rec[22] << 16 | rec[15] << 8 | rec[7]) & 0xF8C0E0);
}

void UnpackInt696(const uint8_t* rec, IntRecord* i) {
    // The record has no place for icompat, so it reads as 0.
    i->iflags = (rec[7] & 0xF0) + (rec[8] & 3) * 256;
    i->icompat = 0;
}

void UnpackNdb696(const uint8_t* rec, NdbRecord* b) {
    b->bfreq = (rec[11] & 0x7F) << 8 | rec[10];
    // After the shift by 3, byte 11 bit 7 (frequency bit 15) lands in bit 0 and byte 7 bit 5 in
    // bit 2; byte 11 bits 4-6 shift out. bflags never reads back as -1.
    b->bcompat = ((rec[11] >> 4) | (rec[7] & 0x20)) >> 3;
    b->bflags = rec[7] & 0xD0;
}

// Reverses VorClassCode696 on a class byte. The kind adds 32 for 2 or 6, 160 for 3 and 128 for 5
// to the second byte, setting vdme bits 13 and 15. Bits 3-4 return as bits 8-9 and bit 2 as bit
// 14, and old keeps only bits 16-23. Example: class 72 gives 33 << 8 | 4 = 0x2104, the value that
// produced it.
int32_t VorDme696(int32_t old, int32_t vtr, bool brief) {
    const int kind = (vtr >> 5) & 7;
    const bool dme = kind == 2 || kind == 4 || kind == 6;
    int32_t second = (vtr >> 3) & 3;
    if (kind == 2 || kind == 6) second += 32;
    if (kind == 3) second += 160;
    if (kind == 5) second += 128;
    if (vtr & 4) second += 64;
    return (old & 0xFF0000) | second << 8 | (dme ? 4 : 0) | (brief ? 1 : 0);
}

void UnpackVor696(const uint8_t* rec, VorRecord* v) {
    // Gives 10800 + 5 x step, so a VOR frequency returns in 0.05 MHz steps.
    v->vfreq = (rec[13] + 2160) * 5;
    v->vtr = rec[7] & 0xFC;
    v->vmag = rec[19];
    // Byte 22: bits 0-1 the airway reference, bit 3 the brief mark.
    v->v221817 = (rec[22] & 0xF4) << 16 | rec[18] << 8 | rec[17];
    // vdme is rebuilt from the class byte. v221817 always reads back non-negative, so repacking
    // takes the vtr branch.
    v->vdme = VorDme696(0, v->vtr, (rec[22] & 8) != 0);
}
