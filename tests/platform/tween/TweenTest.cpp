/*
 * Checks tweens by driving a main loop by hand and comparing values, callbacks and handle states
 * at known times. Tests that run tweens build a Loop first, because a tween made without one is
 * not created at all. The loop runs 60 frames per second of Advance, so expected frame numbers
 * follow from durations: 1 second ends on frame 60. Each frame has an update step and then a tween
 * step, which reads a property's getter when the tween starts and writes through its setter.
 * Tolerances are used while a tween is under way, exact equality mostly once it has ended.
 */
#include "TweenProbe.h"
#include "platform/core/LogCapture.h"

#include "platform/core/Loop.h"
#include "platform/core/Routine.h"
#include "platform/core/Time.h"
#include "platform/tween/Tweens.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace qg;

TEST(TweenTest, FinishesOnTheFrameItsDurationEnds) {
    Loop loop;
    Prop linear, eased;
    std::int64_t doneAt = -1;
    auto t = linear.To(10, 1).OnComplete([&] { doneAt = Time::frameCount; });
    Tweens::To(eased.Get(), eased.Set(), 10.0f, 1);  // default ease: OutQuad

    // Half way, the linear tween stands at 5, while OutQuad gives 1 - (1 - 0.5)² = 0.75 of the
    // way, so 7.5.
    loop.Advance(0.5);
    EXPECT_NEAR(linear.value, 5, 1e-4);
    EXPECT_NEAR(eased.value, 7.5f, 1e-4);
    // 30 + 29 = 59 frames: one short of the end, so neither the end value nor the callback may
    // have come yet.
    loop.RunFrames(29);
    EXPECT_TRUE(t.IsActive());
    EXPECT_LT(linear.value, 10);
    EXPECT_EQ(doneAt, -1);
    loop.RunFrames(1);
    EXPECT_EQ(doneAt, 60);
    EXPECT_EQ(linear.value, 10.0f);  // exactly the end value
    EXPECT_EQ(eased.value, 10.0f);
    EXPECT_FALSE(t.IsActive());
    EXPECT_TRUE(t.IsComplete());
    // One setter call per frame: creating the tween writes nothing, and finishing adds no extra
    // write to the last step.
    EXPECT_EQ(linear.sets, 60);
    EXPECT_EQ(Tweens::ActiveCount(), 0);

    // The same through Advance(1.0) in one go.
    Prop again;
    auto t2 = again.To(1, 1);
    loop.Advance(1.0);
    EXPECT_TRUE(t2.IsComplete());
}

TEST(TweenTest, TimeStartsAtTheFirstTweensStepAfterCreation) {
    Loop loop;
    Events events;
    Prop a, b, c;
    // Made in a frame's update step: moves in that frame's tween step.
    loop.AddHook(FramePhase::Update, [&] {
        if (Time::frameCount == 10) c.To(1, 0.5f).OnComplete(events.Mark("made in update"));
    });
    // Made by a completion: starts with the next frame.
    a.To(1, 0.5f).OnComplete([&] {
        // Mark returns a recorder, so the second pair of parentheses runs it now; the chained
        // tween below hands its recorder over uncalled.
        events.Mark("first")();
        b.To(1, 0.5f).OnComplete(events.Mark("chained"));
    });
    loop.Advance(2);
    // Each tween needs 30 steps of 1/60 s. The first takes frames 1 to 30. The one made in frame
    // 10's update step already moves in that frame, so it takes 10 to 39. The chained one is born
    // inside frame 30's tween step and takes 31 to 60.
    EXPECT_EQ(events.lines, (std::vector<std::string>{"first @30", "made in update @39", "chained @60"}));
}

TEST(TweenTest, DelayedRelativeTweenReadsItsStartWhenTheDelayEnds) {
    Loop loop;
    Prop p;
    p.value = 1;
    std::int64_t doneAt = -1;
    p.To(5, 1).SetDelay(0.5f).SetRelative().OnComplete([&] { doneAt = Time::frameCount; });
    loop.Advance(0.25);
    EXPECT_EQ(p.sets, 0);   // the delay does not touch the value
    p.value = 3;            // changed by someone else before the tween starts
    // One second in total, less the 0.5 s delay, leaves half the tween: 3 + 5 × 0.5 = 5.5, then 3
    // + 5 = 8 at the end. A start read at creation would be 1 and give 3.5 and 6.
    loop.Advance(0.75);     // half way through the tween itself
    EXPECT_NEAR(p.value, 5.5f, 1e-4);
    loop.Advance(0.5);
    EXPECT_EQ(p.value, 8.0f);
    EXPECT_EQ(doneAt, 90);
}

TEST(TweenTest, LoopsCarryTheLeftoverTimeAndEndWhereTheirTypeSays) {
    Loop loop;
    Prop yoyo, incremental, restart, easedYoyo;
    yoyo.To(10, 1).SetLoops(3, LoopType::Yoyo);
    incremental.To(10, 1).SetLoops(3, LoopType::Incremental);
    restart.To(10, 1).SetLoops(2, LoopType::Restart);
    Tweens::To(easedYoyo.Get(), easedYoyo.Set(), 10.0f, 1).SetEase(Ease::InQuad).SetLoops(2, LoopType::Yoyo);

    loop.Advance(1);
    EXPECT_NEAR(yoyo.value, 10, 1e-3);
    EXPECT_NEAR(incremental.value, 10, 1e-3);
    EXPECT_NEAR(restart.value, 0, 1e-3);  // the second loop has just begun
    // At 1.25 s each tween is a quarter into its second loop: yoyo comes back from 10 to 7.5,
    // incremental adds 2.5 to the 10 it has reached, restart is at 2.5 again. The eased yoyo is at
    // 10 × 0.75² = 5.625; easing the way back afresh would give 10 - 10 × 0.25² = 9.375.
    loop.Advance(0.25);
    EXPECT_NEAR(yoyo.value, 7.5f, 1e-3);
    EXPECT_NEAR(incremental.value, 12.5f, 1e-3);
    EXPECT_NEAR(restart.value, 2.5f, 1e-3);
    EXPECT_NEAR(easedYoyo.value, 5.625f, 1e-3);  // the way back mirrors the curve: InQuad(0.75)
    loop.Advance(0.75);
    EXPECT_NEAR(yoyo.value, 0, 1e-3);
    EXPECT_NEAR(incremental.value, 20, 1e-3);
    EXPECT_EQ(restart.value, 10.0f);
    EXPECT_EQ(easedYoyo.value, 0.0f);  // an even yoyo ends where it began
    // The third loop is a forward one for the yoyo, so an odd count ends at 10, and incremental
    // ends at 3 × 10 = 30. Both must be exact, with no rounding left over from the loops before.
    loop.Advance(1);
    EXPECT_EQ(yoyo.value, 10.0f);
    EXPECT_EQ(incremental.value, 30.0f);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST(TweenTest, EndlessLoopRunsUntilCompletedAndThenEndsItsCurrentLoop) {
    Loop loop;
    Prop p;
    int completions = 0;
    auto t = p.To(10, 1).SetLoops(-1, LoopType::Yoyo).OnComplete([&] { ++completions; });
    // 21 loops are done and the 22nd is half way. Finished loops do not count as completions, so
    // the callback has not run.
    loop.Advance(21.5);
    EXPECT_TRUE(t.IsActive());
    EXPECT_NEAR(p.value, 5, 1e-3);
    EXPECT_EQ(completions, 0);
    t.Complete();  // ends with the loop it is in, the 22nd: a way back
    EXPECT_EQ(p.value, 0.0f);
    // No frame runs between Complete() and this check, so the callback fires inside the call
    // itself.
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(t.IsActive());
}

TEST(TweenTest, UnscaledTweensIgnoreTimeScale) {
    Loop loop;
    Time::timeScale = 0.5f;
    Prop scaled, unscaled;
    std::int64_t scaledAt = -1, unscaledAt = -1;
    scaled.To(1, 1).OnComplete([&] { scaledAt = Time::frameCount; });
    unscaled.To(1, 1).SetUpdate(true).OnComplete([&] { unscaledAt = Time::frameCount; });
    // Half a second of frames is 0.25 s of scaled time. Frames are counted regardless of the
    // scale, so the scaled tween needs 120 of them for its one second and the unscaled one 60.
    loop.Advance(0.5);
    EXPECT_NEAR(scaled.value, 0.25f, 1e-4);
    EXPECT_NEAR(unscaled.value, 0.5f, 1e-4);
    loop.Advance(2);
    EXPECT_EQ(unscaledAt, 60);
    EXPECT_EQ(scaledAt, 120);
}

TEST(TweenTest, ValueTypesAndExactEnds) {
    Loop loop;
    Vec2 v2{1, 1};
    Vec3 v3{1, 2, 3};
    Color c = Color::White();
    Tweens::To([&] { return v2; }, [&](Vec2 v) { v2 = v; }, Vec2{0.3f, -7.1f}, 0.5f);
    Tweens::To([&] { return v3; }, [&](Vec3 v) { v3 = v; }, Vec3{10, 0, -1}, 0.5f).SetRelative();
    auto fade = Tweens::To([&] { return c; }, [&](Color v) { c = v; }, Color::Clear(), 1).SetEase(Ease::Linear);
    loop.Advance(0.5);
    // These two tweens keep the default ease, yet land exactly on their ends. The relative one
    // adds its end to the start per component: (1, 2, 3) + (10, 0, -1) = (11, 2, 2).
    EXPECT_EQ(v2, (Vec2{0.3f, -7.1f}));
    EXPECT_EQ(v3, (Vec3{11, 2, 2}));
    EXPECT_NEAR(c.a, 0.5f, 1e-4);
    EXPECT_NEAR(c.r, 0.5f, 1e-4);
    loop.Advance(0.5);
    EXPECT_EQ(c, Color::Clear());
}

TEST(TweenTest, LinkedTweenStopsSilentlyWhenItsLifeEnds) {
    Loop loop;
    Prop p;
    bool completed = false, resumed = false;
    auto life = std::make_shared<int>(0);
    auto t = p.To(10, 1).SetLink(life).OnComplete([&] { completed = true; });
    // The lambda takes the tween and flag as parameters because the coroutine frame keeps its own
    // copy of those. Captures would live in the closure, a temporary that is gone once this
    // statement ends, while the routine is still waiting.
    auto waiter = StartRoutine([](TweenRef tween, bool& flag) -> Routine {
        co_await tween.Completion();
        flag = true;
    }(t, resumed));
    loop.Advance(0.5);
    const int setsBefore = p.sets;
    const float valueBefore = p.value;
    // Drops the only owner. This ends the life just because the link does not own it; a link that
    // did would keep the tween running.
    life.reset();
    loop.Advance(1);
    EXPECT_EQ(p.sets, setsBefore);
    EXPECT_EQ(p.value, valueBefore);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(t.IsActive());
    EXPECT_FALSE(t.IsComplete());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    // Its completion never comes: whoever waits for it ends without resuming.
    EXPECT_FALSE(resumed);
    EXPECT_FALSE(waiter.IsRunning());
    EXPECT_TRUE(t.Completion().IsCanceled());

    // A tween linked to a life that has already ended never starts (its getter is not read).
    Prop q;
    bool read = false;
    auto gone = std::make_shared<int>(0);
    std::weak_ptr<const void> weak = gone;
    gone.reset();
    // The getter is normally read when the tween starts, so the link has to be checked before that
    // read.
    Tweens::To([&] { read = true; return q.value; }, q.Set(), 1.0f, 1).SetLink(weak);
    loop.Advance(1);
    EXPECT_FALSE(read);
    EXPECT_EQ(q.sets, 0);
}

TEST(TweenTest, KillWithOrWithoutCompletion) {
    Loop loop;
    Prop completed, stopped, delayed;
    int fired = 0, stoppedFired = 0;
    auto a = completed.To(10, 1).OnComplete([&] { ++fired; });
    auto b = stopped.To(10, 1).OnComplete([&] { ++stoppedFired; });
    delayed.value = 4;
    auto c = delayed.To(2, 1).SetDelay(5).SetRelative();
    // Well inside the 5 s delay of the third tween, which therefore has not read its start value
    // yet.
    loop.Advance(0.5);

    a.Kill(true);
    EXPECT_EQ(completed.value, 10.0f);
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(a.IsComplete());
    b.Kill();
    c.Kill(true);  // still in its delay: starts and ends at once
    EXPECT_EQ(delayed.value, 6.0f);

    // Counting setter calls also catches a late write that happens to repeat the same value, which
    // comparing values would miss.
    const int sets = completed.sets + stopped.sets + delayed.sets;
    const float stoppedAt = stopped.value;
    loop.Advance(1);
    EXPECT_EQ(completed.sets + stopped.sets + delayed.sets, sets);
    EXPECT_EQ(stopped.value, stoppedAt);
    EXPECT_EQ(stoppedFired, 0);
    EXPECT_EQ(fired, 1);

    // A dead handle is harmless: every call does nothing.
    a.SetEase(Ease::InBack).SetDelay(1).SetLoops(3).OnComplete([&] { ++fired; });
    a.Kill(true);
    a.Complete();
    a.Play();
    EXPECT_EQ(fired, 1);
    TweenRef empty;
    empty.Kill(true);
    EXPECT_FALSE(empty.IsActive());
}

TEST(TweenTest, KillByTargetHitsOnlyThatTargetsTweens) {
    Loop loop;
    int targetA = 0, targetB = 0;
    auto lifeA = std::make_shared<int>(0);
    Prop a1, a2, b;
    int aCompletions = 0;
    a1.To(10, 1).SetId(&targetA).OnComplete([&] { ++aCompletions; });
    // The second argument of SetLink marks the tween with a target just as SetId does, so one Kill
    // finds both.
    a2.To(10, 1).SetLink(lifeA, &targetA);
    auto tb = b.To(10, 1).SetId(&targetB);
    loop.Advance(0.5);
    EXPECT_EQ(Tweens::Kill(&targetA), 2);
    EXPECT_EQ(Tweens::ActiveCount(), 1);
    EXPECT_EQ(Tweens::Kill(nullptr), 0);
    loop.Advance(1);
    EXPECT_EQ(aCompletions, 0);
    EXPECT_NEAR(a1.value, 5, 1e-3);
    EXPECT_EQ(b.value, 10.0f);

    Prop c;
    c.To(10, 1).SetId(&targetB).OnComplete([&] { ++aCompletions; });
    // The earlier tween with this target finished 0.5 s ago and no longer counts, so the result is
    // 1. Passing true moves the value to its end and fires the callback.
    EXPECT_EQ(Tweens::Kill(&targetB, true), 1);
    EXPECT_EQ(c.value, 10.0f);
    EXPECT_EQ(aCompletions, 1);
}

TEST(TweenTest, CompletionCanBeAwaitedFromARoutine) {
    Loop loop;
    Prop p;
    std::vector<std::string> steps;
    auto body = [](Prop& prop, std::vector<std::string>& out) -> Routine {
        co_await prop.To(1, 0.5f).Completion();
        out.push_back("first done @" + std::to_string(Time::frameCount) + " value " + std::to_string(prop.value));
        co_await prop.To(3, 0.25f).Completion();
        out.push_back("second done @" + std::to_string(Time::frameCount));
    };
    StartRoutine(body(p, steps));
    loop.Advance(1);
    // The routine resumes in the frame its tween ends, after the end value is written, hence value
    // 1 at frame 30. The second tween is made there, starts with the next frame and takes 15 more,
    // ending at 45.
    EXPECT_EQ(steps, (std::vector<std::string>{"first done @30 value 1.000000", "second done @45"}));

    // Awaiting a tween that has completed already goes straight on.
    auto done = p.To(0, 0.1f);
    loop.Advance(0.2);
    EXPECT_TRUE(done.Completion().IsCompleted());
}

// Awaiting a killed tween ends: with its completion when the kill completes it, without
// resuming when it does not (the awaiting routine stops, an awaiting task is cancelled).
TEST(TweenTest, AwaitingAKilledTweenEndsAsTheKillSays) {
    Loop loop;
    Prop p;
    std::vector<std::string> steps;
    // Every coroutine below holds a copy of this pointer in its frame. A use count of 1 at the end
    // shows that the frames are destroyed, including those that never resumed, although their
    // handles are still in scope.
    auto keep = std::make_shared<int>(0);
    auto awaitRoutine = [](TweenRef tween, std::vector<std::string>& out, std::string name,
                           std::shared_ptr<int> k) -> Routine {
        (void)k;
        co_await tween.Completion();
        out.push_back(name);
    };
    auto awaitTask = [](TweenRef tween, std::vector<std::string>& out, std::string name,
                        std::shared_ptr<int> k) -> Task<void> {
        (void)k;
        co_await tween.Completion();
        out.push_back(name);
    };
    auto completed = p.To(1, 1);
    auto killed = p.To(2, 1);
    auto r1 = StartRoutine(awaitRoutine(completed, steps, "routine: completed", keep));
    auto r2 = StartRoutine(awaitRoutine(killed, steps, "routine: killed", keep));
    Task<void> t1 = awaitTask(completed, steps, "task: completed", keep);
    Task<void> t2 = awaitTask(killed, steps, "task: killed", keep);
    loop.Advance(0.2);
    completed.Kill(true);
    killed.Kill(false);
    loop.RunFrames(1);
    EXPECT_EQ(steps, (std::vector<std::string>{"routine: completed", "task: completed"}));
    EXPECT_FALSE(r1.IsRunning());
    EXPECT_FALSE(r2.IsRunning());
    EXPECT_TRUE(t2.IsCanceled());
    EXPECT_EQ(keep.use_count(), 1);
    // An empty handle or a tween that is over without completing: the same, at once.
    EXPECT_TRUE(TweenRef().Completion().IsCanceled());
    EXPECT_TRUE(killed.Completion().IsCanceled());
}

TEST(TweenTest, PauseElapsedAndDuration) {
    Loop loop;
    Prop p;
    auto t = p.To(10, 1).SetLoops(2);
    EXPECT_EQ(t.Duration(), 2.0f);
    EXPECT_EQ(t.Duration(false), 1.0f);
    // The second loop is a quarter done: elapsed time is 1.25 s over all loops and 0.25 s within
    // the current one. The value 2.5 checked below also shows that the default loop type restarts,
    // as a yoyo would be at 7.5.
    loop.Advance(1.25);
    EXPECT_NEAR(t.Elapsed(), 1.25f, 1e-4);
    EXPECT_NEAR(t.Elapsed(false), 0.25f, 1e-4);
    t.Pause();
    EXPECT_FALSE(t.IsPlaying());
    EXPECT_TRUE(t.IsActive());
    loop.Advance(5);
    EXPECT_NEAR(p.value, 2.5f, 1e-3);
    t.Play();
    // 1.25 + 0.75 = 2 s, the full duration, so the 5 s spent paused did not count.
    loop.Advance(0.75);
    EXPECT_FALSE(t.IsActive());
    EXPECT_EQ(p.value, 10.0f);
}

TEST(TweenTest, EachLoopHasItsOwnRunnerAndAFailingCallbackIsLogged) {
    TweenRef old;
    Prop p;
    {
        Loop first;
        old = p.To(1, 1);
        first.Advance(0.5);
    }
    EXPECT_FALSE(old.IsActive());  // went with its loop
    old.Kill(true);                // and stays harmless
    EXPECT_NEAR(p.value, 0.5f, 1e-3);

    Loop second;
    LogCapture log;
    // Throws at frame 30, when the other tween still has half its way to go. The exception must
    // not escape the tween step, or that tween and the loop would stop with it.
    p.To(2, 0.5f).OnComplete([] { throw std::runtime_error("boom"); });
    Prop other;
    other.To(1, 1);
    second.Advance(1);
    EXPECT_EQ(p.value, 2.0f);
    EXPECT_EQ(other.value, 1.0f);  // the others went on
    EXPECT_TRUE(log.Contains("tween callback failed: boom"));
}

TEST(TweenTest, WithoutALoopNothingIsMade) {
    LogCapture log;
    Prop p;
    // To() in the probe calls SetEase on whatever handle it gets, so an empty handle has to accept
    // settings as well.
    auto t = p.To(1, 1);
    EXPECT_FALSE(t.Valid());
    EXPECT_FALSE(Tweens::Sequence().Valid());
    EXPECT_EQ(Tweens::ActiveCount(), 0);
    EXPECT_TRUE(log.Contains("tween: no main loop"));
}
