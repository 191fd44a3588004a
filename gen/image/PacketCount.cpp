/*
 * Counts the blocks that bytescan::BlocksWithData reports up to the image end, then stores the
 * packet count worked out from them in a 16-bit header field.
 */
#include "gen/image/ImageHeader.h"

#include <cerrno>
#include <cstring>
#include <algorithm>

#include "common/ByteScan.h"
#include "common/CLocale.h"
#include "gen/image/Image.h"

// Rounds up, so 5 used blocks give 3.
uint32_t PacketCountHalved(uint32_t usedBlocks) { return (usedBlocks + 1) / 2; }

uint32_t PacketCountBlocks(uint32_t usedBlocks) { return usedBlocks; }

static_assert(kPacketBlock == bytescan::kSumBlock);

// Returns -1 when a read fails; a short read ends the count after its blocks.
long CountUsedBlocks(const Image& image, uint32_t imageEnd) {
    // Read 32 blocks at a time.
    constexpr size_t kPiece = 32 * kPacketBlock;
    uint8_t piece[kPiece];
    long used = 0;
    for (uint64_t at = 0; at < imageEnd; at += kPiece) {
        // Whole blocks up to the first one that reaches the image end.
        const uint64_t blocksLeft = (imageEnd - at + kPacketBlock - 1) / kPacketBlock;
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, blocksLeft * kPacketBlock));
        const long n = image.Read(at, piece, want);
        if (n < 0) return -1;
        used += static_cast<long>(bytescan::BlocksWithData(piece, static_cast<size_t>(n)));
        if (n < static_cast<long>(want)) break;
    }
    return used;
}

GenResult WritePacketCount(Image& image, uint32_t imageEnd, uint32_t* stored) {
    const ImageParams& params = image.Params();
    // Cleared so that a failure which leaves errno alone is reported as EIO.
    errno = 0;
    const long used = CountUsedBlocks(image, imageEnd);
    if (used < 0) {
        const int error = errno != 0 ? errno : EIO;
        return GenResult::Internal(StringFormatC("Program error: cannot read image to count packets: %s: %s",
                                                 image.Path().c_str(), std::strerror(error)));
    }
    const uint32_t value = params.packetCountValue(static_cast<uint32_t>(used));
    // A value too big for the field is a data error, and nothing is written.
    if (value > 0xFFFF) {
        return GenResult::Data(StringFormatC("The packet count %u does not fit its 16-bit field (limit 65535)", value));
    }
    if (stored) *stored = value;
    return image.WriteU16(params.packetCountOffset, value);
}
