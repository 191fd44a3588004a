// The per-user runtime folder Qt asks for ($XDG_RUNTIME_DIR): when the session gives none (a
// login without a session manager, a test's environment), a private one is named before Qt
// starts, so that Qt neither warns about it nor guesses one.
#pragma once

namespace platform::qt {

void EnsureRuntimeDir();

}  // namespace platform::qt
