/*
 * Turns image records and values into the text pieces of listings: names, country texts, idents,
 * positions, runway ends and the counts, country and name lines. A name comes from the texts built
 * at load when the image information holds one offset per name start plus an end; otherwise it is
 * decoded on demand into a stack buffer. Unset or bad name pointers are shown as fixed marker
 * texts instead.
 */
#include "gen/listing/ListingFormat.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "common/CLocale.h"
#include "common/CoordinateFormat.h"
#include "common/NameCode.h"
#include "common/RunwayDesignator.h"
#include "common/SixBitCode.h"
#include "gen/image/FieldCoding.h"
#include "gen/shell/GenSettings.h"
#include "gen/image/IdentCoder.h"

bool ListingFlags::RawCoordinates() const { return (debugLevel & kDebugRawCoordinates) != 0; }

namespace {

// The listed text of the name at nameStarts[index]: from the texts made when the image was
// loaded, or decoded into `scratch` (kNameCodeMaxBits / 3 + 2 bytes) for information without
// them.
std::string_view NameText(const ImageInfo& info, size_t index, char* scratch) {
    // Offsets 0, 5 and 12 give name 1 as the 7 characters from offset 5.
    if (info.nameTextAt.size() == info.nameStarts.size() + 1) {
        const uint32_t at = info.nameTextAt[index];
        return {info.nameText.data() + at, info.nameTextAt[index + 1] - at};
    }
    // The view then runs to the first NUL that the decoder writes.
    DecodeName(info.names.data(), info.names.size(), scratch, kNameCodeMaxBits / 3 + 2, info.nameStarts[index]);
    return scratch;
}

}  // namespace

size_t FormatNameTo(const ImageInfo& info, const NamePosition& name, char* text, size_t limit) {
    const char* fixed = nullptr;
    int32_t found = -1;
    // Checked in order: unset, past the name bytes, then a bit that starts no name.
    if (name.absent) {
        fixed = "<UNSET>";
    } else if (name.Offset() >= info.names.size()) {
        fixed = "<**name ptr too big**>";
    } else {
        found = NameStartIndex(info, name.bit);
        if (found < 0) fixed = "<**name ptr corrupt**>";
    }
    if (fixed) {
        const size_t length = std::strlen(fixed);
        // Fixed texts are copied with their NUL whatever `limit` is.
        std::memcpy(text, fixed, length + 1);
        return length;
    }
    // A limit of 0 acts as 1 and gives an empty text.
    const size_t room = limit < 1 ? 1 : limit;
    char scratch[kNameCodeMaxBits / 3 + 2];
    const std::string_view whole = NameText(info, static_cast<size_t>(found), scratch);
    // With limit 8, "FRANKFURT" becomes "FRANKFU" and the rest of the 8 bytes are zeroed.
    const size_t length = std::min(whole.size(), room - 1);
    std::memcpy(text, whole.data(), length);
    std::memset(text + length, 0, room - length);
    return length;
}

std::string FormatName(const ImageInfo& info, const NamePosition& name, size_t limit) {
    // At least 32 bytes, so the marker texts fit even for a small limit.
    std::string text(std::max<size_t>(limit < 1 ? 1 : limit, 32), '\0');
    text.resize(FormatNameTo(info, name, text.data(), limit));
    return text;
}

const char* CountryText(const ImageInfo& info, uint32_t index, char scratch[16]) {
    // Kept texts are used only when there is one for each country.
    if (info.countryTexts.size() == info.countries.size() && index < info.countryTexts.size()) {
        return info.countryTexts[index].c_str();
    }
    if (index >= info.countries.size()) {
        // An index of 300 is shown as "?12c?".
        FormatC(scratch, 16, "?%02x?", index);
        return scratch;
    }
    // The returned pointer stays valid only until the next call on the same thread.
    static thread_local std::string text;
    text = FormatCountry(info, index);
    return text.c_str();
}

std::string FormatIdent(const ImageReader& reader, int section, uint32_t number, const uint8_t* record) {
    const SectionParams& s = reader.Params().sections[section];
    const int bucket = reader.BucketOf(section, number);
    // Bucket 9 gives IdentCodeChar(3); a negative bucket gives a blank first character and decodes
    // the tail as bucket 0.
    std::string ident(1, bucket < 0 ? ' ' : IdentCodeChar(static_cast<unsigned>(bucket) / 4 + 1));
    ident += UnpackIdentTail(s, record, bucket < 0 ? 0 : static_cast<uint32_t>(bucket));
    while (!ident.empty() && ident.back() == ' ') ident.pop_back();
    return ident;
}

std::string FormatPositionPair(const uint8_t* record, const ListingFlags& flags) {
    int32_t lat = 0;
    int32_t lon = 0;
    DecodePosition(record, &lat, &lon);
    char text[kPositionPairTextSize];
    FormatPositionPair(text, lat, lon, flags.decimal, flags.RawCoordinates(), !flags.BatchSource());
    return text;
}

std::string FormatRunwayId(uint32_t designator, bool reciprocal) {
    char text[kRunwayDesignatorSize];
    FormatRunwayDesignator(text, designator, reciprocal);
    return text;
}

std::string PositionPairText(const GeoPoint& p, const ListingFlags& flags) {
    char text[2 * kCoordinateTextSize + 2] = {};
    AppendPositionPair(text, sizeof text, p.lat, p.lon, flags.decimal);
    return text;
}

std::string PointCountsLine(const uint32_t counts[4]) {
    const uint32_t total = counts[0] + counts[1] + counts[2] + counts[3];
    return StringFormatC("(%u APTs, %u INTs, %u NDBs, %u VORs, %u TOTAL)", counts[0], counts[1], counts[2], counts[3],
                         total);
}

std::string CountryListingLine(const std::string& country, uint32_t index, const ListingFlags& flags) {
    if (!flags.recordNumbers) return country;
    // Numbers count from 1, so index 0 is listed as "  1: …".
    return StringFormatC("%3ld: %s", static_cast<long>(index) + 1, country.c_str());
}

std::string NameListingLine(const std::string& name, unsigned long offset, uint32_t bit, const ListingFlags& flags) {
    if (!flags.recordNumbers) return name;
    // The start bit is counted from the byte's high end: bit 10 shows as 5.
    if (flags.debugLevel) return StringFormatC("%6lx(%ld): %s", offset, static_cast<long>(7 - bit % 8), name.c_str());
    return StringFormatC("%6lx: %s", offset, name.c_str());
}
