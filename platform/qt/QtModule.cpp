// The entry of the Qt backend's module.
#include "platform/qt/QtModule.h"

#include "platform/qt/QtUi.h"

extern "C" __attribute__((visibility("default"))) platform::UiFactory suite_qt_ui_factory() {
    return platform::qt::QtUiFactory();
}
