#include "gen/shell/CGenDBOpen.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "dblib/DbDir.h"
#include "dblib/DiskMgr.h"
#include "dblib/RecordFiles.h"
#include "gen/shell/GenRun.h"
#include "platform/MessageBox.h"

namespace {

CGenDBOpen* g_active = nullptr;

// The generators' table is the database's own numbering.
const char* const* const kGenNames = kRecordFileNames;
static_assert(kGenFileCount == kRecordFileCount);

// Whether the file at `path` is longer than a record file's header (false when it cannot be
// looked at).
bool HoldsRecords(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > FileMgr::kHeaderSize;
}

}  // namespace

RecordFile& GenRecordFile(int fileNumber) {
    CGenDBOpen* opener = CGenDBOpen::Active();
    RecordFile* file = opener ? opener->Use(fileNumber) : nullptr;
    if (!file) {
        char text[80];
        std::snprintf(text, sizeof text, "Program error: no record file %d", fileNumber);
        ProgramError(text);
    }
    return *file;
}

void CheckRecordSerial(int fileNumber, int64_t serial) {
    RecordFile& file = GenRecordFile(fileNumber);
    const int64_t slots = file.IsOpen() ? file.SlotCount() : 0;
    if (serial <= slots + kSerialsBeyondSlots) return;
    IsamFatal("Error: File Damaged (serial number %lld in a file of %lld records): %s", static_cast<long long>(serial),
              static_cast<long long>(slots), file.Path().c_str());
}

int GenRecordFailed(const char* what, int fileNumber) {
    char text[96];
    std::snprintf(text, sizeof text, "dbif_%s failed on %s file ", what, GenFileName(fileNumber));
    int answer = platform::ShowMessage(text, {platform::Buttons::AbortRetryIgnore, platform::Icon::Error});
    if (answer == platform::kIdAbort) GenExit(kExitFatal);
    return 0;
}

const char* GenFileName(int fileNumber) {
    return fileNumber >= 0 && fileNumber < kGenFileCount ? kGenNames[fileNumber] : "";
}

CGenDBOpen::CGenDBOpen(bool forOpenAll) : checked_(CheckRecordFiles(kGenNames, kGenFileCount, forOpenAll)) {}

CGenDBOpen::~CGenDBOpen() {
    for (auto& file : files_) file.reset();
    if (g_active == this) g_active = nullptr;
}

void CGenDBOpen::OpenAll(bool keepOpen) {
    m_status = 0;
    keepOpen_ = keepOpen;
    for (int i = 0; i < kGenFileCount; ++i) {
        if (!MakeRecordFile(i)) ++m_status;
    }
    keepOpen_ = false;
    ReleaseKept();
}

void CGenDBOpen::OpenOnUse() {
    ReleaseKept();
    m_status = 0;
    onUse_ = true;
}

RecordFile* CGenDBOpen::Use(int fileNumber) {
    if (onUse_ && fileNumber >= 0 && fileNumber < kGenFileCount && !tried_[fileNumber]) {
        if (!MakeRecordFile(fileNumber)) ++m_status;
    }
    return File(fileNumber);
}

bool CGenDBOpen::MakeRecordFile(int fileNumber) {
    if (fileNumber < 0 || fileNumber >= kGenFileCount) return false;
    const bool firstSinceCheck = checked_ && !onUse_ && !tried_[fileNumber] && !DiskMgr::ReadOnly();
    tried_[fileNumber] = true;
    const std::string dataPath = DbFilePath(kGenNames[fileNumber], "dta");
    files_[fileNumber] = MakeRecordFileObject(fileNumber, dataPath, DbFilePath(kGenNames[fileNumber], "dtx"),
                                              keepOpen_ ? IsamMgr::kModeKeepOpen : IsamMgr::kModeClose);
    if (!files_[fileNumber]) return false;
    std::string failedPath;
    int failedErr = 0;
    // A reader makes nothing: a missing file stays missing and counts as empty.
    if (RecordFileOpenFailed(*files_[fileNumber], &failedPath, &failedErr) &&
        !(DiskMgr::ReadOnly() && failedErr == ENOENT))
        return Failed(failedPath, failedErr);
    // The check, which opened the file for writing, refuses a data file beyond its header without
    // the version mark, so one it passed a moment ago carries the mark: it is not written again.
    // Kept open for an operation that only reads, neither is one the check found marked and the
    // object opened as it was.
    const RecordFile& file = *files_[fileNumber];
    const bool markedAsChecked = keepOpen_ && FoundMark(fileNumber) && !file.CreatedFile() && file.OpenError() == 0;
    if (firstSinceCheck && (markedAsChecked || HoldsRecords(dataPath))) return true;
    // The stamp opens the file apart: an object kept open lets go of it first, and so does the
    // check.
    if (keepOpen_) files_[fileNumber]->Close();
    DiskMgr::DropKept(dataPath);
    errno = 0;
    if (StampDbVersionAt(dataPath) == 1) return true;
    return Failed(dataPath, errno != 0 ? errno : EIO);
}

bool CGenDBOpen::Failed(const std::string& path, int err) {
    if (failure_.empty()) failure_ = OpenFailureMessage(path, err, &failureInUse_);
    return false;
}

RecordFile* CGenDBOpen::File(int fileNumber) const {
    return fileNumber >= 0 && fileNumber < kGenFileCount ? files_[fileNumber].get() : nullptr;
}

CGenDBOpen* CGenDBOpen::Active() { return g_active; }
void CGenDBOpen::SetActive(CGenDBOpen* opener) { g_active = opener; }

int OpenRecordFileOrSay(RecordFile& file) {
    if (file.Open() == 0) return 1;
    std::string path;
    int err = 0;
    if (!RecordFileOpenFailed(file, &path, &err) || (DiskMgr::ReadOnly() && err == ENOENT)) return 0;
    bool inUse = false;
    const std::string message = OpenFailureMessage(path, err, &inUse);
    // Another program holding it is said by the library's status line already.
    if (!inUse && !IsamFatalPending()) IsamFatal("%s", message.c_str());
    return 0;
}

int dbif_open(int fileNumber) { return OpenRecordFileOrSay(GenRecordFile(fileNumber)); }

int dbif_close(int fileNumber) {
    GenRecordFile(fileNumber).Close();
    return 1;
}

void SetRecText(char* destination, const char* source, int width) {
    if (width <= 0) return;
    int n = 0;
    while (n < width - 1 && source[n] != '\0') {
        destination[n] = source[n];
        ++n;
    }
    destination[n] = '\0';
    // Cut after the last character above blank, keeping the first character.
    while (n > 1) {
        unsigned char c = static_cast<unsigned char>(destination[n - 1]);
        if (c >= 33 && c < 0x80) break;
        destination[--n] = '\0';
    }
}

void CopyKeyText(char* destination, const char* source) { std::strcpy(destination, source); }
