/*
 * Codes the tail of a section's idents into a few record bytes and reads it back. IdentCodePlace
 * derives from the ident length where the code sits: length 5 gives 4 + 18 = 22 bits in 3 bytes,
 * shifted left by 2 and ending at identLastByte. The upper two bits of the second character come
 * from the ident's bucket, which UnpackIdentTail folds back through bucket % 4. The first
 * character is not part of the text it returns. IdentBuckets keeps one record number per bucket,
 * 0xFFFF where none was set.
 */
#include "gen/image/IdentCoder.h"

#include <algorithm>
#include <cstring>

#include "common/CLocale.h"
#include "common/IdentDigits.h"
#include "common/SixBitCode.h"

namespace {

// Bits of the ident code in a record: 4 for the second character, 6 for each further one.
uint32_t IdentBits(const SectionParams& s) { return 4 + 6 * (s.identLength - 2); }
// Rounded up to whole bytes.
uint32_t IdentBytes(const SectionParams& s) { return (IdentBits(s) + 7) / 8; }

}  // namespace

std::string TrimmedIdent(std::string_view ident) {
    while (!ident.empty() && ident.back() == ' ') ident.remove_suffix(1);
    return std::string(ident);
}

std::string ImageIdent(const char* ident) {
    // Seven characters, none of them NUL; the string's own terminator takes the eighth byte.
    std::string out(kIdent7Size - 1, '\0');
    MakeIdent7(out.data(), ident);
    return out;
}

GenResult IdentBucket(const SectionParams& section, std::string_view ident, uint32_t* bucket) {
    if (FindIdentBucket(ident, bucket)) return GenResult::Ok();
    // An empty ident and a NUL first character are both shown as a blank in the message.
    const char first = ident.empty() ? '\0' : ident[0];
    return GenResult::Data(StringFormatC("unknown icao ident char '%c' (%s \"%s\")", first ? first : ' ',
                                         section.name, TrimmedIdent(ident).c_str()));
}

IdentCodePlace::IdentCodePlace(const SectionParams& section)
    : length(section.identLength),
      bits(IdentBits(section)),
      bytes(IdentBytes(section)),
      shift(8 * IdentBytes(section) - IdentBits(section)),
      lowByte(section.identLastByte + 1 - IdentBytes(section)) {}

GenResult UncodableIdentError(const SectionParams& section, std::string_view ident, char bad) {
    return GenResult::Data(StringFormatC("%s \"%s\": ident character '%c' cannot be coded", section.name,
                                         TrimmedIdent(ident).c_str(), bad));
}

GenResult PackIdentCode(const SectionParams& section, std::string_view ident, uint8_t* record) {
    char bad = 0;
    // `bad` receives the character that could not be coded, for the message.
    if (!PackIdentCodeAt(IdentCodePlace(section), ident, record, &bad)) return UncodableIdentError(section, ident, bad);
    return GenResult::Ok();
}

std::string UnpackIdentTail(const SectionParams& section, const uint8_t* record, uint32_t bucket) {
    const uint32_t bytes = IdentBytes(section);
    const uint32_t shift = 8 * bytes - IdentBits(section);
    const uint8_t* low = record + section.identLastByte + 1 - bytes;
    uint32_t word = 0;
    // Bytes are assembled little-endian from the lowest one.
    for (uint32_t i = 0; i < bytes; ++i) word |= static_cast<uint32_t>(low[i]) << (8 * i);
    word >>= shift;
    std::string text;
    // The top 4 bits of the code are the low bits of the second character.
    const uint32_t low4 = word >> (6 * (section.identLength - 2));
    text += IdentCodeChar((bucket % 4) * 16 + low4);
    // The remaining characters come from the highest 6-bit group downward; for length 5 those are
    // the groups at shifts 12, 6 and 0.
    for (int i = static_cast<int>(section.identLength) - 3; i >= 0; --i) {
        text += IdentCodeChar((word >> (6 * i)) & 63);
    }
    return text;
}

IdentBuckets::IdentBuckets() { std::fill(entries_, entries_ + kBucketCount, 0xFFFF); }

GenResult IdentBuckets::Set(const SectionParams& section, std::string_view ident, uint32_t recordNumber) {
    if (Enter(ident, recordNumber)) return GenResult::Ok();
    uint32_t bucket = 0;
    // When Enter refuses the ident, IdentBucket's result is returned, and its error names the
    // first character; `bucket` is only scratch.
    return IdentBucket(section, ident, &bucket);
}
