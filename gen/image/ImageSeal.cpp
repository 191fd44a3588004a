/*
 * Checks and sets the two seals Create Image puts on an image's bytes: the 16-bit packet count of
 * used blocks and, when CheckImageSize says the layout gets one, the sumcheck field at offset 0.
 * ImageSealFault returns an empty string for a sealed image, or a text naming the first mismatch
 * it meets: length, then count, then sumcheck byte. SealImageBytes stores the count before
 * computing the sumcheck, so the sums see the stored count.
 */
#include "gen/image/ImageSeal.h"

#include <algorithm>

#include "common/CLocale.h"
#include "gen/image/Image.h"
#include "gen/image/ImageHeader.h"
#include "gen/image/Sumcheck.h"

namespace {

// True when Create Image writes a sumcheck into an image of this layout.
bool SumcheckWritten(const ImageParams& params, const ImageLayout& layout, uint32_t imageEnd) {
    uint32_t counts[kSectionCount];
    for (int s = 0; s < kSectionCount; ++s) counts[s] = layout.sections[s].recordCount;
    return CheckImageSize(params, layout.namesLength, imageEnd, counts).sumcheck;
}

}  // namespace

// Counts each kPacketBlock-sized block, the last one possibly partial, that holds any byte other
// than the 0xFF prefill: three blocks whose middle one is all 0xFF give 2.
uint32_t UsedBlocksOf(const uint8_t* data, size_t size) {
    uint32_t used = 0;
    for (size_t at = 0; at < size; at += kPacketBlock) {
        const size_t n = std::min<size_t>(kPacketBlock, size - at);
        if (std::any_of(data + at, data + at + n, [](uint8_t b) { return b != 0xFF; })) ++used;
    }
    return used;
}

std::string ImageSealFault(const ImageParams& params, const ImageLayout& layout, uint32_t imageEnd, const uint8_t* data,
                           size_t size) {
    // The file is at least as long as Create Image leaves it: a file cut shorter lost bytes
    // that the sums, taking the missing bytes for padding, may not miss.
    const uint64_t written = params.cutLength ? params.cutLength(params, imageEnd, params.prefillSize)
                                              : uint64_t{imageEnd};
    // The cut length is taken as if the file were prefilled; e.g. imageEnd 0x90000, prefillSize
    // 0x100000 and a cut length of 0xA0000 need at least 0xA0000 bytes.
    const uint64_t least = std::max<uint64_t>(imageEnd, std::min<uint64_t>(written, params.prefillSize));
    if (size < least) {
        return StringFormatC("the file holds %zu bytes, the image needs %llu", size,
                             static_cast<unsigned long long>(least));
    }
    const uint32_t packets = params.packetCountValue(UsedBlocksOf(data, size)) & 0xFFFF;
    const size_t countAt = params.packetCountOffset;
    // 0x10000 stands for a count field past the data's end; it never equals a count masked to 16
    // bits.
    const uint32_t stored = countAt + 2 <= size ? GetU16(data + countAt) : 0x10000;
    if (stored != packets) {
        return StringFormatC("the packet count is %u, the image holds %u", stored, packets);
    }
    if (!SumcheckWritten(params, layout, imageEnd)) return "";
    const std::vector<uint8_t> field = ComputeSumcheckField(params.sumcheck, data, size, imageEnd);
    for (size_t i = 0; i < field.size(); ++i) {
        // -1 marks a byte past the data, which no field byte can equal.
        const int byte = i < size ? data[i] : -1;
        if (byte != field[i]) {
            return StringFormatC("sumcheck byte %u is %02x, the image gives %02x", static_cast<unsigned>(i),
                                 static_cast<unsigned>(byte & 0xFF), static_cast<unsigned>(field[i]));
        }
    }
    return "";
}

void SealImageBytes(const ImageParams& params, const ImageLayout& layout, uint32_t imageEnd, std::vector<uint8_t>& data) {
    if (data.size() < params.packetCountOffset + 2) return;
    // The count is stored first, since the sumcheck field below is computed from the data with it
    // in place.
    PutU16(data.data() + params.packetCountOffset, params.packetCountValue(UsedBlocksOf(data.data(), data.size())));
    if (!SumcheckWritten(params, layout, imageEnd)) return;
    const std::vector<uint8_t> field = ComputeSumcheckField(params.sumcheck, data.data(), data.size(), imageEnd);
    // Only as much of the field as the data holds is copied.
    std::copy(field.begin(), field.begin() + static_cast<long>(std::min(field.size(), data.size())), data.begin());
}
