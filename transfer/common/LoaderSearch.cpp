/*
 * Finds a loader for the connected unit. SearchLoaderFile lists files with three extensions in the
 * current folder and tries them newest first through FindLoader, then asks the user before using
 * one. FindLoader checks the candidate's header and walks its records. It copies each record of
 * the loader's kind into the loader file, and the result is the number of pieces copied.
 */
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "common/CLocale.h"
#include "common/PartNumber.h"
#include "platform/FileSystem.h"
#include "transfer/common/ImageChecks.h"

namespace {

// These two product ids get "vrp" file names and "VRPs" in messages, and they also take records of
// kind 79.
bool IsVrpUnit(int productId) { return productId == 595 || productId == 887; }

// Skips `count` zero-ended strings from `position` within the first `limit` bytes; -1 when
// they run past it.
int SkipStrings(const uint8_t* buffer, int position, unsigned count, int limit) {
    // For example, skipping 2 strings from 24 over "ab\0c\0" returns 29, the byte after the second
    // zero.
    for (unsigned i = 0; i < count; ++i) {
        while (position < limit && buffer[position] != 0) ++position;
        if (position >= limit) return -1;
        ++position;
    }
    return position;
}

// The name's ending is compared case-blind with the extension, which must be given in lower case.
// A name no longer than the extension never matches.
bool Matches(const std::string& name, const char* extension) {
    const size_t n = std::strlen(extension);
    if (name.size() <= n) return false;
    for (size_t i = 0; i < n; ++i) {
        const char c = name[name.size() - n + i];
        if (std::tolower(static_cast<unsigned char>(c)) != extension[i]) return false;
    }
    return true;
}

// Each record header holds its kind at bytes 5..6 and its little-endian length at bytes 11..14.
constexpr size_t kRecordHeader = 15;

}  // namespace

bool ImageChecks::NeedsLoader(int productId) {
    switch (productId) {
        case 128: case 145: case 260: case 364: case 365: case 402: case 406: case 595: case 887:
            return true;
        default:
            return false;
    }
}

std::string ImageChecks::LoaderFileName() const {
    return StringFormatC(IsVrpUnit(unitProductId) ? "vrp%s.bin" : "ldr%s.bin", LoaderModelWord(unitProductId));
}

// For example, length 300 is read as pieces of 128, 128 and 44, and the call returns 3.
int CopyRecordBytes(TransferFile& source, TransferFile& target, uint32_t length) {
    uint8_t piece[kBlockSize];
    int pieces = 0;
    while (length > 0) {
        const size_t want = length < kBlockSize ? length : kBlockSize;
        const size_t n = source.Read(piece, want);
        if (n == 0) break;
        // A loader that cannot be written whole is no loader.
        if (!target.Write(piece, n)) return 0;
        ++pieces;
        if (n < want) break;
        length -= static_cast<uint32_t>(n);
    }
    return pieces;
}

void ImageChecks::AddList(const std::string& name) {
    struct stat st;
    const std::string path = StringFormatC("%s/%s", folder.c_str(), name.c_str());
    if (::stat(path.c_str(), &st) != 0) return;
    // The time is zero-padded to ten digits ahead of the "|". strtoul in SearchLoaderFile reads it
    // back and stops at the "|".
    const std::string entry = StringFormatC("%010u|%s", static_cast<unsigned>(st.st_mtime), name.c_str());
    if (reporter_.DebugLevel() == 4) reporter_.Log(StringFormatC("AddList: %s", entry.c_str()));
    loaderCandidates_.push_back(entry);
}

int ImageChecks::SearchLoaderFile() {
    ClearLoaderCandidates();
    const std::vector<std::string> names = platform::ListDirectory(folder);
    for (const char* extension : {".awp", ".rg1", ".rgn"}) {
        for (const std::string& name : names) {
            if (!Matches(name, extension) || platform::IsDirectory(folder + "/" + name)) continue;
            AddList(name);
        }
    }
    int result = 0;
    std::string chosen;
    // Each pass picks the newest candidate left. If FindLoader gives 0, that candidate is dropped
    // and the next newest is tried, until one yields pieces or none is left.
    while (result == 0) {
        int best = -1;
        unsigned long bestTime = 0;
        for (size_t i = 0; i < loaderCandidates_.size(); ++i) {
            const unsigned long time = std::strtoul(loaderCandidates_[i].c_str(), nullptr, 10);
            if (time > bestTime) {
                bestTime = time;
                best = static_cast<int>(i);
            }
        }
        if (best < 0) break;
        const std::string& entry = loaderCandidates_[best];
        chosen = entry.substr(entry.find('|') + 1);
        result = FindLoader(chosen);
        if (result == 0) loaderCandidates_.erase(loaderCandidates_.begin() + best);
    }
    const char* word = IsVrpUnit(unitProductId) ? "VRPs" : "Loader";
    // Even a loader that was found is used only on YES. NO logs that none is available and returns
    // 0.
    if (result != 0 && reporter_.AskYesNo(StringFormatC("Is it OK to upload the %s from file: %s ?", word, chosen.c_str()))) {
        reporter_.Log(StringFormatC("%s found in file %s", word, chosen.c_str()));
        return result;
    }
    reporter_.Log(StringFormatC("No %s available", word));
    return 0;
}

int ImageChecks::FindLoader(const std::string& source) {
    if (reporter_.DebugLevel() == 4) reporter_.Log(StringFormatC("FindLoader: %s", source.c_str()));
    TransferFile loader;
    // The loader file is emptied for each candidate, so bytes written for an earlier candidate are
    // gone.
    if (!loader.OpenWrite(folder + "/" + LoaderFileName(), true) || source.empty()) return 0;
    TransferFile file;
    if (!file.OpenRead(folder + "/" + source)) return 0;
    std::memset(header, 0, sizeof header);
    const size_t headerLength = file.Read(header, sizeof header);

    // A file with either six-byte signature must name a product id that suits the unit; files
    // without one skip this check.
    if (headerLength >= 6 && (std::memcmp(header, "pWa.d", 6) == 0 || std::memcmp(header, "wAt.d", 6) == 0)) {
        const unsigned count = header[6] | header[7] << 8;
        // The string list must end inside the bytes read, with the id after it.
        const int position = SkipStrings(header, 24, count, static_cast<int>(headerLength));
        if (position < 0 || position + 6 >= static_cast<int>(headerLength)) return 0;
        const int id = header[position + 5] | header[position + 6] << 8;
        // Id 48 also suits unit 128, and id 0 suits any unit other than 128.
        const bool suits = id == unitProductId || (id == 48 && unitProductId == 128) || (id == 0 && unitProductId != 128);
        if (!suits) return 0;
    }

    int result = 0;
    int found = -1;
    // The record signature is searched for in the first 250 bytes read, and its string list must
    // end within 240.
    for (int p = 0; p < 250 && p + 6 <= static_cast<int>(headerLength); ++p) {
        if (std::memcmp(header + p, "KpGrd", 6) == 0) {
            found = p;
            break;
        }
    }
    if (found >= 0 && found + 8 <= 240) {
        const unsigned count = header[found + 6] | header[found + 7] << 8;
        const int first = SkipStrings(header, found + 24, count, 240);
        if (first >= 0) {
            const int64_t size = file.Size();
            int64_t at = first;
            // Records are walked by length until a kind of 0, a short read or the file's end.
            // result keeps the pieces of the last record of kind 12, or of kind 79 for the two vrp
            // units.
            while (at + static_cast<int64_t>(kRecordHeader) <= size) {
                file.Seek(at);
                uint8_t record[kRecordHeader];
                if (file.Read(record, kRecordHeader) < kRecordHeader) break;
                const int kind = record[5] | record[6] << 8;
                const uint32_t length = record[11] | record[12] << 8 | record[13] << 16 |
                                        static_cast<uint32_t>(record[14]) << 24;
                if (kind == 0) break;
                if (kind == 12 || (kind == 79 && IsVrpUnit(unitProductId))) {
                    result = CopyRecordBytes(file, loader, length);
                }
                // at moves past the header and the stated length, so a copy that stops short does
                // not shift the walk.
                at += static_cast<int64_t>(kRecordHeader) + length;
            }
            std::memset(header, 0, sizeof header);
            file.Read(header, sizeof header);
        }
    }
    // Whatever was copied, the result is 0 unless the part number at offset 33 of header decodes.
    if (!DecodePartNumber(33)) result = 0;
    return result;
}
