// The batch's table of name numbers against a node map doing the same work.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unordered_map>

#include "gen/batch/NameNumbers.h"

namespace {

TEST(NameNumbers, KeepsWhatANodeMapKeepsThroughGrowthAndClear) {
    NameNumbers table;
    std::unordered_map<std::string, int32_t> model;
    std::mt19937 random(7);
    // Few letters and short texts: many texts share their first bytes and their slots' runs.
    auto text = [&random] {
        std::string t(random() % (NameNumbers::kLongest + 1), 'A');
        for (char& c : t) c = char('A' + random() % 3);
        return t;
    };
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 60000; ++i) {
            const std::string t = text();
            if (random() % 3 == 0) {
                const int32_t n = int32_t(random() % 1000) - 2;   // the batch's kNameAbsent and kNameUnset too
                ASSERT_TRUE(table.Set(t, n));
                model[t] = n;
            }
            const int32_t* found = table.Find(t);
            const auto it = model.find(t);
            ASSERT_EQ(found != nullptr, it != model.end()) << t;
            if (found) {
                ASSERT_EQ(*found, it->second) << t;
            }
        }
        ASSERT_EQ(table.Size(), model.size());
        for (const auto& [t, n] : model) ASSERT_NE(table.Find(t), nullptr) << t;
        table.Clear();
        model.clear();
        ASSERT_EQ(table.Find("AB"), nullptr);
    }
    // A text longer than a NAME record holds is neither kept nor found.
    const std::string longer(NameNumbers::kLongest + 1, 'A');
    EXPECT_FALSE(table.Set(longer, 1));
    EXPECT_EQ(table.Find(longer), nullptr);
    EXPECT_EQ(table.Size(), 0u);
}

}  // namespace
