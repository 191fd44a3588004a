// The USB protocol engine of CUsbView: the sequencer, the packets each state sends and the
// handling of what the unit sends.
#include <cerrno>
#include <cstring>

#include "common/CLocale.h"
#include "platform/FileSystem.h"
#include "platform/Frame.h"
#include "transfer/common/GarRecord.h"
#include "transfer/common/GarTables.h"
#include "transfer/common/TraceText.h"
#include "transfer/common/UnitDetails.h"
#include "transfer/usb/CUopDlg.h"
#include "transfer/usb/CUsbApp.h"
#include "transfer/usb/CUsbDoc.h"
#include "transfer/usb/CUsbSetupDlg.h"
#include "transfer/usb/CUsbView.h"
#include "transfer/usb/UsbImageRules.h"
#include "transfer/usb/UsbTables.h"

namespace {

// Bits of DebugLevel(): 8 logs the packet counts at the end of a read, and 16 traces the timer,
// sequencer, WProc and RProc calls.
constexpr int kDebugQueues = 8;
constexpr int kDebugTrace = 16;
// At most this many packets are queued by one call of SendGarRecords or SendBlocks; blank blocks
// that are skipped do not count.
constexpr int kBatch = 14;
// Bytes of the file carried by each block packet, behind its 4-byte offset.
constexpr size_t kBlock = 128;
// Region the loader is erased from and sent to. It is logged as 0C and is also the end value of
// the loader's send.
constexpr int kLoaderRegion = 12;
// Region erased for an aviation database when the update is a software update.
constexpr int kFirmwareRegion = 14;
// Value of the end record written to close a screen dump's file.
constexpr uint16_t kScreenEndValue = 32;

// Application ids.
constexpr uint16_t kAppCommand = 10, kAppEnd = 12, kAppDateTime = 14, kAppPosition = 17, kAppCount = 27;
constexpr uint16_t kAppPrepare = 28, kAppVersion = 32, kAppBlock = 36, kAppSerial = 38, kAppRegionEnd = 45;
constexpr uint16_t kAppRegionAnswer = 74, kAppErase = 75, kAppRegionRead = 96, kAppTextList = 248;
constexpr uint16_t kAppProtocolArray = 253, kAppProductRequest = 254, kAppProductData = 255;
constexpr uint16_t kAppSessionQuery = 526;
constexpr uint16_t kCmdDateTime = 14;

// Application ids that carry records of the database being read; RProc hands them to ReadRecord.
bool IsDataRecord(int id) {
    switch (id) {
        case 19: case 29: case 30: case 31: case 34: case 35: case 69: case 98: case 99:
            return true;
        default:
            return false;
    }
}

// True when every byte is 0xFF. SendBlocks uses it to skip blocks that hold erased memory.
bool AllBlank(const uint8_t* bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (bytes[i] != 0xFF) return false;
    }
    return true;
}

}  // namespace

// Timer 1 is the sequencer's time-out, and timer 2 reopens the device after the loader has been
// sent and the port closed. Any other id belongs to the log view.
void CUsbView::OnTimer(unsigned id) {
    if (DebugLevel() & kDebugTrace) Trace("OnTimer", StringFormatC(" %s %u", UsbStateName(state_), id));
    if (id != 1 && id != 2) {
        LogView::OnTimer(id);
        return;
    }
    // Each timer fires once: it is killed and timerId_ cleared before its work, so a timer that
    // this work starts with the same id is not killed with it.
    KillTimer(id);
    timerId_ = 0;
    if (id == 1) {
        Sequencer(kStTTimeout);
        return;
    }
    // Phase 5 is the session after the loader; its state query leads on to the database erase.
    if (OpenUsbDevice()) {
        phase_ = 5;
        WProc(kStS05);
        ActivateRead();
    } else {
        EndTransfer("USB initialisation failed on restart");
    }
}

// Advances the transfer when the unit answers the packet of the current state (RProc calls it with
// state_) or when timer 1 ends (kStTTimeout). Each case handles the answer to its own state and
// sends the next packet through WProc, which sets state_ again.
void CUsbView::Sequencer(int state) {
    if (DebugLevel() & kDebugTrace) {
        Trace("Sequencer", StringFormatC(" %s %s", UsbStateName(state_), UsbStateName(state)));
    }
    // A time-out keeps state_, so the switch reruns the case of the state that was waiting.
    const bool timeout = state == kStTTimeout;
    if (!timeout) {
        state_ = state;
        lastSequencerState_ = state;
    }
    if (state > kStFinish && !timeout) {
        const std::string text = StringFormatC("Unimplemented Sequencer case %d", state);
        Log(text);
        EndTransfer(text);
        return;
    }
    auto startTimer = [this](int id, int ms) {
        timerId_ = id;
        SetTimer(static_cast<unsigned>(id), static_cast<unsigned>(ms < 0 ? 0 : ms));
    };
    switch (state_) {
        case kStStart:
            WProc(kStS05);
            ActivateRead();
            break;
        case kStS05:
            WProc(kStS10);
            break;
        case kStS10:
            // phase_ tells which session the state query belongs to: 2 erases the loader region, 4
            // sends the loader after a good erase, 6 erases and sends the database, and any other
            // phase asks for the unit details.
            if (phase_ == 2) {
                // The reader must leave quietly while the erase runs; the port is closed and
                // reopened when timer 1 ends, in kStLdrErase.
                usb_->portClosing = true;
                WProc(kStLdrErase);
                startTimer(1, delays_.postEraseDelay);
            } else if (phase_ == 4) {
                // The unit's state reply, byte 1 of its data, must be 4 after the loader erase.
                if (stateReply_ != 4) {
                    EndTransfer("The erase operation did not work");
                    break;
                }
                Log("Sending Loader");
                WProc(kStLdrSend);
            } else if (phase_ == 6) {
                // For databases other than aviation, region_ is left as it is.
                if (database == kUsbDbAviation) region_ = softwareUpdate_ ? kFirmwareRegion : 0;
                WProc(kStAvdErase);
            } else {
                WProc(kStRqud);
            }
            break;
        case kStS20E:
            // The session query decides whether a loader goes first: phase 2 starts with the
            // loader erase, while phase 5 goes straight to the database.
            phase_ = loaderNeeded_ ? 2 : 5;
            WProc(kStS05);
            break;
        case kStRqud:
            if (app_.UsbOptions().detailsOnly) {
                EndTransfer("Details Complete");
                // Fails only once the application is being destroyed.
                if (platform::Frame* frame = app_.MainFrame()) (void)app_.Post(frame, platform::kMsgClose);
                break;
            }
            // Checked only in the first session, right after the unit's details have been read.
            if (phase_ == 0 && mode == kUsbWrite && !CompatibleWithUnit()) {
                EndTransfer("Transfer Aborted (Wrong Model)");
                break;
            }
            WProc(kStS1C);
            // Worked path of an upload that needs a loader: Rqts sets phase 1, and that session's
            // Rqud sends S20E, which sets phase 2. The loader erase reopens in phase 3, whose Rqud
            // raises it to 4 and sends the loader. The restart after it opens in phase 5, whose
            // Rqud raises it to 6 and erases the database region.
            if (phase_ == 0) {
                WProc(kStRqts);
            } else if (phase_ == 1) {
                WProc(kStS20E);
            } else {
                ++phase_;
                WProc(kStS05);
            }
            break;
        case kStRqts:
            // From here the count is the job's packets, sent or received.
            receivedCount_ = 0;
            if (mode == kUsbRead) {
                WProc(kStRdjob);
            } else if (mode == kUsbWrite && database >= 1 && database <= 6) {
                WProc(kStWrjob);
            } else if (mode == kUsbWrite) {
                // A failed PrepareUpload stops here and no packet is sent.
                if (!PrepareUpload()) break;
                phase_ = 1;
                WProc(kStS05);
            } else {
                Sequencer(kStFinish);
            }
            break;
        case kStRdjob:
            // Reached on each silence tick of a read: the job is done only when the count the unit
            // announced has arrived.
            if (expectedCount_ != receivedCount_) {
                if (timeout) {
                    // Unattended, nothing came for IntraReadDelay: the read will not complete.
                    EndTransfer(StringFormatC(" *** BEWARE *** Packets Exp=%d, Rec=%d", expectedCount_, receivedCount_));
                    break;
                }
                if (DebugLevel() & kDebugQueues) {
                    Log(StringFormatC("possible early termination (Exp=%d, Rec=%d)", expectedCount_, receivedCount_));
                }
                // When unattended, timer 1 gives the unit intraReadDelay more; if it fires while
                // the count is still short, the read is ended above.
                if (unattended_) startTimer(1, delays_.intraReadDelay);
            } else {
                if (DebugLevel() & kDebugQueues) {
                    Log(StringFormatC("termination (Exp=%d, Rec=%d)", expectedCount_, receivedCount_));
                }
                Sequencer(kStFinish);
            }
            break;
        case kStLdrErase:
            // Answers during the erase are ignored. Only timer 1 moves on, closing and reopening
            // the device for phase 3.
            if (!timeout) break;
            usb_->portClosing = false;
            CloseUsbDevice();
            if (OpenUsbDevice()) {
                phase_ = 3;
                WProc(kStS05);
                ActivateRead();
            } else {
                EndTransfer("USB initialisation failed on restart");
            }
            break;
        case kStNdLoader:
            // First the loader file is closed and the port is left to settle. On time-out the
            // device is closed and timer 2 reopens it after the same delay. The delay is logged in
            // whole seconds, e.g. 5000 ms as 5.
            if (!timeout) {
                loader_.Close();
                usb_->portClosing = true;
                Log(StringFormatC("Waiting %d seconds before closing port", delays_.postLoaderDelay / 1000));
                startTimer(1, delays_.postLoaderDelay);
            } else {
                usb_->portClosing = false;
                CloseUsbDevice();
                Log(StringFormatC("Waiting %d seconds before opening port", delays_.postLoaderDelay / 1000));
                startTimer(2, delays_.postLoaderDelay);
            }
            break;
        case kStAvdErase:
            Log("Sending Database");
            WProc(kStAvdSend);
            break;
        case kStFinish:
            if (!timeout) {
                // The port is marked as closing for postTransferDelay before the transfer is
                // reported complete.
                usb_->portClosing = true;
                startTimer(1, delays_.postTransferDelay);
            } else {
                usb_->portClosing = false;
                EndTransfer("Transfer Complete");
            }
            break;
        default: {
            const std::string text = StringFormatC("Unimplemented Sequencer case %d", state_);
            Log(text);
            EndTransfer(text);
            break;
        }
    }
}

// Sends the packet of a state: it sets state_, queues the packet and starts the writer. When no
// transfer is running nothing is queued, though state_ still changes.
void CUsbView::WProc(int state) {
    if (DebugLevel() & kDebugTrace) Trace("WProc", StringFormatC(" %s", UsbStateName(state)));
    state_ = state;
    if (!usb_->running) return;
    switch (state) {
        case kStS05:
            QueueTransportPacket(kUsbStartSession);
            break;
        case kStS10:
            QueueTransportPacket(kUsbQueryState);
            break;
        case kStS1C:
            SendValue(kAppPrepare, 0, 2);
            return;  // queued only
        case kStS20E:
            SetupTx(kAppSessionQuery, 0);
            break;
        case kStRqud:
            // Only the first session logs the request; later sessions repeat it silently.
            if (phase_ == 0) Log("Requesting Unit Details");
            SetupTx(kAppProductRequest, 0);
            break;
        case kStRqts:
            SendValue(kAppCommand, kCmdDateTime, 2);
            break;
        case kStRdjob: {
            const UsbDatabaseRow& row = UsbDatabaseTable[database];
            Log(StringFormatC("Requesting the '%s' database", row.name));
            // A negative command marks a region read. The user picks the region, and its number
            // goes out with size 4; other databases send their command with size 2.
            if (row.command < 0) {
                region_ = AskRegion("Choose the region you wish to read out of the gps");
                SendValue(kAppRegionRead, static_cast<uint32_t>(region_), 4);
            } else {
                SendValue(kAppCommand, static_cast<uint32_t>(row.command), 2);
            }
            break;
        }
        case kStWrjob:
            busySending_ = true;
            // False means the transfer ended or stopped, so the writer is not started.
            if (!SendGarRecords()) return;
            break;
        case kStWrnd:
        case kStNdAvd:
            busySending_ = false;
            // The end of a record or database send; only the database send shows its final
            // progress here.
            if (state == kStNdAvd) ShowPacketProgress();
            Sequencer(kStFinish);
            return;
        case kStNdLoader:
            busySending_ = false;
            ShowPacketProgress();
            Sequencer(kStNdLoader);
            return;
        case kStLdrErase:
        case kStAvdErase: {
            // The loader erase always uses region 12, while the database erase uses region_ as set
            // at kStS10.
            const int region = state == kStLdrErase ? kLoaderRegion : region_;
            if (state == kStLdrErase) {
                Log("Erasing region 0C for loader");
            } else {
                Log(StringFormatC("Erasing region %02X for %s database", region, UsbRegionName(region)));
            }
            SendValue(kAppErase, static_cast<uint32_t>(region), 2);
            Log(state == kStLdrErase ? "Waiting for Erase to end ..... "
                                     : "Waiting for Erase to end ..... (Don't despair, this might take ages)");
            // The block offset and packet count start again for the send that follows the erase.
            sendOffset_ = 0;
            receivedCount_ = 0;
            break;
        }
        case kStLdrSend:
            busySending_ = true;
            // The loader is sent without skipping blank blocks, and its region end carries the
            // loader region.
            if (!SendBlocks(loader_, softwareUpdate_ ? "swldr.bin" : LoaderFileName(), false, kLoaderRegion, kStNdLoader)) {
                return;
            }
            break;
        case kStAvdSend:
            busySending_ = true;
            if (!SendBlocks(checks.sendFile, softwareUpdate_ ? "sw.bin" : fileName, true, 0, kStNdAvd)) return;
            break;
        default:
            Log(StringFormatC("Unimplemented WProc case 0x%02x", state));
            return;
    }
    ActivateWrite();
}

// Queues up to kBatch records from the send file and returns whether the transfer still runs; it
// returns false after a read error too.
bool CUsbView::SendGarRecords() {
    for (int sent = 0; sent < kBatch; ++sent) {
        GarRecord record;
        const GarRead read = ReadGarRecordFrom(checks.sendFile, record);
        // The file's product data record only sets garProductId_ from its first 16-bit value; it
        // is not sent and does not count toward the batch.
        if (read == GarRead::Ok && record.id == kGarProductData) {
            if (record.Reaches(1)) garProductId_ = record.S16(0);
            --sent;
            continue;
        }
        // A failed read with no read error is the end of the file.
        if (read != GarRead::Ok && checks.sendFile.ReadError() != 0) {
            EndTransfer(platform::WithReason("Cannot read " + fileName, checks.sendFile.ReadError()));
            return false;
        }
        if (read != GarRead::Ok) {
            // A file that ends without its end record gets an end packet, so the unit still sees
            // the end.
            if (lastGarId_ != kGarEnd) {
                Message("Unexpected End of File");
                SendValue(kAppEnd, 0, 2);
            }
        } else {
            lastGarId_ = record.id;
            std::memcpy(transmit_, record.data, static_cast<size_t>(record.size));
            SetupTx(static_cast<uint16_t>(record.id), static_cast<uint32_t>(record.size));
            // receivedCount_ counts the packets sent here, for the progress shown.
            ++receivedCount_;
            if (record.id != kGarEnd) continue;
        }
        // The end: an empty transport packet ends the USB transfer.
        QueueTransportPacket(0);
        // state_ becomes kStWrnd, whose WProc clears busySending_ and goes to kStFinish.
        state_ = kStWrnd;
        break;
    }
    ShowPacketProgress();
    return usb_->running;
}

// Sends a file as 128-byte blocks of offset plus data, up to kBatch per call. At the end of the
// file it sends the region end with endValue and sets state_ to nextState.
bool CUsbView::SendBlocks(TransferFile& file, const std::string& name, bool skipBlank, uint16_t endValue,
                          int nextState) {
    for (int sent = 0; sent < kBatch;) {
        uint8_t block[kBlock];
        const size_t n = file.Read(block, sizeof block);
        if (n < 1 && file.ReadError() != 0) {
            EndTransfer(platform::WithReason("Cannot read " + name, file.ReadError()));
            return false;
        }
        if (n < 1) {
            SendValue(kAppRegionEnd, endValue, 2);
            state_ = nextState;
            break;
        }
        const uint32_t offset = sendOffset_;
        // The offset also advances past skipped blank blocks, so each later block keeps its place.
        // With blocks at 0 and 128 sent and the block at 256 blank, the next block goes out at
        // 384.
        sendOffset_ += static_cast<uint32_t>(n);
        if (skipBlank && AllBlank(block, n)) continue;
        // Packet layout is the 4-byte offset followed by the n bytes, so a full block is 132
        // bytes.
        PutUsbU32(transmit_, offset);
        std::memcpy(transmit_ + 4, block, n);
        SetupTx(kAppBlock, static_cast<uint32_t>(n + 4));
        ++receivedCount_;
        ++sent;
    }
    ShowPacketProgress();
    return usb_->running;
}

void CUsbView::StoreUnitSerial(const uint8_t* data, size_t size) {
    // Only the first session's serial is kept and logged, and unitData_ holds at most its own
    // size.
    if (phase_ != 0) return;
    unitDataSize_ = size < sizeof unitData_ ? size : sizeof unitData_;
    std::memcpy(unitData_, data, unitDataSize_);
    const uint32_t first = unitDataSize_ >= 4 ? UsbU32(unitData_) : 0;
    // A 4-byte payload is the serial number. A payload of any other size shows its first 4 bytes
    // in hex and, at any debug level, the remaining bytes one by one.
    std::string line = size == 4 ? StringFormatC("Unit Serial Number: %u ", first) : StringFormatC("Unit Serial Bytes: 0x%08x ", first);
    if (DebugLevel() != 0) {
        for (size_t i = 4; i < unitDataSize_; ++i) line += StringFormatC("%02x ", unitData_[i]);
    }
    Log(line);
    Log("");
}

void CUsbView::WriteRecord(int id, const uint8_t* data, size_t size) {
    if (app_.UsbOptions().detailsOnly || !output_.IsOpen()) return;
    // A region read's file holds the region's bytes alone.
    if (database >= 0 && database < kUsbDatabases && UsbDatabaseTable[database].command < 0) return;
    // Output records are an id byte, a length byte and up to 255 data bytes. Longer data is cut,
    // and only the id's low byte is stored.
    const size_t n = size > 255 ? 255 : size;
    const uint8_t head[2] = {static_cast<uint8_t>(id), static_cast<uint8_t>(n)};
    if (!output_.Write(head, 2) || !output_.Write(data, n)) CannotWriteOutput();
}

void CUsbView::CannotWriteOutput() {
    // EIO is used when errno is 0 after the failed write.
    const int error = errno != 0 ? errno : EIO;
    Message(StringFormatC("Unable to write '%s': %s", fileName.c_str(), std::strerror(error)));
    EndTransfer("Cannot proceed");
}

void CUsbView::ReadRecord(int id, const uint8_t* data, size_t size) {
    if (mode != kUsbRead) return;
    // The file ends with its end record: what a unit sends after it is not stored.
    if (endStored_) {
        ++afterEnd_;
        return;
    }
    if (database == kUsbDbScreen && id == kGarScreenDump && !screenCounted_) {
        // A screen comes without its count: the rows of the first record tell it.
        screenCounted_ = true;
        // The row count is the 32-bit value at byte 20, and the expected count is the rows plus
        // this first record. For example, 100 rows give 101, stored as the bytes 0x65 0x00 ahead
        // of the first record.
        const uint32_t rows = size >= 24 ? UsbU32(data + 20) : 0;
        expectedCount_ = static_cast<int>(rows + 1);
        const uint8_t count[2] = {static_cast<uint8_t>(expectedCount_), static_cast<uint8_t>(expectedCount_ >> 8)};
        WriteRecord(kGarRecordCount, count, 2);
    }
    WriteRecord(id, data, size);
    ++receivedCount_;
    ShowPacketProgress();
    // The unit sends no end for a screen, so an end record with value 32 is written once the count
    // is reached; records after it are dropped.
    if (database == kUsbDbScreen && receivedCount_ == expectedCount_) {
        const uint8_t end[2] = {kScreenEndValue, 0};
        WriteRecord(kGarEnd, end, 2);
        endStored_ = true;
    }
}

void CUsbView::WriteRegionBlock(const uint8_t* data, size_t size) {
    // Only block packets of a read are stored; those that arrive while sending are ignored.
    if (busySending_ || mode != kUsbRead || size < 4 || !output_.IsOpen()) return;
    const uint32_t offset = UsbU32(data);
    int64_t end = output_.Size();
    // Memory the unit did not send is erased: the gap is filled with 0xFF.
    static const std::string kBlank(256, '\xFF');
    bool written = true;
    // Pieces of up to 256 bytes fill from the file's end to the offset: an end of 0 and an offset
    // of 600 give pieces of 256, 256 and 88.
    while (written && end < static_cast<int64_t>(offset)) {
        const int64_t piece = static_cast<int64_t>(offset) - end < 256 ? static_cast<int64_t>(offset) - end : 256;
        output_.Seek(end);
        written = output_.Write(kBlank.data(), static_cast<size_t>(piece));
        end += piece;
    }
    // A block below the file's end overwrites the bytes already there.
    output_.Seek(offset);
    if (!written || !output_.Write(data + 4, size - 4)) {
        CannotWriteOutput();
        return;
    }
    ++receivedCount_;
    ShowPacketProgress();
}

// Handles the packet the reader delivered into receive_: transport packets drive the sequencer,
// while application packets are logged or stored.
void CUsbView::RProc() {
    const uint8_t type = UsbPacketType(receive_);
    const uint16_t id = UsbPacketId(receive_);
    const uint8_t* data = receive_ + kUsbHeaderSize;
    const size_t size = receiveSize_;
    if (DebugLevel() & kDebugTrace) Trace("RProc", StringFormatC(" %s 0x%x", UsbStateName(state_), id));
    if (type == kUsbTransport) {
        switch (id) {
            case 0:
                // A zero header marked as coming from the interrupt pipe is the reader's silence
                // tick; it lets the waiting state check again, as kStRdjob does.
                if (receive_[1] == kUsbFromInterrupt) Sequencer(state_);
                break;
            // The reader itself turns to the bulk pipe after this packet.
            case kUsbDataAvailable:
                break;
            case kUsbSessionStarted:
                StoreUnitSerial(data, size);
                Sequencer(state_);
                break;
            case kUsbStateReply:
                // Byte 1 of the reply is kept for the check after the loader erase; a short reply
                // gives 0.
                stateReply_ = size >= 2 ? data[1] : 0;
                Sequencer(state_);
                break;
            default:
                Log(StringFormatC("Unimplemented RProc protocol case 0x%02x", id));
                break;
        }
        return;
    }
    switch (id) {
        // These ids are accepted and ignored.
        case 0: case 9: case 26: case 525:
            break;
        case kAppEnd:
            // The end record is stored once, and never for screens, whose end ReadRecord writes.
            if (mode == kUsbRead && database != kUsbDbScreen && !endStored_) {
                WriteRecord(id, data, size);
                endStored_ = true;
            }
            if (receivedCount_ != expectedCount_) {
                Log(StringFormatC(" *** BEWARE *** Packets Exp=%d, Rec=%d", expectedCount_, receivedCount_));
            }
            break;
        case kAppDateTime:
            if (size >= 8) {
                // Printed in the order byte 1, byte 0, the 16-bit value at 2, the 16-bit value at
                // 4, then bytes 6 and 7.
                Log(StringFormatC("Date: %2.2d/%2.2d/%4.4d  %2.2d:%2.2d:%2.2d", data[1], data[0], UsbU16(data + 2),
                                  UsbU16(data + 4), data[6], data[7]));
            }
            break;
        case kAppPosition:
            Log(HexDump("Current Position", data, static_cast<int>(size), 0));
            break;
        case kAppCount:
            // Read as signed, so 0xFFFF gives -1; a short packet gives 0.
            expectedCount_ = size >= 2 ? static_cast<int16_t>(UsbU16(data)) : 0;
            Log(StringFormatC("%d Packets to Transfer", expectedCount_));
            if (mode == kUsbRead && !endStored_) WriteRecord(id, data, size);
            break;
        case kAppVersion:
            // strnlen keeps the text inside the packet when it has no terminator.
            Log("Software Version " + std::string(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size)));
            break;
        case kAppBlock:
            WriteRegionBlock(data, size);
            break;
        case kAppSerial:
            StoreUnitSerial(data, size);
            break;
        case kAppRegionEnd:
            EndTransfer("Transfer Complete");
            break;
        case kAppRegionAnswer:
            if (size >= 2 && UsbU16(data) == 1) {
                EndTransfer("This memory region is not available in this gps unit - Transfer aborted");
            } else {
                Log(StringFormatC("Received \"start %s region transfer\"", UsbRegionName(region_)));
            }
            break;
        case kAppTextList:
            // Unit lines are shown only in the first session, not again after a restart.
            if (phase_ == 0) AddLines(TextStringLines(data, static_cast<int>(size)));
            break;
        case kAppProtocolArray:
            if (phase_ == 0) AddLines(ProtocolArrayLines(data, static_cast<int>(size)));
            break;
        case kAppProductData: {
            if (phase_ != 0) break;
            ProductData product;
            AddLines(ProductDataLines(data, static_cast<int>(size), &product));
            unitProductId_ = product.productId;
            // Only the first 4 bytes of the product data go to the output.
            if (mode == kUsbRead) WriteRecord(id, data, size < 4 ? size : 4);
            break;
        }
        default:
            // Ids that are neither listed nor data records are logged, not stored.
            if (IsDataRecord(id)) {
                ReadRecord(id, data, size);
            } else {
                Log(StringFormatC("Unimplemented RProc application case 0x%02x", id));
            }
            break;
    }
}
