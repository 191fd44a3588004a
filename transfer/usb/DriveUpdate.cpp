/*
 * Updates a file on a unit reached as a drive, in numbered steps the host runs one per
 * DriveUpdateStep call. The steps check the drive and folders, back up the unit's file into a held
 * temporary folder, copy the input's data range into a held work file and clear a read-only
 * attribute. Finally the backup is renamed to its numbered folder and the work file is copied onto
 * the unit. A step that starts a copy leaves it running, and the host drives it through
 * CopyFileChunk. Every failure goes through Fail, whose Abandon removes the work file and any
 * backup not yet kept, then reports through the host's EndUpdate.
 */
#include "transfer/usb/DriveUpdate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/CLocale.h"
#include "platform/FileSystem.h"
#include "platform/TempHold.h"
#include "transfer/common/FileAttributes.h"

namespace {

enum class RangeCopy { Done, ReadFailed, WriteFailed };

// Copies `length` bytes from `offset` of one descriptor to the start of the other, in the
// kernel where the file system can, else through a buffer.
RangeCopy CopyRange(int from, int to, uint64_t offset, uint64_t length) {
    off_t in = static_cast<off_t>(offset);
    while (length > 0) {
        // copy_file_range advances `in`. A null output offset writes at the target's own position,
        // which is the start for a fresh file.
        const ssize_t n = ::copy_file_range(from, &in, to, nullptr, length, 0);
        if (n < 0 && errno == EINTR) continue;
        // A return of 0 means the source ended before `length` bytes were copied.
        if (n == 0) return RangeCopy::ReadFailed;
        if (n > 0) {
            length -= static_cast<uint64_t>(n);
            continue;
        }
        // Only these errors mean the kernel copy is unsupported here. The buffered loop below then
        // copies the rest from the same offset; any other error counts as a write failure.
        if (errno != EXDEV && errno != EINVAL && errno != EOPNOTSUPP && errno != ENOSYS) return RangeCopy::WriteFailed;
        char buffer[64 * 1024];
        while (length > 0) {
            // pread reads at the explicit offset, so the source's own file position plays no part.
            const ssize_t got = ::pread(from, buffer, length < sizeof buffer ? length : sizeof buffer, in);
            if (got <= 0) return RangeCopy::ReadFailed;
            // Short writes are retried until the whole chunk is written.
            for (ssize_t done = 0; done < got;) {
                const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
                if (put <= 0) return RangeCopy::WriteFailed;
                done += put;
            }
            in += got;
            length -= static_cast<uint64_t>(got);
        }
    }
    return RangeCopy::Done;
}

// The name a backup is made under, until it takes its numbered folder.
constexpr const char* kBackupTempPrefix = ".Aerabackup-";

// The backup steps 4 and 5 and the attribute step 8 are skipped in program mode.
bool IsProgramModeSkip(int step) { return step == 4 || step == 5 || step == 8; }

}  // namespace

void DriveUpdate::Begin(const DriveUpdateRequest& request) {
    // Abandon first, so a previous run's work file and unkept backup go before the new request is
    // taken.
    Abandon();
    request_ = request;
    step_ = 0;
    error_.clear();
    backupFolder_.clear();
}

int DriveUpdate::DriveUpdateStep() {
    // -1 means no update is running, either never begun, completed or failed.
    if (step_ < 0) return 0;
    copying_ = false;
    // A failed step has already called Fail, which set step_ to -1, so the result is 0.
    if (!RunStep(step_)) return 0;
    if (step_ < 0) return 0;  // completed
    // In program mode, after step 3 the number moves past 4 and 5 to 6, and after step 7 past 8 to
    // 9. The result is the next step, always above 0.
    do {
        ++step_;
    } while (request_.programMode && IsProgramModeSkip(step_));
    return step_;
}

// Always false, so a step can end with "return Fail(...)" and DriveUpdateStep then returns 0.
bool DriveUpdate::Fail(const std::string& text) {
    Abandon();
    host_.EndUpdate(text + " - Operation Aborted");
    host_.Log("");
    return false;
}

void DriveUpdate::StartActivity(const char* text) {
    activity_ = text;
    activityBytes_ = 0;
    host_.Log(activity_);
}

bool DriveUpdate::RunStep(int step) {
    const UnitDrive& drive = request_.drive;
    const std::string name = request_.row->file;
    switch (step) {
        case 0:
            // These are provisional; step 2 settles the folder and resolves the target's name.
            unitFolder_ = drive.Path(request_.row->folder);
            target_ = unitFolder_ + "/" + name;
            targetExists_ = false;
            attributes_ = 0;
            host_.Log(request_.programMode ? "Making G1000 avdb card" : "Connecting to GPS");
            return true;
        case 1:
            // The work files and backups live in the input file's folder, or in "." when its path
            // has no folder.
            workFolder_ = platform::DirName(request_.inputFile);
            if (workFolder_.empty()) workFolder_ = ".";
            if (drive.root.empty() || !platform::IsDirectory(drive.root)) {
                return Fail(StringFormatC("Unable to select Aera directory \"%s\"", drive.Label().c_str()));
            }
            return true;
        case 2:
            if (!platform::IsDirectory(unitFolder_)) {
                // Program mode makes the missing folders on the card, while a unit instead takes
                // the file in its root.
                if (request_.programMode) {
                    std::string failed;
                    if (!MakeDriveFolders(drive.root, request_.row->folder, failed)) {
                        return Fail(StringFormatC("Failed to make directory %s", unitFolder_.c_str()));
                    }
                    unitFolder_ = drive.Path(request_.row->folder);
                } else {
                    // A unit without the folder takes the file in its root.
                    unitFolder_ = drive.root;
                }
            }
            target_ = platform::ResolveCase(unitFolder_ + "/" + name);
            // target_ is passed to FileExists both as the name to look for and through its second
            // argument.
            targetExists_ = platform::FileExists(target_, &target_);
            return true;
        case 3:
            if (!platform::IsDirectory(workFolder_)) {
                return Fail(StringFormatC("Failed to select directory \"%s\"", workFolder_.c_str()));
            }
            // Attributes are read only when the file exists, and step 8 uses them.
            if (targetExists_ && !ReadFileAttributes(target_, attributes_)) {
                return Fail(StringFormatC("Failed to get \"%s\" attributes", target_.c_str()));
            }
            return true;
        case 4:
            StartActivity("Backing up existing GPS files");
            return StartBackup();
        case 5:
            // This starts a copy of the unit's file into the held temporary backup folder, which
            // CopyFileChunk carries on. When the unit has no such file there is nothing to back
            // up.
            return !targetExists_ || CopyFileInto(target_, backupTemp_, platform::BaseName(target_));
        case 6:
            host_.Log("Creating update files");
            return MakeWorkFile();
        case 7:
            StartActivity(request_.programMode ? "Copying files to SD Card" : "Copying files to GPS");
            return true;
        case 8:
            // Read-only is cleared only when it was set, so the copy in step 9 can replace the
            // file.
            if (targetExists_ && (attributes_ & kAttributeReadOnly) && !SetNormalAttributes(target_)) {
                return Fail(StringFormatC("Failed to set attributes of \"%s\"", target_.c_str()));
            }
            return true;
        case 9:
            // The copy's open of the work file holds it from here on.
            if (workHold_ >= 0) ::close(workHold_);
            workHold_ = -1;
            // The backup takes its numbered folder just before the unit's file is overwritten. If
            // that fails, no copy starts.
            return PlaceBackup() && CopyFileInto(workFile_, unitFolder_, platform::BaseName(target_));
        case 10:
        default:
            // With backupPlaced_ false, a later Abandon leaves the numbered backup in place.
            backupPlaced_ = false;   // the update is done: the backup stays
            platform::RemoveQuietly(workFile_);
            workFile_.clear();
            if (workHold_ >= 0) ::close(workHold_);
            workHold_ = -1;
            // With step_ at -1, RunStep's caller returns 0 to show the update has ended.
            step_ = -1;
            host_.EndUpdate("Update Complete");
            host_.Log("");
            return true;
    }
}

bool DriveUpdate::StartBackup() {
    // The backup is made in a folder of its own, held, and takes its numbered folder only when
    // the unit's file is about to be replaced: an attempt cut off or failed takes no number.
    // Backups of attempts cut off go now.
    platform::RemoveUnheldTemps(workFolder_, [](const std::string& name) {
        return platform::NameBetween(name, kBackupTempPrefix, "");
    });
    // The first absent Aerabackup_N with N from 1 to kBackupFolders is chosen. When all exist the
    // call fails, and the message then names the last one tried.
    if (!FreeBackupFolder(&backupFolder_)) {
        return Fail(StringFormatC("Unable to create directory \"%s\"", backupFolder_.c_str()));
    }
    std::string pattern = workFolder_ + "/" + kBackupTempPrefix + "XXXXXX";
    // The directory descriptor is kept in backupHold_ until the backup is renamed or abandoned.
    const int held = ::mkdtemp(pattern.data()) ? ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
    if (held < 0) {
        return Fail(StringFormatC("Unable to create directory \"%s\": %s", backupFolder_.c_str(), std::strerror(errno)));
    }
    platform::HoldTemp(held);
    backupHold_ = held;
    backupTemp_ = pattern;
    return true;
}

bool DriveUpdate::FreeBackupFolder(std::string* folder) const {
    for (int n = 1; n <= kBackupFolders; ++n) {
        *folder = StringFormatC("%s/Aerabackup_%d", workFolder_.c_str(), n);
        if (!platform::FileExists(*folder)) return true;
    }
    return false;
}

bool DriveUpdate::PlaceBackup() {
    if (backupTemp_.empty()) return true;   // nothing backed up (program mode)
    // Another program may have taken the number meanwhile: the next free one then.
    while (::rename(backupTemp_.c_str(), backupFolder_.c_str()) != 0) {
        const int err = errno;
        if ((err != EEXIST && err != ENOTEMPTY) || !FreeBackupFolder(&backupFolder_)) {
            return Fail(StringFormatC("Unable to create directory \"%s\": %s", backupFolder_.c_str(), std::strerror(err)));
        }
    }
    backupTemp_.clear();
    ::close(backupHold_);
    backupHold_ = -1;
    backupPlaced_ = true;
    return true;
}

bool DriveUpdate::MakeWorkFile() {
    // A name of its own, so that no file of the input's folder (the input itself among them)
    // is overwritten; held while it is live, and work files of runs cut off go.
    const std::string prefix = std::string(request_.row->file) + "-";
    platform::RemoveUnheldTemps(workFolder_, [&prefix](const std::string& name) {
        // The name must be exactly the prefix plus six characters, the length that mkostemp's
        // XXXXXX fills in.
        return platform::NameBetween(name, prefix, "") && name.size() == prefix.size() + 6;
    });
    std::string pattern = workFolder_ + "/" + prefix + "XXXXXX";
    const int out = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (out < 0) {
        return Fail(StringFormatC("Cannot create \"%s/%s\": %s", workFolder_.c_str(), request_.row->file,
                                  std::strerror(errno)));
    }
    workFile_ = pattern;
    platform::HoldTemp(out);
    // The duplicate in workHold_ keeps the work file open after `out` is closed below, until step
    // 9.
    workHold_ = ::dup(out);
    const int in = ::open(request_.inputFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        const int err = errno;
        ::close(out);
        return Fail(StringFormatC("Cannot open \"%s\": %s", request_.inputFile.c_str(), std::strerror(err)));
    }
    const RangeCopy copied = CopyRange(in, out, request_.dataOffset, request_.dataLength);
    // errno is saved at once, before the close calls can change it.
    const int copyError = errno;
    ::close(in);
    const bool closed = ::close(out) == 0;
    const int closeError = errno;
    if (copied == RangeCopy::ReadFailed) {
        // A read failure with errno at 0 is reported as the input ending early.
        return Fail(StringFormatC("Read failed: %s: %s", request_.inputFile.c_str(),
                                  copyError != 0 ? std::strerror(copyError) : "the file ends early"));
    }
    if (copied == RangeCopy::WriteFailed || !closed) {
        const int err = copied == RangeCopy::WriteFailed ? copyError : closeError;
        return Fail(StringFormatC("Write failed: %s: %s", workFile_.c_str(), std::strerror(err != 0 ? err : EIO)));
    }
    return true;
}

// The result is 1 when the source cannot be opened, 2 when its size is negative or the copy to
// `target` cannot start, and 0 once the copy is running.
int DriveUpdate::StartFileCopy(const std::string& source, const std::string& target) {
    source_.Close();
    sourcePath_ = source;
    if (!source_.OpenRead(source)) return 1;
    const int64_t size = source_.Size();
    if (size < 0 || !copy_.Start(source_, target, 0, static_cast<uint32_t>(size))) {
        source_.Close();
        return 2;
    }
    copying_ = true;
    return 0;
}

bool DriveUpdate::CopyFileInto(const std::string& source, const std::string& folder, const std::string& name) {
    const std::string target = folder + "/" + name;
    const int result = StartFileCopy(source, target);
    if (result == 0) return true;
    // The code from StartFileCopy picks which file the message names: 1 names the source, 2 the
    // target.
    return Fail(StringFormatC("Copy failed to start, cannot open \"%s\"", (result == 1 ? source : target).c_str()));
}

// The result is 1 while more chunks remain, and 0 when the copy has finished, failed, or is not
// running.
int DriveUpdate::CopyFileChunk() {
    if (!copying_) return 0;
    const uint32_t before = copy_.Copied();
    const ChunkResult result = copy_.Chunk();
    if (result == ChunkResult::ReadFailed || result == ChunkResult::WriteFailed) {
        const std::string text =
            result == ChunkResult::ReadFailed
                ? StringFormatC("Read failed: %s: read %zu of %zu bytes", sourcePath_.c_str(), copy_.lastRead,
                                copy_.lastAsked)
                : StringFormatC("Write failed: %s: %s - Operation Aborted", copy_.Target().c_str(),
                                std::strerror(copy_.error != 0 ? copy_.error : EIO));
        Abandon();
        host_.EndUpdate(text);
        host_.Log("");
        return 0;
    }
    activityBytes_ += copy_.Copied() - before;
    // The activity line shows KiB copied since StartActivity, so 3,145,728 bytes shows as "3072".
    host_.ReplaceLastLine(StringFormatC("%s  %d", activity_.c_str(), static_cast<int>(activityBytes_ / 1024)));
    if (result == ChunkResult::More) return 1;
    copying_ = false;
    source_.Close();
    return 0;
}

void DriveUpdate::Abandon() {
    // Read before copy_.Abandon(). A kept backup is removed only when the unit's file was not
    // replaced, while step 10 clears backupPlaced_ so that a finished update keeps its backup.
    const bool replaced = copy_.Placed();
    copy_.Abandon();
    source_.Close();
    copying_ = false;
    if (!workFile_.empty()) ::unlink(workFile_.c_str());
    workFile_.clear();
    if (workHold_ >= 0) ::close(workHold_);
    workHold_ = -1;
    // A backup of a file that was not replaced gives its folder back.
    std::error_code ec;
    // Errors of the removal are collected in `ec`, so a failed removal does not throw.
    if (!backupTemp_.empty()) std::filesystem::remove_all(backupTemp_, ec);
    backupTemp_.clear();
    if (backupHold_ >= 0) ::close(backupHold_);
    backupHold_ = -1;
    if (backupPlaced_ && !replaced) std::filesystem::remove_all(backupFolder_, ec);
    backupPlaced_ = false;
    step_ = -1;
}
