/*
 * Works out whether a file holds an image and where its data starts. IdentifyImageFile reads the
 * file's first bytes. For a container extension it calls FindContainerImage, which finds the
 * signature with FindKpGrd, skips a run of NUL-terminated strings and walks a chain of 15-byte
 * record headers through the open file. The 256 bytes at the image data then replace the header
 * that was read first. The header is matched against the unit/program table. CheckImageFileType
 * turns that outcome into a message through the UI, or into the offset the caller reads the image
 * from.
 */
#include "gen/image/ImageCheck.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <strings.h>

#include "common/CLocale.h"
#include "gen/image/Image.h"
#include "gen/image/ImageFileNames.h"
#include "common/PartNumber.h"
#include "platform/FileSystem.h"

namespace {

// The signature must start within the first 250 bytes of the head.
constexpr size_t kSignatureArea = 250;
// Every skipped string must end before byte 240 of the head, even when more bytes were read.
constexpr size_t kStringsBound = 240;
// Each chain record is this many header bytes, followed by a body whose length is the u32 at
// header byte 11.
constexpr size_t kRecordHeader = 15;
constexpr char kSignature[] = "KpGrd";  // with its NUL: 6 bytes

bool IsContainerExtension(const std::string& ext) {
    // The 3-byte compare accepts any extension starting ".rg" in any case, such as ".RG1" or
    // ".rg2"; the other two must match in full.
    return strncasecmp(ext.c_str(), ".rg", 3) == 0 || strcasecmp(ext.c_str(), ".awp") == 0 ||
           strcasecmp(ext.c_str(), ".taw") == 0;
}

}  // namespace

int FindKpGrd(const uint8_t* head, size_t n) {
    // sizeof kSignature counts the NUL, so the compare needs 6 bytes from p and never reads past
    // n; for example n = 100 makes 94 the last start tried.
    for (size_t p = 0; p < kSignatureArea && p + sizeof kSignature <= n; ++p) {
        if (std::memcmp(head + p, kSignature, sizeof kSignature) == 0) return static_cast<int>(p);
    }
    return -1;
}

int64_t FindContainerImage(int fd, const uint8_t* head, size_t n) {
    const int p = FindKpGrd(head, n);
    // The 8 bytes from p cover the signature and the 16-bit string count at p + 6.
    if (p < 0 || static_cast<size_t>(p) + 8 > n) return 0;
    const uint32_t strings = GetU16(head + p + 6);
    // The strings start 24 bytes past the signature; with a count of 0 the chain starts right
    // there.
    size_t at = static_cast<size_t>(p) + 24;
    for (uint32_t i = 0; i < strings; ++i) {
        while (at < kStringsBound && at < n && head[at] != 0) ++at;
        // A string that has no NUL before either bound means no image is found, and 0 is returned.
        if (at >= kStringsBound || at >= n) return 0;
        ++at;
    }
    const int64_t size = platform::FileSize(fd);
    // The walk stops when a record header would not fit inside the file. Example: at = 60 and a
    // record of type 3 with body length 100 make the next offset 60 + 15 + 100 = 175.
    for (int64_t offset = static_cast<int64_t>(at); offset > 0 && offset + static_cast<int64_t>(kRecordHeader) <= size;) {
        uint8_t record[kRecordHeader];
        if (platform::ReadAt(fd, record, sizeof record, offset) != static_cast<long>(sizeof record)) return 0;
        const uint32_t type = GetU16(record + 5);
        // The image data begins right after the header of the first record of type 0, 1 or 50.
        if (type < 2 || type == 50) return offset + static_cast<int64_t>(kRecordHeader);
        offset += static_cast<int64_t>(kRecordHeader) + GetU32(record + 11);
    }
    return 0;
}

ImageFileInfo IdentifyImageFile(const std::string& userPath) {
    const std::string path = platform::NormalizePath(userPath);
    ImageFileInfo info;
    // The zeroed header leaves zeros behind a short read, so matching never sees stale bytes.
    std::memset(info.header, 0, sizeof info.header);
    const int fd = platform::OpenFile(path, O_RDONLY, platform::Share::DenyNone);
    if (fd < 0) return info;
    info.opened = true;
    const long n = platform::ReadAt(fd, info.header, sizeof info.header, 0);
    // When the read fails but errno is 0, EIO is used so that readError is still non-zero.
    if (n < 0) info.readError = errno != 0 ? errno : EIO;
    // A failed read counts as 0 bytes, so FindContainerImage finds no signature.
    const size_t got = n > 0 ? static_cast<size_t>(n) : 0;
    if (IsContainerExtension(FileExtension(path))) {
        const int64_t offset = FindContainerImage(fd, info.header, got);
        if (offset > 0) {
            // The buffer is zeroed so that a short read near the end of the file leaves zeros
            // behind the data.
            uint8_t image[kImageHeaderBuffer] = {};
            const long m = platform::ReadAt(fd, image, sizeof image, offset);
            if (m > 0) {
                // The whole buffer replaces the header, because both arrays are kImageHeaderBuffer
                // bytes long.
                std::memcpy(info.header, image, sizeof image);
                info.offset = offset;
            } else if (m < 0) {
                info.readError = errno != 0 ? errno : EIO;
            }
        }
    }
    platform::CloseQuietly(fd);
    // Matching also runs after a failed read, on the zeroed or partial header.
    info.row = FindUnitProgramRow(info.header, sizeof info.header);
    if (info.row) info.partNumber = static_cast<int>(info.row->partNumber);
    return info;
}

GenResult CheckImageFileType(const std::string& path, int ownKind, ImageFileUi& ui, int64_t& offset) {
    // offset is cleared first, so every refusal leaves it at 0.
    offset = 0;
    // A name without an extension is judged by its contents like any other.
    const ImageFileInfo info = IdentifyImageFile(path);
    // Open failures and family mismatches are shown with Message; a read failure goes through
    // Failed instead. Both kinds of result carry the text.
    const auto refuse = [&ui](std::string text) {
        ui.Message(text);
        return GenResult::Data(std::move(text));
    };
    if (!info.opened) return refuse(StringFormatC("Cannot open %s", path.c_str()));
    if (info.readError != 0) {
        std::string text = StringFormatC("Cannot read %s: %s", path.c_str(), std::strerror(info.readError));
        ui.Failed(text);
        return GenResult::Data(std::move(text));
    }
    if (!info.row) return refuse(StringFormatC("%s is not an Orvanta Image file", path.c_str()));
    if (info.row->kind != ownKind) {
        return refuse(StringFormatC("This file is for a \"%s\" please use program \"%s\"", info.row->unit,
                                    info.row->program));
    }
    offset = info.offset;
    return GenResult::Ok();
}
