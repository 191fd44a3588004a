/*
 * Holds the listing text that Gindral's view draws and saves. AddLine stores every line and echoes
 * it, and ClearLines empties the list. GetLineCount and GetLine give the screen at most 2000 rows,
 * and the last of those rows is a fixed notice. Save Full Listing As writes the whole uncapped
 * list, with each line ending in CR LF.
 */
#include "sidedata/flarm/CflarmDoc.h"

#include <cerrno>

#include "platform/Command.h"
#include "platform/FileDialog.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"
#include "sidedata/flarm/FlarmSave.h"

CflarmDoc::CflarmDoc() {
    Commands().Add(platform::kCmdFileSaveAs, [this] { OnSaveFullListingAs(); });
}

void CflarmDoc::AddLine(std::string_view text) {
    lines_.emplace_back(text);
    EchoLine(text);
    // Views are told only while the count is at most 2000, so after the screen is full, for
    // example from the 2001st line on, lines are still stored but nothing is repainted.
    if (lines_.size() <= static_cast<size_t>(kMaxShownLines)) UpdateAllViews(nullptr, kHintLineAdded);
}

void CflarmDoc::ClearLines() {
    lines_.clear();
    // This frees the capacity of a long listing rather than only emptying it.
    lines_.shrink_to_fit();
    UpdateAllViews(nullptr, 0);
}

int CflarmDoc::GetLineCount() const {
    return lines_.size() < static_cast<size_t>(kMaxShownLines) ? static_cast<int>(lines_.size()) : kMaxShownLines;
}

const std::string& CflarmDoc::GetLine(int i) const {
    static const std::string maxText = kMaxDisplayableText;
    static const std::string none;
    // This test comes before the bounds test. With 2000 or more lines, row 1999 shows the notice
    // in place of the 2000th line. With fewer lines, GetLineCount keeps row 1999 from ever being
    // asked for.
    if (i > kMaxShownLines - 2) return maxText;
    if (i < 0 || static_cast<size_t>(i) >= lines_.size()) return none;
    return lines_[static_cast<size_t>(i)];
}

bool CflarmDoc::SaveFullListing(const std::string& path) const {
    std::string bytes;
    for (const std::string& line : lines_) {
        bytes += line;
        bytes += "\r\n";
    }
    return ReplaceFileContents(path, bytes);
}

void CflarmDoc::OnSaveFullListingAs() {
    platform::FileDialogRequest request;
    request.save = true;
    request.defaultExtension = "txt";
    request.filters = {{"Text File [*.txt]", "*.txt"}};
    if (!platform::RunFileDialog(request)) return;
    std::string path = request.fileName;
    // name is the text after the last slash. '.txt' is added when name has no dot after its first
    // character: 'log' becomes 'log.txt' and '.profile' becomes '.profile.txt', while 'a.b' is
    // kept.
    std::string name = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (name.size() < 2 || name.find('.', 1) == std::string::npos) path += ".txt";
    if (!SaveFullListing(path)) {
        // EIO stands in when the failed write left errno at 0, so the message always carries a
        // reason.
        platform::ShowMessage(platform::WithReason("The file " + path + " could not be written", errno != 0 ? errno : EIO));
    }
}
