// Gindral's main window: its menus.
#pragma once

#include "platform/Frame.h"

namespace flarm {

class CMainFrame : public platform::Frame {
public:
    bool OnCreate() override;
};

}  // namespace flarm
