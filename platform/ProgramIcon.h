// The program's own icon, an SVG picture: set once by the program's icon object file (made by
// the build from programs/<name>/<name>.svg), shown by a window backend on every window.
#pragma once

#include <string_view>

namespace platform {

void SetProgramIcon(std::string_view svg);
// The SVG text, empty when the program has none.
std::string_view ProgramIcon();

}  // namespace platform
