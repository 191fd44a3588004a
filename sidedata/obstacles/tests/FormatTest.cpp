/*
 * Unit tests for the text helpers: positions in degree-and-minute notation, feet and metre
 * conversion, idents built from words, unique idents and numbered names within one listing, and
 * the switch parser. Most tests are tables of cases run under SCOPED_TRACE, so a failing case
 * names itself. Two tests are randomised with fixed seeds (7 and 63), so their failures repeat.
 * The ident tests rely on one IdentList issuing each text at most once, with the first request of
 * a base keeping its own text when it is still free.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "sidedata/obstacles/IdentList.h"
#include "sidedata/obstacles/Position.h"
#include "sidedata/obstacles/TrevossaOptions.h"
#include "sidedata/testsupport/UnitFileWriter.h"

namespace obstacles {
namespace {

// Formats one coordinate through AppendPosition into a fresh string. end picks the character
// written after it, a blank by default or a bar.
std::string Pos(int32_t v, bool lon, PositionEnd end = PositionEnd::Blank) {
    std::string s;
    AppendPosition(s, v, lon, end);
    return s;
}

TEST(Position, TextsOfTheNotation) {
    using unitfile::Circle;
    // value is the stored 32-bit coordinate, lon selects three degree digits and E/W letters, and
    // text is the exact expected output.
    struct Case {
        int32_t value;
        bool lon;
        PositionEnd end;
        const char* text;
    } cases[] = {
        {Circle(51.5), false, PositionEnd::Blank, "N51\xB0" "30.00000 "},
        {Circle(-33.75), false, PositionEnd::Bar, "S33\xB0" "45.00000|"},
        {Circle(-0.25), true, PositionEnd::Bar, "W000\xB0" "15.00000|"},
        {Circle(151.5), true, PositionEnd::Blank, "E151\xB0" "30.00000 "},
        {static_cast<int32_t>(0x80000000), true, PositionEnd::Blank, "W180\xB0" "00.00000 "},
        {Circle(0.0002), false, PositionEnd::Blank, "N00\xB0" "00.00000 "},   // below 0.00027: 0
        {Circle(-0.0002), true, PositionEnd::Blank, "E000\xB0" "00.00000 "},  // and no W
        {Circle(10.0 - 0.000001), false, PositionEnd::Blank, "N10\xB0" "00.00000 "},  // minutes carry
        {Circle(179.99999999), true, PositionEnd::Blank, "W180\xB0" "00.00000 "},  // carry to 180: W
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Pos(c.value, c.lon, c.end), c.text);
    }
    std::string raw;
    // The raw form prints the stored value as eight lower-case hex digits in brackets, followed by
    // a blank, with no conversion.
    AppendRawPosition(raw, static_cast<int32_t>(0x89abcdef));
    EXPECT_EQ(raw, "[89abcdef] ");
}

// The digits of the fast formatter against printf's "%c%02ld\xB0%08.5lf": random values, and
// every value around the zero limit, the carry into the next degree and both ends.
TEST(Position, AgreesWithPrintf) {
    // The fixed seed gives the same 200000 random values on every run.
    std::mt19937 rng(7);
    std::vector<int32_t> values;
    for (int i = 0; i < 200000; ++i) values.push_back(static_cast<int32_t>(rng()));
    // nearZero sits at the limit below which minutes print as zero. nearCarry sits close under 10
    // degrees, where rounding the minutes carries into the next degree.
    const int32_t nearZero = unitfile::Circle(0.00027), nearCarry = unitfile::Circle(10.0 - 0.0005 / 60.0);
    // Each centre adds its 4001 neighbours, d = -2000..2000, so the switching value is covered on
    // whichever side it lies. INT32_MAX-2000 and INT32_MIN+2000 keep centre+d from overflowing.
    for (int32_t centre : {nearZero, -nearZero, nearCarry, -nearCarry, INT32_MAX - 2000, INT32_MIN + 2000, 0})
        for (int32_t d = -2000; d <= 2000; ++d) values.push_back(centre + d);
    for (size_t i = 0; i < values.size(); ++i) {
        int32_t v = values[i];
        // Odd indexes are formatted as longitudes with three degree digits, even ones as latitudes
        // with two.
        bool lon = (i & 1) != 0;
        // SplitPosition supplies the letter, the whole degrees and the minutes that snprintf
        // formats. Only the output of the fast formatter is checked against that.
        PositionParts parts = SplitPosition(v, lon);
        char expected[64];
        std::snprintf(expected, sizeof expected, lon ? "%c%03ld\xB0%08.5lf " : "%c%02ld\xB0%08.5lf ", parts.letter,
                      parts.degrees, parts.minutes);
        ASSERT_EQ(Pos(v, lon), expected) << v;
    }
}

// Both directions round to the nearest whole unit, symmetrically about zero. For example, 1000 ft
// is 304.8 m and gives 305, 4 ft is 1.22 m and gives 1, 5 m is 16.40 ft and gives 16, and 376 m is
// 1233.6 ft and gives 1234.
TEST(Heights, FeetAndMetres) {
    struct Case {
        int from;
        int metres;  // FeetToMetres(from)
        int feet;    // MetresToFeet(from)
    } cases[] = {
        {1000, 305, 3281}, {120, 37, 394}, {0, 0, 0}, {-1000, -305, -3281}, {5, 2, 16}, {4, 1, 13}, {376, 115, 1234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(FeetToMetres(c.from), c.metres);
        EXPECT_EQ(MetresToFeet(c.from), c.feet);
    }
}

// Each case gives a name, a remark and the ident expected, at most kIdentLength characters long.
// Punctuation and the byte 0xE9 are dropped ("a-b-c-d-e" gives ABCDE, "Caf\xE9 Sud" gives CAFSU),
// and names with no letters or digits give an empty ident.
TEST(Idents, WordsOfNamesAndRemarks) {
    struct Case {
        const char* name;
        const char* remark;
        const char* ident;
    } cases[] = {
        {"Alpha Tower", "", "ATOWE"}, {"North Gate", "", "NGATE"}, {"Lake 2", "", "LAKE2"},
        {"ABCDE", "", "ABCDE"},       {"a-b-c-d-e", "", "ABCDE"},   {"Bravo", "Golf Club", "BGCLU"},
        {"Lake", "Echo Point", "LAKEE"}, {"West", "", "W"},         {"Westerly", "", "WESTE"},
        {"Caf\xE9 Sud", "", "CAFSU"}, {"", "", ""},                  {"!!", "--", ""},
        {"November Whiskey Hotel", "", "NWH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string ident;
        AppendIdentWords(ident, kIdentLength, c.name);
        // The remark is read only while the name has left the ident short, as "Bravo" plus "Golf
        // Club" gives BGCLU.
        if (ident.size() < kIdentLength) AppendIdentWords(ident, kIdentLength, c.remark);
        EXPECT_EQ(ident, c.ident);
    }
}

TEST(Idents, UniqueWithinTheListing) {
    IdentList list;
    // A repeat keeps the length at five or less by overwriting the end with a count: ABCDE, ABCD1,
    // ABCD2. Shorter bases append the count, giving AB1 and AB2. An empty ident becomes VRP, then
    // VRP1, and ABCD is still free, so it stays as it is.
    std::vector<std::string> given = {"ABCDE", "ABCDE", "ABCDE", "AB", "AB", "AB", "", "", "ABCD"};
    std::vector<std::string> made;
    for (std::string ident : given) {
        list.MakeUniqueIdent(ident);
        made.push_back(ident);
    }
    EXPECT_EQ(made, (std::vector<std::string>{"ABCDE", "ABCD1", "ABCD2", "AB", "AB1", "AB2", "VRP", "VRP1", "ABCD"}));
    // Counts of two digits overwrite the end; of six digits give XXXXX.
    for (int i = 0; i < 12; ++i) {
        std::string ident = "ZZZZZ";
        list.MakeUniqueIdent(ident);
    }
    std::string ident = "ZZZZZ";
    list.MakeUniqueIdent(ident);
    EXPECT_EQ(ident, "ZZZ12");
    IdentList many;
    // The 100000 requests for Q issue Q and Q1 to Q99999, so the next count would need six digits.
    for (int i = 0; i < 100000; ++i) {
        std::string x = "Q";
        many.MakeUniqueIdent(x);
    }
    std::string last = "Q";
    many.MakeUniqueIdent(last);
    EXPECT_EQ(last, "XXXXX");
}

TEST(Idents, NumberedNames) {
    IdentList list;
    std::vector<std::string> names;
    // A repeated height gets letter suffixes. When the height plus a suffix would pass five
    // characters, as 12342A would, the name becomes L, then the height in hundreds (124), then the
    // letter. Negative heights are written with a leading M.
    for (int h : {1234, 1234, 1234, 12342, 12342, -40, -40}) names.push_back(list.MakeNumberedName(h));
    EXPECT_EQ(names, (std::vector<std::string>{"1234", "1234A", "1234B", "12342", "L124A", "M40", "M40A"}));
    IdentList twelve;
    std::string name;
    // The 28 requests give 12, then 12A to 12Z (26 names), then 12AA.
    for (int i = 0; i < 28; ++i) name = twelve.MakeNumberedName(12);
    EXPECT_EQ(name, "12AA");
    // 12345 / 100 = 123, remainder 45: 124.
    IdentList five;
    five.MakeNumberedName(12345);
    EXPECT_EQ(five.MakeNumberedName(12345), "L124A");
    // Names longer than 5 characters move to the next height; from 9998 on: XXXXX.
    IdentList big;
    EXPECT_EQ(big.MakeNumberedName(123456), "XXXXX");
    IdentList full;
    // There are 703 names for 7: the bare 7, 26 one-letter suffixes and 676 two-letter suffixes.
    // The 704th request therefore moves up to the next height.
    for (int i = 0; i < 27 * 26 + 1; ++i) full.MakeNumberedName(7);
    EXPECT_EQ(full.MakeNumberedName(7), "8");  // no suffix left for 7
}

// A numbered ident can be one issued before: "LAKE2" of a VRP "Lake 2" and the third "Lake",
// "L124A" of the second 12346 and of the second 12352. Every ident of a listing is issued once,
// and the first of each name or height keeps its own text unless that text was issued already.
TEST(Idents, NoIdentIsIssuedTwice) {
    {
        IdentList list;
        std::vector<std::string> made;
        // LAKE2 is taken first, so the third LAKE skips to LAKE3. The explicit LAKE1 was already
        // issued to the second LAKE, so it becomes LAKE4.
        for (std::string ident : {"LAKE2", "LAKE", "LAKE", "LAKE", "LAKE1", "LAKE"}) {
            list.MakeUniqueIdent(ident);
            made.push_back(ident);
        }
        EXPECT_EQ(made, (std::vector<std::string>{"LAKE2", "LAKE", "LAKE1", "LAKE3", "LAKE4", "LAKE5"}));
        IdentList heights;
        made.clear();
        // Numbered, 12346 and 12352 both give L124, so the second of each height takes the next
        // unused letter: L124A, then L124B.
        for (int h : {12346, 12346, 12352, 12352}) made.push_back(heights.MakeNumberedName(h));
        EXPECT_EQ(made, (std::vector<std::string>{"12346", "L124A", "12352", "L124B"}));
    }
    // The bases include texts that look like numbered forms of other bases (LAKE2, ABCD1, VRP1,
    // XXXX1, ZZZ10), so clashes between plain and numbered texts are exercised.
    const std::vector<std::string> bases = {"LAKE",  "LAKE1", "LAKE2", "LAKE9", "LAK",  "LAK1",  "AB",  "AB1",
                                            "ABCDE", "ABCD1", "ABC12", "",      "VRP",  "VRP1",  "Q",   "1",
                                            "10",    "XXXXX", "XXXX1", "ZZZZZ", "ZZZZ1", "ZZZ10", "ZZ"};
    // The heights cluster around the L-form band (12345 to 12400) and the 9998 limit, and include
    // negative values and one too long for any name.
    const std::vector<int> heights = {12346, 12352, 12345, 12399, 12400, 12347, 12, 13, 1234, 12342, 9997,
                                      9998,  9999,  10000, 99999, -40,   -41,   0,  7,    8,    123456};
    std::mt19937 random(63);
    std::vector<std::string> faults;   // the first few, so that a failure stays readable
    auto fault = [&](int round, const std::string& what) {
        if (faults.size() < 10) faults.push_back("round " + std::to_string(round) + ": " + what);
    };
    for (int round = 0; round < 200; ++round) {
        // Each round makes 1 to 400 requests on fresh lists.
        const int n = 1 + static_cast<int>(random() % 400);
        IdentList vrps;
        IdentList obstacles;
        std::set<std::string> issuedVrps;
        std::set<std::string> issuedNames;
        std::set<std::string> seenBases;
        std::set<int> seenHeights;
        for (int i = 0; i < n; ++i) {
            const std::string base = bases[random() % bases.size()];
            std::string ident = base;
            vrps.MakeUniqueIdent(ident);
            const std::string own = base.empty() ? "VRP" : base;
            // The first request of a base must keep its own text only if no earlier request was
            // already issued that text.
            if (seenBases.insert(own).second && !issuedVrps.count(own) && ident != own) {
                fault(round, "first " + own + " issued as " + ident);
            }
            if (ident.size() > kIdentLength) fault(round, ident + " is too long");
            if (!issuedVrps.insert(ident).second) fault(round, ident + " issued twice");

            const int height = heights[random() % heights.size()];
            const std::string name = obstacles.MakeNumberedName(height);
            const std::string text = height < 0 ? "M" + std::to_string(-height) : std::to_string(height);
            // The same rule holds for heights, but only for texts that fit kIdentLength, so 123456
            // never keeps its text.
            if (seenHeights.insert(height).second && text.size() <= kIdentLength && !issuedNames.count(text) &&
                name != text) {
                fault(round, "first " + text + " named " + name);
            }
            if (name.size() > kIdentLength) fault(round, name + " is too long");
            if (!issuedNames.insert(name).second) fault(round, name + " issued twice");
        }
    }
    EXPECT_EQ(faults, std::vector<std::string>{});
}

}  // namespace
}  // namespace obstacles

namespace obstacles {
namespace {

TEST(CommandLine, SwitchesOfTrevossa) {
    struct Case {
        std::vector<std::string> args;
        bool ok;
        bool batch, purge;
        int debug;
        const char* input;
        const char* output;
        const char* bad;
    } cases[] = {
        {{"-B"}, true, true, false, 0, "", "", ""},
        {{"-Dout.txt"}, true, true, false, 0, "", "out.txt", ""},  // -D alone: batch, no run
        {{"-D", "out.txt", "-S", "in.awp"}, true, true, false, 0, "in.awp", "out.txt", ""},
        {{"-Sin.awp", "-P"}, true, true, true, 0, "in.awp", "", ""},
        {{"-d", "-d3"}, true, false, false, 4, "", "", ""},
        {{"-d", "vrp.awp"}, false, false, false, 0, "", "", "unexpected argument 'vrp.awp'"},  // -S forgotten
        {{"-Z"}, false, false, false, 0, "", "", "unknown switch '-Z'"},
        {{"-S"}, false, false, false, 0, "", "", "switch '-S' needs PATH"},
        {{"-Bx"}, false, false, false, 0, "", "", "unknown switch '-Bx'"},
        {{"-dx"}, false, false, false, 0, "", "", "unknown switch '-dx'"},
        {{"--frobnicate"}, false, false, false, 0, "", "", "unknown switch '--frobnicate'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        TrevossaOptions o;
        std::string bad;
        // why is written only on failure, so on success it stays empty and matches the empty
        // expected text.
        EXPECT_EQ(ParseTrevossaOptions(c.args, o, bad), c.ok);
        EXPECT_EQ(bad, c.bad);
        if (!c.ok) continue;
        EXPECT_EQ(o.batchFormat, c.batch);
        EXPECT_EQ(o.purge, c.purge);
        EXPECT_EQ(o.debugLevel, c.debug);
        EXPECT_EQ(o.inputPath, c.input);
        EXPECT_EQ(o.outputPath, c.output);
        // Unattended needs both paths, so -D without -S only selects the batch format.
        EXPECT_EQ(o.Unattended(), *c.input && *c.output);
    }
}

}  // namespace
}  // namespace obstacles
