// The rounds of a fuzz loop: a fixed number with a fixed seed by default (the same inputs on
// every run), or, with SUITE_FUZZ_SECONDS set, as many as that many seconds allow; SUITE_FUZZ_SEED
// mixes a number into each loop's seed so that a long run tries inputs of its own. A budgeted
// run prints its seed and the number of inputs tried, and the seed of a failure reruns it.
//
//     suitetest::FuzzBudget budget(2021, 600);
//     std::mt19937 rng(budget.Seed());
//     while (budget.Next()) { ... }
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace suitetest {

class FuzzBudget {
public:
    FuzzBudget(uint32_t seed, long rounds, const char* name = "fuzz") : seed_(seed), rounds_(rounds), name_(name) {
        if (const char* s = std::getenv("SUITE_FUZZ_SEED"); s && *s) {
            seed_ = Mix(seed_ ^ static_cast<uint32_t>(std::strtoul(s, nullptr, 10)));
            seeded_ = true;
        }
        if (const char* s = std::getenv("SUITE_FUZZ_SECONDS"); s && *s) {
            const double seconds = std::strtod(s, nullptr);
            if (seconds > 0) {
                timed_ = true;
                deadline_ = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
            }
        }
    }
    ~FuzzBudget() {
        if (timed_ || seeded_) std::fprintf(stderr, "%s: %ld inputs, seed %u\n", name_.c_str(), done_, seed_);
    }
    FuzzBudget(const FuzzBudget&) = delete;
    FuzzBudget& operator=(const FuzzBudget&) = delete;

    uint32_t Seed() const { return seed_; }
    // True while another round is to run; counts it.
    bool Next() {
        if (timed_ ? Clock::now() >= deadline_ : done_ >= rounds_) return false;
        ++done_;
        return true;
    }
    // The rounds begun so far (the current one's number is Done() - 1).
    long Done() const { return done_; }
    // A budgeted run: the loop's fixed count does not bound it.
    bool Timed() const { return timed_; }

private:
    using Clock = std::chrono::steady_clock;

    static uint32_t Mix(uint32_t x) {
        x ^= x >> 16;
        x *= 0x7FEB352Du;
        x ^= x >> 15;
        x *= 0x846CA68Bu;
        return x ^ (x >> 16);
    }

    uint32_t seed_;
    long rounds_;
    std::string name_;
    long done_ = 0;
    bool timed_ = false;
    bool seeded_ = false;
    Clock::time_point deadline_{};
};

}  // namespace suitetest
