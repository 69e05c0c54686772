#include "platform/core/WorkQueue.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>

namespace {

TEST(WorkQueueTest, JobsRunInOrderAndJobsQueuedFirstGoAheadOfTheWaitingOnes) {
    std::string order;
    std::mutex orderMutex;
    auto note = [&](char c) {
        std::lock_guard lock(orderMutex);
        order.push_back(c);
    };
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> started;
    {
        qg::WorkQueue queue(1);
        // The one thread is busy while the others are queued, so their order is the queue's.
        queue.Push([&, released] {
            started.set_value();
            released.wait();
            note('0');
        });
        started.get_future().wait();
        queue.Push([&] { note('a'); });
        queue.Push([&] { note('b'); });
        queue.PushFirst([&] { note('c'); });
        queue.PushFirst([&] { note('d'); });
        release.set_value();
    }  // the destructor runs every queued job
    EXPECT_EQ(order, "0dcab");
}

} // namespace
