#include "platform/ProgramIcon.h"

namespace platform {
namespace {

// A function's own static: set from other files' static initialisers, whatever their order.
std::string_view& IconText() {
    static std::string_view text;
    return text;
}

}  // namespace

void SetProgramIcon(std::string_view svg) { IconText() = svg; }

std::string_view ProgramIcon() { return IconText(); }

}  // namespace platform
