/*
 * Checks a program's arguments against its CommandLineDecl. ParseSwitches walks the arguments, and
 * Match resolves each one that starts with '-' to a declared switch. The switch's SwitchValue kind
 * then decides whether its value is attached or taken from the next argument. Good switches are
 * collected as SwitchUse records pointing into the declaration; only the first error is kept, and
 * the remaining arguments are still parsed. Synopsis renders each switch for UsageLine and
 * HelpText, which also list the layer's options.
 */
#include "platform/Switches.h"

#include <algorithm>
#include <cstdio>

#include "platform/LayerOptions.h"

namespace platform {
namespace {

// An empty text is not a number.
bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// False when the text is shorter than the head.
bool StartsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

// The switch an argument names, with its attached value; null when none does.
const SwitchDecl* Match(const CommandLineDecl& decl, const std::string& arg, std::string& attached) {
    // Exact names are tried first so that a longer switch is not read as a shorter one with a
    // value. With -N taking a value and -NOTRAINING declared, "-NOTRAINING" is the latter, not -N
    // with value OTRAINING.
    for (const SwitchDecl& s : decl.switches) {
        if (arg == s.name) {
            attached.clear();
            return &s;
        }
    }
    for (const SwitchDecl& s : decl.switches) {
        // Otherwise the first declared switch whose name begins the argument wins. None and Rest
        // switches never take an attached value, and Number takes only an all-digit one.
        if (!StartsWith(arg, s.name) || arg.size() == s.name.size()) continue;
        const std::string rest = arg.substr(s.name.size());
        if ((s.value == SwitchValue::Number && AllDigits(rest)) || s.value == SwitchValue::Text ||
            s.value == SwitchValue::Attached || s.value == SwitchValue::Next) {
            // Text drops its one separator character: "-T:Title" gives "Title", and "-T:" gives an
            // empty value.
            attached = s.value == SwitchValue::Text ? rest.substr(1) : rest;
            return &s;
        }
    }
    return nullptr;
}

std::string Synopsis(const SwitchDecl& s) {
    switch (s.value) {
    case SwitchValue::None: return s.name;
    case SwitchValue::Next: return s.name + " " + s.valueName;
    case SwitchValue::Number: return s.name + "[" + s.valueName + "]";
    case SwitchValue::Text: return s.name + ":" + s.valueName;
    case SwitchValue::Rest: return s.name + " " + s.valueName + "...";
    case SwitchValue::Attached: return s.name + s.valueName;
    }
    // Reached only for a value outside the enumerators.
    return s.name;
}

// Pads every synopsis to the widest so that the help texts line up. With "-F FILE" and "-R", "-R"
// is padded to seven characters.
void AddHelpLines(std::string& text, const std::vector<SwitchDecl>& switches) {
    size_t width = 0;
    for (const SwitchDecl& s : switches) width = std::max(width, Synopsis(s).size());
    for (const SwitchDecl& s : switches) {
        std::string left = Synopsis(s);
        left.resize(width, ' ');
        text += "  " + left + "  " + s.help + "\n";
    }
}

}  // namespace

ParsedCommandLine ParseSwitches(const CommandLineDecl& decl, const std::vector<std::string>& args) {
    ParsedCommandLine parsed;
    bool restTaken = false;  // the words after a Rest switch are its value
    // Keeps only the first error, which is the one reported.
    auto fail = [&parsed](std::string why) {
        if (parsed.error.empty()) parsed.error = std::move(why);
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // The end of the switches; no program takes an operand after it either.
            if (i + 1 < args.size()) fail(OperandText(args[i + 1]));
            // Arguments after "--" are never parsed, so only the first of them is named in the
            // error.
            break;
        }
        // A word not starting with '-', a lone "-" and an empty argument are operands, accepted
        // only as part of a Rest switch's value.
        if (arg.size() < 2 || arg[0] != '-') {
            if (!restTaken) fail(OperandText(arg));
            continue;
        }
        // These end parsing at once. An earlier error wins and leaves the action Run, so the
        // caller reports the error instead of printing help.
        if (arg == "--help" || arg == "-h" || arg == "--version") {
            if (parsed.error.empty()) {
                parsed.action = arg == "--version" ? ParsedCommandLine::Action::Version : ParsedCommandLine::Action::Help;
            }
            return parsed;
        }
        SwitchUse use;
        use.decl = Match(decl, arg, use.value);
        if (!use.decl) {
            fail(UnknownSwitchText(arg));
            continue;
        }
        // True when Match found a value attached to the argument itself.
        use.hasValue = arg != use.decl->name;
        // Rest takes every following argument, joined by blanks, as its value, yet the loop still
        // visits those arguments. Plain words among them are let through by restTaken, and
        // switches are parsed as usual. Example: "-SUAT Class C" gives the value "Class C".
        if (use.decl->value == SwitchValue::Rest) {
            restTaken = true;
            for (size_t k = i + 1; k < args.size(); ++k) use.value += (k > i + 1 ? " " : "") + args[k];
            // hasValue holds only when words follow the switch.
            use.hasValue = i + 1 < args.size();
            parsed.uses.push_back(std::move(use));
            continue;
        }
        const bool hasNext = i + 1 < args.size();
        if (!use.hasValue && hasNext) {
            const std::string& next = args[i + 1];
            // Next and Attached take the next argument whatever it is, even one starting with '-'.
            // Number takes only an all-digit one, and Text only one not starting with '-'.
            // Example: "-d 5" gives value 5 and skips the 5.
            const bool take = use.decl->value == SwitchValue::Next || use.decl->value == SwitchValue::Attached ||
                              (use.decl->value == SwitchValue::Number && AllDigits(next)) ||
                              (use.decl->value == SwitchValue::Text && !StartsWith(next, "-"));
            if (take) {
                use.value = next;
                use.hasValue = true;
                ++i;
            }
        }
        // A required value that is still missing records the error and leaves the switch out of
        // uses.
        if ((use.decl->value == SwitchValue::Next || use.decl->value == SwitchValue::Attached) && !use.hasValue) {
            fail(MissingValueText(arg, use.decl->valueName));
            continue;
        }
        parsed.uses.push_back(std::move(use));
    }
    return parsed;
}

// Layer options come first, without --help and --version, then the program's switches, each in
// brackets.
std::string UsageLine(const CommandLineDecl& decl) {
    std::string line = "usage: " + decl.program;
    for (const SwitchDecl& s : LayerOptionDecls()) {
        if (s.name != "--help" && s.name != "--version") line += " [" + Synopsis(s) + "]";
    }
    for (const SwitchDecl& s : decl.switches) line += " [" + Synopsis(s) + "]";
    return line;
}

// The Switches heading appears only when the program declares switches; the layer's options always
// appear.
std::string HelpText(const CommandLineDecl& decl) {
    std::string text = decl.summary.empty() ? std::string() : decl.summary + "\n\n";
    text += UsageLine(decl) + "\n";
    if (!decl.switches.empty()) {
        text += "\nSwitches:\n";
        AddHelpLines(text, decl.switches);
    }
    text += "\nOptions of every program:\n";
    AddHelpLines(text, LayerOptionDecls());
    if (!decl.statuses.empty()) {
        text += "\nExit statuses:\n";
        for (const CommandLineDecl::ExitStatus& s : decl.statuses) {
            text += "  " + std::to_string(s.code) + "  " + s.meaning + "\n";
        }
    }
    return text;
}

int ReportUsageError(const CommandLineDecl& decl, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n%s\n", decl.program.c_str(), why.c_str(), UsageLine(decl).c_str());
    return kExitUsage;
}

std::string MissingValueText(const std::string& name, const std::string& valueName) {
    return "switch '" + name + "' needs " + valueName;
}

std::string UnknownSwitchText(const std::string& arg) { return "unknown switch '" + arg + "'"; }

std::string OperandText(const std::string& arg) { return "unexpected argument '" + arg + "'"; }

// A lone "-" counts as an operand, as in ParseSwitches.
std::string WrongArgumentText(const std::string& arg) {
    return arg.size() > 1 && arg[0] == '-' ? UnknownSwitchText(arg) : OperandText(arg);
}

// Only arguments before "--" have -h rewritten. A "--" with nothing after it is the last element,
// so pop_back removes exactly that one. A word after it is an error naming that word.
bool TakeEndOfOptions(std::vector<std::string>& args, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-h") args[i] = "--help";
        if (args[i] != "--") continue;
        if (i + 1 < args.size()) {
            error = OperandText(args[i + 1]);
            return false;
        }
        args.pop_back();
        break;
    }
    return true;
}

// The program name stands in for an empty title, and an empty version adds nothing.
std::string VersionText(const CommandLineDecl& decl) {
    std::string text = decl.title.empty() ? decl.program : decl.title;
    if (!decl.version.empty()) text += " " + decl.version;
    return text + "\n";
}

}  // namespace platform
