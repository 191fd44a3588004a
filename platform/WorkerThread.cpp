#include "platform/WorkerThread.h"

#include <atomic>
#include <system_error>
#include <utility>

namespace platform {

namespace {

std::atomic<int> refusals{0};

}  // namespace

RefuseWorkerThreads::RefuseWorkerThreads() { ++refusals; }
RefuseWorkerThreads::~RefuseWorkerThreads() { --refusals; }

WorkerThread::~WorkerThread() {
    if (thread_.joinable()) thread_.join();
}

void WorkerThread::Run() noexcept {
    try {
        work_();
    } catch (...) {
        error_ = std::current_exception();
    }
}

void WorkerThread::Start(std::function<void()> work) {
    Join();
    work_ = std::move(work);
    error_ = nullptr;
    started_ = true;
    try {
        if (refusals.load() > 0) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        // The work stays a member, so that it is still there to run here when the start fails.
        thread_ = std::thread([this] { Run(); });
        return;
    } catch (const std::system_error&) {
    }
    Run();
}

void WorkerThread::Join() {
    if (thread_.joinable()) thread_.join();
    if (!started_) return;
    started_ = false;
    work_ = nullptr;
    if (std::exception_ptr error = std::exchange(error_, nullptr)) std::rethrow_exception(error);
}

}  // namespace platform
