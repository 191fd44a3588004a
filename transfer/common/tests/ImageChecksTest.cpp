/*
 * Tests ImageChecks against images built in memory and written into a temporary folder. The tests
 * cover type detection from a packed part number, sumcheck bytes against an independent
 * recomputation, the block scan against a byte loop, packet counting and its checks, compatibility
 * questions, loader search in container files, GAR record reading, and opening receive files. The
 * fixture's Recorder captures log lines, messages and questions and supplies scripted answers.
 * Open writes image.img and opens it as the send file that most checks read. Tests clear rec.log
 * or rec.questions before the call whose output they inspect, because earlier calls leave entries
 * behind.
 */
#include "transfer/common/ImageChecks.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <iterator>

#include "common/SixBitCode.h"
#include "transfer/common/HostFileTable.h"
#include "transfer/common/tests/TransferTestSupport.h"

using namespace transfertest;

namespace {

// "006-Dnnnn-XX" packed in 9 bytes at the offset.
void PutPartNumber(Bytes& image, size_t offset, const char* text) {
    // Growth pads with 0xFF, the blank value elsewhere in these images, so only the nine packed
    // bytes change.
    if (image.size() < offset + 9) image.resize(offset + 9, 0xFF);
    PackSixBitText(&image[offset], 9, text);
}

class ImageChecksTest : public TempFolder {
protected:
    void SetUp() override {
        TempFolder::SetUp();
        // Files that ImageChecks writes by bare name, such as the loader file, land in the temp
        // folder where Read finds them.
        checks.folder = dir_;
    }
    void Open(const Bytes& image) {
        checks.fileName = Write("image.img", image);
        ASSERT_TRUE(checks.OpenSendFile());
    }
    Recorder rec;
    ImageChecks checks{rec};
};

// Each case puts one part number at one offset; the type is decided by which offset holds a valid
// number and by its suffix. At offset 33, "00" gives type 4, "XX" gives type 6 and "AX" gives no
// type. A non-digit in the number or a prefix other than 006 also gives no type.
TEST_F(ImageChecksTest, ImageTypeFromThePartNumberPlace) {
    struct Case {
        size_t offset;
        const char* text;
        int type;
        int partNumber;
    };
    const Case cases[] = {
        {26, "006-D0004-00", 0, 4},   {26, "006-D1234-X1", 1, 1234}, {18, "006-D0100-XX", 2, 100},
        {42, "006-D0301-01", 3, 301}, {33, "006-D0456-00", 4, 456},  {29, "006-D0990-9X", 5, 990},
        {33, "006-D0677-XX", 6, 677}, {33, "006-D0677-AX", -1, 0},   {26, "006-D12A4-00", -1, 0},
        {26, "007-D1234-00", -1, 0},
    };
    for (const Case& c : cases) {
        Bytes image(64, 0xFF);
        PutPartNumber(image, c.offset, c.text);
        Open(image);
        // Reset so that a value left by the previous case cannot satisfy the part-number check.
        checks.partNumber = 0;
        EXPECT_EQ(checks.DetectImageType(), c.type >= 0) << c.text;
        EXPECT_EQ(checks.imageType, c.type) << c.text << " at " << c.offset;
        if (c.type >= 0) {
            EXPECT_EQ(checks.partNumber, c.partNumber) << c.text;
        }
    }
    // Packing at 26 needs only 35 bytes, so the part number is complete. The failure comes from
    // the image being one byte under 64.
    Bytes shortImage(63, 0xFF);
    PutPartNumber(shortImage, 26, "006-D1234-00");
    shortImage.resize(63);
    Open(shortImage);
    EXPECT_FALSE(checks.DetectImageType()) << "fewer than 64 bytes";
}

// Sumcheck bytes recomputed over whole sections of the image held in memory.
Bytes ExpectedSums(const Bytes& image, int type) {
    // Recomputes the field independently of ComputeSumcheckBytes. Each section of
    // sectionBlocks*128 bytes gets one slot holding the negated byte sum, so the section plus its
    // slot sums to zero mod 256. In the first section, the stored field's own bytes are skipped.
    const SumcheckLayoutRow& l = *SumcheckLayout(type);
    const size_t section = static_cast<size_t>(l.sectionBlocks) * 128;
    Bytes slots(32, 0);
    int slot = l.firstSlot;
    for (size_t start = 0;; start += section) {
        unsigned sum = 0;
        bool data = false;
        // A section whose first block is under 128 bytes sums nothing, so its slot is 0; that
        // section, like an all-0xFF one, is the last scanned. With two data sections then a short
        // start, three slots are written, slot ends at 4, and slots[0] becomes 2.
        const bool shortStart = image.size() < start + 128;
        for (size_t i = std::max(start, static_cast<size_t>(l.fieldLength)); !shortStart && i < std::min(image.size(), start + section); ++i) {
            sum += image[i];
            data |= image[i] != 0xFF;
        }
        slots[slot++] = static_cast<uint8_t>(-sum);
        if (shortStart || !data) break;
    }
    if (l.firstSlot == 1) slots[0] = static_cast<uint8_t>(slot - 2);
    // For type 3 the second byte is stored relative to the first.
    if (type == 3) slots[1] = static_cast<uint8_t>(slots[1] - slots[0]);
    slots.resize(l.fieldLength);
    return slots;
}

TEST_F(ImageChecksTest, SumchecksOfTheOlderFamiliesAndTheirVerification) {
    struct Case {
        size_t offset;
        const char* part;
        int type;
        size_t length;
    };
    const Case cases[] = {
        {26, "006-D0004-00", 0, 2 * 256 * 1024 + 100},  // two sections with data, then a short block
        {26, "006-D0017-00", 1, 256 * 1024},             // the second section starts at the end
        {18, "006-D0099-00", 2, 300 * 1024},
        {29, "006-D0200-00", 5, 128 * 1024 * 2 + 100},   // a short first block ends the scan
        {42, "006-D0300-00", 3, 64 * 1024 * 3},
    };
    for (const Case& c : cases) {
        Bytes image(c.length);
        // The pattern avoids long 0xFF runs so every section holds data. The 64-byte header is
        // then blanked so only the part number stands in it.
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + i / 1000);
        std::fill(image.begin(), image.begin() + 64, 0xFF);
        PutPartNumber(image, c.offset, c.part);
        Open(image);
        ASSERT_TRUE(checks.DetectImageType());
        ASSERT_EQ(checks.imageType, c.type);
        // The buffer holds every possible slot; the returned length says how many belong to this
        // type's field.
        uint8_t sums[kSumcheckSlots];
        const int length = checks.ComputeSumcheckBytes(sums);
        const Bytes expected = ExpectedSums(image, c.type);
        ASSERT_EQ(length, static_cast<int>(expected.size()));
        EXPECT_EQ(Bytes(sums, sums + length), expected) << "type " << c.type;
        if (c.type == 0) {
            EXPECT_EQ(sums[0], 2) << "two sections hold data";
        }

        // The stored field filled in: correct; one flipped byte: failed.
        std::copy(expected.begin(), expected.end(), image.begin());
        // The send file is closed before the image is rewritten under a new name for
        // VerifySumchecks to open.
        checks.sendFile.Close();
        checks.fileName = Write("received.img", image);
        rec.log.clear();
        checks.VerifySumchecks();
        EXPECT_EQ(rec.log.back(), "Sumchecks Correct") << "type " << c.type;
        // The middle byte lies inside a summed section, so one bit change must fail the check.
        image[c.length / 2] ^= 0x10;
        Write("received.img", image);
        checks.VerifySumchecks();
        EXPECT_EQ(rec.log.back(), "Sumchecks **FAILED**") << "type " << c.type;
    }
}

// The block scan against a byte loop: lengths around a block, a group of eight blocks and a
// read piece, with blank blocks among the data.
TEST_F(ImageChecksTest, BlockSumsAndDataFlagsOfEveryLength) {
    // Lengths 127/128/129 and 1023/1024/1025 cross block and eight-block boundaries. Zero tests
    // the empty file, and the last length runs past 2^19 bytes.
    const size_t lengths[] = {0, 1, 127, 128, 129, 8 * 128 - 1, 8 * 128, 8 * 128 + 1, 17 * 128 + 5, (1 << 19) + 300};
    for (const size_t length : lengths) {
        Bytes image(length);
        // Every third byte and every block whose index is 2 mod 5 or 3 mod 7 is all 0xFF. Blank
        // blocks are therefore mixed among data blocks.
        for (size_t i = 0; i < length; ++i) image[i] = static_cast<uint8_t>(i % 3 == 0 ? 0xFF : i * 13 + i / 128);
        for (size_t i = 0; i < length; ++i) {
            if ((i / 128) % 5 == 2 || (i / 128) % 7 == 3) image[i] = 0xFF;
        }
        Open(image);
        ImageBlocks blocks;
        blocks.Scan(checks.sendFile);
        // Rounds up: 129 bytes make 2 blocks, and 17*128+5 makes 18.
        const size_t count = (length + 127) / 128;
        ASSERT_EQ(blocks.count, count) << length;
        size_t withData = 0;
        for (size_t b = 0; b < count; ++b) {
            unsigned sum = 0;
            bool data = false;
            for (size_t i = b * 128; i < std::min(length, b * 128 + 128); ++i) {
                sum += image[i];
                data = data || image[i] != 0xFF;
            }
            EXPECT_EQ(blocks.sums[b], sum) << length << " block " << b;
            EXPECT_EQ(blocks.data[b] != 0, data) << length << " block " << b;
            withData += data;
        }
        EXPECT_EQ(blocks.dataBlocks, withData) << length;
        // lastLength is the byte count of the final block. It is 128 for an exact multiple, 5 for
        // 17*128+5, and 0 only for an empty file.
        EXPECT_EQ(blocks.lastLength, count == 0 ? 0 : length - (count - 1) * 128) << length;
        if (count > 0) {
            EXPECT_EQ(Bytes(blocks.last, blocks.last + blocks.lastLength), Bytes(image.begin() + static_cast<long>((count - 1) * 128), image.end()));
        }
        // Scan reads the whole file, so it must leave the position where it found it for the reads
        // that follow.
        EXPECT_EQ(checks.sendFile.Position(), 0) << "the position is put back";
    }
}

// Zero-filled bytes match no part-number place, and a missing file is reported as an open failure
// naming the path.
TEST_F(ImageChecksTest, VerifyOfWhatIsNoImage) {
    checks.fileName = Write("junk.img", Bytes(4096, 0));
    rec.debug = 1;
    checks.VerifySumchecks();
    EXPECT_EQ(rec.log, std::vector<std::string>{"Unknown image type"});
    checks.fileName = Path("missing.img");
    checks.VerifySumchecks();
    EXPECT_EQ(rec.messages.back(), "Unable to Open '" + Path("missing.img") + "' for reading");
}

// For unit 36, data only in the tail of the last block is not counted: three blocks give 2
// packets, while unit 48 gives 3. lastDataPacket becomes 3 only when the last block has data both
// in its tail and elsewhere.
TEST_F(ImageChecksTest, LastBlockOfTheOldestUnits) {
    struct Case {
        const char* what;
        int unit;
        bool dataElsewhere;
        bool dataInTail;
        int packets;
        int mark;
    };
    const Case cases[] = {
        {"only the tail holds data", 36, false, true, 2, 0},
        {"tail and more", 36, true, true, 3, 3},
        {"blank tail", 36, true, false, 3, 0},
        {"a newer unit counts the block", 48, false, true, 3, 0},
    };
    for (const Case& c : cases) {
        Bytes image(3 * 128, 0);
        // Blocks 0 and 1 stay zero, which counts as data since it is not 0xFF. Block 2 is blank
        // except for the bytes set below.
        std::fill(image.begin() + 256, image.end(), 0xFF);
        if (c.dataElsewhere) image[256 + 5] = 1;
        if (c.dataInTail) image[256 + 124] = 1;
        Open(image);
        checks.unitProductId = c.unit;
        checks.CountPackets();
        EXPECT_EQ(checks.countedPackets, c.packets) << c.what;
        EXPECT_EQ(checks.lastDataPacket, c.mark) << c.what;
        EXPECT_EQ(rec.log.back(), std::to_string(c.packets) + " Packets to send");
    }
    Bytes shortTail(128 + 123, 0);  // a last block of 123 bytes: only byte 122 is in the tail
    std::fill(shortTail.begin() + 128, shortTail.end(), 0xFF);
    shortTail.back() = 0;
    Open(shortTail);
    checks.unitProductId = 36;
    checks.CountPackets();
    EXPECT_EQ(checks.countedPackets, 1);
}

// Five zero blocks are counted as 5 packets. Units 595 and 887 compare the stored value with half
// of that rounded up (3), and unit 402 compares it with the full 5. A question is asked only on a
// mismatch. Answering YES returns false to go on; NO returns true to stop.
TEST_F(ImageChecksTest, StoredPacketCountAgainstTheCount) {
    struct Case {
        int unit;
        int stored;
        bool asked;
    };
    // A 496 image of 5 blocks with data: 3 stored (half, rounded up).
    const Case cases[] = {{595, 3, false}, {887, 3, false}, {402, 3, true}, {402, 5, false}, {595, 4, true}};
    for (const Case& c : cases) {
        Bytes image(5 * 128, 0);
        PutPartNumber(image, 33, "006-D0677-00");
        // The stored count occupies bytes 57 and 58; the high byte is zero here.
        image[57] = static_cast<uint8_t>(c.stored);
        image[58] = 0;
        Open(image);
        ASSERT_TRUE(checks.DetectImageType());
        checks.unitProductId = c.unit;
        checks.CountPackets();
        rec.questions.clear();
        // Each question takes the next scripted answer.
        rec.answers = {true};
        EXPECT_FALSE(checks.CheckPacketCount()) << "YES goes on";
        EXPECT_EQ(!rec.questions.empty(), c.asked) << c.unit << " " << c.stored;
        if (c.asked) {
            EXPECT_EQ(rec.questions[0], "Packet counts differ: calc=5, image=" + std::to_string(c.stored) +
                                            "\nDo you REALLY want to continue");
            rec.answers = {false};
            EXPECT_TRUE(checks.CheckPacketCount()) << "NO stops";
        }
    }
}

// Type 4 suits unit 406 without a question. With 595, the question and a detail line with the
// reply are logged. With no image type, the GAR product id is compared instead, and a zero product
// id asks nothing.
TEST_F(ImageChecksTest, CompatibilityOfImagesAndGarFiles) {
    checks.imageType = 4;
    checks.unitProductId = 406;
    EXPECT_FALSE(checks.CheckCompatibility());
    EXPECT_TRUE(rec.questions.empty());
    checks.unitProductId = 595;
    rec.answers = {false};
    EXPECT_TRUE(checks.CheckCompatibility());
    EXPECT_EQ(rec.log, (std::vector<std::string>{
                           "The Image file and the GPS unit appear to be incompatible - Do you REALLY want to continue ?",
                           "(Image format=4, model=595, reply=NO)"}));

    checks.imageType = -1;
    checks.garProductId = 145;
    checks.unitProductId = 365;
    rec.log.clear();
    EXPECT_FALSE(checks.CheckCompatibility()) << "one group";
    checks.unitProductId = 128;
    rec.answers = {true};
    EXPECT_FALSE(checks.CheckCompatibility()) << "YES goes on";
    EXPECT_EQ(rec.log.back(), "(File format=145, model=128, reply=YES)");
    checks.garProductId = 0;
    rec.questions.clear();
    EXPECT_FALSE(checks.CheckGarCompatibility());
    EXPECT_TRUE(rec.questions.empty()) << "no product data, no question";
}

// A container: optional "pWa.d" header with the product id, "KpGrd" with counted strings, a
// loader record of `loader` bytes, an end record, then an image header.
Bytes Container(int productId, bool awp, size_t loader, bool image) {
    // Each header's byte 6 counts the NUL-ended strings starting at offset 24. The product id sits
    // little-endian five bytes past their end: "AB","CD" end at 30, so 35–36 hold it.
    Bytes b(256, 0);
    if (awp) {
        std::memcpy(&b[0], "pWa.d", 6);
        b[6] = 2;
        std::memcpy(&b[24], "AB\0CD\0", 6);
        b[30 + 5] = static_cast<uint8_t>(productId);
        b[30 + 6] = static_cast<uint8_t>(productId >> 8);
    }
    const size_t p = 60;
    std::memcpy(&b[p], "KpGrd", 6);
    b[p + 6] = 1;
    std::memcpy(&b[p + 24], "X\0", 2);
    // Cut right after the "KpGrd" block's single string, so records follow immediately.
    b.resize(p + 26);
    Bytes rec(15, 0);
    rec[5] = 12;
    PutLe(rec, 0, 0);
    // Bytes 11–12 of the 15-byte record hold the loader length, little-endian. That many payload
    // bytes follow, each being its index mod 256.
    rec[11] = static_cast<uint8_t>(loader);
    rec[12] = static_cast<uint8_t>(loader >> 8);
    b.insert(b.end(), rec.begin(), rec.end());
    for (size_t i = 0; i < loader; ++i) b.push_back(static_cast<uint8_t>(i));
    b.insert(b.end(), 15, 0);  // kind 0: the image follows
    Bytes img(256, 0xFF);
    if (image) PutPartNumber(img, 33, "006-D0677-00");
    b.insert(b.end(), img.begin(), img.end());
    return b;
}

// Sets access and modification times alike so the loader search orders files by the given seconds.
void SetTime(const std::string& path, time_t t) {
    struct utimbuf times = {t, t};
    ::utime(path.c_str(), &times);
}

// The newest file is tried first. newest.rgn has no image behind its loader, newer.awp was made
// for unit 887, and dir.awp is a directory, so old.awp is the one offered. Its 300 bytes give
// ceil(300/128) = 3 pieces. A NO answer returns 0.
TEST_F(ImageChecksTest, LoaderFromTheNewestSuitableFile) {
    checks.unitProductId = 595;
    SetTime(Write("old.awp", Container(595, true, 300, true)), 1000000);
    SetTime(Write("newer.awp", Container(887, true, 200, true)), 2000000);  // another unit
    SetTime(Write("newest.rgn", Container(0, false, 100, false)), 3000000);  // no image behind
    ::mkdir(Path("dir.awp").c_str(), 0755);
    rec.answers = {true};
    EXPECT_EQ(checks.SearchLoaderFile(), 3) << "300 bytes in pieces of 128";
    EXPECT_EQ(rec.questions, std::vector<std::string>{"Is it OK to upload the VRPs from file: old.awp ?"});
    EXPECT_EQ(rec.log.back(), "VRPs found in file old.awp");
    EXPECT_EQ(checks.LoaderCandidates().size(), 1u) << "the two newer files were dropped";
    const Bytes loader = Read("vrp496.bin");
    ASSERT_EQ(loader.size(), 300u);
    EXPECT_EQ(loader[299], static_cast<uint8_t>(299));

    rec.answers = {false};
    EXPECT_EQ(checks.SearchLoaderFile(), 0);
    EXPECT_EQ(rec.log.back(), "No VRPs available");
}

TEST_F(ImageChecksTest, LoaderFileProductIds) {
    struct Case {
        int fileId;
        int unit;
        bool suits;
    };
    // A file id of 0 suits 145 but not 128, and 48 suits 128 but not 145. An id equal to the unit
    // suits. A suitable file of 130 bytes yields 2 pieces.
    const Case cases[] = {{0, 145, true}, {0, 128, false}, {48, 128, true}, {48, 145, false}, {145, 145, true}};
    for (const Case& c : cases) {
        checks.unitProductId = c.unit;
        Write("c.awp", Container(c.fileId, true, 130, true));
        EXPECT_EQ(checks.FindLoader("c.awp"), c.suits ? 2 : 0) << c.fileId << " for " << c.unit;
    }
    // Strings that run past the bytes read make the file unsuitable.
    Bytes runaway = Container(145, true, 130, true);
    // Raising the string count to 200 makes the parser look for far more strings than the header
    // holds.
    runaway[6] = 200;
    checks.unitProductId = 145;
    Write("r.awp", runaway);
    EXPECT_EQ(checks.FindLoader("r.awp"), 0);
    EXPECT_EQ(checks.LoaderFileName(), "ldr196.bin");
    EXPECT_EQ(checks.FindLoader(""), 0);
    EXPECT_TRUE(Read("ldr196.bin").empty()) << "no source: the loader file is emptied";
}

// Peeking returns the next record id without counting it as sent. The first read also takes in the
// product and count headers. packet[0] carries the record id and packet[1] the three-byte record's
// length. The end record, id 12, is not counted in recordsSent. Reading past it fails with a
// message.
TEST_F(ImageChecksTest, GarRecordsToSend) {
    Gar gar;
    gar.Product(402).Count(2).Record(35, Bytes(10, 1)).Record(35, Bytes(3, 2)).End();
    Open(gar.bytes);
    uint8_t packet[257];
    EXPECT_EQ(checks.PeekGarRecordId(packet), 35);
    EXPECT_EQ(checks.recordsSent, 0);
    EXPECT_TRUE(checks.ReadGarRecord(packet));
    EXPECT_EQ(checks.garProductId, 402);
    EXPECT_EQ(checks.garRecordCount, 2);
    EXPECT_TRUE(checks.ReadGarRecord(packet));
    EXPECT_EQ(packet[1], 3);
    EXPECT_TRUE(checks.ReadGarRecord(packet));
    EXPECT_EQ(packet[0], 12);
    EXPECT_EQ(checks.recordsSent, 2);
    EXPECT_FALSE(checks.ReadGarRecord(packet));
    EXPECT_EQ(rec.messages.back(), "Unexpected End of File");
}

TEST_F(ImageChecksTest, ReceiveFilesEmptiedOrAppended) {
    checks.fileName = Write("r.gar", {1, 2, 3});
    // Row -1 uses fileName as given. With false, the old bytes stay and writes go to the end; with
    // true, the file is emptied.
    ASSERT_TRUE(checks.OpenReceiveFile(-1, false));
    ASSERT_TRUE(checks.receiveFile.Write("\x04", 1));
    checks.receiveFile.Close();
    EXPECT_EQ(Read("r.gar"), (Bytes{1, 2, 3, 4})) << "kept, written at its end";
    ASSERT_TRUE(checks.OpenReceiveFile(-1, true));
    checks.receiveFile.Close();
    EXPECT_TRUE(Read("r.gar").empty());
    checks.fileName = Path("nofolder/r.gar");
    EXPECT_FALSE(checks.OpenReceiveFile(-1, true));
    EXPECT_EQ(rec.messages.back(), "Unable to Open '" + Path("nofolder/r.gar") + "' for writing: No such file or directory");
    // Row 5 sets fileName to its host-file name before opening, so the name changes even though
    // the open fails.
    EXPECT_FALSE(checks.OpenSendFile(5)) << "the host file of tracks is not there";
    EXPECT_EQ(checks.fileName, "H_track.gar");
}

// A GAR host file is received whole or not at all: until the receive file is synced and closed
// the old file stays as it was (a receive cut off or failed closes without it). A memory-region
// file is written in place, as the unit's erased memory is.
TEST_F(ImageChecksTest, HostGarFilesAreReplacedWholeAtTheEndOfTheReceive) {
    // Host file names are bare, so they are opened relative to the working directory. The
    // directory is switched to the temp folder and restored at the end.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    struct Case {
        int row;
        bool replaced;
    };
    // Rows 1, 2 and 5 are replaced whole. Row 0 is a memory-region file written in place.
    for (const Case c : {Case{1, true}, Case{2, true}, Case{5, true}, Case{0, false}}) {
        const std::string name = HostFileTable[c.row].file;
        Write(name, {1, 2, 3});
        ASSERT_TRUE(checks.OpenReceiveFile(c.row, true)) << name;
        EXPECT_EQ(checks.fileName, name);
        ASSERT_TRUE(checks.receiveFile.Write("\x07\x08", 2));
        // A plain Close stands for a cut-off receive. Replaced rows keep {1,2,3}, and row 0
        // already holds the written bytes.
        checks.receiveFile.Close();  // cut off
        EXPECT_EQ(Read(name), c.replaced ? (Bytes{1, 2, 3}) : (Bytes{7, 8})) << name;
        ASSERT_TRUE(checks.OpenReceiveFile(c.row, true)) << name;
        ASSERT_TRUE(checks.receiveFile.Write("\x09", 1));
        if (c.replaced) EXPECT_EQ(Read(name), (Bytes{1, 2, 3})) << name << ": the old file while receiving";
        ASSERT_TRUE(checks.receiveFile.SyncAndClose());
        EXPECT_EQ(Read(name), (Bytes{9})) << name;
        std::filesystem::remove(name);
    }
    // Each name is removed above, so any entry left here would be a temporary file from the
    // receive.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_), std::filesystem::directory_iterator()), 0)
        << "no temporary file is left";
    std::filesystem::current_path(before);
}

}  // namespace
