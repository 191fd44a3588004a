// The readers and filters of the 696 listing: idents through the X1 table, name pointers that
// miss the names table, country numbers past the table, and the rectangle and airspace filters.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/Bits.h"
#include "common/CoordinateFormat.h"
#include "gen/api/Model.h"
#include "gen/api/RecordCoding.h"
#include "gen/testsupport/ResultTestSupport.h"
#include "gen696/ImageFile696.h"
#include "gen696/Listing696.h"
#include "gen696/tests/TestImage696.h"
#include "platform/testsupport/ScratchDir.h"

namespace {

namespace fs = std::filesystem;

// One degree is 2^32/360 units, so the whole circle spans the 32-bit range; Deg(45) is about
// 536870912 and negative degrees give negative units.
constexpr double kUnits = 4294967296.0 / 360.0;
int32_t Deg(double d) { return static_cast<int32_t>(d * kUnits); }

// A name pointer holds the byte offset in its low 21 bits and 7 minus the bit within that byte
// above them; bit 10, for example, gives offset 1 and bit field 5, 1 | 5 << 21.
uint32_t PointerOf(uint32_t bit) { return bit / 8 | (7 - bit % 8) << 21; }

// An INT record of 19 bytes with its ident's second character on, its names and its country.
std::vector<uint8_t> IntRecord(const char* ident, uint32_t name, uint32_t parent, uint32_t country) {
    // Only the low 4 bits of the second character and characters 2 to 4, at 6 bits each, go into
    // the record, 22 bits in all; the first character is left to the X1 entry that SetUp points at
    // the record.
    std::vector<uint8_t> r(19, 0);
    uint8_t stream[3] = {};
    auto code = [](char c) -> uint32_t {
        if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c - 'A' + 1);
        if (c >= '0' && c <= '9') return static_cast<uint32_t>(c - '0' + 32);
        return 0;
    };
    // Letters code as 1 to 26, digits as 32 to 41, a blank as 0; the mask keeps "B" (2) and "D"
    // (4) whole.
    uint32_t p = PutBits(0, 4, stream, code(ident[1]) & 15);
    for (int i = 2; i < 5; ++i) p = PutBits(p, 6, stream, code(ident[i]));
    // The three stream bytes go into bytes 8 to 10 in reverse order, the stream's first byte last.
    r[10] = stream[0];
    r[9] = stream[1];
    r[8] = stream[2];
    // The country's low 7 bits sit above bit 0 of byte 6 and the rest in byte 7, so country 3
    // gives 6 and 0.
    r[6] = static_cast<uint8_t>((country & 0x7F) << 1);
    r[7] = static_cast<uint8_t>(country >> 7);
    // Bytes 13 to 15 and 16 to 18 hold the two 24-bit name pointers, least byte first.
    for (int i = 0; i < 3; ++i) {
        r[13 + i] = static_cast<uint8_t>(name >> (8 * i));
        r[16 + i] = static_cast<uint8_t>(parent >> (8 * i));
    }
    return r;
}

class ListedImage : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.File("a.img");
        // Names: " " at bit 0, "BRAVO" after it.
        names.assign(16, 0);
        // EncodeNameText returns the bit after the text it codes, so `second` is where "BRAVO"
        // begins and `end` is the table's length in bits, rounded up to whole bytes.
        second = EncodeNameText(" ", 0, names.data());
        const uint32_t end = EncodeNameText("BRAVO", second, names.data());
        names.resize((end + 7) / 8);
        PackCountryRecord(country, "US", 2, "UNITED STATES", 13);
        // X1: "AB..." from record 0, "C..." (slot 2, group 0) from record 1.
        x1.assign(164 * 3, 0xFF);
        // Every X1 entry of all ones is empty; entry 0 starts at record 0 and entry 8 at record 1,
        // so record 0 reads as "AB..." and record 1 as "C...".
        x1[0] = x1[1] = x1[2] = 0;
        x1[3 * 8] = 1;
        x1[3 * 8 + 1] = x1[3 * 8 + 2] = 0;
        const auto a = IntRecord("AB12Z", PointerOf(second), PointerOf(0), 0);
        // Record c carries every fault the listing marks: a name pointer one bit inside "BRAVO",
        // where no name begins, a parent pointer a byte past the names table, and country 3 in a
        // table of one record.
        const auto c = IntRecord("CD   ", PointerOf(second + 1), PointerOf(names.size() * 8 + 8), 3);
        recs = a;
        recs.insert(recs.end(), c.begin(), c.end());
    }
    void Build() {
        // Each section is its number, its bytes, the record count and the record size the
        // directory gives; the names section counts its two names with a size of 1.
        std::vector<TestSection696> sections = {{2, std::vector<uint8_t>(country, country + 9), 1, 9},
                                                {3, names, 2, 1},
                                                {12, x1, 164, 3},
                                                {15, recs, static_cast<uint32_t>(recs.size() / 19), 19}};
        // Airways and their points go in only when a test has filled them.
        if (!airways.empty()) sections.push_back({45, airways, static_cast<uint32_t>(airways.size() / 8), 8});
        if (!points.empty()) sections.push_back({46, points, static_cast<uint32_t>(points.size() / 6), 6});
        sections.insert(sections.end(), more.begin(), more.end());
        ASSERT_NO_FATAL_FAILURE(WriteTestImage696(path, sections));
    }

    suitetest::ScratchDir dir{"listed696"};
    std::string path;
    std::vector<uint8_t> names;
    uint32_t second = 0;
    uint8_t country[9] = {};
    std::vector<uint8_t> x1;
    std::vector<uint8_t> recs;
    std::vector<uint8_t> airways;
    std::vector<uint8_t> points;
    std::vector<TestSection696> more;   // further sections, in file order
};

TEST_F(ListedImage, IdentsNamesAndCountriesAndTheirMarkers) {
    Build();
    const int fd = ::open(path.c_str(), O_RDONLY);
    ListedImage696 image;
    ASSERT_TRUE(Succeeded(image.Load(fd, path)));
    ::close(fd);
    ASSERT_EQ(image.PointCount(kInt696), 2u);
    // The name starts are the bit offsets of " " and "BRAVO", in table order.
    EXPECT_EQ(image.NameStarts(), (std::vector<uint32_t>{0, second}));
    const uint8_t* a = image.Point(kInt696, 0);
    const uint8_t* c = image.Point(kInt696, 1);
    EXPECT_EQ(image.Ident(kInt696, 0, a), "AB12Z");
    // The blanks of "CD   " code as 0 and are left off the ident.
    EXPECT_EQ(image.Ident(kInt696, 1, c), "CD");
    EXPECT_EQ(SecondName696(image, kInt696, a), "BRAVO");
    EXPECT_TRUE(image.IsBlankName(U24At(a + 16)));
    EXPECT_EQ(SecondName696(image, kInt696, c), kNamePtrCorrupt696);
    EXPECT_EQ(FirstName696(image, kInt696, c), kNamePtrTooBig696);
    EXPECT_EQ(image.CountryText(RecordCountry696(a)), "UNITED STA-US");
    EXPECT_EQ(image.CountryText(RecordCountry696(c)), kCountryTooBig696);
    // A record number at the count is past the section and gives no record.
    EXPECT_EQ(image.Point(kInt696, 2), nullptr);

    ListingFlags flags;
    std::string line;
    FormatPointLine696(image, flags, kInt696, 0, a, line);
    char origin[kPositionPairTextSize];
    FormatPositionPair(origin, 0, 0, false);
    EXPECT_EQ(line, std::string("INT  AB12Z ") + origin + " BRAVO UNITED STA-US");
    flags.recordNumbers = true;
    // With record numbers on, the number takes the place of the type and each fault shows as its
    // marker text.
    FormatPointLine696(image, flags, kInt696, 1, c, line);
    EXPECT_EQ(line, std::string("   1 CD    ") + origin + " <**name ptr corrupt**> (<**name ptr too big**>) country# too big");
}

TEST_F(ListedImage, ImagesThatFailTheDirectoryChecksAreRefused) {
    Build();
    // Taking 10 bytes off the end leaves the directory's last section and the 4-byte seal running
    // past the file, which Load reports as a data error.
    fs::resize_file(path, fs::file_size(path) - 10);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ListedImage696 image;
    const GenResult loaded = image.Load(fd, path);
    ::close(fd);
    EXPECT_EQ(loaded.code, GenCode::DataError);
    EXPECT_NE(loaded.text.find("is not a usable 696 image"), std::string::npos) << loaded.text;
}

// NDB records (section 19, 20 bytes by the layout) as the last section of a sealed image: the
// directory's count and record size pass the file's checks, but a record read by the layout
// that would run past the file (into the seal or beyond) refuses the image before any is read.
TEST_F(ListedImage, PointRecordsThatRunPastTheFileAreRefused) {
    struct Case {
        const char* name;
        size_t bytes;
        uint32_t count;
        uint8_t size;
        bool refused;
    };
    // The NDB layout reads 20 bytes per record whatever size the directory gives: 36 bytes hold
    // only one whole record, so the second would read the 4 seal bytes, and one-byte or cut
    // records leave the last read past the file.
    const Case cases[] = {
        {"two whole records", 40, 2, 20, false},
        {"records of one byte each", 20, 20, 1, true},
        {"the last record over the seal", 36, 2, 20, true},
        {"records of 8 bytes, the last cut", 24, 3, 8, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The NDB section is put after every other section, so a read past it can reach only the
        // seal.
        more = {{19, std::vector<uint8_t>(c.bytes, 0x11), c.count, c.size}};
        ASSERT_NO_FATAL_FAILURE(Build());
        const int fd = ::open(path.c_str(), O_RDONLY);
        ListedImage696 image;
        const GenResult loaded = image.Load(fd, path);
        ::close(fd);
        if (!c.refused) {
            EXPECT_TRUE(Succeeded(loaded)) << loaded.text;
            EXPECT_EQ(image.PointCount(kNdb696), c.count);
            continue;
        }
        EXPECT_EQ(loaded.code, GenCode::DataError);
        EXPECT_NE(loaded.text.find("is not a usable 696 image: its NDB records (section 19) run past the end of the file"),
                  std::string::npos)
            << loaded.text;
    }
}

TEST_F(ListedImage, AirwayPointsAsTheirRecordsLinesAndLevels) {
    // Airway "V4" (High) from point 0: its head, INT 0, a level item FL180 to FL240, INT 1.
    airways = {8, 0, 0, 0, 0, 0, 0, 0};
    uint8_t name[4] = {};
    uint32_t at = 0;
    // Each character is coded as its value less 32, so a blank is 0; five characters take 30 bits
    // of the four bytes.
    for (char c : std::string("V4   ")) at = PutBits(at, 6, name, static_cast<uint32_t>(c - 32));
    // The name's bytes go into bytes 1 to 4, its first byte last.
    for (int i = 0; i < 4; ++i) airways[static_cast<size_t>(4 - i)] = name[i];
    // Flight levels are written as 1024 plus the level; FL180 is shifted up 4 bits with the low
    // bits 1 and 8 set, and FL240 stands in the first two bytes of the next 6-byte item.
    const uint32_t level = (1024 + 180) * 16 + 1 + 8;
    points = {12, 0, 0, 0, 0, 0, 64 | 8, 0, 0, 0, 0, 0, static_cast<uint8_t>(level), static_cast<uint8_t>(level >> 8), 0, 0,
              static_cast<uint8_t>(1024 + 240), static_cast<uint8_t>((1024 + 240) >> 8), 64, 1, 0, 0, 0, 0};
    Build();
    ListingState696 state;
    state.image = std::make_unique<ListedImage696>();
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_TRUE(Succeeded(state.image->Load(fd, path)));
    ::close(fd);
    ASSERT_EQ(AirwayCount696(*state.image), 1u);
    ASSERT_EQ(AirwayLineCount696(state, 0), 4u);
    ListingFlags flags;
    std::vector<std::string> lines(4);
    for (uint32_t i = 0; i < 4; ++i) FormatAirwayLine696(state, flags, 0, i, lines[i]);
    EXPECT_EQ(lines[0], "AWY  V4 (High)");
    EXPECT_EQ(lines[1].substr(0, 16), "[00] INT  AB12Z ");
    EXPECT_EQ(lines[2], "          FL180 to FL240");
    EXPECT_EQ(lines[3].substr(0, 12), "[00] INT  CD");
    // An ident filter must begin the airway's name.
    state.airwayOf = -1;
    state.filter.ident = "V";
    EXPECT_EQ(AirwayLineCount696(state, 0), 4u);
    state.filter.ident = "J";
    EXPECT_EQ(AirwayLineCount696(state, 0), 0u);
}

TEST(Rectangle696, CornersBoxesAndTheDateLine) {
    // A rectangle is south, west, north, east; a zero pair leaves that corner unset, so neOnly
    // passes anything south-west of its north-east corner and swOnly anything north-east of its
    // south-west one.
    GeoRect both{Deg(40), Deg(-80), Deg(45), Deg(-70)};
    GeoRect neOnly{0, 0, Deg(45), Deg(-70)};
    GeoRect swOnly{Deg(40), Deg(-80), 0, 0};
    // West 170 and east -170 make a rectangle across the date line, taking longitudes from 170 to
    // 180 and from -180 to -170.
    GeoRect dateLine{Deg(-20), Deg(170), Deg(-10), Deg(-170)};
    const struct {
        const GeoRect* rect;
        Box696 box;
        bool passes;
    } cases[] = {
        {&both, Box696::Point(Deg(40), Deg(-80)), true},     // on the SW corner
        {&both, Box696::Point(Deg(45), Deg(-70)), true},     // on the NE corner
        {&both, Box696::Point(Deg(39.99), Deg(-75)), false},
        {&both, Box696::Point(Deg(42), Deg(-69.99)), false},
        {&both, {Deg(41), Deg(-85), Deg(42), Deg(-79)}, true},   // straddles the west edge
        {&both, {Deg(41), Deg(-85), Deg(42), Deg(-81)}, false},
        {&neOnly, Box696::Point(Deg(-60), Deg(-170)), true},     // anywhere south-west of it
        {&neOnly, Box696::Point(Deg(46), Deg(-170)), false},
        {&swOnly, Box696::Point(Deg(80), Deg(100)), true},
        {&dateLine, Box696::Point(Deg(-15), Deg(179.5)), true},
        {&dateLine, Box696::Point(Deg(-15), Deg(-175)), true},
        {&dateLine, Box696::Point(Deg(-15), Deg(160)), false},
    };
    // A box passes when it meets the rectangle, corners included, so a box reaching over the west
    // edge passes and one wholly west of it does not.
    for (const auto& c : cases) {
        EXPECT_EQ(RectanglePasses696(*c.rect, c.box), c.passes) << c.box.south << " " << c.box.west;
    }
}

TEST(AirspaceFilter696, KindGroupNameAndInversion) {
    ListingFilter696 moa;
    // The kind filter takes 64 plus the kind; only kind 3 with the last argument false passes.
    moa.suaKind = 64 + 3;
    const Box696 box = Box696::Point(0, 0);
    EXPECT_TRUE(moa.AirspacePasses(box, "X", "", 3, false));
    EXPECT_FALSE(moa.AirspacePasses(box, "X", "", 3, true));   // TRSA of the first group
    EXPECT_FALSE(moa.AirspacePasses(box, "X", "", 5, false));
    moa.invert = true;
    // Listed turns the filter's answer round when invert is set, so kind 3 is left out and kind 4
    // listed.
    EXPECT_FALSE(moa.Listed(moa.AirspacePasses(box, "X", "", 3, false)));
    EXPECT_TRUE(moa.Listed(moa.AirspacePasses(box, "X", "", 4, false)));
    ListingFilter696 named;
    named.name = "LAKE";
    // The name filter passes when either name holds the text anywhere, "SILVER LAKE MOA" included.
    EXPECT_TRUE(named.AirspacePasses(box, "SILVER LAKE MOA", "", 0, true));
    EXPECT_TRUE(named.AirspacePasses(box, "", "LAKE CTR", 0, true));
    EXPECT_FALSE(named.AirspacePasses(box, "SILVER", "CTR", 0, true));
}

TEST(PointFilter696, CountryIdentNamesAndRectangle) {
    GenSettings settings;
    settings.icaoFilter = "KS";
    settings.nameFilter = "SEA";
    // The filter is built for country 4: the ident must begin "KS", and either name must hold
    // "SEA".
    const ListingFilter696 f = ListingFilter696::From(settings, 4, false, 0);
    const Box696 here = Box696::Point(Deg(47), Deg(-122));
    EXPECT_TRUE(f.PointPasses(4, "KSEA", "SEATTLE", "", here));
    EXPECT_TRUE(f.PointPasses(4, "KSFF", "", "SEASIDE", here));
    EXPECT_FALSE(f.PointPasses(5, "KSEA", "SEATTLE", "", here));
    EXPECT_FALSE(f.PointPasses(4, "KBFI", "SEATTLE", "", here));
    EXPECT_FALSE(f.PointPasses(4, "KSEA", "TACOMA", "BOEING", here));
    // A country not in the image leaves no point that passes.
    const ListingFilter696 missing = ListingFilter696::From(GenSettings(), kCountryNotInImage696, false, 0);
    EXPECT_FALSE(missing.PointPasses(0, "A", "", "", here));
    // With the third argument true, an ident filter in hexadecimal becomes a starting record
    // number.
    settings.icaoFilter = "0x1F";
    const ListingFilter696 start = ListingFilter696::From(settings, -1, true, 0);
    EXPECT_TRUE(start.hasStart);
    EXPECT_EQ(start.start, 0x1Fu);
}

}  // namespace

// FSS and TCC sections and airways of random bytes, with record counts that may overstate what
// the sections hold: every kind lists, with record numbers and the extra level, within the image
// (the sanitizer build sees any read outside it) and to an end.
TEST_F(ListedImage, RandomFssTccAndAirwaySectionsListWithinTheImage) {
    // The fixed seed repeats the same 150 rounds on every run.
    std::mt19937 rng(696);
    auto bytes = [&](size_t most) {
        std::vector<uint8_t> v(rng() % (most + 1));
        for (uint8_t& b : v) b = static_cast<uint8_t>(rng());
        return v;
    };
    for (int round = 0; round < 150; ++round) {
        airways = bytes(24);
        // Airway and airway point sections are cut to whole records of 8 and 6 bytes; the other
        // sections keep their random lengths.
        airways.resize(airways.size() / 8 * 8);
        points = bytes(60);
        points.resize(points.size() / 6 * 6);
        more.clear();
        // Sections in the order the section file keeps them: 30, 29, 36, 35, 34, 33.
        more.push_back({30, bytes(20), 0, 1});
        more.push_back({29, bytes(40), static_cast<uint32_t>(rng() % 6), 9});
        more.push_back({36, bytes(30), 0, 1});
        more.push_back({35, bytes(40), static_cast<uint32_t>(rng() % 8), 6});
        more.push_back({34, bytes(60), 0, 1});
        more.push_back({33, bytes(60), static_cast<uint32_t>(rng() % 5), 19});
        // The 200 zero bytes after the random sections give overstated counts something within the
        // file to read.
        more.push_back({66, std::vector<uint8_t>(200, 0), 200, 1});   // room for overstated counts
        Build();
        GenSettings settings;
        settings.recordNumbers = static_cast<int>(round % 2);
        settings.extraDebugLevel = round % 3;
        // Every kind of listing is opened, run and closed on the same image, in turn.
        for (int kind = kListTitle; kind <= kListAirways696; ++kind) {
            OperationContext context;
            context.settings = &settings;
            context.kind = kind;
            context.imageFd = ::open(path.c_str(), O_RDONLY);
            context.imageName = path;
            ListingState696 state;
            OpenImageSource696(context, state);
            ASSERT_TRUE(state.Loaded()) << round;
            std::string line;
            int lines = 0;
            // The cap of 100000 lines stops a listing that never ends; the check after the loop
            // fails the round if it was reached.
            for (int32_t code; (code = NextListedRecord696(context, state)) >= 0 && lines < 100000; ++lines) {
                ListSection696(context, state, code, line);
                // No line of any listing may be longer than 159 characters.
                ASSERT_LE(line.size(), 159u);
            }
            EXPECT_LT(lines, 100000) << "kind " << kind << " round " << round;
            CloseImage696(state);
            ::close(context.imageFd);
        }
    }
}
