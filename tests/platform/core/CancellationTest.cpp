#include "platform/core/Cancellation.h"
#include "platform/core/Loop.h"
#include "platform/core/Routine.h"
#include "platform/core/Task.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace qg;

namespace {

// A task that counts its steps; `keep` stands for the locals of its frame.
Task<int> Steps(int& steps, std::shared_ptr<int> keep) {
    (void)keep;
    ++steps;
    co_await Delay(0.5);
    ++steps;
    co_await Delay(0.5);
    ++steps;
    co_return steps;
}

Task<int> AwaitsAnother(Task<int> inner, bool& resumed) {
    int v = co_await inner;
    resumed = true;
    co_return v;
}

} // namespace

TEST(CancellationTest, TaskTiedToATokenEndsWithoutResumingAndItsWaitersEndToo) {
    Loop loop;
    int steps = 0;
    auto keep = std::make_shared<int>(0);
    CancellationSource owner;
    Task<int> task = Steps(steps, keep).TieTo(owner.Token());
    bool taskWaiterResumed = false, routineResumed = false, heard = false;
    Task<int> waiter = AwaitsAnother(task, taskWaiterResumed);
    RoutineHandle routine = StartRoutine([](Task<int> t, bool& resumed) -> Routine {
        co_await t;
        resumed = true;
    }(task, routineResumed));
    task.OnCompleted([task, &heard] { heard = task.IsCanceled(); });
    loop.Advance(0.6);
    EXPECT_EQ(steps, 2);

    owner.Cancel();
    // The frame is gone at once, its locals destroyed.
    EXPECT_EQ(keep.use_count(), 1);
    EXPECT_TRUE(task.IsCompleted());
    EXPECT_TRUE(task.IsCanceled());
    EXPECT_THROW(task.Result(), TaskCanceled);
    EXPECT_TRUE(heard);
    EXPECT_TRUE(waiter.IsCanceled());
    EXPECT_FALSE(routine.IsRunning());
    loop.Advance(2);
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(taskWaiterResumed);
    EXPECT_FALSE(routineResumed);
    EXPECT_EQ(loop.Routines().WaitCount(), 0u);  // the pending delay waits go with the frames

    // Tied to a token that is cancelled already: it ends at once.
    int others = 0;
    auto keep2 = std::make_shared<int>(0);
    Task<int> late = Steps(others, keep2).TieTo(owner.Token());
    EXPECT_TRUE(late.IsCanceled());
    EXPECT_EQ(keep2.use_count(), 1);

    // A task that completes is not touched by a later cancellation.
    CancellationSource second;
    int done = 0;
    Task<int> finished = Steps(done, keep).TieTo(second.Token());
    loop.Advance(1.1);
    second.Cancel();
    EXPECT_FALSE(finished.IsCanceled());
    EXPECT_EQ(finished.Result(), 3);
}

TEST(CancellationTest, RoutineTiedToATokenStopsAndOneTiedToAGoneOwnerNeverStarts) {
    Loop loop;
    int ticks = 0;
    auto keep = std::make_shared<int>(0);
    auto counting = [](int& n, std::shared_ptr<int> k) -> Routine {
        (void)k;
        for (;;) {
            ++n;
            co_await WaitSeconds{0.1};
        }
    };
    std::optional<CancellationSource> owner(std::in_place);
    RoutineHandle h = StartRoutine(counting(ticks, keep), owner->Token());
    loop.Advance(0.25);
    EXPECT_EQ(ticks, 3);
    owner.reset();  // a source that goes cancels
    EXPECT_FALSE(h.IsRunning());
    EXPECT_EQ(keep.use_count(), 1);
    loop.Advance(1);
    EXPECT_EQ(ticks, 3);

    CancellationSource gone;
    gone.Cancel();
    EXPECT_FALSE(StartRoutine(counting(ticks, keep), gone.Token()).IsRunning());
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(keep.use_count(), 1);
}

// Cancelled while its body runs (here by the body itself), a task runs on to its next await
// and ends there; a task awaiting a routine ends with it, the routine's frame freed too.
TEST(CancellationTest, CancelledWhileRunningEndsAtTheNextAwait) {
    Loop loop;
    CancellationSource owner;
    std::vector<std::string> steps;
    auto keep = std::make_shared<int>(0);
    auto body = [](CancellationSource& o, std::vector<std::string>& out, std::shared_ptr<int> k) -> Task<void> {
        (void)k;
        co_await Delay(0.1);
        o.Cancel();
        out.push_back("after cancel");
        co_await Delay(0.1);
        out.push_back("never");
    };
    Task<void> task = body(owner, steps, keep).TieTo(owner.Token());
    loop.Advance(1);
    EXPECT_EQ(steps, std::vector<std::string>{"after cancel"});
    EXPECT_TRUE(task.IsCanceled());
    EXPECT_EQ(keep.use_count(), 1);

    CancellationSource second;
    auto child = [](std::vector<std::string>& out, std::shared_ptr<int> k) -> Routine {
        (void)k;
        co_await NextFrame{};
        out.push_back("child step");
        co_await WaitSeconds{1};
        out.push_back("child never");
    };
    auto parent = [](std::vector<std::string>& out, std::shared_ptr<int> k, auto makeChild) -> Task<void> {
        co_await makeChild(out, k);
        out.push_back("parent never");
    };
    steps.clear();
    Task<void> outer = parent(steps, keep, child).TieTo(second.Token());
    loop.RunFrames(2);
    second.Cancel();
    EXPECT_EQ(keep.use_count(), 1);
    loop.Advance(2);
    EXPECT_EQ(steps, std::vector<std::string>{"child step"});
    EXPECT_TRUE(outer.IsCanceled());
}

// A loop that goes with work still waiting frees it all and resumes nothing.
TEST(CancellationTest, ShutdownDropsWaitingTasksAndRoutinesWithoutResumingThem) {
    auto keep = std::make_shared<int>(0);
    int steps = 0;
    bool resumed = false, heard = false;
    {
        Loop loop;
        Task<int> delayed = Steps(steps, keep);
        TaskCompletionSource<int> never;
        Task<int> waiting = AwaitsAnother(never.GetTask(), resumed);
        StartRoutine([](Task<int> t, bool& r, std::shared_ptr<int> k) -> Routine {
            (void)k;
            co_await t;
            r = true;
        }(never.GetTask(), resumed, keep));
        delayed.OnCompleted([&heard] { heard = true; });
        loop.Advance(0.6);
        EXPECT_EQ(steps, 2);
        EXPECT_EQ(loop.WaitingTaskCount(), 2u);
    }
    EXPECT_EQ(keep.use_count(), 1);
    EXPECT_EQ(steps, 2);
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(heard);
}
