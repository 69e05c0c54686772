/*
 * Drives a board tile built from a JSON template through binding, shuffling, popping and
 * resetting, and reads the result from its sprites, alpha, scale, label and callbacks. Binding
 * sets the look at once, while the shuffle flip and the pop run over time, so the tests step the
 * host's loop by fixed amounts and look at chosen moments in between. The reset tests interrupt
 * those effects halfway, because a tile that is used again must not carry over a fade, a flip or a
 * callback.
 */
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "board/BoardComponents.h"
#include "board/MapItem.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/Resources.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Image.h"
#include "platform/ui/SkeletonAnimation.h"
#include "platform/ui/Text.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// A tile with every part: ten ordinary faces f0..f9 (g0..g9 for the GameId 100 variant), a
// real picture as the coffee face so that its own size is known, and a 0.5 s pop animation.
const char* const kTile = R"({
  "name": "Tile", "rect": {"size": [120, 120]},
  "components": [{"type": "MapItem", "Btn": "Btn", "ImgBg": "Bg", "ImgIcon": "Icon", "ImgLoad": "Load",
                  "ImgMask": "Mask", "spine": "Spine", "TxtType": "Txt", "specialIcon": "heart_full",
                  "iconSprites1": ["f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"],
                  "iconSprites2": ["g0", "g1", "g2", "g3", "g4", "g5", "g6", "g7", "g8", "g9"],
                  "bgSprites": ["bg_normal", "bg_coffee"]}],
  "children": [
    {"name": "Bg", "components": [{"type": "Image"}]},
    {"name": "Icon", "rect": {"size": [10, 10]}, "components": [{"type": "Image"}]},
    {"name": "Load", "components": [{"type": "Image"}]},
    {"name": "Mask", "components": [{"type": "Image"}]},
    {"name": "Spine", "active": false, "components": [{"type": "SkeletonAnimation", "duration": 0.5}]},
    {"name": "Txt", "components": [{"type": "Text"}]},
    {"name": "Btn", "components": [{"type": "Image"}, {"type": "Button"}]}
  ]})";

// The defaults describe an uncovered tile on layer 1, so a test names only what it depends on.
MapItemInfo Info(int type, int layer = 1, bool isShow = true) {
    MapItemInfo info;
    info.layer = layer;
    info.type = type;
    info.isShow = isShow;
    return info;
}

struct MapItemTest : ::testing::Test {
    qg::HeadlessHost host;
    qg::GameObject* tile = nullptr;
    MapItem* item = nullptr;
    int pops = 0;

    void SetUp() override {
        // Has to come before Build, since the template refers to its components by type name.
        RegisterBoardComponents();
        tile = qg::Templates::Build(qg::Templates::Json::parse(kTile));
        // A fatal assertion in SetUp makes GoogleTest skip the test body, so the tests never run
        // with a null tile or item.
        ASSERT_NE(tile, nullptr);
        item = tile->GetComponent<MapItem>();
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->ImgIcon && item->spine && item->ImgMask && item->TxtType);
    }

    qg::Image& Icon() { return *item->ImgIcon; }
    qg::Image& Bg() { return *item->ImgBg; }
    qg::Image& Load() { return *item->ImgLoad; }
    qg::GameObject& SpineObject() { return *item->spine->gameObject(); }
    // Counts callbacks in the fixture, which lets a test tell a callback that ran twice from one
    // that ran once or not at all.
    void Pop() {
        item->PlayPopSpine([this] { ++pops; });
    }
};

} // namespace

TEST_F(MapItemTest, FaceIsTheEntryOfTheKindClampedToTheList) {
    const struct {
        int kind;
        // The list has indices 0 to 9, so kind 12 falls back to f9, and -1 and -50 both to f0.
        const char* face;
    } cases[] = {{0, "f0"}, {1, "f1"}, {9, "f9"}, {12, "f9"}, {-1, "f0"}, {-50, "f0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        item->SetItemInfo(Info(c.kind));
        EXPECT_EQ(Icon().sprite(), c.face);
        EXPECT_EQ(Bg().sprite(), "bg_normal");
        EXPECT_EQ(item->GetNormalIconSprite(c.kind), c.face);
    }

    // An empty list gives no face, and a bind clears the face the tile showed before.
    item->iconSprites1.clear();
    // With no entries there is no last index to clamp to, so the result is an empty name rather
    // than an element access.
    EXPECT_EQ(item->GetNormalIconSprite(3), "");
    item->SetItemInfo(Info(3));
    EXPECT_EQ(Icon().sprite(), "");
}

TEST_F(MapItemTest, TheGameId100VariantTakesTheSecondFaceList) {
    auto config = std::make_shared<GameConfig>();
    config->GameId = 100;
    GameConst::gameConfig() = config;
    item->SetItemInfo(Info(2));
    EXPECT_EQ(Icon().sprite(), "g2");
    // Comparing addresses shows that the getter hands out the member list itself and not a copy
    // with equal contents.
    EXPECT_EQ(&item->GetDefaultIconSprites(), &item->iconSprites2);

    // The test still shares this object with the game's configuration, so the new id counts from
    // the next bind without installing it again.
    config->GameId = 7;
    item->SetItemInfo(Info(2));
    EXPECT_EQ(Icon().sprite(), "f2");
}

TEST_F(MapItemTest, CoffeeTileShowsTheSpecialFaceAtItsOwnSizeOnTheSecondBackground) {
    item->SetItemInfo(Info(101));
    EXPECT_EQ(Icon().sprite(), "heart_full");
    EXPECT_EQ(Bg().sprite(), "bg_coffee");
    qg::Texture picture = qg::Resources::LoadSprite("heart_full");
    ASSERT_TRUE(picture.Valid());
    // The template gives the icon a size of 10 by 10, so matching the picture's dimensions proves
    // that the bind resized it.
    EXPECT_EQ(Icon().rectTransform()->sizeDelta(),
              (qg::Vec2{static_cast<float>(picture.Width()), static_cast<float>(picture.Height())}));
}

TEST_F(MapItemTest, ShuffleFlipsToTheNewFaceAtItsMidpointAndKeepsTheBackground) {
    const struct {
        int built, shuffled;
        const char *oldFace, *newFace, *bg;
    } cases[] = {
        {101, 3, "heart_full", "f3", "bg_coffee"},
        {2, 101, "f2", "heart_full", "bg_normal"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.built);
        item->SetItemInfo(Info(c.built, 4));
        EXPECT_EQ(item->TxtType->text(), "4");

        // Starting from the tile's current info keeps layer 4, so only the kind differs in the
        // refresh.
        MapItemInfo shuffled = item->mapItemInfo;
        shuffled.type = c.shuffled;
        item->SetRefreshInfo(shuffled);
        EXPECT_EQ(item->mapItemInfo.type, c.shuffled);
        // The label changes from the layer to the new kind right away, before the flip has
        // advanced: "4" becomes "3" in the first case.
        EXPECT_EQ(item->TxtType->text(), std::to_string(c.shuffled));

        host.loop().Advance(0.05);  // shrinking: the old face still shows
        EXPECT_EQ(Icon().sprite(), c.oldFace);
        EXPECT_LT(tile->transform()->localScale().x, 1);
        // The steps add up: this is 0.15 s into the flip, and the next check comes at 0.35 s.
        host.loop().Advance(0.1);  // in the pause at scale 0: the new face
        EXPECT_EQ(Icon().sprite(), c.newFace);
        EXPECT_FLOAT_EQ(tile->transform()->localScale().x, 0);
        host.loop().Advance(0.2);  // grown back
        EXPECT_FLOAT_EQ(tile->transform()->localScale().x, 1);
        EXPECT_EQ(Bg().sprite(), c.bg);
    }
}

TEST_F(MapItemTest, BindShowsTheMaskExactlyForACoveredTileAndTheLayerNumber) {
    // Going from covered to uncovered and back shows that a bind both hides and shows the mask,
    // whatever the previous bind left.
    for (bool isShow : {false, true, false}) {
        SCOPED_TRACE(isShow);
        item->SetItemInfo(Info(1, isShow ? 2 : 5, isShow));
        EXPECT_EQ(item->ImgMask->activeSelf(), !isShow);
        EXPECT_EQ(item->TxtType->text(), isShow ? "2" : "5");
    }
}

TEST_F(MapItemTest, PopFadesTheTileAndCallsBackOnceWhenTheAnimationEnds) {
    item->SetItemInfo(Info(1));
    Pop();
    EXPECT_TRUE(SpineObject().activeSelf());
    EXPECT_EQ(item->spine->IsPlaying(), true);
    // The fade is over by 0.15 s but the animation lasts 0.5 s. The count still being 0 shows that
    // the callback waits for the animation, not for the fade.
    host.loop().Advance(0.15);
    EXPECT_FLOAT_EQ(Icon().alpha(), 0);
    EXPECT_FLOAT_EQ(Bg().alpha(), 0);
    EXPECT_FLOAT_EQ(Load().alpha(), 0);
    EXPECT_EQ(pops, 0);

    host.loop().Advance(0.4);  // 0.55 s: the 0.5 s animation has ended
    EXPECT_EQ(pops, 1);
    EXPECT_FALSE(SpineObject().activeSelf());
    // Another end of the animation (played by anyone) calls nothing more.
    SpineObject().SetActive(true);
    item->spine->SetAnimation(0, "tavo rin", false);
    // Longer than the 0.5 s animation, so its end is reached and a callback still attached would
    // be counted.
    host.loop().Advance(0.6);
    EXPECT_EQ(pops, 1);
}

TEST_F(MapItemTest, ResetDuringThePopHidesItRestoresTheLookAndDropsTheCallback) {
    item->SetItemInfo(Info(1));
    // Both parts are put in the opposite of their reset state, so that the checks below can only
    // pass if the reset sets them.
    Load().gameObject()->SetActive(true);
    Icon().gameObject()->SetActive(false);
    Pop();
    host.loop().Advance(0.05);  // mid-fade
    item->ResetVisualState();
    EXPECT_FALSE(SpineObject().activeSelf());
    EXPECT_FLOAT_EQ(Icon().alpha(), 1);
    EXPECT_FLOAT_EQ(Bg().alpha(), 1);
    EXPECT_FLOAT_EQ(Load().alpha(), 1);
    EXPECT_FALSE(Load().gameObject()->activeSelf());
    EXPECT_TRUE(Icon().gameObject()->activeSelf());
    // Runs well past the time at which the pop would have ended, so a callback that had survived
    // the reset would show up here.
    host.loop().Advance(1);
    EXPECT_EQ(pops, 0);
    EXPECT_FLOAT_EQ(Icon().alpha(), 1);  // the fade was stopped, not just overwritten

    // The pooled tile pops again later: only the new callback runs, once.
    int later = 0;
    item->SetItemInfo(Info(2));
    // Uses a counter of its own, which keeps the new callback apart from the one dropped earlier.
    item->PlayPopSpine([&later] { ++later; });
    host.loop().Advance(0.6);
    EXPECT_EQ(later, 1);
    EXPECT_EQ(pops, 0);
}

TEST_F(MapItemTest, ResetStopsAFlipUnderWay) {
    item->SetItemInfo(Info(101));
    item->SetRefreshInfo(Info(3));
    // Early enough that the old face still shows, so the reset comes before the face change. The
    // 0.5 s that follow would have covered the whole flip.
    host.loop().Advance(0.05);
    item->ResetVisualState();
    host.loop().Advance(0.5);
    EXPECT_EQ(Icon().sprite(), "heart_full");  // the flip's face change never came
}

TEST_F(MapItemTest, ATileWithoutItsPartsStillBindsFlipsAndPops) {
    qg::GameObject* bare = qg::Templates::Build(qg::Templates::Json::parse(
        R"({"name": "Bare", "components": [{"type": "MapItem", "iconSprites1": ["f0", "f1"]}]})"));
    ASSERT_NE(bare, nullptr);
    MapItem* view = bare->GetComponent<MapItem>();
    ASSERT_NE(view, nullptr);
    // Kind 101 asks for the special face, its size and the second background, none of which this
    // tile has parts for.
    view->SetItemInfo(Info(101));
    view->SetRefreshInfo(Info(1));
    host.loop().Advance(0.4);
    EXPECT_EQ(view->mapItemInfo.type, 1);
    // The flip scales the tile's own transform, so it runs and returns to 1 even with no icon to
    // change.
    EXPECT_FLOAT_EQ(bare->transform()->localScale().x, 1);
    // Without an animation nothing would end the pop: the board is not left waiting.
    int done = 0;
    view->PlayPopSpine([&done] { ++done; });
    // A reset drops a callback that is still waiting, as the pop test above shows. The count of 1
    // therefore means that this one had already run inside PlayPopSpine, and the extra second
    // shows that it does not run again.
    view->ResetVisualState();
    host.loop().Advance(1);
    EXPECT_EQ(done, 1);
}
