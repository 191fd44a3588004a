// The packet link of the view: opening the port or the pipes, sending frames with their ACK
// bookkeeping, the reader and the frame message, re-clocking and restoring the port.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/CLocale.h"
#include "platform/App.h"
#include "platform/MessageBox.h"
#include "transfer/common/CComDoc.h"
#include "transfer/common/HostFileTable.h"
#include "transfer/serial/BaudTable.h"
#include "transfer/serial/CComApp.h"
#include "transfer/serial/CComSetupDlg.h"
#include "transfer/serial/CComView.h"
#include "transfer/serial/EmulatedModels.h"
#include "transfer/serial/SerialPort.h"

namespace {

// Reads time out after 8 s, or after 4 s when serving as host.
constexpr int kReadTimeoutMs = 8000;
constexpr int kHostReadTimeoutMs = 4000;
// Packets of kind 4 are processed even when they are identical to the previous frame.
constexpr int kAlmanacKind = 4;

}  // namespace

// Logs only when debug bit 8 is set.
void CComView::Trace(const TraceLine& line) {
    if (DebugLevel() & 8) Log(line.Text());
}

// Cuts the system message at its first carriage return so that the log entry stays on one line.
void CComView::LogSystemError(const std::string& text, int error) {
    std::string reason = std::strerror(error);
    const size_t cr = reason.find('\r');
    if (cr != std::string::npos) reason.resize(cr);
    Log(StringFormatC("%s - %s", text.c_str(), reason.c_str()));
}

// Launches this same executable as the emulator child, passing the emulated model's word and the
// debug level, and then links to the child's pipes. On failure pipes_ stays empty and the cause is
// logged.
bool CComView::StartServerChild() {
    const std::string program = "/proc/self/exe";
    std::string failure;
    int error = 0;
    pipes_.reset();
    const auto args = ServerChild::ServerCommandLine(EmulatedModelTable[emulatedModel].word, DebugLevel());
    if (!child_.Launch(program, args, failure, error)) {
        LogSystemError(failure, error);
        return false;
    }
    pipes_ = std::make_unique<FdLink>(child_.ReadFd(), child_.WriteFd(), false);
    return true;
}

// Used by the child: it serves as host over stdin and stdout, and exits with status 1 when either
// descriptor isn't open. maxBaud is set to the top index of BaudTable.
void CComView::AttachServerStdio() {
    portIndex_ = kPortServer;
    port = kPortServer;
    mode = kModeHost;
    maxBaud = kBaudRates - 1;
    if (::fcntl(0, F_GETFD) < 0 || ::fcntl(1, F_GETFD) < 0) std::exit(1);
    pipes_ = std::make_unique<FdLink>(0, 1, false);
    link_ = pipes_.get();
    ShowTransferDetails(true);
    OpenPort(kPortServer);
}

// linkFailed_ stays true until a link exists and the transfer's file opens. Indexes below
// kPortIndexLimit are serial devices, kPortClient is the emulator child, and kPortServer is this
// process's stdio. On success the sequencer starts at PREPARE.
void CComView::OpenPort(int portIndex) {
    ClearSelection();
    portIndex_ = portIndex;
    linkFailed_ = true;
    transferFailed_ = false;
    if (portIndex < kPortIndexLimit) {
        serial_ = std::make_unique<SerialPort>();
        std::string failure;
        int error = 0;
        if (!serial_->Open(PortDevicePath(app_.Profile(), portIndex), failure, error)) {
            LogSystemError(failure, error);
            serial_.reset();
            return;
        }
        link_ = serial_.get();
        linkKind_ = 1;
        currentBaud_ = 0;
    } else if (portIndex == kPortClient) {
        // The child of an earlier transfer is used again while it runs.
        if (linkKind_ != 2 || !child_.Running()) {
            pipes_.reset();
            if (!StartServerChild()) return;
            linkKind_ = 2;
        }
        link_ = pipes_.get();
        currentBaud_ = 0;
    } else if (portIndex == kPortServer && pipes_) {
        link_ = pipes_.get();
    }
    if (!link_) return;
    linkFailed_ = false;
    if (mode == kModeRead && !checks.receiveFile.OpenReplace(checks.fileName)) {
        Message(StringFormatC("Unable to Open '%s' for writing: %s", checks.fileName.c_str(),
                              std::strerror(errno != 0 ? errno : EIO)));
        // Only a serial port is released here; a child link is kept for a later transfer.
        RestorePort();
        linkFailed_ = true;
        return;
    }
    if (mode == kModeWrite && !checks.sendFile.OpenRead(checks.fileName)) {
        Message(StringFormatC("Unable to Open '%s' for reading", checks.fileName.c_str()));
        RestorePort();
        linkFailed_ = true;
        return;
    }
    Sequencer(PREPARE);
}

// Stops the reader and closes a serial port only. The pipes and the child are ended by CloseLink.
void CComView::RestorePort() {
    reader_.Stop();
    if (linkKind_ == 1 && serial_) {
        serial_->Close();
        serial_.reset();
        link_ = nullptr;
        linkKind_ = 0;
    }
}

void CComView::CloseLink() {
    reader_.Stop();
    RestorePort();
    link_ = nullptr;
    pipes_.reset();
    child_.End();
    linkKind_ = 0;
}

// Frames are dropped when sends are suppressed, when no transfer is busy or when there is no link.
// Debug bit 2 dumps the whole frame, and bit 8 traces its id and first data byte. The frame is
// byte-stuffed into stuffed_ before it is written.
void CComView::SendFrame(const LinkFrame& frame) {
    if (app_.ComOptions().suppressSends || !Busy() || !link_) return;
    if (DebugLevel() & 2) {
        Log(HexDump("Tx", frame.Bytes(), frame.Length(), frame.Length()));
    } else if (DebugLevel() & 8) {
        Log(TraceLine("tx").Hex(static_cast<unsigned>(frame.Id())).Hex(frame.Data()[0]).Text());
    }
    const int n = frame.Stuff(stuffed_);
    lastTxId_ = frame.Id();
    if (const int error = link_->Write(stuffed_, static_cast<size_t>(n))) LogSystemError("WriteFile error", error);
}

// Booking enters the id in ackQueue_, so that CheckAck can match the ACK when it arrives. Any note
// the queue returns is logged.
void CComView::SendPacket(bool book) {
    tx_.Seal();
    if (book) {
        std::string full;
        ackQueue_.Book(tx_.Id(), DebugLevel() != 0 ? &full : nullptr);
        if (!full.empty()) Log(full);
    }
    SendFrame(tx_);
}

void CComView::Send(int id, const uint8_t* data, int size, bool book) {
    // The previous packet is kept so that Resend can answer a NAK that names it.
    previousTx_ = tx_;
    tx_.Set(id, data, size);
    SendPacket(book);
}

void CComView::SendAck(int id) {
    // ACKs and NAKs use their own frame, ack_, so tx_ and previousTx_ stay intact for resending.
    ack_.Set2(6, id, 0);
    ack_.Seal();
    SendFrame(ack_);
}

void CComView::SendNak(int id) {
    ack_.Set2(21, id, 0);
    ack_.Seal();
    SendFrame(ack_);
}

void CComView::Resend(int id) {
    // The packet the NAK names: the last one, or the one before it when two are open, since a
    // unit may NAK a packet after the next one has gone; resending the last would skip it.
    if (tx_.Id() != id && previousTx_.Id() == id) {
        SendFrame(previousTx_);
        return;
    }
    SendFrame(tx_);
}

// The reader reports back to this view through kMsgFrame, which OnMessage handles.
void CComView::ActivateRead() {
    if (DebugLevel() != 0 && reader_.Active()) Log("ActivateRead called when already active");
    if (!Busy() || !link_) return;
    reader_.Activate(link_, mode == kModeHost ? kHostReadTimeoutMs : kReadTimeoutMs, this);
}

void CComView::CheckAck(int id) {
    const std::string notes = ackQueue_.CheckAck(id);
    if (!notes.empty() && DebugLevel() != 0) Log(notes);
}

bool CComView::OnMessage(unsigned message, platform::WParam wparam, platform::LParam lparam) {
    if (message == kMsgFrame) {
        OnReceivedPacket(static_cast<long>(wparam), static_cast<long>(lparam));
        // The reader is released only after OnReceivedPacket has finished with its buffer.
        FrameReaderThread::ReleaseHold();
        return true;
    }
    return LogView::OnMessage(message, wparam, lparam);
}

// A result of -1 is a read without a frame: an error stops the transfer, otherwise TProc handles
// the timeout. A result below -1 is a partial frame of -(result+1) bytes, above 0 a failed
// sumcheck, and 0 a good frame. Three failures in a row stop the transfer; an ACK or a good packet
// resets the count.
void CComView::OnReceivedPacket(long result, long error) {
    const uint8_t* buffer = reader_.Received().Buffer();
    if (Tracing()) Trace(TraceLine("OnReceivedPacket").Dec(static_cast<int>(result)).Hex(static_cast<unsigned>(error)).Hex(buffer[1]));
    if (!Busy()) return;
    int discards = 0;
    if (error & kDiscardFlag) {
        // error carries a discard count in bits 20 to 28 above the code in bits 0 to 19. For
        // example, with the flag set and 3<<20 | 5, discards is 3 and error is 5.
        discards = static_cast<int>(error >> 20 & 0x1FF);
        error &= 0xFFFFF;
    }
    // The read that a stop woke: it belongs to no transfer.
    if (error == ECANCELED) return;
    // The length is the size byte plus 6 framing bytes. The comparison with the last frame keeps a
    // resent duplicate from being processed twice.
    const int length = buffer[2] + 6;
    const bool isNew = std::memcmp(received_, buffer, static_cast<size_t>(length)) != 0;
    std::memcpy(received_, buffer, static_cast<size_t>(length));
    if (result == -1) {
        if ((DebugLevel() & 2) && discards != 0)
            Log(StringFormatC("OnReceivedPacket err=%ld, discards=%d", error, discards));
        if (error != 0) {
            StopTransfer(StringFormatC("Read error %ld occurred - Transfer Terminated", error));
            return;
        }
        TProc(discards);
        ActivateRead();
        return;
    }
    if (result < -1) {
        // For example, a result of -5 means 4 characters arrived before the timeout or error.
        const int count = static_cast<int>(-(result + 1));
        if (DebugLevel() & 2) Log(HexDump("Rx", buffer, count, count));
        std::string text = error != 0 ? StringFormatC("Error %ld occurred after %d chrs", error, count)
                                      : StringFormatC("Timeout occurred after %d chrs", count);
        if (++errorCount_ >= 3) {
            StopTransfer(text + " - Transfer Terminated");
            return;
        }
        Log(text + " - sending NAK");
        SendNak(buffer[1]);
        ActivateRead();
        return;
    }
    if (result > 0) {
        if (DebugLevel() & 2) Log(HexDump("Rx", buffer, length, static_cast<int>(result)));
        if (++errorCount_ >= 3) {
            StopTransfer(StringFormatC("Repeated read sumcheck failure (%ld) - Transfer Terminated", result));
            return;
        }
        Log("Read sumcheck failed - sending NACK");
        SendNak(buffer[1]);
        ActivateRead();
        return;
    }
    if (DebugLevel() & 2) Log(HexDump("Rx", received_, length, 0));
    const int id = received_[1];
    if (id == 21) {
        if (++errorCount_ >= 3) {
            StopTransfer("Packets Rejected by GPS - Transfer Aborted");
            return;
        }
        Resend(received_[3]);
    } else if (id == 6) {
        errorCount_ = 0;
        const int acked = received_[3];
        CheckAck(acked);
        // Only the ACK of the last packet sent moves a waiting state on: a late ACK of the packet
        // before it would otherwise move the engine a step too soon.
        if (ackWait_ && acked == tx_.Id()) WProc(state_);
        if (acked == 0x31 || acked == 0x2D) return;
    } else {
        errorCount_ = 0;
        if (state_ == BAUDREQU) {
            // A host may change its rate without acknowledging the baud reply: its next packet
            // stands for the ACK.
            ackQueue_.CheckAck(0x31);
            EndHostBaudChange(false);
        }
        if (!IsNoAckId(id)) SendAck(id);
        // Kind 4 and the first packet are processed even when they repeat the last frame.
        if (isNew || database == kAlmanacKind || packets_ == 0) {
            RProc();
        } else if (DebugLevel() != 0) {
            Log("Duplicate pkt discarded");
        }
        if (id == 0x31 || id == 0x2D) return;
    }
    // The engine may have started the next reader already (the emulator back in waiting).
    if (!reader_.Active()) ActivateRead();
}

// Only a serial link changes its port rate; over pipes just the index is updated. baudResult_ 1
// marks success and 2 marks failure. With announce set, packet id 0 with zero data follows the
// switch.
void CComView::ChangeBaudrate(bool announce) {
    if (BaudTable[currentBaud_].nominal == agreedRate_) {
        Log(StringFormatC("Baudrate remains at %ld", agreedRate_));
        return;
    }
    if (linkKind_ == 1 && link_ && link_->SetRate(agreedRate_) != 0) {
        Message("SetCommState failed when switching baudrate");
        baudResult_ = 2;
        return;
    }
    baudResult_ = 1;
    currentBaud_ = NearestBaudIndex(agreedRate_);
    Log(StringFormatC("Changed Baudrate to %ld", agreedRate_));
    if (announce) Send2(0, 0, 0);
}

void CComView::OfferBaudrate(long requested, int index) {
    Log(StringFormatC("Received: \"Request baudrate change\" to %ld", requested));
    Log(StringFormatC("Offerring %ld baud", BaudTable[index].offered));
}
