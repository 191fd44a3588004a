/*
 * Wires the log view's file commands to the document. Setup closes any open file first, so a
 * cancelled dialog leaves nothing open. It then asks for an .awp or .taw file starting from the
 * last path, moves to that file's folder and has the document read and list it. STOP/RESET closes
 * an open file, or else stops a busy listing.
 */
#include "sidedata/obstacles/CTrevossaView.h"

#include <unistd.h>

#include "platform/FileDialog.h"
#include "platform/FileSystem.h"
#include "sidedata/obstacles/CTrevossaDoc.h"

namespace obstacles {

CTrevossaView::CTrevossaView(platform::Clipboard& clipboard, int& debugLevel)
    : LogView({kCmdStopReset, kDebugDialogId}, clipboard, debugLevel) {}

// Null when the view's document is not a CTrevossaDoc; every caller checks for it.
CTrevossaDoc* CTrevossaView::GetDoc() const { return dynamic_cast<CTrevossaDoc*>(GetDocument()); }

void CTrevossaView::OnSelectFile() {
    CTrevossaDoc* doc = GetDoc();
    if (!doc) return;
    doc->CloseDataFile();
    platform::FileDialogRequest request;
    request.title = kSelectFileTitle;
    request.filters = {{"VRP or Trevossa File [*.awp *.taw]", "*.awp;*.taw"}};
    request.fileName = lastPath_;
    request.fileMustExist = true;
    if (!platform::RunFileDialog(request)) return;
    // Kept for the next dialog and for ReloadFile, which reads it again by this path.
    lastPath_ = request.fileName;
    std::string folder = platform::DirName(lastPath_);
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) {
        // The current folder stays; the file is read by its full path.
    }
    ReloadFile();
}

void CTrevossaView::ReloadFile() {
    ClearSelection();
    if (CTrevossaDoc* doc = GetDoc()) doc->OpenDataFile(lastPath_);
}

// An open file takes priority: it is closed and the stop text is not written.
void CTrevossaView::StopReset() {
    CTrevossaDoc* doc = GetDoc();
    if (doc && doc->IsOpen()) {
        ClearSelection();
        doc->CloseDataFile();
        return;
    }
    Stop(platform::kLogStopText);
}

bool CTrevossaView::StopEnabled() const {
    // A finished listing is not stopped: it stays until the next Setup.
    return Busy();
}

}  // namespace obstacles
