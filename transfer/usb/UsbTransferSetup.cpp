// The transfer set-up of CUsbView: the request from the dialog or the command line and its
// checks, the transfer details, the start of a session with its delays file, and the
// preparation of an image, TAW data or software update with the loader it needs.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "common/CLocale.h"
#include "common/COkGoDlg.h"
#include "common/TextHelpers.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "transfer/common/GarRecord.h"
#include "transfer/common/GarTables.h"
#include "transfer/common/HostFileTable.h"
#include "transfer/usb/CUopDlg.h"
#include "transfer/usb/CUsbApp.h"
#include "transfer/usb/CUsbDoc.h"
#include "transfer/usb/CUsbSetupDlg.h"
#include "transfer/usb/CUsbView.h"
#include "transfer/usb/DriveGpx.h"
#include "transfer/usb/UsbImageRules.h"
#include "transfer/usb/UsbTables.h"

namespace {

// These are bits of the debug level, tested with &. They match the -d help text: 4 for the
// container listing, 0x200 for software updates and 0x400 for reading TAW regions.
constexpr int kDebugContainer = 4;
constexpr int kDebugSoftwareUpdate = 0x200;
constexpr int kDebugReadRegions = 0x400;
// CheckImageFile takes a container as a software update only when its first two rows carry these
// two regions in this order.
constexpr int kLoaderRegion = 12;
constexpr int kFirmwareRegion = 14;
// The drive file rows of an image: a card being made, a unit.
constexpr int kProgramModeRegion = 1;
constexpr int kDriveImageRegion = 50;

// Regions of a container that hold no TAW or VRP data.
bool IsTawRegion(uint32_t region) {
    // Only the listed regions answer false, so a region number not in the list counts as TAW or
    // VRP data.
    switch (region) {
        case 0: case 1: case 12: case 14: case 32: case 37: case 58:
            return false;
        default:
            return true;
    }
}

std::string OwnPath() {
    char path[PATH_MAX];
    // readlink does not add a terminator, so one byte is kept free for it. On failure the path is
    // empty, and that empty path is what DelaySettingsFile receives.
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return std::string();
    path[n] = '\0';
    return path;
}

// Copies a container row's data into a file of its own; false when it cannot be written whole.
bool CopyRow(TransferFile& source, const ContainerRegion& row, const std::string& target) {
    TransferFile out;
    if (!out.OpenWrite(target, true)) return false;
    source.Seek(row.dataOffset);
    uint32_t left = row.length;
    uint8_t buffer[64 * 1024];
    while (left > 0) {
        // Copies in chunks of at most 64 KiB and accepts short reads. For a length of 150000 the
        // passes are 65536, 65536 and 18928. A read of 0 before the length is reached means a
        // truncated source and fails the copy.
        const size_t n = source.Read(buffer, left < sizeof buffer ? left : sizeof buffer);
        if (n == 0 || !out.Write(buffer, n)) return false;
        left -= static_cast<uint32_t>(n);
    }
    return true;
}

}  // namespace

void CUsbView::Refuse(const std::string& text, bool unreadable) {
    // These two flags choose the exit status in OnStartTransfer: an unreadable file exits as a
    // link failure, and any other refusal as a refused set-up.
    refused_ = true;
    unreadable_ = unreadable;
    Message(text);
}

bool CUsbView::RefuseFailedRead() {
    // Checked after a Read of sendFile. It returns true when it has refused, so callers simply
    // return false.
    const int error = checks.sendFile.ReadError();
    if (error == 0) return false;
    Refuse(platform::WithReason("Cannot read " + fileName, error), true);
    return true;
}

void CUsbView::OnStartTransfer() {
    CUsbDoc* doc = GetDoc();
    // A second start while a session is running is ignored.
    if (!doc || usb_->running) return;
    doc->ListGarFile("");
    UsbStartOptions& options = app_.UsbOptions();
    // An attended request that fails its checks shows the dialog again. An unattended one quits
    // with the failure status instead.
    for (;;) {
        refused_ = false;
        // Details-only goes straight to a read session, with no request checks and no details
        // shown. It also returns before the exit code is set to Ok.
        if (options.detailsOnly) {
            mode = kUsbRead;
            database = kUsbDbWaypoints;
            fileName = options.fileName;
            drive.clear();
            unattended_ = true;
            StartUsbSession();
            return;
        }
        if (options.mode != 0) {
            // The switch values are one above the index: -M1 -D2 gives mode 0 and database 1.
            mode = options.mode - 1;
            database = options.database - 1;
            fileName = options.fileName;
            drive.clear();
            unattended_ = true;
            // A later Setup shows the dialog.
            options.mode = 0;
        } else {
            unattended_ = false;
            CUsbSetupDlg dialog;
            if (dialog.RunModal() != platform::kIdOk) return;
            mode = dialog.choice.mode;
            database = dialog.choice.database;
            fileName = dialog.choice.fileName;
            drive = dialog.choice.drive;
        }
        // The details are shown only when the checks pass. The checks leave sendFile open, so it
        // is closed here whatever the outcome.
        const bool passed = CheckRequest() && ShowTransferDetails();
        checks.sendFile.Close();
        if (passed) break;
        const int status = refused_ && unreadable_ ? kUsbExitLink : kUsbExitRefused;
        if (unattended_) {
            app_.Quit(status);
            return;
        }
        // When attended, the loop goes round again. A Cancel in the next dialog returns with this
        // refusal's status still set.
        app_.SetExitCode(status);
    }
    app_.SetExitCode(kUsbExitOk);
    // A listing runs no session. Its read error is only known once ListGarFile has read the file,
    // and it turns the exit status into a link failure.
    if (mode == kUsbList) {
        // The listing is read as it is shown: nothing runs, and it stays until the next Setup.
        ClearSelection();
        doc->ListGarFile(fileName);
        std::string end = "Listing Complete";
        if (const int error = doc->Listing().ReadError(); error != 0) {
            end = platform::WithReason("Cannot read " + fileName, error);
            Message(end);
            app_.SetExitCode(kUsbExitLink);
        }
        if (unattended_) {
            // An unattended listing is ended through EndTransfer with running set, the same path a
            // finished session takes.
            usb_->running = true;
            EndTransfer(end);
        }
        return;
    }
    StartUsbSession();
}

bool CUsbView::CheckRequest() {
    // Everything derived from the previous request's file is cleared, so a retry in the dialog
    // does not reuse its image type, product id or TAW row.
    checks.ResetCheckState();
    imageType_ = kImageTypeUnknown;
    garProductId_ = 0;
    softwareUpdate_ = false;
    tawRow_ = -1;
    // A database is required only for Read and Write; a listing ignores it.
    if ((mode == kUsbRead || mode == kUsbWrite) && (database < 0 || database >= kUsbDatabases)) {
        Refuse("You must choose a Database");
        return false;
    }
    // In Read mode the file is opened too: CheckRead treats a file that opens as an existing file
    // and asks before overwriting it.
    if (!fileName.empty()) checks.sendFile.OpenRead(fileName);
    // Program mode is allowed only when writing the Aviation database to a drive; any other
    // request is refused.
    if (app_.UsbOptions().programMode != 0 && !(mode == kUsbWrite && !drive.empty() && database == kUsbDbAviation)) {
        Refuse("Program mode is only for writing an avdb onto a blank SD Card");
        return false;
    }
    switch (mode) {
        case kUsbRead: return CheckRead();
        case kUsbWrite: return CheckWrite();
        default: return CheckList();
    }
}

bool CUsbView::CheckRead() {
    // The drive check comes first, so a drive unit gets its own message even for databases that
    // are refused for every unit.
    if (!drive.empty() && database != kUsbDbWaypoints && database != kUsbDbRoutes && database != kUsbDbTracks) {
        Refuse("Sorry, we can only read USR waypoints, Routes, and Tracks from an Aera");
    } else if (database == kUsbDbAviation) {
        Refuse("Sorry, we cannot read the Aviation DB from the GPS");
    } else if (database == kUsbDbTaw && !(DebugLevel() & kDebugReadRegions)) {
        Refuse("Sorry, we cannot read this data from the GPS");
    } else if (fileName.empty()) {
        Refuse("You must choose a file to receive the GPS data");
    } else if (checks.sendFile.IsOpen()) {
        if (AskYesNo(StringFormatC("Are you SURE you want to overwrite %s", fileName.c_str()))) return true;
        refused_ = true;
        unreadable_ = false;
    } else {
        return true;
    }
    return false;
}

bool CUsbView::CheckList() {
    if (!drive.empty()) {
        Refuse("Please use Kestrane import to list Aera gpx files");
    } else if (fileName.empty()) {
        Refuse("You must choose a file to list");
    } else if (!checks.sendFile.IsOpen()) {
        Refuse(platform::WithReadFailure("Cannot open " + fileName, fileName), true);
    } else {
        // The header is zeroed, so a file shorter than 256 bytes leaves zeros after its n bytes.
        // The rewind comes before the read error is checked, so the file is back at its start
        // either way.
        uint8_t header[256] = {};
        const size_t n = checks.sendFile.Read(header, sizeof header);
        checks.sendFile.Rewind();
        if (RefuseFailedRead()) return false;
        // Only a file that is not an image is listed here; an image file is refused.
        if (UsbImageType(header, n) == kImageTypeUnknown) return true;
        Refuse("Please use Pelmora to list IMAGE files");
    }
    return false;
}

bool CUsbView::CheckWrite() {
    // These four databases are the only ones a drive unit accepts for writing.
    const bool driveDatabase = database == kUsbDbAviation || database == kUsbDbWaypoints || database == kUsbDbRoutes ||
                               database == kUsbDbTaw;
    if (!drive.empty() && !driveDatabase) {
        Refuse("Sorry, we can only write AVDB Images, USR waypoints, Routes, and TAWS to an Aera at this time");
    } else if (database == kUsbDbScreen) {
        Refuse("Sorry, we cannot send a Screen Dump to the GPS");
    } else if (fileName.empty()) {
        Refuse("You must choose a file to send to the GPS");
    } else if (!checks.sendFile.IsOpen()) {
        Refuse(platform::WithReadFailure("Cannot open " + fileName, fileName), true);
    } else if (database == kUsbDbTaw) {
        return CheckTawFile();
    } else if (database == kUsbDbAviation) {
        return CheckImageFile();
    } else {
        // Writes to a drive skip the GAR record check; every other write must pass it.
        return !drive.empty() || CheckGarFile();
    }
    return false;
}

bool CUsbView::CheckGarFile() {
    // Product data aside, the file begins with its count and then an end or a record of the kind
    // (databases 1-6 are the kinds of the same number).
    GarRecord record;
    int ids[2] = {-1, -1};
    // Product-data records are skipped and not counted; the product id is taken from the last one
    // that has a value. If the file ends before two other records are read, the missing ids stay
    // -1 and the check below fails.
    for (int found = 0; found < 2 && ReadGarRecordFrom(checks.sendFile, record) == GarRead::Ok;) {
        if (record.id == kGarProductData) {
            if (record.Reaches(1)) garProductId_ = record.S16(0);
            continue;
        }
        ids[found++] = record.id;
    }
    if (RefuseFailedRead()) return false;
    // The transfer later reads the file from its first record, so it is rewound after probing.
    checks.sendFile.Rewind();
    if (ids[0] == kGarRecordCount && GarRecordFitsKind(ids[1], database)) return true;
    Refuse(StringFormatC("%s does not contain the chosen type of data", fileName.c_str()));
    return false;
}

bool CUsbView::CheckTawFile() {
    // Reads the container's rows from sendFile. A read error is caught by the next line.
    container_.Read(checks.sendFile);
    if (RefuseFailedRead()) return false;
    if (DebugLevel() & kDebugContainer) {
        Log("");
        Log(StringFormatC("File:%s", fileName.c_str()) + (container_.model != 0 ? StringFormatC(" (model %d)", container_.model) : ""));
        Log("Rgn SectStart DataStart       Len Database");
        for (const ContainerRegion& row : container_.rows) {
            Log(StringFormatC(" %02x  %8x  %8x  %8x %s", row.region, row.recordOffset, row.dataOffset, row.length,
                              UsbRegionName(static_cast<int>(row.region))));
        }
        Log("");
    }
    if (container_.rows.empty()) {
        Refuse("This file does not contain usable data");
        return false;
    }
    for (size_t i = 0; i < container_.rows.size(); ++i) {
        // tawRow_ ends on the last TAW row. Rows with regions 12, 40 and 41 give row 2.
        if (IsTawRegion(container_.rows[i].region)) tawRow_ = static_cast<int>(i);
    }
    if (tawRow_ < 0) {
        Refuse("This file does not contain TAWS or VRP data");
        return false;
    }
    // The region can be changed only for a single-row container. An answer of 0 keeps the region
    // the file names.
    if (askRegion && container_.rows.size() == 1) {
        const ContainerRegion& row = container_.rows[0];
        const int answer = AskRegion(StringFormatC(
            "This %s file is intended for memory region %02x but you can change this by entering a new region below.",
            UsbRegionName(static_cast<int>(row.region)), row.region));
        if (answer != 0) container_.rows[0].region = static_cast<uint32_t>(answer);
    }
    // The region as it will be sent, after any change.
    if (!drive.empty() && !FindDriveFile(static_cast<int>(container_.rows[static_cast<size_t>(tawRow_)].region))) {
        Refuse("Sorry, we cannot send this data to the Aera");
        return false;
    }
    return true;
}

bool CUsbView::CheckImageFile() {
    // Same header probe as CheckList. A known image type is accepted at once, and
    // checks.partNumber receives its part number.
    uint8_t header[256] = {};
    const size_t n = checks.sendFile.Read(header, sizeof header);
    checks.sendFile.Rewind();
    if (RefuseFailedRead()) return false;
    imageType_ = UsbImageType(header, n, &checks.partNumber);
    if (imageType_ != kImageTypeUnknown) return true;
    // A .rgn container counts as a software update only with debug bit 0x200, and only when its
    // first two rows are the loader and firmware regions.
    if ((DebugLevel() & kDebugSoftwareUpdate) && EndsWithNoCase(fileName, ".rgn")) {
        container_.Read(checks.sendFile);
        if (RefuseFailedRead()) return false;
        if (container_.rows.size() >= 2 && container_.rows[0].region == kLoaderRegion &&
            container_.rows[1].region == kFirmwareRegion) {
            softwareUpdate_ = true;
            return true;
        }
    }
    Refuse(StringFormatC("%s is not a recognised Image file", fileName.c_str()));
    return false;
}

bool CUsbView::ShowTransferDetails() {
    Log("");
    Log(StringFormatC(" ******** Norvesk %s Transfer Details ********", kNorveskVersion));
    Log("");
    if (DebugLevel() != 0) Log(StringFormatC("Debug Level = %d", DebugLevel()));
    const char* file = fileName.c_str();
    if (mode == kUsbList) {
        Log(StringFormatC("The file '%s' will be listed", file));
    } else {
        // For TAW data the region name of the chosen row is shown, since that row is what gets
        // sent; any other database shows its table name.
        const char* name = database == kUsbDbTaw && tawRow_ >= 0
                               ? UsbRegionName(static_cast<int>(container_.rows[static_cast<size_t>(tawRow_)].region))
                               : UsbDatabaseTable[database].name;
        Log(StringFormatC("You have chosen to transfer the '%s' database", name));
        Log(mode == kUsbWrite ? StringFormatC("out of the file '%s', and into the GPS.", file)
                              : StringFormatC("out of the GPS, and into file '%s'.", file));
    }
    // Closed here after the checks; StartUsbSession reopens the file for a write.
    checks.sendFile.Close();
    // Unattended runs skip the Go confirmation and start at once.
    if (unattended_) return true;
    Log("CLICK THE 'GO' BUTTON WHEN READY");
    Log("");
    COkGoDlg dialog(135, "Confirm Transfer Details", "Please check the requested transfer details in the main window.");
    return dialog.RunModal() == platform::kIdOk;
}

void CUsbView::LoadDelaySettings() {
    // The delays file is found from the executable's own path. A failure to rewrite it is logged
    // only at a nonzero debug level, and the values loaded are still used.
    const std::string path = DelaySettingsFile(OwnPath());
    if (!delays_.LoadAndRewrite(path) && DebugLevel() != 0) Log(StringFormatC("Unable to write '%s'", path.c_str()));
    // Only the read and write delays are copied into usb_. The other delays stay in delays_.
    usb_->intraReadDelay = delays_.intraReadDelay;
    usb_->intraWriteDelay = delays_.intraWriteDelay;
}

void CUsbView::StartUsbSession() {
    // Progress counts are zeroed so the display does not carry over from a previous session.
    for (int& field : progress_) field = 0;
    usb_->running = true;
    SetBusy(true);
    hold_.emplace(&app_);
    LoadDelaySettings();
    if (DebugLevel() != 0 && database == kUsbDbAviation) {
        Log(StringFormatC("Delay Times are %d, %d, %d, %d, %d", delays_.postEraseDelay, delays_.postLoaderDelay,
                          delays_.intraReadDelay, delays_.intraWriteDelay, delays_.postTransferDelay));
        std::string line = "Models requiring a loader are:";
        for (int i = 0; i < kUsbModelRows; ++i) {
            if (delays_.NeedsLoader(ProductNameTable[i].productId)) {
                line += StringFormatC(" G%s(%d)", ProductNameTable[i].name, ProductNameTable[i].productId);
            }
        }
        Log(line);
    }
    // A read from a drive opens no output here, because its GPX result is written whole at the
    // end.
    if (mode == kUsbRead && !drive.empty()) {
        // A drive unit's GPX file is written whole at the end of the read.
    } else if (mode == kUsbRead) {
        if (!output_.OpenReplace(fileName)) {
            Message(StringFormatC("Unable to Open '%s' for writing: %s", fileName.c_str(), std::strerror(errno)));
            EndTransfer("Cannot proceed");
            return;
        }
        // With -UD, the document's text is echoed into the output file; this is how the unit
        // details reach the file of -F.
        if (app_.UsbOptions().detailsOnly) GetDoc()->SetEcho(&output_);
    } else if (mode == kUsbWrite) {
        // Reopened because ShowTransferDetails closed it after the checks.
        if (!checks.sendFile.OpenRead(fileName)) {
            Message(StringFormatC("Unable to Open '%s' for reading", fileName.c_str()));
            EndTransfer("Cannot proceed");
            return;
        }
    }
    // A drive unit is handled entirely without USB and returns before the device is opened.
    if (!drive.empty()) {
        // A unit reached as a drive.
        drive_ = DriveFromField(drive, app_.Profile());
        if (database == kUsbDbAviation || database == kUsbDbTaw) {
            StartDriveUpdate();
        } else if ((mode == kUsbRead || mode == kUsbWrite) && GpxElementOf(database)) {
            DriveGpxTransfer();
        } else {
            Message("Wrong Aera mode");
            EndTransfer("Cannot proceed");
        }
        return;
    }
    if (!OpenUsbDevice()) {
        EndTransfer("USB initialisation failed");
        return;
    }
    if (DebugLevel() != 0) Log(StringFormatC("USB Packet Size = %d", static_cast<int>(usb_->PacketSize())));
    Log("Requesting Session Start");
    // The sequencer's counters and flags are reset before kStStart, so a new session does not
    // inherit the last one's state.
    expectedCount_ = receivedCount_ = 0;
    region_ = 0;
    loaderNeeded_ = false;
    usb_->portClosing = false;
    busySending_ = false;
    phase_ = 0;
    lastGarId_ = -1;
    screenCounted_ = false;
    endStored_ = false;
    afterEnd_ = 0;
    stateReply_ = 0;
    Sequencer(kStStart);
}

void CUsbView::StartDriveUpdate() {
    DriveUpdateRequest request;
    request.drive = drive_;
    request.inputFile = fileName;
    // Program mode applies only to the Aviation database, even when -SDAVDB is given.
    request.programMode = app_.UsbOptions().programMode != 0 && database == kUsbDbAviation;
    if (database == kUsbDbTaw) {
        // For TAW data only the chosen row's bytes are sent, located by its offset and length in
        // the container, into the drive file for its region.
        const ContainerRegion& row = container_.rows[static_cast<size_t>(tawRow_)];
        request.row = FindDriveFile(static_cast<int>(row.region));
        request.dataOffset = row.dataOffset;
        request.dataLength = row.length;
    } else {
        // An image is sent whole, as the length of the file, to drive file row 1 in program mode
        // or row 50 otherwise.
        request.row = FindDriveFile(request.programMode ? kProgramModeRegion : kDriveImageRegion);
        request.dataLength = static_cast<uint32_t>(checks.sendFile.Size());
    }
    // The update is handed the file name and reopens it itself, so the check handle is closed
    // first.
    checks.sendFile.Close();
    update_.Begin(request);
    // The update is not run here; app_.idleJob is set to kIdleStart instead.
    app_.idleJob = kIdleStart;
}

void CUsbView::DriveGpxTransfer() {
    const GpxElement& element = *GpxElementOf(database);
    // An empty root means the drive field named no known drive, so no GPX file can be reached.
    if (drive_.root.empty()) {
        // A letter that no [Drives] entry names.
        Log(StringFormatC("Unable to Open '%s/GPX/Current.gpx' for reading", drive_.Label().c_str()));
        EndTransfer("Errors ocurred");
        return;
    }
    const std::string folder = drive_.Path("GPX");
    std::string error, written;
    // A read parses Current.gpx into the chosen file. A write gets the whole GPX folder.
    const bool done = mode == kUsbRead ? ReadDriveGpx(folder + "/Current.gpx", element, fileName, error)
                                       : WriteDriveGpx(folder, element, fileName, written, error);
    if (!done) Log(error);
    EndTransfer(done ? "Operation Complete" : "Errors ocurred");
}

bool CUsbView::CompatibleWithUnit() {
    // Software updates skip the image-to-unit check. The user's answer decides in either case, and
    // true means carry on.
    if (database == kUsbDbAviation && !softwareUpdate_ && !UsbImageAllowsUnit(imageType_, unitProductId_)) {
        return AskYesNo("The Image file and the GPS unit appear to be incompatible - Do you REALLY want to continue ?");
    }
    // Databases 1 to 6 are the GAR kinds, the same as in CheckGarFile, so the product id taken
    // from the file is compared with the unit's.
    if (database >= 1 && database <= 6 && !UsbGarInterchangeable(garProductId_, unitProductId_)) {
        return AskYesNo("The GAR file and the GPS unit appear to be incompatible - Do you REALLY want to continue ?");
    }
    return true;
}

bool CUsbView::PrepareUpload() {
    // TAW data is checked first, then a software update; any other Aviation write is an image.
    if (database == kUsbDbTaw) return PrepareTaw();
    if (softwareUpdate_) return PrepareSoftwareUpdate();
    return PrepareImage();
}

bool CUsbView::PrepareTaw() {
    checks.sendFile.Close();
    TransferFile container;
    const ContainerRegion& row = container_.rows[static_cast<size_t>(tawRow_)];
    const char* tmp = std::getenv("TMPDIR");
    // TMPDIR is used unless it is unset or empty, in which case /tmp is used. mkdtemp replaces the
    // XXXXXX in the string's own buffer, which is why pattern.data() is passed.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/norvesk-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        EndTransfer("Cannot proceed");
        return false;
    }
    workFolder_ = pattern;
    workFile_ = workFolder_ + "/taw.bin";
    // errno is cleared so the message can fall back to EIO when a failing step set no error of its
    // own.
    errno = 0;
    if (!container.OpenRead(fileName) || !CopyRow(container, row, workFile_) || !checks.sendFile.OpenRead(workFile_)) {
        Message(StringFormatC("Unable to Open '%s' for writing: %s", workFile_.c_str(),
                              std::strerror(errno != 0 ? errno : EIO)));
        EndTransfer("Cannot proceed");
        return false;
    }
    // The row's region becomes the region sent. After a change in CheckTawFile, that is the user's
    // region.
    region_ = static_cast<int>(row.region);
    return true;
}

bool CUsbView::PrepareImage() {
    Log("Counting avdb image packets .. ");
    ImageBlocks blocks;
    checks.sendFile.Rewind();
    blocks.Scan(checks.sendFile);
    int packets = 0;
    // The packet count is the sum of the per-block counts found by Scan.
    for (size_t i = 0; i < blocks.count; ++i) packets += blocks.data[i];
    checks.sendFile.Rewind();
    Log(StringFormatC("%d Packets to send", packets));
    checks.imageType = imageType_;
    checks.countedPackets = packets;
    checks.unitProductId = unitProductId_;
    // Only the types whose packet count the serial program knows carry one to compare.
    if (imageType_ >= 0 && imageType_ < kImageTypes && checks.CheckPacketCount()) {
        EndTransfer("Transfer Aborted (Wrong Packets)");
        return false;
    }
    checks.sendFile.Rewind();
    // Only models listed in the delays settings need a loader. For them the loader region is sent
    // first, from the loader found by SearchLoader.
    if (!delays_.NeedsLoader(unitProductId_)) return true;
    if (!SearchLoader()) {
        EndTransfer("Transfer Aborted (No Loader)");
        return false;
    }
    loaderNeeded_ = true;
    region_ = kLoaderRegion;
    return true;
}

bool CUsbView::PrepareSoftwareUpdate() {
    TransferFile container;
    errno = 0;
    // The loader and firmware rows are copied to swldr.bin and sw.bin in the current directory.
    // The rows were checked to be exactly these regions in CheckImageFile.
    if (!container.OpenRead(fileName) || !CopyRow(container, container_.rows[0], "swldr.bin") ||
        !CopyRow(container, container_.rows[1], "sw.bin")) {
        Message(StringFormatC("Unable to Open 'sw.bin' for writing: %s", std::strerror(errno != 0 ? errno : EIO)));
        EndTransfer("Cannot proceed");
        return false;
    }
    checks.sendFile.Close();
    // sw.bin replaces the .rgn file as the data to send, and swldr.bin becomes the loader.
    if (!checks.sendFile.OpenRead("sw.bin") || !loader_.OpenRead("swldr.bin")) {
        EndTransfer("Cannot proceed");
        return false;
    }
    loaderNeeded_ = true;
    region_ = kLoaderRegion;
    return true;
}

// The name is "usbldr", then the unit's model name, then ".bin"; SearchLoader extracts into and
// opens this file.
std::string CUsbView::LoaderFileName() const { return StringFormatC("usbldr%s.bin", UsbModelName(unitProductId_)); }

bool CUsbView::SearchLoader() {
    struct Candidate {
        unsigned long time;
        std::string name;
    };
    std::vector<Candidate> candidates;
    const std::vector<std::string> names = platform::ListDirectory(".");
    // Looks only in the current directory, at regular files whose extension matches without regard
    // to case.
    for (const char* extension : {".awp", ".taw"}) {
        for (const std::string& name : names) {
            struct stat st;
            if (!EndsWithNoCase(name, extension) || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
            candidates.push_back({static_cast<unsigned long>(st.st_mtime), name});
        }
    }
    const std::string loaderName = LoaderFileName();
    // Tries the newest candidate first and drops each one that yields no loader. Times 100, 300,
    // 200 are tried as 300, 200, 100. Because only a strictly newer time wins, equal times keep
    // the earlier entry, so .awp before .taw.
    while (!candidates.empty()) {
        size_t best = 0;
        for (size_t i = 1; i < candidates.size(); ++i) {
            if (candidates[i].time > candidates[best].time) best = i;
        }
        std::string trace;
        const bool found = ExtractUsbLoader(candidates[best].name, loaderName, unitProductId_, trace);
        if (DebugLevel() != 0) Log(trace);
        // Success needs both the extraction and a successful open of the extracted file.
        if (found && loader_.OpenRead(loaderName)) {
            Log(StringFormatC("Loader found in file %s", candidates[best].name.c_str()));
            return true;
        }
        candidates.erase(candidates.begin() + static_cast<long>(best));
    }
    Log("No Loader available - please place a suitable .awp or .taw file next to the .img file");
    return false;
}
