// The tutorial overlay: the dark graphic with its rounded hole (geometry, hit test, hole
// movement) and the popup that follows the tutorial's step messages.
#include "board/BoardLinks.h"
#include "board/CatGuild.h"
#include "board/MoreBoardComponents.h"
#include "board/GuideMessageInfo.h"
#include "board/GuildPop.h"

#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/GuidePopupManager.h"
#include "app/UIConst.h"
#include "platform/core/Math.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "support/HeardMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using qg::GameObject;
using qg::Vec2;
using qg::Vertex;

// A full-screen overlay on its own, with the hole's corners set by hand.
class CatGuildGeometryTest : public ::testing::Test {
protected:
    CatGuild& Overlay() {
        GameObject* o = GameObject::Create("Overlay");
        o->transform()->SetSizeDelta({1080, 1920});
        CatGuild* guide = o->AddComponent<CatGuild>();
        host_.loop().RunFrames(1);
        return *guide;
    }
    qg::HeadlessHost host_;
};

TEST_F(CatGuildGeometryTest, TheHoleHasRoundedCornersSizedByItsWidth) {
    struct Case {
        const char* name;
        float radius;
        int triangleNum;
        float width, height;
        bool hollow;
        std::size_t vertices, indices;
        float corner;  // expected corner size
    };
    const Case cases[] = {
        // The default divisor of 40 gives a 200 wide hole corners of 5.
        {"default", 40, 10, 200, 100, true, 8 + 4 * 12, 24 + 4 * 10 * 3, 5},
        // Corners never exceed half the width.
        {"small divisor", 1, 4, 60, 300, true, 8 + 4 * 6, 24 + 4 * 4 * 3, 30},
        {"negative radius", -3, 4, 60, 300, true, 8 + 4 * 6, 24 + 4 * 4 * 3, 30},
        // No segments asked for: one per corner.
        {"no segments", 40, 0, 200, 100, true, 8 + 4 * 3, 24 + 4 * 3, 5},
        // A hole without width or height rounds nothing: the frame alone.
        {"zero width", 40, 10, 0, 100, true, 8, 24, 0},
        {"zero height", 0, 10, 200, 0, true, 8, 24, 0},
        {"no hole drawn", 40, 10, 200, 100, false, 8, 6, 0},
    };
    CatGuild& guide = Overlay();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        guide.radius = c.radius;
        guide.triangleNum = c.triangleNum;
        guide.SetShowHollowOut(c.hollow);
        guide.inner_lb = {-50, -20};
        guide.inner_rt = {-50 + c.width, -20 + c.height};
        std::vector<Vertex> vertices;
        std::vector<int> indices;
        guide.BuildGeometry(vertices, indices);
        ASSERT_EQ(vertices.size(), c.vertices);
        ASSERT_EQ(indices.size(), c.indices);
        for (int index : indices) ASSERT_LT(static_cast<std::size_t>(index), vertices.size());
        for (const Vertex& v : vertices) {
            ASSERT_TRUE(std::isfinite(v.position.x) && std::isfinite(v.position.y));
            ASSERT_TRUE(std::isfinite(v.uv.x) && std::isfinite(v.uv.y));
        }
        // The overlay's corners, then the hole's.
        EXPECT_EQ(vertices[0].position, (Vec2{-540, -960}));
        EXPECT_EQ(vertices[2].position, (Vec2{540, 960}));
        EXPECT_EQ(vertices[4].position, guide.inner_lb);
        EXPECT_EQ(vertices[6].position, guide.inner_rt);
        if (vertices.size() == 8) continue;
        // Left-bottom corner: the hole's corner, the arc's start, then the arc around
        // (lb + c, lb + c) at distance c.
        const Vec2 lb = guide.inner_lb;
        EXPECT_EQ(vertices[8].position, lb);
        EXPECT_NEAR(vertices[9].position.y, lb.y + c.corner, 1e-4);
        const int segments = c.triangleNum < 1 ? 1 : c.triangleNum;
        for (int i = 0; i <= segments; ++i) {
            const Vec2 p = vertices[static_cast<std::size_t>(9 + i)].position;
            EXPECT_NEAR(std::hypot(p.x - (lb.x + c.corner), p.y - (lb.y + c.corner)), c.corner, 1e-3);
        }
        // The arc ends on the hole's bottom edge.
        EXPECT_NEAR(vertices[static_cast<std::size_t>(9 + segments)].position.y, lb.y, 1e-3);
        EXPECT_NEAR(vertices[8].uv.x, lb.x / c.width + 0.5f, 1e-5);
    }
}

// The popup opened through the tutorial popup manager over a page with a panel and a button.
class GuildPopTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppFrameComponents();
        RegisterMoreBoardComponents();
        WireBoardLinks();
        GameLayout::CreateLayers(host_.engine());
        GameObject* start = GameObject::Create("Start");
        GameConst::GuidePopupMgr().Reset(start->AddComponent<GuidePopupManager>());

        // A page below the tutorial layer: a panel with a button in it.
        panel_ = GameObject::Create("Panel");
        panel_->transform()->SetParent(GameLayout::PageLayout().Get(), false);
        panel_->transform()->SetSizeDelta({600, 400});
        panel_->transform()->SetLocalPosition({0, -300, 0});
        panel_->AddComponent<qg::Image>();
        button_ = GameObject::Create("Button");
        button_->transform()->SetParent(panel_->transform(), false);
        button_->transform()->SetSizeDelta({200, 100});
        button_->transform()->SetLocalPosition({150, 0, 0});
        button_->AddComponent<qg::Image>();
        button_->AddComponent<qg::Button>()->onClick.AddListener([this] { ++buttonPresses_; });

        GameDataManager::GuideHasMapMaxStep() = 8;
        qg::SettingsStore::Main().SetInt(GameDataManager::GameGuideStep, 0);
        heard_ = std::make_unique<qgtest::Heard>(std::vector<std::uint32_t>{EventName::EVENT_GAME_FINGER_SET_TIME});

        GameConst::GuidePopupMgr()->ShowPopup(UIConst::GuildPop);
        GameConst::GuidePopupMgr()->ShowNextPopup();
        host_.loop().RunFrames(1);
        ASSERT_FALSE(GameConst::GuidePopupMgr()->queue().empty());
        pop_ = GameConst::GuidePopupMgr()->queue().front()->GetComponent<GuildPop>();
        ASSERT_NE(pop_, nullptr);
        ASSERT_TRUE(pop_->GoGuide);
    }
    void TearDown() override {
        heard_.reset();
        qg::Reachability::SetOnline(true);
    }

    void Step(qg::RectTransform* hole, GameObject* click, std::function<void()> complete = {}, qg::Vec3 point = {}) {
        GuideMessageInfo info;
        info.rectTransform.Reset(hole);
        info.clickGo.Reset(click);
        info.complete = std::move(complete);
        info.point = point;
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_GUIDE_STEP, info);
    }
    bool Shown(const qg::Ref<GameObject>& o) const { return o && o->activeInHierarchy(); }
    bool OverlayShown() const { return pop_->GoGuide->gameObject()->activeInHierarchy(); }
    Vec2 World(GameObject* o, Vec2 localOffset = {}) const { return o->transform()->TransformPoint(localOffset); }
    // A point of the screen given from its centre, in world space.
    Vec2 OnScreen(Vec2 fromCentre) const { return pop_->gameObject()->transform()->TransformPoint(fromCentre); }
    qg::Vec3 Point(Vec2 fromCentre) const {
        const Vec2 p = OnScreen(fromCentre);
        return {p.x, p.y, 0};
    }
    GameObject* HitAt(Vec2 world) const { return qg::EventSystem::Current()->Raycast(world); }
    void Wait(double s) { host_.loop().Advance(s); }

    qg::HeadlessHost host_;
    GameObject* panel_ = nullptr;
    GameObject* button_ = nullptr;
    int buttonPresses_ = 0;
    GuildPop* pop_ = nullptr;
    std::unique_ptr<qgtest::Heard> heard_;
};

TEST_F(GuildPopTest, AStepShowsTheHoleOnItsElementAndLetsTapsThroughTheTargetOnly) {
    // Hidden until a step comes.
    EXPECT_FALSE(OverlayShown());
    EXPECT_FALSE(Shown(pop_->GoFinger));
    EXPECT_FALSE(Shown(pop_->GoTips));
    EXPECT_FALSE(pop_->BtnSkip->gameObject()->activeInHierarchy());

    Step(panel_->transform(), button_);
    EXPECT_TRUE(OverlayShown());
    EXPECT_TRUE(Shown(pop_->GoFinger));
    CatGuild& guide = *pop_->GoGuide;
    EXPECT_TRUE(guide.AnimComplate());
    // The hole is the panel's rect in the overlay's space.
    EXPECT_NEAR(guide.inner_lb.x, -300, 1e-3);
    EXPECT_NEAR(guide.inner_lb.y, -500, 1e-3);
    EXPECT_NEAR(guide.inner_rt.x, 300, 1e-3);
    EXPECT_NEAR(guide.inner_rt.y, -100, 1e-3);

    // The button gets the tap; the rest of the hole and the screen around it are covered.
    EXPECT_EQ(HitAt(World(button_)), button_);
    EXPECT_EQ(HitAt(World(panel_, {-200, 0})), guide.gameObject());
    EXPECT_EQ(HitAt(OnScreen({0, 800})), guide.gameObject());
    std::string why;
    EXPECT_TRUE(qg::EventSystem::Current()->Click(button_, &why)) << why;
    EXPECT_EQ(buttonPresses_, 1);

    // A step without an element to click keeps the former target.
    Step(button_->transform(), nullptr);
    EXPECT_EQ(guide.target.Get(), button_);

    // Without any target the overlay takes every tap.
    guide.UpdateClickObj(nullptr);
    EXPECT_EQ(HitAt(World(button_)), guide.gameObject());
}

TEST_F(GuildPopTest, TheHoleJumpsOrMovesForAQuarterToHalfASecond) {
    CatGuild& guide = *pop_->GoGuide;
    // The first step with an action jumps (there is no earlier hole) and runs it at once.
    int done = 0;
    Step(panel_->transform(), button_, [&] { ++done; });
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(guide.AnimComplate());

    // Onto the same element: no distance, a quarter of a second.
    Step(panel_->transform(), button_, [&] { ++done; });
    EXPECT_FALSE(guide.AnimComplate());
    Wait(0.2);
    EXPECT_EQ(done, 1);
    Wait(0.1);
    EXPECT_EQ(done, 2);
    EXPECT_TRUE(guide.AnimComplate());

    // A whole screen width to the side takes half a second, passing through the midway.
    GameObject* far = GameObject::Create("Far");
    far->transform()->SetParent(GameLayout::PageLayout().Get(), false);
    far->transform()->SetSizeDelta({600, 400});
    far->transform()->SetLocalPosition({1080, -300, 0});
    EXPECT_FLOAT_EQ(guide.MoveDuration({1380, -100}, {780, -500}), 0.5f);
    Step(far->transform(), nullptr, [&] { ++done; });
    Wait(0.25);
    EXPECT_NEAR(guide.inner_lb.x, -300 + 540, 40);
    EXPECT_EQ(done, 2);
    Wait(0.3);
    EXPECT_EQ(done, 3);
    EXPECT_NEAR(guide.inner_lb.x, 780, 1e-3);
    EXPECT_NEAR(guide.inner_rt.x, 1380, 1e-3);

    // Without an action the hole jumps.
    Step(panel_->transform(), nullptr);
    EXPECT_TRUE(guide.AnimComplate());
    EXPECT_NEAR(guide.inner_lb.x, -300, 1e-3);
}

TEST_F(GuildPopTest, TheTipIsTypedLetterByLetterAwayFromTheFinger) {
    // Step 0's tip, the finger in the upper half: the panel sits 500 below it.
    Step(panel_->transform(), button_, {}, Point({100, 300}));
    EXPECT_TRUE(Shown(pop_->GoTips));
    const float fingerY = pop_->GoFinger->transform()->localPosition().y;
    EXPECT_NEAR(pop_->GoTips->transform()->localPosition().y, fingerY - 500, 1e-3);
    ASSERT_FALSE(pop_->tipsStr.empty());
    const std::string tip = pop_->showStr;
    ASSERT_FALSE(tip.empty());
    EXPECT_EQ(pop_->TxtTips->text(), tip.substr(0, 1));
    Wait(0.1);
    EXPECT_EQ(pop_->TxtTips->text(), tip.substr(0, 2));
    Wait(0.1 * static_cast<double>(tip.size()));
    EXPECT_EQ(pop_->TxtTips->text(), tip);
    EXPECT_FALSE(pop_->typingCoroutine.IsRunning());

    // A new step restarts the typing; a finger in the lower half puts the panel above it.
    pop_->showStr.clear();
    pop_->tipsStr = {"", "Ünï"};
    Step(panel_->transform(), button_, {}, Point({0, -300}));
    // Step 0 has an empty tip: no panel.
    EXPECT_FALSE(Shown(pop_->GoTips));
    qg::SettingsStore::Main().SetInt(GameDataManager::GameGuideStep, 1);
    Step(panel_->transform(), button_, {}, Point({0, -300}));
    EXPECT_TRUE(Shown(pop_->GoTips));
    EXPECT_NEAR(pop_->GoTips->transform()->localPosition().y, pop_->GoFinger->transform()->localPosition().y + 500, 1e-3);
    EXPECT_EQ(pop_->TxtTips->text(), "Ü");  // whole characters, never half of one
    Wait(0.1);
    EXPECT_EQ(pop_->TxtTips->text(), "Ün");
    // A step beyond the list has no tip.
    qg::SettingsStore::Main().SetInt(GameDataManager::GameGuideStep, 2);
    Step(panel_->transform(), button_);
    EXPECT_FALSE(Shown(pop_->GoTips));
    EXPECT_FALSE(pop_->typingCoroutine.IsRunning());
}

TEST_F(GuildPopTest, StopSkipAndAFinishedTutorialHideTheOverlay) {
    Step(panel_->transform(), button_);
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_GUIDE_STOP);
    EXPECT_FALSE(OverlayShown());
    EXPECT_FALSE(Shown(pop_->GoFinger));
    EXPECT_FALSE(Shown(pop_->GoTips));
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_FINGER_SET_TIME), 1);

    // Skipping offline does nothing; online it finishes the tutorial.
    Step(panel_->transform(), button_);
    ASSERT_TRUE(pop_->BtnSkip->gameObject()->activeInHierarchy());
    qg::Reachability::SetOnline(false);
    pop_->OnBtnSkipClick();
    EXPECT_TRUE(OverlayShown());
    EXPECT_EQ(GameDataManager::Instance().GetGuideStep(), 0);
    qg::Reachability::SetOnline(true);
    std::string why;
    ASSERT_TRUE(qg::EventSystem::Current()->Click(pop_->BtnSkip->gameObject(), &why)) << why;
    EXPECT_EQ(GameDataManager::Instance().GetGuideStep(), 100);
    EXPECT_FALSE(OverlayShown());
    EXPECT_FALSE(pop_->BtnSkip->gameObject()->activeInHierarchy());
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_FINGER_SET_TIME), 2);

    // Once finished, a step only stops the overlay again.
    Step(panel_->transform(), button_);
    EXPECT_FALSE(OverlayShown());
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_FINGER_SET_TIME), 3);

    // Destroyed, the popup hears no more steps.
    qg::SettingsStore::Main().SetInt(GameDataManager::GameGuideStep, 0);
    pop_->Close();
    host_.loop().RunFrames(1);
    EXPECT_TRUE(GameConst::GuidePopupMgr()->queue().empty());
    Step(panel_->transform(), button_);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_FINGER_SET_TIME), 3);
}

} // namespace
