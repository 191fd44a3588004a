// Damaged images and section files, made by flipping, cutting and overwriting bytes of sound
// ones: the readers refuse or accept them without reading outside what they hold.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "gen/testsupport/ResultTestSupport.h"
#include "gen696/ImageFile696.h"
#include "gen696/SectionFile696.h"
#include "gen696/SourceImage696.h"
#include "gen696/tests/TestImage696.h"
#include "platform/testsupport/FuzzBudget.h"
#include "platform/testsupport/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// Copies the sound bytes and applies one damage chosen by rng() % 4: cut to a random length, flip
// 1 to 4 single bits, overwrite up to 4 bytes with random values, or put a '<' at one place. Every
// case but the cut leaves an empty input unchanged.
std::vector<uint8_t> Mutated(const std::vector<uint8_t>& sound, std::mt19937& rng) {
    std::vector<uint8_t> d = sound;
    switch (rng() % 4) {
    // The modulus is size + 1, so the cut length runs from 0 (nothing left) to the whole length
    // (nothing cut).
    case 0: d.resize(rng() % (d.size() + 1)); break;
    case 1:
        for (int k = 0, n = 1 + static_cast<int>(rng() % 4); k < n && !d.empty(); ++k) {
            d[rng() % d.size()] ^= static_cast<uint8_t>(1 << (rng() % 8));
        }
        break;
    case 2:
        for (int k = 0; k < 4 && !d.empty(); ++k) d[rng() % d.size()] = static_cast<uint8_t>(rng());
        break;
    default:
        // A '<' closes a section-file header, so this can end a header early or add a close where
        // none belongs.
        if (!d.empty()) d[rng() % d.size()] = '<';
        break;
    }
    return d;
}

class ReaderFuzz : public ::testing::Test {
protected:
    void Write(const fs::path& p, const std::vector<uint8_t>& d) {
        // Writes in binary mode and truncates, so no bytes from an earlier, longer case stay at
        // the end of the file.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(d.data()), static_cast<long>(d.size()));
    }
    // A sound image: header, directory, three sections and the seal; its bytes.
    std::vector<uint8_t> SoundImage(const fs::path& path) {
        std::vector<TestSection696> sections;
        for (int s : {1, 2, 41}) {
            sections.push_back({s, std::vector<uint8_t>(60, static_cast<uint8_t>(s)), 30, 2, s == 41 ? 3u : 0u});
        }
        // Unlike an ASSERT, a failure while writing is reported here and the test still goes on to
        // read the file back.
        EXPECT_NO_FATAL_FAILURE(WriteTestImage696(path.string(), sections));
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Declared before dir, so it is built first; dir is copied from its path and would be empty if
    // the order were swapped.
    suitetest::ScratchDir scratch{"fuzz696"};
    fs::path dir = scratch.path;
};

TEST_F(ReaderFuzz, DamagedImagesAreRefusedOrLoadedWithinTheFile) {
    const fs::path path = dir / "sound.img";
    const std::vector<uint8_t> sound = SoundImage(path);
    {
        const int fd = ::open(path.c_str(), O_RDONLY);
        SourceImage696 source;
        EXPECT_TRUE(Succeeded(source.Load(fd, "sound.img")));
        // Section 41 is laid out last, just before the 4-byte seal, and its 60 bytes take the 64
        // bytes before the file's end. For a 1500-byte image, its start is 1436.
        EXPECT_EQ(source.Directory()[41].start + 3, sound.size() - 4 - 60 + 3);
        ::close(fd);
    }
    suitetest::FuzzBudget budget(696, 1500, "696 images");
    std::mt19937 rng(budget.Seed());
    long refused = 0;
    while (budget.Next()) {
        const std::vector<uint8_t> bad = Mutated(sound, rng);
        Write(dir / "bad.img", bad);
        const int fd = ::open((dir / "bad.img").c_str(), O_RDONLY);
        SourceImage696 source;
        // A refusal must carry a message.
        if (const GenResult loaded = source.Load(fd, "bad.img"); !loaded) {
            EXPECT_FALSE(loaded.text.empty());
            ++refused;
        } else {
            for (const ImageDirectoryEntry& e : source.Directory()) {
                // Widened to 64 bits so that a damaged count times size cannot wrap around and
                // pass the check.
                EXPECT_LE(static_cast<uint64_t>(e.start) + static_cast<uint64_t>(e.count) * e.size + 3, bad.size());
            }
        }
        ::close(fd);
    }
    // Most damage must be caught: with 1500 cases done, 1500 * 2 / 3 = 1000, so at least 1001
    // refusals are needed.
    EXPECT_GT(refused, budget.Done() * 2 / 3);
}

// A load that skips the seal takes an image whose contents no longer match it, and still
// refuses one whose layout is damaged; the full load refuses both.
TEST_F(ReaderFuzz, LoadWithoutTheSealChecksTheLayoutOnly) {
    const std::vector<uint8_t> sound = SoundImage(dir / "sound.img");
    struct Case {
        const char* what;
        size_t at;   // the byte flipped
        bool layoutSound;
    };
    const Case cases[] = {
        {"a section byte", kSectionsStart696 + 70, true},
        {"the seal", sound.size() - 2, true},
        {"the length word", kLengthOffset696 + 1, false},
        {"entry 0's record size", kDirectoryStart696 + 4, false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = sound;
        // Flips bit 4 of the one byte named by the case.
        bad[c.at] ^= 0x10;
        Write(dir / "bad.img", bad);
        // Each damaged file is loaded twice. SkipSealCheck is called before Load in the second
        // pass.
        for (const bool skipSeal : {false, true}) {
            const int fd = ::open((dir / "bad.img").c_str(), O_RDONLY);
            SourceImage696 source;
            if (skipSeal) source.SkipSealCheck();
            const GenResult loaded = source.Load(fd, "bad.img");
            // Only a load that skips the seal, on an image whose layout is intact, may succeed.
            EXPECT_EQ(loaded.ok(), skipSeal && c.layoutSound) << c.what << ": " << loaded.text;
            ::close(fd);
        }
    }
}

TEST_F(ReaderFuzz, DamagedSectionFilesStopTheCopyWithAMessage) {
    std::string sound;
    // Each header gives the section's directory position (512 + 8 * section), the record count,
    // the record size and the block length. Section 41 here is one 40-byte block. Section 39 is
    // two 30-byte records, 60 bytes in all. Section 69 is nine one-byte records, and an all-zero
    // header ends the file.
    sound += FormatDatHeader("SUA+", 512 + 8 * 41, 37, 1, 40) + std::string(40, 'a');
    std::string rec(30, '\0');
    // In the conversion test, 0xFF in bytes 24 to 26 marks a record with no name. The links used
    // below are left empty.
    for (int k = 21; k < 27; ++k) rec[k] = '\xff';
    sound += FormatDatHeader("SUA+", 512 + 8 * 39, 2, 30, 60) + rec + rec;
    sound += FormatDatHeader("SUA+", 512 + 8 * 69, 9, 1, 9) + std::string(9, 'b');
    sound += FormatDatHeader("SUA+", 0, 0, 0, 0);
    const std::vector<uint8_t> soundBytes(sound.begin(), sound.end());
    SectionLinks696 links;
    suitetest::FuzzBudget budget(96, 1500, "696 section files");
    std::mt19937 rng(budget.Seed());
    while (budget.Next()) {
        // Case 0 is the sound file unchanged, and it must copy through to the end.
        const long i = budget.Done() - 1;
        const std::vector<uint8_t> bad = i == 0 ? soundBytes : Mutated(soundBytes, rng);
        Write(dir / "SUA+.DAT", bad);
        const fs::path img = dir / "out.img";
        const int fd = ::open(img.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
        {
            // Kept in an inner scope so the image is destroyed before its descriptor is closed.
            ImageFile696 image(fd);
            EXPECT_TRUE(image.MoveEnd(kSectionsStart696));
            DatFileCopy696 copy;
            GenResult r;
            bool done = false;
            // The call cap stops a copy that never ends, so the check below can report it instead
            // of the test hanging.
            for (int calls = 0; r && !done && calls < 100000; ++calls) {
                r = copy.Piece(dir.string(), kSuaFile696, image, links, 0, 14, &done);
            }
            if (i == 0) {
                EXPECT_TRUE(done) << r.text;
            }
            if (!r) {
                EXPECT_FALSE(r.text.empty());
            }
            EXPECT_TRUE(done || !r);   // neither an endless copy nor a silent stop
        }
        ::close(fd);
        // The damaged file is also read directly for sections 39 and 40.
        const GenResult visited =
            VisitDatRecords696(dir.string(), kSuaFile696, {39, 40}, [](int, const uint8_t*, size_t) {});
        EXPECT_TRUE(visited.ok() || !visited.text.empty());   // a refusal says why
    }
}

}  // namespace
