// Work handed to a thread of its own and taken back with Join. When no thread can start, the
// work runs inline, at once; what the work throws (std::bad_alloc among others) reaches the
// caller of Join instead of ending the process.
#pragma once

#include <exception>
#include <functional>
#include <thread>

namespace platform {

class WorkerThread {
public:
    WorkerThread() = default;
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;
    // Waits for the work; what it threw and no Join took is dropped.
    ~WorkerThread();

    // Begins `work` on a thread of its own, or runs it here when no thread starts. Work begun
    // before and not yet joined is joined first.
    void Start(std::function<void()> work);
    // Waits for the work begun last and rethrows what it threw. Nothing to wait for: returns.
    void Join();
    // Work has begun and has not been joined.
    bool Started() const { return started_; }
    // The work begun runs (or ran) on a thread of its own.
    bool Threaded() const { return thread_.joinable(); }

private:
    void Run() noexcept;

    std::function<void()> work_;
    std::exception_ptr error_;
    std::thread thread_;
    bool started_ = false;
};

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
