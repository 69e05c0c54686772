// The lobby's reward popups end to end, headless, against the local game server: a player
// wins level 1, comes back to the lobby, claims today's check-in, spins the wheel once for free,
// empties the piggy bank by watching a simulated ad, and replays level 1 from the history up to
// its result, which shows the history view and leaves the main line where it was.
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PopupManager.h"
#include "board/GameLevelInfoManager.h"
#include "board/GamePage.h"
#include "board/MapItem.h"
#include "board/NewGameResult.h"
#include "board/NewMapView.h"
#include "content/GamePhotoManager.h"
#include "content/NetworkLocalCacheManager.h"
#include "platform/core/Random.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/RawImage.h"
#include "platform/ui/Text.h"
#include "progression/DailyRewardManager.h"
#include "progression/PiggyBankManager.h"
#include "screens/DailyReward.h"
#include "screens/DailyRewardItem.h"
#include "screens/GameHistory.h"
#include "screens/GameHistoryItem.h"
#include "screens/HomePage.h"
#include "screens/SimpleList.h"
#include "screens/UIGameLottery.h"
#include "screens/UIPiggyBank.h"
#include "screens/UISettings.h"
#include "startup/PlayingTest.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

class RewardsLoopTest : public PlayingTest {
protected:
    void BeforeStart() override {
        GameDataManager::Instance().SetShowGameMovie();  // straight to level 1's board
        GameLevelInfoManager::SeedRandom(20261227);
        qg::Random::Seed(11);
        qg::SettingsStore::Main().SetFloat("PiggyBankHasNum", 150.0f);  // saved by earlier wins
    }
    template <class T>
    T* OpenFromLobby(const qg::Ref<qg::Button>& button) {
        Click(button);
        Do("wait 0.8");
        T* popup = Popup<T>();
        EXPECT_NE(popup, nullptr);
        return popup;
    }
    void CloseWith(const qg::Ref<qg::Button>& button) {
        Click(button);
        ASSERT_EQ(Do("wait 0.8"), "ok");
        EXPECT_EQ(GameLayout::PopupLayout()->childCount(), 0);
    }
};

TEST_F(RewardsLoopTest, CheckInWheelPiggyBankAndAReplayFromTheHistory) {
    // Level 1 is won; its share goes into the piggy bank.
    ASSERT_NO_FATAL_FAILURE(WaitForBoard());
    ASSERT_NO_FATAL_FAILURE(WinLevel());
    ASSERT_EQ(Do("wait 2.5"), "ok");  // the cards pop in, the panels slide up
    NewGameResult* result = Popup<NewGameResult>();
    ASSERT_NE(result, nullptr);
    const int share = result->_resultPiggyReward;
    Click(result->BtnAd);
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 150.0f + static_cast<float>(share));
    ASSERT_NO_FATAL_FAILURE(WaitForBoard());  // level 2
    Click(Page()->BtnSetting);
    ASSERT_EQ(Do("wait 0.8"), "ok");
    ASSERT_NE(Popup<UISettings>(), nullptr);
    Click(Popup<UISettings>()->BtnBackLobby);
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    HomePage* lobby = Lobby();
    ASSERT_NE(lobby, nullptr);
    host_->loop().Advance(2);  // the ad network loads its rewarded ad

    // Today's check-in: day 1 of the built-in calendar, paid twice.
    auto* daily = OpenFromLobby<DailyReward>(lobby->BtnDailyReward);
    ASSERT_NE(daily, nullptr);
    EXPECT_EQ(daily->_getDayIndex, 1);
    Shot("rewards-daily-check-in.png");
    float coins = GameDataManager::Instance().GetCoins();
    Click(daily->BtnGet);
    ASSERT_EQ(Do("wait 1.5"), "ok");
    EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), coins + 100);
    EXPECT_TRUE(daily->togs[0]->goMask->activeSelf());
    EXPECT_EQ(daily->_getDayIndex, -1);
    Shot("rewards-daily-check-in-claimed.png");
    CloseWith(daily->BtnClose);

    // One free spin of the wheel, claimed. The exclusive series' pool holds a few photos, as
    // after a visit to that series, so that a photo prize has one to give.
    auto stock = NetworkLocalCacheManager::PreCacheImagesAsync("qg_gold", 3);
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return stock.IsCompleted(); }, 20));
    auto* wheel = OpenFromLobby<UIGameLottery>(lobby->BtnLottery);
    ASSERT_NE(wheel, nullptr);
    Shot("rewards-wheel.png");
    Click(wheel->BtnSpin);
    ASSERT_EQ(Do("wait 1.5"), "ok");
    Shot("rewards-wheel-spinning.png");
    ASSERT_EQ(Do("wait 3"), "ok");
    ASSERT_EQ(wheel->state, 2);
    EXPECT_EQ(UIGameLottery::SectorAt(wheel->Wheel->localRotationZ()), wheel->_getRewardIndex);
    EXPECT_FALSE(wheel->GoAd->activeSelf());
    Shot("rewards-wheel-stopped.png");
    Click(wheel->BtnSpin);
    EXPECT_EQ(GameDataManager::Instance().GetLeftSpinSaveTimes(), 1);
    EXPECT_EQ(wheel->state, 0);
    ASSERT_EQ(Do("wait 1.5"), "ok");
    if (wheel->BtnShowPhoto->gameObject()->activeSelf()) {  // the photo sector: its panel
        ASSERT_TRUE(host_->loop().PumpUntil([&] { return wheel->_isDownSuss; }, 10));
        EXPECT_EQ(GamePhotoManager::Instance()->GetAllMyPhotos().back().gameType, LevelType::Lottery);
        auto* picture = wheel->photoShow->Find("bg/img")->gameObject()->GetComponent<qg::RawImage>();
        const bool video = wheel->photoShow->Find("imgGif")->gameObject()->activeSelf();
        if (!video) {
            EXPECT_TRUE(host_->loop().PumpUntil([&] { return static_cast<bool>(picture->texture()); }, 10));
        }
        ASSERT_EQ(Do("wait 0.5"), "ok");
        Shot("rewards-wheel-photo.png");
        Click(wheel->BtnShowPhoto);
        ASSERT_EQ(Do("wait 0.5"), "ok");
    }
    CloseWith(wheel->BtnClose);

    // The piggy bank, emptied down to its threshold by a watched ad (portions of 300 at most).
    auto* piggy = OpenFromLobby<UIPiggyBank>(lobby->BtnPiggy);
    ASSERT_NE(piggy, nullptr);
    const float balance = PiggyBankManager::PiggyBankHas();
    EXPECT_TRUE(piggy->btnAdGet->interactable());
    Shot("rewards-piggy-bank.png");
    coins = GameDataManager::Instance().GetCoins();
    Click(piggy->btnAdGet);
    ASSERT_NO_FATAL_FAILURE(WatchAd());
    ASSERT_EQ(Do("wait 1.5"), "ok");
    EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), coins + balance * 2);
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 0.0f);
    EXPECT_FALSE(piggy->btnAdGet->interactable());
    Shot("rewards-piggy-bank-emptied.png");
    CloseWith(piggy->btnClose);

    // The history lists level 1; tapping it replays it as a history level.
    auto* history = OpenFromLobby<GameHistory>(lobby->BtnHistory);
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->scrollView->Items().size(), 1u);
    auto* row = static_cast<GameHistoryItem*>(history->scrollView->Items().front().Get());
    ASSERT_TRUE(row->items[0]->activeSelf());
    EXPECT_FALSE(row->items[1]->activeSelf());
    ASSERT_EQ(Do("wait 1"), "ok");  // the cell's picture comes from the photo cache
    Shot("rewards-history.png");
    Click(row->items[0].Get());
    EXPECT_EQ(GameDataManager::GameType(), LevelType::History);
    ASSERT_NO_FATAL_FAILURE(WaitForBoard());
    EXPECT_EQ(GameDataManager::Instance().GetGameLevel(), 1);
    ASSERT_NO_FATAL_FAILURE(WinLevel());
    ASSERT_EQ(Do("wait 2.5"), "ok");  // the cards pop in, the panels slide up
    result = Popup<NewGameResult>();
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(result->BtnMain && result->BtnMain->gameObject()->activeSelf());
    EXPECT_FALSE(result->BtnNextLevel->gameObject()->activeSelf());
    EXPECT_EQ(GameDataManager::Instance().GetSaveGameLevel(), 2);
    Shot("rewards-history-result.png");
    Click(result->BtnMain);
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    EXPECT_EQ(Lobby()->TxtGame->text(), "Level 2");
}

} // namespace
