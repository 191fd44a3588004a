// Trevossa's command line: -B (batch format), -D<path> (output path, batch format), -P (purge
// duplicate line obstacles, batch format), -S<path> (input path), -d / -dN (debug level), a
// path written straight after its letter or as the next word; --help and --version.
#pragma once

#include <string>
#include <vector>

#include "platform/Switches.h"

namespace obstacles {

struct TrevossaOptions {
    bool batchFormat = false;
    bool purge = false;
    int debugLevel = 0;
    std::string inputPath;
    std::string outputPath;
    bool help = false;
    bool version = false;
    // Both paths given: the unattended run.
    bool Unattended() const { return !inputPath.empty() && !outputPath.empty(); }
};

// Reads the switches; false with the reason in `why` for an unknown switch or a path switch
// without its path. Words that do not begin with '-' are passed over.
bool ParseTrevossaOptions(const std::vector<std::string>& args, TrevossaOptions& options, std::string& why);

// The switches for the usage line and --help, with the summary and the exit statuses.
platform::CommandLineDecl TrevossaCommandLine(const char* program, const char* title, const char* version);

}  // namespace obstacles
