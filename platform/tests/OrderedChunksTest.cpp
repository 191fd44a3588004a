#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "platform/OrderedChunks.h"

namespace {

struct Chunk {
    size_t first = 0;
    std::vector<size_t> items;
    std::thread::id ranOn;
};

platform::OrderedChunks<Chunk>::Code ListItems() {
    return [](size_t first, size_t last) {
        Chunk c{first, {}, std::this_thread::get_id()};
        for (size_t i = first; i < last; ++i) c.items.push_back(i);
        return c;
    };
}

// Threaded and inline, the chunks taken in order hold every item once, in order, each chunk
// at least the minimum (unless there is one), no more chunks than usable processors and
// kMostChunks; the chunks after the first, and the first begun ahead, run on pool threads as
// far as the pool has threads (the others on a pool thread done or at their Take), unless
// threads are refused.
TEST(OrderedChunks, ChunksCoverTheItemsInOrder) {
    const size_t threads = std::min(platform::UsableProcessors(), platform::kMostChunks);
    struct Case {
        size_t n, minChunk;
    };
    const Case cases[] = {{0, 10}, {9, 10}, {10, 10}, {25, 10}, {1000, 1}, {7, 1}, {100000, 4096}, {5, 0}};
    for (bool refused : {false, true}) {
        std::optional<platform::RefuseWorkerThreads> refusal;
        if (refused) refusal.emplace();
        for (const Case& t : cases) {
            for (bool ahead : {false, true}) {
                SCOPED_TRACE(testing::Message() << (refused ? "refused " : "threaded ") << (ahead ? "ahead " : "")
                                                << t.n << " by " << t.minChunk);
                platform::OrderedChunks<Chunk> chunks(t.n, t.minChunk, ListItems(), ahead);
                EXPECT_GE(chunks.Count(), 1u);
                EXPECT_LE(chunks.Count(), threads);
                EXPECT_EQ(chunks.Count(), std::clamp<size_t>(t.n / std::max<size_t>(t.minChunk, 1), 1, threads));
                std::vector<size_t> all;
                for (size_t k = 0; k < chunks.Count(); ++k) {
                    const Chunk c = chunks.Take(k);
                    EXPECT_EQ(c.first, chunks.First(k));
                    EXPECT_EQ(c.first, all.size());
                    if (chunks.Count() > 1) { EXPECT_GE(c.items.size(), t.minChunk); }
                    const bool begun = k > 0 || ahead;
                    const size_t beganAs = ahead ? k : k - 1;  // among the chunks begun on threads
                    const bool here = c.ranOn == std::this_thread::get_id();
                    if (!begun || refused || platform::WorkerThreadsAtMost() == 0) { EXPECT_TRUE(here) << "chunk " << k; }
                    else if (beganAs < platform::WorkerThreadsAtMost()) { EXPECT_FALSE(here) << "chunk " << k; }
                    all.insert(all.end(), c.items.begin(), c.items.end());
                }
                EXPECT_EQ(chunks.First(chunks.Count()), t.n);
                ASSERT_EQ(all.size(), t.n);
                for (size_t i = 0; i < t.n; ++i) ASSERT_EQ(all[i], i);
            }
        }
    }
}

// What a chunk's coding throws reaches the taker at that chunk, after the chunks before it
// were taken whole; chunks not taken are waited for when the chunks go.
TEST(OrderedChunks, AnExceptionReachesTheTakeOfItsChunk) {
    if (platform::UsableProcessors() < 2) GTEST_SKIP() << "needs two chunks";
    for (bool refused : {false, true}) {
        // The failing chunk, and whether the first is begun ahead.
        for (auto [failing, ahead] :
             {std::pair{size_t{0}, false}, std::pair{size_t{0}, true}, std::pair{size_t{1}, false}}) {
            SCOPED_TRACE(testing::Message() << (refused ? "refused " : "threaded ") << (ahead ? "ahead " : "")
                                            << "chunk " << failing);
            std::optional<platform::RefuseWorkerThreads> refusal;
            if (refused) refusal.emplace();
            std::atomic<int> coded{0};
            {
                platform::OrderedChunks<size_t> chunks(200, 100, [&](size_t first, size_t last) {
                    ++coded;
                    if (first == 100 * failing) throw std::runtime_error("bad item");
                    return last - first;
                }, ahead);
                ASSERT_EQ(chunks.Count(), 2u);
                for (size_t k = 0; k < failing; ++k) EXPECT_EQ(chunks.Take(k), 100u);
                EXPECT_THROW(chunks.Take(failing), std::runtime_error);
            }
            EXPECT_EQ(coded.load(), 2);
        }
    }
}

}  // namespace
