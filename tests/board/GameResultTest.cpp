// The older level-result popup "GameResult": the award of a win (partly into the piggy bank),
// the save view's price and ad kind, the restart after a loss, and the photo save.
#include "board/BoardLinks.h"
#include "board/GameResult.h"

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
#include "board/GameRevivalManager.h"
#include "board/MapManager.h"
#include "board/MoreBoardComponents.h"
#include "content/GameLevelManager.h"
#include "content/PhotoItem.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Gallery.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/Resources.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"
#include "progression/PiggyBankManager.h"
#include "support/HeardMessages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qg::GameObject;

// Counts the recorded "Track" calls whose first of two arguments is this name. The record keeps
// growing during a test, so callers compare a count taken before an action with one taken after
// it.
std::size_t EventCount(const std::string& name) {
    std::size_t n = 0;
    for (const auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
        if (call.name == "Track" && call.args.size() == 2 && call.args[0] == name) ++n;
    return n;
}

// An empty video string makes a picture item. A non-empty one makes SavePhoto take the video path,
// which looks in the cache instead of using the passed bytes.
PhotoItem Photo(int id, std::string video = "") {
    auto detail = std::make_shared<ImageInfoDetail>();
    detail->imageInfo.id = id;
    detail->imageInfo.v = std::move(video);
    return PhotoItem("qg_tag", detail);
}

// Runs the real popup from its prefab on a headless host. Tests open it with Open, press its
// buttons, and play the ad manager's part with Reply. Layout, prefabs and config must be in place
// before the first Open, so SetUp does all of that.
class GameResultTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppFrameComponents();
        RegisterMoreBoardComponents();
        WireBoardLinks();
        prefabs_ = host_.dataDir() / "prefabs";
        fs::create_directories(prefabs_);
        // The shipped layout is copied, so the test covers the real prefab while the folder stays
        // private to this host.
        fs::copy_file(qg::AppSettings::ResourcesDir() / "Prefab" / "GameResult.json", prefabs_ / "GameResult.json");
        // Stubs holding just a name are enough for the other pages the popup may lead to, as
        // nothing inside them is tested.
        for (const char* other : {"HomePage", "StoreCoin"})
            std::ofstream(prefabs_ / (std::string(other) + ".json")) << R"({"name": ")" << other << R"("})";
        qg::Templates::SetFolder(prefabs_);
        qg::Templates::ClearCache();
        // Saved pictures land under the host's data folder and not in a real gallery.
        qg::AppSettings::Set("gallery_dir", (host_.dataDir() / "pictures").string());
        GameLayout::CreateLayers(host_.engine());
        GameObject* main = GameObject::Create("Main");
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());
        GameConst::PageMgr().Reset(main->AddComponent<PageManager>());

        auto config = std::make_shared<GameConfig>();
        // Award per level. Level 6 names coin twice to show that the first, 40, counts and 99 is
        // ignored. The popup pays triple: 3 * 40 = 120 coins and 3 * 2.5 = 7.5 diamonds.
        config->ResultReward = {{4, {{"coin", 10}, {"diamond", 1}}}, {6, {{"diamond", 2.5f}, {"coin", 40}, {"coin", 99}}}};
        // Levels that change the ad kind of the award: a level in the second list gets 400, a
        // level in neither gets 100.
        config->finishre = {{4}, {4, 6}};
        // Prices of the save view by level, then the levels whose save ad is kind 200, then those
        // with kind 400. Level 3 is in both lists to show which one wins.
        config->DownloadFinish = {{20, 30, 40}, {2, 3}, {3}};
        // The largest mark is in the middle, so code that took the last entry as the bank's limit
        // would fail here.
        config->PiggyBankInfo.quota = {50, 300, 130};
        GameConst::gameConfig() = config;
        GameDataManager::GameType() = LevelType::Normal;
        MapManager::isGameWin() = true;
        PiggyBankManager::SetPiggyBankHas(0);
        GameLevelManager::Instance().SelectBgPhotoItem = Photo(77);
        // The managers are singletons that outlive a test, so records left by another test are
        // dropped here and again in TearDown.
        GameRevivalManager::Instance().levelDataList.clear();
        heard_ = std::make_unique<qgtest::Heard>(std::vector<std::uint32_t>{EventName::SHOW_TOAST, EventName::EVENT_GAME_NEW_ROUND});
    }
    void TearDown() override {
        // The listener goes first, while the host and its messenger are still alive.
        heard_.reset();
        GameLevelManager::Instance().SelectBgPhotoItem.reset();
        GameRevivalManager::Instance().levelDataList.clear();
        qg::Templates::SetFolder({});
        qg::Templates::ClearCache();
    }

    // After the main line moved past the won level: L is the level after it.
    GameResult& Open(int level, bool win = true) {
        // The popup works with the level before this one after a win, so Open(7) shows the award
        // of level 6. After a loss the level has not moved, and Open(5, false) is about level 5
        // itself.
        GameDataManager::Instance().SetGameLevel(level);
        MapManager::isGameWin() = win;
        GameConst::PopupMgr()->ShowPopup(UIConst::GameResultPopup);
        // The popup is looked up in the queue after some frames have run, which gives it time to
        // be built.
        Wait(0.1);
        GameResult* popup = nullptr;
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry && entry->name() == UIConst::GameResultPopup) popup = entry->GetComponent<GameResult>();
        EXPECT_NE(popup, nullptr);
        return *popup;
    }
    static bool IsOpen() { return GameConst::PopupMgr()->CheckUIIsOpen(UIConst::GameResultPopup); }
    static void SetCoins(float coins) {
        GameDataManager& data = GameDataManager::Instance();
        // AddCoins takes a difference: with a balance of 30, SetCoins(10) adds -20.
        data.AddCoins(coins - data.GetCoins(), false);
    }
    // Clicks through the event system rather than calling the handler, so a hidden or covered
    // button fails the test and the reason is printed. Buttons that slide in need a Wait first.
    static void Press(const qg::Ref<qg::Button>& button) {
        std::string why;
        ASSERT_TRUE(qg::EventSystem::Current()->Click(button->gameObject(), &why)) << why;
    }
    // Stands in for the ad manager: "Suss" reports a watched ad, "Failed" one that gave nothing.
    static void Reply(std::uint32_t message, const char* result) {
        GameConst::Messenger().SendEvent(message, AdShowResultInfo{0, result});
    }
    void Wait(double s) { host_.loop().Advance(s); }
    // The gallery writes off the main loop: run frames until the outcome is told.
    void WaitForToast() {
        // A toast heard earlier would end this wait at once, so a test that already caused one
        // clears the messages before it starts a save.
        ASSERT_TRUE(host_.loop().PumpUntil([&] { return heard_->Count(EventName::SHOW_TOAST) > 0; }, 20));
    }
    // A real PNG, since the save checks that the bytes can be read as a picture.
    static std::vector<std::uint8_t> PngBytes() {
        std::ifstream in(qg::AppSettings::ResourcesDir() / "Sprites" / "white.png", std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    qg::HeadlessHost host_;
    fs::path prefabs_;
    std::unique_ptr<qgtest::Heard> heard_;
};

// The bank takes min(award, largest mark - content) and the balance gets the rest. With 270 in the
// bank and a mark of 300, 30 of the 120 coins go into the bank and 90 to the player.
TEST_F(GameResultTest, AWinPaysThreeTimesTheLevelsAwardPartlyIntoThePiggyBank) {
    struct Case {
        const char* name;
        int level;           // L; the award is the one of L - 1
        float piggyBefore;
        std::vector<int> quota;
        float coins, diamonds;  // the award
        float intoPiggy;
    };
    const Case cases[] = {
        // 130 of the largest mark 300 free: 120 coins all go into the bank.
        {"entry of the level", 7, 170, {50, 300, 130}, 120, 8, 120},
        // 30 short of the largest mark: 30 into the bank, 90 of 120 into the balance.
        {"bank nearly full", 7, 270, {50, 300, 130}, 120, 8, 30},
        {"bank full", 7, 300, {50, 300, 130}, 120, 8, 0},
        // No entry for level 9: the last entry; the first coin award counts.
        {"no entry", 10, 0, {300}, 120, 8, 120},
        // An empty quota list means no piggy share at all.
        {"no quota", 7, 0, {}, 120, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameConst::gameConfig()->PiggyBankInfo.quota = c.quota;
        PiggyBankManager::SetPiggyBankHas(c.piggyBefore);
        SetCoins(0);
        // Diamonds are not reset between cases, so the check works on the difference.
        const int diamondsBefore = GameDataManager::Instance().GetDiamonds();
        GameResult& popup = Open(c.level);
        EXPECT_FLOAT_EQ(popup.winCoin, c.coins);
        EXPECT_FLOAT_EQ(popup.winDiamond, 7.5f);
        EXPECT_EQ(popup.TxtWinCoin->text(), "120");
        EXPECT_EQ(popup.TxtDiamond->text(), "7.5");
        Wait(2.0);  // the award button slides in
        Press(popup.BtnReceived);
        // The button hides as soon as it is pressed, before the ad has answered, so the award
        // cannot be asked for twice.
        EXPECT_FALSE(popup.BtnReceived->gameObject()->activeSelf());
        Reply(EventName::EVENT_GAME_RESULT_RECEIVE_PHOTOS_AD, "Failed");
        // A failed ad pays nothing, yet a later success for the same popup still pays in full.
        EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), 0);
        Reply(EventName::EVENT_GAME_RESULT_RECEIVE_PHOTOS_AD, "Suss");
        EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), c.piggyBefore + c.intoPiggy);
        EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), c.coins - c.intoPiggy);
        EXPECT_EQ(GameDataManager::Instance().GetDiamonds(), diamondsBefore + c.diamonds);  // 7.5 rounds to 8
        // Closed before the next case, so that Open finds the new popup in the queue and not this
        // one.
        GameConst::PopupMgr()->ClosePopup(UIConst::GameResultPopup);
        Wait(0.5);
    }
}

// D, the level the save view works with, is max(1, L - 1). Its price is entry D - 1 of the list,
// or the last entry past the end: L = 3 gives D = 2 and price 30, L = 7 gives D = 6 and price 40.
TEST_F(GameResultTest, TheAwardsAdKindAndTheSavesPriceAndAdKindFollowTheLevel) {
    struct Case {
        int level;  // L
        int receiveAd;
        float price;
        int saveAd;
    };
    const Case cases[] = {
        {1, 100, 20, 100},  // D is at least 1
        {3, 100, 30, 200},  // D = 2: listed in reward
        {4, 100, 40, 400},  // D = 3: listed in both, reward2int wins; the last price
        {5, 400, 40, 100},  // D = 4: beyond the prices; the award's level 4 is in both lists
        {7, 400, 40, 100},  // award level 6 in reward2int only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        GameResult& popup = Open(c.level);
        EXPECT_FLOAT_EQ(popup.downCoin, c.price);
        EXPECT_EQ(popup.downAdtype, c.saveAd);
        EXPECT_EQ(popup.TxtCoin->text(), std::to_string(static_cast<int>(c.price)));
        Wait(2.0);
        Press(popup.BtnReceived);
        // Pressing is enough to hand kind and reply message to the ad manager; no ad result is
        // needed here.
        EXPECT_EQ(ShowAdManager::Instance().showAdType, c.receiveAd);
        EXPECT_EQ(ShowAdManager::Instance().ShowAdMessage(), EventName::EVENT_GAME_RESULT_RECEIVE_PHOTOS_AD);
        GameConst::PopupMgr()->ClosePopup(UIConst::GameResultPopup);
        Wait(0.5);
    }
}

TEST_F(GameResultTest, ALossForgetsTheRevivalRecordAndOffersARestart) {
    GameRevivalManager::Instance().IncrementAdCount(5, LevelType::Normal);
    GameResult& popup = Open(5, false);
    // Read with GetLevelDataByLevel because GetLevelData would create the missing record and hide
    // the deletion.
    EXPECT_TRUE(GameRevivalManager::Instance().GetLevelDataByLevel(5).empty());
    EXPECT_FALSE(popup.GoWin->activeSelf());
    EXPECT_TRUE(popup.GoFailed->activeSelf());
    Wait(1.0);
    // The panel grows in, so its scale is checked after the animation has had time to end.
    EXPECT_FLOAT_EQ(popup.GoFailed->transform()->localScale().x, 1.0f);
    Press(popup.BtnRestart);
    // The new round is announced during the click itself, while the popup takes some frames more
    // to close.
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_NEW_ROUND), 1);
    Wait(0.5);
    EXPECT_FALSE(IsOpen());
}

TEST_F(GameResultTest, TheSaveViewSavesForCoinsOnlyWhenThePlayerHasThem) {
    SetCoins(10);
    // Level 3 has a save price of 30, which the 10 coins cannot pay.
    GameResult& popup = Open(3);
    Wait(2.0);
    Press(popup.BtnNext);
    Wait(2.0);
    EXPECT_TRUE(popup.GoDownload->activeSelf());
    EXPECT_TRUE(popup.BtnAd->gameObject()->activeSelf());  // 30 is more than the balance
    EXPECT_FALSE(popup.BtnCoin->gameObject()->activeSelf());
    // Called directly because the button is hidden and a click would be refused. The handler
    // checks the balance again itself: it takes no coins, shows the tip and opens the coin store
    // over the popup.
    popup.OnBtnCoinClick();
    EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), (std::vector<std::string>{"not_enough_coin_tips"}));
    EXPECT_TRUE(GameConst::PopupMgr()->CheckUIIsOpen("StoreCoin"));
    EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), 10);
    EXPECT_TRUE(IsOpen());
    // An ad saves; the popup leaves at once.
    popup._bytes = PngBytes();
    // The bytes were set by hand, so the save does not depend on a fetch.
    Press(popup.BtnAd);
    // Drops the coin tip, which WaitForToast would otherwise take for the outcome of the save.
    heard_->messages.clear();
    Reply(EventName::EVENT_GAME_RESULT_DOWNLOAD_PHOTOS_AD, "Suss");
    Wait(0.5);
    EXPECT_FALSE(IsOpen());
    // The save outlives the popup: its toast may come after the popup is gone, so it must not use
    // the popup's members.
    WaitForToast();
    EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), (std::vector<std::string>{"Download successful"}));
}

TEST_F(GameResultTest, APictureSaveWithoutReadableBytesSavesNothingAndSaysSo) {
    struct Case {
        const char* name;
        // No value means the picture was never fetched; an empty vector means it was fetched
        // without content. Both must fail in the same way.
        std::optional<std::vector<std::uint8_t>> bytes;
        bool saved;
    };
    const Case cases[] = {
        {"a picture", PngBytes(), true},
        {"not fetched", std::nullopt, false},
        {"no bytes", std::vector<std::uint8_t>{}, false},
        {"not a picture", std::vector<std::uint8_t>{'n', 'o', 'p', 'e'}, false},
    };
    // Must be the album SavePhoto writes to, or the good case would find nothing stored.
    const fs::path album = qg::Gallery::AlbumFolder("Quenby");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the picture of an earlier case, which would otherwise count as stored.
        fs::remove_all(album);
        heard_->messages.clear();
        const std::size_t before = EventCount("download_pic");
        // SavePhoto is static and needs no open popup. Forget drops the task's result, so the
        // toast is the signal that it has ended.
        GameResult::SavePhoto(Photo(77), c.bytes, "vip").Forget();
        WaitForToast();
        EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST),
                  (std::vector<std::string>{c.saved ? "Download successful" : "Download failed"}));
        // The analytics event stands for a finished save, so a failed one must not be counted.
        EXPECT_EQ(EventCount("download_pic"), before + (c.saved ? 1 : 0));
        // The existence test comes first because is_empty throws for a missing folder.
        const bool stored = fs::exists(album) && !fs::is_empty(album);
        EXPECT_EQ(stored, c.saved);
    }
    // A video that is not in the cache is not saved either.
    heard_->messages.clear();
    GameResult::SavePhoto(Photo(78, "http://127.0.0.1:1/v.mp4"), std::nullopt, "ad").Forget();
    WaitForToast();
    EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), (std::vector<std::string>{"Download failed"}));
}

} // namespace
