/*
 * Parses Gindral's switches into FlarmOptions in one pass, taking each switch's values from the
 * arguments that follow it and stopping at the first error with the options partly filled. After
 * the pass it checks how the switches combine. A bare --version may not go with converting, --help
 * or a bare --version then succeeds, and --to, HEX6 and --force need --convert. FlarmCommandLine
 * describes the same switches, with the summary and exit statuses, for the usage line and --help.
 */
#include "sidedata/flarm/FlarmCommandLine.h"

#include <cstdlib>

#include "sidedata/flarm/FlarmRecord.h"
#include "sidedata/flarm/FlarmSave.h"

namespace {

// A lone "-" is not an option, so --convert takes it as an input and elsewhere it is refused as an
// operand.
bool IsOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

// "-d3" adds 3. "-d", "-dx" and "-d3x" each add 1.
int DebugIncrement(const std::string& token) {
    if (token.size() > 2 && token.find_first_not_of("0123456789", 2) == std::string::npos) {
        return std::atoi(token.c_str() + 2);
    }
    return 1;
}

}  // namespace

bool ParseFlarmCommandLine(const std::vector<std::string>& args, FlarmOptions& o, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool hasNext = i + 1 < args.size();
        // "-d 2" adds 2. An empty next argument also passes this test, is consumed and adds 0.
        if (a == "-d" && hasNext && args[i + 1].find_first_not_of("0123456789") == std::string::npos) {
            o.debugLevel += std::atoi(args[++i].c_str());
        } else if (a.rfind("-d", 0) == 0) {
            o.debugLevel += DebugIncrement(a);
        } else if (a == "--help") {
            o.help = true;
        } else if (a == "--force") {
            o.force = true;
        } else if (a == "--version") {
            // Six hex digits after --version are taken as the version for written files. Otherwise
            // --version asks for the program's version and the next argument is parsed on its own.
            if (hasNext && IsHexVersion(args[i + 1])) o.version = args[++i];
            else o.showVersion = true;
        } else if (a == "--list") {
            if (!hasNext) {
                error = platform::MissingValueText(a, "IN");
                return false;
            }
            o.list = true;
            o.listInput = args[++i];
        } else if (a == "--convert") {
            o.convert = true;
            while (i + 1 < args.size() && !IsOption(args[i + 1])) o.inputs.push_back(args[++i]);
            if (o.inputs.empty()) {
                error = "--convert needs at least one input file";
                return false;
            }
        } else if (a == "--to") {
            // Needs two more arguments, KIND then OUT.
            if (i + 2 >= args.size()) {
                error = "--to needs a KIND and an output file";
                return false;
            }
            // Gives 1-5 in table order, or 0 for an unknown KIND, so saveType 0 means "no --to" in
            // the checks below.
            o.saveType = FlarmSaveTypeByOption(args[i + 1]);
            if (o.saveType == 0) {
                error = "unknown KIND for --to: " + args[i + 1] + " (bfn, flx, winpilot, naviter or dbtext)";
                return false;
            }
            o.output = args[i + 2];
            i += 2;
        } else if (IsOption(a)) {
            error = platform::UnknownSwitchText(a);
            return false;
        } else {
            error = platform::OperandText(a);
            return false;
        }
    }
    if (o.showVersion && (o.convert || o.list || o.saveType != 0 || o.force)) {
        // A forgotten value would print the program's version and convert nothing.
        error = "--version needs HEX6 (six hex digits) with --convert; alone it prints the program's version";
        return false;
    }
    // Everything else given alongside is then accepted unchecked: "--help --to bfn out" succeeds.
    if (o.help || o.showVersion) return true;
    if (o.output == "-") {
        error = "--to KIND - : standard output carries the listing; name an output file";
        return false;
    }
    if (o.convert && o.saveType == 0) {
        error = "--convert needs --to KIND OUT";
        return false;
    }
    // --to, HEX6 and --force are refused without --convert, even alongside --list.
    if (!o.convert && (o.saveType != 0 || !o.version.empty() || o.force)) {
        error = "--to, --version HEX6 and --force go with --convert";
        return false;
    }
    if (o.convert && o.list) {
        error = "--list and --convert cannot be used together";
        return false;
    }
    return true;
}

// The SwitchValue kinds mirror how the parser takes values: Next for one following argument, Rest
// for --convert's list, None for --force and Number for -d.
platform::CommandLineDecl FlarmCommandLine() {
    using platform::SwitchValue;
    platform::CommandLineDecl decl = platform::CheckedByProgram(
        "gindral", "Gindral", kGindralVersion,
        {{"--list", SwitchValue::Next, "IN", "list the records of a file (File>List)"},
         {"--convert", SwitchValue::Rest, "IN", "open each input in turn and save the merged set (with --to)"},
         {"--to", SwitchValue::Next, "KIND OUT", "save as KIND (bfn, flx, winpilot, naviter or dbtext) into OUT"},
         {"--version", SwitchValue::Next, "HEX6", "with --convert: the version written into bfn, winpilot and "
                                                  "naviter files"},
         {"--force", SwitchValue::None, "", "with --convert: overwrite OUT without asking"},
         {"-d", SwitchValue::Number, "N", "raise the debug level by 1 or N"}});
    decl.summary = "Converts FLARM aircraft-identification databases: reads Butterfly, FlarmView, WinPilot, "
                   "Naviter, DB text and OGN device files, merges their records by FLARM id and saves them.";
    decl.statuses = {
        {0, "done"},
        {1, "an input could not be read or is of no known format, no record was read, or nothing was written"},
        {2, "the command line is wrong (the reason and the usage on standard error; --version without HEX6 "
            "after --convert, OUT -), or the answer file"},
    };
    return decl;
}
