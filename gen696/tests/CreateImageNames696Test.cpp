// The names phase of Create Image on its own: the word sort of the kept names, and the coding
// of the flagged names with each serial number's pointer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "gen/api/RecordCoding.h"
#include "gen696/CreateImageNames696.h"
#include "gen696/SectionFile696.h"
#include "gen696/tests/ImageRun696.h"

namespace {

using ci696::NamesPhase;

// Texts that the keys of the first 8 and 16 bytes order only in part: equal first 8 bytes,
// prefixes of one another, bytes past 0x7F, texts equal as a whole.
std::vector<std::string> AwkwardTexts() {
    std::vector<std::string> texts = {"",         "A",        "ABCDEFGH",         "ABCDEFGHI",  "ABCDEFG",
                                      "ABCDEFGH", "ABCDEFGZ", "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOPQ",
                                      "ABCDEFGHIJKLMNOPA",    "\xC4XYZ",          "\x7FXYZ",    "ZZZZZZZZZZZZZZZZZZZZ"};
    unsigned seed = 12345;
    for (int k = 0; k < 600; ++k) {
        seed = seed * 1103515245 + 12345;
        std::string t = k % 3 == 0 ? "SAMEPREF" : k % 3 == 1 ? "SAMEPREFSAMEPREF" : "";
        for (unsigned n = seed >> 16 & 7; n > 0; --n) {
            seed = seed * 1103515245 + 12345;
            t += "AB Z\xE9"[seed >> 16 & 3];
        }
        texts.push_back(t);
    }
    return texts;
}

TEST(CreateImageNames696, KeptNamesSortInTheOrderOfTheirText) {
    const std::vector<std::string> texts = AwkwardTexts();
    ci696::Table<NamesPhase::KeptName> kept;
    for (size_t i = 0; i < texts.size(); ++i) kept.push_back(NamesPhase::KeptNameOf(texts[i].c_str(), int32_t(i)));
    NamesPhase::Sort(&kept);
    ASSERT_EQ(kept.size(), texts.size());
    std::vector<std::string> expected = texts;
    std::sort(expected.begin(), expected.end());   // as unsigned bytes, as strcmp
    std::multiset<int32_t> serials;
    for (size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].text, expected[i]) << i;
        EXPECT_EQ(texts[size_t(kept[i].serial)], kept[i].text);   // each name keeps its serial number
        serials.insert(kept[i].serial);
    }
    EXPECT_EQ(serials.size(), std::set<int32_t>(serials.begin(), serials.end()).size());
}

using CreateImageNamesRun696 = ImageRun696;

// Flagged names only, coded once per text (a leading blank left off), the blank one kept for
// "no name" (the file's, or one made up where the file has none: it goes in the order of its
// text, first, where the pointer of "no name" points); each flagged serial number points at its
// text, the others at none.
TEST_F(CreateImageNamesRun696, FlaggedNamesAreCodedAndEachPointsAtItsText) {
    for (const bool blankInFile : {true, false}) {
        SCOPED_TRACE(blankInFile ? "the file's blank name" : "a blank name made up");
        // The texts of letters and blanks, not blank only: the blank name is the last.
        std::vector<std::string> texts;
        for (const std::string& t : AwkwardTexts()) {
            const bool letters = std::all_of(t.begin(), t.end(), [](char ch) { return ch == ' ' || (ch >= 'A' && ch <= 'Z'); });
            if (letters && t.find_first_not_of(' ') != std::string::npos) texts.push_back(t);
        }
        texts.push_back(" ZED");
        texts.push_back("ZED");
        if (blankInFile) texts.push_back(" ");
        TestDatabase db;   // the serial numbers are checked against the names file
        {
            NamesPhase names;
            for (size_t k = 0; k < texts.size(); ++k) {
                NameRecord rec{};
                rec.nsno = int32_t(k);
                std::strncpy(rec.nname, texts[k].c_str(), sizeof rec.nname - 1);
                names.Take(rec);
            }
            names.EndScan();
            std::map<int32_t, std::string> flagged;   // serial -> the text coded
            for (size_t k = 0; k < texts.size(); k += 2) {
                names.Flag(uint32_t(k), "test name");
                const std::string& t = texts[k];
                flagged[int32_t(k)] = t.size() > 1 && t[0] == ' ' ? t.substr(1) : t;
            }
            names.Flag(kNoNameNumber696, "test name");   // keeps the blank name
            if (blankInFile) flagged[int32_t(texts.size() - 1)] = " ";
            names.Code(true);

            std::set<std::string> unique = {" "};
            for (const auto& [serial, text] : flagged) unique.insert(text);
            const std::vector<std::string> expected(unique.begin(), unique.end());
            ASSERT_EQ(names.CodedCount(), expected.size());
            const ci696::Table<uint8_t>& coded = names.Coded();
            const uint32_t bits = uint32_t(coded.size() * 8);
            uint32_t bit = 0;
            for (const std::string& t : expected) {
                std::string text;
                ASSERT_TRUE(DecodeNameText(coded.data(), bit, bits, &text, &bit));
                EXPECT_EQ(text, t);
            }
            EXPECT_EQ((bit + 7) / 8, coded.size());
            NamePointer696 none;
            ASSERT_TRUE(names.PointerOf(-1, &none));
            std::string noName;
            ASSERT_TRUE(DecodeNameText(coded.data(), none.offset * 8 + uint32_t(7 - none.bit), bits, &noName, &bit));
            EXPECT_EQ(noName, " ");
            for (int32_t k = 0; k < int32_t(texts.size()); ++k) {
                NamePointer696 p;
                const GenResult found = names.PointerOf(k, &p);
                ASSERT_EQ(found.ok(), flagged.count(k) == 1) << k << " " << found.text;
                if (!found) {
                    EXPECT_EQ(found.code, GenCode::InternalError);
                    EXPECT_EQ(found.text, "Program error: cannot find name sno " + std::to_string(k));
                    continue;
                }
                std::string text;
                uint32_t next = 0;
                ASSERT_TRUE(DecodeNameText(coded.data(), p.offset * 8 + uint32_t(7 - p.bit), bits, &text, &next));
                EXPECT_EQ(text, flagged[k]) << k;
            }
            // Where a name begins is not handed over before the names step takes the table.
            uint32_t offset = 0;
            int b = 0;
            EXPECT_FALSE(names.Begins(0, &offset, &b));
        }
    }
}

}  // namespace
