// The five writers, their round trips through the readers, and the save that keeps old files.
#include <gtest/gtest.h>

#include "sidedata/flarm/ButterflyFile.h"
#include "sidedata/flarm/DbTextFile.h"
#include "sidedata/flarm/FlarmSave.h"
#include "sidedata/flarm/FlarmViewFile.h"
#include "sidedata/flarm/HexFlnFile.h"
#include "sidedata/flarm/ShiftedXmlFile.h"
#include "sidedata/flarm/tests/FlarmTestSupport.h"

using namespace flarmtest;

namespace {

// Splits on '\n' only, so the '\r' of a CRLF line stays at the end of each line. A trailing
// newline adds no empty last element, because the loop stops at the end of the text: "a\n\nb\n"
// gives {"a", "", "b"}.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// A memory holding n generated records with every field set.
void Fill(ListedMemory& m, int n) {
    for (int i = 0; i < n; ++i) {
        char id[8];
        // IDs are six upper-case hex digits of i*7919 mod 0xFFFFFF: for i = 12 this is 95028 =
        // 0x17334, giving "017334". The registration is "D-" plus 1000 + i mod 9000. Only records
        // whose i is not a multiple of 3 get a competition ID.
        std::snprintf(id, sizeof id, "%06X", i * 7919 % 0xFFFFFF);
        m.Commit({id, "Pilot " + std::to_string(i), "Field", "D-" + std::to_string(1000 + i % 9000), "ASK-21",
                  i % 3 ? "A" + std::to_string(i % 10) : "", "123.450"});
    }
}

// Reads the bytes into a fresh memory and returns the fields of all its records, as AllFields
// orders them.
std::vector<Fields> ReadBack(const std::string& bytes, const std::string& path = "out") {
    ListedMemory back;
    back.Read(bytes, path);
    return AllFields(back.memory);
}

// What the Butterfly format keeps of a record.
Fields ButterflyView(const Fields& f) {
    // Models the lossy text fields. The text is cut or padded with spaces to n characters, and
    // each character is mapped into a 32-symbol (five-bit) or 64-symbol (six-bit) alphabet.
    // Trailing spaces are then dropped. In five bits digits have no symbols of their own: '7'
    // gives 26 + 7 = 33, masked to 1, so it comes back as 'B'.
    auto code = [](std::string text, size_t n, bool six) {
        const char* five = "ABCDEFGHIJKLMNOPQRSTUVWXYZ .+-dx";
        text.resize(n, ' ');
        for (char& c : text) {
            unsigned v;
            // The "&& c" is needed because strchr also finds the terminating NUL, which would give
            // '\0' the value 32 or 42.
            if (std::strchr(" .+-dx", c) && c) v = (six ? 36 : 26) + static_cast<unsigned>(std::strchr(" .+-dx", c) - " .+-dx");
            else if (c >= '0' && c <= '9') v = 26u + static_cast<unsigned>(c - '0');
            else v = static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c))) - 'A';
            // The mask folds every value into the alphabet. In six bits, "D-abcx" keeps 'D', maps
            // '-' to 39, upper-cases "abc" and maps 'x' to 41, giving "D-ABCx". 'd' and 'x' keep
            // their lower case because they are symbols of their own.
            v &= six ? 63 : 31;
            c = six ? (v < 26 ? 'A' + v : v < 36 ? '0' + v - 26 : v <= 40 ? " .+-d"[v - 36] : 'x') : five[v];
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        return text;
    };
    // The type is fixed and the frequency passed through because the only caller commits ASK-21
    // records and normalises the frequencies itself. Name, airfield, registration and competition
    // ID keep 9, 4, 6 and 3 symbols.
    return {f.id, code(f.name, 9, false), code(f.airfield, 4, false), code(f.reg, 6, true), "ASK-21",
            code(f.compId, 3, true), f.frequency};
}

}  // namespace

// The sample file plus one record with XML-special characters and a byte above 127 gives four
// records. The hex and shifted XML writers must return all four unchanged, while DB text and
// FlarmView keep less.
TEST(FlarmWrite, RoundTripsThroughEveryWriterGiveTheSameRecords) {
    ListedMemory m;
    m.Read(ReadBytes(SampleDir() + "/data.fln"));
    m.Commit({"ABCDEF", "A & B <C> \"D\"", "\xFC" "ber", "X-1", "Discus", "ZZ", "122.500"});
    // The hex format carries the version as its first line, as the WinPilot test checks.
    m.memory.version = "006fb0";
    std::vector<Fields> all = AllFields(m.memory);
    for (auto write : {WriteHexFlnFile, WriteShiftedXmlFile}) {
        std::string out;
        EXPECT_EQ(write(m.memory, out), 4);
        EXPECT_EQ(ReadBack(out), all);
    }
    std::string db;
    EXPECT_EQ(WriteDbTextFile(m.memory, "db.txt", db), 4);
    // DB text keeps REG and TYPE only with a NAME.
    std::vector<Fields> dbView = all;
    // DB text loses airfield and frequency for every record.
    for (Fields& f : dbView) {
        f.airfield.clear();
        f.frequency.clear();
        // Both fields go for a record without a name; two of the four here have none, which the
        // listing checked below counts.
        if (f.name.empty()) f.reg.clear(), f.type.clear();
    }
    EXPECT_EQ(ReadBack(db), dbView);
    EXPECT_TRUE(m.Listed("2 records saved without REG/TYPE (no NAME)"));
    std::string flx;
    // FlarmView writes two of the four records and keeps only their ID and competition ID.
    EXPECT_EQ(WriteFlarmViewFile(m.memory, flx), 2);
    EXPECT_EQ(ReadBack(flx), (std::vector<Fields>{{"00000F", "", "", "", "", "X27", ""}, {"ABCDEF", "", "", "", "", "ZZ", ""}}));
}

// ButterflyView cuts each field to its width and alphabet. Frequencies come back with three
// decimals, rounded down to a 25 kHz step: "122.3" becomes "122.300" and "118.01" becomes
// "118.000".
TEST(FlarmWrite, ButterflyKeepsItsOwnLossyFields) {
    ListedMemory m;
    m.Commit({"000001", "Long pilot name", "Airfield", "D-abcx", "ASK-21", "ab", "122.3"});
    m.Commit({"000002", "M.D+x", "", "", "ASK-21", "", "136.975"});
    m.Commit({"000003", "", "", "", "ASK-21", "", "118.01"});
    m.memory.version = "00ab12";
    std::string out;
    EXPECT_EQ(WriteButterflyFile(m.memory, out), 3);
    std::vector<Fields> expected;
    for (Fields f : AllFields(m.memory)) {
        if (f.frequency == "122.3") f.frequency = "122.300";
        if (f.frequency == "118.01") f.frequency = "118.000";
        expected.push_back(ButterflyView(f));
    }
    EXPECT_EQ(ReadBack(out), expected);
    EXPECT_EQ(expected[0].reg, "D-ABCx");
}

// "ASW 27" and "Ka 8" gain a hyphen, a known type after a maker's name comes back alone, and a
// type not recognised reads back as "Different Aircrafts". Six records go in and six types come
// out, in order.
TEST(FlarmWrite, ButterflyKeepsTypesWrittenAsPeopleWriteThem) {
    ListedMemory m;
    m.Read(ReadBytes(SampleDir() + "/data.fln"));  // ASK-13, Paraglider, ASW 27
    m.Commit({"000010", "", "", "", "Ka 8"});
    m.Commit({"000011", "", "", "", "Schleicher ASK-21"});
    m.Commit({"000012", "", "", "", "Nobody's type"});
    m.memory.version = "006fb0";
    std::string out;
    WriteButterflyFile(m.memory, out);
    std::vector<std::string> types;
    for (const Fields& f : ReadBack(out)) types.push_back(f.type);
    EXPECT_EQ(types, (std::vector<std::string>{"ASK-13", "Paraglider", "ASW-27", "Ka-8", "ASK-21",
                                               "Different Aircrafts"}));
}

// Below 117, above 148.975 and non-numbers are listed and stored empty. "117.000" and a value with
// a leading space also come back empty, but without a listing. Others round down to a 25 kHz step:
// "123.449" gives "123.425".
TEST(FlarmWrite, ButterflyFrequencyOutsideItsRangeIsListedAndNotStored) {
    const struct {
        const char* frequency;
        const char* stored;
    } cases[] = {{"116.900", ""}, {"149.000", ""}, {"abc", ""}, {"148.975", "148.975"}, {"117.000", ""},
                 {" 123.5", ""}, {"123.45", "123.450"}, {"123.449", "123.425"}};
    for (const auto& c : cases) {
        ListedMemory m;
        m.Commit({"000001", "", "", "", "", "", c.frequency});
        m.memory.version = "000000";
        std::string out;
        WriteButterflyFile(m.memory, out);
        EXPECT_EQ(ReadBack(out)[0].frequency, c.stored) << c.frequency;
        // The listing quotes the FREQUENCY as the memory holds it after Commit.
        bool listed = m.Listed(std::string("Frequency ") + m.memory.Records()[0].FREQUENCY +
                               " of 000001 not stored");
        bool outside = std::string(c.frequency) == "116.900" || std::string(c.frequency) == "149.000" ||
                       std::string(c.frequency) == "abc";
        EXPECT_EQ(listed, outside) << c.frequency;
    }
}

// 13 records need two blocks of 16 data lines, so the output is the header, one segment record, 32
// data lines and the end record. A data line has 43 characters: ':', eight hex digits of count,
// address and type, 32 data digits and a two-digit checksum.
TEST(FlarmWrite, ThirteenButterflyRecordsGiveTwoBlocks) {
    ListedMemory m;
    Fill(m, 13);
    m.memory.version = "00ab12";
    std::string out;
    EXPECT_EQ(WriteButterflyFile(m.memory, out), 13);
    std::vector<std::string> lines = SplitLines(out);
    ASSERT_EQ(lines.size(), 2u + 32u + 1u);
    EXPECT_EQ(lines[0], "#BFD_FN_1.0#");
    EXPECT_EQ(lines[1], ":020000022000DC");
    EXPECT_EQ(lines.back(), ":00000001FF");
    std::string second;
    for (int l = 18; l < 34; ++l) {
        EXPECT_EQ(lines[static_cast<size_t>(l)].size(), 43u);
        second += lines[static_cast<size_t>(l)].substr(9, 32);
    }
    // The block starts with byte 0C and the thirteenth record's ID, and is zero from hex digit 44
    // on.
    EXPECT_EQ(second.substr(0, 2), "0C");
    EXPECT_EQ(second.substr(2, 6), AllFields(m.memory)[12].id);
    EXPECT_EQ(second.substr(44), std::string(468, '0'));
    // The version sits upper-cased at columns 35 to 40 of the first block's last data line.
    EXPECT_EQ(lines[17].substr(35, 6), "00AB12");
    EXPECT_EQ(ReadBack(out).size(), 13u);
}

// 12 × 256 × 4 + 5 = 12293 records. Each data line advances the 16-bit address by 16, so every
// 4096 lines (65536 bytes) the address wraps to 0000 after a ":02" segment record whose value
// rises by 0x1000 from 0x2000. The Intel HEX checksum of the first: 02+00+00+02+20+00 = 0x24, and
// 0x100 - 0x24 = 0xDC.
TEST(FlarmWrite, ButterflyAddressesPast4096LinesStayInFourDigitsWithSegments) {
    ListedMemory m;
    Fill(m, 12 * 256 * 4 + 5);  // 16,388 data lines
    m.memory.version = "00ab12";
    std::string out;
    WriteButterflyFile(m.memory, out);
    std::vector<std::string> lines = SplitLines(out);
    std::vector<std::string> segments;
    long data = 0;
    for (const std::string& l : lines) {
        if (l.rfind(":10", 0) == 0) {
            char address[5];
            std::snprintf(address, sizeof address, "%04lX", (data % 4096) * 16);
            ASSERT_EQ(l.substr(3, 4), address) << data;
            ++data;
        } else if (l.rfind(":02", 0) == 0) {
            segments.push_back(l);
            // Every segment record must sit exactly on a 4096-line boundary, the first one
            // included.
            EXPECT_EQ(data % 4096, 0);
        }
    }
    EXPECT_EQ(segments, (std::vector<std::string>{":020000022000DC", ":020000023000CC", ":020000024000BC",
                                                  ":020000025000AC", ":0200000260009C"}));
    EXPECT_EQ(ReadBack(out).size(), m.memory.Records().size());
}

// One record has only an ID; the other has 23-character texts and a four-decimal frequency. Each
// still takes 172 characters plus '\n' after the seven-byte version line. Read back, the texts are
// cut to 20 characters and the frequency to "123.456".
TEST(FlarmWrite, WinPilotLinesAre173BytesWhateverTheTexts) {
    ListedMemory m;
    m.Commit({"000001"});
    m.Commit({"000002", std::string(23, 'N'), std::string(23, 'A'), "D-12345", std::string(23, 'T'), "ABC", "123.4567"});
    m.memory.version = "00ab12";
    std::string out;
    WriteHexFlnFile(m.memory, out);
    ASSERT_EQ(out.size(), 7u + 2 * 173u);
    EXPECT_EQ(out.substr(0, 7), "00ab12\n");
    EXPECT_EQ(out[7 + 172], '\n');
    EXPECT_EQ(out[7 + 2 * 173 - 1], '\n');
    EXPECT_EQ(ReadBack(out)[1], (Fields{"000002", std::string(20, 'N'), std::string(20, 'A'), "D-12345",
                                        std::string(20, 'T'), "ABC", "123.456"}));
}

// For this path only the record committed with true is written. A line is the ID, '|', the
// competition ID padded to 4, the registration to 7 and the type to 11, then the name and CRLF.
TEST(FlarmWrite, DbTextOgnPathKeepsOnlyOgnRecords) {
    ListedMemory m;
    m.Commit({"000001", "Name", "", "D-1", "T", "AB"}, true);
    m.Commit({"000002", "Name", "", "D-2", "T", "CD"}, false);
    std::string out;
    EXPECT_EQ(WriteDbTextFile(m.memory, "/x/OGNdb.txt", out), 1);
    EXPECT_EQ(out, "000001|AB  D-1    T          Name\r\n");
}

// Records go through shifted XML, are read back as "in.fln", and are then written as WinPilot hex
// and as DB text, so a seven-character registration must survive both steps.
TEST(FlarmWrite, SevenCharacterRegistrationsComeBackWholeWhereTheFormatHasRoom) {
    ListedMemory m;
    m.Commit({"4B1234", "Pilot", "LSZF", "HB-1234", "ASW 27", "XY", "122.500"});
    m.Commit({"440123", "Pilot", "LOWG", "OE-5123", "Ka 8", "OE", ""});
    m.Commit({"3D0001", "Pilot", "EDxx", "D-2188", "ASK-21", "", ""});
    m.memory.version = "006fb0";
    const std::vector<Fields> all = AllFields(m.memory);
    std::string naviter;
    WriteShiftedXmlFile(m.memory, naviter);
    ListedMemory fromNaviter;
    fromNaviter.Read(naviter, "in.fln");
    fromNaviter.memory.version = "006fb0";
    std::string winPilot, db;
    WriteHexFlnFile(fromNaviter.memory, winPilot);
    WriteDbTextFile(fromNaviter.memory, "db.txt", db);
    EXPECT_EQ(ReadBack(winPilot), all);
    const std::vector<Fields> fromDb = ReadBack(db);
    ASSERT_EQ(fromDb.size(), all.size());
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(fromDb[i].reg, all[i].reg) << all[i].id;
    // The registration fills the WinPilot field's 7 bytes (69-75) and, in DB text, the blank after
    // its 6 columns; a shorter one leaves the lines as they always were.
    const std::vector<std::string> lines = SplitLines(winPilot);
    // Each byte of a WinPilot line is two hex characters, so byte 69 starts at character 138 and
    // seven bytes span 14 characters.
    EXPECT_EQ(lines[3].substr(2 * 69, 14), "48422d31323334");
    // DB text lines come out in ascending ID order, not in the order committed.
    EXPECT_EQ(SplitLines(db), (std::vector<std::string>{"3D0001|    D-2188 ASK-21     Pilot\r",
                                                        "440123|OE  OE-5123Ka 8       Pilot\r",
                                                        "4B1234|XY  HB-1234ASW 27     Pilot\r"}));
    // An OGN CSV line with quoted fields keeps the whole seven-character registration too.
    ListedMemory ogn;
    ogn.Read("#DEVICE_TYPE,DEVICE_ID,AIRCRAFT_MODEL,REGISTRATION,CN,TRACKED,IDENTIFIED\n"
             "'F','4B1234','ASW 27','HB-1234','XY','Y','Y'\n");
    EXPECT_EQ(AllFields(ogn.memory)[0].reg, "HB-1234");
}

// The hooks count the questions. confirmOverwrite answers with answerYes, and askVersion only
// counts, so a save that needs a version still has none after asking.
class FlarmSaveTest : public ScratchFolder {
protected:
    ListedMemory m;
    int asked = 0;
    int versionAsked = 0;
    bool answerYes = false;
    FlarmSaveHooks Hooks() {
        FlarmSaveHooks hooks;
        hooks.confirmOverwrite = [this](const std::string&, const std::string&) {
            ++asked;
            return answerYes;
        };
        hooks.askVersion = [this] { ++versionAsked; };
        return hooks;
    }
};

// Type 5 is DB text: "out" has no extension and gets ".txt". Type 6 is no known type, and nothing
// is written.
TEST_F(FlarmSaveTest, ExtensionIsAppendedAndTheFileWritten) {
    Fill(m, 3);
    FlarmSaveResult r = SaveFlarmMemory(m.memory, Path("out"), 5, Hooks());
    EXPECT_EQ(r.outcome, FlarmSaveOutcome::Written);
    EXPECT_EQ(r.path, Path("out.txt"));
    EXPECT_EQ(r.written, 3);
    EXPECT_TRUE(m.Listed("Writing a db text type file"));
    EXPECT_TRUE(m.Listed("Saved 3 items as " + Path("out.txt")));
    EXPECT_TRUE(m.Listed("Writing Complete"));
    EXPECT_EQ(ReadBack(ReadBytes(Path("out.txt"))).size(), 3u);
    EXPECT_EQ(SaveFlarmMemory(m.memory, Path("out"), 6, Hooks()).outcome, FlarmSaveOutcome::UnknownType);
    EXPECT_TRUE(m.Listed("Unknown file type"));
}

// With answerYes false the question is asked once and the old bytes stay; answering yes replaces
// them.
TEST_F(FlarmSaveTest, NoToTheOverwriteQuestionKeepsTheOldFile) {
    Fill(m, 3);
    WriteBytes(Path("old.txt"), "old contents");
    EXPECT_EQ(SaveFlarmMemory(m.memory, Path("old.txt"), 5, Hooks()).outcome, FlarmSaveOutcome::NotWritten);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(ReadBytes(Path("old.txt")), "old contents");
    answerYes = true;
    EXPECT_EQ(SaveFlarmMemory(m.memory, Path("old.txt"), 5, Hooks()).outcome, FlarmSaveOutcome::Written);
    EXPECT_NE(ReadBytes(Path("old.txt")), "old contents");
}

// Type 1 (.bfn) needs a version and the memory has none, so nothing is written even with overwrite
// allowed. Type 2 (.flx) writes without asking for a version.
TEST_F(FlarmSaveTest, MissingVersionIsAskedAndCancelLeavesTheOldFileWhole) {
    Fill(m, 3);
    WriteBytes(Path("old.bfn"), "old contents");
    answerYes = true;
    EXPECT_EQ(SaveFlarmMemory(m.memory, Path("old.bfn"), 1, Hooks()).outcome, FlarmSaveOutcome::NotWritten);
    EXPECT_EQ(versionAsked, 1);
    EXPECT_EQ(ReadBytes(Path("old.bfn")), "old contents");
    EXPECT_EQ(SaveFlarmMemory(m.memory, Path("new.flx"), 2, Hooks()).outcome, FlarmSaveOutcome::Written);
    EXPECT_EQ(versionAsked, 1);  // FlarmView needs no version
}

// The missing folder is reported with the system's reason and is not created.
TEST_F(FlarmSaveTest, FileThatCannotBeWrittenIsReportedAndTheOldOneKept) {
    Fill(m, 3);
    FlarmSaveResult r = SaveFlarmMemory(m.memory, Path("missing/out.txt"), 5, Hooks());
    EXPECT_EQ(r.outcome, FlarmSaveOutcome::OpenFailed);
    EXPECT_TRUE(m.Listed("Unable to open " + Path("missing/out.txt") + ": No such file or directory"));
    EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}
