/*
 * Steps a Loop by hand, or on the real clock in the last test, and checks phase order, time counts
 * and work posted from outside. Loop::Post is static and reaches the loop that is alive, so a Loop
 * has to exist before anything is posted. Time is static as well and is read straight after
 * stepping.
 */
#include "platform/core/Loop.h"
#include "platform/core/Time.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace qg;

TEST(LoopTest, FramePhasesRunInOrderWithPostedCallbacksAfterEvents) {
    Loop loop;
    std::vector<std::string> order;
    // The hooks are added out of phase order, which shows that the phase decides when a hook runs,
    // not the order of adding.
    loop.AddHook(FramePhase::Render, [&] { order.push_back("render"); });
    loop.AddHook(FramePhase::Tweens, [&] { order.push_back("tweens"); });
    loop.AddHook(FramePhase::Update, [&] { order.push_back("update"); });
    loop.AddHook(FramePhase::Destroy, [&] { order.push_back("destroy"); });
    loop.AddHook(FramePhase::Events, [&] { order.push_back("events"); });
    Loop::Post([&] { order.push_back("posted1"); });
    Loop::Post([&] { order.push_back("posted2"); });
    loop.RunFrames(1);
    EXPECT_EQ(order, (std::vector<std::string>{"events", "posted1", "posted2", "update", "tweens", "destroy", "render"}));
}

TEST(LoopTest, ManualClockStepsWholeFramesAndCarriesTheRest) {
    Loop loop;
    loop.Advance(1.0);
    EXPECT_EQ(Time::frameCount, 60);
    EXPECT_NEAR(Time::time, 1.0, 1e-9);
    loop.Advance(0.01);  // less than a frame: nothing yet
    EXPECT_EQ(Time::frameCount, 60);
    // Two steps of 0.01 make 0.02 s, over the 1/60 s (about 0.0167) of a frame, so one frame runs
    // and about 0.0033 s is carried on.
    loop.Advance(0.01);
    EXPECT_EQ(Time::frameCount, 61);

    Time::timeScale = 0.5f;
    loop.Advance(1.0);
    // Sixty more frames add 1 s unscaled and 0.5 s scaled; the two clocks were equal until here.
    EXPECT_NEAR(Time::unscaledTime - Time::time, 0.5, 1e-6);
    EXPECT_FLOAT_EQ(Time::deltaTime, 0.5f / 60);
    EXPECT_FLOAT_EQ(Time::unscaledDeltaTime, 1.0f / 60);
}

TEST(LoopTest, PostFromAnotherThreadRunsOnTheMainLoop) {
    Loop loop;
    std::thread::id ranOn;
    bool done = false;
    std::thread worker([&] { Loop::Post([&] { ranOn = std::this_thread::get_id(); done = true; }); });
    worker.join();
    EXPECT_TRUE(loop.PumpUntil([&] { return done; }, 5));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(LoopTest, PostWithoutALoopIsRefused) {
    EXPECT_FALSE(Loop::Post([] {}));
    { Loop loop; EXPECT_TRUE(Loop::Post([] {})); }
    EXPECT_FALSE(Loop::Post([] {}));
}

TEST(LoopTest, ManualWallClockMovesWithTheLoop) {
    Loop loop;
    auto start = std::chrono::sys_days{std::chrono::year{2026} / 12 / 27} + std::chrono::hours{10};
    Time::SetWallClock(std::make_shared<ManualWallClock>(start, 3600));
    loop.Advance(90);
    EXPECT_EQ(std::chrono::duration_cast<std::chrono::seconds>(Time::UtcNow() - start).count(), 90);
    EXPECT_EQ(Time::UtcOffsetSecondsAt(Time::UtcNow()), 3600);
    // The wall clock is static state, so it is put back for the tests that follow.
    Time::SetWallClock(nullptr);
}

// On the real clock a chain of work handed back from other threads moves on between frames:
// each step runs as soon as it is posted, followed by the between-frames hooks, without
// waiting for the next frame (at 0.2 frames a second a second frame would take 5 s).
TEST(LoopTest, TheRealClockRunsPostedWorkBeforeTheNextFrame) {
    Loop loop;
    std::vector<std::string> order;
    loop.AddBetweenFramesHook([&] { order.push_back("between, frame " + std::to_string(Time::frameCount)); });
    std::function<void(int)> step = [&](int n) {
        order.push_back("step " + std::to_string(n) + ", frame " + std::to_string(Time::frameCount));
        if (n == 3) {
            loop.Quit();
            return;
        }
        // A worker posts the next step back to the loop, so steps 2 and 3 arrive between frames
        // and are each followed by the hook, the last even after Quit. Step 1 runs inside Update
        // and has no such entry of its own.
        loop.Workers().Push([&step, n] { Loop::Post([&step, n] { step(n + 1); }); });
    };
    loop.AddHook(FramePhase::Update, [&] {
        if (Time::frameCount == 1) step(1);
    });
    loop.Run(0.2);
    EXPECT_EQ(Time::frameCount, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"step 1, frame 1", "step 2, frame 1", "between, frame 1",
                                               "step 3, frame 1", "between, frame 1"}));
}
