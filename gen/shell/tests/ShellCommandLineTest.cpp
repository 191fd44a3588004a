/*
 * Parses command lines into the application's GenSettings and checks the fields each switch sets.
 * The fixture makes the application on the first Parse and reuses it, so every Parse returns the
 * same settings object, reset to its defaults before each parse. Separate tests cover the default
 * image title and a missing control file.
 */
#include <gtest/gtest.h>

#include "gen/testsupport/ShellTestSupport.h"
#include "gen/shell/CommandLine.h"

namespace shelltest {
namespace {

class ShellCommandLine : public ShellTest {
protected:
    // Making the application only once keeps the returned reference valid across Parse calls
    // within a test.
    GenSettings& Parse(std::vector<std::string> args) {
        if (!app_) MakeApp();
        App().SetArgs(std::move(args));
        ParseCommandLine(App());
        return App().Settings();
    }
};

TEST_F(ShellCommandLine, SwitchesSetTheSettings) {
    // A bare -d followed by another switch counts 1 and adds to -d4, giving 5; -x and -x3 give 4
    // the same way. -c GBR is cut to two characters and the 40-character name filter to 31.
    GenSettings& s = Parse({"-d", "-d4", "-x", "-x3", "-r", "-R", "-c", "GBR", "-n", std::string(40, 'N'), "-i",
                            "EGLL", "-p", "-a", "-f", "-P", "-NOTRAINING", "-z", "plain", "-A"});
    EXPECT_EQ(s.debugLevel, 5u);
    EXPECT_EQ(s.extraDebugLevel, 4u);
    EXPECT_EQ(s.recordNumbers, 1);
    EXPECT_FALSE(s.optimise);
    EXPECT_EQ(s.countryFilter, "GB");
    EXPECT_EQ(s.nameFilter, std::string(31, 'N'));
    EXPECT_EQ(s.icaoFilter, "EGLL");
    EXPECT_EQ(s.rawReferenceSwitch, 1);
    EXPECT_EQ(s.unknownAirportSwitch, 1);
    EXPECT_EQ(s.gridSwitch, 1);
    EXPECT_EQ(s.nameFormSwitch, 1);
    EXPECT_EQ(s.trainingSwitch, 1);
    // A new parse starts from the defaults.
    Parse({});
    EXPECT_EQ(s.debugLevel, 0u);
    EXPECT_TRUE(s.optimise);
    EXPECT_EQ(s.countryFilter, "");
    EXPECT_EQ(s.defaultTitle, "Created by Orvanta and ........");
}

TEST_F(ShellCommandLine, DefaultImageTitle) {
    struct Case {
        const char* token;
        const char* title;
    } cases[] = {
        {"-T:CUSTOM", "CUSTOM ."},
        {"-T:EUROPE.2024", "EUROPE.2024"},
        {"-T:ABCDEFGHIJKLMNOPQRSTUVWXYZ", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"-T:", " ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.token);
        EXPECT_EQ(Parse({c.token}).defaultTitle, c.title);
    }
    // A 200-character title is cut to 124 characters, with no " ." added.
    EXPECT_EQ(Parse({"-T:" + std::string(200, 'T')}).defaultTitle, std::string(124, 'T'));
}

TEST_F(ShellCommandLine, MissingControlFileIsReported) {
    Parse({"-F", "nothing.ctl"});
    EXPECT_EQ(Messages(), std::vector<std::string>{"Cannot open Control File nothing.ctl: No such file or directory"});
    // A control file that cannot be opened leaves the go state at kGoNone, so no section runs.
    EXPECT_EQ(App().Control().goState, kGoNone);
}

}  // namespace
}  // namespace shelltest
