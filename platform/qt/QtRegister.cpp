// Linked into every program: makes the Qt backend the window backend of the run. The backend and
// Qt with it live in a module loaded only when the program opens a window, so a headless run
// neither loads nor initialises Qt.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "platform/Ui.h"
#include "platform/qt/QtModule.h"

namespace {

// The module beside the program's own folder: PREFIX/lib for PREFIX/bin (build/lib for build/bin).
std::string ModulePath() {
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    std::string dir = n > 0 ? std::string(exe, size_t(n)) : std::string(".");
    const size_t slash = dir.rfind('/');
    dir = slash == std::string::npos ? std::string(".") : dir.substr(0, slash);
    return dir + "/../lib/" SUITE_QT_MODULE_FILE;
}

std::unique_ptr<platform::Ui> MakeQtUiFromModule(const std::string& answersFile, std::string& error) {
    static platform::UiFactory factory = nullptr;
    if (!factory) {
        const std::string path = ModulePath();
        void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            error = std::string("Cannot load the window backend: ") + ::dlerror();  // names the file
            return nullptr;
        }
        const auto entry = reinterpret_cast<platform::UiFactory (*)()>(::dlsym(module, kQtModuleEntry));
        if (!entry) {
            error = "Cannot load the window backend " + path + ": " + ::dlerror();
            return nullptr;
        }
        factory = entry();
    }
    return factory(answersFile, error);
}

const bool g_registered = [] {
    platform::SetWindowUiFactory(&MakeQtUiFromModule);
    return true;
}();

}  // namespace
