/*
 * Builds an About dialog from the program's name, version and extra lines, and registers a command
 * on a target that shows that dialog modally each time the command runs.
 */
#include "platform/AboutBox.h"

namespace platform {
namespace {

DialogDecl AboutDecl(const std::string& name, const std::string& version, const std::vector<std::string>& lines) {
    DialogDecl decl{100, "About " + name, {StaticControl(name + " Version " + version)}};
    for (const std::string& line : lines) decl.controls.push_back(StaticControl(line));
    decl.controls.push_back(ButtonControl(kIdOk, "OK", true));
    return decl;
}

}  // namespace

AboutBox::AboutBox(const std::string& name, const std::string& version, const std::vector<std::string>& lines)
    : Dialog(AboutDecl(name, version, lines)) {}

void AddAboutCommand(CommandTarget& target, std::string name, std::string version, std::vector<std::string> lines) {
    // The strings are moved into the lambda, so the command keeps its own copies after
    // AddAboutCommand returns; each run builds a fresh box from them.
    target.Commands().Add(kCmdAppAbout, [name = std::move(name), version = std::move(version),
                                         lines = std::move(lines)] { AboutBox(name, version, lines).RunModal(); });
}

}  // namespace platform
