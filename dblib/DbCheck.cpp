#include "dblib/DbCheck.h"

#include "dblib/DbDir.h"
#include "dblib/DiskMgr.h"
#include "dblib/IndexMgr.h"
#include "dblib/IsamMgr.h"
#include "dblib/Transaction.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

bool IsDataFile(const std::string& path) {
    return path.size() >= 4 && ::strcasecmp(path.c_str() + path.size() - 4, ".dta") == 0;
}

}  // namespace

DbCheck::~DbCheck() { ReleaseKept(); }

void DbCheck::ReleaseKept() {
    for (const Kept& k : m_kept) DiskMgr::DropKept(k.path, k.fd);
    m_kept.clear();
}

bool DbCheck::CheckFile(const std::string& path) { return CheckOne(path, false); }

bool DbCheck::CheckOne(const std::string& path, bool keepOpen) {
    m_lastMarked = false;
    // A reader shares the file with other readers and is kept out by a writer.
    const bool reader = DiskMgr::ReadOnly();
    const int flags = reader ? O_RDONLY : O_RDWR;
    std::string spelt;
    int fd = platform::OpenFile(path, flags, reader ? platform::Share::DenyNone : platform::Share::DenyReadWrite, 0,
                                spelt);
    if (fd < 0) {
        const int openErr = errno;
        // A missing file is fine: only one that is there is refused.
        if (openErr == ENOENT || !platform::FileExists(path)) return m_status == 0;
        const char* use = reader ? "reading" : "writing";
        const bool refused = openErr == EACCES || openErr == EROFS || openErr == EPERM;
        if (refused && ::access(platform::ResolveCase(path).c_str(), reader ? R_OK : R_OK | W_OK) != 0) {
            const int err = openErr == EROFS ? EROFS : EACCES;
            IsamFatal("Cannot open %s for %s: %s", path.c_str(), use, std::strerror(err));
        } else if (!refused || !LockedElsewhere(platform::ResolveCase(path))) {
            // Only a lock held elsewhere means "in use"; a folder in the file's place, a denial
            // the permission bits do not show and the like are failures of their own.
            IsamFatal("Cannot open %s for %s: %s", path.c_str(), use, std::strerror(openErr));
        }
        if (m_status != kWrongVersion) {
            ++m_status;
            m_statusPath = platform::DirName(path);
        }
        return false;
    }
    if (IsDataFile(path)) {
        char mark = 0;
        int32_t slots = -1;
        m_lastMarked = platform::ReadAt(fd, &mark, 1, kDbVersionMarkOffset) == 1 && mark == kDbVersionMark;
        if (!m_lastMarked) {
            // An empty file, or one of no slots never stamped, was cut off while it was made:
            // it holds nothing of another version and is stamped like a new one.
            const int64_t size = platform::FileSize(fd);
            const bool unfinished =
                size == 0 ||
                (mark == 0 && size == FileMgr::kHeaderSize &&
                 platform::ReadAt(fd, &slots, 4, FileMgr::kSlotCountField.offset) == 4 && slots == 0);
            if (!unfinished) {
                m_status = kWrongVersion;
                m_statusPath = path;
            }
        }
    }
    if (keepOpen && m_status == 0) {
        DiskMgr::KeepForOpen(path, flags, fd, spelt);
        m_kept.push_back({path, fd});
    } else {
        platform::CloseQuietly(fd);
    }
    return m_status == 0;
}

bool DbCheck::CheckRecordFiles(const char* const* names, int count, bool keepOpen) {
    // Changes cut off by an interrupted commit are undone before any file is looked at, under
    // the locks a writer takes (a reader too plays them back, or cannot use the database).
    if (platform::IsDirectory(GetDbDir()) && !dbtx::Recover(GetDbDir())) {
        const int err = errno;
        if (err == EACCES && ::access(GetDbDir().c_str(), W_OK) == 0) {
            ++m_status;   // a record file held by another program
            m_statusPath = GetDbDir();
            return false;
        }
        errno = err;
        if (DiskMgr::ReadOnly()) {
            m_status = kNeedsRecovery;
            m_recoveryError = errno;
            return false;
        }
        IsamFatal("Cannot write %s/%s: %s", GetDbDir().c_str(), dbtx::kJournalName,
                  std::strerror(errno));
    }
    m_marked.assign(size_t(count > 0 ? count : 0), false);
    ReleaseKept();
    for (int i = 0; i < count; ++i) {
        if (!CheckOne(DbFilePath(names[i], "dta"), keepOpen)) {
            ReleaseKept();
            return false;
        }
        m_marked[size_t(i)] = m_lastMarked;
        if (!CheckOne(DbFilePath(names[i], "dtx"), keepOpen)) {
            ReleaseKept();
            return false;
        }
    }
    return true;
}

const char* DbCheck::StatusText() const {
    if (m_status > 0) return kDbInUseText;
    if (m_status == kNeedsRecovery) return kDbNeedsRecoveryText;
    if (m_status < 0) return kDbVersionText;
    return nullptr;
}

std::string DbCheck::StatusMessage() const {
    const char* text = StatusText();
    if (!text) return {};
    if (m_status == kNeedsRecovery || m_statusPath.empty()) return text;
    return std::string(text) + ": " + m_statusPath;
}

bool LockedElsewhere(const std::string& path) {
    // Held now, or held when this program's open of it was refused: the holder may have let go
    // between the refusal and this question.
    return platform::HeldByAnother(path) || platform::OpenMetLock(path);
}

std::string InUseMessage(const std::string& folder) { return std::string(kDbInUseText) + ": " + folder; }

bool RecordFileOpenFailed(IsamMgr& file, std::string* path, int* err) {
    const FileMgr* failed = nullptr;
    if (file.OpenError() != 0) {
        failed = &file;
    } else if (file.IndexCount() > 0 && file.Index(0) && file.Index(0)->OpenError() != 0) {
        failed = file.Index(0);
    }
    if (!failed) return false;
    *path = failed->Path();
    *err = failed->OpenError();
    return true;
}

std::string OpenFailureMessage(const std::string& path, int err, bool* inUse) {
    const bool held = err == EACCES && LockedElsewhere(platform::ResolveCase(path));
    if (inUse) *inUse = held;
    if (held) return InUseMessage(platform::DirName(path));
    return "Cannot open " + path + " for writing: " + std::strerror(err != 0 ? err : EIO);
}

void ShowIsamFatalMessages() {
    IsamSetErrorHook([](const char* text) {
        platform::ShowMessage(text, {platform::Buttons::Ok, platform::Icon::Error});
    });
}

int StampDbVersion(const char* baseName) { return StampDbVersionAt(DbFilePath(baseName, "dta")); }

int StampDbVersionAt(const std::string& path) {
    int fd = platform::OpenFile(path, O_RDWR, platform::Share::DenyNone);
    if (fd < 0) return 0;
    if (platform::FileSize(fd) < FileMgr::kHeaderSize) {
        platform::CloseQuietly(fd);
        return 0;
    }
    dbtx::SettleJournalEnd();
    errno = 0;
    const bool written = platform::WriteAt(fd, &kDbVersionMark, 1, kDbVersionMarkOffset) == 1;
    int err = errno;
    if (platform::CloseFile(fd) != 0 && written) err = errno;
    if (!written || err != 0)
        IsamFatal("Cannot write %s: %s", path.c_str(), std::strerror(err != 0 ? err : EIO));
    return 1;
}
