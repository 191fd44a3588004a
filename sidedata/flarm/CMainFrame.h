// Gindral's main window: its menus.
#pragma once

#include "platform/Frame.h"

namespace flarm {

class CMainFrame : public platform::Frame {
public:
    bool OnCreate() override;
    // Asks before merged records that were not saved are dropped.
    void OnClose() override;
};

}  // namespace flarm
