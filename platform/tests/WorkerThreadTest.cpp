#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/WorkerThread.h"

namespace {

// With threads and with threads refused, the work runs once, where it should, and Join sees
// what it did; an inline run is done before Start returns.
TEST(WorkerThread, WorkRunsOnItsOwnThreadOrInlineWhenNoneStarts) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "threaded");
        std::optional<platform::RefuseWorkerThreads> refusal;
        if (refused) refusal.emplace();
        const bool inlined = refused || platform::WorkerThreadsAtMost() == 0;
        platform::WorkerThread worker;
        EXPECT_FALSE(worker.Started());
        std::atomic<bool> release{inlined};
        std::thread::id ranOn;
        int runs = 0;
        worker.Start([&] {
            while (!release.load()) std::this_thread::yield();
            ranOn = std::this_thread::get_id();
            ++runs;
        });
        EXPECT_TRUE(worker.Started());
        EXPECT_EQ(worker.Threaded(), !inlined);
        if (inlined) {
            EXPECT_EQ(runs, 1);   // done already, here
        }
        release = true;
        worker.Join();
        EXPECT_FALSE(worker.Started());
        EXPECT_EQ(runs, 1);
        EXPECT_EQ(ranOn == std::this_thread::get_id(), inlined);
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

// More work at once than the pool has threads: the pool's threads take the first, the rest waits
// for one of them or runs at its Join; a round after the work was joined finds the same threads
// idle again.
TEST(WorkerThread, ThePoolHasAFewThreadsThatServeAgain) {
    const size_t most = platform::WorkerThreadsAtMost();
    EXPECT_LE(most, platform::kMostWorkerThreads);
    EXPECT_LT(most, platform::UsableProcessors());
    const std::thread::id caller = std::this_thread::get_id();
    std::set<std::thread::id> poolThreads;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        std::atomic<bool> release{false};
        std::atomic<int> runs{0};
        std::vector<std::thread::id> ranOn(most + 2);
        {
            std::vector<platform::WorkerThread> workers(ranOn.size());
            for (size_t i = 0; i < workers.size(); ++i) {
                // Work on a pool thread holds it until all work has begun.
                workers[i].Start([&, i] {
                    ranOn[i] = std::this_thread::get_id();
                    ++runs;
                    while (ranOn[i] != caller && !release.load()) std::this_thread::yield();
                });
                EXPECT_EQ(workers[i].Threaded(), most > 0) << "work " << i;
            }
            release = true;
            for (platform::WorkerThread& w : workers) w.Join();
        }
        EXPECT_EQ(runs.load(), static_cast<int>(ranOn.size()));
        for (size_t i = 0; i < ranOn.size(); ++i) {
            if (i < most) { EXPECT_NE(ranOn[i], caller) << "work " << i; }
            if (ranOn[i] != caller) poolThreads.insert(ranOn[i]);
        }
    }
    EXPECT_EQ(poolThreads.size(), most);
}

// A Join that finds its work running on a pool thread runs the work queued meanwhile rather
// than waiting idle: every pool thread held by work that only a queued one releases (or a
// deadline, so that a failure does not hang), the Join of the first runs that one here. The
// owner of work run that way, joining it from another thread while it runs, waits for its end
// and gets what it threw.
TEST(WorkerThread, AJoinWaitingForAThreadRunsQueuedWorkMeanwhile) {
    const size_t most = platform::WorkerThreadsAtMost();
    if (most == 0) GTEST_SKIP() << "no pool threads on one processor";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto waitFor = [deadline](const std::atomic<bool>& flag) {
        while (!flag.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<bool> release{false};
    std::atomic<bool> helpedStarted{false};
    std::atomic<bool> helpedDone{false};
    std::thread::id helpedOn;
    std::vector<platform::WorkerThread> held(most);
    for (platform::WorkerThread& w : held) w.Start([&] { waitFor(release); });
    platform::WorkerThread helped;
    helped.Start([&] {
        helpedOn = std::this_thread::get_id();
        helpedStarted = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        helpedDone = true;
        release = true;
        throw std::runtime_error("helped");
    });
    bool ownerSawEnd = false;
    bool ownerGotError = false;
    std::thread owner([&] {
        waitFor(helpedStarted);
        try {
            helped.Join();
        } catch (const std::runtime_error& e) {
            ownerGotError = std::string(e.what()) == "helped";
        }
        ownerSawEnd = helpedDone.load();
    });
    held[0].Join();
    owner.join();
    for (platform::WorkerThread& w : held) w.Join();
    EXPECT_EQ(helpedOn, caller);
    EXPECT_TRUE(ownerSawEnd);
    EXPECT_TRUE(ownerGotError);
}

// Work in parts: each part runs once, the first on the caller's thread, the others beside it
// while threads start; what a part threw reaches the caller after every part is done, the
// first part's in part order; refused threads run all parts here.
TEST(WorkerThread, WorkInPartsRunsEachPartOnceAndGivesBackTheFirstFailure) {
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "threaded");
        std::optional<platform::RefuseWorkerThreads> refusal;
        if (refused) refusal.emplace();
        const size_t parts = platform::PartsFor(100, 10);
        EXPECT_EQ(parts, refused ? 1 : std::min<size_t>(10, platform::WorkerThreadsAtMost() + 1));
        EXPECT_EQ(platform::PartsFor(5, 10), 1u);
        std::vector<std::atomic<int>> runs(parts);
        std::vector<std::thread::id> ranOn(parts);
        platform::RunInParts(parts, [&](size_t k) {
            ranOn[k] = std::this_thread::get_id();
            ++runs[k];
        });
        for (size_t k = 0; k < parts; ++k) EXPECT_EQ(runs[k].load(), 1) << "part " << k;
        EXPECT_EQ(ranOn[0], std::this_thread::get_id());
        // More parts than threads, where a machine has few: the rest run at their joins.
        const size_t many = 4;
        std::atomic<int> done{0};
        try {
            platform::RunInParts(many, [&](size_t k) {
                if (k == many - 1) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                    ++done;
                    throw std::runtime_error("last");
                }
                ++done;
                if (k == 1) throw std::runtime_error("second");
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "second");
        }
        EXPECT_EQ(done.load(), static_cast<int>(many));
    }
}

// Threads started ahead of work, in a child with a pool of its own: work begun while they start
// (queued, or handed to a thread started for it) and work begun once they are idle each runs
// once, on no more threads than the pool's most.
TEST(WorkerThread, ThreadsStartedAheadTakeTheWorkBegunMeanwhileAndAfter) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::alarm(20);  // a Join that hangs ends the child
        const size_t most = platform::WorkerThreadsAtMost();
        bool ok = true;
        std::set<std::thread::id> threads;
        for (int round = 0; round < 3 && ok; ++round) {
            if (round == 0) platform::PrestartWorkerThreads();
            if (round == 1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            platform::PrestartWorkerThreads();   // nothing more to start once all are
            std::vector<std::atomic<int>> runs(most + 3);
            std::vector<std::thread::id> ranOn(runs.size());
            {
                std::vector<platform::WorkerThread> workers(runs.size());
                for (size_t i = 0; i < workers.size(); ++i) {
                    workers[i].Start([&, i] {
                        ranOn[i] = std::this_thread::get_id();
                        ++runs[i];
                    });
                }
            }
            for (size_t i = 0; i < runs.size(); ++i) {
                ok = ok && runs[i].load() == 1;
                if (ranOn[i] != std::this_thread::get_id()) threads.insert(ranOn[i]);
            }
        }
        ::_exit(ok && threads.size() <= most ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A child forked after the pool's threads started has none of them running: its work still
// runs and is joined.
TEST(WorkerThread, AForkedChildHasWorkDone) {
    platform::WorkerThread before;
    before.Start([] {});
    before.Join();
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::alarm(20);  // a Join that hangs ends the child
        int value = 0;
        platform::WorkerThread worker;
        worker.Start([&value] { value = 7; });
        worker.Join();
        ::_exit(value == 7 && !worker.Started() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << "child ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
