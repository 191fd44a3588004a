/*
 * Shows either a GAR file listing or the log lines of LogDocument, and saves whichever is shown.
 * GetLineCount and GetLine switch on whether listing_ holds a listing, so the view, the Save As
 * command's enable state and the saved text all follow one source. OnFileSaveAs asks for a name,
 * and SaveAs writes a screen bitmap or the lines in chunks through a TransferFile, then syncs and
 * closes it.
 */
#include "transfer/common/CComDoc.h"

#include <cerrno>
#include <vector>

#include "platform/FileDialog.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "platform/WaitCursor.h"
#include "transfer/common/GarTables.h"
#include "transfer/common/LineChunks.h"
#include "transfer/common/ScreenBitmap.h"
#include "transfer/common/TraceText.h"
#include "transfer/common/TransferFile.h"

namespace {

constexpr const char* kCannotOpenText = "The file could not be opened";

// The dot search starts at index 1, so a leading dot is no extension: ".profile" gets ".txt"
// added, while "a.b" keeps its name.
bool HasExtension(const std::string& path) {
    const std::string base = platform::BaseName(path);
    return base.size() > 1 && base.find('.', 1) != std::string::npos;
}

// Text after the last dot of the base name: "x.tar.bmp" gives "bmp", and a name without a dot
// gives an empty string.
std::string ExtensionOf(const std::string& path) {
    const std::string base = platform::BaseName(path);
    const size_t dot = base.rfind('.');
    return dot == std::string::npos ? std::string() : base.substr(dot + 1);
}

}  // namespace

CComDoc::CComDoc() : listing_([](const std::string& text) { platform::ShowMessage(text); }) {
    Commands().Add(platform::kCmdFileSaveAs, [this] { OnFileSaveAs(); },
                   [this](platform::CommandState& s) { s.enabled = GetLineCount() != 0; });
}

CComDoc::~CComDoc() = default;

int CComDoc::GetLineCount() const {
    return listing_.IsListing() ? listing_.GetLineCount() : LogDocument::GetLineCount();
}

const std::string& CComDoc::GetLine(int i) {
    if (!listing_.IsListing()) return LogDocument::GetLine(i);
    return listing_.GetLine(i, true);
}

void CComDoc::ListGarFile(const std::string& name) {
    // Closed first, so an empty name or a failed listing leaves the log lines shown.
    listing_.Close();
    if (!name.empty() && listing_.ListGarFile(name)) {
        // Headless runs show the listing on standard output.
        for (int i = 0; i < listing_.GetLineCount(); ++i) EchoLine(listing_.GetLine(i, true));
    }
    LinesChanged();
}

void CComDoc::ShowPacketProgress(int packets) { ReplaceLastLine(PacketProgressText(packets)); }

void CComDoc::OnFileSaveAs() {
    platform::FileDialogRequest request;
    request.save = true;
    request.fileName = "*.txt";
    request.defaultExtension = "txt";
    request.overwritePrompt = true;
    request.filters = {{"Text File [*.txt]", "*.txt"}};
    if (listing_.IsListing() && listing_.Kind() == kGarScreenDump) request.filters.push_back({"Bitmap File [*.bmp]", "*.bmp"});
    request.filters.push_back({"All Files [*.*]", "*.*"});
    if (!platform::RunFileDialog(request)) return;
    std::string path = request.fileName;
    if (!HasExtension(path)) path += ".txt";
    platform::WaitCursor wait;
    // The comparison is case-sensitive: "x.bmp" writes a bitmap, but "x.BMP" writes text.
    SaveAs(path, ExtensionOf(path) == "bmp");
}

bool CComDoc::SaveAs(const std::string& path, bool bitmap) {
    std::vector<uint8_t> bitmapBytes;
    // A bitmap needs a listing and a built image; failing either, nothing is opened, so an
    // existing file of that name stays as it was.
    if (bitmap && (!listing_.IsListing() || !BuildScreenBitmap(listing_, bitmapBytes))) {
        platform::ShowMessage(GarListing::kUnexpectedEnd);
        return false;
    }
    // The file replaces one of its name only whole, once its bytes are on the medium.
    TransferFile file;
    if (!file.OpenReplace(path)) {
        platform::ShowMessage(platform::WithReason(std::string(kCannotOpenText) + ": " + path, errno));
        return false;
    }
    bool written = true;
    // Cleared so that writeError below comes from this write, falling back to EIO when nothing set
    // errno.
    errno = 0;
    if (bitmap) {
        written = file.Write(bitmapBytes.data(), bitmapBytes.size());
    } else {
        LineChunks text([&file](const char* data, size_t size) { return file.Write(data, size); });
        if (listing_.IsListing()) {
            listing_.WriteLines(text);
        } else {
            const int count = GetLineCount();
            for (int i = 0; i < count && text.Ok(); ++i) text.Add(GetLine(i));
        }
        written = text.Finish();
    }
    const int writeError = errno != 0 ? errno : EIO;
    // After a failed write the file is closed without a sync, and writeError, taken before Close
    // could change errno, is shown.
    if (!written) file.Close();
    if (!written || !file.SyncAndClose()) {
        platform::ShowMessage(platform::WithReason("Cannot write " + path, written ? errno : writeError));
        return false;
    }
    return true;
}
