/*
 * Routes the program's fatal end through a replaceable handler, then the application's final
 * output and std::exit; ProgramError frames its text in a message box first.
 */
#include "gen/shell/GenRun.h"

#include <cstdlib>
#include <string>
#include <utility>

#include "platform/App.h"
#include "platform/MessageBox.h"

namespace {
std::function<void(int)>& ExitHandler() {
    static std::function<void(int)> handler;
    return handler;
}
}  // namespace

void SetGenExitHandler(std::function<void(int)> handler) { ExitHandler() = std::move(handler); }

void GenExit(int status) {
    // A handler that throws leaves both later steps undone.
    if (ExitHandler()) ExitHandler()(status);
    if (platform::App* app = platform::App::Current()) app->GetUi().FinishOutput();
    std::exit(status);
}

void ProgramError(std::string_view text) {
    std::string message = "*** ";
    message.append(text);
    message += " ***";
    platform::ShowMessage(message, {platform::Buttons::Ok, platform::Icon::Error});
    GenExit(kExitFatal);
}
