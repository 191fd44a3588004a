/*
 * Runs one transfer of a database file onto a card in two halves. OnStartTransfer loops over the
 * setup dialog until the file reads, fits the chosen model, the card checks out and the details
 * are confirmed; StartCopy then posts a message whose handler gives the application its start job.
 * From there the application's idle turns call CopyDriverStep, which walks the section rows and
 * starts a FileCopy for each row with a card file, and CopyChunk, which moves one chunk. EndCopy
 * closes both and sets the exit code. running_, section_, copyState, copy_ and data_ carry the
 * state between these calls.
 */
#include "transfer/sdcard/CCelvaneView.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "common/CLocale.h"
#include "common/COkGoDlg.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "transfer/common/CComDoc.h"
#include "transfer/sdcard/CCelvaneApp.h"
#include "transfer/sdcard/CCelvaneSetupDlg.h"
#include "transfer/sdcard/CelvaneDetails.h"
#include "transfer/sdcard/CelvaneTables.h"

namespace {

// The bit of the debug level that adds the section table to the log.
constexpr int kDebugSections = 4;

}  // namespace

CCelvaneView::CCelvaneView(CCelvaneApp& app)
    : LogView({kCmdCelvaneStopReset, 142}, app.GetUi().GetClipboard(), app.Options().debugLevel), app_(app) {
    // One command per target model, disabled during a transfer and checked for the model now
    // chosen.
    for (int model = 0; model < kCelvaneTargets; ++model) {
        Commands().Add(
            CelvaneTargetTable[model].command, [this, model] { app_.Options().targetModel = model; },
            [this, model](platform::CommandState& s) {
                s.enabled = !running_;
                s.checked = app_.Options().targetModel == model;
            });
    }
}

CCelvaneView::~CCelvaneView() {
    // Abandon drops any unfinished copy's part file before the input is closed.
    copy_.Abandon();
    data_.Close();
}

CComDoc* CCelvaneView::GetDoc() const { return dynamic_cast<CComDoc*>(GetDocument()); }

void CCelvaneView::Log(const std::string& line) {
    if (CComDoc* doc = GetDoc()) doc->AddLine(line);
}

void CCelvaneView::OnStart(platform::WParam /*wparam*/) { OnStartTransfer(); }

void CCelvaneView::OnStartTransfer() {
    // A second start during a transfer is ignored.
    if (running_) return;
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer)) {
        platform::ShowMessage("GetCurrentDirectory failed");
        return;
    }
    // The current folder is kept in home_ for the card check.
    home_ = buffer;
    std::string drive = card_.field;
    // Each refusal shows its message and reopens the dialog with the last drive; only Cancel or a
    // confirmed start leaves the loop.
    for (;;) {
        CCelvaneSetupDlg dialog(drive);
        if (dialog.RunModal() != platform::kIdOk) return;
        data_.Close();
        fileName_ = dialog.fileName;
        drive = dialog.drive;
        std::string refusal;
        // Refusals of the user's choices exit as refused, while an input that cannot be opened or
        // read sets failed instead.
        int status = kCelvaneExitRefused;
        if (fileName_.empty()) {
            refusal = "You must choose a database file";
        } else if (!data_.OpenRead(fileName_)) {
            refusal = platform::WithReadFailure("Cannot open " + fileName_, fileName_);
            status = kCelvaneExitFailed;  // an input that cannot be read, as in every program
        } else if (const int rows = ReadImageSections(fileName_); data_.ReadError() != 0) {
            refusal = platform::WithReason("Cannot read " + fileName_, data_.ReadError());
            status = kCelvaneExitFailed;
        } else if (rows == 0 || !sections_.FitsTarget(app_.Options().targetModel) || sections_.UsableCount() == 0) {
            refusal = "This file does not contain usable data";
        } else if (drive.empty()) {
            refusal = "You must specify the SD Card drive letter";
        } else {
            // card_ changes only once the file checks pass, and it becomes the next dialog's
            // default drive.
            card_ = DriveFromField(drive, app_.Profile());
            if (!CheckSdCard(refusal)) {
                // The card check's message.
            } else if (ConfirmDetails()) {
                StartCopy();
                return;
            } else {
                app_.SetExitCode(kCelvaneExitRefused);
                // A declined confirmation sets refused and reopens the dialog without a message.
                continue;
            }
        }
        app_.SetExitCode(status);
        platform::ShowMessage(refusal);
    }
}

// Replaces sections_ with the file's rows for the chosen model and logs the target and data
// models. At debug bit 4 it also logs the region, record offset, data offset and length of each
// row. It returns the row count.
int CCelvaneView::ReadImageSections(const std::string& path) {
    const int model = app_.Options().targetModel;
    sections_ = ::ReadImageSections(data_, path, model);
    Log("");
    Log(StringFormatC("Target model = %s, Data for model = %s", CelvaneTargetTable[model].name,
                      CelvaneModelName(sections_.productId)));
    if (DebugLevel() & kDebugSections) {
        Log("");
        Log(StringFormatC("File:%s", path.c_str()) +
            (sections_.productId != 0
                 ? StringFormatC(" (model %d = %s)", sections_.productId, CelvaneModelName(sections_.productId))
                 : ""));
        Log("Rgn SectStart DataStart       Len Database");
        for (const ContainerRegion& row : sections_.rows) {
            Log(StringFormatC(" %02x  %8x  %8x  %8x %s", row.region, row.recordOffset, row.dataOffset, row.length,
                              CelvaneRegionName(static_cast<int>(row.region))));
        }
        Log("");
    }
    return static_cast<int>(sections_.rows.size());
}

bool CCelvaneView::CheckSdCard(std::string& message) { return ::CheckSdCard(card_, home_, message); }

bool CCelvaneView::ConfirmDetails() {
    for (const std::string& line : CelvaneDetailsLines(DebugLevel(), card_.Label(), sections_)) Log(line);
    COkGoDlg dialog(135, "Confirm Transfer Details", "Please check the requested transfer details in the main window.");
    return dialog.RunModal() == platform::kIdOk;
}

void CCelvaneView::StartCopy() {
    activity_.clear();
    running_ = true;
    SetBusy(true);
    section_ = 0;
    app_.SetExitCode(kCelvaneExitOk);
    (void)Post(kMsgCelvaneCopy, 0, 0);  // fails only once the application is being destroyed
}

bool CCelvaneView::OnMessage(unsigned message, platform::WParam wparam, platform::LParam lparam) {
    if (message != kMsgCelvaneCopy) return LogView::OnMessage(message, wparam, lparam);
    // The start job is set only if the transfer was not ended meanwhile, and the next idle turn
    // picks it up.
    if (running_) app_.idleJob = kCelvaneIdleStart;
    return true;
}

// Returns 1 while steps remain and 0 once the transfer has ended, skipping rows with no card file.
// Starting a section moves the application to the copy job; when that finishes, idle comes back
// here in kCopySectionDone for the next row. With rows A (no card file) and B, A is skipped and B
// copies. SectionDone then raises section_ to 2 and picks finish, and the next step ends with
// Operation Complete.
int CCelvaneView::CopyDriverStep() {
    if (!running_) return 0;
    switch (copyState) {
        case kCopyNextSection:
            while (section_ < sections_.rows.size()) {
                const ContainerRegion& row = sections_.rows[section_];
                const CardFile* card = FindCardFile(static_cast<int>(row.region));
                if (!card) {
                    ++section_;
                    continue;
                }
                activity_ = StringFormatC("Copying %s to card", CelvaneRegionName(static_cast<int>(row.region)));
                Log(activity_);
                copyState = kCopySectionDone;
                // A section that fails to start has already been ended, so 0 stops the idle job.
                return CopySectionToCard(card->folder, card->file, row.dataOffset, row.length) == 0 ? 1 : 0;
            }
            copyState = kCopyFinish;
            return 1;
        case kCopySectionDone:
            ++section_;
            copyState = section_ < sections_.rows.size() ? kCopyNextSection : kCopyFinish;
            return 1;
        case kCopyFinish:
        default:
            Log("Finalising transfer");
            EndCopy("Operation Complete");
            return 0;
    }
}

// Makes the folders below the card root, then starts the copy into the file beneath them; on
// failure it ends the transfer with the reason and returns 1.
int CCelvaneView::CopySectionToCard(const std::string& folder, const std::string& file, uint32_t offset, uint32_t length) {
    std::string failed;
    if (!MakeDriveFolders(card_.root, folder, failed)) {
        EndCopy(StringFormatC("Failed to create folder \"%s\": %s", failed.c_str(), std::strerror(errno)));
        return 1;
    }
    const std::string target = card_.Path(folder) + "/" + file;
    if (!copy_.Start(data_, target, offset, length)) {
        EndCopy(StringFormatC("Copy \"%s\" failed to start: %s: %s", file.c_str(), target.c_str(),
                              std::strerror(copy_.error)));
        return 1;
    }
    // The next idle turns move chunks instead of driver steps.
    app_.idleJob = kCelvaneIdleCopy;
    return 0;
}

// Moves one chunk and returns 1 while more remain, or 0 when done, stopped or failed; a failure
// ends the transfer with the byte counts or the error.
int CCelvaneView::CopyChunk() {
    if (!running_) return 0;
    const ChunkResult result = copy_.Chunk();
    switch (result) {
        case ChunkResult::ReadFailed:
            EndCopy(StringFormatC("Read failed - %d bytes out of %d: %s: %s", static_cast<int>(copy_.lastRead),
                                  static_cast<int>(copy_.lastAsked), fileName_.c_str(),
                                  data_.ReadError() != 0 ? std::strerror(data_.ReadError()) : "the file ended early"));
            return 0;
        case ChunkResult::WriteFailed:
            EndCopy(StringFormatC("Write failed (err=%d) %s: %s - operation aborted", copy_.error,
                                  copy_.Target().c_str(), std::strerror(copy_.error)));
            return 0;
        default:
            break;
    }
    // The progress replaces the last log line, e.g. 'Copying X to card  292KB' after 300000 bytes.
    if (CComDoc* doc = GetDoc()) doc->ReplaceLastLine(StringFormatC("%s  %uKB", activity_.c_str(), copy_.Copied() / 1024));
    return result == ChunkResult::More ? 1 : 0;
}

// Also runs when no transfer is on. Only a running transfer logs the text and sets the exit code:
// ok for Operation Complete, refused for the stop text and failed for anything else.
void CCelvaneView::EndCopy(const std::string& text) {
    app_.idleJob = kCelvaneIdleNone;
    activity_.clear();
    copy_.Abandon();
    data_.Close();
    const bool wasRunning = running_;
    if (wasRunning) {
        Log(text);
        Log("");
        app_.SetExitCode(text == "Operation Complete" ? kCelvaneExitOk
                         : text == platform::kLogStopText ? kCelvaneExitRefused
                                                          : kCelvaneExitFailed);
    }
    running_ = false;
    SetBusy(false);
    section_ = 0;
}
