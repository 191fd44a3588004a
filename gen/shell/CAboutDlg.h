// The About box: the program's name and version, one OK button.
#pragma once

#include <string>

#include "platform/AboutBox.h"

class CAboutDlg : public platform::AboutBox {
public:
    CAboutDlg(const std::string& name, const std::string& version) : AboutBox(name, version) {}
};
