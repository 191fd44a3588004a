/*
 * Parses the programs' filter strings, spots wildcard names and runs the OK checks on a chosen
 * name, leaving the dialog itself to the current application's backend.
 */
#include "platform/FileDialog.h"

#include <unistd.h>

#include "platform/App.h"
#include "platform/FileSystem.h"
#include "platform/MessageBox.h"

namespace platform {

std::vector<FileFilter> ParseFilterList(const std::string& list) {
    std::vector<FileFilter> filters;
    std::vector<std::string> parts;
    std::string current;
    // Splits on every '|': "A|*.a||" gives A, *.a and an empty piece, and a trailing piece is kept
    // only when it is not empty.
    for (char c : list) {
        if (c == '|') {
            parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) parts.push_back(current);
    // Pieces are paired from the front; an empty description ends the list and an odd last piece
    // is dropped.
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].empty()) break;  // "||" ends the list
        filters.push_back(FileFilter{parts[i], parts[i + 1]});
    }
    return filters;
}

bool IsNamePattern(const std::string& name) { return BaseName(name).find_first_of("*?") != std::string::npos; }

bool AcceptChosenFile(const FileDialogRequest& request, const std::string& name, std::string& result) {
    if (name.empty() || IsNamePattern(name)) return false;
    std::string path = NormalizePath(name);
    // NormalizePath only swaps backslashes for slashes and keeps the length, so path is not empty
    // here. With an empty initialDir, "out.txt" in /data becomes /data/out.txt.
    if (path[0] != '/') {
        std::string dir = request.initialDir;
        if (dir.empty()) {
            char buf[4096];
            dir = ::getcwd(buf, sizeof buf) ? buf : ".";
        }
        path = NormalizePath(dir) + "/" + path;
    }
    std::string base = BaseName(path);
    // Only the leaf is tested for a dot, so "dir.d/name" still gets the extension while "a.b" does
    // not.
    if (!request.defaultExtension.empty() && base.find('.') == std::string::npos) {
        path += "." + request.defaultExtension;
    }
    bool exists = FileExists(path);
    if (!request.save && request.fileMustExist && !exists) {
        ShowMessage(path + "\nFile not found.\nCheck the file name and try again.",
                    MessageStyle{Buttons::Ok, Icon::Warning, 0});
        return false;
    }
    if (request.save && request.overwritePrompt && exists) {
        int r = ShowMessage(path + " already exists.\nDo you want to replace it?",
                            MessageStyle{Buttons::YesNo, Icon::Warning, 1});
        // Anything but Yes keeps the dialog open.
        if (r != kIdYes) return false;
    }
    result = path;
    return true;
}

bool RunFileDialog(FileDialogRequest& request) {
    App* app = App::Current();
    // False when no application is running.
    return app && app->GetUi().RunFileDialog(request);
}

}  // namespace platform
