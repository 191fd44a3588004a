// Work handed to a thread of the process's worker pool and taken back with Join. The pool's
// threads start at the first work that finds none idle, at most WorkerThreadsAtMost() of them,
// and then wait for more work until the process ends. Work that finds every thread busy waits
// for the next one done, or runs on the joiner's thread at Join when none took it by then. With
// no pool thread at all (none can start, or threads refused), the work runs inline, at once.
// What the work throws (std::bad_alloc among others) reaches the caller of Join instead of
// ending the process.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>

namespace platform {

class WorkerPool;
struct WorkerPoolThread;

// Pool threads at the most, whatever the processors: each costs memory for its stack, and more
// work at once than this waits on the heap lock and the disc rather than on a processor.
constexpr size_t kMostWorkerThreads = 6;

// The processors this process may run on (its CPU affinity, as it was at the first call), at
// least 1.
size_t UsableProcessors();
// The pool's size: one processor fewer than usable (the caller's thread has one), at most
// kMostWorkerThreads.
size_t WorkerThreadsAtMost();

class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // Waits for the work; what it threw and no Join took is dropped.
    ~WorkerThread();

    // Begins `work` on a pool thread, or runs it here when none is idle and none can start.
    // Work begun before and not yet joined is joined first.
    void Start(std::function<void()> work);
    // Waits for the work begun last and rethrows what it threw. Nothing to wait for: returns.
    // While a pool thread runs it, work queued meanwhile (anyone's) runs here, so that the
    // joiner's processor is not left idle.
    void Join();
    // Work has begun and has not been joined.
    bool Started() const { return started_; }
    // The work begun went to the pool (running, waiting for a thread, or done there).
    bool Threaded() const { return pool_ != nullptr; }

private:
    friend class WorkerPool;

    void Run() noexcept;
    // Waits until the pool thread is done with the work.
    void Wait() noexcept;

    std::function<void()> work_;
    std::exception_ptr error_;
    WorkerPool* pool_ = nullptr;          // the work went to it, until Wait
    WorkerPoolThread* thread_ = nullptr;  // running the work (under the pool's lock while queued)
    bool queued_ = false;                 // waiting for a pool thread; under the pool's lock
    bool done_ = false;                   // under the running pool thread's lock
    bool started_ = false;
};

// Starts the pool's threads that are not running yet, on a thread of their own, so that work
// begun soon after finds them idle rather than waiting for its thread to start (a thread's start
// is slow on some systems); returns at once.
void PrestartWorkerThreads();

// Work split in `parts` parts: work(part) for each, the parts after the first on worker threads
// and the first here; returns when all are done. What a part threw reaches the caller then (the
// first such part's, in part order).
void RunInParts(size_t parts, const std::function<void(size_t part)>& work);
// The parts for `items` items of at least `least` each: as many as the worker threads and this
// one at most (1 while threads are refused), at least 1.
size_t PartsFor(size_t items, size_t least);

// While one lives, worker threads fail to start as when the system has none to give, and
// their work runs inline: for tests and measurements.
class RefuseWorkerThreads {
public:
    RefuseWorkerThreads();
    ~RefuseWorkerThreads();
    RefuseWorkerThreads(const RefuseWorkerThreads&) = delete;
    RefuseWorkerThreads& operator=(const RefuseWorkerThreads&) = delete;
};

}  // namespace platform
