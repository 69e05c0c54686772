// The in-game page's template: every board field the code relies on is bound, the tile
// template is complete and swallows taps on covered tiles, and the layout keeps the slot bar,
// the holding row and a level-one board apart and on screen.
#include "app/AppComponents.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "board/BoardComponents.h"
#include "board/GameLevelInfoManager.h"
#include "board/MapItem.h"
#include "board/NewMapView.h"
#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/Resources.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/SkeletonAnimation.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

using qg::GameObject;
using qg::RectTransform;

constexpr float kCanvasHalfWidth = 540;

RectTransform* RectOf(GameObject* o) { return o ? static_cast<RectTransform*>(o->transform()) : nullptr; }
RectTransform* RectOf(qg::Transform* t) { return static_cast<RectTransform*>(t); }

bool IsSelfOrBelow(const GameObject* o, const GameObject* ancestor) {
    for (; o; o = o->parent())
        if (o == ancestor) return true;
    return false;
}

struct GamePageTemplateTest : ::testing::Test {
    qg::HeadlessHost host;
    GameObject* page = nullptr;
    NewMapView* board = nullptr;

    void SetUp() override {
        RegisterAppFrameComponents();
        RegisterBoardComponents();
        GameConst::gameConfig.reset();
        GameDataManager::GameType = LevelType::Normal;
    }
    void TearDown() override {
        GameLevelInfoManager::Instance().ClearLevelMapCache(1);
        GameConst::gameConfig.reset();
    }

    // The page under a canvas, as the page manager shows it; the board starts with the next frame.
    void Open() {
        GameObject* canvas = host.engine().CreateCanvasRoot("PageLayout", 0);
        page = qg::Templates::Instantiate("GamePage", canvas->transform());
        ASSERT_NE(page, nullptr);
        board = page->GetComponentInChildren<NewMapView>();
        ASSERT_NE(board, nullptr);
    }
    GameObject* Find(const std::string& path) const { return page->Find(path); }
};

} // namespace

TEST_F(GamePageTemplateTest, BindsEveryBoardFieldWithoutComplaint) {
    qgtest::LogCapture log;
    ASSERT_NO_FATAL_FAILURE(Open());
    EXPECT_EQ(log.Count(qg::Log::Level::Warn), 0);  // a path or a field type gone wrong warns
    EXPECT_EQ(log.Count(qg::Log::Level::Error), 0);

    for (const auto* button : {&board->BtnRemove, &board->BtnRefresh, &board->BtnUndo}) {
        ASSERT_TRUE(*button);
        GameObject* badge = (*button)->gameObject()->Find("GoNum");
        ASSERT_NE(badge, nullptr) << (*button)->gameObject()->name();
        EXPECT_NE(badge->GetComponent<qg::Image>(), nullptr);
        GameObject* count = (*button)->gameObject()->Find("GoNum/TxtNum");
        ASSERT_NE(count, nullptr);
        EXPECT_NE(count->GetComponent<qg::Text>(), nullptr);
        EXPECT_TRUE((*button)->IsInteractable());
    }
    EXPECT_TRUE(board->TxtHeart);
    ASSERT_EQ(board->Hearts.size(), 3u);
    for (const auto& heart : board->Hearts) {
        ASSERT_TRUE(heart);
        GameObject* lit = heart->Find("Img");
        ASSERT_NE(lit, nullptr);
        EXPECT_NE(lit->GetComponent<qg::Image>(), nullptr);
    }
    ASSERT_TRUE(board->HeartSlider);
    EXPECT_FALSE(board->HeartSlider->IsInteractable());
    EXPECT_NE(board->HeartSlider->fillRect(), nullptr);
    EXPECT_TRUE(board->PrefabItem);
    EXPECT_TRUE(board->PoolTransParent);
    EXPECT_TRUE(board->selectedParentTrans);
    EXPECT_TRUE(board->HeartFlyParent);
    EXPECT_TRUE(board->removeParentTrans);
    ASSERT_TRUE(board->mapParentTrans);
    const qg::Vec2 mapRect = RectOf(board->mapParentTrans.Get())->size();
    EXPECT_GT(mapRect.x, 0);
    EXPECT_GT(mapRect.y, 0);
    ASSERT_TRUE(board->HeartFlyPrefab);
    EXPECT_FALSE(board->HeartFlyPrefab->activeSelf());
    EXPECT_NE(board->HeartFlyPrefab->GetComponent<qg::Image>(), nullptr);  // its alpha is reset in the pool

    EXPECT_FLOAT_EQ(board->_mapLayerZSpacing, 1);
    EXPECT_FLOAT_EQ(board->_mapItemHorizontalOverlap, 4);
    EXPECT_FLOAT_EQ(board->_mapItemVerticalOverlap, 20);
    EXPECT_FLOAT_EQ(board->_mapMaskRadiusFactor, 0.85f);

    ASSERT_NE(Find("PhotoArea"), nullptr);
}

TEST_F(GamePageTemplateTest, TileTemplateIsCompleteAndItsMaskSwallowsTaps) {
    ASSERT_NO_FATAL_FAILURE(Open());
    GameObject* tile = board->PrefabItem.Get();
    ASSERT_NE(tile, nullptr);
    EXPECT_FALSE(tile->activeSelf());
    EXPECT_EQ(RectOf(tile)->size(), (qg::Vec2{120, 150}));
    auto* view = tile->GetComponent<MapItem>();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(view->Btn);
    EXPECT_EQ(view->Btn->gameObject(), tile);
    EXPECT_TRUE(view->ImgBg);
    EXPECT_TRUE(view->ImgIcon);
    ASSERT_TRUE(view->ImgLoad);
    EXPECT_FALSE(view->ImgLoad->gameObject()->activeSelf());
    ASSERT_TRUE(view->TxtType);
    EXPECT_FALSE(view->TxtType->gameObject()->activeSelf());
    ASSERT_TRUE(view->spine);
    EXPECT_FALSE(view->spine->gameObject()->activeSelf());
    const auto& animations = view->spine->animations;
    EXPECT_NE(std::find(animations.begin(), animations.end(), "tavo rin"), animations.end());

    // The mask lies over the whole tile and catches the tap with a button that never clicks.
    ASSERT_TRUE(view->ImgMask);
    GameObject* mask = view->ImgMask.Get();
    EXPECT_EQ(mask->parent(), tile);
    EXPECT_GT(mask->transform()->GetSiblingIndex(), view->ImgIcon->transform()->GetSiblingIndex());  // drawn over the face
    EXPECT_EQ(RectOf(mask)->anchorMin(), (qg::Vec2{0, 0}));
    EXPECT_EQ(RectOf(mask)->anchorMax(), (qg::Vec2{1, 1}));
    auto* maskImage = mask->GetComponent<qg::Image>();
    ASSERT_NE(maskImage, nullptr);
    EXPECT_TRUE(maskImage->raycastTarget);
    auto* maskButton = mask->GetComponent<qg::Button>();
    ASSERT_NE(maskButton, nullptr);
    EXPECT_FALSE(maskButton->IsInteractable());

    // Faces for kinds 1..15 at their own index, the coffee face and both backgrounds exist.
    EXPECT_EQ(view->iconSprites1.size(), 16u);
    EXPECT_EQ(view->iconSprites2.size(), 16u);
    for (int kind = 1; kind <= 15; ++kind) {
        EXPECT_EQ(view->iconSprites1[kind], "tile_face_" + std::to_string(kind));
        EXPECT_EQ(view->iconSprites2[kind], "tile_face_" + std::to_string(kind));
    }
    ASSERT_EQ(view->bgSprites.size(), 2u);
    std::vector<std::string> sprites = view->bgSprites;
    sprites.insert(sprites.end(), view->iconSprites1.begin(), view->iconSprites1.end());
    sprites.push_back(view->specialIcon);
    sprites.push_back(view->spine->sprite);
    sprites.push_back(view->ImgBg->sprite());
    sprites.push_back(maskImage->sprite());
    for (const std::string& sprite : sprites) {
        ASSERT_FALSE(sprite.empty());
        EXPECT_TRUE(qg::Resources::Exists("Sprites/" + sprite)) << sprite;
    }
}

TEST_F(GamePageTemplateTest, SlotBarAndHoldingRowSitCentredOnScreen) {
    ASSERT_NO_FATAL_FAILURE(Open());
    qg::Transform* bar = board->selectedParentTrans.Get();
    ASSERT_NE(bar, nullptr);
    // Slot k is (-470 + 130 k, 12) in the bar; the seven frames behind it sit on those places.
    GameObject* frames = Find("Board/SlotBar/Frames");
    ASSERT_NE(frames, nullptr);
    ASSERT_EQ(frames->transform()->childCount(), 7);
    EXPECT_LT(frames->transform()->GetSiblingIndex(), bar->GetSiblingIndex());  // drawn behind the tiles
    for (int k = 0; k < 7; ++k) {
        const qg::Vec2 slot = bar->TransformPoint({-470.0f + 130.0f * k, 12});
        const qg::Vec3 frame = frames->transform()->GetChild(k)->position();
        EXPECT_NEAR(frame.x, slot.x, 0.5f) << k;
        EXPECT_NEAR(frame.y, slot.y, 0.5f) << k;
    }
    EXPECT_NEAR(bar->TransformPoint({-470 + 130 * 3, 12}).x, 0, 0.5f);

    // Holding-row slot j is (130 j - 500, 0): three tiles centred, six still on screen, all
    // above the slot bar. Tiles keep their slot-bar size there (0.9 of the template).
    qg::Transform* row = board->removeParentTrans.Get();
    ASSERT_NE(row, nullptr);
    const float halfWidth = 60 * 0.9f, halfHeight = 75 * 0.9f;
    EXPECT_NEAR(row->TransformPoint({130 - 500, 0}).x, 0, 1);
    EXPECT_LE(row->TransformPoint({130 * 5 - 500, 0}).x + halfWidth, kCanvasHalfWidth);
    EXPECT_GE(row->TransformPoint({-500, 0}).x - halfWidth, -kCanvasHalfWidth);
    const qg::Rect barBack = RectOf(Find("Board/SlotBar/Bg"))->WorldRect();
    EXPECT_GE(row->TransformPoint({0, 0}).y - halfHeight, barBack.yMax());
    // The tool buttons lie below the bar, on screen.
    for (const auto* button : {&board->BtnRemove, &board->BtnRefresh, &board->BtnUndo}) {
        const qg::Rect r = RectOf((*button)->gameObject())->WorldRect();
        EXPECT_LE(r.yMax(), barBack.y + 12);
        EXPECT_GE(r.y, -960);
    }
}

TEST_F(GamePageTemplateTest, LevelOneBoardFitsBetweenTheHeartsAndTheSlotBar) {
    GameConst::gameConfig = GameConfig::Parse(qg::Resources::LoadText("Config/gameConfig").value_or(std::string()));
    ASSERT_NE(GameConst::gameConfig, nullptr);
    GameLevelInfoManager::SeedRandom(7);
    // The page also asks for the next level's photos; nothing answers there, and the test waits
    // for that request to give up (a task still waiting when the loop goes is never freed).
    qg::AppSettings::Set("server_url", "http://127.0.0.1:9/api");
    std::atomic<bool> preloadEnded{false};
    qg::Log::SetStderr(false);
    qg::Log::SetSink([&](qg::Log::Level, std::string_view line) {
        if (line.find("[V4PhotoManager] preload of level") != std::string_view::npos) preloadEnded = true;
    });
    struct SinkReset {
        ~SinkReset() {
            qg::Log::SetSink({});
            qg::Log::SetStderr(true);
        }
    } sinkReset;
    ASSERT_NO_FATAL_FAILURE(Open());
    host.loop().Advance(1.5);  // built, slid in
    ASSERT_FALSE(board->_mapItemGos.empty());
    EXPECT_FALSE(board->_isStageOver);

    const qg::Rect hearts = RectOf(Find("Board/Top"))->WorldRect();
    const qg::Rect barBack = RectOf(Find("Board/SlotBar/Bg"))->WorldRect();
    GameObject* covered = nullptr;
    for (const auto& item : board->_mapItemGos) {
        ASSERT_TRUE(item);
        const qg::Rect r = RectOf(item.Get())->WorldRect();
        EXPECT_GE(r.x, -kCanvasHalfWidth) << item->name();
        EXPECT_LE(r.xMax(), kCanvasHalfWidth) << item->name();
        EXPECT_LE(r.yMax(), hearts.y) << item->name();
        EXPECT_GE(r.y, barBack.yMax()) << item->name();
        auto* view = item->GetComponent<MapItem>();
        if (!covered && view && view->ImgMask && view->ImgMask->activeSelf()) covered = item.Get();
    }

    // A tap on the visible part of a covered tile goes nowhere.
    ASSERT_NE(covered, nullptr);
    const qg::Rect r = RectOf(covered)->WorldRect();
    auto* input = qg::EventSystem::Current();
    ASSERT_NE(input, nullptr);
    bool tapped = false;
    for (int i = 1; i < 8 && !tapped; ++i) {
        for (int j = 1; j < 8 && !tapped; ++j) {
            const qg::Vec2 at{r.x + r.width * i / 8, r.y + r.height * j / 8};
            GameObject* hit = input->Raycast(at);
            if (!IsSelfOrBelow(hit, covered)) continue;
            input->PointerDown(at);
            input->PointerUp(at);
            tapped = true;
        }
    }
    ASSERT_TRUE(tapped) << "no visible point on " << covered->name();
    host.loop().Advance(0.5);
    EXPECT_EQ(covered->parent(), board->mapParentTrans->gameObject());
    EXPECT_TRUE(board->_selectedItems.empty());
    EXPECT_TRUE(host.loop().PumpUntil([&] { return preloadEnded.load(); }, 30));
}
