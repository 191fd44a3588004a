// A 696 image opened for reading: its header and directory loaded and checked, the section
// bounds derived from them, and the values of section 1 that later steps need.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gen/api/Result.h"
#include "gen696/ImageFile696.h"

class SourceImage696 {
public:
    // Loads and checks the image of the open descriptor: entry 0, every section within the
    // file, the length word and the seal. The file is read whole, once, and kept (Bytes()). A
    // data error naming the fault; a read that failed gives "Cannot read NAME: reason" (and
    // ReadError()).
    GenResult Load(int fd, const std::string& name);
    // Later loads check the layout only: the seal is not read (telling an image of the family
    // from another file needs no pass over its whole contents), nor is the file kept.
    void SkipSealCheck() { checkSeal_ = false; }
    // The system's reason (an errno value) why a read of Load failed, 0 when none did.
    int ReadError() const { return readError_; }

    int Fd() const { return fd_; }
    uint64_t FileSize() const { return fileSize_; }
    // The file's bytes (FileSize() of them, the seal included) as loaded; null when the load
    // failed or skipped the seal.
    const uint8_t* Bytes() const { return bytes_.get(); }
    // The image's end: the highest section start plus its count x size.
    uint32_t End() const { return end_; }
    // The directory as read, section 41 lowered by 3 (the start of its block).
    const std::vector<ImageDirectoryEntry>& Directory() const { return directory_; }
    const uint8_t* Header() const { return header_.data(); }
    // Value n (u16) of section 1; 0 when the section has no such value.
    uint32_t StaticValue(uint32_t n) const { return n < staticValues_.size() ? staticValues_[n] : 0; }

    // The section-map lines of the debug listing.
    std::vector<std::string> SectionMapLines() const;

private:
    std::string CannotRead(const std::string& name) const;

    int fd_ = -1;
    int readError_ = 0;
    bool checkSeal_ = true;
    uint64_t fileSize_ = 0;
    uint32_t end_ = 0;
    std::vector<uint8_t> header_;
    std::vector<ImageDirectoryEntry> directory_;
    std::vector<uint32_t> staticValues_;
    std::unique_ptr<uint8_t[]> bytes_;   // read whole, not cleared first
};

// An image as loaded when the operation opened it: its checked source (null when none is), or
// why a read of it failed.
struct OpenedImage696 {
    std::shared_ptr<const SourceImage696> source;
    std::string readFailure;
};
