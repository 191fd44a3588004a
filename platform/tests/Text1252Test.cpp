// Windows-1252 to UTF-8: ASCII runs of every length around the eight-byte steps, the high
// half, the 0x80-0x9F block with its unused bytes, and appending after earlier text.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/Text1252.h"

namespace {

using platform::AppendUtf8From1252;
using platform::PutUtf8From1252;
using platform::Utf8From1252;

TEST(Text1252, Utf8OfEveryKindOfByte) {
    struct Case {
        std::string text;
        std::string utf8;
    } cases[] = {
        {"", ""},
        {"N 47\xB0" "26.940", "N 47\xC2\xB0" "26.940"},
        {"\x80\x81\x8D\x9F\xA0\xFF", "\xE2\x82\xAC\xC2\x81\xC2\x8D\xC5\xB8\xC2\xA0\xC3\xBF"},
        {"M\xFCller & \x93quoted\x94", "M\xC3\xBCller & \xE2\x80\x9Cquoted\xE2\x80\x9D"},
        {std::string(17, 'a').append("\xE9"), std::string(17, 'a').append("\xC3\xA9")},
        {std::string("\xE9").append(16, 'b'), std::string("\xC3\xA9").append(16, 'b')},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Utf8From1252(c.text), c.utf8) << c.text;
        std::string out = "before ";
        AppendUtf8From1252(c.text, out);
        EXPECT_EQ(out, std::string("before ").append(c.utf8)) << c.text;
    }
}

// Messages: a name that already is UTF-8 (from the command line or the file system) is shown as
// it is; the code page's bytes around it are converted.
TEST(Text1252, MixedMessagesKeepTheirUtf8Names) {
    struct Case {
        std::string text;
        std::string utf8;
    } cases[] = {
        {"Cannot open n\xC3\xB6" "ctl.ctl", "Cannot open n\xC3\xB6" "ctl.ctl"},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80 47\xB0", "\xE2\x82\xAC \xF0\x9F\x98\x80 47\xC2\xB0"},
        {"M\xFCller", "M\xC3\xBCller"},                           // no UTF-8 sequence: the code page
        {"\xC3", "\xC3\x83"},                                     // a lead byte alone
        {"\xC0\xAF \xED\xA0\x80", "\xC3\x80\xC2\xAF \xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // overlong, surrogate
    };
    for (const Case& c : cases) EXPECT_EQ(platform::Utf8FromMixed(c.text), c.utf8) << c.text;
}

// The length of the well-formed UTF-8 sequence at text[at] by the table of the UTF-8 standard
// (lead byte, then the ranges its continuation bytes may take); 0 when none.
size_t WellFormedAt(const std::string& text, size_t at) {
    struct Row {
        unsigned lead0, lead1, second0, second1;
        size_t length;
    } rows[] = {
        {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3}, {0xE1, 0xEC, 0x80, 0xBF, 3},
        {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3}, {0xF0, 0xF0, 0x90, 0xBF, 4},
        {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
    };
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (const Row& r : rows) {
        if (byte(at) < r.lead0 || byte(at) > r.lead1) continue;
        if (at + r.length > text.size() || byte(at + 1) < r.second0 || byte(at + 1) > r.second1) return 0;
        for (size_t i = 2; i < r.length; ++i) {
            if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
        }
        return r.length;
    }
    return 0;
}

// Random texts of every length up to past the stack buffer's, mostly of the bytes that decide
// (ASCII, lead and continuation bytes, the 0x80-0x9F block), against a conversion byte by byte:
// each well-formed sequence kept, each other byte converted alone; appended after earlier text.
TEST(Text1252, MixedTextsMatchAByteByByteConversion) {
    std::mt19937 random(7);
    const unsigned char pool[] = {'a', ' ', '7', 0x80, 0x81, 0x9F, 0xA0, 0xB0, 0xBF, 0xC2, 0xC3, 0xDF,
                                  0xE0, 0xE2, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF, 0x82, 0x8F, 0x90, 0x98};
    for (int round = 0; round < 3000; ++round) {
        const size_t length = round < 2000 ? random() % 40 : random() % 1200;
        std::string text;
        for (size_t i = 0; i < length; ++i) {
            // Long ASCII runs now and then, for the eight-byte steps.
            text += random() % 4 == 0 ? std::string(random() % 20, 'x') : std::string(1, static_cast<char>(pool[random() % sizeof pool]));
        }
        std::string expected = "before ";
        for (size_t at = 0; at < text.size();) {
            const size_t n = static_cast<unsigned char>(text[at]) < 0x80 ? 0 : WellFormedAt(text, at);
            expected += n != 0 ? text.substr(at, n) : Utf8From1252(text.substr(at, 1));
            at += n != 0 ? n : 1;
        }
        std::string out = "before ";
        platform::AppendUtf8FromMixed(text, out);
        ASSERT_EQ(out, expected) << "round " << round;
        std::string plain = "before ";
        AppendUtf8From1252(text, plain);
        std::string each = "before ";
        for (char c : text) each += Utf8From1252(std::string(1, c));
        ASSERT_EQ(plain, each) << "round " << round;
    }
}

TEST(Text1252, HighByteAtEveryPlaceOfAnAsciiRun) {
    // The byte after the run lands inside, at the end of and after each eight-byte step.
    for (size_t before = 0; before < 20; ++before) {
        for (size_t after = 0; after < 10; ++after) {
            const std::string text = std::string(before, 'x') + "\xB0" + std::string(after, 'y');
            const std::string utf8 = std::string(before, 'x') + "\xC2\xB0" + std::string(after, 'y');
            std::vector<char> out(3 * text.size() + 1, '#');
            char* end = PutUtf8From1252(text, out.data());
            ASSERT_EQ(std::string(out.data(), end), utf8) << before << ' ' << after;
            ASSERT_EQ(*end, '#') << "nothing written past the end";
        }
    }
}

}  // namespace
