// Items [0, n) cut into ordered chunks that are coded at once on worker threads and taken back
// one by one, in order. A chunk holds at least a given number of items and there are no more
// chunks than usable processors (nor than kMostChunks), so few items make one chunk. The first
// chunk is coded on the taker's thread when it is taken, or on a worker thread too when the
// taker comes later; a chunk that finds no worker thread is coded inline (WorkerThread).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/WorkerThread.h"

namespace platform {

// Chunks at the most, whatever the hardware threads: a thread more costs its start and the wait
// for the last to end, which on a busy or virtual machine outweighs a smaller share of the work.
constexpr size_t kMostChunks = 4;

// The number of chunks of n items: each at least `minChunk` items, at most one per usable
// processor and kMostChunks, at least one.
size_t ChunkCount(size_t n, size_t minChunk);

template <class Result>
class OrderedChunks {
public:
    // Codes the items [first, last) of one chunk. It runs on several threads at once: what it
    // reads must not change while chunks are coded, and it writes only what it returns.
    using Code = std::function<Result(size_t first, size_t last)>;

    // Begins the chunks after the first on worker threads, and the first too with `ahead`.
    OrderedChunks(size_t n, size_t minChunk, Code code, bool ahead = false)
        : n_(n), count_(ChunkCount(n, minChunk)), code_(std::move(code)), results_(count_),
          workers_(std::make_unique<WorkerThread[]>(count_)) {
        for (size_t k = ahead ? 0 : 1; k < count_; ++k) {
            workers_[k].Start([this, k] { results_[k].emplace(code_(First(k), First(k + 1))); });
        }
    }
    OrderedChunks(const OrderedChunks&) = delete;
    OrderedChunks& operator=(const OrderedChunks&) = delete;
    // Waits for the chunks not taken; what they threw is dropped.
    ~OrderedChunks() = default;

    size_t Count() const { return count_; }
    // The first item of chunk k (n for k = Count()).
    size_t First(size_t k) const { return n_ * k / count_; }
    // The result of chunk k, each chunk taken once: waited for, or coded here when it is the
    // first and not begun ahead. What its coding threw is thrown here.
    Result Take(size_t k) {
        if (k == 0 && !workers_[0].Started()) return code_(0, First(1));
        workers_[k].Join();
        return std::move(*results_[k]);
    }

private:
    const size_t n_;
    const size_t count_;
    const Code code_;
    std::vector<std::optional<Result>> results_;
    // Last, so that the threads end before what they use goes.
    std::unique_ptr<WorkerThread[]> workers_;
};

}  // namespace platform
