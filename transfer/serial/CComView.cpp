/*
 * Runs the serial program's set-up and ends its transfers. OnStart goes to OnStartTransfer, which
 * repeats the set-up dialog until CheckChoice passes and ShowTransferDetails is confirmed. It then
 * either lists a GAR file into the document or opens the port. A start with wparam 1 skips the
 * dialogs and attaches standard I/O. The refused_, unreadable_, linkFailed_ and transferFailed_
 * flags set here decide the exit status that CComApp::ExitInstance returns. Stop undoes a running
 * transfer's timers, files and link state.
 */
#include "transfer/serial/CComView.h"

#include <unistd.h>

#include <climits>

#include "common/CLocale.h"
#include "common/COkGoDlg.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "transfer/common/CComDoc.h"
#include "transfer/common/GarTables.h"
#include "transfer/serial/CComApp.h"
#include "transfer/serial/CComSetupDlg.h"
#include "transfer/serial/ComEMUDialog.h"
#include "transfer/serial/EmulatedModels.h"
#include "transfer/common/HostFileTable.h"

namespace {

// Indexed by maxBaud: 0 is 9600 and 6 is 115200, so maxBaud must be in 0..6.
constexpr int kNominalBaud[] = {9600, 14400, 19200, 28800, 38400, 57600, 115200};

}  // namespace

CComView::CComView(CComApp& app)
    : LogView({kCmdStopReset, 142}, app.GetUi().GetClipboard(), app.ComOptions().debugLevel), app_(app) {
    emulatedModel = app.ComOptions().emulatedModel;
    // Changing the emulated model is disabled while a transfer runs.
    Commands().Add(kCmdEmulation, [this] { OnEmulation(); },
                   [this](platform::CommandState& s) { s.enabled = !Busy(); });
}

CComView::~CComView() {
    CloseLink();
    checks.sendFile.Close();
    checks.receiveFile.Close();
}

CComDoc* CComView::GetDoc() const { return dynamic_cast<CComDoc*>(GetDocument()); }

bool CComView::ShowsStoredLines() const {
    const CComDoc* doc = GetDoc();
    return !doc || !doc->IsListing();
}

void CComView::Log(const std::string& line) {
    if (CComDoc* doc = GetDoc()) doc->AddLine(line);
}

bool CComView::AskYesNo(const std::string& question) { return AskYesNoDefaultNo(question); }

void CComView::Message(const std::string& text) { platform::ShowMessage(text); }

int CComView::DebugLevel() const { return app_.ComOptions().debugLevel; }

void CComView::SetWaitCursor(bool on) {
    if (on) {
        platform::BeginWaitCursor();
    } else {
        platform::EndWaitCursor();
    }
}

// CComApp posts 1 for a server start, so 1 here means the child that talks through its standard
// handles.
void CComView::OnStart(platform::WParam wparam) { OnStartTransfer(wparam == 1); }

void CComView::OnEmulation() {
    ComEMUDialog dialog;
    dialog.model = emulatedModel;
    // Cancel or a negative model keeps the current model. A chosen one goes into the app's options
    // as well, because ShowTransferDetails reloads it from there.
    if (dialog.RunModal() != platform::kIdOk || dialog.model < 0) return;
    emulatedModel = dialog.model;
    app_.ComOptions().emulatedModel = dialog.model;
}

// A refusal with unreadable set makes ExitInstance return the fatal status; without it the refused
// status is returned.
void CComView::Refuse(const std::string& text, bool unreadable) {
    refused_ = true;
    unreadable_ = unreadable;
    platform::ShowMessage(text);
}

// True means the choice may go on. `asked` is true only when the overwrite question was shown.
// Port and database are checked before any file is touched.
bool CComView::CheckChoice(bool& asked) {
    // Messages name the file as the user gave it.
    const std::string name = checks.fileName;
    const char* cname = name.c_str();
    asked = false;
    if (mode != kModeList && port < 0) {
        Refuse("You must choose a Comms Port");
        return false;
    }
    if ((mode == kModeRead || mode == kModeWrite) && database < 0) {
        Refuse("You must choose a Database");
        return false;
    }
    // The file's folder becomes the current folder; a relative name still names the file.
    const std::string folder = platform::DirName(platform::NormalizePath(name));
    if (!folder.empty()) {
        if (name[0] != '/') {
            char cwd[PATH_MAX];
            if (::getcwd(cwd, sizeof cwd)) checks.fileName = std::string(cwd) + "/" + platform::NormalizePath(name);
        }
        const std::string target = platform::DirName(checks.fileName);
        if (::chdir(target.c_str()) != 0) {
            Refuse(StringFormatC("Unable to select directory \"%s\"", target.c_str()));
            return false;
        }
    }
    // This also leaves sendFile open for DetectImageType and PeekGarRecordId below. An empty name
    // opens nothing.
    const bool exists = !name.empty() && checks.sendFile.OpenRead(checks.fileName);
    switch (mode) {
        case kModeRead:
            if (database == kKindAviation) {
                Refuse("Sorry, we cannot read the Aviation DB from the GPS");
            } else if (database == kKindObstacles) {
                Refuse("Sorry, we cannot read the Obstacle DB from the GPS");
            } else if (name.empty()) {
                Refuse("You must choose a file to receive the GPS data");
            } else if (exists) {
                asked = true;
                if (AskYesNo(StringFormatC("Are you SURE you want to overwrite %s", cname))) return true;
                // A declined overwrite counts as refused but shows no message, unlike Refuse.
                refused_ = true;
                unreadable_ = false;
            } else {
                return true;
            }
            return false;
        case kModeWrite:
            if (database == kKindScreen) {
                Refuse("Sorry, we cannot send a Screen Dump to the GPS");
            } else if (name.empty()) {
                Refuse("You must choose a file to send to the GPS");
            } else if (!exists) {
                Refuse(platform::WithReadFailure(StringFormatC("Cannot open %s", cname), name), true);
            } else if (database == kKindAviation) {
                // Aviation data must be a recognised image. Other kinds except obstacles must
                // start with a GAR record of the chosen kind. Obstacle files pass unchecked.
                if (checks.DetectImageType()) return true;
                Refuse(StringFormatC("%s is not a recognised Image file", cname));
            } else if (database != kKindObstacles) {
                uint8_t packet[257];
                const int id = checks.PeekGarRecordId(packet);
                if (GarRecordFitsKind(id, database)) return true;
                Refuse(StringFormatC("%s does not contain the chosen type of data", cname));
            } else {
                return true;
            }
            return false;
        case kModeHost:
            return true;
        // List mode: an existing file that is an image is refused here.
        default:
            if (name.empty()) {
                Refuse("You must choose a file to list");
            } else if (!exists) {
                Refuse(platform::WithReadFailure(StringFormatC("Cannot open %s", cname), name), true);
            } else if (checks.DetectImageType()) {
                Refuse("Please use Pelmora to list IMAGE files");
            } else {
                return true;
            }
            return false;
    }
}

void CComView::OnStartTransfer(bool child) {
    CComDoc* doc = GetDoc();
    if (!doc) return;
    doc->ListGarFile("");
    // The server child gets no dialogs; its transfer is driven through standard I/O.
    if (child) {
        AttachServerStdio();
        return;
    }
    ComStartOptions& options = app_.ComOptions();
    // Each refused or unconfirmed round closes sendFile, so the next CheckChoice opens the file
    // afresh. Cancel leaves with nothing started.
    for (;;) {
        CComSetupDlg dialog(options.startPort, options.debugLevel, options.newProtocol);
        if (dialog.RunModal() != platform::kIdOk) {
            checks.sendFile.Close();
            return;
        }
        mode = dialog.choice.mode;
        database = dialog.choice.database;
        maxBaud = dialog.choice.maxBaud;
        port = dialog.choice.port;
        // The protocol choice is kept even when the checks then refuse.
        options.newProtocol = dialog.newProtocol;
        // Nothing an earlier transfer's checks found (a GAR file's unit) counts for this one.
        checks.ResetCheckState();
        checks.fileName = dialog.choice.fileName;
        bool asked = false;
        const bool passed = CheckChoice(asked);
        if (passed) {
            // Passing clears an earlier round's refusal, so only the final choice counts at exit.
            refused_ = false;
            if (ShowTransferDetails(false)) break;
        }
        checks.sendFile.Close();
    }
    checks.sendFile.Close();
    if (mode == kModeList) {
        // The listing is read as it is shown: nothing runs, and it stays until the next Setup.
        ClearSelection();
        doc->ListGarFile(checks.fileName);
        // A file that lists nothing (no GAR file) could not be read; one that ends early is
        // listed as far as it goes, and the listing is not complete.
        // A read that failed is said as such, not as a file of another kind or a short one.
        if (const int error = doc->Listing().ReadError(); error != 0) {
            linkFailed_ = true;
            transferFailed_ = false;
            platform::ShowMessage(platform::WithReason("Cannot read " + checks.fileName, error));
            return;
        }
        // linkFailed_ maps to the fatal exit and transferFailed_ to the refused exit: no listing
        // at all is fatal, and a truncated listing is refused.
        linkFailed_ = !doc->IsListing();
        transferFailed_ = doc->IsListing() && doc->Listing().Truncated();
        if (linkFailed_) platform::ShowMessage(StringFormatC("Cannot list %s: not a GAR file", checks.fileName.c_str()));
        return;
    }
    // Read, write and host modes reach the port.
    OpenPort(port);
}

// The lines go into the document's log. The child returns true before the baud line and the
// confirmation dialog, and the set-up continues only when the dialog returns OK.
bool CComView::ShowTransferDetails(bool child) {
    CComDoc* doc = GetDoc();
    auto add = [doc](const std::string& line) { doc->AddLine(line); };
    add("");
    add(StringFormatC(" ******** Wistrel %s Transfer Details ********", kWistrelVersion));
    add("");
    // Reloaded so the host heading names the model last chosen through OnEmulation.
    emulatedModel = app_.ComOptions().emulatedModel;
    if (DebugLevel() != 0) add(StringFormatC("Debug Level = %d", DebugLevel()));
    const char* file = checks.fileName.c_str();
    switch (mode) {
        case kModeRead:
        case kModeWrite:
            // HostFileTable is indexed by the chosen database, so database must be a valid index
            // here.
            add(StringFormatC("You have chosen to transfer the '%s' database", HostFileTable[database].name));
            add(mode == kModeWrite ? StringFormatC("out of the file '%s', and into the GPS.", file)
                                   : StringFormatC("out of the GPS, and into file '%s'.", file));
            add("Choose VARNHOLT HOST mode in the Interface page of the GPS.");
            break;
        case kModeHost:
            add(StringFormatC("Emulating GPS%s", EmulatedModelTable[emulatedModel].name));
            if (child) {
                add("In SERVER mode, Wistrel waits for the Client to request a transfer.");
            } else {
                add("In HOST mode, Wistrel waits for the GPS to request a transfer.");
                add("Choose SEND or RECEIVE in the Interface page of the GPS,");
                add("then choose the database type, and press ENT.");
            }
            add("The filenames used are pre-defined in your local directory, chosen from:");
            add("H_usr.gar, H_routs.gar, H_prox.gar, H_alman.gar, H_track.gar, H_avd.img");
            add("");
            break;
        default:
            add(StringFormatC("The file '%s' will be listed", file));
            break;
    }
    if (child) return true;
    if (mode != kModeList) add(StringFormatC("Maximum baudrate restricted to %d baud", kNominalBaud[maxBaud]));
    // The checks' file is closed before the dialog; OnStartTransfer reopens by name when needed.
    checks.sendFile.Close();
    add("CLICK THE 'GO' BUTTON WHEN READY");
    add("");
    COkGoDlg dialog(135, "Confirm Transfer Details", "Please check the requested transfer details in the main window. ");
    return dialog.RunModal() == platform::kIdOk;
}

// Ends a listing or a transfer. Timers and the idle job go first, so no further step runs while
// the files close.
void CComView::Stop(const std::string& stopText) {
    CComDoc* doc = GetDoc();
    app_.SetIdleJob(0);
    eraseJob_ = 0;
    KillTimer(1);
    timerId_ = 0;
    ClearSelection();
    std::string text = stopText;
    // A read is complete only once what it received is on the medium.
    if (Busy() && mode == kModeRead && text == "Transfer Complete" && !SyncReceiveFile())
        text = WriteErrorText() + " - Transfer Terminated";
    CloseTransferFiles();
    // A listing ends here without touching the transfer flags.
    if (doc && doc->IsListing()) {
        doc->ListGarFile("");
        SetBusy(false);
        doc->AddLine("Listing Complete");
        return;
    }
    if (afterEnd_ > 0) Log(StringFormatC(" *** BEWARE *** %d records after the end were not stored", afterEnd_));
    afterEnd_ = 0;
    // Read before LogView::Stop, so the failure flag and the server quit see whether a transfer
    // had been running.
    const bool wasActive = Busy();
    // Only reads and writes can fail; host transfers leave transferFailed_ as it was.
    if (wasActive) transferFailed_ = (mode == kModeRead || mode == kModeWrite) && text != "Transfer Complete";
    LogView::Stop(text);
    ackQueue_.Clear();
    region_ = 0;
    ackWait_ = false;
    reader_.Stop();
    RestorePort();
    // The emulator child ends with its transfer.
    if (wasActive && portIndex_ == kPortServer) app_.Quit(1);
}
