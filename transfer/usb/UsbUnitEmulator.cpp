/*
 * Emulates a USB unit behind the same open, read and write calls a device uses, so transfers can
 * run without hardware. Bulk writes gather in incoming_ until a short or empty write ends a
 * packet; Handle then parses its header and queues replies. Transport replies go to the interrupt
 * queue in pieces, and application replies go whole to the bulk queue, each batch announced on the
 * interrupt pipe and ended by an empty bulk packet. Readers wait on ready_ until a reply is queued
 * or the unit closes. Handle and the helpers it calls take no lock of their own and run under the
 * lock WriteBulk holds.
 */
#include "transfer/usb/UsbUnitEmulator.h"

#include <chrono>
#include <cstdio>
#include <ctime>

#include "common/CLocale.h"
#include "transfer/common/GarRecord.h"
#include "transfer/common/GarTables.h"
#include "transfer/common/HostFileTable.h"
#include "transfer/common/TransferFile.h"
#include "transfer/usb/UsbPacket.h"
#include "transfer/usb/UsbTables.h"

namespace {

// Error code every read and write returns once the unit is closed.
constexpr int kClosedError = -4;  // as a device that has gone
// Application packet ids; kAppCount and kAppEnd also open and close the record sequence Handle
// collects into records_.
constexpr uint16_t kAppCommand = 10, kAppEnd = 12, kAppDateTime = 14, kAppCount = 27, kAppPrepare = 28;
constexpr uint16_t kAppVersion = 32, kAppBlock = 36, kAppRegionEnd = 45, kAppRegionAnswer = 74;
constexpr uint16_t kAppErase = 75, kAppRegionRead = 96, kAppSessionEnd = 525, kAppSessionQuery = 526;
constexpr uint16_t kAppProtocolArray = 253, kAppProductRequest = 254, kAppProductData = 255;
// The kAppCommand value that asks for the date and time; HandleCommand treats every other value as
// a host-file request.
constexpr uint16_t kCmdDateTime = 14;
constexpr uint16_t kAppSoftwareTick = 9;
// Region reads go back in pieces of this many bytes, each as one block packet led by its 4-byte
// offset.
constexpr size_t kRegionPiece = 128;

// The regions of the emulated unit's memory.
constexpr int kRegions[] = {0, 4, 10, 12, 14, 39, 79};

// Software version in hundredths, 200 for any id not listed; ProductData prints 271 as "2.71".
int SoftwareVersion(int productId) {
    switch (productId) {
        case 145: return 202;
        case 364: return 220;
        case 595: return 271;
        default: return 200;
    }
}

// Each string is NUL-terminated, so strings placed one after another in a payload stay separable.
void Append(std::vector<uint8_t>& out, const char* text) {
    while (*text) out.push_back(static_cast<uint8_t>(*text++));
    out.push_back(0);
}

// Low two bytes of value, low byte first: 0x1234 gives {0x34, 0x12}, and higher bits are dropped.
std::vector<uint8_t> U16(uint32_t value) { return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)}; }

}  // namespace

UsbUnitEmulator::UsbUnitEmulator(int productId, uint32_t packetSize) : productId_(productId), packetSize_(packetSize) {}

bool UsbUnitEmulator::HasRegion(int region) {
    for (int r : kRegions) {
        if (r == region) return true;
    }
    return false;
}

// Only the low byte names the file: region 12 gives "region_0C.bin".
std::string UsbUnitEmulator::RegionFileName(int region) { return StringFormatC("region_%02X.bin", region & 0xFF); }

// Layout: product id and version as two 2-byte fields, then the description and "EMULATED UNIT",
// each NUL-terminated; StoreReceivedRecords copies only the first four bytes.
std::vector<uint8_t> UsbUnitEmulator::ProductData() const {
    const int version = SoftwareVersion(productId_);
    std::vector<uint8_t> data = U16(static_cast<uint32_t>(productId_));
    const std::vector<uint8_t> v = U16(static_cast<uint32_t>(version));
    data.insert(data.end(), v.begin(), v.end());
    Append(data, StringFormatC("GPS %s Software Version %d.%02d", UsbModelName(productId_), version / 100, version % 100).c_str());
    Append(data, "EMULATED UNIT");
    return data;
}

// Always succeeds, drops any queued replies and any unfinished write, and reports a path naming
// the product id.
UsbOpen UsbUnitEmulator::Open(std::string& path, std::string& /*detail*/) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    interrupt_.clear();
    bulk_.clear();
    incoming_.clear();
    path = StringFormatC("emulator:%d", productId_);
    return UsbOpen::Ok;
}

// Waking every waiter makes a blocked read return the closed error at once instead of at its
// timeout.
void UsbUnitEmulator::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    interrupt_.clear();
    bulk_.clear();
    incoming_.clear();
    ready_.notify_all();
}

bool UsbUnitEmulator::IsOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

// Every error code gives the same text.
std::string UsbUnitEmulator::ErrorText(int /*error*/) const { return "The emulated unit is not connected."; }

UsbIoResult UsbUnitEmulator::ReadInterrupt(uint8_t* buffer, size_t length, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    UsbIoResult result;
    // The predicate ends the wait early on close or a queued piece and keeps spurious wakeups from
    // returning.
    ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !open_ || !interrupt_.empty(); });
    if (!open_) return {UsbIo::Error, 0, kClosedError};
    if (interrupt_.empty()) return {UsbIo::Timeout, 0, 0};
    Bytes& piece = interrupt_.front();
    // A piece longer than the buffer is cut to length and its rest is lost, since the whole piece
    // is popped.
    const size_t n = piece.size() < length ? piece.size() : length;
    std::copy(piece.begin(), piece.begin() + static_cast<long>(n), buffer);
    interrupt_.pop_front();
    result.bytes = n;
    return result;
}

// Each read returns at most one queued packet; the empty packet that ends a batch reads as 0
// bytes.
UsbIoResult UsbUnitEmulator::ReadBulk(uint8_t* buffer, size_t length, int timeoutMs) {
    std::unique_lock<std::mutex> lock(mutex_);
    UsbIoResult result;
    ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !open_ || !bulk_.empty(); });
    if (!open_) return {UsbIo::Error, 0, kClosedError};
    if (bulk_.empty()) return {UsbIo::Timeout, 0, 0};
    Bytes& packet = bulk_.front();
    const size_t n = packet.size() < length ? packet.size() : length;
    std::copy(packet.begin(), packet.begin() + static_cast<long>(n), buffer);
    bulk_.pop_front();
    result.bytes = n;
    return result;
}

// The timeout is unused because a write only queues and never waits.
UsbIoResult UsbUnitEmulator::WriteBulk(const uint8_t* buffer, size_t length, int /*timeoutMs*/) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!open_) return {UsbIo::Error, 0, kClosedError};
    incoming_.insert(incoming_.end(), buffer, buffer + length);
    // A write of whole USB packets goes on in the next one; a shorter or empty one ends it.
    if (length > 0 && length % packetSize_ == 0) return {UsbIo::Ok, length, 0};
    // With packetSize_ 64, a 128-byte write is held and a following 10-byte write completes a
    // 138-byte packet; the swap leaves incoming_ empty for the next one.
    Bytes packet;
    packet.swap(incoming_);
    // Counting the queued replies first lets the step below see whether Handle answered.
    const size_t replies = interrupt_.size() + bulk_.size();
    // A packet shorter than a header is dropped with no reply.
    if (packet.size() >= kUsbHeaderSize) Handle(packet);
    // The reader is woken only when the unit has something to say.
    if (interrupt_.size() + bulk_.size() != replies) ready_.notify_all();
    return {UsbIo::Ok, length, 0};
}

// Builds the header and payload as one packet and queues it on the interrupt pipe.
void UsbUnitEmulator::SendTransport(uint16_t id, const Bytes& data) {
    Bytes packet(kUsbHeaderSize);
    PutUsbHeader(packet.data(), kUsbTransport, id, static_cast<uint32_t>(data.size()));
    packet.insert(packet.end(), data.begin(), data.end());
    // The interrupt pipe carries 64-byte pieces; a packet of whole pieces ends with an empty one.
    for (size_t at = 0; at < packet.size(); at += kUsbInterruptPiece) {
        // The last piece takes what remains: a 100-byte packet gives pieces of 64 and 36.
        const size_t n = packet.size() - at < kUsbInterruptPiece ? packet.size() - at : kUsbInterruptPiece;
        interrupt_.emplace_back(packet.begin() + static_cast<long>(at), packet.begin() + static_cast<long>(at + n));
    }
    // A 128-byte packet gives 64, 64 and then this empty piece.
    if (packet.size() % kUsbInterruptPiece == 0) interrupt_.emplace_back();
}

// Even an empty list queues the announcement and the empty terminator, so the reader still sees a
// finished batch.
void UsbUnitEmulator::SendApplication(const std::vector<std::pair<uint16_t, Bytes>>& packets) {
    SendTransport(kUsbDataAvailable, {});
    for (const auto& [id, data] : packets) {
        Bytes packet(kUsbHeaderSize);
        PutUsbHeader(packet.data(), kUsbApplication, id, static_cast<uint32_t>(data.size()));
        packet.insert(packet.end(), data.begin(), data.end());
        bulk_.push_back(std::move(packet));
    }
    bulk_.emplace_back();
}

void UsbUnitEmulator::Handle(const Bytes& packet) {
    const uint8_t* p = packet.data();
    const uint32_t declared = UsbPacketSize(p);
    // The payload length is the declared size clamped to the bytes received: a header declaring 50
    // with 20 received gives 20.
    const size_t size = declared < packet.size() - kUsbHeaderSize ? declared : packet.size() - kUsbHeaderSize;
    const uint8_t* data = p + kUsbHeaderSize;
    const uint16_t id = UsbPacketId(p);
    // Only the two transport ids below are answered; any other transport packet is ignored.
    if (UsbPacketType(p) == kUsbTransport) {
        if (id == kUsbStartSession) {
            SendTransport(kUsbSessionStarted, {0x39, 0x30, 0x00, 0x0D});  // serial 0x0D003039
        } else if (id == kUsbQueryState) {
            // Byte 1 tells that the loader region has been erased.
            SendTransport(kUsbStateReply, {0, static_cast<uint8_t>(erasedRegion_ == 12 ? 4 : 0), 0, 0});
        }
        return;
    }
    switch (id) {
        case kAppProductRequest: {
            Bytes protocols;
            // Each entry is three bytes, a tag character and then its number low byte first: {'A',
            // 10} gives 'A', 10, 0.
            for (const auto& [tag, number] : {std::pair<char, int>{'P', 0}, {'L', 1}, {'A', 10}, {'T', 1}, {'A', 100},
                                              {'D', 109}, {'A', 200}, {'D', 202}}) {
                protocols.push_back(static_cast<uint8_t>(tag));
                protocols.push_back(static_cast<uint8_t>(number));
                protocols.push_back(static_cast<uint8_t>(number >> 8));
            }
            SendApplication({{kAppProductData, ProductData()}, {kAppProtocolArray, protocols}});
            break;
        }
        // The version string is fixed and does not follow SoftwareVersion.
        case kAppPrepare: {
            Bytes version;
            Append(version, " 2.71 ");
            SendApplication({{kAppVersion, version}, {kAppSoftwareTick, {1}}});
            break;
        }
        case kAppSessionQuery:
            SendApplication({{kAppSessionEnd, {}}});
            break;
        case kAppCommand:
            // The command is the first two payload bytes, low byte first; a shorter payload gets
            // no reply.
            if (size >= 2) HandleCommand(data[0] | data[1] << 8);
            break;
        case kAppErase: {
            // A payload too short to name a region gives -1, which HasRegion refuses.
            const int region = size >= 2 ? data[0] | data[1] << 8 : -1;
            // Erased memory reads 0xFF: the region file holds what was written since. A region
            // the unit lacks, or whose memory cannot be erased, is refused.
            if (!HasRegion(region) || !regionFile_.OpenWrite(RegionFileName(region), true)) {
                SendApplication({{kAppRegionAnswer, U16(1)}});
                break;
            }
            // A fresh erase starts the written extent at 0, so WriteBlock pads gaps from the start
            // of the region.
            regionEnd_ = 0;
            region_ = region;
            // erasedRegion_ stays set until the region end and decides byte 1 of the state reply.
            erasedRegion_ = region;
            SendApplication({{kAppRegionAnswer, U16(0)}});
            break;
        }
        case kAppBlock:
            WriteBlock(data, size);
            break;
        case kAppRegionEnd:
            // Closing the file and clearing region_ makes later blocks be ignored until the next
            // erase.
            regionFile_.Close();
            region_ = -1;
            erasedRegion_ = -1;
            break;
        case kAppRegionRead:
            // The region number is a 4-byte field; a shorter payload gives -1 and a refusal.
            SendRegion(size >= 4 ? static_cast<int>(UsbU32(data)) : -1);
            break;
        case kAppCount:
            // A count record starts a new sequence and drops any unfinished one; each record is
            // kept as its id byte, its size byte and its data.
            records_.clear();
            records_.push_back(Bytes{static_cast<uint8_t>(id), static_cast<uint8_t>(size)});
            records_.back().insert(records_.back().end(), data, data + size);
            break;
        default:
            // Records of a GAR write, and its end.
            if (id < 256 && size < 256 && !records_.empty()) {
                records_.push_back(Bytes{static_cast<uint8_t>(id), static_cast<uint8_t>(size)});
                records_.back().insert(records_.back().end(), data, data + size);
                // The end record completes the sequence and writes it out.
                if (id == kAppEnd) StoreReceivedRecords();
            }
            break;
    }
}

// Answers the date-time command itself and passes any other command to SendHostFile.
void UsbUnitEmulator::HandleCommand(int command) {
    if (command == kCmdDateTime) {
        const std::time_t now = std::time(nullptr);
        std::tm t{};
        // The time is taken in UTC.
        gmtime_r(&now, &t);
        const int year = t.tm_year + 1900;
        // Eight bytes: month, day, year low byte first, hour, a zero byte, minute and second.
        SendApplication({{kAppDateTime,
                          {static_cast<uint8_t>(t.tm_mon + 1), static_cast<uint8_t>(t.tm_mday), static_cast<uint8_t>(year),
                           static_cast<uint8_t>(year >> 8), static_cast<uint8_t>(t.tm_hour), 0,
                           static_cast<uint8_t>(t.tm_min), static_cast<uint8_t>(t.tm_sec)}}});
        return;
    }
    SendHostFile(command);
}

// Uses the first table row with this command whose region is negative, that is, a host file rather
// than a memory region.
void UsbUnitEmulator::SendHostFile(int command) {
    int row = -1;
    for (int i = 0; i < kHostFileKinds; ++i) {
        if (HostFileTable[i].command == command && HostFileTable[i].region < 0) {
            row = i;
            break;
        }
    }
    std::vector<std::pair<uint16_t, Bytes>> packets;
    const bool screen = command == UsbDatabaseTable[kUsbDbScreen].command;
    TransferFile file;
    if (row >= 0 && file.OpenRead(HostFileTable[row].file)) {
        GarRecord record;
        while (ReadGarRecordFrom(file, record) == GarRead::Ok) {
            // The product record is left out because the unit answers its product request
            // separately.
            if (record.id == kGarProductData) continue;
            // A screen comes without its count and end records.
            if (screen && (record.id == kGarRecordCount || record.id == kGarEnd)) continue;
            packets.emplace_back(static_cast<uint16_t>(record.id), Bytes(record.data, record.data + record.size));
        }
    } else if (!screen) {
        packets.emplace_back(kAppCount, U16(0));
        packets.emplace_back(kAppEnd, U16(static_cast<uint32_t>(command)));
    }
    SendApplication(packets);
}

// Replays a region file written by WriteBlock as block packets followed by a region end.
void UsbUnitEmulator::SendRegion(int region) {
    TransferFile file;
    if (!HasRegion(region) || !file.OpenRead(RegionFileName(region))) {
        SendApplication({{kAppRegionAnswer, U16(1)}});
        return;
    }
    std::vector<std::pair<uint16_t, Bytes>> packets;
    uint8_t piece[kRegionPiece];
    uint32_t offset = 0;
    // The offset advances over blank pieces too, so a 384-byte file whose middle piece is all 0xFF
    // gives blocks at 0 and 256.
    for (size_t n; (n = file.Read(piece, sizeof piece)) > 0; offset += static_cast<uint32_t>(n)) {
        bool blank = true;
        for (size_t i = 0; i < n; ++i) blank = blank && piece[i] == 0xFF;
        if (blank) continue;  // erased memory is not sent
        Bytes data(4);
        PutUsbU32(data.data(), offset);
        data.insert(data.end(), piece, piece + n);
        packets.emplace_back(kAppBlock, std::move(data));
    }
    // The region end names the region read, after every block.
    packets.emplace_back(kAppRegionEnd, U16(static_cast<uint32_t>(region)));
    SendApplication(packets);
}

void UsbUnitEmulator::WriteBlock(const uint8_t* data, size_t size) {
    // A block counts only while an erase has opened the region file and its payload holds at least
    // the 4-byte offset.
    if (region_ < 0 || size < 4 || !regionFile_.IsOpen()) return;
    const uint32_t offset = UsbU32(data);
    // With regionEnd_ 100 and a block at 300, 200 bytes of 0xFF are written from 100 before the
    // block.
    if (offset > regionEnd_) {
        // Memory between the blocks stays erased.
        const std::string blank(static_cast<size_t>(offset - regionEnd_), '\xFF');
        regionFile_.Seek(regionEnd_);
        // A failed padding write closes the file, and the IsOpen check below then drops the block.
        if (!regionFile_.Write(blank.data(), blank.size())) regionFile_.Close();
    }
    regionFile_.Seek(offset);
    // Memory that cannot be stored takes no more blocks: the region reads short.
    if (!regionFile_.IsOpen() || !regionFile_.Write(data + 4, size - 4)) {
        regionFile_.Close();
        return;
    }
    // The sum is taken in 64 bits so an offset near the top of the 32-bit range plus the data
    // length does not wrap; regionEnd_ only grows, so an earlier block does not shrink it.
    const int64_t end = static_cast<int64_t>(offset) + static_cast<int64_t>(size - 4);
    if (end > regionEnd_) regionEnd_ = end;
}

// Writes the collected sequence as a host file; records_[0] is the count record and records_[1]
// the first data record.
void UsbUnitEmulator::StoreReceivedRecords() {
    // The kind is that of the first data record; the file begins with the unit's own product record.
    int row = -1;
    // More than two records are needed, a count, at least one data record and the end; otherwise
    // no kind is found.
    const int kindId = records_.size() > 2 ? records_[1][0] : -1;
    for (int i = 0; i < kHostFileKinds && kindId >= 0; ++i) {
        // A row matches by its record id, or when KindOfOtherRecord gives its index.
        if (HostFileTable[i].region < 0 && (HostFileTable[i].recordId == kindId || KindOfOtherRecord(kindId) == i)) {
            row = i;
            break;
        }
    }
    std::string out;
    const Bytes product = ProductData();
    // The stored file opens with a product record of four bytes, the product id and version from
    // ProductData.
    out += static_cast<char>(kGarProductData);
    out += static_cast<char>(4);
    out.append(product.begin(), product.begin() + 4);
    for (const Bytes& r : records_) out.append(r.begin(), r.end());
    TransferFile file;
    // A sequence of no known kind is still stored, under H_unkwn.gar.
    const char* const name = row >= 0 ? HostFileTable[row].file : "H_unkwn.gar";
    // The file replaces the old one whole, or not at all.
    if (file.OpenReplace(name) && file.Write(out.data(), out.size())) static_cast<void>(file.SyncAndClose());
    // Close also covers the path where opening or writing failed.
    file.Close();
    // Cleared whether or not the file was stored, so later records wait for the next count record.
    records_.clear();
}
