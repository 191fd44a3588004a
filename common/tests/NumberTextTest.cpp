// The number and text writers against printf: every writer, over edge and random values, widths
// below, at and above the length, and the flags each conversion takes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/NumberText.h"

namespace {

// The format attribute lets the compiler check each call's arguments against its format string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The values and widths used here keep every output under 512 bytes: DBL_MAX with 6 decimals is
// 309 integer digits plus 7.
std::string Printf(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return std::string(text, static_cast<size_t>(n));
}

// The buffer is filled with '#' first, so a byte the writer counts but never writes shows up as
// '#'. The length is the returned pointer minus the start: writers return one past their last
// character and need write no terminator.
std::string Written(const std::function<char*(char*)>& put) {
    char text[512];
    std::memset(text, '#', sizeof text);
    return std::string(text, static_cast<size_t>(put(text) - text));
}

// Edges around the 32- and 64-bit limits, every power of ten with its neighbours and negatives,
// and 400 random values.
std::vector<int64_t> SignedValues() {
    std::vector<int64_t> values = {0, 1, -1, 9, 10, -10, 99, 100, -100, 12345, -98765, INT_MAX, INT_MIN,
                                   int64_t{INT_MAX} + 1, int64_t{INT_MIN} - 1, INT64_MAX, INT64_MIN, INT64_MIN + 1};
    // The loop stops at p <= INT64_MAX / 10 so p *= 10 never overflows; the last p is 10^18.
    for (int64_t p = 10; p <= INT64_MAX / 10; p *= 10) values.insert(values.end(), {p - 1, p, -p, -(p - 1)});
    // A fixed seed makes a failing value repeat on every run.
    std::mt19937_64 rng(44);
    for (int i = 0; i < 400; ++i) {
        const int64_t v = static_cast<int64_t>(rng());
        // An arithmetic right shift by 0 to 62 keeps the sign and gives values of every length.
        values.push_back(v >> (rng() % 63));  // every magnitude, both signs
    }
    return values;
}

// Negative signed values cast to large unsigned ones, plus the 32-bit boundary and two hex-shaped
// values.
std::vector<uint64_t> UnsignedValues() {
    std::vector<uint64_t> values;
    for (int64_t v : SignedValues()) values.push_back(static_cast<uint64_t>(v));
    values.insert(values.end(), {UINT32_MAX, uint64_t{UINT32_MAX} + 1, UINT64_MAX, 0xABCDEFull, 0xF0ull});
    return values;
}

// Widths below, at and above each length; 21 and 24 exceed 20, the longest text here
// ("-9223372036854775808" or UINT64_MAX).
constexpr int kWidths[] = {0, 1, 2, 3, 5, 8, 11, 21, 24};

// Every integer conversion, as a table of formats and the writer's call for the same.
TEST(NumberText, IntegersAsPrintfWritesThem) {
    // Pairs the printf reference with the writer call for the same conversion, both taking value
    // and width.
    struct Case {
        const char* name;
        std::function<std::string(int64_t, int)> printf;
        std::function<std::string(int64_t, int)> written;
    };
    using numtext::IntFormat;
    // Covers space and zero padding, left justification, forced plus sign, precision, unsigned
    // decimal and lower- and uppercase hex.
    const std::vector<Case> cases = {
        {"%*lld", [](int64_t v, int w) { return Printf("%*lld", w, static_cast<long long>(v)); },
         [](int64_t v, int w) { return Written([&](char* o) { return numtext::PutSigned(o, v, w); }); }},
        {"%0*lld", [](int64_t v, int w) { return Printf("%0*lld", w, static_cast<long long>(v)); },
         [](int64_t v, int w) { return Written([&](char* o) { return numtext::PutSigned(o, v, w, '0'); }); }},
        {"%-*lld", [](int64_t v, int w) { return Printf("%-*lld", w, static_cast<long long>(v)); },
         [](int64_t v, int w) { return Written([&](char* o) { return PutInteger(o, v, IntFormat{.width = w, .left = true}); }); }},
        {"%+*lld", [](int64_t v, int w) { return Printf("%+*lld", w, static_cast<long long>(v)); },
         [](int64_t v, int w) { return Written([&](char* o) { return PutInteger(o, v, IntFormat{.width = w, .plus = true}); }); }},
        {"%+0*lld", [](int64_t v, int w) { return Printf("%+0*lld", w, static_cast<long long>(v)); },
         [](int64_t v, int w) {
             return Written([&](char* o) { return PutInteger(o, v, IntFormat{.width = w, .plus = true, .zeros = true}); });
         }},
        {"%-0*lld", [](int64_t v, int w) { return Printf("%-*lld", w, static_cast<long long>(v)); },
         [](int64_t v, int w) {
             // printf ignores the 0 flag when - is given, so left plus zeros is compared with
             // "%-*lld": the writer must pad with blanks on the right.
             return Written([&](char* o) { return PutInteger(o, v, IntFormat{.width = w, .left = true, .zeros = true}); });
         }},
        {"%+.*lld", [](int64_t v, int w) { return Printf("%+.*lld", w, static_cast<long long>(v)); },
         [](int64_t v, int w) { return Written([&](char* o) { return PutInteger(o, v, IntFormat{.precision = w, .plus = true}); }); }},
        {"%0*.3lld", [](int64_t v, int w) { return Printf("%*.3lld", w, static_cast<long long>(v)); },
         [](int64_t v, int w) {
             // printf ignores the 0 flag when a precision is given, so this case is compared with
             // "%*.3lld": precision 3 pads with zeros and the width with blanks.
             return Written([&](char* o) { return PutInteger(o, v, IntFormat{.width = w, .precision = 3, .zeros = true}); });
         }},
        {"%*.0lld", [](int64_t v, int w) { return Printf("%*.0lld", w, static_cast<long long>(v)); },
         [](int64_t v, int w) { return Written([&](char* o) { return PutInteger(o, v, IntFormat{.width = w, .precision = 0}); }); }},
        {"%*llu", [](int64_t v, int w) { return Printf("%*llu", w, static_cast<unsigned long long>(v)); },
         [](int64_t v, int w) { return Written([&](char* o) { return numtext::PutUnsigned(o, static_cast<uint64_t>(v), w); }); }},
        {"%0*llu", [](int64_t v, int w) { return Printf("%0*llu", w, static_cast<unsigned long long>(v)); },
         [](int64_t v, int w) { return Written([&](char* o) { return numtext::PutDigits(o, static_cast<uint64_t>(v), w); }); }},
        {"%*llx", [](int64_t v, int w) { return Printf("%*llx", w, static_cast<unsigned long long>(v)); },
         [](int64_t v, int w) { return Written([&](char* o) { return numtext::PutHex(o, static_cast<uint64_t>(v), w); }); }},
        {"%0*llx", [](int64_t v, int w) { return Printf("%0*llx", w, static_cast<unsigned long long>(v)); },
         [](int64_t v, int w) { return Written([&](char* o) { return numtext::PutHex(o, static_cast<uint64_t>(v), w, '0'); }); }},
        {"%0*llX", [](int64_t v, int w) { return Printf("%0*llX", w, static_cast<unsigned long long>(v)); },
         [](int64_t v, int w) {
             // The last argument selects uppercase digits, as %llX does.
             return Written([&](char* o) { return numtext::PutHex(o, static_cast<uint64_t>(v), w, '0', true); });
         }},
        {"%-*.*llx", [](int64_t v, int w) { return Printf("%-*.*llx", w, w / 2, static_cast<unsigned long long>(v)); },
         [](int64_t v, int w) {
             return Written([&](char* o) {
                 // A precision of half the width, in base 16 and left-justified; width 8 gives
                 // precision 4, so 0xF0 becomes "00f0    ".
                 return PutUnsignedInteger(o, static_cast<uint64_t>(v), IntFormat{.width = w, .precision = w / 2, .left = true, .base = 16});
             });
         }},
        {"%x of an int", [](int64_t v, int w) { return Printf("%0*x", w, static_cast<unsigned>(v)); },
         [](int64_t v, int w) {
             // The cast keeps the low 32 bits, as %x sees an unsigned int.
             return Written([&](char* o) { return numtext::PutHex(o, static_cast<uint32_t>(v), w, '0'); });
         }},
    };
    const std::vector<int64_t> values = SignedValues();
    for (const Case& c : cases) {
        for (int64_t v : values) {
            // ASSERT stops at the first mismatch and names the case, value and width.
            for (int w : kWidths) ASSERT_EQ(c.written(v, w), c.printf(v, w)) << c.name << " of " << v << " width " << w;
        }
    }
    for (uint64_t v : UnsignedValues()) {
        // PutUnsigned with no width argument matches plain %llu over the whole unsigned set.
        ASSERT_EQ(Written([&](char* o) { return numtext::PutUnsigned(o, v); }), Printf("%llu", static_cast<unsigned long long>(v)));
    }
}

TEST(NumberText, FixedDecimalsRoundAsPrintfRounds) {
    // Ties such as 2.675 and 1.005 that doubles do not hold exactly, exact halves, subnormals,
    // huge values, infinities and NaN.
    std::vector<double> values = {0.0, -0.0, 0.5, 1.5, 2.5, -2.5, 0.125, 0.375, 1.005, 2.675, 0.05, 0.15, 0.25, 0.35,
                                  999.95, 9.995, -9.995, 1e15 + 0.5, 123456789.125, 1e-7, -1e-7, DBL_MIN,
                                  DBL_TRUE_MIN, 1e300, -1e300, DBL_MAX, INFINITY, -INFINITY, NAN};
    // A second fixed seed, apart from SignedValues', for values spread over ±50000.
    std::mt19937_64 rng(45);
    std::uniform_real_distribution<double> spread(-50000.0, 50000.0);
    for (int i = 0; i < 2000; ++i) values.push_back(spread(rng));
    // Exact ties of halves, quarters and eighths at every decimal count below.
    for (int i = 0; i < 400; ++i) values.push_back(static_cast<double>(static_cast<int64_t>(rng() % 200000) - 100000) / 8.0);
    for (double v : values) {
        for (int decimals : {0, 1, 2, 3, 6}) {
            for (int w : kWidths) {
                // PutFixed takes decimals before width, while "%*.*f" takes width first.
                ASSERT_EQ(Written([&](char* o) { return numtext::PutFixed(o, v, decimals, w); }), Printf("%*.*f", w, decimals, v))
                    << v << " decimals " << decimals << " width " << w;
            }
        }
    }
}

TEST(NumberText, TextJustifiedAsPrintfJustifiesIt) {
    // The longest text exceeds every width and must come out whole, as printf does not cut it.
    for (const char* text : {"", "A", "KSEA", "a longer text than most widths"}) {
        for (int w : kWidths) {
            EXPECT_EQ(Written([&](char* o) { return numtext::PutLeft(o, text, w); }), Printf("%-*s", w, text)) << text << w;
            EXPECT_EQ(Written([&](char* o) { return numtext::PutRight(o, text, w); }), Printf("%*s", w, text)) << text << w;
        }
    }
    // Every value 0 to 99 written as two digits, leading zero included.
    for (unsigned v = 0; v < 100; ++v) EXPECT_EQ(Written([&](char* o) { return numtext::PutTwoDigits(o, v); }), Printf("%02u", v));
}

}  // namespace
