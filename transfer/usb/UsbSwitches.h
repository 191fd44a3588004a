// The USB program's command line: its letter switches (-d, -M, -D, -F, -SDAVDB, -UD) and the
// long option of the emulated unit.
#pragma once

#include <string>
#include <vector>

#include "platform/Switches.h"

struct UsbStartOptions {
    int debugLevel = 0;       // -d, -dN, -d N
    int mode = 0;             // -M[n], -M n: mode + 1, 0 none
    int database = 0;         // -D[n], -D n: database + 1, 0 none
    std::string fileName;     // -Ffile, -F file
    bool fileGiven = false;
    int programMode = 0;      // -SDAVDB
    bool detailsOnly = false; // -UD
    int emulatedUnit = 0;     // --usb-emulator=PRODUCTID, 0: the real unit

    // True when the run is unattended (-M, -D or -F given).
    bool Unattended() const { return mode != 0 || database != 0 || fileGiven; }
    // The unattended values are all valid (M 1-3, D 1-8, a file), or none was given.
    bool Consistent() const;
    // What is wrong with the unattended values ("-M needs ..."); empty when they are consistent.
    std::string Inconsistency() const;
};

enum class UsbSwitchResult { Ok, Unknown, Operand, BadValue, MissingFile, MissingValue };

// Reads the words; a number or file may follow its switch letter or be the next word.
// unknown names the first word that is wrong.
UsbSwitchResult ParseUsbSwitches(const std::vector<std::string>& words, UsbStartOptions& options, std::string& unknown);

// The switches for the usage line and --help, with the summary and the exit statuses.
platform::CommandLineDecl UsbCommandLine(const char* version);
