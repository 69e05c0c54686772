// The lobby end to end, headless, against the local game server: a level-2 player starts in the
// lobby with a wallpaper video, opens the coin store from the coin counter, watches an ad and sees
// the counter rise, plays, and comes back through the settings popup's back-to-lobby.
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PopupManager.h"
#include "board/GameLevelInfoManager.h"
#include "board/GamePage.h"
#include "board/NewMapView.h"
#include "content-server/ContentServer.h"
#include "content/GamePhotoManager.h"
#include "platform/automation/AutomationDriver.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/VideoPlayer.h"
#include "platform/net/HttpClient.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Transform.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"
#include "screens/BtnAddCoin.h"
#include "screens/HomePage.h"
#include "screens/HomePageBg.h"
#include "screens/StoreCoin.h"
#include "screens/StoreCoinItem.h"
#include "screens/UISettings.h"
#include "startup/GameWithServerTest.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class LobbyTest : public GameWithServerTest {
protected:
    void BeforeStart() override {
        GameDataManager::Instance().SetShowGameMovie();
        GameDataManager::Instance().SetGameLevel(2);  // level 1 is behind this player
    }
    HomePage* Lobby() const { return FindIn<HomePage>(GameLayout::PageLayout()); }
    bool OverlayGone() const { return !GameLayout::TopLayout() || GameLayout::TopLayout()->childCount() == 0; }
    void WaitForLobby() {
        ASSERT_TRUE(host_->loop().PumpUntil([&] { return Lobby() && OverlayGone(); }, 60));
        ASSERT_EQ(Do("wait 0.5"), "ok");
    }
};

TEST_F(LobbyTest, CoinStoreAdThenPlayAndBackThroughTheSettings) {
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    HomePage* lobby = Lobby();
    ASSERT_NE(lobby, nullptr);
    EXPECT_EQ(lobby->TxtGame->text(), "Level 2");
    EXPECT_EQ(lobby->TxtStage->text(), "0/3");
    // The start-up took the first photo of the level's set as the wallpaper: its video, held still.
    const int wallpaper = GamePhotoManager::Instance()->GetUserBg();
    EXPECT_GT(wallpaper, 0);
    auto* bg = lobby->gameObject()->GetComponentInChildren<HomePageBg>();
    ASSERT_NE(bg, nullptr);
    qg::Transform* video = bg->transBg ? bg->transBg->Find("video") : nullptr;
    EXPECT_TRUE(host_->loop().PumpUntil([&] { return ShowsPicture(video); }, 10));
    host_->loop().Advance(2);  // the ad network loads its rewarded ad
    Shot("lobby-wallpaper-video.png");

    // The coin counter opens the store; a watched ad pays its offer and the counter follows.
    auto* counter = lobby->gameObject()->GetComponentInChildren<BtnAddCoin>();
    ASSERT_NE(counter, nullptr);
    const int coins = GameDataManager::Instance().GetCoins();
    EXPECT_EQ(counter->TxtCoins->text(), std::to_string(coins));
    Click(counter->BtnAddCoins);
    ASSERT_EQ(Do("wait 0.8"), "ok");
    auto* store = FindIn<StoreCoin>(GameLayout::PopupLayout());
    ASSERT_NE(store, nullptr);
    Shot("lobby-coin-store.png");
    auto offers = store->gameObject()->GetComponentsInChildren<StoreCoinItem>();
    ASSERT_FALSE(offers.empty());
    Click(offers.front()->BtnCoin);
    ASSERT_EQ(Do("wait 0.5"), "ok");
    ASSERT_EQ(Do("expect AdLayer/AdCard"), "ok");
    ASSERT_EQ(Do("wait 3.5"), "ok");
    ASSERT_EQ(Do("click AdLayer/AdCard/BtnClose"), "ok");
    ASSERT_EQ(Do("wait 3"), "ok");  // the reply, the fly-in, the refresh
    const int paid = GameDataManager::Instance().GetCoins();
    EXPECT_GT(paid, coins);
    EXPECT_EQ(counter->TxtCoins->text(), std::to_string(paid));

    // Play: through the in-game loading page to level 2's board.
    if (FindIn<StoreCoin>(GameLayout::PopupLayout())) {
        Click(FindIn<StoreCoin>(GameLayout::PopupLayout())->BtnClose);
        ASSERT_EQ(Do("wait 1"), "ok");
    }
    Click(lobby->BtnGame);
    EXPECT_TRUE(GameLevelInfoManager::IsInGame());
    ASSERT_TRUE(host_->loop().PumpUntil(
        [] {
            auto* board = FindIn<NewMapView>(GameLayout::PageLayout());
            return board && !board->_mapItemGos.empty();
        },
        60));
    ASSERT_EQ(Do("wait 1"), "ok");
    EXPECT_EQ(GameDataManager::Instance().GetGameLevel(), 2);

    // The settings popup over the board leads back to the lobby.
    GamePage* page = FindIn<GamePage>(GameLayout::PageLayout());
    ASSERT_NE(page, nullptr);
    Click(page->BtnSetting);
    ASSERT_EQ(Do("wait 0.8"), "ok");
    auto* settings = FindIn<UISettings>(GameLayout::PopupLayout());
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->BtnBackLobby && settings->BtnBackLobby->gameObject()->activeInHierarchy());
    Shot("board-settings.png");
    Click(settings->BtnBackLobby);
    EXPECT_FALSE(GameLevelInfoManager::IsInGame());
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return Lobby() != nullptr; }, 60));
    ASSERT_EQ(Do("wait 1"), "ok");
    EXPECT_EQ(Lobby()->TxtGame->text(), "Level 2");
    EXPECT_EQ(FindIn<NewMapView>(GameLayout::PageLayout()), nullptr);
}

} // namespace
