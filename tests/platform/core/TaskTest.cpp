/*
 * Checks how coroutine tasks carry results, errors and cancellation to whoever awaits them, with a
 * Loop that the test steps by hand. The small coroutines at the top wait on Delay, so they finish
 * only as the loop advances; other tests use a TaskCompletionSource and so pick the moment of
 * completion themselves. Each test builds its Loop before it starts a coroutine, and the last one
 * destroys it early to see what happens to the frames still waiting.
 */
#include "LogCapture.h"

#include "platform/core/Loop.h"
#include "platform/core/Task.h"
#include "platform/core/Time.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

using namespace qg;

namespace {

Task<int> AddLater(int a, int b) {
    co_await Delay(0.5);
    co_return a + b;
}

Task<int> Failing() {
    co_await Delay(0.1);
    throw std::runtime_error("transfer failed");
}

// Keeps `alive` in its frame while it waits, so that the frame's end shows in its count.
Task<int> WaitLong(std::shared_ptr<int> alive, int& resumed) {
    co_await Delay(60);
    ++resumed;
    co_return *alive;
}

Task<void> AwaitWaitLong(std::shared_ptr<int> alive, int& resumed) {
    // The inner task stays in this frame, so two frames hold `alive` while the delay runs.
    Task<int> inner = WaitLong(alive, resumed);
    co_await inner;
    ++resumed;
}

} // namespace

TEST(TaskTest, RoutineAwaitsATaskAndSeesItsResultOrError) {
    Loop loop;
    int sum = 0;
    std::int64_t at = 0;
    std::string error;
    // The closure has to outlive the routine: a coroutine lambda reaches its captures through the
    // closure object, and `body` lives to the end of the test.
    auto body = [&]() -> Routine {
        sum = co_await AddLater(2, 3);
        at = Time::frameCount;
        try {
            co_await Failing();
        } catch (const std::exception& e) {
            error = e.what();
        }
    };
    StartRoutine(body());
    loop.Advance(2);
    EXPECT_EQ(sum, 5);
    // A 0.5 s delay that ends on frame 30 means the loop steps 60 frames a second.
    EXPECT_EQ(at, 30);
    EXPECT_EQ(error, "transfer failed");
}

TEST(TaskTest, StoppedRoutineDoesNotResumeWhenItsTaskCompletes) {
    Loop loop;
    bool resumed = false;
    TaskCompletionSource<int> tcs;
    // What the routine needs comes in as parameters, which are kept in its frame; captures would
    // die with the temporary lambda at the end of this statement.
    auto h = StartRoutine([](Task<int> t, bool& r) -> Routine {
        co_await t;
        r = true;
    }(tcs.GetTask(), resumed));
    h.Stop();
    tcs.SetResult(1);
    loop.RunFrames(2);
    EXPECT_FALSE(resumed);
}

TEST(TaskTest, ForgetLogsAnEscapedErrorInsteadOfTerminating) {
    Loop loop;
    LogCapture log;
    Failing().Forget();
    loop.Advance(1);
    EXPECT_TRUE(log.Contains("task failed: transfer failed"));
}

TEST(TaskTest, WhenAllWaitsForEveryTaskAndReportsTheFirstError) {
    Loop loop;
    auto all = WhenAll(std::vector<Task<int>>{AddLater(1, 1), AddLater(2, 2)});
    // The failure comes at 0.1 s, before the delay's 0.2 s, and its error crosses two tasks, the
    // lambda's and WhenAll's, before Result() rethrows it.
    auto broken = WhenAll(std::vector<Task<void>>{Delay(0.2), []() -> Task<void> { co_await Failing(); }()});
    loop.Advance(1);
    ASSERT_TRUE(all.IsCompleted());
    EXPECT_EQ(all.Result(), (std::vector<int>{2, 4}));
    ASSERT_TRUE(broken.IsFaulted());
    EXPECT_THROW(broken.Result(), std::runtime_error);
}

TEST(TaskTest, BackgroundWorkCompletesOnTheMainLoop) {
    Loop loop;
    auto mainThread = std::this_thread::get_id();
    std::thread::id workedOn, continuedOn;
    auto task = RunInBackground([&] {
        workedOn = std::this_thread::get_id();
        return 7;
    });
    task.OnCompleted([&] { continuedOn = std::this_thread::get_id(); });
    ASSERT_TRUE(loop.PumpUntil([&] { return task.IsCompleted(); }, 5));
    EXPECT_EQ(task.Result(), 7);
    EXPECT_NE(workedOn, mainThread);
    EXPECT_EQ(continuedOn, mainThread);

    auto thrown = RunOnFileIo([]() -> int { throw std::runtime_error("disk full"); });
    ASSERT_TRUE(loop.PumpUntil([&] { return thrown.IsCompleted(); }, 5));
    EXPECT_TRUE(thrown.IsFaulted());
}

TEST(TaskTest, SharedTaskStartsOnceAndItsErrorReachesEveryAwaiter) {
    Loop loop;
    SharedTasks<std::string, std::string> shared;
    int starts = 0;
    TaskCompletionSource<std::string> transfer;
    auto start = [&]() -> Task<std::string> {
        ++starts;
        return transfer.GetTask();
    };
    std::vector<std::string> seen;
    // All three requests use one key while `transfer` is pending, so `start` runs for the first
    // and the other two join the same transfer.
    for (int i = 0; i < 3; ++i) {
        StartRoutine([](Task<std::string> t, std::vector<std::string>& out) -> Routine {
            try {
                out.push_back(co_await t);
            } catch (const std::exception& e) {
                out.push_back(std::string("error: ") + e.what());
            }
        }(shared.GetOrStart("photo_1", start), seen));
    }
    EXPECT_EQ(starts, 1);
    transfer.SetException(std::make_exception_ptr(std::runtime_error("404")));
    loop.RunFrames(1);
    EXPECT_EQ(seen, (std::vector<std::string>(3, "error: 404")));
    // Once it has ended, the next request starts afresh.
    EXPECT_FALSE(shared.IsRunning("photo_1"));
    TaskCompletionSource<std::string> retry;
    auto again = shared.GetOrStart("photo_1", [&]() -> Task<std::string> { ++starts; return retry.GetTask(); });
    retry.SetResult("bytes");
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(again.Result(), "bytes");
}

TEST(TaskTest, ShutdownEndsPendingDelaysAndDestroysTheFramesWaitingForThem) {
    auto alive = std::make_shared<int>(1);
    std::weak_ptr<int> frames = alive;
    int resumed = 0;
    // Declared outside the block so that their state can still be asked for after the loop is
    // destroyed.
    Task<void> outer;
    Task<int> shared;
    {
        Loop loop;
        outer = AwaitWaitLong(alive, resumed);  // a task awaiting a task awaiting the delay
        WaitLong(alive, resumed).Forget();      // nobody awaits it
        shared = WaitLong(alive, resumed);
        StartRoutine([](Task<int> t, std::shared_ptr<int> keep, int& r) -> Routine {
            co_await t;
            r += *keep;
        }(shared, alive, resumed));
        alive.reset();
        loop.Advance(1);
        // Two references sit in `outer`'s pair of frames, one in the forgotten task, one in
        // `shared` and one in the routine's `keep`: 2 + 1 + 1 + 1 = 5. The weak pointer does not
        // count, and the test gave up its own reference above.
        EXPECT_EQ(frames.use_count(), 5);
    }
    // Every frame is gone, none ran on, and the tasks end cancelled, without a result.
    EXPECT_TRUE(frames.expired());
    EXPECT_EQ(resumed, 0);
    EXPECT_TRUE(outer.IsCanceled());
    EXPECT_TRUE(shared.IsCanceled());
}
