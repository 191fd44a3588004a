#include "platform/WorkerThread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

// One thread of the pool and what it was handed.
struct WorkerPoolThread {
    std::mutex mutex;
    std::condition_variable wake;      // work was handed over
    std::condition_variable finished;  // the work handed over is done
    WorkerThread* work = nullptr;      // handed over and not done
};

// The idle threads of the pool. Neither the pool nor its threads ever end: a process ends with
// its threads waiting for work, and a pool thread's mutex outlives every wait on it.
class WorkerPool {
public:
    explicit WorkerPool(size_t most) : most_(most) {}

    // The process's pool, made at the first use; a child process makes its own after a fork,
    // as the threads of the parent's do not run in it.
    static WorkerPool& Get();

    // An idle thread, or a new one while there are fewer than the most; null when neither.
    WorkerPoolThread* Take();

private:
    // A pool thread's life: waits for work, runs it, is idle again.
    void Serve(WorkerPoolThread* self);

    std::mutex mutex_;  // taken after a pool thread's own, never before
    std::vector<WorkerPoolThread*> idle_;
    size_t started_ = 0;
    const size_t most_;
};

namespace {

std::atomic<int> refusals{0};
std::atomic<WorkerPool*> pool{nullptr};

size_t AffinityCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<size_t>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

size_t UsableProcessors() {
    static const size_t count = AffinityCount();
    return count;
}

size_t WorkerThreadsAtMost() { return std::min(UsableProcessors() - 1, kMostWorkerThreads); }

WorkerPool& WorkerPool::Get() {
    WorkerPool* existing = pool.load(std::memory_order_acquire);
    if (existing) return *existing;
    static std::once_flag forkHandler;
    std::call_once(forkHandler, [] {
        ::pthread_atfork(nullptr, nullptr, [] { pool.store(nullptr, std::memory_order_relaxed); });
    });
    auto made = std::make_unique<WorkerPool>(WorkerThreadsAtMost());
    if (!pool.compare_exchange_strong(existing, made.get(), std::memory_order_acq_rel)) return *existing;
    return *made.release();
}

WorkerPoolThread* WorkerPool::Take() {
    std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
        WorkerPoolThread* thread = idle_.back();
        idle_.pop_back();
        return thread;
    }
    if (started_ >= most_) return nullptr;
    auto thread = std::make_unique<WorkerPoolThread>();
    std::thread(&WorkerPool::Serve, this, thread.get()).detach();
    ++started_;
    return thread.release();
}

void WorkerPool::Serve(WorkerPoolThread* self) {
    std::unique_lock lock(self->mutex);
    for (;;) {
        self->wake.wait(lock, [self] { return self->work != nullptr; });
        WorkerThread* work = std::exchange(self->work, nullptr);
        lock.unlock();
        work->Run();
        lock.lock();
        // Idle before the joiner hears of it, so that work begun after a Join finds it.
        {
            std::lock_guard poolLock(mutex_);
            idle_.push_back(self);
        }
        work->done_ = true;
        self->finished.notify_all();
    }
}

RefuseWorkerThreads::RefuseWorkerThreads() { ++refusals; }
RefuseWorkerThreads::~RefuseWorkerThreads() { --refusals; }

WorkerThread::~WorkerThread() { Wait(); }

void WorkerThread::Run() noexcept {
    try {
        work_();
    } catch (...) {
        error_ = std::current_exception();
    }
}

void WorkerThread::Wait() noexcept {
    if (!thread_) return;
    std::unique_lock lock(thread_->mutex);
    thread_->finished.wait(lock, [this] { return done_; });
    lock.unlock();
    thread_ = nullptr;
}

void WorkerThread::Start(std::function<void()> work) {
    Join();
    // The work stays a member, so that it is still there to run here when no thread takes it.
    work_ = std::move(work);
    error_ = nullptr;
    started_ = true;
    WorkerPoolThread* thread = nullptr;
    if (refusals.load() == 0) {
        try {
            thread = WorkerPool::Get().Take();
        } catch (const std::exception&) {  // no thread or no memory for one
        }
    }
    if (!thread) {
        Run();
        return;
    }
    thread_ = thread;
    done_ = false;
    {
        std::lock_guard lock(thread->mutex);
        thread->work = this;
    }
    thread->wake.notify_one();
}

void WorkerThread::Join() {
    Wait();
    if (!started_) return;
    started_ = false;
    work_ = nullptr;
    if (std::exception_ptr error = std::exchange(error_, nullptr)) std::rethrow_exception(error);
}

}  // namespace platform
