// The in-game page's template: every board field the code relies on is bound, the tile
// template is complete and swallows taps on covered tiles, the layout keeps the slot bar, the
// holding row and a level-one board apart and on screen, and the stage's media covers the whole
// screen behind the board, with plates that keep the board and the labels readable over it.
#include "app/AppComponents.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "board/BoardComponents.h"
#include "board/GameLevelInfoManager.h"
#include "board/MapItem.h"
#include "board/GamePage.h"
#include "board/NewMapView.h"
#include "content/ShowPhotoUtil.h"
#include "platform/core/Log.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/PictureDecoder.h"
#include "platform/media/Resources.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/LayoutRebuilder.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/SkeletonAnimation.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "support/TestSupport.h"

#include "board/BoardLinks.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

namespace {

using qg::GameObject;
using qg::RectTransform;

constexpr float kCanvasHalfWidth = 540;
constexpr float kCanvasHalfHeight = 960;

RectTransform* RectOf(GameObject* o) { return o ? static_cast<RectTransform*>(o->transform()) : nullptr; }
RectTransform* RectOf(qg::Transform* t) { return static_cast<RectTransform*>(t); }

// A plain picture of that size.
qg::Texture Picture(int width, int height) {
    qg::PictureDecoder::Picture picture;
    picture.width = width;
    picture.height = height;
    picture.rgba.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 200);
    return qg::PictureDecoder::Upload(picture);
}

bool Inside(const qg::Rect& inner, const qg::Rect& outer, float slack = 0.5f) {
    return inner.x >= outer.x - slack && inner.xMax() <= outer.xMax() + slack && inner.y >= outer.y - slack &&
           inner.yMax() <= outer.yMax() + slack;
}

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
        WireBoardLinks();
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
    GameConst::gameConfig() = GameConfig::Parse(qg::Resources::LoadText("Config/gameConfig").value_or(std::string()));
    ASSERT_NE(GameConst::gameConfig(), nullptr);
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

// The stage's photo fills the screen behind the board, keeping its proportions and cut where it
// overflows, on the page and in the wipe that brings in the next stage's; the board, the slot
// bar, the tool bar and the buttons are drawn over it.
TEST_F(GamePageTemplateTest, TheStagesMediaCoversTheWholeScreenBehindTheBoard) {
    ASSERT_NO_FATAL_FAILURE(Open());
    auto* gamePage = page->GetComponent<GamePage>();
    ASSERT_NE(gamePage, nullptr);
    ASSERT_TRUE(gamePage->transBg && gamePage->BgAni && gamePage->transStageBg);
    const qg::Rect screen{-kCanvasHalfWidth, -kCanvasHalfHeight, 2 * kCanvasHalfWidth, 2 * kCanvasHalfHeight};
    RectTransform* photoArea = RectOf(gamePage->transBg.Get());
    EXPECT_TRUE(Inside(screen, photoArea->WorldRect()));
    EXPECT_NE(photoArea->gameObject()->GetComponent<qg::RectMask2D>(), nullptr);  // the overflow is cut

    // Drawn first: the photo, then the wipe, then the board with its bars, then the buttons.
    const int photoIndex = photoArea->GetSiblingIndex();
    EXPECT_LT(photoIndex, gamePage->BgAni->transform()->GetSiblingIndex());
    EXPECT_LT(gamePage->BgAni->transform()->GetSiblingIndex(), Find("Board")->transform()->GetSiblingIndex());
    for (const auto* bar : {&gamePage->transTop, &gamePage->transBottom, &gamePage->transSelected})
        EXPECT_TRUE(IsSelfOrBelow((*bar)->gameObject(), Find("Board")));
    for (const char* button : {"BtnBack", "BtnSetting", "BtnSvip", "BtnOur"})
        EXPECT_GT(Find(button)->transform()->GetSiblingIndex(), Find("Board")->transform()->GetSiblingIndex()) << button;

    // The wipe at its full width, as it stands once the next stage's media is revealed.
    gamePage->BgAni->gameObject()->SetActive(true);
    auto* wipe = RectOf(gamePage->BgAni->transform());
    wipe->SetSizeDelta({2000, wipe->sizeDelta().y});
    EXPECT_TRUE(Inside(screen, wipe->WorldRect()));
    wipe->SetSizeDelta({0, wipe->sizeDelta().y});
    EXPECT_NEAR(wipe->WorldRect().x, -kCanvasHalfWidth, 0.5f);  // it opens from the left edge
    EXPECT_NEAR(wipe->WorldRect().height, 2 * kCanvasHalfHeight, 0.5f);

    struct Case {
        int width, height;
    };
    for (const Case& c : {Case{108, 192}, Case{192, 108}, Case{300, 300}, Case{90, 400}}) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const qg::Texture picture = Picture(c.width, c.height);
        ASSERT_TRUE(picture.Valid());
        for (qg::Transform* container : {gamePage->transBg.Get(), gamePage->transStageBg.Get()}) {
            SCOPED_TRACE(container->gameObject()->name());
            ShowPhotoUtil::ShowImage(container, picture, true);
            GameObject* img = container->gameObject()->Find("img");
            ASSERT_NE(img, nullptr);
            EXPECT_TRUE(img->activeSelf());
            const qg::Rect shown = RectOf(img)->WorldRect();
            EXPECT_TRUE(Inside(screen, shown));  // the whole screen is covered
            EXPECT_NEAR(shown.center().x, 0, 0.5f);
            EXPECT_NEAR(shown.center().y, 0, 0.5f);
            EXPECT_NEAR(shown.width / shown.height, static_cast<float>(c.width) / static_cast<float>(c.height), 1e-3f);
            // ... and no more than needed: one side fits the screen exactly.
            EXPECT_TRUE(std::abs(shown.width - screen.width) < 0.5f || std::abs(shown.height - screen.height) < 0.5f);
        }
    }
}

// A translucent plate lies behind the board and the holding row, below the hearts bar and down
// to the slot bar, and slides away with the top bar; each button label sits on a plate as wide
// as its text, however long the text.
TEST_F(GamePageTemplateTest, PlatesKeepTheBoardAndTheLabelsReadableOverThePhoto) {
    ASSERT_NO_FATAL_FAILURE(Open());
    auto* gamePage = page->GetComponent<GamePage>();
    ASSERT_NE(gamePage, nullptr);
    GameObject* plate = Find("Board/Top/BoardPlate");
    ASSERT_NE(plate, nullptr);
    EXPECT_TRUE(IsSelfOrBelow(plate, gamePage->transTop->gameObject()));
    auto* plateImage = plate->GetComponent<qg::Image>();
    ASSERT_NE(plateImage, nullptr);
    EXPECT_FALSE(plateImage->raycastTarget);  // taps go through to the tiles
    EXPECT_TRUE(qg::Resources::Exists("Sprites/" + plateImage->sprite()));
    EXPECT_LT(plate->transform()->GetSiblingIndex(), Find("Board/Top/Bg")->transform()->GetSiblingIndex());
    EXPECT_LT(gamePage->transTop->GetSiblingIndex(), Find("Board/BoardArea")->transform()->GetSiblingIndex());
    EXPECT_LT(gamePage->transTop->GetSiblingIndex(), board->removeParentTrans->GetSiblingIndex());
    const qg::Rect plateRect = RectOf(plate)->WorldRect();
    const qg::Rect hearts = RectOf(gamePage->transTop.Get())->WorldRect();
    const qg::Rect barBack = RectOf(Find("Board/SlotBar/Bg"))->WorldRect();
    EXPECT_TRUE(Inside(RectOf(board->mapParentTrans.Get())->WorldRect(), plateRect));
    const float rowHalfHeight = 75 * 0.9f;
    const qg::Vec2 row = board->removeParentTrans->TransformPoint({0, 0});
    EXPECT_LE(plateRect.y, row.y - rowHalfHeight);
    // Its top and bottom edges lie behind the hearts bar and the slot bar.
    EXPECT_GT(plateRect.yMax(), hearts.y);
    EXPECT_LT(plateRect.yMax(), hearts.yMax());
    EXPECT_GT(plateRect.y, barBack.y);
    EXPECT_LT(plateRect.y, barBack.yMax());
    EXPECT_GE(plateRect.x, -kCanvasHalfWidth);
    EXPECT_LE(plateRect.xMax(), kCanvasHalfWidth);

    for (const char* button : {"BtnSvip", "BtnOur"}) {
        SCOPED_TRACE(button);
        Find(button)->SetActive(true);  // the story button shows only in one variant of the game
        GameObject* labelPlate = Find(std::string(button) + "/Plate");
        ASSERT_NE(labelPlate, nullptr);
        GameObject* label = labelPlate->Find("Txt");
        ASSERT_NE(label, nullptr);
        auto* text = label->GetComponent<qg::Text>();
        ASSERT_NE(text, nullptr);
        const auto* labelPlateImage = labelPlate->GetComponent<qg::Image>();
        ASSERT_NE(labelPlateImage, nullptr);
        EXPECT_TRUE(qg::Resources::Exists("Sprites/" + labelPlateImage->sprite()));
        for (const std::string& words : {text->text(), std::string("A far longer label than any")}) {
            SCOPED_TRACE(words);
            text->SetText(words);
            qg::LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(labelPlate));
            const qg::Rect back = RectOf(labelPlate)->WorldRect();
            const qg::Rect front = RectOf(label)->WorldRect();
            EXPECT_TRUE(Inside(front, back));
            const float scale = RectOf(label)->lossyScale().x;
            EXPECT_GE(front.width + 0.5f, text->preferredWidth() * scale);  // the text has the room it asks
            // Under its button, and kept on screen however long the label grows.
            const qg::Rect under = RectOf(Find(button))->WorldRect();
            EXPECT_LT(back.xMin(), under.center().x);
            EXPECT_GT(back.xMax(), under.center().x);
            EXPECT_LE(back.xMax(), kCanvasHalfWidth);
            EXPECT_GE(back.xMin(), -kCanvasHalfWidth);
        }
    }
}
