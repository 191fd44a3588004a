/*
 * Declares Trevossa's switches with their help texts and exit statuses, and turns an argument list
 * into TrevossaOptions. The parser walks the words once, from left to right. One switch may set
 * several fields, a later path replaces an earlier one, and -d adds to the level instead of
 * replacing it. The first bad word stops the walk and puts its message in why, and any fields set
 * before it stay set.
 */
#include "sidedata/obstacles/TrevossaOptions.h"

#include <cstdlib>

namespace obstacles {

platform::CommandLineDecl TrevossaCommandLine(const char* program, const char* title, const char* version) {
    using platform::SwitchValue;
    platform::CommandLineDecl decl = platform::CheckedByProgram(
        program, title, version,
        {{"-B", SwitchValue::None, "", "batch format: VRPs and obstacles as batch lines"},
         {"-D", SwitchValue::Next, "PATH", "output file (or -DPATH); batch format; with -S the run is unattended"},
         {"-P", SwitchValue::None, "", "purge duplicate line obstacles; batch format"},
         {"-S", SwitchValue::Next, "PATH", "input file, *.awp or *.taw (or -SPATH)"},
         {"-d", SwitchValue::Number, "N", "debug level + 1, or + N (1 string tables, 2 section offsets, "
                                          "16 raw positions)"}});
    decl.summary = "Lists the obstacle, VRP, air-sports and AOPA data of the unit maker's database files "
                   "(*.awp, *.taw) and converts it to batch text.";
    // Each status pairs an exit code with the text shown for it beside the usage and --help.
    decl.statuses = {
        {0, "the input was read and its lines written (unattended), or the window was closed"},
        {1, "the output cannot be created or is not a regular file, or the input cannot be read or holds nothing "
            "this program lists"},
        {2, "the command line is wrong (unknown switch, path switch without its path, -S without -D), or the "
            "answer file"},
    };
    return decl;
}

bool ParseTrevossaOptions(const std::vector<std::string>& args, TrevossaOptions& options, std::string& why) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // A word shorter than two characters, or one that does not start with '-', is an operand,
        // and the parser rejects it; a lone "-" also fails here.
        if (word.size() < 2 || word[0] != '-') {
            why = platform::OperandText(word);
            return false;
        }
        if (word == "--help") {
            options.help = true;
            continue;
        }
        if (word == "--version") {
            options.version = true;
            continue;
        }
        // The word has at least two characters here, so letter is word[1], and rest is whatever
        // follows it, as in "-dx" giving "x".
        char letter = word.size() > 1 ? word[1] : '\0';
        std::string rest = word.size() > 2 ? word.substr(2) : std::string();
        switch (letter) {
        case 'B':
        case 'P':
            // -B and -P take no value, so "-Bx" breaks out to the unknown-switch message. -P turns
            // on the batch format as well as purging.
            if (!rest.empty()) break;
            options.batchFormat = true;
            if (letter == 'P') options.purge = true;
            continue;
        case 'D':
        case 'S': {
            // The path is either joined to the letter or taken from the next word. Taking the next
            // word consumes it, so in "-S -B" the "-B" is read as the path.
            if (rest.empty()) {
                if (i + 1 >= args.size()) {
                    why = platform::MissingValueText(word, "PATH");
                    return false;
                }
                rest = args[++i];
            }
            if (letter == 'D') {
                options.outputPath = rest;
                // -D alone turns on the batch format; the run is unattended only when -S also
                // gives an input path.
                options.batchFormat = true;
            } else {
                options.inputPath = rest;
            }
            continue;
        }
        case 'd': {
            // A bare -d adds one and -dN adds N, so "-d -d3" gives 4.
            if (rest.empty()) {
                options.debugLevel += 1;
                continue;
            }
            char* end = nullptr;
            long n = std::strtol(rest.c_str(), &end, 10);
            // strtol must consume all of rest, so "-dx" stops at 'x' and is rejected. "-d-1" is
            // negative and is also rejected, and each N is capped at 65535.
            if (*end != '\0' || n < 0 || n > 0xFFFF) break;
            options.debugLevel += static_cast<int>(n);
            continue;
        }
        default:
            break;
        }
        // Reached by a break from the switch: either an unknown letter or a value the switch does
        // not accept.
        why = platform::UnknownSwitchText(word);
        return false;
    }
    return true;
}

}  // namespace obstacles
