/*
 * Checks the arithmetic of nested transforms: moving a child between scaled or rotated parents,
 * and laying out a rectangle from its parent's size. The parameterised test builds two separate
 * roots and a tile, moves the tile across with its world position kept, then back with its local
 * position kept. The rectangle test changes one panel step by step, so each expectation builds on
 * the offsets, canvas size or scale left by the lines before it.
 */
#include "platform/core/Loop.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

using namespace qg;

namespace {
constexpr float kTol = 1e-3f;
}

struct ReparentCase {
    const char* name;
    Vec3 fromScale;
    float fromRotation;
    Vec3 toScale;
    Vec2 toPosition;
    Vec2 childLocal;
};

class SetParentTest : public ::testing::TestWithParam<ReparentCase> {};

TEST_P(SetParentTest, KeepsTheWorldPositionThroughScaledParents) {
    Loop loop;
    const auto& c = GetParam();
    GameObject* board = GameObject::Create("Board");
    board->transform()->SetLocalPosition({30, -200, 0});
    board->transform()->SetLocalScale(c.fromScale);
    board->transform()->SetLocalRotationZ(c.fromRotation);
    GameObject* bar = GameObject::Create("Bar");
    bar->transform()->SetLocalPosition({c.toPosition.x, c.toPosition.y, 0});
    bar->transform()->SetLocalScale(c.toScale);
    GameObject* tile = GameObject::Create("Tile", board->transform());
    tile->transform()->SetLocalPosition({c.childLocal.x, c.childLocal.y, 0});

    // Read before the move, because these are the references that the new parent must reproduce.
    Vec3 world = tile->transform()->position();
    Vec3 lossy = tile->transform()->lossyScale();
    tile->transform()->SetParent(bar->transform(), true);
    Vec3 after = tile->transform()->position();
    EXPECT_NEAR(after.x, world.x, kTol);
    EXPECT_NEAR(after.y, world.y, kTol);
    EXPECT_NEAR(tile->transform()->lossyScale().x, lossy.x, kTol);
    // The local x in the new parent is what the slot-bar insertion reads.
    Vec2 expectedLocal = bar->transform()->InverseTransformPoint({world.x, world.y});
    // In the bothScaled row the world x is 30 + 0.65 * 90 = 88.5, which in the bar becomes (88.5 +
    // 40) / 1.2, about 107.08.
    EXPECT_NEAR(tile->transform()->localPosition().x, expectedLocal.x, kTol);

    tile->transform()->SetParent(board->transform(), false);
    EXPECT_NEAR(tile->transform()->localPosition().x, expectedLocal.x, kTol);  // local kept instead
}

INSTANTIATE_TEST_SUITE_P(Cases, SetParentTest,
                         ::testing::Values(ReparentCase{"unscaled", {1, 1, 1}, 0, {1, 1, 1}, {0, 400}, {120, 80}},
                                           ReparentCase{"board065", {0.65f, 0.65f, 1}, 0, {1, 1, 1}, {0, -700}, {-333.3f, 250}},
                                           ReparentCase{"board08", {0.8f, 0.8f, 1}, 0, {1, 1, 1}, {15, -650}, {401, -17}},
                                           ReparentCase{"bothScaled", {0.65f, 0.65f, 1}, 0, {1.2f, 1.2f, 1}, {-40, 10}, {90, 90}},
                                           ReparentCase{"rotated", {0.9f, 0.9f, 1}, 30, {1, 1, 1}, {0, 0}, {100, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RectTransformTest, AnchorsPivotAndSizeFollowTheParentRect) {
    Loop loop;
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->transform()->SetSizeDelta({1080, 1920});
    GameObject* panel = GameObject::Create("Panel", canvas->transform());
    RectTransform* rt = panel->transform();
    rt->SetAnchorMin({0, 0});
    rt->SetAnchorMax({1, 0});  // stretched along the bottom edge
    rt->SetPivot({0.5f, 0});
    rt->SetSizeDelta({-100, 300});
    rt->SetAnchoredPosition({0, 50});
    // Size is the anchor span plus the size delta: 1080 - 100 = 980 across, and 0 + 300 = 300 up,
    // since both y anchors are 0.
    EXPECT_EQ(rt->size(), (Vec2{980, 300}));
    // The canvas's bottom edge is at -960, and the pivot sits on the panel's own bottom edge.
    EXPECT_NEAR(rt->localPosition().y, -960 + 50, kTol);
    Rect world = rt->WorldRect();
    EXPECT_NEAR(world.xMin(), -490, kTol);
    EXPECT_NEAR(world.yMin(), -910, kTol);
    EXPECT_NEAR(world.yMax(), -610, kTol);

    // Moves the left edge from -490 to -520 while the right edge keeps its inset of 50, so the
    // horizontal size delta becomes -70.
    rt->SetOffsetMin({20, 50});  // y unchanged
    EXPECT_NEAR(rt->WorldRect().xMin(), -540 + 20, kTol);
    EXPECT_NEAR(rt->WorldRect().xMax(), 490, kTol);

    // The canvas grows: the stretched panel follows, its anchored position stays.
    canvas->transform()->SetSizeDelta({1200, 1920});
    EXPECT_NEAR(rt->size().x, 1200 - 20 - 50, kTol);
    EXPECT_EQ(rt->anchoredPosition().y, 50);

    GameObject* icon = GameObject::Create("Icon", panel->transform());
    icon->transform()->SetSizeDelta({100, 100});
    EXPECT_TRUE(icon->transform()->ContainsWorldPoint(icon->transform()->position().xy()));
    // Scaled to nothing on either axis (a tile shrinking away), it holds no point at all.
    for (Vec3 flat : {Vec3{0, 0, 1}, Vec3{0, 1, 1}, Vec3{1, 0, 1}}) {
        // A zero scale cannot be inverted, so a world point has no single local point to test, not
        // even the icon's own position.
        icon->transform()->SetLocalScale(flat);
        EXPECT_FALSE(icon->transform()->ContainsWorldPoint(icon->transform()->position().xy()));
        EXPECT_FALSE(icon->transform()->ContainsWorldPoint({400, 300}));
    }
    // The scale must be restored first, or the bounds would have no width.
    icon->transform()->SetLocalScale({1, 1, 1});
    Rect inCanvas = icon->transform()->BoundsIn(*canvas->transform());
    EXPECT_NEAR(inCanvas.width, 100, kTol);
}
