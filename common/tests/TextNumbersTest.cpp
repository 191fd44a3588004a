#include "common/TextNumbers.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

// Each text keeps the number it was first given, whatever came between: a map of strings over
// many short texts with repeats (the table grows from empty and from a reserve), and texts that
// differ only in their length or an embedded zero.
TEST(TextNumbers, GivesEachTextItsFirstNumberAsAMapOfStringsDoes) {
    std::mt19937 random(7);
    std::vector<std::string> texts;
    for (int i = 0; i < 60000; ++i) {
        std::string t(random() % 32, ' ');
        for (char& ch : t) ch = static_cast<char>('A' + random() % 4);   // few letters: many repeats
        texts.push_back(t);
    }
    for (const size_t reserve : {size_t{0}, size_t{100000}}) {
        TextNumbers table;
        table.Reserve(reserve);
        std::unordered_map<std::string, uint32_t> expected;
        for (uint32_t i = 0; i < texts.size(); ++i) {
            const auto [number, given] = table.Emplace(texts[i], i);
            const auto [at, added] = expected.try_emplace(texts[i], i);
            ASSERT_EQ(number, at->second) << i;
            ASSERT_EQ(given, added) << i;
        }
        ASSERT_EQ(table.Size(), expected.size());
        // The texts in the order they were given a number.
        size_t next = 0;
        for (uint32_t i = 0; i < texts.size(); ++i) {
            if (expected.at(texts[i]) != i) continue;
            ASSERT_EQ(table.Text(next++), texts[i]) << i;
        }
    }

    TextNumbers table;
    const std::string zero("A\0B", 3);
    for (const auto& [text, number] : std::vector<std::pair<std::string, uint32_t>>{
             {"", 1}, {"AB", 2}, {"ABC", 3}, {"A", 4}, {zero, 5}, {"A", 6}, {"", 7}, {"ABC", 8}}) {
        table.Emplace(text, number);
    }
    for (const auto& [text, number] : std::vector<std::pair<std::string, uint32_t>>{
             {"", 1}, {"AB", 2}, {"ABC", 3}, {"A", 4}, {zero, 5}, {std::string("A\0C", 3), 99}}) {
        EXPECT_EQ(table.Emplace(text, 99).first, number) << text;
    }
    table.Clear();
    EXPECT_EQ(table.Size(), 0u);
    EXPECT_EQ(table.Emplace("AB", 9), std::make_pair(9u, true));
}
