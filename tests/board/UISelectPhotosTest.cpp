// The background photo picker: four choices from the per-tag pools, no photo serving two
// choices, the third choice's ad, and a confirm that comes before the photos are known.
#include "board/BoardLinks.h"
#include "board/UISelectPhotos.h"

#include "ads/ShowAdManager.h"
#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PageManager.h"
#include "app/PopupManager.h"
#include "app/UIConst.h"
#include "board/GameLevelInfoManager.h"
#include "board/MoreBoardComponents.h"
#include "content/GameLevelManager.h"
#include "content/NetworkLocalCacheManager.h"
#include "content/PhotoItem.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Toggle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qg::GameObject;

// Stored as the current level in SetUp, and later put in switchn2s to make this level use the
// special set.
constexpr int kLevel = 6;

// Puts photos in the local cache under a tag, so lookups for that tag are answered without a
// network. Only the id and a handle are filled in: Pool("qg_b", {21}) stores one photo with handle
// "qg_b21".
void Pool(const std::string& tag, std::vector<int> ids) {
    for (int id : ids) {
        auto detail = std::make_shared<ImageInfoDetail>();
        detail->imageInfo.id = id;
        detail->imageInfo.hid = tag + std::to_string(id);
        NetworkLocalCacheManager::UpdateItem(PhotoItem(tag, detail));
    }
}

// The parameters are ordered for short calls, with the rarely used ones last. The braces fill the
// struct in its own order, where the way comes before the tag.
PicItemsInfo Entry(int order, const char* tag, const char* way = "", int adType = 0) { return {order, way, tag, adType}; }

// Opens the picker over photo pools of known ids. Tests press its toggles and the confirm button,
// then read what was stored in SelectBgPhotoItem and whether a level has begun.
class UISelectPhotosTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppFrameComponents();
        RegisterMoreBoardComponents();
        WireBoardLinks();
        prefabs_ = host_.dataDir() / "prefabs";
        fs::create_directories(prefabs_);
        fs::copy_file(qg::AppSettings::ResourcesDir() / "Prefab" / "UISelectPhotos.json", prefabs_ / "UISelectPhotos.json");
        // Starting a level opens this page. A bare name is enough, as LoadingPageShown only looks
        // for the object made from it.
        std::ofstream(prefabs_ / "InGameLoading.json") << R"({"name": "InGameLoading"})";
        qg::Templates::SetFolder(prefabs_);
        qg::Templates::ClearCache();
        GameLayout::CreateLayers(host_.engine());
        GameObject* main = GameObject::Create("Main");
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());
        GameConst::PageMgr().Reset(main->AddComponent<PageManager>());

        auto config = std::make_shared<GameConfig>();
        // Two choices share a tag; the third carries the ad kind.
        config->PicturesInfo.picNomal = {Entry(1, "qg_a"), Entry(2, "qg_a"), Entry(3, "qg_b", "ad", 400), Entry(4, "qg_c")};
        // All four special entries use "qg_c", while the normal set begins with "qg_a". The tag of
        // the first entry thus tells which set a popup took.
        config->PicturesInfo.picSpe = {Entry(1, "qg_c"), Entry(2, "qg_c"), Entry(3, "qg_c"), Entry(4, "qg_c")};
        GameConst::gameConfig() = config;
        GameDataManager::Instance().SetGameLevel(kLevel);
        // The selected photo and the in-game flag are global, so a level started by one test would
        // otherwise look like a start in the next.
        GameLevelManager::Instance().SelectBgPhotoItem.reset();
        GameLevelInfoManager::IsInGame() = false;
        // The pools are just large enough. Two choices share "qg_a" and its two photos, and the
        // special set needs all four of "qg_c" to give each choice its own.
        Pool("qg_a", {11, 12});
        Pool("qg_b", {21});
        Pool("qg_c", {31, 32, 33, 34});
    }
    void TearDown() override {
        GameLevelManager::Instance().SelectBgPhotoItem.reset();
        qg::Templates::SetFolder({});
        qg::Templates::ClearCache();
    }

    UISelectPhotos& Open() {
        GameConst::PopupMgr()->ShowPopup(UIConst::UISelectPhotosPopup);
        Wait(0.5);
        UISelectPhotos* popup = nullptr;
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry && entry->name() == UIConst::UISelectPhotosPopup) popup = entry->GetComponent<UISelectPhotos>();
        EXPECT_NE(popup, nullptr);
        return *popup;
    }
    static bool IsOpen() { return GameConst::PopupMgr()->CheckUIIsOpen(UIConst::UISelectPhotosPopup); }
    static void Press(GameObject* target) {
        std::string why;
        ASSERT_TRUE(qg::EventSystem::Current()->Click(target, &why)) << why;
    }
    // Returns 0 when no photo is stored. The pools start at id 11, so 0 can't be confused with a
    // real photo.
    static int SelectedId() {
        const auto& photo = GameLevelManager::Instance().SelectBgPhotoItem;
        return photo ? photo->imageInfoDetail->imageInfo.id : 0;
    }
    // Looks at the last child of the page layer, the one added most recently. The empty layer is
    // ruled out first, since childCount() - 1 would then be -1.
    static bool LoadingPageShown() {
        qg::RectTransform* layer = GameLayout::PageLayout().Get();
        return layer && layer->childCount() > 0 &&
               layer->GetChild(layer->childCount() - 1)->gameObject()->name() == "InGameLoading(Clone)";
    }
    void Wait(double s) { host_.loop().Advance(s); }

    qg::HeadlessHost host_;
    fs::path prefabs_;
};

TEST_F(UISelectPhotosTest, EachChoiceGetsItsOwnPhotoAndAFreeChoiceStartsTheLevel) {
    UISelectPhotos& popup = Open();
    ASSERT_TRUE(popup.LookupDone());
    ASSERT_EQ(popup._photoItems.size(), 4u);
    // The shared tag was asked once for two photos, and they differ.
    std::set<int> shared{popup._photoItems[0].imageInfoDetail->imageInfo.id, popup._photoItems[1].imageInfoDetail->imageInfo.id};
    // The set has two members only if the two photos differ; the same photo twice would leave one.
    // Which choice gets 11 and which 12 is left open.
    EXPECT_EQ(shared, (std::set<int>{11, 12}));
    EXPECT_EQ(popup._photoItems[2].imageInfoDetail->imageInfo.id, 21);
    EXPECT_EQ(popup._photoItems[3].type, "qg_c");
    EXPECT_FALSE(popup.Tog4->gameObject()->Find("lock")->activeSelf());
    EXPECT_EQ(popup._selectedIndex, 0);

    Press(popup.Tog4->gameObject());
    EXPECT_EQ(popup._selectedIndex, 3);
    // Read from the popup and not written as a number, because the fourth choice may get any of
    // the four photos of "qg_c".
    const int expected = popup._photoItems[3].imageInfoDetail->imageInfo.id;
    Press(popup.BtnConfirm->gameObject());
    EXPECT_EQ(SelectedId(), expected);
    // The photo is stored and the level begun during the press, before the popup has slid out.
    EXPECT_TRUE(GameLevelInfoManager::IsInGame());
    Wait(0.5);
    EXPECT_FALSE(IsOpen());
    EXPECT_TRUE(LoadingPageShown());
}

TEST_F(UISelectPhotosTest, TheThirdChoiceStartsAfterAWatchedAd) {
    UISelectPhotos& popup = Open();
    Press(popup.Tog3->gameObject());
    Press(popup.BtnConfirm->gameObject());
    EXPECT_EQ(ShowAdManager::Instance().ShowAdMessage(), EventName::EVENT_GAME_SELECT_PHOTOS_AD);
    // The ad kind is the 400 of the third entry, passed through to the request. The replies below
    // are sent on the bus by hand.
    EXPECT_EQ(ShowAdManager::Instance().showAdType, 400);
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_SELECT_PHOTOS_AD, AdShowResultInfo{0, "Failed"});
    Wait(0.5);
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(SelectedId(), 0);
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_SELECT_PHOTOS_AD, AdShowResultInfo{0, "Suss"});
    // The start lies between 0.1 s and 0.3 s after the "Suss" reply: the first check must still
    // find nothing stored, the second finds photo 21.
    Wait(0.1);
    EXPECT_EQ(SelectedId(), 0);  // after a short pause
    Wait(0.2);
    EXPECT_EQ(SelectedId(), 21);
    EXPECT_TRUE(GameLevelInfoManager::IsInGame());

    // Without an "ad" entry the third choice is free; a level listed for the special set takes it.
    GameConst::gameConfig()->PicturesInfo.switchn2s = {kLevel};
    // Gives the first popup time to leave the queue, so that Open finds the new one.
    Wait(0.5);
    UISelectPhotos& special = Open();
    EXPECT_EQ(special.configInfo.front().Tagd, "qg_c");
    Press(special.Tog3->gameObject());
    Press(special.BtnConfirm->gameObject());
    // The third special entry has no "ad" way, so the photo is stored during the press, with no
    // reply and no pause.
    EXPECT_EQ(SelectedId(), special._photoItems[2].imageInfoDetail->imageInfo.id);
}

TEST_F(UISelectPhotosTest, AConfirmBeforeThePhotosAreKnownWaitsAndAChoiceWithoutAPhotoStoresNone) {
    // The fourth tag's pool is empty: its lookup goes to the network, which is not there.
    GameDataManager::Instance().SeverUrl = "http://127.0.0.1:9/api";
    GameConst::gameConfig()->PicturesInfo.picNomal[3] = Entry(4, "qg_empty");
    // A photo is stored beforehand, so the empty value at the end shows that it was cleared and
    // not merely never set.
    GameLevelManager::Instance().SelectBgPhotoItem = PhotoItem("old", std::make_shared<ImageInfoDetail>());
    GameConst::PopupMgr()->ShowPopup(UIConst::UISelectPhotosPopup);
    // Two frames are enough for the popup to start its lookup but not to finish it. Open would
    // wait half a second and could miss this state.
    host_.loop().RunFrames(2);
    UISelectPhotos* popup = nullptr;
    for (const auto& entry : GameConst::PopupMgr()->queue())
        if (entry && entry->name() == UIConst::UISelectPhotosPopup) popup = entry->GetComponent<UISelectPhotos>();
    ASSERT_NE(popup, nullptr);
    ASSERT_FALSE(popup->LookupDone());
    // Choice and confirm are set directly, so the test does not depend on the buttons taking a
    // press after two frames.
    popup->_selectedIndex = 3;
    popup->OnBtnConfirmClick();
    EXPECT_FALSE(GameLevelInfoManager::IsInGame());
    EXPECT_TRUE(IsOpen());
    // The confirm is remembered and carried out when the lookup ends, here by failing. The limit
    // of 60 only bounds the wait for that failure.
    ASSERT_TRUE(host_.loop().PumpUntil([&] { return GameLevelInfoManager::IsInGame(); }, 60));
    EXPECT_FALSE(GameLevelManager::Instance().SelectBgPhotoItem.has_value());
}

} // namespace
