// Figures over rounds: the median and range of a set of measurements, work and its floor run
// in turns (work, floor, work, floor, ...), and their ratio round by round.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace bench {

inline constexpr int kRounds = 5;

// The rounds a benchmark takes: BENCH_ROUNDS when set (kRounds at least), else `byDefault`.
inline int RoundsOr(int byDefault) {
    const char* rounds = std::getenv("BENCH_ROUNDS");
    return rounds ? std::max(kRounds, std::atoi(rounds)) : byDefault;
}

struct Range {
    double median = 0;
    double low = 0;
    double high = 0;
};

inline Range RangeOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values.front(), values.back()};
}

// "1.23 [1.20-1.31]" with the given number of decimals.
inline std::string Text(const Range& r, int decimals = 2) {
    char text[96];
    std::snprintf(text, sizeof text, "%.*f [%.*f-%.*f]", decimals, r.median, decimals, r.low, decimals, r.high);
    return text;
}

// The seconds `work` takes.
inline double Timed(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of the work and of its floor, round by round.
struct Paired {
    std::vector<double> work, floor;

    Range Ratio() const {
        std::vector<double> r;
        for (size_t i = 0; i < work.size(); ++i) r.push_back(floor[i] > 0 ? work[i] / floor[i] : 0);
        return RangeOf(r);
    }
    Range Work() const { return RangeOf(work); }
    Range Floor() const { return RangeOf(floor); }
};

// Runs the work and its floor in turns; each function returns the seconds it measured.
inline Paired RunPaired(const std::function<double()>& work, const std::function<double()>& floor,
                        int rounds = kRounds) {
    Paired p;
    for (int i = 0; i < rounds; ++i) {
        p.work.push_back(work());
        p.floor.push_back(floor());
    }
    return p;
}

}  // namespace bench
