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

StepStatus WriteFailed(OperationContext& c) {
    const int error = errno != 0 ? errno : EIO;
    return Abort(c, Framed(StringFormatC("Cannot write %s: %s", c.imageName.c_str(), std::strerror(error))));
}

}  // namespace ci696
