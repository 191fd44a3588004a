/*
 * Works out how many packets an image is sent as and checks that count against the one stored in
 * the image's first block. CountPackets starts from the scanned data block count and, for units
 * below product id 48, adjusts for a last block whose bytes from 122 hold data, then rewinds the
 * send file. CheckPacketCount compares against countedPackets, so it has to run after CountPackets
 * on the same image.
 */
#include <cstring>

#include "common/ByteScan.h"
#include "common/CLocale.h"
#include "transfer/common/ImageChecks.h"

namespace {

// Units below this product id take the last block with its bytes 122 to 127 blank.
constexpr int kTailBlankUnits = 48;
constexpr size_t kTailFrom = 122;

}  // namespace

void ImageChecks::CountPackets() {
    reporter_.Log("Counting packets .. ");
    const ImageBlocks& image = Blocks();
    countedPackets = static_cast<int>(image.dataBlocks);
    lastDataPacket = 0;
    const size_t lastLength = image.lastLength;
    // Only a last block longer than 122 bytes with data in its tail is adjusted. If the first 122
    // bytes hold data too, that block is marked as the last data packet. If they are blank, only
    // the tail holds data, so one packet fewer is sent.
    if (unitProductId < kTailBlankUnits && lastLength > kTailFrom && bytescan::HasData(image.last + kTailFrom, lastLength - kTailFrom)) {
        if (bytescan::HasData(image.last, kTailFrom)) {
            lastDataPacket = static_cast<int>(image.count);
        } else {
            --countedPackets;
        }
    }
    sendFile.Rewind();
    reporter_.Log(StringFormatC("%d Packets to send", countedPackets));
}

bool ImageChecks::CheckPacketCount() {
    // An image type without a sumcheck layout returns true straight away. A stored offset of 0
    // returns false. A mismatch returns true only when the user answers no.
    if (!SumcheckLayout(imageType)) return true;
    const int offset = StoredPacketCountOffset(imageType);
    if (offset == 0) return false;
    uint8_t block[kBlockSize] = {};
    sendFile.Rewind();
    sendFile.Read(block, kBlockSize);
    sendFile.Rewind();
    // The stored count is 16-bit little-endian: bytes 0x34 0x12 read as 0x1234 = 4660.
    const int stored = block[offset] | block[offset + 1] << 8;
    if (stored == countedPackets) return false;
    // For these two products the image stores half the counted packets, rounded up: counted 7 is
    // accepted with stored 4.
    if ((unitProductId == 595 || unitProductId == 887) && stored == (countedPackets + 1) / 2) return false;
    return !reporter_.AskYesNo(StringFormatC("Packet counts differ: calc=%d, image=%d\nDo you REALLY want to continue",
                                             countedPackets, stored));
}
