// The image header, title page and fixed-area blocks: the writer that fills them from the
// layout, and the readers that take them back (listings, Create ISAM, image information); what is
// settled when the image is finished: the end-of-file cut, the size checks and the packet count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "gen/image/GenResult.h"
#include "gen/image/ImageParams.h"

class Image;
class ImageLayout;

struct ImageDate {
    int month = 1;  // 1-12
    int day = 1;    // 1-31
    int year = 2000;
};

// Today's local date.
ImageDate TodayLocal();

// (year mod 100) * 100 + month, e.g. 2601 for January 2026.
uint32_t ImageCycle(const ImageDate& date);

// The header line of a TCC.DAT file: V0 the body length, V1-V7 the offsets of its sub-areas,
// counted from the body's first byte.
struct TccSectionHeader {
    uint32_t v[8] = {};
};

// The header line of an SUA.DAT file in line order: C0 O0 C1 O1 C2 O2 C3 O3 S E L (counts C,
// offsets O, the section start S, the end of the raw part E and the body length L).
struct SuaSectionHeader {
    uint32_t v[11] = {};
    enum { C0, O0, C1, O1, C2, O2, C3, O3, S, E, L };
};

struct HeaderInput {
    std::string title;
    ImageDate date;
    const TccSectionHeader* tcc = nullptr;  // null: the image has no FSS/TCC section
    const SuaSectionHeader* sua = nullptr;  // null: the image has no SUA section
};

// Where the appended sections go (kAbsent24 when absent).
struct AppendedPositions {
    uint32_t tcc = kAbsent24;
    uint32_t sua = kAbsent24;
};

// Places the appended sections behind the VOR area (FSS/TCC first) and sets the layout's
// appended length; their positions (absent for a null header).
AppendedPositions PlaceAppendedSections(ImageLayout& layout, const TccSectionHeader* tcc, const SuaSectionHeader* sua);
// Writes the pointer and name-index blocks of the four sections and, for the sections present,
// the FSS/TCC and SUA blocks of the sections placed at `placed`.
GenResult WriteSectionBlocks(Image& image, const TccSectionHeader* tcc, const SuaSectionHeader* sua,
                             const AppendedPositions& placed);

// Writes the header (sumcheck bytes 0, cycle, dates, part number, packet count 0, pointers),
// the blank title page with the title, the data start block, the airport block, the pointer and
// name-index blocks of the four sections and the FSS/TCC and SUA blocks. The appended sections
// are placed at the image end, which grows by their lengths (layout.appendedLength). A table
// start or count that does not fit its field is an error naming the limit.
GenResult WriteImageHeader(Image& image, const HeaderInput& input, AppendedPositions* positions = nullptr);

// A section's pointer block (13 bytes: grid cells, grid index, records) and, for a section with
// names, its name-index block (10 bytes: city and facility indexes). A start or count that does
// not fit its field is an error naming the section.
struct SectionDescriptor;
GenResult EncodeSectionBlocks(const SectionDescriptor& s, uint8_t* pointerBlock, uint8_t* nameBlock);

// The 8-byte FSS/TCC block A and the 26-byte block B of a section placed at image position P.
GenResult EncodeTccBlocks(const ImageParams& params, const TccSectionHeader& tcc, uint32_t position,
                          uint8_t blockA[8], uint8_t blockB[26]);
// The 23-byte SUA block of a section placed at image position P.
GenResult EncodeSuaBlock(const SuaSectionHeader& sua, uint32_t position, uint8_t block[23]);

// What a reader takes from the header.
struct ImageHeader {
    std::vector<uint8_t> sumcheck;  // the sumcheck field
    uint32_t cycle = 0;
    ImageDate validFrom, validTo, created;
    std::string partNumberText;     // 32 characters
    int partNumber = -1;            // from the "006-Dnnnn-XX" tail, -1 when not valid
    uint32_t packetCount = 0;
    uint32_t pointers[kPointerBlockLength / 3] = {};  // the u24 pointers, HeaderPointer / 3
    std::string title;              // the title page from the title offset, trailing blanks cut

    uint32_t Pointer(HeaderPointer which) const { return pointers[which / 3]; }
};

// Reads the header of an image of the family; a file shorter than the fixed area is an error.
GenResult ReadImageHeader(const Image& image, ImageHeader* header);

// Fills the layout from an image: country count and table, names start, approach ID count and
// start, rwy/com/appr start, and per section the info start, record count and the starts and
// counts of its blocks. Pointers that lie outside the file are an error naming the pointer.
GenResult ReadImageLayout(const Image& image, ImageLayout* layout);

// End-of-file cut and size checks of a finished image.

// The cut of the 495/496, GPS III Pilot and 195 families: the image end rounded down to the
// family's cut unit, plus one unit, when that lies below the pre-fill size; otherwise the file
// keeps its length. An end that is itself a multiple of the unit is still followed by a unit.
uint64_t CutBehindImageEnd(const ImageParams& params, uint32_t imageEnd, uint64_t fileLength);

// Outcome of the size checks made before the sumcheck.
struct ImageSizeCheck {
    bool sumcheck = true;               // false: the image must not be used and gets no sumcheck
    std::vector<std::string> messages;  // texts for message boxes, in order
};

// Names table length and image end against the family's limits, and (for a family with a
// record warning) the record counts of the four sections.
ImageSizeCheck CheckImageSize(const ImageParams& params, uint32_t namesLength, uint32_t imageEnd,
                              const uint32_t recordCounts[kSectionCount]);

// Packet count of an image: the 128-byte blocks up to the image end that hold data.

constexpr uint32_t kPacketBlock = 128;

// The value stored by the 495/496 family: packets of 256 bytes, so ceil(blocks / 2).
uint32_t PacketCountHalved(uint32_t usedBlocks);
// The value stored by the GPS III Pilot and the 195 family: the block count itself.
uint32_t PacketCountBlocks(uint32_t usedBlocks);

// Counts the blocks from offset 0 while the bytes read are below the image end (the block that
// holds the last image byte is read whole); a block counts when one of its bytes is not 0xFF.
// Returns -1 when the image cannot be read.
long CountUsedBlocks(const Image& image, uint32_t imageEnd);

// Counts the blocks and stores the family's value at its packet-count offset. A value that does
// not fit the 16-bit field is an error naming the limit.
GenResult WritePacketCount(Image& image, uint32_t imageEnd, uint32_t* stored = nullptr);
