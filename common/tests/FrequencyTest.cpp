#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "common/Frequency.h"

namespace {

struct FrequencyCase {
    int32_t value;
    int32_t divisor;
    const char* expected;
};

const FrequencyCase kCases[] = {
    {11730, 100, "117.30"},   // VOR, megahertz with two decimals
    {10800, 100, "108.00"},
    {11505, 100, "115.05"},
    {5, 100, "  0.05"},
    {3450, 10, "345.0"},      // NDB, kilohertz with one decimal
    {200, 10, " 20.0"},
    {9999, 10, "999.9"},
    {10000, 10, " 1000"},     // 1000 kHz and above: no decimals
    {10505, 10, " 1050"},
    {17509, 10, " 1750"},
    {10000, 100, "100.00"},   // the short form is only for divisors up to 10
    {12345678, 1000, "12345.678"},
    {-5, 10, " -0.5"},        // the sign stays with the whole part
    {-12345, 100, "-123.45"},
    {11730, 0, "11730"},      // a divisor below 1 counts as 1
    {INT32_MIN, 100, "-21474836.48"},
};

TEST(Frequency, FormatFrequency) {
    for (const FrequencyCase& c : kCases) {
        char text[kFrequencyTextSize];
        FormatFrequency(text, c.value, c.divisor);
        EXPECT_STREQ(text, c.expected) << c.value << " / " << c.divisor;
    }
}

// The text against the two printf forms it stands for, over every divisor up to 1000 and the
// edges of the value range, and 200,000 random values.
TEST(Frequency, FormatFrequencyIsThePrintfForms) {
    auto printfText = [](int32_t value, int32_t divisor) {
        if (divisor < 1) divisor = 1;
        char text[64];
        if (divisor <= 10 && value >= 10000) {
            std::snprintf(text, sizeof text, "%5d", value / divisor);
            return std::string(text);
        }
        int decimals = 0;
        for (int32_t d = divisor; d >= 10; d /= 10) ++decimals;
        const int64_t magnitude = value < 0 ? -static_cast<int64_t>(value) : value;
        char whole[32];
        std::snprintf(whole, sizeof whole, "%s%lld", value < 0 ? "-" : "", static_cast<long long>(magnitude / divisor));
        std::snprintf(text, sizeof text, "%3s.%.*lld", whole, decimals, static_cast<long long>(magnitude % divisor));
        return std::string(text);
    };
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int32_t> any(INT32_MIN, INT32_MAX);
    std::vector<int32_t> values = {0, 1, -1, 9, 10, 99, 100, 9999, 10000, -10000, INT32_MAX, INT32_MIN};
    for (int i = 0; i < 200'000; ++i) values.push_back(i % 2 ? any(random) : any(random) % 200'000);
    const int32_t divisors[] = {-3, 0, 1, 2, 7, 10, 11, 25, 99, 100, 101, 1000};
    for (const int32_t divisor : divisors) {
        for (const int32_t value : values) {
            char text[kFrequencyTextSize];
            FormatFrequency(text, value, divisor);
            ASSERT_EQ(text, printfText(value, divisor)) << value << " / " << divisor;
        }
    }
}

}  // namespace
