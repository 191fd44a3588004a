// Detection of the six formats and their readers, on the real samples and on small fixtures.
#include <gtest/gtest.h>

#include <cstring>

#include "common/Bits.h"
#include "sidedata/flarm/ButterflyFile.h"
#include "sidedata/flarm/FlarmHex.h"
#include "sidedata/flarm/HexFlnFile.h"
#include "sidedata/flarm/DbTextFile.h"
#include "sidedata/flarm/ShiftedXmlFile.h"
#include "common/testsupport/XmlFixtures.h"
#include "sidedata/flarm/tests/FlarmTestSupport.h"

using namespace flarmtest;

namespace {

// Adds `by` to every byte, with wrapping, to produce or undo the shifted XML form.
std::string Shift(const std::string& text, int by) {
    std::string out = text;
    for (char& c : out) c = static_cast<char>(c + by);
    return out;
}

// One Butterfly data line of 32 data characters, address and checksum as the format has them.
std::string DataLine(int number, const std::string& data) {
    char head[16];
    std::snprintf(head, sizeof head, ":10%04X00", (number % 4096) * 16);
    unsigned sum = 0x10 + ((number % 4096) * 16 >> 8) + ((number % 4096) * 16 & 0xFF);
    for (int i = 0; i < 16; ++i) sum += std::stoul(data.substr(2 * i, 2), nullptr, 16);
    char tail[4];
    std::snprintf(tail, sizeof tail, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return head + data + tail + "\n";
}

// A Butterfly file of blocks given as 512 characters each.
std::string ButterflyFileOf(const std::vector<std::string>& blocks) {
    // Each 512-character block becomes 16 data lines of 32 characters, placed between the head
    // lines and the end line.
    std::string file = "#BFD_FN_1.0#\n:020000022000DC\n";
    int line = 0;
    for (const std::string& block : blocks) {
        for (int l = 0; l < 16; ++l) file += DataLine(line++, block.substr(32 * l, 32));
    }
    return file + ":00000001FF\n";
}

// Writes two upper-case hex digits per byte.
std::string HexOf(const uint8_t* bytes, size_t n) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(two, sizeof two, "%02X", bytes[i]);
        out += two;
    }
    return out;
}

}  // namespace

TEST(FlarmDetect, FirstSixteenBytesTellTheKind) {
    const struct {
        // The shifted heads are recognised with or without a byte-order mark or declaration, and
        // in UTF-16 of either byte order. Unshifted '<' is unknown, as are heads that are too
        // short or not hex.
        std::string head;
        FlarmFileKind kind;
    } cases[] = {
        {"#BFD_FN_1.0#\n:02", kKindButterfly},
        {std::string("DD1234\0ABC\0\0\0\0", 14), kKindFlarmView},
        {"006fb0\n303030", kKindHexFln},
        {"=@ynm!wfstjpo>#2", kKindShiftedXml},
        {"\xF0\xBC\xC0=@ynm!wfstjpo", kKindShiftedXml},            // with a byte-order mark
        {"=GMBSNOFU!Wfstjpo>", kKindShiftedXml},                       // no declaration
        {std::string("\x00\xFF=\x01@\x01y\x01", 8), kKindShiftedXml},  // UTF-16
        {std::string("\xFF\x00\x01=\x01@", 6), kKindShiftedXml},
        {"<GMBSNBU", kKindUnknown},
        {"DD1234|AB  D-1234", kKindDbText},
        {"DD1234|A#  D-1234", kKindUnknown},  // '#' is no competition id character
        {"#DEVICE_TYPE,DEVICE_ID", kKindGlidernet},
        {"DD12G4\n", kKindUnknown},
        {"", kKindUnknown},
        {"#BFD", kKindUnknown},
    };
    for (const auto& c : cases) EXPECT_EQ(DetectFileKind(c.head), c.kind) << c.head;
}

TEST(FlarmRead, RealSamplesGiveTheValuesAnotherReaderDecodes) {
    // Both samples must produce the same three records and the same version. One of those records
    // has a COMPID.
    for (const char* name : {"data.fln", "lx.fln"}) {
        ListedMemory m;
        std::string bytes = ReadBytes(SamplePath(name));
        ASSERT_FALSE(bytes.empty()) << name;
        m.Read(bytes);
        EXPECT_EQ(AllFields(m.memory), SampleRecords()) << name;
        EXPECT_EQ(m.memory.version, "006fb0") << name;
        EXPECT_TRUE(m.Listed("Version 006fb0")) << name;
        EXPECT_EQ(m.memory.Counters().read, 3);
        EXPECT_EQ(m.memory.Counters().tail, 1);
    }
}

TEST(FlarmRead, BothSamplesMergeIntoThreeRecordsModifiedOnce) {
    ListedMemory m;
    m.Read(ReadBytes(SamplePath("data.fln")));
    // The counters start again with each Read. The second sample meets all three ids, so newMerged
    // is 0 and modified is 3.
    EXPECT_EQ(m.memory.Counters().newMerged, 3);
    m.Read(ReadBytes(SamplePath("lx.fln")));
    EXPECT_EQ(m.memory.Counters().newMerged, 0);
    EXPECT_EQ(m.memory.Counters().modified, 3);
    EXPECT_EQ(AllFields(m.memory), SampleRecords());
}

TEST(FlarmRead, ButterflyTwelveRecordsThenAnAllZeroRecordGiveTwelve) {
    std::string first(512, '0');
    // Each record is 42 characters (6 for the id, 36 for 18 packed bytes) starting at offset 2.
    // That gives 2 + 12 * 42 = 506, with the version in the last six characters.
    for (int r = 0; r < 12; ++r) {
        char id[7];
        std::snprintf(id, sizeof id, "0000%02X", r + 1);
        std::string text = id + std::string(36, '0');
        text[6 + 35] = '1';  // the lowest kHz bit
        first.replace(2 + 42 * r, 42, text);
    }
    first.replace(506, 6, "00AB12");
    std::string second(512, '0');
    // A record whose packed bytes are all zero ends the records. The version's hex letters are
    // stored lower-cased, as "00ab12".
    second.replace(2, 6, "0000FF");  // packed bytes all zero: the end
    ListedMemory m;
    EXPECT_EQ(m.Read(ButterflyFileOf({first, second})), kKindButterfly);
    EXPECT_EQ(m.memory.Records().size(), 12u);
    EXPECT_EQ(m.memory.version, "00ab12");
    EXPECT_EQ(AllFields(m.memory)[0].frequency, "117.025");
}

TEST(FlarmRead, ButterflyFieldsDecodeFromTheirBits) {
    uint8_t packed[18] = {};
    uint32_t p = 0;
    const char* name = "AZ .+-dx";
    // The bit fields are, in order: NAME as nine 5-bit codes from a 32-character alphabet,
    // AIRFIELD as four 5-bit codes, the type as 14 bits, REG as six 6-bit codes, COMPID as three
    // 6-bit codes, then 5 and 6 frequency bits. That is 45 + 20 + 14 + 36 + 18 + 11 = 144 bits, or
    // 18 bytes.
    for (int i = 0; i < 9; ++i) {
        unsigned code = i < 8 ? static_cast<unsigned>(std::strchr("ABCDEFGHIJKLMNOPQRSTUVWXYZ .+-dx", name[i]) -
                                                      "ABCDEFGHIJKLMNOPQRSTUVWXYZ .+-dx")
                              : 26u;
        p = PutBits(p, 5, packed, code);
    }
    for (unsigned code : {3u, 26u, 29u, 0u}) p = PutBits(p, 5, packed, code);  // "D -A"
    p = PutBits(p, 14, packed, 0x14D);
    for (unsigned code : {35u, 36u, 40u, 41u, 52u, 53u}) p = PutBits(p, 6, packed, code);  // "9 dxx?"
    for (unsigned code : {0u, 26u, 63u}) p = PutBits(p, 6, packed, code);                   // "A0?"
    // The frequency bits 5 and 12 read as 122.300. This fits 117 + 5 MHz with 12 steps of 25 kHz,
    // and matches the 117.025 given for 1 in the test above.
    p = PutBits(p, 5, packed, 5);
    PutBits(p, 6, packed, 12);
    std::string block(512, '0');
    block.replace(2, 42, "abcdef" + HexOf(packed, 18));
    FlarmRecord r{};
    ASSERT_TRUE(DecodeButterflyBlock(block.c_str(), 0, r));
    // Code 26 is the blank, so the ninth NAME code leaves only a trailing blank, which normalising
    // cuts.
    NormaliseFlarmRecord(r);
    EXPECT_EQ(FieldsOf(r), (Fields{"ABCDEF", "AZ .+-dx", "D -A", "9 dxx?", "Model 14D", "A0?", "122.300"}));
}

TEST(FlarmRead, ButterflyCutInsideABlockEndsWithAMessage) {
    std::string block(512, '0');
    block.replace(2, 42, "000001" + std::string(35, '0') + "1");
    block.replace(44, 42, "000002" + std::string(35, '0') + "1");
    std::string file = ButterflyFileOf({block});
    // Keep the head and two data lines: the first record whole, the second cut.
    size_t cut = 0;
    // Four line ends keep the two head lines and two data lines. That is 64 hex characters: the
    // first record (characters 2 to 43) is whole, and the second (44 to 85) is cut.
    for (int i = 0; i < 4; ++i) cut = file.find('\n', cut) + 1;
    ListedMemory m;
    m.Read(file.substr(0, cut));
    EXPECT_EQ(m.memory.Records().size(), 1u);
    EXPECT_TRUE(m.Listed("Incomplete record at end of file"));
}

TEST(FlarmRead, FlarmViewRecordsAndACutLastRecord) {
    // Each record is 14 bytes: an id with its NUL, then a NUL-padded COMPID. The third record has
    // only its first 7 bytes.
    std::string file("DD1234\0AB\0\0\0\0\0", 14);
    file += std::string("dd5678\0XYZ\0\0\0\0", 14);
    file += std::string("DD9999\0", 7);
    ListedMemory m;
    // The record already stored keeps its NAME and OGN flag when the file adds a COMPID.
    m.Commit({"DD1234", "Kept"}, true);
    m.memory.ClearCounters();
    EXPECT_EQ(m.Read(file), kKindFlarmView);
    EXPECT_EQ(AllFields(m.memory), (std::vector<Fields>{{"DD1234", "Kept", "", "", "", "AB", ""},
                                                        {"DD5678", "", "", "", "", "XYZ", ""}}));
    EXPECT_EQ(m.memory.Records()[0].ogn, 1);
    EXPECT_EQ(m.memory.Records()[1].ogn, 0);
    EXPECT_TRUE(m.Listed("Incomplete record at end of file"));
}

TEST(FlarmRead, HexFlnVersionLineOfOtherLengthKeepsThePreviousVersion) {
    std::string sample = ReadBytes(SamplePath("data.fln"));
    ListedMemory m;
    m.memory.version = "123456";
    m.Read("06fb0\n" + sample.substr(7));
    // The first record is read at its usual place after a 6-byte line only; here it is shifted
    // by one byte, so what matters is the version.
    EXPECT_EQ(m.memory.version, "123456");
    EXPECT_FALSE(m.Listed("Version 06fb0"));
}

TEST(FlarmRead, HexFlnCutRecordIsIgnoredWithAMessage) {
    std::string sample = ReadBytes(SamplePath("data.fln"));
    ListedMemory m;
    // Cutting 20 characters shortens the third record's line, so only two records are stored.
    m.Read(sample.substr(0, sample.size() - 20));
    EXPECT_EQ(m.memory.Records().size(), 2u);
    EXPECT_TRUE(m.Listed("Incomplete record at end of file"));
}

TEST(FlarmRead, HexDecodingOfEveryCharacterPairMatchesTheDigitTable) {
    // Every pair of characters, then a run that ends off the wide steps' boundary.
    std::string hex;
    for (int hi = 0; hi < 256; ++hi) {
        for (int lo = 0; lo < 256; ++lo) hex += {static_cast<char>(hi), static_cast<char>(lo)};
    }
    // A run starts at pair 0x4130. Counts of 23 and 1 end off the boundary of the wide steps.
    for (size_t count : {hex.size() / 2, size_t{23}, size_t{1}}) {
        std::string out(count, '?');
        bytescan::DecodeHex(hex.data() + 2 * 0x4130, count, out.data());
        for (size_t i = 0; i < count; ++i) {
            ASSERT_EQ(static_cast<uint8_t>(out[i]), bytescan::HexByteValue(hex.data() + 2 * 0x4130 + 2 * i)) << count << " " << i;
        }
        // For the full count, the table is decoded once more from its start, and every pair is
        // compared with HexByteValue.
        if (count == hex.size() / 2) bytescan::DecodeHex(hex.data(), count, out.data());
        for (size_t i = 0; i < count && count == hex.size() / 2; ++i) {
            ASSERT_EQ(static_cast<uint8_t>(out[i]), bytescan::HexByteValue(hex.data() + 2 * i)) << i;
        }
    }
}

TEST(FlarmRead, HexEncodingGivesTwoUpperCaseDigitsPerByte) {
    // Every byte value, in runs that end on and off the wide steps' boundary.
    uint8_t bytes[256];
    for (int b = 0; b < 256; ++b) bytes[b] = static_cast<uint8_t>(b);
    for (size_t count : {size_t{256}, size_t{21}, size_t{1}}) {
        for (size_t from : {size_t{0}, 256 - count}) {
            std::string out(2 * count, '?');
            bytescan::EncodeHexUpper(bytes + from, count, out.data());
            EXPECT_EQ(out, HexOf(bytes + from, count)) << count << " from " << from;
        }
    }
}

TEST(FlarmRead, DbTextAndWinPilotFieldsAreSetAsNormalisingTheirTextsWould) {
    // Texts with controls, DEL, NULs, blanks inside and after, high bytes and lower-case ids, at
    // every length up to a field's.
    const std::string texts[] = {"",       " ",          "a",  "Ab \t c  ", "\x01\x1f\x7f", std::string("x\0yz", 4),
                                 "\xFC\x80 \xFF ", "1234567890abcdefghijklmno", "  lead", "\tT\x0b"};
    std::vector<Fields> fields;
    for (size_t i = 0; i < 60; ++i) {
        auto text = [&](size_t k) { return texts[(i * (k + 3) + k) % 10]; };
        char id[8];
        // Two ids in three are lower-case. Ids are 0xAB0000 + 11 * i, so for i = 5 the id is
        // "ab0037". Its third character becomes 0x01 below, and the listed line shows it
        // upper-cased as "AB\x01037".
        std::snprintf(id, sizeof id, i % 3 ? "%06x" : "%06X", static_cast<unsigned>(0xAB0000 + i * 11));
        std::string idText = id;
        if (i % 13 == 5) idText[2] = '\x01';
        // The first record's COMPID is "AB" so the first DB line has a valid COMPID and the file
        // is detected as DB text.
        fields.push_back({idText, text(0), text(1), text(2), text(3), i == 0 ? "AB" : text(4), text(5)});
    }
    auto padded = [](const std::string& text, size_t width) { return (text + std::string(width, ' ')).substr(0, width); };
    // DB text lines hold no AIRFIELD or FREQUENCY, and REG and TYPE only with a NAME.
    auto dbLine = [&](const Fields& f) {
        // The line is laid out as follows: id at 0 to 5, '|' at 6, COMPID at 7 to 9, REG at 11 to
        // 16, type at 18 to 28, and the name from 29. A line of 30 or more characters therefore
        // has a NAME.
        std::string line = f.id + "|" + padded(f.compId, 3);
        return f.name.empty() ? line : line + " " + padded(f.reg, 6) + " " + padded(f.type, 11) + f.name;
    };
    auto winPilotText = [&](const Fields& f) {
        // The widths 6 + 21 + 21 + 21 + 7 + 3 + 7 = 86 put each field at the reader's offset. The
        // 21st character of a 21-character field falls on the unused byte.
        return padded(f.id, 6) + padded(f.name, 21) + padded(f.airfield, 21) + padded(f.type, 21) +
               padded(f.reg, 7) + padded(f.compId, 3) + padded(f.frequency, 7);
    };
    std::string db, winPilot = "00ab12\n";
    for (const Fields& f : fields) {
        db += dbLine(f) + "\r\n";
        std::string text = winPilotText(f);
        winPilot += HexOf(reinterpret_cast<const uint8_t*>(text.data()), text.size()) + "\n";
    }
    for (bool isDb : {true, false}) {
        // Each file is read after a record left unfinished.
        ListedMemory read;
        SetFlarmField(read.memory.parse.AIRFIELD, "left \x01 over ");
        SetFlarmField(read.memory.parse.FREQUENCY, "1\t ");
        read.Read(isDb ? db : winPilot, "db.txt");
        ListedMemory expected;
        for (const Fields& f : fields) {
            Fields taken;
            if (isDb) {
                std::string l = dbLine(f);
                taken = {l.substr(0, 6), "", "", "", "", l.substr(7, 3), ""};
                if (l.size() >= 30) taken = {l.substr(0, 6), l.substr(29, 23), "", l.substr(11, 7), l.substr(18, 11), l.substr(7, 3), ""};
                // DB lines never set AIRFIELD or FREQUENCY, so what the unfinished parse record
                // held reaches the first record read. WinPilot lines overwrite every field, so
                // nothing carries over.
                if (&f == &fields[0]) taken.airfield = "left \x01 over ", taken.frequency = "1\t ";
            } else {
                std::string t = winPilotText(f);
                taken = {t.substr(0, 6), t.substr(6, 20), t.substr(27, 20), t.substr(69, 7), t.substr(48, 20), t.substr(76, 3), t.substr(79, 7)};
            }
            expected.Commit(taken);
        }
        EXPECT_EQ(AllFields(read.memory), AllFields(expected.memory)) << (isDb ? "DB text" : "WinPilot");
        EXPECT_EQ(read.memory.Counters().read, expected.memory.Counters().read);
        // Only the id damaged with 0x01 is reported as passed over.
        EXPECT_EQ(read.Listed("FlarmID \"AB\x01" "037\" is not 6 hex digits: record passed over"), true);
    }
}

TEST(FlarmRead, ShiftedXmlDecodesEntitiesAndUtf8AndPassesOverOtherElements) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<FLARMNET Version=\"00aaff\">\n"
        "<FLARMDATA FlarmID=\"dd0001\">\n"
        "\t<NAME>A &amp; B &lt;C&gt; &quot;M\xC3\xBCller&quot; &#252;&#xE9;\xE2\x82\xAC\xE4\xB8\x80</NAME>\n"
        "\t<AIRFIELD>Field</AIRFIELD>\n\t<TYPE>ASK-21</TYPE>\n\t<REG>D-1234567</REG>\n"
        "\t<COMPID>ABCD</COMPID>\n\t<FREQUENCY>123.4567</FREQUENCY>\n"
        "\t<UNKNOWN>x</UNKNOWN>\n<OTHER><NAME>NOT</NAME></OTHER>\n"
        "</FLARMDATA>\n</FLARMNET>";
    ListedMemory m;
    EXPECT_EQ(m.Read(Shift(xml, 1)), kKindShiftedXml);
    EXPECT_EQ(m.memory.version, "00aaff");
    // Entities and numeric references are decoded, the euro sign becomes 0x80, and a character
    // outside Windows-1252 becomes '?'. REG, COMPID and FREQUENCY are cut to 7, 3 and 7
    // characters. UNKNOWN and the NAME inside OTHER are ignored.
    EXPECT_EQ(AllFields(m.memory), (std::vector<Fields>{{"DD0001", "A & B <C> \"M\xFCller\" \xFC\xE9\x80?",
                                                         "Field", "D-12345", "ASK-21", "ABC", "123.456"}}));
}

// One FLARMNET content in the layouts and forms XML allows: each reads as the same two records.
TEST(FlarmRead, ShiftedXmlInEveryFormGivesTheSameRecords) {
    const auto flarmnet = [](const std::string& indent, const std::string& end, char quote) {
        const std::string q(1, quote);
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + end + "<FLARMNET Version=" + q + "00aaff" + q + ">" +
               end + "<FLARMDATA FlarmID=" + q + "dd0001" + q + ">" + end + indent + "<NAME>M&#252;ller &amp; Co</NAME>" +
               end + indent + "<AIRFIELD>Field</AIRFIELD>" + end + indent + "<TYPE>ASK-21</TYPE>" + end + indent +
               "<REG>D-1234</REG>" + end + indent + "<COMPID>AB</COMPID>" + end + indent +
               "<FREQUENCY>123.450</FREQUENCY>" + end + "</FLARMDATA>" + end + "<FLARMDATA FlarmID=" + q + "DD0002" + q +
               ">" + end + indent + "<NAME>Two</NAME>" + end + "</FLARMDATA>" + end + "</FLARMNET>";
    };
    const std::string tabs = flarmnet("\t", "\n", '"');
    const std::vector<std::pair<std::string, std::string>> variants = {
        {"as written", tabs},
        {"blank separators", flarmnet("    ", "\n", '"')},
        {"one line", flarmnet("", "", '"')},
        {"CR LF", flarmnet("\t", "\r\n", '"')},
        {"single quotes", flarmnet(" ", "\n", '\'')},
        {"byte-order mark", "\xEF\xBB\xBF" + tabs},
        {"UTF-16", xmltest::Utf16Of(tabs.substr(tabs.find(">\n") + 2), false)},
        {"comments, CDATA and attribute order",
         "<?xml version=\"1.0\"?><!-- <FLARMDATA FlarmID=\"DD0003\"></FLARMDATA> --><FLARMNET x='y' Version='00aaff'>"
         "<FLARMDATA kind=\"glider\" FlarmID=\"dd0001\"><NAME><![CDATA[M]]>\xC3\xBCller <!-- x -->&amp; Co</NAME>"
         "<AIRFIELD>Field</AIRFIELD><TYPE>ASK-21</TYPE><REG>D-1234</REG><COMPID>AB</COMPID><FREQUENCY>123.450"
         "</FREQUENCY></FLARMDATA ><FLARMDATA FlarmID=\"DD0002\"><NAME>Two</NAME></FLARMDATA></FLARMNET>"},
        {"namespace prefix",
         "<f:FLARMNET xmlns:f=\"urn:f\" Version=\"00aaff\"><f:FLARMDATA FlarmID=\"dd0001\"><f:NAME>M\xC3\xBCller &amp; Co"
         "</f:NAME><f:AIRFIELD>Field</f:AIRFIELD><f:TYPE>ASK-21</f:TYPE><f:REG>D-1234</f:REG><f:COMPID>AB</f:COMPID>"
         "<f:FREQUENCY>123.450</f:FREQUENCY></f:FLARMDATA><f:FLARMDATA FlarmID=\"DD0002\"><f:NAME>Two</f:NAME>"
         "</f:FLARMDATA></f:FLARMNET>"},
    };
    const std::vector<Fields> expected = {{"DD0001", "M\xFCller & Co", "Field", "D-1234", "ASK-21", "AB", "123.450"},
                                          {"DD0002", "Two"}};
    for (const auto& [name, text] : variants) {
        ListedMemory m;
        m.memory.listing = true;
        EXPECT_EQ(m.Read(Shift(text, 1)), kKindShiftedXml) << name;
        EXPECT_EQ(m.lines.size() >= 2 ? m.lines[1] : "", "Version 00aaff") << name;
        EXPECT_EQ(m.memory.Counters().read, 2) << name;
        m.memory.listing = false;
        // The file is read again with listing off, so that the records are merged and can be
        // compared.
        m.Read(Shift(text, 1));
        EXPECT_EQ(AllFields(m.memory), expected) << name;
    }
}

TEST(FlarmRead, HostileAndMalformedShiftedXmlReadsNothing) {
    std::vector<xmltest::XmlCase> cases = xmltest::HostileXml("FLARMNET", "FLARMDATA");
    for (const xmltest::XmlCase& c : xmltest::MalformedXml("FLARMNET", "FLARMDATA")) cases.push_back(c);
    cases.push_back({"a record, then cut short", "<FLARMNET><FLARMDATA FlarmID=\"DD0009\"></FLARMDATA><FLARMDATA>"});
    cases.push_back({"another root", "<FLARMDATAS><FLARMDATA FlarmID=\"DD0009\"></FLARMDATA></FLARMDATAS>"});
    for (const xmltest::XmlCase& c : cases) {
        ListedMemory m;
        // A stored record must survive each failed read unchanged, and Read must answer
        // kKindUnknown.
        m.Commit({"DD0001", "Kept"});
        m.memory.ClearCounters();
        const std::string text = "<?xml version=\"1.0\"?>" + c.text;
        EXPECT_EQ(m.Read(Shift(text, 1)), kKindUnknown) << c.name;
        EXPECT_EQ(AllFields(m.memory), (std::vector<Fields>{{"DD0001", "Kept"}})) << c.name;
        ASSERT_GE(m.lines.size(), 2u) << c.name;
        EXPECT_EQ(m.lines[0], "This file is xml+1 fln format") << c.name;
        EXPECT_TRUE(m.lines[1].rfind("Not a readable FLARMNET file (line ", 0) == 0 ||
                    m.lines[1] == "Not a FLARMNET file (its root element is FLARMDATAS); nothing read")
            << c.name << ": " << m.lines[1];
    }
}

TEST(FlarmRead, DbTextLinesByLength) {
    // Lines shorter than 10 characters or without '|' are passed over. The pilot name is cut to 23
    // characters, whose trailing blank is then trimmed away, and a blank COMPID stays empty.
    std::string file =
        "DD0001|AB \r\n"                                          // 10 characters: id and COMPID
        "DD0002|XY  D-1234 ASK-21     Pilot Name\r\n"
        "DD0003|Z\r\n"                                            // too short: passed over
        "DD0004#AB  D-1234 ASK-21     Pilot Name\n"               // no '|'
        "dd0005|    D-5678 Type longerA very long pilot name that goes on\n";
    ListedMemory m;
    // The name OGNdb.txt marks each record with the OGN flag, while db.txt marks none.
    EXPECT_EQ(m.Read(file, "/x/OGNdb.txt"), kKindDbText);
    EXPECT_EQ(AllFields(m.memory), (std::vector<Fields>{{"DD0001", "", "", "", "", "AB", ""},
                                                        {"DD0002", "Pilot Name", "", "D-1234", "ASK-21", "XY", ""},
                                                        {"DD0005", "A very long pilot name", "", "D-5678",
                                                         "Type longer", "", ""}}));
    for (const FlarmRecord& r : m.memory.Records()) EXPECT_EQ(r.ogn, 1);
    ListedMemory plain;
    plain.Read(file, "/x/db.txt");
    for (const FlarmRecord& r : plain.memory.Records()) EXPECT_EQ(r.ogn, 0);
}

TEST(FlarmRead, GlidernetLinesWithTheirQuotes) {
    // Only lines that open with '<letter>','<six characters>',' are read. A value without a
    // closing quote drops its line. Missing later values are left empty, and the type, REG and
    // COMPID are cut to 23, 7 and 3 characters.
    std::string file =
        "#DEVICE_TYPE,DEVICE_ID,AIRCRAFT_MODEL,REGISTRATION,CN,TRACKED,IDENTIFIED\n"
        "'F','DD0001','ASK-21','D-1234','AB','Y','Y'\n"
        "'F','DD0002','','','','Y','Y'\n"
        "'F','DD0003','A model name much longer than the field','D-123456789','ABCD','Y','Y'\n"
        "F,DD0004,ASK-21,D-1234,AB,Y,Y\n"
        "'F','DD0005','no closing quote\n"
        "'F','DD0006','Type only'\n"
        "# a remark\n";
    ListedMemory m;
    EXPECT_EQ(m.Read(file), kKindGlidernet);
    EXPECT_EQ(AllFields(m.memory),
              (std::vector<Fields>{{"DD0001", "", "", "D-1234", "ASK-21", "AB", ""},
                                   {"DD0002", "", "", "", "", "", ""},
                                   {"DD0003", "", "", "D-12345", "A model name much longe", "ABC", ""},
                                   {"DD0006", "", "", "", "Type only", "", ""}}));
}

TEST(FlarmRead, CrLfLineEndsReadAsLf) {
    ListedMemory m;
    m.Read(ReadBytes(SamplePath("data.fln")));
    m.Commit({"ABCDEF", "Pilot", "Field", "HB-1234", "ASK-21", "XY", "122.500"});
    m.memory.version = "006fb0";
    std::string butterfly, winPilot, db;
    WriteButterflyFile(m.memory, butterfly);
    WriteHexFlnFile(m.memory, winPilot);
    WriteDbTextFile(m.memory, "db.txt", db);
    std::string glidernet = "#DEVICE_TYPE,DEVICE_ID,AIRCRAFT_MODEL,REGISTRATION,CN,TRACKED,IDENTIFIED\n"
                                  "'F','DD0001','ASK-21','D-1234','AB','Y','Y'\n'F','DD0002','Ka-8','','',\n";
    auto crLf = [](const std::string& text) {
        std::string out;
        for (char c : text) {
            // Each LF gets a CR in front unless one is already there.
            if (c == '\n' && (out.empty() || out.back() != '\r')) out += '\r';
            out += c;
        }
        return out;
    };
    for (const std::string* file : {&butterfly, &winPilot, &db, &glidernet}) {
        ListedMemory lf, crlf;
        const FlarmFileKind kind = lf.Read(*file);
        EXPECT_NE(kind, kKindUnknown);
        EXPECT_EQ(crlf.Read(crLf(*file)), kind) << file->substr(0, 16);
        EXPECT_EQ(AllFields(crlf.memory), AllFields(lf.memory)) << file->substr(0, 16);
        EXPECT_EQ(crlf.memory.version, lf.memory.version);
        EXPECT_FALSE(AllFields(lf.memory).empty());
    }
}

TEST(FlarmRead, LongLinesAreCutAt255BytesAndTheRestSkipped) {
    // A line is cut at 255 bytes and the rest of it is skipped, so the long name keeps 23 'N's and
    // the next line is still read.
    std::string file = "DD0001|AB  D-1234 ASK-21     " + std::string(400, 'N') + "\nDD0002|CD \n";
    ListedMemory m;
    m.Read(file);
    ASSERT_EQ(m.memory.Records().size(), 2u);
    EXPECT_EQ(AllFields(m.memory)[0].name, std::string(23, 'N'));
    std::string text = std::string(300, 'x') + "\nnext";
    FlarmInput input(text, "f");
    // The first line of 300 'x' gives 255, the next gives "next" with 4, and then there are no
    // more lines.
    EXPECT_EQ(input.ReadUntil('\n'), 255u);
    EXPECT_EQ(input.ReadUntil('\n'), 4u);
    EXPECT_EQ(input.LineView(), "next");
    EXPECT_EQ(input.ReadUntil('\n'), 0u);
    EXPECT_TRUE(input.AtEnd());
}

TEST(FlarmRead, UnknownFileListsOnlyItsDetection) {
    ListedMemory m;
    EXPECT_EQ(m.Read("hello world, not a FLARM file"), kKindUnknown);
    // An unknown file lists only its detection line and reads nothing.
    EXPECT_EQ(m.lines, (std::vector<std::string>{"This file is unknown format"}));
}

TEST(FlarmRead, ReadingOneFileTwiceModifiesEveryRecord) {
    ListedMemory m;
    std::string bytes = ReadBytes(SamplePath("data.fln"));
    m.Read(bytes);
    m.Read(bytes);
    // The counters restart for the second reading, and all three ids are met again.
    EXPECT_EQ(m.memory.Counters().newMerged, 0);
    EXPECT_EQ(m.memory.Counters().modified, 3);
}
