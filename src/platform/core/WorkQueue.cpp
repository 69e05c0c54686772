/*
 * Runs queued jobs on worker threads that share one deque, guarded by mutex_. Push and PushFirst
 * add at opposite ends and wake one worker, which takes from the front. Once stopping_ is set,
 * workers leave only when the deque is empty.
 */
#include "platform/core/WorkQueue.h"

#include "platform/core/Log.h"

#include <exception>
#include <string>

namespace qg {

WorkQueue::WorkQueue(std::size_t threads) {
    // With no worker, queued jobs would never run, and the destructor would discard them.
    if (threads == 0) threads = 1;
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

WorkQueue::~WorkQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    for (auto& t : threads_) t.join();
}

void WorkQueue::Push(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    cv_.notify_one();
}

void WorkQueue::PushFirst(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_front(std::move(job));
    }
    cv_.notify_one();
}

void WorkQueue::Run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            cv_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;  // stopping and drained
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        try {
            // Runs outside the lock, so other workers and Push go on meanwhile; an exception
            // leaving the thread would end the program.
            job();
        } catch (const std::exception& e) {
            Log::Error(std::string("worker job failed: ") + e.what());
        } catch (...) {
            Log::Error("worker job failed");
        }
    }
}

} // namespace qg
