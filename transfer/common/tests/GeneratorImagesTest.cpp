// The checks against the images that the three generators make of the example, and against
// the independent image checker's packet count.
#include "platform/testsupport/BuildPaths.h"
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "transfer/common/ImageChecks.h"
#include "transfer/common/tests/TransferTestSupport.h"

using namespace transfertest;

namespace {

// Runs the command through popen and gathers everything it prints, 256 bytes at a time. If popen
// fails it returns an empty string, so any comparison against it fails instead of crashing.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    return out;
}

class GeneratorImages : public TempFolder {};

TEST_F(GeneratorImages, TypesSumchecksAndPacketsOfTheExampleImages) {
    const std::string bin = suitetest::BinDir();
    struct Family {
        const char* program;
        int type;
        int unit;
    };
    // Each family pairs a generator program with the image type DetectImageType must report for
    // its output and the unit product id used when counting packets.
    const Family families[] = {{"brondel", 6, 595}, {"quenmar", 3, 71}, {"pelmora", 4, 48}};
    // Only the first generator's presence is checked. If it is absent, the whole test is skipped
    // rather than failed.
    if (!std::filesystem::exists(bin + "/brondel")) GTEST_SKIP() << "the generators are not built";
    std::filesystem::copy(suitetest::SourceDir() + "/examples", Path("examples"));
    std::filesystem::create_directory(Path("run"));
    for (const Family& f : families) {
        SCOPED_TRACE(f.program);
        // Runs from "run" so that ../examples reaches the copied examples and puget.img lands in
        // "run". The config home points into the temp folder, and DISPLAY is empty.
        const std::string command = "cd '" + Path("run") + "' && XDG_CONFIG_HOME='" + dir_ + "' DISPLAY= '" + bin + "/" +
                                    f.program + "' --headless -F ../examples/create_image.ctl >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0);
        const std::string image = Path("run/puget.img");
        Recorder rec;
        ImageChecks checks(rec);
        checks.fileName = image;
        checks.unitProductId = f.unit;
        ASSERT_TRUE(checks.OpenSendFile());
        ASSERT_TRUE(checks.DetectImageType());
        EXPECT_EQ(checks.imageType, f.type);
        checks.CountPackets();
        // The Python checker prints its block count with a trailing newline, so the expected value
        // gets "\n" appended.
        const std::string blocks = Output("python3 -c \"import sys; sys.path.insert(0, '" + suitetest::SourceDir() +
                                       "/tests/e2e/checkers'); import imgcheck; print(imgcheck.check_file('" + image +
                                       "').summary['packets']['blocks'])\"");
        EXPECT_EQ(std::to_string(checks.countedPackets) + "\n", blocks);
        // The log is cleared so the emptiness check covers only what the two checks below log. A
        // false result from either means the transfer would go on.
        rec.log.clear();
        EXPECT_FALSE(checks.CheckPacketCount());
        EXPECT_FALSE(checks.CheckImageCompatibility());
        EXPECT_TRUE(rec.log.empty() && rec.questions.empty());
        // Closed before VerifySumchecks, which opens the file from fileName itself.
        checks.sendFile.Close();

        checks.VerifySumchecks();
        EXPECT_EQ(rec.log.back(), "Sumchecks Correct");
        Bytes bytes = Read("run/puget.img");
        // Flipping the lowest bit of one byte a third of the way into the image must turn the
        // result to FAILED.
        bytes[bytes.size() / 3] ^= 1;
        Write("run/puget.img", bytes);
        checks.VerifySumchecks();
        EXPECT_EQ(rec.log.back(), "Sumchecks **FAILED**");
        // Removed so the next generator cannot be judged by a leftover image.
        std::filesystem::remove(image);
    }
}

}  // namespace
