/*
 * Splits a listed image into a pair of region files. The first file gets the template's leading
 * bytes, then the image's first part, padded with 0xFF up to kRegionFileSize. The second file gets
 * the rest of the image. The first file's container header is then patched with the new base name,
 * the second file's length and the image length. Both names must be 8.3 and the user must confirm
 * before any file is opened. Both outputs go through AtomicFile and are committed second file
 * first, then the first.
 */
#include "gen/image/RegionFiles.h"

#include <fcntl.h>

#include <cerrno>
#include <vector>

#include "common/CLocale.h"
#include "gen/image/FileCopy.h"
#include "gen/image/Image.h"
#include "gen/image/ImageCheck.h"
#include "gen/image/ImageFileNames.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

namespace {

// Copy chunk size, and also the size of the template head scanned by FindKpGrd, so the marker must
// lie within the first 256 bytes.
constexpr size_t kPiece = 256;
// Byte position and width in the first file where the new file's base name overwrites the
// template's.
constexpr uint32_t kBaseNameOffset = 8;
constexpr size_t kBaseNameLength = 8;

// Writes value as four bytes via PutU32 at offset; false unless all four bytes are written.
bool PutU32At(int fd, int64_t offset, uint32_t value) {
    uint8_t b[4];
    PutU32(b, value);
    return platform::WriteAt(fd, b, 4, offset) == 4;
}

}  // namespace

// Only the base name is checked, and its first '.' must be at index 8: "ABCDEFGH.IMG" passes,
// "ABC.DEFGH.IM" fails.
bool IsEightDotThree(const std::string& path) {
    const std::string base = platform::BaseName(path);
    return base.size() == 12 && base[8] == '.' && base.find('.') == 8;
}

bool MakeRegionFiles(const std::string& userTemplate, const std::string& userImage, int ownKind, ImageFileUi& ui) {
    const std::string templatePath = platform::NormalizePath(userTemplate);
    const std::string imagePath = platform::NormalizePath(userImage);
    // The second name is the first with its final character changed to '2', so x.rg1 pairs with
    // x.rg2.
    const std::string first = ReplaceExtension(imagePath, ".rg1");
    std::string second = first;
    second.back() = '2';
    // All refusals happen before confirmation and before any output exists, so nothing is written.
    if (!IsEightDotThree(imagePath) || !IsEightDotThree(templatePath)) {
        ui.Message("All filenames must be exactly 8.3 format for rg1 generation");
        return false;
    }
    const std::string names =
        StringFormatC("\"%s\" and \"%s\" from \"%s\" and \"%s\"", platform::BaseName(first).c_str(),
                      platform::BaseName(second).c_str(), platform::BaseName(imagePath).c_str(),
                      platform::BaseName(templatePath).c_str());
    if (!ConfirmPrompt(ui, StringFormatC("make region files %s", names.c_str()))) return false;

    int64_t offset = 0;
    // The check sets offset to the number of template bytes to copy ahead of the image; zero
    // leaves nothing to copy.
    if (!CheckImageFileType(templatePath, ownKind, ui, offset)) return false;
    if (offset == 0) {
        ui.Message(StringFormatC("%s has no region header to copy", templatePath.c_str()));
        return false;
    }

    OpenFiles files;
    const int tpl = files.Open(templatePath, O_RDONLY, platform::Share::DenyNone);
    const int img = files.Open(imagePath, O_RDONLY, platform::Share::DenyNone);
    if (tpl < 0 || img < 0) {
        ui.Message(StringFormatC("Cannot open %s", (tpl < 0 ? templatePath : imagePath).c_str()));
        return false;
    }
    uint8_t head[kPiece] = {};
    if (platform::ReadAt(tpl, head, sizeof head, 0) < 0) {
        ui.Message(platform::WithReason("Cannot read " + templatePath, errno));
        return false;
    }
    // Two 32-bit words just before the marker are overwritten later, so p must be at least 8. The
    // offset - 15 write needs offset of at least 15.
    const int p = FindKpGrd(head, sizeof head);
    if (p < 8 || offset < 15 || offset > kRegionFileSize) {
        ui.Message(StringFormatC("%s has no region header to copy", templatePath.c_str()));
        return false;
    }
    const int64_t imageLength = platform::FileSize(img);
    // The first file holds kRegionFileSize - offset image bytes; for example, offset 0x200 leaves
    // 0xF9E00. The image may be at most that plus one whole second file.
    const int64_t firstPart = kRegionFileSize - offset;
    if (imageLength > firstPart + kRegionFileSize) {
        ui.Message(StringFormatC("%s is %lld bytes too long for region files", imagePath.c_str(),
                                 static_cast<long long>(imageLength - firstPart - kRegionFileSize)));
        return false;
    }

    // Both files take their names' places only when both are written.
    platform::AtomicFile out1;
    platform::AtomicFile out2;
    const auto start = platform::AtomicFile::Start::Empty;
    // The outputs open only after every check passes. The second file opens only once the first is
    // fully written.
    const int r1 = out1.Open(first, start, platform::Share::DenyReadWrite) ? out1.Descriptor() : -1;
    if (r1 < 0) {
        ui.Message(StringFormatC("Cannot open %s", first.c_str()));
        return false;
    }
    // fromTpl and fromImg are read positions and at is the write position. fromImg carries over,
    // so the second file resumes exactly where the first part stopped reading the image.
    int64_t fromTpl = 0;
    int64_t fromImg = 0;
    int64_t at = 0;
    // The template copy must yield exactly offset bytes, while the image copy may yield fewer when
    // the image is short.
    bool ok = CopyFilePart(tpl, &fromTpl, r1, &at, offset, kPiece) == offset;
    ok = ok && CopyFilePart(img, &fromImg, r1, &at, firstPart, kPiece) >= 0;
    // An image shorter than the first part: the rest of the file stays 0xFF.
    if (ok && at < kRegionFileSize) {
        const std::vector<uint8_t> fill(static_cast<size_t>(kRegionFileSize - at), 0xFF);
        ok = platform::WriteAt(r1, fill.data(), fill.size(), at) == static_cast<long>(fill.size());
    }
    const int r2 = ok && out2.Open(second, start, platform::Share::DenyReadWrite) ? out2.Descriptor() : -1;
    int64_t secondLength = 0;
    ok = ok && r2 >= 0;
    if (ok) {
        int64_t at2 = 0;
        // Copies whatever remains of the image, up to one file size. The count becomes the second
        // length written into the header and is 0 when the image fit in the first file.
        secondLength = CopyFilePart(img, &fromImg, r2, &at2, kRegionFileSize, kPiece);
        ok = secondLength >= 0;
    }
    // The container header of the first file describes the new pair.
    const std::string base = platform::BaseName(first).substr(0, kBaseNameLength);
    ok = ok && platform::WriteAt(r1, base.data(), base.size(), kBaseNameOffset) == static_cast<long>(base.size());
    // The words before the marker get the bytes from the marker to the file end, then the second
    // length. offset - 15 gets the image length plus 10, and offset - 4 gets the image length.
    ok = ok && PutU32At(r1, p - 8, static_cast<uint32_t>(kRegionFileSize - p));
    ok = ok && PutU32At(r1, p - 4, static_cast<uint32_t>(secondLength));
    ok = ok && PutU32At(r1, offset - 15, static_cast<uint32_t>(imageLength + 10));
    ok = ok && PutU32At(r1, offset - 4, static_cast<uint32_t>(imageLength));
    // If the second file's commit fails, the first is never committed; the message names whichever
    // file failed.
    const bool secondDone = ok && out2.Commit();
    ok = secondDone && out1.Commit();
    if (!ok) {
        ui.Message(StringFormatC("Cannot write %s", (r2 < 0 || !secondDone ? second : first).c_str()));
        return false;
    }
    return true;
}
