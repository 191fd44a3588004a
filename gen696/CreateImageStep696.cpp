/*
 * Shared failure helpers for the Create Image steps. Abort forwards to AbortCreateImage, and
 * WriteFailed builds its text from errno before aborting. AbortWith wraps a message in a RunEnd
 * closure, so a failure found during a whole step ends the run only at the failing unit's call.
 */
#include "gen696/CreateImageStep696.h"

#include <cerrno>
#include <cstring>

#include "common/CLocale.h"
#include "gen/api/CreateImage.h"
#include "gen/api/App.h"

namespace ci696 {

std::string Framed(const std::string& text) { return "*** " + text + " ***"; }

std::string DbFolder(const OperationContext& c) { return DatabaseFolder(c); }

StepStatus Abort(OperationContext& c, const std::string& message) { return AbortCreateImage(c, message); }

std::string WriteFailedText(const OperationContext& c) {
    // Falls back to EIO when errno is 0, so the message always names an error.
    const int error = errno != 0 ? errno : EIO;
    return Framed(StringFormatC("Cannot write %s: %s", c.imageName.c_str(), std::strerror(error)));
}

StepStatus WriteFailed(OperationContext& c) { return Abort(c, WriteFailedText(c)); }

StepStatus EndRun(OperationContext& c, const RunEnd& end) { return end(c); }

RunEnd WholeCalls::AbortWith(std::string message) {
    // The message is moved into the closure, which keeps it until the run ends.
    return [message = std::move(message)](OperationContext& c) { return Abort(c, message); };
}

}  // namespace ci696
