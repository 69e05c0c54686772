// The story mode end to end, headless, against the local game server: a new player sees the
// first-run story over the lobby and is led to the board; after winning level 1 the story
// album holds the level's photos, a slot is filled by a watched rewarded ad and saved into the
// gallery folder after a second ad.
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PopupManager.h"
#include "board/GamePage.h"
#include "board/MapItem.h"
#include "board/NewGameResult.h"
#include "board/NewMapView.h"
#include "content/V4PhotoManager.h"
#include "platform/core/Random.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Gallery.h"
#include "platform/scene/GameObject.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"
#include "progression/OurStoryUnlockManage.h"
#include "screens/HomePage.h"
#include "screens/SimpleList.h"
#include "screens/UIOurShowItem.h"
#include "screens/UIOurStory.h"
#include "screens/UIOurStoryItem.h"
#include "screens/UIShowMovie.h"
#include "screens/UISettings.h"
#include "startup/PlayingTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class StoryTest : public PlayingTest {
protected:
    void BeforeStart() override {
        qg::AppSettings::Set("gallery_dir", (host_->dataDir() / "pictures").string());
        GameLevelInfoManager::SeedRandom(20261227);
        qg::Random::Seed(11);
    }
    // A press on one slot's button through the hit test (the list's cells share one name, so
    // a scene path does not tell them apart).
    void Press(const qg::Ref<qg::Button>& button) {
        ASSERT_TRUE(button);
        std::string why;
        ASSERT_TRUE(qg::EventSystem::Current()->QueueClick(button->gameObject(), &why)) << why;
        host_->loop().RunFrames(1);
    }
    static std::vector<UIOurShowItem*> Slots(UIOurStory& story) {
        std::vector<UIOurShowItem*> out;
        for (const auto& ref : story.showRect->Items())
            if (UIOurShowItem* cell = dynamic_cast<UIOurShowItem*>(ref.Get())) out.push_back(cell);
        return out;
    }
};

TEST_F(StoryTest, ANewPlayerSeesTheFirstRunStoryOnceAndIsLedToTheBoard) {
    // Level 1 and the story not yet seen: the lobby opens, with the story over it.
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return Popup<UIShowMovie>() != nullptr && OverlayGone(); }, 60));
    EXPECT_NE(Lobby(), nullptr);
    ASSERT_EQ(Do("wait 4.2"), "ok");  // the first group's pieces have flown in
    Shot("first-run-story.png");
    ASSERT_EQ(Do("wait 12"), "ok");
    Shot("first-run-story-second-group.png");
    ASSERT_EQ(Do("wait 13"), "ok");  // 28.5 s in all, and a little more
    EXPECT_EQ(Popup<UIShowMovie>(), nullptr);
    ASSERT_NO_FATAL_FAILURE(WaitForBoard());
    EXPECT_EQ(Lobby(), nullptr);
    EXPECT_EQ(GameDataManager::Instance().GetGameLevel(), 1);
    EXPECT_TRUE(GameDataManager::Instance().IsShowMovie());
    // Stored on disk: the next start goes straight to the board.
    qg::SettingsStore stored(host_->dataDir() / "settings.json");
    EXPECT_EQ(stored.GetInt("GameShowMovie", 0), 200);
}

class StorySeenTest : public StoryTest {
protected:
    void BeforeStart() override {
        StoryTest::BeforeStart();
        GameDataManager::Instance().SetShowGameMovie();
    }
};

TEST_F(StorySeenTest, AfterWinningLevelOneItsAlbumIsFilledByAnAdAndSavedToTheGallery) {
    // A player who has seen the story starts on the board and never sees it again.
    ASSERT_NO_FATAL_FAILURE(WaitForBoard());
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("UIShowMovie"));
    const auto stagePhotos = V4PhotoManager::Instance()->GetPhotosIdByCharacterTag(1, GameLevelInfoManager::Instance().GetCharacterTag(1));
    ASSERT_EQ(stagePhotos.size(), 3u);
    ASSERT_NO_FATAL_FAILURE(WinLevel());
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("UIShowMovie"));
    EXPECT_EQ(OurStoryUnlockManage::Instance()->GetIds(1), stagePhotos);

    // Claim and play on; from the board back to the lobby through the settings.
    ASSERT_EQ(Do("wait 2.5"), "ok");
    NewGameResult* result = Popup<NewGameResult>();
    ASSERT_NE(result, nullptr);
    Click(result->BtnAd);
    ASSERT_NO_FATAL_FAILURE(WaitForBoard());
    // The board's own story button opens the album too.
    ASSERT_TRUE(Page()->BtnOur && Page()->BtnOur->gameObject()->activeInHierarchy());
    Click(Page()->BtnOur);
    ASSERT_EQ(Do("wait 1"), "ok");
    ASSERT_NE(Popup<UIOurStory>(), nullptr);
    Click(Popup<UIOurStory>()->BtnClose);
    ASSERT_EQ(Do("wait 0.8"), "ok");
    EXPECT_EQ(Popup<UIOurStory>(), nullptr);
    Click(Page()->BtnSetting);
    ASSERT_EQ(Do("wait 0.8"), "ok");
    Click(Popup<UISettings>()->BtnBackLobby);
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return Lobby() != nullptr && OverlayGone(); }, 60));
    ASSERT_EQ(Do("wait 1"), "ok");

    // The lobby's story button: level 1 open with its three photos, level 2 locked.
    ASSERT_TRUE(Lobby()->BtnOur && Lobby()->BtnOur->gameObject()->activeInHierarchy());
    Click(Lobby()->BtnOur);
    ASSERT_EQ(Do("wait 1"), "ok");
    UIOurStory* story = Popup<UIOurStory>();
    ASSERT_NE(story, nullptr);
    Shot("story-tips.png");
    Click(story->BtnCloseTips);
    ASSERT_EQ(Do("wait 0.5"), "ok");
    auto cards = story->gameObject()->GetComponentsInChildren<UIOurStoryItem>();
    UIOurStoryItem* first = nullptr;
    for (UIOurStoryItem* card : cards)
        if (card->Level() == 1) first = card;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->txtPro->text(), "3/25");
    EXPECT_FALSE(first->lockGo->gameObject()->activeSelf());
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return !first->loading->activeSelf(); }, 10));
    ASSERT_EQ(Do("wait 0.5"), "ok");
    Shot("story-levels.png");

    // Level 1's slots: three photos, the fourth slot filled by a watched ad.
    Click(first->btn);
    ASSERT_EQ(Do("wait 1"), "ok");
    auto slots = Slots(*story);
    ASSERT_EQ(slots.size(), 25u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(slots[static_cast<std::size_t>(i)]->CurId(), stagePhotos[static_cast<std::size_t>(i)]);
    EXPECT_EQ(slots[3]->CurId(), -1);
    Press(slots[3]->btnUnlock);
    ASSERT_NO_FATAL_FAILURE(WatchAd(nullptr));
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return slots[3]->CurId() > 0 && !slots[3]->IsFilling(); }, 20));
    ASSERT_EQ(Do("wait 1"), "ok");
    const int filled = slots[3]->CurId();
    EXPECT_EQ(OurStoryUnlockManage::Instance()->GetIdsCount(1), 4);
    EXPECT_EQ(OurStoryUnlockManage::Instance()->GetIds(1).back(), filled);
    EXPECT_TRUE(slots[3]->btnDown->gameObject()->activeSelf());
    EXPECT_FALSE(slots[3]->mask->gameObject()->activeSelf());
    Shot("story-slots.png");

    // The new photo's save ad: the detail view's progress, then the video in the gallery folder.
    Press(slots[3]->btnDown);
    ASSERT_NO_FATAL_FAILURE(WatchAd(nullptr));
    ASSERT_EQ(Do("wait 1.6"), "ok");
    ASSERT_TRUE(story->GoLoading->activeSelf());
    Shot("story-detail-saving.png");
    const fs::path saved = qg::Gallery::AlbumFolder("Quenby") / (std::to_string(filled) + ".mp4");
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return fs::exists(saved); }, 10));
    ASSERT_EQ(Do("wait 1.5"), "ok");
    EXPECT_EQ(story->loadingState->text(), "Success");
    Shot("story-detail.png");
}

} // namespace
