// Database records rebuilt from the records of an image: every field that Create Image took
// from the database goes back where it came from; fields the image does not hold get fixed
// values (no time zone, no intersection name or parent, no magnetic variation). The airports'
// rwy/com/appr entries read back for them: the inverse of BuildAirportDetail, giving the runways,
// frequencies (with their restriction bytes) and approaches that rebuild the same entry.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gen/image/AirportDetail.h"
#include "gen/image/GenResult.h"
#include "gen/image/ImageParams.h"
#include "gen/image/NamePointer.h"
#include "gen/shell/CGenDBOpen.h"

class IsamImageSource;

// A name number that no name has: pointers that do not start a name.
constexpr int32_t kCorruptNameNumber = 65535;

// The text a name of the image is stored with: trailing blanks cut, except that name 0 of a
// single blank stays a blank; at most 31 characters.
std::string IsamNameText(const std::string& decoded, uint32_t number);

// Name pointers of the image's records to names-file numbers. Names are numbered in table
// order; a name whose stored text repeats an earlier one's is stored once, and pointers to it
// give the earlier one's number.
class IsamNameResolver {
public:
    using Report = std::function<void(const std::string& line)>;

    IsamNameResolver(const IsamImageSource& source, Report report);

    // -1 for an absent pointer; kCorruptNameNumber (with the listing line "******Corrupt name
    // pointer in image file: name %x(%x) not present") for one that starts no name.
    int32_t Number(const NamePosition& pointer) const;
    // The number name i is stored under: i itself, or the first name with the same text.
    int32_t StoredNumber(uint32_t i) const { return stored_[i]; }
    const std::string& Text(uint32_t i) const { return texts_[i]; }
    uint32_t Count() const { return static_cast<uint32_t>(texts_.size()); }

private:
    const IsamImageSource* source_;
    Report report_;
    std::vector<std::string> texts_;
    std::vector<int32_t> stored_;
};

// The database records of record n of each section. Countries are the record's country byte
// through `countryNumber` (the country each table entry is stored under).
AptRecord IsamAptRecord(const IsamImageSource& source, uint32_t n, const IsamNameResolver& names,
                     const std::vector<int32_t>& countryNumber);
IntRecord IsamIntRecord(const IsamImageSource& source, uint32_t n, const std::vector<int32_t>& countryNumber);
NdbRecord IsamNdbRecord(const IsamImageSource& source, uint32_t n, const IsamNameResolver& names,
                     const std::vector<int32_t>& countryNumber);
VorRecord IsamVorRecord(const IsamImageSource& source, uint32_t n, const IsamNameResolver& names,
                     const std::vector<int32_t>& countryNumber);

// An airport's flag word from its record and, when it has one, its rwy/com/appr entry's flags.
int32_t IsamAirportFlags(const uint8_t* record, bool hasEntry, uint8_t entryFlags);

// The stored form of an ident: digits as the letters p-y, at most 7 characters.
void IsamIdent(char (&field)[8], const std::string& ident);

// The rwy/com/appr entry of an airport read back: the inverse of BuildAirportDetail, giving the
// runways, frequencies (with their restriction bytes) and approaches that rebuild the same
// entry. Every list, table and reference is checked against the entry's length and the image.

// What the references of an entry may point at.
struct DetailLimits {
    uint32_t approachIds = 0;                 // entries of the approach ID table
    uint32_t sectionRecords[kSectionCount] = {};  // records of the INT, NDB and VOR sections
};

struct DecodedAirportDetail {
    uint8_t flags = 0;                         // the entry's first byte (bits 5-7: flag word bits 5-7)
    std::vector<DetailRunway> runways;
    std::vector<DetailFrequency> frequencies;  // restriction: its length byte, then its bytes
    std::vector<DetailApproach> approaches;    // in list order; slot kinds carry their slot number
    uint32_t approachData = 0;                 // where the local waypoint tables and the approach list
                                               // begin (0 when the lists before could not be read)
};

// Decodes the entry of `length` bytes of an airport at (lat, lon) (its position as the image
// holds it). A list that runs past the entry, more than 80 runways or frequencies, a
// restriction that does not fit, a reference outside its table and bytes left over are errors
// that say what is wrong; the runways and frequencies read before an error stay in `out`.
GenResult DecodeAirportDetail(const ImageParams& params, const uint8_t* entry, uint32_t length,
                              const DetailLimits& limits, int32_t lat, int32_t lon, DecodedAirportDetail* out);

// Reads the frequency items of an entry from *at up to the first without its more-follows bit;
// *at moves behind them. Items that run past the entry, or more than 80, are errors.
GenResult ReadFrequencyItems(const uint8_t* entry, uint32_t length, uint32_t* at,
                             std::vector<DetailFrequency>* frequencies);

// The one runway of an airport without an entry, from its main-runway summary.
DetailRunway SummaryRunway(uint32_t summary);

// The length of restriction bytes (without their length byte) from their flags: the sector,
// "BELOW", "ABOVE", the remote VOR and the coded text; false when they run past `available`.
bool RestrictionLength(const uint8_t* bytes, uint32_t available, uint32_t* length);

// A local waypoint's latitude or longitude from the airport's (a multiple of 2048 units) and the
// entry's difference: airport - difference x 2048, with the low 11 bits set when the airport's
// value is not negative and the result is, so that LocalDifference gives the difference back.
int32_t LocalWaypointPosition(int32_t airport, int32_t difference);
