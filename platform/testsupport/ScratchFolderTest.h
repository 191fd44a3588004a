// A test that runs in a scratch folder of its own (`dir`) as the current folder: the folder that
// was current before is current again once the test's TearDown has run, and the scratch folder
// is removed after that.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/testsupport/ScratchDir.h"

namespace suitetest {

class ScratchFolderTest : public ::testing::Test {
protected:
    explicit ScratchFolderTest(const std::string& prefix = "scratch")
        : dir(prefix), previous_(std::filesystem::current_path()) {
        std::filesystem::current_path(dir.path);
    }
    ~ScratchFolderTest() override {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        EXPECT_FALSE(ec) << "cannot change back to " << previous_.string();
    }

    ScratchDir dir;

private:
    std::filesystem::path previous_;
};

}  // namespace suitetest
