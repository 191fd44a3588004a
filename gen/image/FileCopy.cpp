/*
 * OpenFiles records every descriptor it opens successfully so that CloseAll, also run by its
 * destructor, closes them together. CopyFilePart moves a byte range between two descriptors
 * through one buffer of `piece` bytes. It advances both caller offsets, so consecutive calls
 * continue where the last one stopped.
 */
#include "gen/image/FileCopy.h"

#include <algorithm>
#include <vector>

#include "platform/FileSystem.h"

int OpenFiles::Open(const std::string& path, int flags, platform::Share share) {
    const int fd = platform::OpenFile(path, flags, share);
    // Failed opens are not kept, so CloseAll never passes -1 to CloseQuietly.
    if (fd >= 0) fds_.push_back(fd);
    return fd;
}

void OpenFiles::CloseAll() {
    for (int fd : fds_) platform::CloseQuietly(fd);
    fds_.clear();
}

int64_t CopyFilePart(int from, int64_t* fromOffset, int to, int64_t* toOffset, int64_t count, size_t piece) {
    std::vector<uint8_t> buf(piece);
    int64_t copied = 0;
    while (copied < count) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(piece), count - copied));
        const long n = platform::ReadAt(from, buf.data(), want, *fromOffset);
        // A read of 0 bytes or an error ends the copy with the count so far; the two cases are not
        // told apart.
        if (n <= 0) break;
        // A short write returns -1 before the offsets move for this piece.
        if (platform::WriteAt(to, buf.data(), static_cast<size_t>(n), *toOffset) != n) return -1;
        *fromOffset += n;
        *toOffset += n;
        copied += n;
        // A short read is taken as the end of the data.
        if (static_cast<size_t>(n) < want) break;
    }
    return copied;
}
