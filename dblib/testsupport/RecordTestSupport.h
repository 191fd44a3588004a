// Temporary folders and raw file bytes for the record-file tests.
#pragma once

#include "platform/testsupport/ScratchDir.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace rectest {

// Owns a uniquely named folder under the system temp directory and removes it with everything in
// it on destruction. Copying is deleted so that only one object removes the folder.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "dbrec-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place and returns null on failure; the path then stays
        // empty, which the destructor takes as nothing to remove.
        m_path = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempFolder() {
        std::error_code ec;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

using suitetest::ReadText;
inline std::vector<uint8_t> ReadBytes(const std::string& path) { return suitetest::ReadAll(path); }

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Overwrites one byte in place. Opening with in|out never creates the file, so it must already
// exist.
inline void PokeByte(const std::string& path, long offset, uint8_t value) {
    std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(offset);
    f.put(char(value));
}

}  // namespace rectest
