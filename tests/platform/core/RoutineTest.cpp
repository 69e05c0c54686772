/*
 * Runs coroutines on a manually stepped Loop and checks when their waits resume, where exceptions
 * go and that stopped routines free their frames. StartRoutine runs a routine at once up to its
 * first wait, so step counts include one from before the first frame. Shared pointers passed into
 * routines serve as probes: a use count back at 1 means that the frame and its copies are gone.
 */
#include "LogCapture.h"

#include "platform/core/Loop.h"
#include "platform/core/Routine.h"
#include "platform/core/Time.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

using namespace qg;

namespace {

// Records the frame at which each step of a routine ran.
struct Trace {
    std::vector<std::int64_t> frames;
    void Mark() { frames.push_back(Time::frameCount); }
};

Routine Waits(Trace& t) {
    t.Mark();                               // at start, frame 0
    co_await NextFrame{};
    t.Mark();                               // frame 1
    co_await WaitSeconds{1.0};
    t.Mark();                               // 60 frames later
    co_await WaitSecondsRealtime{0.5};
    t.Mark();
    co_await WaitSeconds{0};
    t.Mark();                               // never in the same frame
}

} // namespace

TEST(RoutineTest, WaitsResumeAtTheRightFrame) {
    Loop loop;
    Trace t;
    auto h = StartRoutine(Waits(t));
    EXPECT_EQ(t.frames, (std::vector<std::int64_t>{0}));
    loop.Advance(5);
    // At 60 frames a second, 1 + 60 = 61 for the scaled second, 61 + 30 = 91 for the realtime half
    // second, and one more frame for the zero wait.
    EXPECT_EQ(t.frames, (std::vector<std::int64_t>{0, 1, 61, 91, 92}));
    EXPECT_FALSE(h.IsRunning());
}

TEST(RoutineTest, ScaledWaitsFollowTimeScaleAndRealtimeWaitsDoNot) {
    Loop loop;
    Time::timeScale = 0.5f;
    std::int64_t scaledAt = -1, realAt = -1;
    // The lambda captures nothing and takes its target as a parameter, so the routine does not
    // depend on the temporary lambda after this statement.
    StartRoutine([](std::int64_t& at) -> Routine { co_await WaitSeconds{1}; at = Time::frameCount; }(scaledAt));
    StartRoutine([](std::int64_t& at) -> Routine { co_await WaitSecondsRealtime{1}; at = Time::frameCount; }(realAt));
    loop.Advance(3);
    // At half scale a frame adds 1/120 s of scaled time, so 1 s takes 120 frames.
    EXPECT_EQ(scaledAt, 120);
    EXPECT_EQ(realAt, 60);
}

TEST(RoutineTest, WaitUntilAndNestedRoutines) {
    Loop loop;
    bool flag = false;
    std::vector<std::string> steps;
    auto child = [](std::vector<std::string>& s) -> Routine {
        s.push_back("child begins");
        co_await NextFrame{};
        s.push_back("child ends");
    };
    auto parent = [&](std::vector<std::string>& s) -> Routine {
        co_await WaitUntil{[&] { return flag; }};
        s.push_back("flag seen at " + std::to_string(Time::frameCount));
        co_await child(s);
        s.push_back("parent ends at " + std::to_string(Time::frameCount));
    };
    StartRoutine(parent(steps));
    loop.RunFrames(3);
    EXPECT_TRUE(steps.empty());
    flag = true;
    loop.RunFrames(3);
    // The flag is raised after frame 3 and seen in 4, where the child also begins; it ends in 5
    // and the parent goes on in that same frame.
    EXPECT_EQ(steps, (std::vector<std::string>{"flag seen at 4", "child begins", "child ends", "parent ends at 5"}));
}

TEST(RoutineTest, ExceptionReachesTheAwaitingRoutineOrIsLogged) {
    Loop loop;
    LogCapture log;
    std::string caught;
    auto failing = []() -> Routine {
        co_await NextFrame{};
        throw std::runtime_error("boom");
    };
    auto catching = [&]() -> Routine {  // kept in a variable: its captures must outlive the routine
        try {
            co_await failing();
        } catch (const std::exception& e) {
            caught = e.what();
        }
    };
    StartRoutine(catching());
    // No routine awaits this one, so its exception goes to the log, while the one above is caught
    // by its parent.
    StartRoutine(failing());
    loop.RunFrames(2);
    EXPECT_EQ(caught, "boom");
    EXPECT_TRUE(log.Contains("routine failed: boom"));
    EXPECT_EQ(loop.Routines().RunningCount(), 0u);
}

TEST(RoutineTest, StoppedRoutinesNeverResumeAndTheirFramesAreFreed) {
    Loop loop;
    int steps = 0;
    auto guard = std::make_shared<int>(0);
    auto counting = [](int& n, std::shared_ptr<int> keep) -> Routine {
        (void)keep;
        for (;;) {
            ++n;
            co_await NextFrame{};
        }
    };
    RoutineOwner owner;
    StartRoutine(counting(steps, guard), &owner);
    StartRoutine(counting(steps, guard), &owner);
    loop.RunFrames(2);
    // Two routines, each with one step at the start and one in each of two frames: 2 * 3 = 6.
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(owner.RunningCount(), 2u);
    owner.StopAll();
    loop.RunFrames(3);
    EXPECT_EQ(steps, 6);
    EXPECT_EQ(guard.use_count(), 1);  // both frames destroyed

    // A routine may stop itself; it ends at its next wait.
    RoutineHandle self;
    int after = 0;
    // The handle is passed by reference, and the first await lets StartRoutine return and fill it;
    // without that wait, Stop would be called on a handle not yet assigned.
    self = StartRoutine([](RoutineHandle& me, int& a) -> Routine {
        co_await NextFrame{};
        me.Stop();
        ++a;
        co_await NextFrame{};
        ++a;
    }(self, after));
    loop.RunFrames(3);
    EXPECT_EQ(after, 1);
    EXPECT_FALSE(self.IsRunning());
}

// A routine stopped in the middle of its wait releases what its predicate holds exactly once.
TEST(RoutineTest, StoppedWhileWaitingUntilReleasesItsPredicateOnce) {
    Loop loop;
    auto held = std::make_shared<int>(1);
    auto waiter = [](std::shared_ptr<int> keep) -> Routine {
        // The predicate stays false, as the value is 1, so the routine is stopped in mid-wait.
        // Moving the wait hands the predicate on, and the count of 1 at the end shows that no copy
        // was left behind.
        WaitUntil until{[keep] { return *keep == 2; }};
        co_await std::move(until);
    };
    RoutineHandle handle = StartRoutine(waiter(held));
    loop.RunFrames(2);
    EXPECT_GT(held.use_count(), 1);
    handle.Stop();
    loop.RunFrames(1);
    EXPECT_EQ(held.use_count(), 1);
}
