/*
 * Starts tweens on a scene object or a plain int, moves the loop's clock by hand and checks the
 * values along the way and at the end. No tween moves by itself: progress comes from
 * Loop::Advance, or from DOKill when it is told to complete.
 */
#include "platform/core/Loop.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/TweenShortcuts.h"

#include <gtest/gtest.h>

using namespace qg;

TEST(TweenShortcutsTest, MoveScaleRotateAndFadeReachTheirTargets) {
    Loop loop;
    GameObject* tile = GameObject::Create("Tile");
    auto* group = tile->AddComponent<CanvasGroup>();
    DOLocalMove(tile->transform(), {100, -50, 0}, 0.5f);
    DOScale(tile->transform(), 0.65f, 0.5f);
    DOFade(group, 0, 0.5f);
    // Set before the tween is made, which takes its start from here.
    tile->transform()->SetLocalRotationZ(350);
    DOLocalRotateZ(tile->transform(), 10, 0.5f);  // the short way: +20 degrees
    loop.Advance(0.25);
    float mid = tile->transform()->localRotationZ();
    EXPECT_GT(mid, 350);
    EXPECT_LT(mid, 370);
    loop.Advance(0.25);
    EXPECT_EQ(tile->transform()->localPosition(), (Vec3{100, -50, 0}));
    EXPECT_FLOAT_EQ(tile->transform()->localScale().x, 0.65f);
    EXPECT_FLOAT_EQ(group->alpha(), 0);
    // The angle is not wrapped at 360: 350 + 20 stays 370, and the next tween goes on from there.
    EXPECT_FLOAT_EQ(tile->transform()->localRotationZ(), 370);

    DOLocalRotateZ(tile->transform(), 370 + 360, 1, RotateMode::FastBeyond360);  // one full turn
    loop.Advance(1);
    EXPECT_FLOAT_EQ(tile->transform()->localRotationZ(), 730);
}

TEST(TweenShortcutsTest, ATweenDiesWithItsTargetWithoutCompletingAndDOKillFindsIt) {
    Loop loop;
    GameObject* a = GameObject::Create("A");
    bool completed = false;
    DOLocalMoveX(a->transform(), 300, 1).OnComplete([&] { completed = true; });
    // Half way, so the tween is still running when its target goes.
    loop.Advance(0.5);
    GameObject::Destroy(a);
    loop.Advance(1);
    EXPECT_FALSE(completed);
    EXPECT_EQ(Tweens::ActiveCount(), 0);

    GameObject* b = GameObject::Create("B");
    DOScale(b->transform(), 2, 1).OnComplete([&] { completed = true; });
    // With true the tween jumps to its end and reports completion, without any Advance. The result
    // is the number of tweens found.
    EXPECT_EQ(DOKill(b->transform(), true), 1);
    EXPECT_TRUE(completed);
    EXPECT_FLOAT_EQ(b->transform()->localScale().x, 2);
}

TEST(TweenShortcutsTest, IntegerTweensLandOnWholeNumbers) {
    Loop loop;
    int coins = 10;
    std::vector<int> seen;
    DOInt([&] { return coins; }, [&](int v) { coins = v; seen.push_back(v); }, 25, 0.5f).SetEase(Ease::Linear);
    loop.Advance(0.5);
    EXPECT_EQ(coins, 25);
    // Starts at 1 because each value is compared with the one before.
    for (std::size_t i = 1; i < seen.size(); ++i) EXPECT_GE(seen[i], seen[i - 1]);
}
