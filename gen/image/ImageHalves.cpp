/*
 * Prepares an image file for a generator. JoinImageHalves first runs the type check. When the
 * image sits inside a container (offset > 0) or is split into two halves, it copies the image data
 * into a ".img" file beside the original. It then opens that file, or else the original, in
 * `source`. OpenFiles holds the descriptors until CloseAll, which runs before the image is opened.
 */
#include "gen/image/ImageHalves.h"

#include <fcntl.h>

#include "common/CLocale.h"
#include "gen/image/FileCopy.h"
#include "gen/image/Image.h"
#include "gen/image/ImageCheck.h"
#include "gen/image/ImageFileNames.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

namespace {

constexpr size_t kCopyBlock = 128;

}  // namespace

JoinedImage JoinImageHalves(const std::string& userPath, int ownKind, ImageFileUi& ui, Image& source) {
    JoinedImage result;
    const std::string path = platform::NormalizePath(userPath);
    int64_t offset = 0;
    // A refusal has already been reported through ui, so this only returns the empty result.
    if (!CheckImageFileType(path, ownKind, ui, offset)) return result;

    OpenFiles files;
    const int first = files.Open(path, O_RDONLY, platform::Share::DenyNone);
    if (first < 0) {
        ui.Message(StringFormatC("Cannot open %s", path.c_str()));
        return result;
    }
    int64_t imageLength = -1;
    // The 4 bytes just before the image data are taken as the image length; they are read only
    // when offset > 3, so the read starts inside the file.
    if (offset > 3) {
        uint8_t b[4];
        if (platform::ReadAt(first, b, 4, offset - 4) == 4) imageLength = GetU32(b);
    }

    const std::string secondName = SecondHalfName(path);
    // An empty second-half name means the image is in a single file.
    const bool pair = !secondName.empty();
    int second = -1;
    const std::string newName = ReplaceExtension(path, ".img");
    if (pair) {
        second = files.Open(secondName, O_RDONLY, platform::Share::DenyNone);
        if (second < 0) {
            ui.Message(StringFormatC("Cannot open second half %s", secondName.c_str()));
            return result;
        }
        // Declining returns before anything is written.
        if (!ui.Question(StringFormatC("Your image file is in two halves, is it ok to create a single file named %s ?",
                                       newName.c_str()))) {
            return result;
        }
    }

    std::string imagePath = path;
    if (offset > 0 || pair) {
        // During a control-file run an existing file is overwritten without asking.
        if (platform::FileExists(newName) && !ui.ControlFileRun() &&
            !ConfirmPrompt(ui, StringFormatC("overwrite %s", newName.c_str()))) {
            return result;
        }
        platform::AtomicFile out;
        const int target =
            out.Open(newName, platform::AtomicFile::Start::Empty, platform::Share::DenyReadWrite) ? out.Descriptor() : -1;
        if (target < 0) {
            ui.Message(StringFormatC("Cannot open %s", newName.c_str()));
            return result;
        }
        // The line is added before the copy, so it appears even when a later copy or Commit fails.
        ui.AddLine(StringFormatC("File \"%s\" has been created", newName.c_str()));
        int64_t from = offset;
        int64_t to = 0;
        int64_t copied = 0;
        if (imageLength >= 0) {
            copied = CopyFilePart(first, &from, target, &to, imageLength, kCopyBlock);
        } else {
            const int64_t available = platform::FileSize(first) - offset;
            // Without a stored length, a single file is copied in whole 128-byte blocks and a
            // trailing partial block is dropped; for example, 1000 available bytes copy as 896. A
            // first half of a pair is copied in full.
            const int64_t whole = pair ? available : available / kCopyBlock * kCopyBlock;
            copied = CopyFilePart(first, &from, target, &to, whole, kCopyBlock);
        }
        if (copied >= 0 && pair) {
            int64_t at = 0;
            // The second half is copied from its start and appended at `to`, which carries on from
            // where the first copy stopped.
            copied = CopyFilePart(second, &at, target, &to, platform::FileSize(second), kCopyBlock);
        }
        // Commit is called only when every copy succeeded, because the || stops at a failed copy.
        if (copied < 0 || !out.Commit()) {
            ui.Message(StringFormatC("Cannot write %s", newName.c_str()));
            return result;
        }
        imagePath = newName;
    }
    // The source descriptors are closed before `source` opens the resulting file.
    files.CloseAll();
    if (!source.Open(imagePath).ok()) {
        ui.Message(StringFormatC("Cannot open %s", imagePath.c_str()));
        return result;
    }
    // Every failure path returns the default result, so `open` is true only here.
    result.open = true;
    result.path = imagePath;
    result.kind = ownKind;
    return result;
}
