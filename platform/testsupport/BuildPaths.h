// Where the tests find the source tree, the build folder and the built programs. The paths are
// compiled into one file only, so that every other test file compiles the same in any checkout
// (and a shared compiler cache serves them all).
#pragma once

#include <string>

namespace suitetest {

std::string SourceDir();
std::string BuildDir();
std::string BinDir();

}  // namespace suitetest
