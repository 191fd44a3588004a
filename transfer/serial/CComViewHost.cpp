// The emulated unit of the view (Host mode, and the emulator child): the fixed replies of the
// chosen model, the host files served and received, baud offers, and the erase of the unit's
// memory in idle time.
#include <cstring>

#include "common/CLocale.h"
#include "transfer/common/GarTables.h"
#include "transfer/common/HostFileTable.h"
#include "transfer/serial/BaudTable.h"
#include "transfer/serial/CComApp.h"
#include "transfer/serial/CComSetupDlg.h"
#include "transfer/serial/CComView.h"
#include "transfer/serial/EmulatedModels.h"

namespace {

// Bytes written per EraseStep call, all 0xFF.
constexpr int kEraseBlock = 256;
constexpr int kStartPositionData = 49;
constexpr int kStopPositionData = 50;
constexpr int kLapsCommand = 117;
// Region value of a whole new database (command 13). Its low byte is 0, so EraseBlocks sizes it by
// model, and EraseImageFile gives it idle job 2.
constexpr int kNewDatabase = 256;

// Blocks of 256 bytes the emulated unit erases, by region, else by model.
int EraseBlocks(int region, int model) {
    switch (region & 0xFF) {
        case 4: return 1024;
        case 10: return 32768;
        case 12: return 128;
        case 14:
        case 79: return 2048;
        case 39: return 16384;
        default: break;
    }
    switch (model) {
        case 12: return 10240;
        case 4:
        case 6:
        case 7:
        case 8:
        case 9:
        case 10:
        case 11: return 8192;
        case 5: return 6144;
        case 3: return 5888;
        case 2: return 1024;
        case 1: return 4096;
        default: return 3072;
    }
}

constexpr uint8_t kReply7B[8] = {0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr uint8_t kReply63[12] = {0x3F, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

}  // namespace

// The first row whose command or record id matches, and whose region is any (negative) or the
// current region_. An unmatched command gives -1; an unmatched record goes to KindOfOtherRecord.
int CComView::FindHostKind(int value, bool byCommand) const {
    for (int kind = 0; kind < kHostFileKinds; ++kind) {
        const HostFileRow& row = HostFileTable[kind];
        if ((byCommand ? row.command : row.recordId) == value && (row.region < 0 || row.region == region_)) return kind;
    }
    return byCommand ? -1 : KindOfOtherRecord(value);
}

// Models 8 to 11 also send a 68-byte zeroed text of two NUL-separated strings (32 + 1 + 33 bytes,
// two zeros after). The protocol array goes only when the model has one.
void CComView::SendUnitDetails() {
    const std::vector<uint8_t> product = ProductDataPayload(emulatedModel);
    Send(255, product.data(), static_cast<int>(product.size()));
    if (emulatedModel >= 8 && emulatedModel <= 11) {
        uint8_t text[68] = {};
        const char* first = "VERSTDB Terrain Database Missing";
        const char* second = "VERSOBS Obstacle Database Missing";
        std::memcpy(text, first, std::strlen(first));
        std::memcpy(text + std::strlen(first) + 1, second, std::strlen(second));
        Send(248, text, sizeof text);
    }
    const std::vector<uint8_t> protocols = ProtocolArrayPayload(emulatedModel);
    if (!protocols.empty()) {
        Send(253, protocols.data(), static_cast<int>(protocols.size()));
    }
}

// Sent as packet 38, the one a client reports as the serial number.
void CComView::SendUnitId() {
    const std::vector<uint8_t> id = UnitIdPayload(emulatedModel);
    Send(38, id.data(), static_cast<int>(id.size()));
}

void CComView::AbandonHostJob() {
    // A client that starts again (unit details, 254, or a prepare, 28) leaves the job it broke
    // off: its files are closed and its timers stopped, so that the new job starts clean and no
    // half-received file stays open.
    if (state_ == HOSTJOB) return;
    // The idle job is cleared before the files close, so no EraseStep writes to a closed receive
    // file; timer 1 is the engine's own.
    app_.SetIdleJob(0);
    eraseJob_ = 0;
    KillTimer(1);
    timerId_ = 0;
    CloseTransferFiles();
    state_ = HOSTJOB;
    packets_ = expected_ = 0;
}

void CComView::HostRequest(int id) {
    const uint8_t* data = PacketData();
    const int size = PacketSize();
    switch (id) {
        case 254:
            AbandonHostJob();
            Log("Sending Unit Details");
            SendUnitDetails();
            break;
        case 28: {
            AbandonHostJob();
            // On a port a host may follow the prepare packet with a baud request whose reply it
            // takes for the next packet: only the emulator child, whose peer is this program,
            // answers with the software version.
            if (portIndex_ != kPortServer) break;
            const char* version = emulatedModel >= 6 ? " 4.90 " : " 2.06 ";
            Send(32, reinterpret_cast<const uint8_t*>(version), 7);
            const uint8_t one = 1;
            Send(9, &one, 1);
            Log("Sent Software Version");
            break;
        }
        case 48: {
            // Product id 53 gets no answer to a baud request.
            if (checks.unitProductId == 53) break;
            // Example: with maxBaud 5 and a request nearest index 7, the reply offers entry 5.
            // OfferBaudrate still gets the nominal rate of the unclamped entry.
            const long requested = size >= 4 ? static_cast<long>(data[0] | data[1] << 8 | data[2] << 16 |
                                                                 static_cast<uint32_t>(data[3]) << 24)
                                             : 0;
            const int nearest = NearestBaudIndex(requested);
            int index = nearest < 0 ? 0 : nearest;
            if (index > maxBaud) index = maxBaud;
            OfferBaudrate(BaudTable[nearest < 0 ? 0 : nearest].nominal, index);
            const uint32_t offered = static_cast<uint32_t>(BaudTable[index].offered);
            const uint8_t reply[4] = {static_cast<uint8_t>(offered), static_cast<uint8_t>(offered >> 8),
                                      static_cast<uint8_t>(offered >> 16), static_cast<uint8_t>(offered >> 24)};
            agreedRate_ = BaudTable[index].nominal;
            // The state and ack wait are saved for EndHostBaudChange, and the reply is sent with
            // an ack awaited in BAUDREQU.
            savedState_ = state_;
            savedAckWait_ = ackWait_;
            ackWait_ = true;
            Send(49, reply, 4);
            state_ = BAUDREQU;
            break;
        }
        case 75: {
            // Signed 16-bit little-endian region. The kind is the row of record id 36 for that
            // region, or kind 0 when there is none.
            region_ = size >= 2 ? static_cast<int16_t>(data[0] | data[1] << 8) : 0;
            Log(StringFormatC("Received: \"Request Start Region %d Receive\"", region_));
            int kind = FindHostKind(36, false);
            if (kind < 0) kind = 0;
            database = kind;
            // The erase runs only when the file opened; the receive state is entered either way.
            if (OpenHostReceiveFile(kind, true)) EraseImageFile(kind, region_);
            state_ = HOSTRX;
            // A region receive has no count record: the saved count starts at 0, so that no
            // count of an earlier job goes into this file.
            savedCount_[1] = 27;
            savedCount_[2] = 2;
            savedCount_[3] = savedCount_[4] = 0;
            countReceived_ = true;
            break;
        }
        case 123:
            Log("Received 0x7b request");
            Send(126, kReply7B, sizeof kReply7B);
            break;
        default:
            HostRecord(id);
            break;
    }
}

void CComView::HostRecord(int id) {
    // With no job open, a stray end record is ignored. A count record is saved whole and waits for
    // the first data record.
    if (state_ == HOSTJOB) {
        if (id == kGarEnd || id == 45) return;
        if (id == kGarRecordCount) {
            std::memcpy(savedCount_, received_, static_cast<size_t>(PacketSize()) + 3);
            countReceived_ = true;
            state_ = HOSTRX;
            return;
        }
        // Records without a count: a receive as if a count of 0 had come.
        countReceived_ = false;
        savedCount_[1] = 27;
        savedCount_[2] = 2;
        savedCount_[3] = savedCount_[4] = 0;
        state_ = HOSTRX;
    }
    if (state_ != HOSTRX) return;
    if (id == kGarEnd || id == 45) {
        // Example: a count of 120 with 5 placeholders dropped rewrites the two count bytes at
        // offset 8 as 115 (73 00). The position then returns to the file's end before the end
        // record is stored.
        if (placeholdersDropped_ > 0 && countReceived_) {
            // The stored count becomes that of the records kept (after the product data).
            expected_ -= placeholdersDropped_;
            const uint8_t count[2] = {static_cast<uint8_t>(expected_), static_cast<uint8_t>(expected_ >> 8)};
            checks.receiveFile.Seek(8);
            WriteReceived(count, sizeof count);
            checks.receiveFile.Seek(checks.receiveFile.Size());
        }
        StoreRecord(received_);
        // The mismatch is logged for kGarEnd only, not for 45.
        if (packets_ != expected_ && id == kGarEnd)
            Log(StringFormatC(" *** BEWARE *** Packets Exp=%d, Rec=%d", expected_, packets_));
        EndOfJob();
        return;
    }
    // A second count inside a receive is ignored.
    if (id == kGarRecordCount) return;
    // The first data record opens the file. When that fails the state is back to HOSTJOB and the
    // record is dropped.
    if (!checks.receiveFile.IsOpen()) {
        StartHostReceive();
        if (state_ != HOSTRX) return;
    }
    // Dropped records are counted so the stored count can be lowered at the end.
    if (IsPlaceholderRecord(id)) {
        ++placeholdersDropped_;
        return;
    }
    StoreRecord(received_);
    ShowPacketProgress();
}

bool CComView::IsPlaceholderRecord(int id) const {
    // Units from kNewerUnitProductId on keep these records, so none is dropped.
    if (EmulatedModelTable[emulatedModel].productId >= kNewerUnitProductId) return false;
    const uint8_t* data = PacketData();
    const int size = PacketSize();
    const auto all = [data](int from, int to, auto test) {
        for (int i = from; i < to; ++i) {
            if (!test(data[i])) return false;
        }
        return true;
    };
    // A title: no position (0, 0) and no segment start.
    if (id == kGarTrackPoint) return size >= 13 && all(0, 8, [](uint8_t b) { return b == 0; }) && data[12] == 0;
    // A link: a blank ident.
    if (id == kGarRouteWaypoint) return size >= 6 && all(0, 6, [](uint8_t b) { return b == ' ' || b == 0; });
    return false;
}

bool CComView::OpenHostReceiveFile(int kind, bool truncate) {
    if (checks.OpenReceiveFile(kind, truncate)) return true;
    hostWriteFailed_ = true;
    return false;
}

// The kind comes from the record id. GAR kinds (region -1) start the file empty; image kinds open
// it without truncation.
void CComView::StartHostReceive() {
    const int kind = FindHostKind(received_[1], false);
    if (kind < 0) {
        LogParagraph("Unknown data type");
        state_ = HOSTJOB;
        return;
    }
    database = kind;
    const bool garKind = HostFileTable[kind].region == -1;
    if (!OpenHostReceiveFile(kind, garKind)) {
        state_ = HOSTJOB;
        return;
    }
    // Signed 16-bit count of the saved count record; 0 when none came.
    const int count = static_cast<int16_t>(savedCount_[3] | savedCount_[4] << 8);
    const char* name = HostFileTable[kind].name;
    const char* file = HostFileTable[kind].file;
    Log(count > 0 ? StringFormatC("Receiving %s Database into file '%s' (%d packets)", name, file, count)
                  : StringFormatC("Receiving %s Database into file '%s'", name, file));
    expected_ = count;
    placeholdersDropped_ = 0;
    if (garKind) {
        // A GAR file begins with the product data of the unit it came from: this one's.
        const EmulatedModel& unit = EmulatedModelTable[emulatedModel];
        // Product record: id, size 4, then product id and version, each little-endian.
        const uint8_t product[2 + 4] = {kGarProductData, 4, static_cast<uint8_t>(unit.productId),
                                        static_cast<uint8_t>(unit.productId >> 8), static_cast<uint8_t>(unit.version),
                                        static_cast<uint8_t>(unit.version >> 8)};
        WriteReceived(product, sizeof product);
    }
    // The count goes after the product data only when the host sent one.
    if (countReceived_) StoreRecord(savedCount_);
}

void CComView::SetHostJob(int command) {
    if (Tracing()) Trace(TraceLine("SetHostJob").Name(TransferStateName(state_)).Hex(static_cast<unsigned>(command)));
    switch (command) {
        case 1:
        case 3:
        case 4:
        case 6:
        case 7: {
            // Each of these commands is looked up by command in the table, and that row's file is
            // served.
            const int kind = FindHostKind(command, true);
            const char* file = HostFileTable[kind].file;
            Log(StringFormatC("Sending %s Database from file '%s'", HostFileTable[kind].name, file));
            database = kind;
            // Without its file the unit holds none of these records: an empty transfer.
            if (!checks.OpenSendFile(kind, false)) Log(StringFormatC("Unable to Open '%s' for reading - no records sent", file));
            SendHostFile(command);
            break;
        }
        case kLapsCommand:
            // Files are closed so that SendHostFile finds none open and sends no records.
            CloseTransferFiles();
            Log("Sending no laps");
            SendHostFile(command);
            break;
        case kStartPositionData:
        case kStopPositionData:
            // The unit takes them without an answer; it keeps no position to send.
            break;
        case 8:
            LogParagraph("POWER DOWN");
            break;
        case 11:
            LogParagraph("Set defaults and POWER DOWN");
            break;
        case 12:
            // Command 12 is answered with the counted packets as a little-endian count record,
            // acknowledged.
            Send2(27, checks.countedPackets & 0xFF, checks.countedPackets >> 8 & 0xFF);
            ackWait_ = true;
            break;
        case 13:
            region_ = 0;
            database = kKindAviation;
            // When the file does not open, nothing is erased and the failure is kept for the exit
            // status.
            if (!OpenHostReceiveFile(kKindAviation, true)) return;
            EraseImageFile(kKindAviation, kNewDatabase);
            break;
        case 14:
            Log("Sending Time Stamp");
            SendUnitId();
            break;
        case 57:
        case 58:
            break;
        case 63:
            Send(95, kReply63, sizeof kReply63);
            break;
        default:
            LogParagraph(StringFormatC("Request to set unknown mode (%x)", command));
            break;
    }
}

// hostCommand_ keeps the request being answered; WProc(WRJOB) sends the records through
// SendGarRecord.
void CComView::SendHostFile(int command) {
    hostCommand_ = command;
    packets_ = 0;
    ackWait_ = true;
    countSent_ = false;
    WProc(WRJOB);
}

// Regions below kNewDatabase get idle job 1 (data requested after the erase), a new database job
// 2. The database is set to aviation whatever the kind.
void CComView::EraseImageFile(int kind, int region) {
    Log(StringFormatC("Erasing Image File '%s'", HostFileTable[kind].file));
    eraseBlocks_ = EraseBlocks(region, emulatedModel);
    app_.SetIdleJob(region < kNewDatabase ? 1 : 2);
    SetWaitCursor(true);
    database = kKindAviation;
}

// One 256-byte block per idle call; the job number is returned while blocks remain, and 0 ends the
// idle job. At the end the file is synced and closed, then the 2000 ms timer with eraseJob_ set
// leads OnTimer to EndOfErase.
int CComView::EraseStep(int job) {
    static const std::vector<uint8_t> blank(kEraseBlock, 0xFF);
    if (eraseBlocks_ > 0) {
        // WriteReceived keeps the errno, so CloseTransferFiles marks the Host-mode failure.
        if (!WriteReceived(blank.data(), blank.size())) {
            // The unit's memory could not be erased: no request follows.
            eraseBlocks_ = 0;
            SetWaitCursor(false);
            CloseTransferFiles();
            return 0;
        }
        --eraseBlocks_;
    }
    if (eraseBlocks_ > 0) return job;
    SetWaitCursor(false);
    if (!SyncReceiveFile()) {
        Log(WriteErrorText());
        CloseTransferFiles();
        return 0;
    }
    CloseTransferFiles();
    StartTimer(2000);
    eraseJob_ = job;
    return 0;
}

void CComView::EndOfErase() {
    Log("End of Erase");
    if (eraseJob_ == 1) {
        Log("Requesting Data");
        Send2(74, 0, 0);
        // lastTxId_ 255 keeps TProc silent, with no resend, while the data is awaited.
        lastTxId_ = 255;
    } else if (eraseJob_ == 2) {
        Log("Requesting new Database");
        SendCommand(12);
    }
    // Cleared, so the next engine timer goes to the Sequencer again.
    eraseJob_ = 0;
}
