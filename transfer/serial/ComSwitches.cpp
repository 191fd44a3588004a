/*
 * Turns the serial program's command-line words into ComStartOptions and describes the same
 * switches for the usage line and --help. Both use kModelSwitches, so each model word that is
 * parsed is also listed. A switch is matched by prefix, so trailing text after a known word is
 * accepted and ignored unless it is a number the switch reads.
 */
#include "transfer/serial/ComSwitches.h"

#include <cstdlib>
#include <cstring>

namespace {

// True when word begins with prefix: rfind from position 0 can only match at the start.
bool StartsWith(const std::string& word, const char* prefix) { return word.rfind(prefix, 0) == 0; }

struct ModelSwitch {
    const char* word;
    int model;
    const char* unit;  // --help
};

// Longer words first where one begins like another (-96C before -96).
constexpr ModelSwitch kModelSwitches[] = {
    {"-195", 4, "195"}, {"-196", 7, "196"},       {"-295", 6, "295"},  {"-296", 8, "296"},  {"-3P", 3, "III Pilot"},
    {"-89", 2, "89"},   {"-92", 5, "92/190"},     {"-90", 1, "90"},    {"-96C", 10, "96C"}, {"-96", 9, "96"},
    {"-AVD", 0, "AVD"}, {"-396", 11, "396"},      {"-496", 12, "496"},
};

}  // namespace

platform::CommandLineDecl ComCommandLine(const char* version) {
    using platform::SwitchValue;
    std::vector<platform::SwitchDecl> switches = {
        {"-COM", SwitchValue::Number, "n", "start with port COM n (outside 1..255: COM 1)"},
        {"-d", SwitchValue::Number, "N", "raise the debug level by 1 or N: adds the port Client and the database "
                                         "Obstacles"},
        {"-L", SwitchValue::None, "", "suppress every send"},
        {"-NEWPCL", SwitchValue::None, "", "the new protocol"},
        {"-SERVER", SwitchValue::None, "", "the emulator child: the link on standard input and output"},
    };
    // One entry per model word, in table order.
    for (const ModelSwitch& s : kModelSwitches) {
        switches.push_back({s.word, SwitchValue::None, "", std::string("the unit Host mode plays: ") + s.unit});
    }
    platform::CommandLineDecl decl = platform::CheckedByProgram("wistrel", "Wistrel", version, std::move(switches));
    decl.summary = "Sends images and GAR files to a unit over a serial port, receives them, plays a unit "
                   "(Host mode) and lists GAR files; a switch counts when a word begins like it.";
    decl.statuses = {
        {0, "a listing was shown, the last transfer completed, Host mode was stopped, or the setup was cancelled"},
        {1, "the document or window could not be made, the port or the transfer file could not be opened, or a "
            "file to list holds no GAR listing"},
        {2, "the command line is wrong (unknown switch), or the answer file"},
        {3, "the last setup choice was refused, an overwrite was declined, the last transfer ended before its "
            "end, or a listed file ended early"},
    };
    return decl;
}

bool ParseComSwitches(const std::vector<std::string>& words, ComStartOptions& o, std::string& unknown) {
    // Words are read left to right, and a later switch overwrites an earlier model or port. On a
    // refused word, the options set before it stay set.
    for (size_t i = 0; i < words.size(); ++i) {
        // "-COM 2" and "-d 5": a number given as the next word.
        std::string word = words[i];
        // The next word is joined only when it is all digits, so "-COM" followed by "x" leaves "x"
        // to be refused on its own.
        if ((word == "-COM" || word == "-d") && i + 1 < words.size() && !words[i + 1].empty() &&
            words[i + 1].find_first_not_of("0123456789") == std::string::npos) {
            word += words[++i];
        }
        bool known = false;
        // Model words are tried first and by prefix. "-96C" is listed before "-96" so it can reach
        // model 10, and "-1950" still picks model 4 through "-195".
        for (const ModelSwitch& s : kModelSwitches) {
            if (StartsWith(word, s.word)) {
                o.emulatedModel = s.model;
                known = true;
                break;
            }
        }
        if (known) continue;
        if (StartsWith(word, "-COM")) {
            // "-COM7" gives 6. A bare "-COM" gives strtol 0, so -1, and "-COM256" gives 255; both
            // fall back to port 0.
            const long n = std::strtol(word.c_str() + 4, nullptr, 10) - 1;
            o.startPort = n < 0 || n > 254 ? 0 : static_cast<int>(n);
        } else if (StartsWith(word, "-L")) {
            ++o.suppressSends;
        } else if (StartsWith(word, "-NEWPCL")) {
            o.newProtocol = true;
        } else if (StartsWith(word, "-SERVER")) {
            o.server = true;
        } else if (StartsWith(word, "-d")) {
            const char* rest = word.c_str() + 2;
            // "-d" and "-dx" add 1, while "-d3" adds 3 and "-d0" adds nothing.
            o.debugLevel += *rest >= '0' && *rest <= '9' ? static_cast<int>(std::strtol(rest, nullptr, 10)) : 1;
        } else {
            unknown = word;
            return false;
        }
    }
    return true;
}
