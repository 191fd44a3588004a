/*
 * Copies a byte range of an open TransferFile into a new file under a temporary name, then renames
 * it over the target. Start resets the counters and opens the temporary file. Each Chunk reads up
 * to chunkBytes into buffer_ after the gathered bytes and writes them out once enough have
 * gathered, and the last Chunk calls Finish. Abandon, run by the destructor, by Start and on a
 * failed open, closes and removes an unplaced temporary file.
 */
#include "transfer/common/FileCopy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "platform/FileSystem.h"
#include "platform/TempHold.h"

// Before a read gathered_ is always below kWritePiece, so one more chunk always fits.
FileCopy::FileCopy(size_t chunkBytes) : chunkBytes_(chunkBytes), buffer_(new uint8_t[kWritePiece + chunkBytes]) {}

FileCopy::~FileCopy() { Abandon(); }

bool FileCopy::Start(TransferFile& data, const std::string& target, uint32_t offset, uint32_t length) {
    Abandon();
    data_ = &data;
    target_ = platform::ResolveCase(target);
    left_ = length;
    copied_ = 0;
    gathered_ = 0;
    placed_ = false;
    error = 0;
    data.Seek(offset);
    // umask can only be read by setting it, so it is put back at once; with a mask of 022 a new
    // file gets 0644, while an existing target's permission bits are kept instead.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode_ = static_cast<int>(0666 & ~mask);
    struct stat old {};
    if (::stat(target_.c_str(), &old) == 0) mode_ = static_cast<int>(old.st_mode & 07777);
    const std::string folder = platform::DirName(target_);
    const std::string prefix = "." + platform::BaseName(target_) + "-";
    platform::RemoveUnheldTemps(folder, [&prefix](const std::string& name) {
        // Only names made of the prefix and exactly six more characters, the length of mkostemp's
        // suffix.
        return platform::NameBetween(name, prefix, "") && name.size() == prefix.size() + 6;
    });
    std::string pattern = (folder.empty() ? std::string(".") : folder) + "/" + prefix + "XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    ::close(fd);
    temporary_ = pattern;
    if (!out_.OpenWrite(temporary_, true)) {
        error = errno;
        Abandon();
        return false;
    }
    return true;
}

ChunkResult FileCopy::Chunk() {
    // With nothing left (a length of 0), no read happens and Finish makes an empty file.
    const size_t ask = std::min<size_t>(left_, chunkBytes_);
    if (ask > 0) {
        const size_t got = data_->Read(buffer_.get() + gathered_, ask);
        if (got < ask) {
            lastRead = got;
            lastAsked = ask;
            return ChunkResult::ReadFailed;
        }
        gathered_ += ask;
        copied_ += static_cast<uint32_t>(ask);
        left_ -= static_cast<uint32_t>(ask);
    }
    if (gathered_ >= kWritePiece || (left_ == 0 && gathered_ > 0)) {
        errno = 0;
        const bool written = out_.Write(buffer_.get(), gathered_);
        gathered_ = 0;
        if (!written) {
            error = errno != 0 ? errno : ENOSPC;
            return ChunkResult::WriteFailed;
        }
    }
    return left_ == 0 ? Finish() : ChunkResult::More;
}

ChunkResult FileCopy::Finish() {
    // A card's file system may keep no modes: the mode is given back where it can be.
    const bool synced = out_.SyncAndClose();
    if (synced) static_cast<void>(::chmod(temporary_.c_str(), static_cast<mode_t>(mode_)));
    if (!synced || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        error = errno != 0 ? errno : EIO;
        return ChunkResult::WriteFailed;
    }
    // Cleared before the folder sync can fail, so Abandon never unlinks the name now used by the
    // placed file.
    temporary_.clear();
    placed_ = true;
    const std::string folder = platform::DirName(target_);
    if (!SyncFolder(folder.empty() ? std::string(".") : folder)) {
        error = errno != 0 ? errno : EIO;
        return ChunkResult::WriteFailed;
    }
    return ChunkResult::Done;
}

void FileCopy::Abandon() {
    gathered_ = 0;
    out_.Close();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

bool SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}
