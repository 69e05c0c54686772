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
#include "startup/StartScene.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

template <class T>
T* FindIn(const qg::Ref<qg::RectTransform>& layer) {
    return layer ? layer->gameObject()->GetComponentInChildren<T>() : nullptr;
}

bool ShowsPicture(qg::Transform* video) {
    auto* player = video ? video->gameObject()->GetComponent<qg::VideoPlayer>() : nullptr;
    return player && video->gameObject()->activeInHierarchy() && player->isPrepared() && player->frame() >= 0;
}

class LobbyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const char* argv[] = {"startup_tests"};
        qg::AppSettings::Load(1, argv);
        serverData_ = std::make_unique<qgtest::TempDir>("qg-lobby-server");
        qg::ContentServer::Options options;
        options.port = 0;
        options.dataDir = serverData_->Path();
        server_ = std::make_unique<qg::ContentServer>(options);
        ASSERT_TRUE(server_->Start());
    }
    static void TearDownTestSuite() {
        server_.reset();
        serverData_.reset();
    }

    void SetUp() override {
        GameConst::gameConfig.reset();
        GameConst::isGetConfig = false;
        GameDataManager::GameType = LevelType::Normal;
        GameLevelInfoManager::IsInGame = false;
        host_ = std::make_unique<qg::HeadlessHost>();
        qg::AppSettings::Set("server_url", server_->ApiUrl());
        qg::AppSettings::Set("device_server_url", server_->BaseUrl());
        qg::AppSettings::Set("start_page", "");
        qg::AppSettings::Set("ad_script", "watch");
        qg::AppSettings::Set("ad_watch_seconds", "3");
        GameDataManager::Instance().SeverUrl = server_->ApiUrl();
        qg::SettingsStore::Main().SetString("InstallType", "Non-organic");
        GameDataManager::Instance().SetShowGameMovie();
        GameDataManager::Instance().SetGameLevel(2);  // level 1 is behind this player
        StartScene::Build(host_->engine());
        host_->loop().RunFrames(1);
        driver_ = std::make_unique<qg::AutomationDriver>(host_->engine());
    }
    void TearDown() override {
        int quiet = 0;
        host_->loop().PumpUntil(
            [&] {
                quiet = qg::HttpClient::Main().InFlight() == 0 ? quiet + 1 : 0;
                return quiet >= 60;
            },
            30);
        driver_.reset();
        host_.reset();
        GameLevelInfoManager::IsInGame = false;
        GameConst::gameConfig.reset();
    }

    std::string Do(const std::string& command) {
        std::ostringstream out;
        return driver_->Execute(command, out);
    }
    void Shot(const std::string& name) {
        const fs::path file = host_->dataDir() / name;
        ASSERT_EQ(Do("screenshot " + file.string()), "ok");
        EXPECT_GT(fs::file_size(file), 1000u) << name;
        if (const char* keep = std::getenv("QG_KEEP_SHOTS")) {
            std::error_code ignored;
            fs::create_directories(keep, ignored);
            fs::copy_file(file, fs::path(keep) / name, fs::copy_options::overwrite_existing, ignored);
        }
    }
    void Click(const qg::Ref<qg::Button>& button) {
        ASSERT_TRUE(button);
        ASSERT_EQ(Do("click " + button->gameObject()->Path()), "ok") << button->gameObject()->Path();
    }
    HomePage* Lobby() const { return FindIn<HomePage>(GameLayout::PageLayout); }
    bool OverlayGone() const { return !GameLayout::TopLayout || GameLayout::TopLayout->childCount() == 0; }
    void WaitForLobby() {
        ASSERT_TRUE(host_->loop().PumpUntil([&] { return Lobby() && OverlayGone(); }, 30));
        ASSERT_EQ(Do("wait 0.5"), "ok");
    }

    static inline std::unique_ptr<qgtest::TempDir> serverData_;
    static inline std::unique_ptr<qg::ContentServer> server_;
    std::unique_ptr<qg::HeadlessHost> host_;
    std::unique_ptr<qg::AutomationDriver> driver_;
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
    auto* store = FindIn<StoreCoin>(GameLayout::PopupLayout);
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
    if (FindIn<StoreCoin>(GameLayout::PopupLayout)) {
        Click(FindIn<StoreCoin>(GameLayout::PopupLayout)->BtnClose);
        ASSERT_EQ(Do("wait 1"), "ok");
    }
    Click(lobby->BtnGame);
    EXPECT_TRUE(GameLevelInfoManager::IsInGame);
    ASSERT_TRUE(host_->loop().PumpUntil(
        [] {
            auto* board = FindIn<NewMapView>(GameLayout::PageLayout);
            return board && !board->_mapItemGos.empty();
        },
        30));
    ASSERT_EQ(Do("wait 1"), "ok");
    EXPECT_EQ(GameDataManager::Instance().GetGameLevel(), 2);

    // The settings popup over the board leads back to the lobby.
    GamePage* page = FindIn<GamePage>(GameLayout::PageLayout);
    ASSERT_NE(page, nullptr);
    Click(page->BtnSetting);
    ASSERT_EQ(Do("wait 0.8"), "ok");
    auto* settings = FindIn<UISettings>(GameLayout::PopupLayout);
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->BtnBackLobby && settings->BtnBackLobby->gameObject()->activeInHierarchy());
    Shot("board-settings.png");
    Click(settings->BtnBackLobby);
    EXPECT_FALSE(GameLevelInfoManager::IsInGame);
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return Lobby() != nullptr; }, 30));
    ASSERT_EQ(Do("wait 1"), "ok");
    EXPECT_EQ(Lobby()->TxtGame->text(), "Level 2");
    EXPECT_EQ(FindIn<NewMapView>(GameLayout::PageLayout), nullptr);
}

} // namespace
