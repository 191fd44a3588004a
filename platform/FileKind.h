// What a path names, for writers that replace a file whole.
#pragma once

#include <string>

namespace platform {

// True when the path names something other than a regular file: a device, pipe, socket or
// folder (a link counts as what it names). Such a target is never replaced by a file.
bool IsNonRegularFile(const std::string& path);

}  // namespace platform
