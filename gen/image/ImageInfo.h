// The image information that every reader of an image needs in memory: the header, the section
// map, the country table, the approach IDs, the names table with its list of name starts, the
// rwy/com/appr table and the sections' ident buckets; and the information lines that report it.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gen/image/GenResult.h"
#include "gen/image/ImageHeader.h"
#include "gen/image/ImageLayout.h"
#include "gen/image/NamePointer.h"
#include "gen/image/SectionMap.h"

class Image;

// Results of a name lookup that found no name: an unset pointer, and one that is no name start.
constexpr int32_t kNameIndexUnset = -1;
constexpr int32_t kNameIndexCorrupt = -2;

// Limit of the names in listings, terminator included.
constexpr size_t kListingNameLimit = 32;

struct ImageInfo {
    explicit ImageInfo(const ImageParams& params) : params(&params), layout(params) {}

    const ImageParams* params;
    uint64_t fileLength = 0;
    std::vector<uint8_t> headerBytes;  // the header and title page (data start bytes)
    ImageHeader header;
    ImageLayout layout;
    SectionMap map;
    std::vector<std::array<uint8_t, kCountryRecordSize>> countries;  // as stored (packed order)
    std::vector<std::string> countryTexts;  // "NAME-ID" of each country, made when loaded
    std::vector<std::string> approachIds;                            // 5 characters each
    std::vector<uint8_t> names;                                      // the names table
    std::vector<uint32_t> nameStarts;                                // bit positions, ascending
    // For each byte of the names table (and one past its end): the index of the first name that
    // starts at or after the byte's first bit, shifted left by 4, with 8 and the start's bit in
    // the byte in the low bits when that name starts inside the byte. A name start is found with
    // one look.
    std::vector<uint32_t> nameAtByte;
    std::vector<uint8_t> detail;                                     // the rwy/com/appr table
    uint16_t buckets[kSectionCount][kBucketCount] = {};

    // The text of every name as listings show it (DecodeName's), one after the other: the name
    // at nameStarts[i] is nameText[nameTextAt[i], nameTextAt[i + 1]). Made when loaded, from the
    // same pass that lists the name starts.
    std::string nameText;
    std::vector<uint32_t> nameTextAt;

    // The name-pointer lookup's last answer.
    mutable uint32_t lastPointer = 0xFFFFFFFF;
    mutable int32_t lastIndex = kNameIndexUnset;

    // "Image size (hex): %06x bytes (%x %s)" of the image end against the family's size limit.
    std::string SizeLine() const;
};

using InfoLineSink = std::function<void(const std::string&)>;

// Loads the image information of an open image. Debug lines (debugLevel not 0) and reports of
// corrupt name pointers go to `lines`; with debug bit 32 "apidgen.txt" is written in the current
// folder. A header or layout that does not fit the file is an error (nothing usable is loaded);
// so is a read of the file that failed ("Cannot read FILE: reason").
GenResult LoadImageInfo(const Image& image, uint32_t debugLevel, ImageInfo* info, const InfoLineSink& lines);

// Lists the name starts of info->names with their listed texts and the byte index of the starts.
void IndexNames(ImageInfo* info);

// "NAME-ID" of a country index (name and id without trailing blanks); "?%02x?" outside the table.
std::string FormatCountry(const ImageInfo& info, uint32_t index);

// Index of the name that starts at `bit` in the list of name starts, or -1 when no name starts
// there.
int32_t NameStartIndex(const ImageInfo& info, uint32_t bit);

// Index of a name in the list of name starts: kNameIndexUnset for an unset pointer, or
// kNameIndexCorrupt (reported to `lines` as a corrupt pointer) when it is not a name start.
int32_t NameIndexFromPointer(const ImageInfo& info, const NamePosition& name, const InfoLineSink& lines);
