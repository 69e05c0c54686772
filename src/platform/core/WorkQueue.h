#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace qg {

// A fixed set of worker threads taking jobs in FIFO order. With one thread, jobs run strictly
// in the order they were queued (file writes rely on that). The destructor finishes every
// queued job before joining, so no write handed to it is lost at a clean quit.
class WorkQueue {
public:
    explicit WorkQueue(std::size_t threads);
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    void Push(std::function<void()> job);
    // Queues a job ahead of those still waiting: for work where the newest ask is the most
    // wanted one (the sprites of the screen placed last are the ones about to be drawn).
    void PushFirst(std::function<void()> job);

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace qg
