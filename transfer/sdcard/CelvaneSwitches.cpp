/*
 * Declares the program's switches, summary and exit statuses for the usage text, and parses
 * command-line words into CelvaneOptions. Parsing walks the words once, left to right, so a later
 * model switch overrides an earlier one. The first word that matches nothing stops parsing with
 * false and leaves the options partly set.
 */
#include "transfer/sdcard/CelvaneSwitches.h"

#include <cctype>

platform::CommandLineDecl CelvaneCommandLine(const char* version) {
    using platform::SwitchValue;
    platform::CommandLineDecl decl = platform::CheckedByProgram(
        "celvane", "Celvane", version,
        {{"-G3X", SwitchValue::None, "", "the target at start: G3X (default 696; the Model menu changes it)"},
         {"-G3XT", SwitchValue::None, "", "the target at start: G3XT"},
         {"-d", SwitchValue::Number, "N", "raise the debug level by 1, or set it to N (bit 4 lists the file's sections)"}});
    decl.summary = "Writes an image or the regions of a TAW container onto an SD card, each file in the folder "
                   "the target unit expects.";
    decl.statuses = {
        {0, "Operation Complete, or nothing asked (setup cancelled)"},
        {1, "the data file cannot be read, or the copy failed: a read or write error, a full card, a folder or "
            "file that cannot be made"},
        {2, "the command line is wrong (unknown switch), or the answer file"},
        {3, "the set-up was refused, Cancel at GO, STOP/RESET"},
    };
    return decl;
}

bool ParseCelvaneSwitches(const std::vector<std::string>& words, CelvaneOptions& options, std::string& unknown) {
    for (size_t i = 0; i < words.size(); ++i) {
        // "-d 5": a number given as the next word.
        std::string word = words[i];
        // A following word of one to nine digits is joined on, so "-d 5" is read as "-d5". A
        // ten-digit word is not joined and is then refused as unknown.
        if (word == "-d" && i + 1 < words.size() && !words[i + 1].empty() && words[i + 1].size() <= 9 &&
            words[i + 1].find_first_not_of("0123456789") == std::string::npos) {
            word += words[++i];
        }
        if (word == "-G3X") {
            options.targetModel = 4;
        } else if (word == "-G3XT") {
            options.targetModel = 5;
        } else if (word == "-d") {
            ++options.debugLevel;
        } else if (word.size() > 2 && word.compare(0, 2, "-d") == 0 &&
                   std::isdigit(static_cast<unsigned char>(word[2]))) {
            size_t end = 2;
            while (end < word.size() && std::isdigit(static_cast<unsigned char>(word[end])) && end < 11) ++end;
            if (end != word.size()) {
                unknown = word;
                return false;
            }
            // The number replaces earlier -d counts instead of adding to them: "-d -d12" gives 12.
            options.debugLevel = std::stoi(word.substr(2));
        } else {
            unknown = word;
            return false;
        }
    }
    return true;
}
