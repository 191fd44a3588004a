// The SD-card program's command line: -G3X, -G3XT (target model) and -d[n] (debug level).
#pragma once

#include <string>
#include <vector>

#include "platform/Switches.h"

struct CelvaneOptions {
    int debugLevel = 0;
    int targetModel = 0;  // 696
};

// False naming the first word that is no switch in `unknown`.
bool ParseCelvaneSwitches(const std::vector<std::string>& words, CelvaneOptions& options, std::string& unknown);

// The switches for the usage line and --help, with the summary and the exit statuses.
platform::CommandLineDecl CelvaneCommandLine(const char* version);
