// The Qt backend's module: the one symbol a program looks up after loading it.
#pragma once

#include "platform/Ui.h"

// Returns the backend's factory (extern "C": looked up by name).
inline constexpr const char* kQtModuleEntry = "suite_qt_ui_factory";
extern "C" platform::UiFactory suite_qt_ui_factory();
