#include "common/LineWriter.h"

#include <cerrno>
#include <cstdarg>
#include <sys/stat.h>
#include <unistd.h>

#include "common/CLocale.h"
#include "platform/FileSystem.h"

namespace {
constexpr size_t kFlushSize = 65536;
// A file's written bytes are sent on to the disk in runs of this size while it is written, so
// that its sync at the end has little left to wait for.
constexpr int64_t kWriteBackRun = int64_t{1} << 20;
}

LineWriter::LineWriter(int fd) : fd_(fd) {}

LineWriter::LineWriter(std::string* out) : out_(out) {}

// A writer dropped unflushed: an owner that cares about the bytes calls Flush and checks it.
LineWriter::~LineWriter() { (void)Flush(); }

bool LineWriter::WriteLine(std::string_view text) {
    if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    if (out_) {
        out_->append(text);
        out_->append("\r\n");
        return true;
    }
    if (error_) return false;
    buffer_.append(text);
    buffer_.append("\r\n");
    return buffer_.size() < kFlushSize || Flush();
}

bool LineWriter::WriteLineF(const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = VStringFormatC(format, args);
    va_end(args);
    return WriteLine(text);
}

bool LineWriter::Flush() {
    if (out_) return true;
    if (error_) return false;
    if (fd_ < 0) {
        error_ = EBADF;
        return false;
    }
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t wrote = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            error_ = errno;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    written_ += static_cast<int64_t>(buffer_.size());
    buffer_.clear();
    if (written_ - writtenBack_ >= kWriteBackRun) {
        if (regularFile_ < 0) {
            struct stat st {};
            regularFile_ = ::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) ? 1 : 0;
        }
        if (regularFile_) {
            // The descriptor's offset: a writer may start anywhere in the file.
            const off_t end = ::lseek(fd_, 0, SEEK_CUR);
            if (end >= written_) platform::StartWriteBack(fd_, end - (written_ - writtenBack_), written_ - writtenBack_);
        }
        writtenBack_ = written_;
    }
    return true;
}
