#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/WorkerThread.h"

namespace {

// With threads and with threads refused, the work runs once, where it should, and Join sees
// what it did; an inline run is done before Start returns.
TEST(WorkerThread, WorkRunsOnItsOwnThreadOrInlineWhenNoneStarts) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "threaded");
        std::optional<platform::RefuseWorkerThreads> refusal;
        if (refused) refusal.emplace();
        platform::WorkerThread worker;
        EXPECT_FALSE(worker.Started());
        std::atomic<bool> release{refused};
        std::thread::id ranOn;
        int runs = 0;
        worker.Start([&] {
            while (!release.load()) std::this_thread::yield();
            ranOn = std::this_thread::get_id();
            ++runs;
        });
        EXPECT_TRUE(worker.Started());
        EXPECT_EQ(worker.Threaded(), !refused);
        if (refused) {
            EXPECT_EQ(runs, 1);   // done already, here
        }
        release = true;
        worker.Join();
        EXPECT_FALSE(worker.Started());
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(ranOn == std::this_thread::get_id(), refused);
        worker.Join();   // nothing more to wait for
        EXPECT_EQ(runs, 1);
    }
}

// What the work throws reaches the joiner, once, threaded or inline; the process goes on, and
// the worker takes new work.
TEST(WorkerThread, AnExceptionOfTheWorkReachesTheJoiner) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "threaded");
        std::optional<platform::RefuseWorkerThreads> refusal;
        if (refused) refusal.emplace();
        platform::WorkerThread worker;
        worker.Start([] { throw std::bad_alloc(); });
        EXPECT_THROW(worker.Join(), std::bad_alloc);
        EXPECT_NO_THROW(worker.Join());
        worker.Start([] { throw std::runtime_error("disk gone"); });
        try {
            worker.Join();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "disk gone");
        }
        int value = 0;
        worker.Start([&value] { value = 7; });
        EXPECT_NO_THROW(worker.Join());
        EXPECT_EQ(value, 7);
    }
}

// Work begun again before a Join is joined first; a worker that goes unjoined waits for its
// work and drops what it threw.
TEST(WorkerThread, NewWorkAndTheEndWaitForTheWorkBefore) {
    std::atomic<int> done{0};
    {
        platform::WorkerThread worker;
        worker.Start([&done] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++done;
        });
        worker.Start([&done] {
            EXPECT_EQ(done.load(), 1);
            ++done;
            throw std::bad_alloc();
        });
    }
    EXPECT_EQ(done.load(), 2);
}

}  // namespace
