// The pieces under the listings: the image information's size line and image end, names, runway
// lines and damaged SUA pointers.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/CLocale.h"
#include "gen/image/FieldCoding.h"
#include "gen/image/NamesTable.h"
#include "gen/testsupport/ListingExample.h"
#include "gen496/ImageParams496.h"

using namespace listtest;

namespace {

// An image information and reader over hand-made tables (no file behind them).
struct HandMade {
    // Members initialize in declaration order, so `image` and `info` are built before `reader`,
    // which is given both.
    HandMade() : image(ImageParams496), info(ImageParams496), reader(image, info) {}
    Image image;
    ImageInfo info;
    ImageReader reader;
};

// The line gives the end in hex and the difference from the family's limit in hex. For the 496
// family, 0x400000 leaves 0 free. For IIIPilot, 0x160000 leaves 10000 free and 0x180000 is 10000
// over, which puts that limit at 0x170000.
TEST(ListingInfo, SizeLineAgainstTheFamilyLimit) {
    const struct {
        const ImageParams* params;
        uint32_t end;
        const char* line;
    } cases[] = {
        {&ImageParams496, 0x400000, "Image size (hex): 400000 bytes (0 free)"},
        {&ImageParams496, 0x3F0000, "Image size (hex): 3f0000 bytes (10000 free)"},
        {&ImageParams496, 0x410000, "Image size (hex): 410000 bytes (10000 oversize)"},
        {&ImageParamsIIIPilot, 0x160000, "Image size (hex): 160000 bytes (10000 free)"},
        {&ImageParamsIIIPilot, 0x180000, "Image size (hex): 180000 bytes (10000 oversize)"},
    };
    for (const auto& c : cases) {
        ImageInfo info(*c.params);
        info.map.imageEnd = c.end;
        EXPECT_EQ(info.SizeLine(), c.line);
    }
}

TEST(ListingInfo, ImageEndIsTheEndOfTheLastSectionPresent) {
    imgtest::TempDir dir;
    // Variant 0 has neither a TCC nor SUAs, variant 1 adds a TCC, and variant 2 has both. In every
    // case the end LoadImageInfo finds must equal the end the builder returned.
    for (int variant = 0; variant < 3; ++variant) {
        SCOPED_TRACE(variant);
        ExampleBuilder builder = ExampleData();
        builder.withTcc = variant >= 1;
        if (variant < 2) builder.suas.clear();
        Image image(ImageParams496);
        ASSERT_TRUE(image.Create(dir.File("end.img")).ok());
        uint32_t end = 0;
        ASSERT_TRUE(builder.Build(image, &end).ok());
        // The image is closed before it is reopened, so the load reads what the build wrote.
        EXPECT_TRUE(image.Close().ok());
        ASSERT_TRUE(image.Open(dir.File("end.img")).ok());
        ImageInfo info(ImageParams496);
        std::vector<std::string> lines;
        // At debug level 0, loading writes no info lines.
        ASSERT_TRUE(LoadImageInfo(image, 0, &info, [&](const std::string& l) { lines.push_back(l); }).ok());
        EXPECT_EQ(info.map.imageEnd, end);
        EXPECT_NE(end, 0u);
        EXPECT_TRUE(lines.empty());
    }
}

TEST(ListingInfo, SectionMapLinesAtADebugLevel) {
    imgtest::TempDir dir;
    BuildExample(dir.File("map.img"));
    Image image(ImageParams496);
    ASSERT_TRUE(image.Open(dir.File("map.img")).ok());
    ImageInfo info(ImageParams496);
    std::vector<std::string> lines;
    // Debug level 1 writes the section map. After the legend come the count and approach-id lines,
    // then the per-section lines, and the names table line last.
    ASSERT_TRUE(LoadImageInfo(image, 1, &info, [&](const std::string& l) { lines.push_back(l); }).ok());
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "Figures following '=' are hex addresses, and following '/' are decimal counts");
    EXPECT_EQ(lines[1], "CNT:RECS=815/3");
    EXPECT_EQ(lines[2].substr(0, lines[2].find(",")),
              StringFormatC("APID:RECS=%lx/2", static_cast<unsigned long>(info.map.approachIdStart)));
    EXPECT_EQ(lines[3].substr(0, 7), "APT:X1=");
    EXPECT_EQ(lines[7].substr(0, 7), "FSS:ST=");
    EXPECT_EQ(lines[8].substr(0, 7), "TCC:ST=");
    EXPECT_EQ(lines[9].substr(0, 7), "SUA:ST=");
    EXPECT_EQ(lines.back(),
              StringFormatC("TXT:ST=%lx, ND=%lx, NAMES=14", static_cast<unsigned long>(info.map.namesStart),
                            static_cast<unsigned long>(info.map.namesEnd)));
}

TEST(ListingFormat, NamesAndTheirMarkers) {
    HandMade h;
    NamesTableWriter writer;
    // This first writer only provides the bit positions Add returns. A second writer, fed the same
    // names in the same order, builds the bytes: TakeCompleteBytes followed by Finish gives the
    // whole table.
    const uint32_t first = writer.Add("AERO");
    const uint32_t second = writer.Add("A//B");
    writer.TakeCompleteBytes();
    std::vector<uint8_t> all;
    {
        NamesTableWriter again;
        again.Add("AERO");
        again.Add("A//B");
        all = again.TakeCompleteBytes();
        const std::vector<uint8_t> rest = again.Finish();
        all.insert(all.end(), rest.begin(), rest.end());
    }
    h.info.names = all;
    h.info.nameStarts = {first, second};
    EXPECT_EQ(FormatName(h.info, NamePosition::At(first)), "AERO");
    // A run of '/' is listed as one.
    EXPECT_EQ(FormatName(h.info, NamePosition::At(second)), "A/B");
    EXPECT_EQ(FormatName(h.info, NamePosition::Absent()), "<UNSET>");
    // Positions count bits. A position three bits into the first name is not a name start and
    // lists as corrupt, while 8 times the byte count is past the table's last bit and lists as too
    // big.
    EXPECT_EQ(FormatName(h.info, NamePosition::At(first + 3)), "<**name ptr corrupt**>");
    EXPECT_EQ(FormatName(h.info, NamePosition::At(8 * static_cast<uint32_t>(all.size()))), "<**name ptr too big**>");
    std::vector<std::string> lines;
    const InfoLineSink sink = [&](const std::string& l) { lines.push_back(l); };
    // The index is the name's place in nameStarts. An absent pointer gives kNameIndexUnset and
    // writes nothing; only the corrupt pointer writes the single line checked below.
    EXPECT_EQ(NameIndexFromPointer(h.info, NamePosition::At(second), sink), 1);
    EXPECT_EQ(NameIndexFromPointer(h.info, NamePosition::Absent(), sink), kNameIndexUnset);
    EXPECT_EQ(NameIndexFromPointer(h.info, NamePosition::At(first + 3), sink), kNameIndexCorrupt);
    EXPECT_EQ(lines, std::vector<std::string>{"******Corrupt name pointer in image file: name 0(3) not present"});
}

// The texts made when the image is loaded list as the names decoded one by one do: a run of '/'
// as one, a name longer than the decoder's bound cut where the bound stops it, an empty name.
TEST(ListingFormat, NameTextsMadeAtLoadListAsDecodedOneByOne) {
    const std::vector<std::string> texts = {"AERO", "A//B", "///X//Y/", "", std::string(50, 'Z'), "K2 (N)", "E"};
    HandMade h;
    // A 512-byte buffer, zeroed, that EncodeNameText writes into. Each call returns the bit where
    // the next name starts.
    h.info.names.assign(512, 0);
    std::vector<uint32_t> starts;
    uint32_t bit = 0;
    for (const std::string& text : texts) {
        starts.push_back(bit);
        bit = EncodeNameText(text, bit, h.info.names.data());
    }
    // Cuts the buffer to whole bytes, so a table ending at bit 13 keeps (13 + 7) / 8 = 2 bytes.
    h.info.names.resize((bit + 7) / 8);
    // IndexNames must find the same start bits that the encoder returned.
    IndexNames(&h.info);
    ASSERT_EQ(h.info.nameStarts, starts);
    HandMade decoded;
    decoded.info.names = h.info.names;
    decoded.info.nameStarts = starts;
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        // Names made at load and names decoded from hand-given starts must list alike at each
        // bound, and every listed text stays shorter than its bound, even at 3.
        for (size_t limit : {size_t{200}, kListingNameLimit, size_t{3}}) {
            const std::string listed = FormatName(h.info, NamePosition::At(starts[i]), limit);
            EXPECT_EQ(listed, FormatName(decoded.info, NamePosition::At(starts[i]), limit));
            EXPECT_LT(listed.size(), limit);
        }
    }
    // "///X//Y/" lists as "/X/Y/": each run of '/' shrinks to one.
    EXPECT_EQ(FormatName(h.info, NamePosition::At(starts[2]), 200), "/X/Y/");
    // 9 bits a character: 42 of them before the bound.
    EXPECT_EQ(FormatName(h.info, NamePosition::At(starts[4]), 200), std::string(42, 'Z'));
}

TEST(ListingFormat, RunwayColumns) {
    HandMade h;
    AirportTables t;
    // With runwayCount 1, index 0 is the only runway. Index 1 and index 80 both return false.
    t.runwayCount = 1;
    RunwayEntry& r = t.runways[0];
    r.present = true;
    r.length = 50;
    r.designator = 9;
    r.flag = -1;
    ListingLine line;
    ASSERT_TRUE(FormatRunwayFrequencyLine(t, 0, GeoPoint{}, ListingFlags{}, line));
    line.Trim();
    const std::string text = line.Text();
    // Length 50 lists as 5000', and designator 9 lists as 09-27, its reciprocal 18 higher. The '-'
    // between them sits at column 49.
    EXPECT_EQ(text.substr(46), " 09-27   5000' hard   no lts");
    EXPECT_EQ(text[49], '-');
    EXPECT_FALSE(FormatRunwayFrequencyLine(t, 1, GeoPoint{}, ListingFlags{}, line));
    EXPECT_FALSE(FormatRunwayFrequencyLine(t, 80, GeoPoint{}, ListingFlags{}, line));
}

// The coded text of a frequency's extension is bounded by its first byte's top seven bits in
// units of eight bytes: a field whose first byte says 1 holds up to eight bytes of text.
TEST(ListingFormat, FrequencyRestrictionTextBound) {
    const char* text = "NORTH SIDE";
    // The bytes needed for a 7-bit header plus the coded text, rounded up, plus one. The ASSERTs
    // keep that count within the eight bytes a header of 1 allows.
    const uint32_t bytes = (7 + NameCodeBits(text)) / 8 + 1;
    ASSERT_GT(bytes, 2u);
    ASSERT_LE(bytes, 8u);
    std::vector<uint8_t> field(bytes, 0);
    EncodeNameText(text, 7, field.data());
    // The top seven bits become 1, meaning eight bytes. The low bit, which the encoder may have
    // set, is kept.
    field[0] = static_cast<uint8_t>(1 << 1 | (field[0] & 1));
    AirportTables t;
    FrequencyEntry& f = t.frequencies[0];
    f.present = true;
    f.type = 9;
    // The code is the frequency in hundredths of a megahertz less 10800, so 11920 − 10800 = 1120
    // lists as 119.20.
    f.code = 11920 - 10800;
    f.extension = {0, 0x91, 161, 84};  // sector 161-340: the second bearing + 256
    f.extension.insert(f.extension.end(), field.begin(), field.end());
    // The first extension byte holds the count of the bytes after it.
    f.extension[0] = static_cast<uint8_t>(f.extension.size() - 1);
    ListingLine line;
    ASSERT_TRUE(FormatRunwayFrequencyLine(t, 0, GeoPoint{}, ListingFlags{}, line));
    line.Trim();
    EXPECT_EQ(std::string(line.Text()).substr(11), "App     119.20  161-340 NORTH SIDE");
}

// The parts a runway-and-frequency line gives in the same pass are the lines formatted with only
// that part shown, whatever the flags show of the line itself; a restriction that runs into the
// runway's columns included.
TEST(ListingFormat, PartsOfALineAreTheLineWithOnePartShown) {
    const auto restriction = [](const char* text) {
        // Pads the field to a multiple of eight bytes. For example, 7 + 293 = 300 bits gives 37
        // bytes, and (37 + 8) / 8 * 8 = 40. The header's top seven bits then hold 40 / 8 = 5.
        std::vector<uint8_t> field(((7 + NameCodeBits(text)) / 8 + 8) / 8 * 8, 0);
        EncodeNameText(text, 7, field.data());
        field[0] = static_cast<uint8_t>(field.size() / 8 << 1 | (field[0] & 1));
        std::vector<uint8_t> ext = {0, 0x95, 161, 84, 0xB8, 0x13 + 12};  // sector, below a height
        ext.insert(ext.end(), field.begin(), field.end());
        ext[0] = static_cast<uint8_t>(ext.size() - 1);
        return ext;
    };
    FrequencyEntry plain;
    plain.present = true;
    plain.type = 4 | 0x40;
    // 11870 − 10800 = 1070, which lists as 118.70.
    plain.code = 11870 - 10800;
    FrequencyEntry restricted = plain;
    restricted.extension = restriction("NORTH SIDE OF THE FIELD AND THE HILLS BEYOND IT");
    RunwayEntry runway;
    runway.present = true;
    runway.length = 50;
    runway.width = 20;
    runway.designator = 13 | 2 << 5;
    runway.flag = 0;
    RunwayEntry thresholds = runway;
    thresholds.designator = 0x80 | 9 | 27 << 8;
    thresholds.flag = 0x12;
    thresholds.pictureStart = 0x1234;
    thresholds.picture = 0xC0000123;
    RunwayEntry unnamed = runway;
    unnamed.designator = 0;
    const struct {
        FrequencyEntry frequency;
        RunwayEntry runway;
    } lines[] = {
        {plain, runway}, {restricted, runway}, {restricted, thresholds}, {plain, unnamed},
        {plain, RunwayEntry{}}, {FrequencyEntry{}, thresholds},
    };
    ListingFlags dump;
    dump.dump = true;
    ListingFlags frequencyShown;
    frequencyShown.runwayPart = false;
    ListingFlags runwayShown = dump;
    runwayShown.frequencyPart = false;
    const GeoPoint airport{47 << 16, -122 << 16};
    // Trim returns the length of the text in use, so the string is built from exactly that many
    // characters.
    const auto text = [](ListingLine& line) { return std::string(line.Text(), static_cast<size_t>(line.Trim())); };
    for (const auto& l : lines) {
        AirportTables t;
        t.frequencies[0] = l.frequency;
        t.runways[0] = l.runway;
        t.runwayCount = 1;
        for (const ListingFlags& flags : {ListingFlags{}, dump, frequencyShown, runwayShown}) {
            ListingLine line;
            ListingLine frequency;
            ListingLine runway;
            // Asking for the parts must not change the whole line. Each part must equal the line
            // formatted with only that part shown, whatever the flags say.
            ASSERT_TRUE(FormatRunwayFrequencyLine(t, 0, airport, flags, line, &frequency, &runway));
            ListingLine expected;
            ASSERT_TRUE(FormatRunwayFrequencyLine(t, 0, airport, flags, expected));
            const std::string whole = text(line);
            EXPECT_EQ(whole, text(expected));
            ListingFlags one = flags;
            one.frequencyPart = true;
            one.runwayPart = false;
            ASSERT_TRUE(FormatRunwayFrequencyLine(t, 0, airport, one, expected));
            EXPECT_EQ(text(frequency), text(expected)) << whole;
            one.frequencyPart = false;
            one.runwayPart = true;
            ASSERT_TRUE(FormatRunwayFrequencyLine(t, 0, airport, one, expected));
            EXPECT_EQ(text(runway), text(expected)) << whole;
        }
    }
    // The restriction runs past the runway's column: the line holds pieces of both.
    AirportTables t;
    t.frequencies[0] = restricted;
    t.runways[0] = runway;
    ListingLine line;
    ListingLine frequency;
    ListingLine runwayAlone;
    ASSERT_TRUE(FormatRunwayFrequencyLine(t, 0, airport, ListingFlags{}, line, &frequency, &runwayAlone));
    // The long restriction runs past column 60, into the runway's columns, so the whole line
    // equals neither part alone.
    EXPECT_GT(frequency.Trim(), 60);
    const std::string whole = text(line);
    EXPECT_NE(whole, text(frequency));
    EXPECT_NE(whole, text(runwayAlone));
    // No such line: the parts are cleared too.
    frequency.Append(0, "x");
    EXPECT_FALSE(FormatRunwayFrequencyLine(t, 1, airport, ListingFlags{}, line, &frequency, &runwayAlone));
    EXPECT_EQ(frequency.Trim(), 0);
}

// Every airport line of the example, as the dumps list it: the parts given in the same pass are
// the line listed again with only that part shown; record lines give none.
TEST(ListingFormat, AirportLinesGiveTheirPartsInTheSamePass) {
    imgtest::TempDir dir;
    const std::string path = dir.File("parts.img");
    BuildExample(path);
    ListingSource source;
    source.Open(path);
    for (const bool decimal : {false, true}) {
        ListingRequest request;
        request.kind = kListApts;
        request.dump = true;
        request.decimal = decimal;
        // Each pass starts from the first item. NextListingItem returns a negative handle once the
        // section ends.
        source.context.ResetListingPosition();
        int given = 0;
        DetailLineParts parts;
        for (int32_t h; (h = NextListingItem(source.context, request)) >= 0;) {
            std::string text;
            // Listing with `parts` must give the same text as listing without them.
            ListSection(source.context, request, h, text, &parts);
            std::string alone;
            ListSection(source.context, request, h, alone);
            EXPECT_EQ(alone, text);
            // Only handles with a nonzero low byte are detail lines that give parts; the record
            // lines, whose low byte is zero, give none.
            EXPECT_EQ(parts.given, (h & 0xFF) != 0) << text;
            if (!parts.given) continue;
            ++given;
            source.context.listingDetailPart = ListedDetailPart::Frequency;
            ListSection(source.context, request, h, alone);
            EXPECT_EQ(parts.frequency, alone) << text;
            source.context.listingDetailPart = ListedDetailPart::Runway;
            ListSection(source.context, request, h, alone);
            EXPECT_EQ(parts.runway, alone) << text;
            // Resetting to Both is needed, or the items that follow would list only the runway
            // part.
            source.context.listingDetailPart = ListedDetailPart::Both;
        }
        // Each pass must find more than five airport detail lines.
        EXPECT_GT(given, 5);
    }
}

TEST(ListingSua, PointersOutsideTheVertexDataListAsCorrupt) {
    imgtest::TempDir dir;
    const std::string path = dir.File("sua.img");
    BuildExample(path);
    std::vector<uint8_t> bytes = imgtest::ReadAll(path);
    // The first area's vertex pointer moved in front of the vertex data.
    ListingSource probe;
    probe.Open(path);
    // `area` is the file offset of the first area record, read from the section map of the
    // undamaged image.
    const uint32_t area = probe.context.image ? ListingReader(probe.context)->Info().map.sua.aStart : 0;
    ASSERT_NE(area, 0u);
    // Zeroes bytes 14 to 16 of that record, keeping only the top bit of byte 16, which moves the
    // vertex pointer in front of the vertex data.
    bytes[area + 14] = 0;
    bytes[area + 15] = 0;
    bytes[area + 16] &= 0x80;
    imgtest::WriteAll(path, bytes);
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.File(""));
    ListingSource source;
    source.Open(path);
    const std::vector<std::string> lines = source.List(kListSuas);
    std::filesystem::current_path(old);
    ASSERT_GE(lines.size(), 2u);
    // The damaged area lists a corrupt-pointers line, and the listing then goes on to the next
    // area.
    EXPECT_EQ(lines[1], " ********* corrupt pointers ***********");
    EXPECT_EQ(lines[2].substr(0, 6), "SUA(a)");
}

}  // namespace

namespace {

TEST(ListingFamilies, PointSectionsOfEveryFamily) {
    imgtest::TempDir dir;
    imgtest::TestDatabase db;
    db.countries = {{"K", "USA"}};
    db.names = {"BOSTON", "LOGAN INTL"};
    // One airport and one VOR, built in turn for each of the three families and read back with the
    // same params.
    db.points[kSectionApt] = {{"KBOS", Deg(42.5), Deg(-71.0), 0, 1, 0, 0}};
    db.points[kSectionVor] = {{"BOS", Deg(42.25), Deg(-70.75), 0, 0, -1, 11270}};
    for (const ImageParams* params : {&ImageParams496, &ImageParamsIIIPilot, &ImageParams195}) {
        SCOPED_TRACE(params->partNumber);
        const std::string path = dir.File("family.img");
        {
            Image image(*params);
            ASSERT_TRUE(image.Create(path).ok());
            imgtest::BuiltImage built;
            ASSERT_TRUE(imgtest::BuildTestImage(image, db, "FAMILY", &built).ok());
        }
        ListingSource source(*params);
        source.Open(path);
        const std::vector<std::string> apts = source.List(kListApts);
        ASSERT_EQ(apts.size(), 2u);
        EXPECT_EQ(apts[0].substr(0, 12), "APT  KBOS  N");
        EXPECT_EQ(apts[0].substr(35), "    0'     BOSTON (LOGAN INTL) USA-K");
        // The airport has no runway entry, so its runway comes from the summary with no designator
        // and a length of 0.
        EXPECT_EQ(apts[1], std::string(47, ' ') + "..-..      0' hard   no lts");
        const std::vector<std::string> vors = source.List(kListVors);
        ASSERT_EQ(vors.size(), 1u);
        // VOR code 11270 lists as 112.70.
        EXPECT_EQ(vors[0].substr(35), "112.70    VOR    Low  BOSTON USA-K");
        // The title ends with the family's part number written as four digits padded with zeros.
        EXPECT_EQ(source.List(kListTitle)[0],
                  "   FAMILY" + std::string(12, ' ') + "006-D" + StringFormatC("%04d", params->partNumber) + "-XX");
    }
}

}  // namespace
