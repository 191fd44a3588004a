// Work done on a worker thread ahead of the step that takes what it made, begun from the step on
// which what it reads no longer changes. What it reads must not change, and what it writes must
// not be read, until Take.
#pragma once

#include <utility>

#include "platform/WorkerThread.h"

template <class Result>
class AheadOfStep {
public:
    // Begins work(result) on a worker thread (or here when none takes it).
    template <class Work>
    void Start(Work work) {
        worker_.Start([this, work = std::move(work)]() mutable { work(result_); });
    }
    bool Started() const { return worker_.Started(); }
    // Waits for the work begun and gives what it made; what it threw is thrown here.
    Result Take() {
        worker_.Join();
        return std::exchange(result_, Result{});
    }
    // Waits for the work begun, if any, and drops what it made or threw.
    void Drop() {
        try {
            worker_.Join();
        } catch (...) {
        }
        result_ = Result{};
    }

private:
    Result result_;
    // Last, so that the work ends before what it writes goes.
    platform::WorkerThread worker_;
};
