#include "platform/FileKind.h"

#include <sys/stat.h>

#include "platform/FileSystem.h"

namespace platform {

bool IsNonRegularFile(const std::string& path) {
    struct stat st;
    // Stats the case-resolved path; a path that cannot be stat-ed gives false.
    return ::stat(ResolveCase(NormalizePath(path)).c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

}  // namespace platform
