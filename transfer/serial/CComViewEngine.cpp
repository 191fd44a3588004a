// The protocol engine of the view: the states of a transfer and the procedures that move
// them (Sequencer, WProc, RProc, TProc), the window timer and the end of a transfer.
#include <cerrno>
#include <cstring>

#include "common/CLocale.h"
#include "platform/App.h"
#include "transfer/common/CComDoc.h"
#include "transfer/common/HostFileTable.h"
#include "transfer/common/UnitDetails.h"
#include "transfer/serial/BaudTable.h"
#include "transfer/serial/CComApp.h"
#include "transfer/serial/CComSetupDlg.h"
#include "transfer/serial/CComView.h"

namespace {

// The loader and VRP regions differ from other image regions only in their log line and in
// WRAVDND, where they continue through CONT295 instead of stopping the transfer.
constexpr int kLoaderRegion = 12;
constexpr int kVrpRegion = 79;
// StartTimer only ever sets this id, and OnTimer takes only this id for the engine; any other id
// goes to LogView.
constexpr int kTimerId = 1;

// Little-endian: 9600 (0x2580) is written as 80 25 00 00.
void PutU32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> 8 * i);
}

// Reads the same order back. The top byte is widened to uint32_t before its shift by 24, so a byte
// of 0x80 or more does not shift into the sign bit of an int.
uint32_t GetU32(const uint8_t* in) {
    return in[0] | in[1] << 8 | in[2] << 16 | static_cast<uint32_t>(in[3]) << 24;
}

}  // namespace

// timerId_ marks a pending engine timer for TimerId(); OnTimer clears it again when the one-shot
// fires.
void CComView::StartTimer(unsigned ms) {
    timerId_ = kTimerId;
    SetTimer(kTimerId, ms);
}

void CComView::LogParagraph(const std::string& text) {
    Log(text);
    Log("");
}

// The host write failure must be taken before writeError_ is cleared, or a failed Host-mode
// receive would be lost from TransferFailed(). Client modes close the files without marking
// anything.
void CComView::CloseTransferFiles() {
    if (writeError_ != 0 && mode == kModeHost) hostWriteFailed_ = true;
    checks.sendFile.Close();
    checks.receiveFile.Close();
    writeError_ = 0;
}

// Without a document no progress is shown.
void CComView::ShowPacketProgress() {
    if (CComDoc* doc = GetDoc()) doc->ShowPacketProgress(packets_);
}

// Command packet: id 10, the command in the first byte, zero in the second.
void CComView::SendCommand(int command) { Send2(10, command, 0); }

// A higher rate is asked for only once per link: while still at the base rate (currentBaud_ 0) and
// not after a request that went unanswered (baudResult_ 2).
bool CComView::CanRequestBaud() const { return maxBaud > 0 && currentBaud_ == 0 && baudResult_ != 2; }

// The sync comes first, so its result chooses the log line; CloseTransferFiles then records any
// failed write for the exit status.
void CComView::HostJobEnds() {
    LogParagraph(SyncReceiveFile() ? "Host Transfer Complete" : WriteErrorText());
    CloseTransferFiles();
}

// Each case either hands a step to WProc or a timer and returns, or sets the next state and
// continues the loop, so several states can pass in one call. A timeout argument leaves state_ as
// it was, so the case can test arg against RTIMEOUT. For example, the 1000 ms timer set in RDHB
// fires as TTIMEOUT, state_ stays WTHB and the loop runs the WTHB case.
void CComView::Sequencer(int arg) {
    if (Tracing()) Trace(TraceLine("Sequencer").Name(TransferStateName(state_)).Name(TransferStateName(arg)));
    if (arg != RTIMEOUT && arg != TTIMEOUT) state_ = static_cast<TransferState>(arg);
    for (;;) {
        switch (state_) {
            case PREPARE:
            case IDLE: {
                // PREPARE starts a whole transfer and clears its end markers. IDLE clears only the
                // counters of one job.
                const bool prepare = state_ == PREPARE;
                if (prepare) {
                    SetBusy(true);
                    ActivateRead();
                    loaderFlag_ = false;
                    endText_.clear();
                    endStored_ = false;
                    afterEnd_ = 0;
                }
                region_ = 0;
                expected_ = 0;
                ackWait_ = false;
                errorCount_ = 0;
                // Host mode waits for requests instead of sending any.
                if (mode == kModeHost) {
                    state_ = HOSTJOB;
                    continue;
                }
                // PREPARE sends packet 28 and leaves the state at IDLE. A plain IDLE starts with
                // the request for unit details.
                WProc(prepare ? PREPARE : RQUD);
                return;
            }
            case RDUD:
                // Only a write is checked against the model; a true result from the check aborts
                // the transfer.
                if (mode == kModeWrite && checks.CheckCompatibility()) {
                    StopTransfer("Transfer Aborted (Wrong Model)");
                    return;
                }
                WProc(RQTS);
                return;
            case RDTS:
                // A failed upload check stops here with no further step.
                if (!UploadChecks()) return;
                if (CanRequestBaud()) {
                    WProc(RQHB);
                    return;
                }
                state_ = STJOB;
                continue;
            case RDHB:
                // A reply (packet 49 calls Sequencer with the current state) waits 1000 ms before
                // the switch. A timeout marks the request failed, so no further request is made
                // and RQLB is skipped.
                if (arg != RTIMEOUT) {
                    state_ = WTHB;
                    StartTimer(1000);
                    return;
                }
                baudResult_ = 2;
                state_ = STJOB;
                continue;
            case WTHB:
                // The rate is switched first, then HBSEND3A sends command 58 with acks awaited.
                ChangeBaudrate();
                ackWait_ = true;
                repeats_ = 0;
                ActivateRead();
                WProc(HBSEND3A);
                return;
            case STJOB:
                packets_ = 0;
                state_ = mode == kModeRead ? RDJOB : mode == kModeWrite ? WRJOB : NDJOB;
                continue;
            case RDJOB:
                WProc(RDJOB);
                return;
            case WRJOB:
                // Obstacle data is refused for product ids below 145.
                if (database == kKindObstacles && checks.unitProductId < 145) {
                    Message("Sorry, Obstacle database not accepted by this model");
                    StopTransfer("Transfer Aborted");
                    return;
                }
                // GAR kinds go record by record, each acknowledged. Aviation and obstacle data go
                // as an image through WriteImageJob.
                if (database != kKindAviation && database != kKindObstacles) {
                    ackWait_ = true;
                    countSent_ = false;
                    WProc(WRJOB);
                } else {
                    WProc(WRAVDJOB);
                }
                return;
            // Nothing to do while the unit erases: TProc counts the waits, and packet 74 resumes
            // the blocks.
            case WFERASE:
                return;
            // Clearing the transmit history and lastTxId_ keeps TProc from resending a packet of
            // the job before while the view waits.
            case HOSTJOB:
                Log(StringFormatC("%s MODE - Waiting for Request from GPS", portIndex_ == kPortServer ? "SERVER" : "HOST"));
                tx_.Clear();
                previousTx_.Clear();
                lastTxId_ = 0;
                expected_ = 0;
                packets_ = 0;
                ackWait_ = false;
                if (!reader_.Active()) ActivateRead();
                return;
            // Reached from the 300 ms timer of EndOfJob after a raised rate: back to the first
            // table rate, the receive file ended and closed, then the wait for the next request.
            case HREVERT:
                agreedRate_ = BaudTable[0].nominal;
                ChangeBaudrate();
                ActivateRead();
                HostJobEnds();
                state_ = HOSTJOB;
                continue;
            // Entered by the 2000 ms timer of WRAVDND after a loader or VRP region. With a rate
            // request still possible, the prepare packet goes first; when not busy the state stays
            // PREP295 with nothing sent.
            case CONT295:
                ActivateRead();
                if (CanRequestBaud()) {
                    state_ = PREP295;
                    if (Busy()) {
                        ackWait_ = true;
                        WProc(PREP295);
                    }
                    return;
                }
                state_ = STJOB;
                continue;
            case NDJOB:
                if (mode == kModeHost) {
                    HostJobEnds();
                    state_ = HOSTJOB;
                    continue;
                }
                state_ = RQLB;
                continue;
            case RQLB:
                // The rate is reset only when it was raised and the raise had not failed, and only
                // while busy; otherwise the transfer finishes at once.
                if (currentBaud_ != 0 && baudResult_ != 2 && Busy()) {
                    WProc(RQLB);
                    return;
                }
                state_ = FINISH;
                continue;
            // The same reply and timeout handling as RDHB, but both ways end in FINISH.
            case RDLB:
                if (arg != RTIMEOUT) {
                    state_ = WTLB;
                    StartTimer(1000);
                    return;
                }
                baudResult_ = 2;
                state_ = FINISH;
                continue;
            case WTLB:
                ChangeBaudrate();
                state_ = FINISH;
                continue;
            case FINISH:
                StopTransfer(endText_.empty() ? "Transfer Complete" : endText_);
                return;
            default:
                StopTransfer(StringFormatC("Unknown Sequencer case %d", static_cast<int>(state_)));
                return;
        }
    }
}

// state_ is set first, so a case's later assignment is the state its reply is handled in. When not
// busy, only the state is recorded and nothing is sent.
void CComView::WProc(int state) {
    if (Tracing()) Trace(TraceLine("WProc").Name(TransferStateName(state_)).Name(TransferStateName(state)));
    state_ = static_cast<TransferState>(state);
    if (!Busy()) return;
    uint8_t rate[4];
    switch (state) {
        case IDLE:
            Sequencer(IDLE);
            break;
        case RQUD:
            Log("Requesting Unit Details");
            // Unit details request: id 254 with no data. The replies are taken in RDUD.
            Send(254, nullptr, 0);
            state_ = RDUD;
            break;
        case RQTS:
            Log("Requesting Unit Time Stamp");
            SendCommand(14);
            state_ = RDTS;
            break;
        // IDLE295 repeats the rate request of RQHB, without an ack wait.
        case IDLE295:
            ackWait_ = false;
            [[fallthrough]];
        case RQHB:
            // The rate is from BaudTable[maxBaud] as 4 little-endian bytes in packet 48. The 49
            // reply arrives in RDHB.
            Log(StringFormatC("Requesting %ld Baud", BaudTable[maxBaud].nominal));
            PutU32(rate, static_cast<uint32_t>(BaudTable[maxBaud].nominal));
            Send(48, rate, 4);
            state_ = RDHB;
            break;
        case HBSEND3A:
            // Units with a product id above 127 get command 58 on up to three calls in this state;
            // the next call after those goes on to STJOB. Other units go to STJOB at once.
            if (checks.unitProductId > 127 && repeats_ < 3) {
                ++repeats_;
                SendCommand(58);
            } else {
                ackWait_ = false;
                Sequencer(STJOB);
            }
            break;
        case RDJOB:
            Log(StringFormatC("Requesting the '%s' database", HostFileTable[database].name));
            SendCommand(HostFileTable[database].command);
            break;
        case WRJOB:
            SendGarRecord();
            break;
        case WRND:
            ackWait_ = false;
            Sequencer(NDJOB);
            break;
        case WRAVDJOB:
            WriteImageJob();
            break;
        // Logs which kind of image follows, then moves to WRAVD, so later calls only send blocks.
        case WFERASE:
            Log(region_ == kLoaderRegion ? "Sending Loader" : region_ == kVrpRegion ? "Sending VRP File" : "Sending Database");
            state_ = WRAVD;
            SendImageBlock();
            break;
        case WRAVD:
            SendImageBlock();
            break;
        // The rate goes back to the first table entry before the region ends, if it was raised.
        case WRAVDND:
            if (baudResult_ == 1 && currentBaud_ > 0) {
                agreedRate_ = BaudTable[0].nominal;
                ChangeBaudrate();
            }
            if (region_ == kLoaderRegion || region_ == kVrpRegion) {
                ackWait_ = false;
                state_ = CONT295;
                StartTimer(2000);
            } else {
                StopTransfer("Transfer Complete");
            }
            break;
        // Host mode: the state saved at the baud request comes back, and packet 0 is sent at the
        // new rate.
        case BAUDREQU:
            EndHostBaudChange(true);
            break;
        case RQLB:
            Log("Resetting Baudrate");
            PutU32(rate, static_cast<uint32_t>(BaudTable[0].nominal));
            Send(48, rate, 4);
            state_ = RDLB;
            break;
        // Prepare: packet 28 with two zero bytes, acknowledged. IDLE then takes the reply.
        case PREPARE:
            ackWait_ = true;
            Send2(28, 0, 0);
            state_ = IDLE;
            break;
        case PREP295:
            Send2(28, 0, 0);
            state_ = IDLE295;
            break;
        default:
            break;
    }
}

// savedState_ and savedAckWait_ are the ones HostRequest stored at packet 48. A job that was
// waiting on an ack is run again in its state, so it carries on at the new rate.
void CComView::EndHostBaudChange(bool announce) {
    ackWait_ = savedAckWait_;
    state_ = savedState_;
    ChangeBaudrate(announce);
    ActivateRead();
    if (savedAckWait_) Sequencer(savedState_);
}

// The first four bytes, little-endian, are shown in decimal and hex, or 0 when fewer than four
// came; debug levels add the remaining bytes in hex.
void CComView::ReportUnitSerial() {
    const uint8_t* data = PacketData();
    const int size = PacketSize();
    std::string line = StringFormatC("Unit Serial Number: %u (0x%08x) ", size >= 4 ? GetU32(data) : 0u,
                                     size >= 4 ? GetU32(data) : 0u);
    if (DebugLevel() != 0) {
        for (int i = 4; i < size; ++i) line = StringFormatC("%s%02x ", line.c_str(), data[i]);
    }
    LogParagraph(line);
}

// received_ holds the frame with the id at [1], the data size at [2] and the data from [3].
void CComView::RProc() {
    const int id = received_[1];
    if (Tracing()) Trace(TraceLine("RProc").Name(TransferStateName(state_)).Hex(static_cast<unsigned>(id)));
    const uint8_t* data = PacketData();
    const int size = PacketSize();
    auto logLines = [this](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) Log(line);
    };
    switch (id) {
        case 0:
        case 9:
            break;
        case 10:
            // An empty command packet becomes -1, which SetHostJob logs as an unknown mode.
            SetHostJob(size > 0 ? data[0] : -1);
            break;
        case 14:
            // The year is the little-endian pair data[2..3], e.g. E8 07 gives 2024; data[5] is not
            // shown.
            Log(StringFormatC("Date: %2.2d/%2.2d/%4.4d  %2.2d:%2.2d:%2.2d", data[1], data[0], data[2] | data[3] << 8,
                              data[4], data[6], data[7]));
            break;
        case 17:
            Log(HexDump("Current Position", received_ + 1, size + 2, 0));
            break;
        case 27:
            if (endStored_) {
                ++afterEnd_;
                break;
            }
            // Signed 16-bit little-endian count, e.g. 2C 01 gives 300. It falls through so that
            // the count record itself is stored as well.
            expected_ = static_cast<int16_t>(data[0] | data[1] << 8);
            Log(StringFormatC("%d Packets to Transfer", expected_));
            [[fallthrough]];
        case 12:
        case 19:
        case 29:
        case 30:
        case 31:
        case 34:
        case 35:
        case 36:
        case 69:
        case 98:
        case 99:
            if (mode == kModeHost) {
                HostRequest(id);
                break;
            }
            // The file ends with its end record: what a unit sends after it is not stored.
            if (endStored_) {
                ++afterEnd_;
                break;
            }
            // A screen read without a count record gets a count made up before its first record is
            // stored.
            if (id == 69 && database == kKindScreen && packets_ == 0 && expected_ == 0) MakeUpScreenCount();
            StoreRecord(received_);
            // The end record closes the file; any later record only raises afterEnd_.
            if (id == 12) {
                endStored_ = true;
                if (packets_ != expected_) Log(StringFormatC(" *** BEWARE *** Packets Exp=%d, Rec=%d", expected_, packets_));
                EndOfJob();
                break;
            }
            // The count record does not move the progress.
            if (id != 27) ShowPacketProgress();
            // Screen reads end once the count is reached: an end record (id 12, size 2, data 32 0)
            // is built in received_ and handled by the same procedure, which stores it and ends
            // the job.
            if (database == kKindScreen && expected_ > 0 && packets_ >= expected_) {
                received_[1] = 12;
                received_[2] = 2;
                received_[3] = 32;
                received_[4] = 0;
                RProc();
            }
            break;
        case 28:
        case 48:
        case 75:
        case 123:
        case 254:
            HostRequest(id);
            break;
        case 32:
            // strnlen bounds the text by the packet size, so a version with no terminator is not
            // read past its data.
            Log(StringFormatC("Software Version %s", std::string(reinterpret_cast<const char*>(data),
                                                                 strnlen(reinterpret_cast<const char*>(data), size))
                                                         .c_str()));
            break;
        case 38:
            // The engine carries on from the current state.
            ReportUnitSerial();
            Sequencer(state_);
            break;
        case 45:
            if (mode == kModeHost) {
                HostRequest(id);
            } else {
                EndOfJob();
            }
            break;
        case 49: {
            // The rate the unit agreed is snapped to the nearest table entry; a rate outside the
            // table gives -1, and the first entry is taken.
            agreedIndex_ = NearestBaudIndex(size >= 4 ? static_cast<long>(GetU32(data)) : 0);
            if (agreedIndex_ < 0) agreedIndex_ = 0;
            agreedRate_ = BaudTable[agreedIndex_].nominal;
            if (agreedRate_ > 9600) Log(StringFormatC("Accepted offer of %ld Baud", agreedRate_));
            Sequencer(state_);
            break;
        }
        // Packet 74 resumes the image blocks, acknowledged.
        case 74:
            ackWait_ = true;
            WProc(WRAVD);
            break;
        case 248:
            logLines(TextStringLines(data, size));
            break;
        case 253:
            logLines(ProtocolArrayLines(data, size));
            break;
        // The product id is kept for the later model checks (RDUD, the obstacle refusal,
        // HBSEND3A); a read also stores the product data.
        case 255: {
            ProductData product;
            logLines(ProductDataLines(data, size, &product));
            checks.unitProductId = product.productId;
            if (mode == kModeRead) StoreProductData();
            Sequencer(state_);
            break;
        }
        default:
            Log(StringFormatC("Unimplemented RProc case 0x%02x", id));
            break;
    }
}

// Image kinds (region 0 or more) check their sums only for region 0. After a raised rate they wait
// 300 ms and go to HREVERT. Everything else, and a database outside the table (-1), goes straight
// to NDJOB.
void CComView::EndOfJob() {
    const int kindRegion = database >= 0 && database < kHostFileKinds ? HostFileTable[database].region : -1;
    if (kindRegion >= 0) {
        if (region_ == 0) checks.VerifySumchecks();
        if (baudResult_ == 1 && currentBaud_ >= 1) {
            state_ = HREVERT;
            StartTimer(300);
            return;
        }
    }
    Sequencer(NDJOB);
}

// The order matters. Baud timeouts come first, then erase waits (a resume after three), then the
// made-up end of a screen read of three or more records. A Host-mode wait, an idle job, or the
// wait after an erase (lastTxId_ 255) stay silent. After id 0 or 6 the wait is only logged.
// Otherwise the packet is resent: with errorCount_ cleared at IDLE, the first two timeouts resend
// and the third aborts.
void CComView::TProc(int discards) {
    if (Tracing()) Trace(TraceLine("TProc").Name(TransferStateName(state_)).Dec(discards));
    if (state_ == RDHB || state_ == RDLB) {
        Log("GPS did not respond to a baudrate request");
        Sequencer(RTIMEOUT);
        return;
    }
    if (state_ == WFERASE) {
        if (discards < 3) {
            Log("Waiting for Erase to end ...");
        } else {
            ackWait_ = true;
            WProc(WRAVD);
        }
        return;
    }
    if (mode == kModeRead && database == kKindScreen && packets_ >= 3 && !endStored_) {
        received_[1] = 12;
        received_[2] = 2;
        received_[3] = 32;
        received_[4] = 0;
        RProc();
        return;
    }
    if (state_ == HOSTJOB || app_.IdleJob() != 0 || lastTxId_ == 255) return;
    Log("Waiting for Data");
    if (lastTxId_ == 0 || lastTxId_ == 6) return;
    if (++errorCount_ >= 3) {
        StopTransfer("Transfer Aborted");
        return;
    }
    if (DebugLevel() != 0) Log(StringFormatC("Retransmitting 0x%02x pkt", tx_.Id()));
    SendFrame(tx_);
}

// The engine timer is one-shot: killed here, then handed to EndOfErase when an erase has ended,
// else to the Sequencer as a timeout.
void CComView::OnTimer(unsigned id) {
    if (Tracing()) Trace(TraceLine("OnTimer").Name(TransferStateName(state_)).Dec(static_cast<int>(id)));
    if (id != kTimerId) {
        LogView::OnTimer(id);
        return;
    }
    KillTimer(kTimerId);
    timerId_ = 0;
    if (eraseJob_ == 0) {
        Sequencer(TTIMEOUT);
    } else {
        EndOfErase();
    }
}
