/*
 * Runs a skeleton animation in a frame loop and checks when, and how often, its Complete event
 * reaches a listener.
 */
#include "platform/core/Loop.h"
#include "platform/core/Time.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/SkeletonAnimation.h"

#include <gtest/gtest.h>

using namespace qg;

TEST(SkeletonAnimationTest, PlaysOnceReportsItsEndAndCanBeDetached) {
    Loop loop;
    GameObject* tile = GameObject::Create("Tile");
    auto* spine = tile->AddComponent<SkeletonAnimation>();
    std::vector<std::int64_t> endedAt;
    auto id = spine->Complete.AddListener([&](const SkeletonAnimation::TrackEntry& e) {
        EXPECT_EQ(e.animation, "tavo rin");
        endedAt.push_back(Time::frameCount);
    });
    loop.RunFrames(1);  // started
    spine->SetAnimation(0, "tavo rin", false);
    loop.Advance(1);
    // A list of frame numbers shows both a late end and a second report, which a flag would hide.
    EXPECT_EQ(endedAt, (std::vector<std::int64_t>{31}));
    EXPECT_FALSE(spine->IsPlaying());

    spine->Complete.RemoveListener(id);
    spine->SetAnimation(0, "tavo rin", false);
    // The animation plays again, but the removed listener must not hear of it.
    loop.Advance(1);
    EXPECT_EQ(endedAt.size(), 1u);
}

TEST(SkeletonAnimationTest, AnUnknownAnimationEndsAtOnceInsteadOfHanging) {
    Loop loop;
    GameObject* tile = GameObject::Create("Tile");
    auto* spine = tile->AddComponent<SkeletonAnimation>();
    loop.RunFrames(1);
    int ends = 0;
    spine->Complete.AddListener([&](const SkeletonAnimation::TrackEntry&) { ++ends; });
    spine->SetAnimation(0, "missing", false);
    loop.RunFrames(1);
    // Code that waits for Complete would never go on if an unknown name raised no event.
    EXPECT_EQ(ends, 1);
}
