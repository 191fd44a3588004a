// The client's jobs of the view: the checks after the unit's id, the image upload block by
// block after the unit's erase (with a loader first for the units that need one), the GAR
// upload with its record count, and the records a receive stores.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/CLocale.h"
#include "transfer/common/GarRecord.h"
#include "transfer/common/GarTables.h"
#include "transfer/common/HostFileTable.h"
#include "transfer/serial/CComApp.h"
#include "transfer/serial/CComSetupDlg.h"
#include "transfer/serial/CComView.h"

namespace {

// Region numbers that the erase and end commands carry: one for a loader sent first, one for the
// units IsVrpUnit names, and one for obstacle uploads.
constexpr int kLoaderRegion = 12;
constexpr int kVrpRegion = 79;
constexpr int kObstacleRegion = 39;
// 2097152 bytes is 2 MiB. Aviation images larger than this are refused for units with product ids
// below 260.
constexpr int64_t kLargestSmallImage = 2097152;
// Offset inside a 128-byte block from which the special block's bytes are overwritten with 0xFF.
constexpr int kTailFrom = 122;

bool IsVrpUnit(int productId) { return productId == 595 || productId == 887; }

// True when every one of the n bytes is 0xFF, and also when n is 0. SendImageBlock skips such
// blocks instead of sending them.
bool Blank(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != 0xFF) return false;
    }
    return true;
}

// Kinds outside HostFileTable count as non-image kinds, as do rows with a negative region.
bool IsImageKind(int kind) { return kind >= 0 && kind < kHostFileKinds && HostFileTable[kind].region >= 0; }

}  // namespace

// Runs once the unit's product id is known. It returns false, after stopping the transfer, when
// the model or the file can't take this upload. It can also clear maxBaud and set loaderFlag_ for
// WriteImageJob.
bool CComView::UploadChecks() {
    const int productId = checks.unitProductId;
    if (mode == kModeWrite && database == kKindObstacles) {
        if (productId < 145) {
            Message("Sorry, obstacles uploading with Wistrel only permitted to G196 units");
            StopTransfer("Transfer Aborted (Wrong model)");
            return false;
        }
        // The buffer is seeded with nonzero bytes so that a short read can't pass the zero test.
        // The rewind after the read lets the upload later start at offset 0.
        uint8_t first[4] = {1, 1, 1, 1};
        checks.sendFile.Rewind();
        const size_t n = checks.sendFile.Read(first, 4);
        checks.sendFile.Rewind();
        if (n < 4 || first[0] != 0 || first[1] != 0 || first[2] != 0 || first[3] != 0) {
            Message("Sorry, this is the wrong type of file");
            StopTransfer("Transfer Aborted (Wrong file type)");
            return false;
        }
    }
    // Product ids below 48 get maxBaud 0, which matches the logged message that rate changes
    // aren't supported.
    if (productId < 48) {
        Log("Baudrate changes not supported on this model");
        maxBaud = 0;
    }
    if (mode == kModeWrite && database == kKindAviation && productId < 260 &&
        checks.sendFile.Size() > kLargestSmallImage) {
        Message("This image is > 2mb and too big for your unit");
        StopTransfer("Transfer Aborted (Image too big)");
        return false;
    }
    if (mode == kModeWrite && database == kKindAviation && ImageChecks::NeedsLoader(productId)) {
        Log("Searching for a suitable .awp or .rgn file ...");
        // loaderFlag_ records whether a loader file was found, so that WriteImageJob can send it
        // before the image.
        loaderFlag_ = checks.SearchLoaderFile() != 0;
    }
    return true;
}

// For loader units, a call with region_ 0 opens the loader file and picks its region. A call with
// region_ nonzero reopens the image itself with region 0. Either way the packets are then counted,
// the erase command is sent and the state waits in WFERASE.
void CComView::WriteImageJob() {
    const int productId = checks.unitProductId;
    if (!ImageChecks::NeedsLoader(productId)) {
        checks.FindLoader("");
    } else {
        if (database == kKindAviation && region_ == 0) {
            if (loaderFlag_) {
                region_ = IsVrpUnit(productId) ? kVrpRegion : kLoaderRegion;
                checks.sendFile.Close();
                if (!checks.sendFile.OpenRead(checks.folder + "/" + checks.LoaderFileName())) {
                    StopTransfer(StringFormatC("Unable to Open '%s' for reading", checks.LoaderFileName().c_str()));
                    return;
                }
            } else if (!IsVrpUnit(productId)) {
                // Nothing was sent: the rate goes back to 9600, then the transfer ends as aborted.
                endText_ = "Transfer Aborted (No loader)";
                Sequencer(NDJOB);
                return;
            }
        } else if (database == kKindAviation) {
            region_ = 0;
            checks.sendFile.Close();
            if (!checks.sendFile.OpenRead(checks.fileName)) {
                StopTransfer(StringFormatC("Unable to Open '%s' for reading", checks.fileName.c_str()));
                return;
            }
            packets_ = 0;
        } else if (database == kKindObstacles) {
            region_ = kObstacleRegion;
        }
        // Loader units always use the newer protocol, which sends Send2(75, region_) below instead
        // of command 13.
        app_.ComOptions().newProtocol = true;
    }
    offset_ = 0;
    specialBlock_ = 0;
    packets_ = 0;
    checks.sendFile.Rewind();
    checks.CountPackets();
    // specialBlock_ is the 1-based number of the last data packet counted. SendImageBlock pads the
    // tail of that block.
    specialBlock_ = checks.lastDataPacket;
    // Only the image itself (region 0) gets the packet count check. A loader or obstacle file
    // skips it.
    if (region_ == 0 && database == kKindAviation && checks.CheckPacketCount()) {
        StopTransfer("Transfer Aborted (Wrong Packets)");
        return;
    }
    if (app_.ComOptions().newProtocol) {
        Send2(75, region_, 0);
    } else {
        SendCommand(13);
    }
    state_ = WFERASE;
    Log("Waiting for Erase to end ..... (This can take a few minutes)");
}

// Sends the next non-blank 128-byte block with its file offset in front as 4 little-endian bytes.
// When the file or the counted packets run out, it sends the end command instead. offset_ follows
// the file position, skipped blocks included. For example, a block read at 0x1F80 goes out as 80
// 1F 00 00 followed by its data, and offset_ becomes 0x2000.
void CComView::SendImageBlock() {
    uint8_t packet[4 + 128];
    uint8_t* block = packet + 4;
    size_t n = 0;
    for (;;) {
        n = checks.sendFile.Read(block, 128);
        if (n == 0 || !Blank(block, n)) break;
        offset_ += static_cast<int64_t>(n);
    }
    if (n > 0 && packets_ < checks.countedPackets) {
        // offset_/128+1 is the block's 1-based number. For example, at offset_ 256 this is block
        // 3, and when that is specialBlock_ with all 128 bytes read, bytes 122 to 127 become 0xFF.
        if (specialBlock_ != 0 && offset_ / 128 + 1 == specialBlock_ && n > static_cast<size_t>(kTailFrom))
            std::memset(block + kTailFrom, 0xFF, n - kTailFrom);
        const uint32_t at = static_cast<uint32_t>(offset_);
        for (int i = 0; i < 4; ++i) packet[i] = static_cast<uint8_t>(at >> 8 * i);
        offset_ += static_cast<int64_t>(n);
        Send(36, packet, static_cast<int>(n) + 4);
        ++packets_;
        ShowPacketProgress();
        return;
    }
    if (app_.ComOptions().newProtocol) {
        Send2(45, region_, 0);
    } else {
        Send2(12, 12, 0);
    }
    state_ = WRAVDND;
    ShowPacketProgress();
}

// Counts the records up to the end record, leaving out count and product-data records. A count
// record in the file wins, and its first 16-bit field is used. The file position is restored
// afterwards, so the upload goes on from where it was.
int CComView::GarSendCount() {
    TransferFile& file = checks.sendFile;
    const int64_t at = file.Position();
    file.Rewind();
    int count = 0;
    int stored = -1;
    GarRecord record;
    while (ReadGarRecordFrom(file, record) == GarRead::Ok && record.id != kGarEnd) {
        if (record.id == kGarRecordCount) {
            if (stored < 0 && record.Reaches(1)) stored = record.S16(0);
        } else if (record.id != kGarProductData) {
            ++count;
        }
    }
    file.Seek(at);
    return stored >= 0 ? stored : count;
}

// Each call sends one record. The first call sends only the count, and later calls send the file's
// records in turn. The end record moves the state to WRND.
void CComView::SendGarRecord() {
    TransferFile& file = checks.sendFile;
    if (!countSent_) {
        // The record count (27) goes first, as a unit sends it, so that the receiver knows how
        // many records follow; no file holds no records.
        countSent_ = true;
        const int count = file.IsOpen() ? GarSendCount() : 0;
        // The count goes as a low byte and a high byte; for example, 300 is sent as 0x2C, 0x01.
        Send2(27, count & 0xFF, count >> 8 & 0xFF);
        return;
    }
    uint8_t packet[257];
    // A closed file or the end of the file yields an end record with no data. Records are laid out
    // as id, size, then data from byte 2.
    if (!file.IsOpen() || file.Position() >= file.Size()) {
        packet[0] = static_cast<uint8_t>(kGarEnd);
        packet[1] = 0;
    } else if (!checks.ReadGarRecord(packet)) {
        StopTransfer("Transfer Aborted");
        return;
    }
    if (packet[0] == kGarEnd) {
        // The end record names the transfer's command: the one served in Host mode, else the
        // file's own end record, or the kind's command for a file without one.
        if (mode != kModeHost && packet[1] > 0) {
            Send(kGarEnd, packet + 2, packet[1]);
        } else {
            const int command = mode == kModeHost ? hostCommand_ : std::max(HostFileTable[database].command, 0);
            Send2(kGarEnd, command, 0);
        }
        state_ = WRND;
        return;
    }
    Send(packet[0], packet + 2, packet[1]);
    ++packets_;
    ShowPacketProgress();
}

// packet holds a marker byte, then the id, the size and the data. Block packets (36) are written
// at the offset carried in their first 4 bytes; for example, 00 1F 00 00 seeks to 0x1F00. Other
// records are appended as id, size and data, except for image kinds.
void CComView::StoreRecord(const uint8_t* packet) {
    TransferFile& file = checks.receiveFile;
    if (!file.IsOpen()) return;
    const int id = packet[1];
    const int size = packet[2];
    const uint8_t* data = packet + 3;
    if (id == 36 && size >= 4) {
        file.Seek(data[0] | data[1] << 8 | data[2] << 16 | static_cast<int64_t>(data[3]) << 24);
        WriteReceived(data + 4, static_cast<size_t>(size - 4));
        ++packets_;
        return;
    }
    if (IsImageKind(database)) return;
    WriteReceived(packet + 1, static_cast<size_t>(size) + 2);
    // Count and end records are stored but not counted as packets.
    if (id != kGarRecordCount && id != kGarEnd) ++packets_;
}

// Stores the product data as a record with id 255, size 4, and the first 4 data bytes of the
// received packet.
void CComView::StoreProductData() {
    uint8_t record[2 + 4];
    record[0] = 255;
    record[1] = 4;
    std::memcpy(record + 2, PacketData(), 4);
    if (checks.receiveFile.IsOpen()) WriteReceived(record, sizeof record);
}

// The first failure is latched in writeError_, using EIO when errno is 0, and every later write is
// refused. A read transfer stops at once, while other modes only log the error.
bool CComView::WriteReceived(const void* data, size_t size) {
    if (writeError_ != 0) return false;
    if (checks.receiveFile.Write(data, size)) return true;
    writeError_ = errno != 0 ? errno : EIO;
    if (mode == kModeRead) {
        StopTransfer(WriteErrorText() + " - Transfer Terminated");
    } else {
        Log(WriteErrorText());
    }
    return false;
}

std::string CComView::WriteErrorText() const {
    return StringFormatC("Unable to write '%s' - %s", checks.fileName.c_str(), std::strerror(writeError_));
}

// Returns true only when no write failed and the flush and close both succeeded. With the file
// already closed, it reports the latched error.
bool CComView::SyncReceiveFile() {
    if (!checks.receiveFile.IsOpen()) return writeError_ == 0;
    if (writeError_ != 0) {
        // A file that misses a write is not the one received: a replacing file is dropped.
        checks.receiveFile.Close();
        return false;
    }
    if (!checks.receiveFile.SyncAndClose()) writeError_ = errno != 0 ? errno : EIO;
    return writeError_ == 0;
}

// Stores, as though it had been received, a count record made from the signed 16-bit value at data
// bytes 16 and 17 plus one, and then expects that many packets. For example, bytes 09 00 give 10,
// stored as id 27, size 2, 0A 00; bytes FF FF give 0.
void CComView::MakeUpScreenCount() {
    const uint8_t* data = PacketData();
    const int count = static_cast<int16_t>(data[16] | data[17] << 8) + 1;
    const uint8_t record[3 + 2] = {kDle, 27, 2, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)};
    StoreRecord(record);
    expected_ = count;
}
