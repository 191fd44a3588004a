// The About box of Help > About (command 57664): the program's name and version above lines
// of the program's own, with one OK button.
#pragma once

#include <string>
#include <vector>

#include "platform/Dialog.h"

namespace platform {

class AboutBox : public Dialog {
public:
    AboutBox(const std::string& name, const std::string& version, const std::vector<std::string>& lines = {});
};

// Help > About on a command target (the application): shows the About box modally.
void AddAboutCommand(CommandTarget& target, std::string name, std::string version,
                     std::vector<std::string> lines = {});

}  // namespace platform
