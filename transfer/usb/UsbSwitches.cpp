/*
 * Declares the USB program's switches for the usage line and --help, and turns the command-line
 * words into a UsbStartOptions. ParseUsbSwitches makes one pass over the words. The long emulator
 * option is matched first; any other switch is chosen by its second character. A number or file
 * name may be attached to its switch or be the next word, and in that case the index moves past
 * that word. Parsing stops at the first bad word, so the options may be left partly filled.
 * Inconsistency then checks the unattended values as a whole.
 */
#include "transfer/usb/UsbSwitches.h"

#include <cstdlib>

platform::CommandLineDecl UsbCommandLine(const char* version) {
    using platform::SwitchValue;
    platform::CommandLineDecl decl = platform::CheckedByProgram(
        "norvesk", "Norvesk", version,
        {{"-M", SwitchValue::Number, "n", "unattended mode + 1: 1 Read, 2 Write, 3 List (with -D and -F)"},
         {"-D", SwitchValue::Number, "n", "unattended database + 1: 1 Aviation, 2 User waypoints, 3 Routes, "
                                          "4 Proximity, 5 Almanac, 6 Tracks, 7 Screen, 8 TAWs or VRPs"},
         {"-F", SwitchValue::Attached, "FILE", "the file of the unattended transfer (with -M and -D, or -UD)"},
         {"-UD", SwitchValue::None, "", "the unit's details only, into the file of -F"},
         {"-SDAVDB", SwitchValue::None, "", "program mode: an image goes to ldr_sys on a card"},
         {"-d", SwitchValue::Number, "N", "raise the debug level by 1, or set it to N (4 regions, 8 packet dumps, "
                                          "16 trace, 0x200 software updates, 0x400 reading regions)"},
         {"--usb-emulator=", SwitchValue::Attached, "PRODUCTID", "play a unit of that product id, no device needed "
                                                                 "(or --usb-emulator PRODUCTID)"}});
    decl.summary = "Reads waypoints, routes, tracks, almanac, screen or a memory region out of a unit on USB "
                   "into GAR files, and sends GAR files, images and TAW/VRP regions to it; attended or "
                   "unattended.";
    decl.statuses = {
        {0, "Transfer Complete, Details Complete, a listing, or nothing asked (setup cancelled)"},
        {1, "the unit cannot be reached or the link failed, or the file cannot be opened, created or written"},
        {2, "the command line is wrong: an unknown switch, -M, -D or -F missing or out of range; or the answer file"},
        {3, "the set-up was refused, a No to a question, an aborted transfer, or a read whose count never arrived"},
    };
    return decl;
}

namespace {

bool AllDigits(const std::string& text) {
    // An empty word is not all digits. A sign is not a digit either, so "-d -5" never takes "-5"
    // as the level.
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The number after the switch letter, or the next word when it is all digits (taken), or
// `alone` when there is none.
int Number(const std::vector<std::string>& words, size_t& i, int alone) {
    const std::string& word = words[i];
    // A digit attached to the switch wins, and strtol stops at the first non-digit: "-d16" gives
    // 16 and "-M2x" gives 2. A non-digit right after the letter ("-Mx") falls through to `alone`.
    if (word.size() > 2 && word[2] >= '0' && word[2] <= '9') return static_cast<int>(std::strtol(word.c_str() + 2, nullptr, 10));
    if (word.size() == 2 && i + 1 < words.size() && AllDigits(words[i + 1])) {
        // The pre-increment consumes the value word, so the caller's loop skips it: "-D 3" gives 3
        // and i lands on "3".
        return static_cast<int>(std::strtol(words[++i].c_str(), nullptr, 10));
    }
    // -d passes -1 here so its caller can tell "no number" from a given 0; -M and -D pass 1.
    return alone;
}

}  // namespace

bool UsbStartOptions::Consistent() const { return Inconsistency().empty(); }

std::string UsbStartOptions::Inconsistency() const {
    // Without -M, -D or -F nothing is checked. Otherwise the first failing check, in the order M,
    // D, F, is the one reported.
    if (!Unattended()) return {};
    if (mode < 1 || mode > 3) return "-M needs 1 (Read), 2 (Write) or 3 (List)";
    if (database < 1 || database > 8) return "-D needs a database from 1 to 8";
    if (fileName.empty()) return "-F needs the file of the transfer";
    return {};
}

UsbSwitchResult ParseUsbSwitches(const std::vector<std::string>& words, UsbStartOptions& o, std::string& unknown) {
    static const std::string kEmulator = "--usb-emulator";
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Checked before the letter switches: word[1] is '-' here, which the switch below would
        // report as unknown.
        if (word == kEmulator || word.rfind(kEmulator + "=", 0) == 0) {
            std::string value;
            if (word == kEmulator) {
                if (i + 1 >= words.size()) {
                    unknown = word;
                    return UsbSwitchResult::MissingValue;
                }
                value = words[++i];
            } else {
                value = word.substr(kEmulator.size() + 1);
            }
            char* end = nullptr;
            const long id = std::strtol(value.c_str(), &end, 10);
            // `end` must reach the terminator, so "12a" and "0x5" are rejected, as are 0,
            // negatives and anything above 65535.
            if (value.empty() || *end != '\0' || id <= 0 || id > 65535) {
                // When the value was a separate word, both words are named so the message shows
                // what was typed.
                unknown = word == kEmulator ? word + " " + value : word;
                return UsbSwitchResult::BadValue;
            }
            o.emulatedUnit = static_cast<int>(id);
            continue;
        }
        // A bare "-" or any word without a leading '-' is an operand, and this program takes none.
        if (word.size() < 2 || word[0] != '-') {
            unknown = word;
            return UsbSwitchResult::Operand;
        }
        switch (word[1]) {
            case 'd': {
                const int n = Number(words, i, -1);
                // A bare -d adds 1 to the level, so "-d -d" gives 2; "-d0" resets it to 0.
                o.debugLevel = n >= 0 ? n : o.debugLevel + 1;
                break;
            }
            case 'M':
                o.mode = Number(words, i, 1);
                break;
            case 'D':
                o.database = Number(words, i, 1);
                break;
            case 'F':
                // The separate form takes the next word whatever it is, even another switch.
                // fileGiven is set in both forms, so an empty name still makes the run unattended
                // and Inconsistency reports it.
                if (word.size() == 2) {
                    if (i + 1 >= words.size()) {
                        unknown = word;
                        return UsbSwitchResult::MissingFile;
                    }
                    o.fileName = words[++i];
                } else {
                    o.fileName = word.substr(2);
                }
                o.fileGiven = true;
                break;
            case 'S':
                if (word != "-SDAVDB") {
                    unknown = word;
                    return UsbSwitchResult::Unknown;
                }
                // Counts each occurrence; the rest of the program only tests it against zero.
                ++o.programMode;
                break;
            case 'U':
                if (word != "-UD") {
                    unknown = word;
                    return UsbSwitchResult::Unknown;
                }
                // Forces Read of database 1, which also makes the run unattended. A later -M or -D
                // overrides these, because the last value wins.
                o.detailsOnly = true;
                o.mode = 1;
                o.database = 1;
                break;
            default:
                unknown = word;
                return UsbSwitchResult::Unknown;
        }
    }
    return UsbSwitchResult::Ok;
}
