/*
 * Runs one USB transfer from the view. The constructor wraps either an emulator or a LibUsbLink in
 * a UsbConnection whose reports come back as posted messages; OnMessage routes them to
 * OnReceivedPacket, OnSentPackets and the sequencer, which hand packets to RProc and continue
 * writing through WProc. Outgoing packets pass through SetupTx into the connection's queue, and
 * the ends shown here meet in EndTransfer, which closes files and device, clears the idle job and
 * passes the final text to FinishRun for the exit code.
 */
#include "transfer/usb/CUsbView.h"

#include <unistd.h>

#include <cstring>
#include <new>
#include <thread>

#include "common/CLocale.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "transfer/common/TraceText.h"
#include "transfer/common/UnitDetails.h"
#include "transfer/usb/CUsbApp.h"
#include "transfer/usb/CUsbDoc.h"
#include "transfer/usb/LibUsbLink.h"
#include "transfer/usb/UsbTables.h"
#include "transfer/usb/UsbUnitEmulator.h"

namespace {

// Bits of the debug level: 8 adds packet dumps and queue counters, 16 adds timed trace lines.
constexpr int kDebugQueues = 8;
constexpr int kDebugTrace = 16;

}  // namespace

CUsbView::CUsbView(CUsbApp& app)
    : LogView({kCmdUsbStopReset, 142}, app.GetUi().GetClipboard(), app.UsbOptions().debugLevel), app_(app) {
    const int emulated = app.UsbOptions().emulatedUnit;
    if (emulated != 0) {
        // A nonzero emulatedUnit option replaces the real device with an emulator built from that
        // number; OpenUsbDevice later sets the vendor id only on a real LibUsbLink.
        link_ = std::make_unique<UsbUnitEmulator>(emulated);
    } else {
        link_ = std::make_unique<LibUsbLink>(delays_.usbVendorId);
    }
    // Posting moves each connection report onto the message loop, where OnMessage handles it on
    // the view's thread.
    usb_ = std::make_unique<UsbConnection>(*link_, [this](unsigned message, uintptr_t wparam, intptr_t lparam) {
        (void)Post(message, wparam, lparam);  // none is wanted once the application is being destroyed
    });
    // The menu's Emulation has no handler in this program.
    Commands().Add(kCmdUsbEmulation, nullptr, [](platform::CommandState& s) { s.enabled = false; });
    Commands().Add(
        kCmdUsbChangeRegion, [this] { askRegion = !askRegion; },
        [this](platform::CommandState& s) {
            s.enabled = DebugLevel() != 0;
            s.checked = askRegion;
        });
}

CUsbView::~CUsbView() {
    usb_->running = false;
    usb_->Close();
    checks.sendFile.Close();
    output_.Close();
    loader_.Close();
    RemoveWorkFile();
}

CUsbDoc* CUsbView::GetDoc() const { return dynamic_cast<CUsbDoc*>(GetDocument()); }

bool CUsbView::ShowsStoredLines() const {
    const CUsbDoc* doc = GetDoc();
    return !doc || !doc->IsListing();
}

bool CUsbView::Busy() const { return usb_->running || LogView::Busy(); }

void CUsbView::Log(const std::string& line) {
    if (CUsbDoc* doc = GetDoc()) doc->AddLine(line);
}

void CUsbView::AddLines(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) Log(line);
}

bool CUsbView::AskYesNo(const std::string& question) { return AskYesNoDefaultNo(question); }

void CUsbView::Message(const std::string& text) { platform::ShowMessage(text); }

int CUsbView::DebugLevel() const { return app_.UsbOptions().debugLevel; }

void CUsbView::OnStart(platform::WParam /*wparam*/) { OnStartTransfer(); }

bool CUsbView::OnMessage(unsigned message, platform::WParam wparam, platform::LParam lparam) {
    switch (message) {
        case kMsgUsbSequencer:
            Sequencer(lastSequencerState_);
            return true;
        case kMsgUsbReceived:
            OnReceivedPacket(wparam, lparam);
            return true;
        case kMsgUsbSent:
            OnSentPackets(wparam, lparam);
            return true;
        default:
            return LogView::OnMessage(message, wparam, lparam);
    }
}

void CUsbView::Trace(const char* name, const std::string& arguments) {
    const auto now = std::chrono::steady_clock::now();
    // The first trace shows 0 ms and later ones the gap since the previous trace, e.g. phase 2,
    // 250 ms later, name Open gives "2<<     250>> Open( args )".
    const long long ms =
        traced_ ? std::chrono::duration_cast<std::chrono::milliseconds>(now - lastTrace_).count() : 0;
    traced_ = true;
    lastTrace_ = now;
    Log(StringFormatC("%d<<%8lld>> %s(", phase_, ms, name) + arguments + " )");
}

bool CUsbView::OpenUsbDevice() {
    if (auto* real = dynamic_cast<LibUsbLink*>(link_.get())) real->SetVendorId(delays_.usbVendorId);
    usb_->intraReadDelay = delays_.intraReadDelay;
    usb_->intraWriteDelay = delays_.intraWriteDelay;
    std::string path, detail;
    const UsbOpen result = usb_->Open(path, detail);
    switch (result) {
        case UsbOpen::Ok: {
            // Connections() counts opens, so the first success logs Connected and later ones
            // Reconnected; the device path is shown only at a nonzero debug level.
            const char* word = usb_->Connections() == 1 ? "Connected" : "Reconnected";
            Log(DebugLevel() != 0 ? StringFormatC("%s to: %s", word, path.c_str()) : StringFormatC("%s to GPS", word));
            return true;
        }
        case UsbOpen::NotFound:
            LogFailure("USB unit not found (" + detail + "), is unit connected ?");
            return false;
        case UsbOpen::OpenFailed:
            LogFailure(StringFormatC("Fatal Error: cannot open the USB device \"%s\": %s", path.c_str(), detail.c_str()));
            return false;
        case UsbOpen::NoPacketSize:
        default:
            LogFailure("Fatal Error: Couldn't get USB packet size (the unit has no interrupt-in, bulk-in and bulk-out "
                       "endpoints)");
            return false;
    }
}

void CUsbView::LogFailure(const std::string& text) {
    Log(text);
    platform::ReportDiagnostic(text);
}

bool CUsbView::DriveUpdateStep() {
    // A step result of 0 ends the update; while the update is copying, the idle job becomes
    // kIdleCopy and OnIdle copies chunks until one returns 0, then steps again.
    const bool ended = update_.DriveUpdateStep() == 0;
    if (update_.Copying()) app_.idleJob = kIdleCopy;
    return ended;
}

bool CUsbView::DriveCopyChunk() { return update_.CopyFileChunk() == 0; }

void CUsbView::ReplaceLastLine(const std::string& line) {
    if (CUsbDoc* doc = GetDoc()) doc->ReplaceLastLine(line);
}

void CUsbView::CloseUsbDevice() { usb_->Close(); }

void CUsbView::ActivateRead() {
    if (!usb_->running) return;
    if (!usb_->ActivateRead() && DebugLevel() != 0) Log("ActivateRead called when already active");
}

void CUsbView::ActivateWrite() {
    if (!usb_->running) return;
    // When the writer is still active the caller yields once before trying; the activation can
    // still be refused and is then noted only at a nonzero debug level.
    if (usb_->WriterActive()) std::this_thread::yield();
    if (!usb_->ActivateWrite() && DebugLevel() != 0) Log("ActivateWrite called when already active");
}

void CUsbView::SetupTx(uint16_t id, uint32_t size, UsbPacketBuffer packet) {
    // Without a caller's buffer, an application packet is built from the first size bytes of
    // transmit_; a caller's buffer, such as a transport header, is sent as it is.
    if (!packet) {
        packet.reset(new (std::nothrow) uint8_t[kUsbPacketMax]);
        if (!packet) {
            EndTransfer("Error: malloc returned zero");
            return;
        }
        PutUsbHeader(packet.get(), kUsbApplication, id, size);
        std::memcpy(packet.get() + kUsbHeaderSize, transmit_, size);
    }
    // Id at offset 4 and size at offset 8 are rewritten in every case, so a passed-in packet
    // carries the values given here.
    PutUsbU16(packet.get() + 4, id);
    PutUsbU32(packet.get() + 8, size);
    if (DebugLevel() & kDebugQueues) Log(HexDump("SetupTx", packet.get(), static_cast<int>(kUsbHeaderSize + size), static_cast<int>(size)));
    if (usb_->WriterActive()) std::this_thread::yield();
    (void)usb_->Queue(std::move(packet));  // refused only once the transfer has stopped
}

void CUsbView::QueueTransportPacket(uint16_t id) {
    UsbPacketBuffer packet(new (std::nothrow) uint8_t[kUsbHeaderSize]);
    if (!packet) {
        EndTransfer("Error: malloc returned zero");
        return;
    }
    PutUsbHeader(packet.get(), kUsbTransport, id, 0);
    SetupTx(id, 0, std::move(packet));
}

void CUsbView::SendValue(uint16_t id, uint32_t value, uint32_t size) {
    // transmit_ always takes the four-byte value, but only size bytes of it are sent, e.g. a size
    // of 2 sends its first two bytes as PutUsbU32 laid them out.
    PutUsbU32(transmit_, value);
    SetupTx(id, size);
}

void CUsbView::ShowPacketProgress() {
    if (CUsbDoc* doc = GetDoc()) doc->ShowPacketProgress(receivedCount_);
}

void CUsbView::RemoveWorkFile() {
    // rmdir removes only an empty folder, so the file goes first; failures are ignored, and
    // clearing both names makes a second call do nothing.
    if (!workFile_.empty()) platform::RemoveQuietly(workFile_);
    if (!workFolder_.empty()) ::rmdir(workFolder_.c_str());
    workFile_.clear();
    workFolder_.clear();
}

void CUsbView::EndTransfer(const std::string& text) {
    if (timerId_ != 0) KillTimer(static_cast<unsigned>(timerId_));
    timerId_ = 0;
    app_.idleJob = kIdleNone;
    update_.Abandon();
    for (int& field : progress_) field = -1;
    checks.sendFile.Close();
    loader_.Close();
    CUsbDoc* doc = GetDoc();
    // wasRunning is read before running is cleared below; it decides whether an end line is logged
    // and whether FinishRun sets an exit code.
    const bool wasRunning = usb_->running;
    // The file read takes its name only when the transfer is complete (else an older file of
    // that name stays as it was), and completion is said only once it has. The details are
    // echoed into their file: their last line goes in first.
    const bool listing = doc && doc->IsListing();
    const bool details = text == "Details Complete";
    const auto sayEnd = [this](const std::string& line) {
        Log(line);
        if (DebugLevel() & kDebugQueues) {
            Log(StringFormatC("WQip=%d, WQop=%d, RQip=%d, RQop=%d", static_cast<int>(usb_->WriteIn()),
                              static_cast<int>(usb_->WriteOut()), static_cast<int>(usb_->ReadIn()),
                              static_cast<int>(usb_->ReadOut())));
        }
    };
    if (afterEnd_ > 0) Log(StringFormatC(" *** BEWARE *** %d records after the end were not stored", afterEnd_));
    afterEnd_ = 0;
    // For "Details Complete" while running and not listing, the end line is logged before the
    // output is synced, and logged again below only if the sync fails and the text becomes a Write
    // failed line.
    if (details && wasRunning && !listing) sayEnd(text);
    std::string end = text;
    // Only a complete transfer or details end syncs the output; any other text, e.g. "Operation
    // Aborted (Read error)", just closes it on the next line.
    if (output_.IsOpen() && (text == "Transfer Complete" || details) && !output_.SyncAndClose()) {
        end = StringFormatC("Write failed (%s: %s)", fileName.c_str(), std::strerror(errno));
    }
    output_.Close();
    if (listing) {
        doc->ListGarFile("");
        ClearSelection();
        Log("Listing Complete");
    } else if (wasRunning && (!details || end != text)) {
        sayEnd(end);
    }
    // The echo is detached only after the end lines are logged, so those lines still reach the
    // echo file.
    if (doc) doc->SetEcho(nullptr);
    usb_->running = false;
    usb_->portClosing = false;
    SetBusy(false);
    busySending_ = false;
    region_ = 0;
    CloseUsbDevice();
    RemoveWorkFile();
    if (wasRunning || refused_) FinishRun(end);
    hold_.reset();
}

void CUsbView::FinishRun(const std::string& text) {
    // Unmatched texts give kUsbExitRefused; the exact completion texts give kUsbExitOk, and the
    // listed failures, matched exactly or by prefix, give kUsbExitLink, e.g. "Write failed (out:
    // No space left on device)" by its prefix.
    int status = kUsbExitRefused;
    if (text == "Transfer Complete" || text == "Details Complete" || text == "Listing Complete" ||
        text == "Update Complete" || text == "Operation Complete") {
        status = kUsbExitOk;
    } else if (text.rfind("USB initialisation failed", 0) == 0 || text == "Operation Aborted (Read error)" ||
               text == "Operation Aborted (Write error)" || text == "Cannot proceed" ||
               text == "Error: malloc returned zero" || text == "Read failed" || text == "Errors ocurred" ||
               text.rfind("Write failed", 0) == 0 || text.rfind("Read failed", 0) == 0 ||
               text.rfind("Cannot read ", 0) == 0) {
        status = kUsbExitLink;
    }
    app_.SetExitCode(status);
    if (unattended_) app_.Quit(status);
}

void CUsbView::OnReceivedPacket(platform::WParam wparam, platform::LParam status) {
    // A nonzero status ends the transfer, yet the loop below still drains received packets; with
    // running now false they are copied and logged but not passed to RProc.
    if (usb_->running && status != 0) {
        if (status > kUsbReadTimeout || status < 0) Log(link_->ErrorText(static_cast<int>(status)));
        Trace("OnReceivedPacket error", StringFormatC(" %d %d", static_cast<int>(wparam), static_cast<int>(status)));
        Log(UsbReadErrorText(static_cast<int>(status)));
        EndTransfer("Operation Aborted (Read error)");
    }
    while (UsbPacketBuffer packet = usb_->TakeReceived()) {
        // The packet's own size is trusted only as far as the read returned bytes.
        const size_t read = UsbU16(packet.get() + 2);
        const size_t got = read > kUsbHeaderSize ? read - kUsbHeaderSize : 0;
        const uint32_t declared = UsbPacketSize(packet.get());
        receiveSize_ = declared < got ? declared : got;
        if (receiveSize_ > kUsbPacketMax - kUsbHeaderSize) receiveSize_ = kUsbPacketMax - kUsbHeaderSize;
        std::memcpy(receive_, packet.get(), kUsbHeaderSize + receiveSize_);
        ++packetsHandled_;
        if (DebugLevel() & kDebugTrace) {
            Trace("OnReceivedPacket from", StringFormatC(" %d %d", static_cast<int>(wparam), packetsHandled_));
        }
        if (DebugLevel() & kDebugQueues) {
            Log(HexDump("RxPacket", receive_, static_cast<int>(kUsbHeaderSize + receiveSize_), static_cast<int>(receiveSize_)));
        }
        if (usb_->running) RProc();
    }
}

void CUsbView::OnSentPackets(platform::WParam count, platform::LParam status) {
    if (DebugLevel() & kDebugTrace) {
        Trace("OnSentPackets", StringFormatC(" %d %d", static_cast<int>(count), static_cast<int>(status)));
    }
    // A zero status means the queued packets went out; WProc continues from state_ only while
    // running and busySending_.
    if (status == 0) {
        if (usb_->running && busySending_) WProc(state_);
        return;
    }
    if (!usb_->running) return;
    // A timeout gets its own line; any other status also logs the link's error text before the
    // transfer ends as a write error.
    if (status == kUsbWriteTimeout) {
        Log("Write operation timeout");
    } else {
        Log(link_->ErrorText(static_cast<int>(status)));
        Log("SendPacket failed");
    }
    Log(StringFormatC("WriteFile failed with error %d after %d pkts", static_cast<int>(status), static_cast<int>(count)));
    EndTransfer("Operation Aborted (Write error)");
}
