#include "platform/WorkerThread.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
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
    // Queues work for the next pool thread that is done; false when the pool has no threads.
    bool Queue(WorkerThread* work);
    // Starts the threads short of the most, one after the other, on a thread of its own.
    void Prestart();
    // Takes queued work back; false when a pool thread has it (`*thread`) or had it.
    bool Unqueue(WorkerThread* work, WorkerPoolThread** thread);
    // Runs the work queued first on the calling thread, as a pool thread would; false when
    // none is queued.
    bool RunQueuedHere();

private:
    // A pool thread's life: started ahead of work (`prestarted`), takes the work queued or is
    // idle, else it is handed its work by the thread that took it; then waits for work, runs it
    // and the work queued meanwhile, and is idle again.
    void Serve(WorkerPoolThread* self, bool prestarted);
    // The queued work next for `self`, or null with `self` idle; under mutex_.
    WorkerThread* NextFor(WorkerPoolThread* self);

    std::mutex mutex_;  // taken after a pool thread's own, never before
    std::vector<WorkerPoolThread*> idle_;
    std::deque<WorkerThread*> queued_;
    size_t started_ = 0;
    bool prestarting_ = false;
    const size_t most_;
};

namespace {

std::atomic<int> refusals{0};
std::atomic<WorkerPool*> pool{nullptr};

// The records through which a thread that runs queued work (not a pool thread) stands for a pool
// thread to those who wait for that work. A record is never freed, as a joiner may still take its
// lock after the work is done and the thread gone; a thread's record goes back to the list at the
// thread's end, for the next thread.
struct HelperRecords {
    std::mutex lock;
    std::vector<std::unique_ptr<WorkerPoolThread>> all;
    std::vector<WorkerPoolThread*> free;
};

HelperRecords& Helpers() {
    static HelperRecords* const records = new HelperRecords;   // never destroyed: threads end after statics
    return *records;
}

struct HelperSlot {
    WorkerPoolThread* record = nullptr;
    ~HelperSlot() {
        if (!record) return;
        HelperRecords& h = Helpers();
        std::lock_guard lock(h.lock);
        h.free.push_back(record);
    }
};

// The calling thread's record.
WorkerPoolThread* HelperRecord() {
    static thread_local HelperSlot slot;
    if (!slot.record) {
        HelperRecords& h = Helpers();
        std::lock_guard lock(h.lock);
        if (!h.free.empty()) {
            slot.record = h.free.back();
            h.free.pop_back();
        } else {
            h.all.push_back(std::make_unique<WorkerPoolThread>());
            slot.record = h.all.back().get();
        }
    }
    return slot.record;
}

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
    std::thread(&WorkerPool::Serve, this, thread.get(), false).detach();
    ++started_;
    return thread.release();
}

bool WorkerPool::Queue(WorkerThread* work) {
    std::lock_guard lock(mutex_);
    if (most_ == 0) return false;
    work->queued_ = true;
    queued_.push_back(work);
    return true;
}

bool WorkerPool::Unqueue(WorkerThread* work, WorkerPoolThread** thread) {
    std::lock_guard lock(mutex_);
    *thread = work->thread_;
    if (!work->queued_) return false;
    work->queued_ = false;
    queued_.erase(std::find(queued_.begin(), queued_.end(), work));
    return true;
}

bool WorkerPool::RunQueuedHere() {
    WorkerPoolThread* const here = HelperRecord();
    WorkerThread* work = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (queued_.empty()) return false;
        work = queued_.front();
        queued_.pop_front();
        work->queued_ = false;
        work->thread_ = here;
    }
    work->Run();
    {
        std::lock_guard lock(here->mutex);
        work->done_ = true;
    }
    here->finished.notify_all();
    return true;
}

void WorkerPool::Prestart() {
    {
        std::lock_guard lock(mutex_);
        if (prestarting_ || started_ >= most_) return;
        prestarting_ = true;
    }
    try {
        std::thread([this] {
            for (;;) {
                std::unique_ptr<WorkerPoolThread> thread;
                {
                    std::lock_guard lock(mutex_);
                    if (started_ >= most_) break;
                    thread = std::make_unique<WorkerPoolThread>();
                    ++started_;
                }
                try {
                    std::thread(&WorkerPool::Serve, this, thread.get(), true).detach();
                    thread.release();
                } catch (const std::exception&) {
                    std::lock_guard lock(mutex_);
                    --started_;
                    break;
                }
            }
            std::lock_guard lock(mutex_);
            prestarting_ = false;
        }).detach();
    } catch (const std::exception&) {
        std::lock_guard lock(mutex_);
        prestarting_ = false;
    }
}

void WorkerPool::Serve(WorkerPoolThread* self, bool prestarted) {
    std::unique_lock lock(self->mutex);
    if (prestarted) {
        std::lock_guard poolLock(mutex_);
        self->work = NextFor(self);
    }
    for (;;) {
        self->wake.wait(lock, [self] { return self->work != nullptr; });
        WorkerThread* work = std::exchange(self->work, nullptr);
        while (work) {
            lock.unlock();
            work->Run();
            lock.lock();
            // Queued work next; else idle before the joiner hears of it, so that work begun
            // after a Join finds the thread.
            WorkerThread* next = nullptr;
            {
                std::lock_guard poolLock(mutex_);
                next = NextFor(self);
            }
            work->done_ = true;
            self->finished.notify_all();
            work = next;
        }
    }
}

WorkerThread* WorkerPool::NextFor(WorkerPoolThread* self) {
    if (queued_.empty()) {
        idle_.push_back(self);
        return nullptr;
    }
    WorkerThread* next = queued_.front();
    queued_.pop_front();
    next->queued_ = false;
    next->thread_ = self;
    return next;
}

void PrestartWorkerThreads() {
    if (refusals.load() > 0) return;
    try {
        WorkerPool::Get().Prestart();
    } catch (const std::exception&) {
    }
}

void RunInParts(size_t parts, const std::function<void(size_t)>& work) {
    if (parts == 0) return;
    const std::unique_ptr<WorkerThread[]> workers(new WorkerThread[parts - 1]);
    for (size_t k = 1; k < parts; ++k) workers[k - 1].Start([&work, k] { work(k); });
    std::exception_ptr first;
    try {
        work(0);
    } catch (...) {
        first = std::current_exception();
    }
    for (size_t k = 1; k < parts; ++k) {
        try {
            workers[k - 1].Join();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

size_t PartsFor(size_t items, size_t least) {
    const size_t threads = refusals.load() > 0 ? 0 : WorkerThreadsAtMost();
    return std::clamp<size_t>(least > 0 ? items / least : items, 1, threads + 1);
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
    if (!pool_) return;
    WorkerPoolThread* thread = nullptr;
    // Work still queued runs here. While a thread runs it, the work queued after it runs here
    // rather than this thread standing idle.
    if (pool_->Unqueue(this, &thread)) {
        Run();
    } else {
        for (;;) {
            {
                std::lock_guard lock(thread->mutex);
                if (done_) break;
            }
            if (!pool_->RunQueuedHere()) {
                std::unique_lock lock(thread->mutex);
                thread->finished.wait(lock, [this] { return done_; });
                break;
            }
        }
    }
    pool_ = nullptr;
    thread_ = nullptr;
}

void WorkerThread::Start(std::function<void()> work) {
    Join();
    // The work stays a member, so that it is still there to run here when no thread takes it.
    work_ = std::move(work);
    error_ = nullptr;
    started_ = true;
    if (refusals.load() > 0) {
        Run();
        return;
    }
    // An idle pool thread takes the work, else the next one done; a pool without threads, or
    // no memory for one, runs it here.
    WorkerPoolThread* thread = nullptr;
    WorkerPool* pool = nullptr;
    try {
        pool = &WorkerPool::Get();
        thread = pool->Take();
    } catch (const std::exception&) {
        pool = nullptr;
    }
    done_ = false;
    if (!thread) {
        if (pool && pool->Queue(this)) {
            pool_ = pool;
            return;
        }
        Run();
        return;
    }
    pool_ = pool;
    thread_ = thread;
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
