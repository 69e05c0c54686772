/*
 * Plays tween sequences on a Loop that is advanced by hand, so timing is exact and repeatable.
 * Props hold the animated value and count how often it was set, while Events notes each callback
 * with the frame it fired on; 0.25 s is 15 frames. A sequence is put together first and starts
 * with the next Advance, after which it accepts no more items.
 */
#include "TweenProbe.h"
#include "platform/core/LogCapture.h"

#include "platform/core/Loop.h"
#include "platform/core/Time.h"
#include "platform/tween/Tweens.h"

#include <gtest/gtest.h>

#include <memory>

using namespace qg;

TEST(SequenceTest, StepsFollowEachOtherWithoutDrift) {
    Loop loop;
    Prop p;
    Events events;
    auto seq = Tweens::Sequence()
                   .Append(p.To(1, 0.25f).OnComplete(events.Mark("1")))
                   .Append(p.To(2, 0.25f).OnComplete(events.Mark("2")))
                   .Append(p.To(3, 0.25f).OnComplete(events.Mark("3")))
                   .OnComplete(events.Mark("sequence"));
    EXPECT_EQ(seq.Duration(), 0.75f);
    EXPECT_EQ(Tweens::ActiveCount(), 1);  // its steps no longer run on their own
    // This is 0.1 s into the second step, which goes from 1 to 2 in 0.25 s: 1 + 0.1 / 0.25 = 1.4.
    loop.Advance(0.35);
    EXPECT_NEAR(p.value, 1.4f, 1e-3);  // the second step started from where the first ended
    // Runs well past the end, yet each step must report its own frame, with no frame lost between
    // steps.
    loop.Advance(1);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"1 @15", "2 @30", "3 @45", "sequence @45"}));
    EXPECT_EQ(p.value, 3.0f);
    EXPECT_FALSE(seq.IsActive());
}

// Append starts at the current end, Join starts together with the item appended last, and Insert
// takes a time of its own.
TEST(SequenceTest, AppendJoinInsertIntervalAndCallbacksLandWhereExpected) {
    Loop loop;
    Prop a, b, c, d;
    Events events;
    auto seq = Tweens::Sequence();
    seq.Append(a.To(1, 0.5f).OnComplete(events.Mark("a")))          // 0 .. 0.5
        .Join(b.To(1, 0.25f).OnComplete(events.Mark("b")))          // 0 .. 0.25
        .AppendInterval(0.25f)                                      // length 0.75
        .AppendCallback(events.Mark("callback at 0.75"))
        .Insert(0.1f, c.To(1, 0.2f).OnComplete(events.Mark("c")))   // 0.1 .. 0.3
        .InsertCallback(0.3f, events.Mark("callback at 0.3"))
        .Append(d.To(1, 0.5f).OnComplete(events.Mark("d")))         // 0.75 .. 1.25
        .OnComplete(events.Mark("sequence"));
    // 0.5 + 0.25 + 0.5. The inserted tween ends at 0.3, inside that span, and adds nothing.
    EXPECT_FLOAT_EQ(seq.Duration(), 1.25f);
    // Changed after building but before the tween's turn, to show that its start value is read
    // when it begins. Halfway through, 0.5 to 1 gives the 0.75 below.
    c.value = 0.5f;
    loop.Advance(0.2);
    EXPECT_NEAR(c.value, 0.75f, 1e-3);  // started at 0.1 from the value it had then
    EXPECT_EQ(d.sets, 0);               // not reached yet: untouched
    loop.Advance(2);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"b @15", "c @18", "callback at 0.3 @18", "a @30",
                                                      "callback at 0.75 @45", "d @75", "sequence @75"}));
}

TEST(SequenceTest, LoopsReplayItemsAndCallbacksOncePerLoop) {
    Loop loop;
    Prop x, y;
    int passes = 0;
    auto restart = Tweens::Sequence()
                       .Append(x.To(10, 0.5f))
                       .AppendCallback([&] { ++passes; })
                       .SetLoops(-1);
    // Three whole passes of 0.5 s and 0.25 s of the fourth.
    loop.Advance(1.75);
    EXPECT_EQ(passes, 3);
    EXPECT_NEAR(x.value, 5, 1e-3);  // rewound at each loop, half way through the fourth
    // -1 loops without end, so the sequence has to be stopped by hand.
    restart.Kill();

    // Yoyo: the way back plays the timeline backwards.
    Prop u, v;
    Tweens::Sequence().Append(u.To(10, 1)).Append(v.To(10, 1)).SetLoops(2, LoopType::Yoyo);
    loop.Advance(1.5);
    EXPECT_NEAR(u.value, 10, 1e-3);
    EXPECT_NEAR(v.value, 5, 1e-3);
    // 2.5 s in total: the way back began at 2 s, so the timeline stands at 1.5 again, with u
    // finished and v halfway.
    loop.Advance(1);  // half a second into the way back
    EXPECT_NEAR(u.value, 10, 1e-3);
    EXPECT_NEAR(v.value, 5, 1e-3);
    // The timeline is back at 0.5, where v has not started and u is halfway.
    loop.Advance(1);
    EXPECT_NEAR(u.value, 5, 1e-3);
    EXPECT_NEAR(v.value, 0, 1e-3);
    loop.Advance(0.5);
    EXPECT_EQ(u.value, 0.0f);
    EXPECT_EQ(v.value, 0.0f);
    EXPECT_EQ(Tweens::ActiveCount(), 0);
}

TEST(SequenceTest, NestedSequenceWithLoopsKeepsTheTiming) {
    Loop loop;
    Prop p, q;
    Events events;
    auto inner = Tweens::Sequence().Append(q.To(1, 0.25f)).Append(q.To(0, 0.25f)).SetLoops(2)
                     .OnComplete(events.Mark("inner"));
    Tweens::Sequence()
        .Append(p.To(1, 0.25f).SetDelay(0.25f))  // its delay is part of its place: 0 .. 0.5
        .Append(inner)
        .AppendCallback(events.Mark("after inner"))
        .OnComplete(events.Mark("outer"));
    // 0.25 s of delay, then 0.15 of 0.25 s: 0.6 of the way.
    loop.Advance(0.4);
    EXPECT_NEAR(p.value, 0.6f, 1e-3);
    // The inner sequence began at 0.5 and loops every 0.5 s, so 1.1 s is 0.1 s into its second
    // loop: 0.1 / 0.25 = 0.4.
    loop.Advance(0.7);  // 0.1 s into the second loop of the inner sequence
    EXPECT_NEAR(q.value, 0.4f, 1e-3);
    loop.Advance(1);
    // 0.5 s plus two inner loops of 0.5 s end at 1.5 s, frame 90. The inner sequence reports once,
    // after its last loop, and the outer one comes last.
    EXPECT_EQ(events.lines, (std::vector<std::string>{"inner @90", "after inner @90", "outer @90"}));
}

TEST(SequenceTest, LinkedItemsAndLinkedSequencesDieWithTheirTarget) {
    Loop loop;
    Prop a, b;
    Events events;
    auto lifeA = std::make_shared<int>(0);
    Tweens::Sequence()
        .Append(a.To(10, 1).SetLink(lifeA).OnComplete(events.Mark("a")))
        .Join(b.To(10, 1).OnComplete(events.Mark("b")))
        .OnComplete(events.Mark("sequence"));
    loop.Advance(0.5);
    const int setsA = a.sets;
    // Drops the only owner. The link must not keep the object alive, or the tween would never
    // notice.
    lifeA.reset();
    loop.Advance(1);
    EXPECT_EQ(a.sets, setsA);  // the item stopped touching its target; the rest went on
    EXPECT_EQ(b.value, 10.0f);
    // The dead item reports no completion but keeps its place in the timeline.
    EXPECT_EQ(events.lines, (std::vector<std::string>{"b @60", "sequence @60"}));

    Prop c;
    auto lifeSeq = std::make_shared<int>(0);
    bool completed = false;
    auto seq = Tweens::Sequence().Append(c.To(10, 1)).SetLink(lifeSeq).OnComplete([&] { completed = true; });
    loop.Advance(0.5);
    const int setsC = c.sets;
    lifeSeq.reset();
    loop.Advance(1);
    EXPECT_EQ(c.sets, setsC);
    // A link on the sequence itself stops everything, and being cut short does not count as
    // completing.
    EXPECT_FALSE(completed);
    EXPECT_FALSE(seq.IsActive());
}

TEST(SequenceTest, KillCompleteJumpsToTheEndFiringWhatItPasses) {
    Loop loop;
    Prop a, b;
    Events events;
    auto seq = Tweens::Sequence()
                   .Append(a.To(10, 1).OnComplete(events.Mark("a")))
                   .AppendCallback(events.Mark("callback"))
                   .Append(b.To(5, 1))
                   .OnComplete(events.Mark("sequence"));
    loop.Advance(0.5);
    // Everything still ahead fires on this frame, in timeline order, and b reaches 5 without
    // having played.
    seq.Kill(true);
    EXPECT_EQ(a.value, 10.0f);
    EXPECT_EQ(b.value, 5.0f);
    EXPECT_EQ(events.lines, (std::vector<std::string>{"a @30", "callback @30", "sequence @30"}));
    EXPECT_FALSE(seq.IsActive());

    // Killed by the id of one of its tweens: that tween is silenced, the sequence goes on.
    int target = 0;
    Prop c, d;
    bool done = false;
    Tweens::Sequence().Append(c.To(10, 1).SetId(&target)).Join(d.To(10, 1)).OnComplete([&] { done = true; });
    loop.Advance(0.5);
    EXPECT_EQ(Tweens::Kill(&target), 1);
    loop.Advance(1);
    // c stays where it was when it was killed, half of the way to 10.
    EXPECT_NEAR(c.value, 5, 1e-3);
    EXPECT_EQ(d.value, 10.0f);
    EXPECT_TRUE(done);
}

TEST(SequenceTest, CallbacksMayCompleteOrKillTheirOwnSequence) {
    Loop loop;
    Prop a, b;
    int completions = 0;
    // Declared ahead of the chain because the callback captures it by reference; it is assigned by
    // the time the callback runs.
    SequenceRef seq;
    seq = Tweens::Sequence()
              .Append(a.To(1, 0.5f))
              .AppendCallback([&] { seq.Complete(); })
              .Append(b.To(1, 0.5f))
              .OnComplete([&] { ++completions; });
    // Reaches the callback, which completes the sequence from inside its own update. b must jump
    // to its end, and the completion must be counted once.
    loop.Advance(0.5);
    EXPECT_EQ(b.value, 1.0f);
    EXPECT_EQ(completions, 1);
    EXPECT_FALSE(seq.IsActive());

    Prop c, d;
    SequenceRef killed;
    killed = Tweens::Sequence()
                 .Append(c.To(1, 0.5f))
                 .AppendCallback([&] { killed.Kill(); })
                 .Append(d.To(1, 0.5f))
                 .OnComplete([&] { ++completions; });
    loop.Advance(1);
    EXPECT_EQ(c.value, 1.0f);
    EXPECT_EQ(d.sets, 0);
    // Still 1 from the first sequence, since Kill without an argument does not report completion.
    EXPECT_EQ(completions, 1);
}

TEST(SequenceTest, BuildingIsRefusedOnceItStartedOrForPlayingTweens) {
    Loop loop;
    LogCapture log;
    Prop a, b, c;
    auto running = a.To(1, 1);
    loop.Advance(0.1);
    auto seq = Tweens::Sequence().Append(running).Append(b.To(1, 1));
    // Only b's second counts.
    EXPECT_EQ(seq.Duration(), 1.0f);  // the running tween was not taken
    EXPECT_TRUE(running.IsActive());
    loop.Advance(0.1);
    // Both calls come after the start and are refused, so the length stays the same.
    seq.Append(c.To(1, 1)).AppendInterval(1);
    EXPECT_EQ(seq.Duration(), 1.0f);
    // Appending a sequence to itself would make it contain itself; it is refused with a warning
    // like the others.
    seq.Append(seq);
    EXPECT_GE(log.Count(Log::Level::Warn), 3);
    loop.Advance(2);
    EXPECT_EQ(a.value, 1.0f);
    EXPECT_EQ(b.value, 1.0f);
    EXPECT_EQ(c.value, 1.0f);  // refused by the sequence, it ran on its own
}
