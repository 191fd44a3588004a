// The program's icon on its windows: drawn from the program's SVG (platform/ProgramIcon.h).
#pragma once

namespace platform::qt {

// Makes the program's icon the application's window icon, which every window without one of
// its own shows (main, child and dialog windows); once, and only when the program has one.
void ApplyProgramIcon();

}  // namespace platform::qt
