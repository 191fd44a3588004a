// A sealed 696 image file for the reader and listing tests: the 512-byte header (directory
// entry 0), the directory, the sections in the order given, the length word and the seal.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "gen696/ImageFile696.h"

struct TestSection696 {
    int number;
    std::vector<uint8_t> data;
    uint32_t count;
    uint8_t size;
    uint32_t startShift = 0;   // the directory's start lies this far past the section's bytes
};

// Call through ASSERT_NO_FATAL_FAILURE.
inline void WriteTestImage696(const std::string& path, const std::vector<TestSection696>& sections) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ImageFile696 image(fd);
    ASSERT_TRUE(image.ZeroDirectory());
    const std::vector<uint8_t> header(512, 0);
    ASSERT_TRUE(image.Append(header.data(), header.size()));
    ASSERT_TRUE(image.MoveEnd(kSectionsStart696));
    ASSERT_TRUE(image.SetDirectoryEntry(0, 512, 104, 8));
    for (const TestSection696& s : sections) {
        ASSERT_TRUE(image.SetDirectoryEntry(s.number, image.End() + s.startShift, s.count, s.size));
        ASSERT_TRUE(image.Append(s.data.data(), s.data.size()));
    }
    const uint32_t length = image.End() + 4;
    ASSERT_TRUE(image.WriteAt(kLengthOffset696, &length, 4));
    ASSERT_TRUE(image.SealImageCrc());
    ::close(fd);
}
