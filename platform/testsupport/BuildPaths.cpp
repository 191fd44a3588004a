/*
 * Returns the source, build and binary folder paths compiled in as macros.
 */
#include "platform/testsupport/BuildPaths.h"

namespace suitetest {

std::string SourceDir() { return SUITE_SOURCE_DIR; }
std::string BuildDir() { return SUITE_BUILD_DIR; }
std::string BinDir() { return SUITE_BIN_DIR; }

}  // namespace suitetest
