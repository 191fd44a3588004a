// The declared command line: parsing, and what Main does with a wrong one, --help and --version.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "platform/Switches.h"

namespace platform {
namespace {

using test::TestApp;

// The value kinds as the tests show them. Next needs a value, attached or in the next word. Number
// takes attached digits or a following number. Text takes ":VALUE" or a next word not starting
// with '-'. None takes no value. Rest takes the rest of the line while still parsing its words.
const CommandLineDecl kDecl = {"prog",
                               "Prog",
                               "1.2",
                               {{"-F", SwitchValue::Next, "FILE", "control file"},
                                {"-d", SwitchValue::Number, "N", "debug level"},
                                {"-T", SwitchValue::Text, "TITLE", "title"},
                                {"-R", SwitchValue::None, "", "no optimising"},
                                {"-NOTRAINING", SwitchValue::None, "", "no training areas"},
                                {"-SUAT", SwitchValue::Rest, "KIND", "kind"}}};

// The switches used, as "name=value" ("name" without a value), or the error.
std::string Parsed(const std::vector<std::string>& args) {
    const ParsedCommandLine p = ParseSwitches(kDecl, args);
    // An error replaces the whole result, even when some switches were parsed.
    if (!p.error.empty()) return "error: " + p.error;
    // The help or version word comes first, then every use in the order given.
    std::string out = p.action == ParsedCommandLine::Action::Help      ? "help"
                      : p.action == ParsedCommandLine::Action::Version ? "version"
                                                                       : "";
    for (const SwitchUse& u : p.uses) {
        if (!out.empty()) out += ' ';
        out += u.decl->name;
        if (u.hasValue) out += "=" + u.value;
    }
    return out;
}

// "-R -h -Z" gives "help -R", so switches after help are not checked, while "-Z --help" fails at
// -Z. "-SUAT MOA -R" gives the value "MOA -R" and also parses -R as its own use.
TEST(Switches, ParseTable) {
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"-F", "a.ctl", "-d", "-d5", "-d", "7", "-R"}, "-F=a.ctl -d -d=5 -d=7 -R"},
        {{"-d", "x7"}, "error: unexpected argument 'x7'"},  // not a number: an operand, which no program takes
        {{"-F", "-R"}, "-F=-R"},                      // a required value is taken whatever it is
        {{"-T:MY", "-T", "TITLE", "-T", "-R"}, "-T=MY -T=TITLE -T -R"},
        {{"-T:"}, "-T="},
        {{"plain", "-R"}, "error: unexpected argument 'plain'"},
        {{"-R", "-"}, "error: unexpected argument '-'"},
        {{"-R", "--"}, "-R"},                         // "--" ends the switches
        {{"--", "-Z"}, "error: unexpected argument '-Z'"},  // and what follows it is an operand
        {{"-Fa.ctl", "-F", "b.ctl"}, "-F=a.ctl -F=b.ctl"},  // a required value attached or apart
        {{"-h"}, "help"},
        {{"-R", "-h", "-Z"}, "help -R"},
        {{"-NOTRAINING"}, "-NOTRAINING"},
        {{"-NOTRAININGX"}, "error: unknown switch '-NOTRAININGX'"},
        {{"-Z"}, "error: unknown switch '-Z'"},
        {{"--frobnicate", "-R"}, "error: unknown switch '--frobnicate'"},
        {{"-Rx"}, "error: unknown switch '-Rx'"},
        {{"-d5x"}, "error: unknown switch '-d5x'"},
        {{"-F"}, "error: switch '-F' needs FILE"},
        {{"-R", "--help", "-Z"}, "help -R"},
        {{"--version"}, "version"},
        // The rest of the line is the value, and its words are still parsed.
        {{"-SUAT", "Class", "C"}, "-SUAT=Class C"},
        {{"-SUAT", "MOA", "-R"}, "-SUAT=MOA -R -R"},
        {{"-R", "-SUAT"}, "-R -SUAT"},
        {{"-Z", "--help"}, "error: unknown switch '-Z'"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) joined += a + " ";
        // The joined arguments label a failing case, because Case holds no name of its own.
        EXPECT_EQ(Parsed(c.args), c.expected) << joined;
    }
    // After an error the good switches are still there for the program.
    EXPECT_EQ(ParseSwitches(kDecl, {"-Z", "-R"}).uses.size(), 1u);
}

// A program that parses its own switches gets "-h" as "--help" and never sees "--".
TEST(Switches, EndOfOptionsForAProgramsOwnParser) {
    // TakeEndOfOptions rewrites "-h" as "--help" and drops "--". Anything after "--", even a
    // second "--", is an error, and the call then returns false with the message.
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> left;
        std::string error;
    } cases[] = {
        {{"-h", "-d"}, {"--help", "-d"}, ""},
        {{"-d", "--"}, {"-d"}, ""},
        {{"--", "vrp.awp"}, {}, "unexpected argument 'vrp.awp'"},
        {{"-d", "--", "--", "-h"}, {}, "unexpected argument '--'"},
    };
    for (Case& c : cases) {
        std::string error;
        std::vector<std::string> args = c.args;
        EXPECT_EQ(TakeEndOfOptions(args, error), c.error.empty());
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            // The remaining arguments are checked only on success; after an error only the message
            // matters.
            EXPECT_EQ(args, c.left);
        }
    }
    // A dash with text after it is an unknown switch; a lone "-" is an unexpected argument.
    EXPECT_EQ(WrongArgumentText("-Q"), "unknown switch '-Q'");
    EXPECT_EQ(WrongArgumentText("-"), "unexpected argument '-'");
}

TEST(Switches, UsageHelpAndVersionTexts) {
    // --headless and --answers FILE always come before the declared switches. Optional values sit
    // in brackets, and a Rest value ends with "...".
    EXPECT_EQ(UsageLine(kDecl),
              "usage: prog [--headless] [--answers FILE] [-F FILE] [-d[N]] [-T:TITLE] [-R] [-NOTRAINING] [-SUAT KIND...]");
    const std::string help = HelpText(kDecl);
    // rfind at position 0 returning 0 is a starts-with check.
    EXPECT_EQ(help.rfind(UsageLine(kDecl) + "\n", 0), 0u) << help;
    for (const char* line : {"  -F FILE        control file\n", "  -NOTRAINING    no training areas\n",
                             "  --answers FILE  the scripted answers", "  --version       "}) {
        EXPECT_NE(help.find(line), std::string::npos) << line << "\n" << help;
    }
    EXPECT_EQ(VersionText(kDecl), "Prog 1.2\n");

    // The summary first, the exit statuses last; a value written straight after its switch.
    CommandLineDecl told = kDecl;
    told.summary = "Does the work.";
    told.statuses = {{0, "done"}, {2, "wrong switches"}};
    told.switches.push_back({"-V", SwitchValue::Attached, "LETTER", "first window"});
    const std::string text = HelpText(told);
    // A summary comes before the usage line, separated from it by a blank line.
    EXPECT_EQ(text.rfind("Does the work.\n\n" + UsageLine(told) + "\n", 0), 0u) << text;
    // An Attached value is written straight after its switch name, with no space.
    EXPECT_NE(UsageLine(told).find(" [-VLETTER]"), std::string::npos);
    const std::string end = "\n\nExit statuses:\n  0  done\n  2  wrong switches\n";
    EXPECT_EQ(text.substr(text.size() - end.size()), end) << text;
    // An Attached switch takes its value joined or as the next word, but it cannot be left without
    // one.
    const ParsedCommandLine letter = ParseSwitches(told, {"-VU"});
    ASSERT_EQ(letter.uses.size(), 1u);
    EXPECT_EQ(letter.uses[0].value, "U");
    EXPECT_EQ(ParseSwitches(told, {"-V"}).error, "switch '-V' needs LETTER");
    const ParsedCommandLine apart = ParseSwitches(told, {"-V", "U"});
    ASSERT_EQ(apart.uses.size(), 1u);
    EXPECT_EQ(apart.uses[0].value, "U");
}

TEST(Switches, MainRefusesOrAnswersBeforeTheProgramStarts) {
    // Recording InitInstance shows that Main refuses or answers the line before the program ever
    // starts.
    struct Prog : TestApp {
        bool InitInstance() override {
            started = true;
            return false;
        }
        bool started = false;
    };
    // A wrong line exits with status 2, puts "prog: " and the message on standard error, then the
    // usage. Help and version exit with status 0 on standard output.
    struct Case {
        std::vector<const char*> args;
        int status;
        std::string out;   // the start of standard output
        std::string err;   // the start of standard error
    } cases[] = {
        {{"-Z"}, 2, "", "prog: unknown switch '-Z'\nusage: prog [--headless]"},
        {{"--headless", "--frobnicate"}, 2, "", "prog: unknown switch '--frobnicate'\nusage: prog "},
        {{"--answers"}, 2, "", "prog: --answers needs a file name\nusage: prog "},
        {{"-F"}, 2, "", "prog: switch '-F' needs FILE\nusage: prog "},
        {{"--help"}, 0, "usage: prog [--headless]", ""},
        {{"-h"}, 0, "usage: prog [--headless]", ""},
        {{"-R", "load.ctl"}, 2, "", "prog: unexpected argument 'load.ctl'\nusage: prog "},
        {{"-R", "--", "x"}, 2, "", "prog: unexpected argument 'x'\nusage: prog "},
        {{"-R", "--version"}, 0, "Prog 1.2\n", ""},
    };
    for (const Case& c : cases) {
        Prog app;
        app.SetCommandLineDecl(kDecl);
        // argv[0] is a full path, but the messages use the declared name "prog".
        std::vector<char*> argv = {const_cast<char*>("/usr/bin/prog")};
        for (const char* a : c.args) argv.push_back(const_cast<char*>(a));
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        const int status = app.Main(static_cast<int>(argv.size()), argv.data());
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        SCOPED_TRACE(c.args.front());
        EXPECT_EQ(status, c.status);
        EXPECT_FALSE(app.started);
        // Only the start of each stream is compared, since the usage and help texts go on past it.
        EXPECT_EQ(out.substr(0, c.out.size()), c.out) << out;
        EXPECT_EQ(err.substr(0, c.err.size()), c.err) << err;
        // An expected stream left empty must stay entirely empty, not just start empty.
        if (c.out.empty()) {
            EXPECT_EQ(out, "");
        }
        if (c.err.empty()) {
            EXPECT_EQ(err, "");
        }
    }
    // A program without a declared command line refuses every switch, named by its file.
    Prog plain;
    const char* argv[] = {"/usr/bin/plainprog", "-x"};
    testing::internal::CaptureStderr();
    EXPECT_EQ(plain.Main(2, const_cast<char**>(argv)), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr().rfind("plainprog: unknown switch '-x'\n", 0), 0u);
}

}  // namespace
}  // namespace platform
