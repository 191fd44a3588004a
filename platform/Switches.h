// A program's command line declared as data: its switches with their values and help texts.
// App::Main checks every argument against it (and the layer's own options) before the program
// starts, so that a wrong switch, --help and --version create nothing.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

// Exit status of a wrong command line (unknown switch, missing value, bad layer option).
inline constexpr int kExitUsage = 2;

enum class SwitchValue {
    None,    // the switch alone: "-R"
    Next,    // a value that must be there: the next argument ("-F FILE") or attached ("-FFILE")
    Number,  // an optional number, attached or as the next all-digit argument: "-d", "-d5", "-d 5"
    Text,    // an optional text after one separator character ("-T:TITLE"), or the next
             // argument unless it starts with '-' ("-T TITLE")
    Rest,    // the rest of the command line, its arguments joined by blanks ("-SUAT Class C");
             // parsing goes on over those arguments as usual
    Attached,  // a value that must be there, shown attached: "-VU", "-Dsub/list.txt" (or "-D sub/list.txt")
};

struct SwitchDecl {
    std::string name;                 // "-F", "-NOTRAINING", "--headless"
    SwitchValue value = SwitchValue::None;
    std::string valueName;            // shown in the usage and help ("FILE", "N")
    std::string help;                 // one line
};

struct CommandLineDecl {
    std::string program;              // "brondel": usage and the prefix of messages
    std::string title;                // "Brondel": --version (the program name when empty)
    std::string version;              // "5.4.10"
    std::vector<SwitchDecl> switches;
    // The program checks its arguments itself, before it makes anything (its own wrong-switch
    // message with the usage line, exit kExitUsage, and its own --help and --version): the
    // layer then passes them on unchecked.
    bool checkedByProgram = false;
    std::string summary{};            // one sentence: what the program does (first line of --help)
    struct ExitStatus {
        int code;
        std::string meaning;
    };
    std::vector<ExitStatus> statuses{};   // the last lines of --help
};

// The command line of a program that checks its arguments itself (checkedByProgram); its
// switches are declared for the usage line and the help.
inline CommandLineDecl CheckedByProgram(std::string program, std::string title, std::string version,
                                        std::vector<SwitchDecl> switches = {}) {
    CommandLineDecl decl;
    decl.program = std::move(program);
    decl.title = std::move(title);
    decl.version = std::move(version);
    decl.switches = std::move(switches);
    decl.checkedByProgram = true;
    return decl;
}

// One switch as it was given.
struct SwitchUse {
    const SwitchDecl* decl = nullptr;
    std::string value;                // attached or taken from the next argument
    bool hasValue = false;
};

struct ParsedCommandLine {
    enum class Action { Run, Help, Version };
    Action action = Action::Run;
    // Why the command line is wrong ("unknown switch '-Z'"); empty when it is right. The
    // wrong argument is skipped and the rest still parsed, so `uses` holds every good switch.
    std::string error;
    std::vector<SwitchUse> uses;      // in the order given (pointers into the declaration)
};

// Parses the arguments that remain after the layer's options were taken off. An argument that
// starts with '-' (other than "-" alone) must be a switch of the declaration, "--help" ("-h") or
// "--version"; a lone "--" ends the switches. No program takes operands: any other argument,
// before or after "--", is an error. --help and --version end parsing where they stand.
ParsedCommandLine ParseSwitches(const CommandLineDecl& decl, const std::vector<std::string>& args);

// "usage: brondel [--headless] [--answers FILE] [-F FILE] ..." (no line end).
std::string UsageLine(const CommandLineDecl& decl);
// The summary, the usage line, the program's switches and the layer's options, one per line,
// and the exit statuses.
std::string HelpText(const CommandLineDecl& decl);
// "brondel: WHY" and the usage line on standard error; returns kExitUsage.
int ReportUsageError(const CommandLineDecl& decl, const std::string& why);
// "switch '-F' needs FILE": the text of a switch given without its value.
std::string MissingValueText(const std::string& name, const std::string& valueName);
// "unknown switch '-Z'".
std::string UnknownSwitchText(const std::string& arg);
// "unexpected argument 'load.ctl'": a word that is neither a switch nor a switch's value.
std::string OperandText(const std::string& arg);
// UnknownSwitchText for a word that starts with '-', else OperandText.
std::string WrongArgumentText(const std::string& arg);
// For a program that parses its own switches: "-h" becomes "--help", and a lone "--" ends the
// arguments (it is taken off; anything after it is an operand: false, with the error).
bool TakeEndOfOptions(std::vector<std::string>& args, std::string& error);
// "Brondel 5.4.10" with a line end.
std::string VersionText(const CommandLineDecl& decl);

}  // namespace platform
