// The result popups of the side boards and the special-level entry popup, in the whole game
// (headless, against the local game server): their views, their awards and their ways on.
#include "app/EventName.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PopupManager.h"
#include "app/ToolUtil.h"
#include "board/GameLevelInfoManager.h"
#include "board/GameRevivalManager.h"
#include "board/GameToolManager.h"
#include "board/MapManager.h"
#include "board/NewMapView.h"
#include "content/GameLevelManager.h"
#include "content/NetworkLocalCacheManager.h"
#include "platform/device/AppSettings.h"
#include "platform/scene/GameObject.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/Files.h"
#include "platform/storage/Json.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "progression/ExtraLevelManager.h"
#include "progression/SpecialLevelManager.h"
#include "screens/HomePage.h"
#include "screens/InGameSpecial.h"
#include "screens/UIExtraLevelResult.h"
#include "screens/UISpecialLevelResult.h"
#include "startup/GameWithServerTest.h"
#include "support/HeardMessages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Collects the payloads of the tracked events of one name, oldest first, so back() is the latest
// one. The list covers the calls recorded so far, not just those since the last popup, and it is
// empty when nothing of that name was tracked; back() therefore needs at least one such event.
std::vector<qg::Json> Events(const std::string& name) {
    std::vector<qg::Json> out;
    // The payload travels as JSON text in the second argument, so the argument count is checked
    // before either argument is read.
    for (const auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
        if (call.name == "Track" && call.args.size() == 2 && call.args[0] == name) out.push_back(qg::Json::parse(call.args[1]));
    return out;
}

// Uses the state in the hierarchy, so a view under a hidden parent counts as not shown. An unset
// reference counts as not shown too.
bool Shown(const qg::Ref<qg::GameObject>& object) { return object && object->activeInHierarchy(); }
// The same test for a component, through the object it sits on. For a reference to a GameObject
// the plain overload above is the better match, so this one is picked for components.
template <class T>
bool Shown(const qg::Ref<T>& component) {
    return component && component->gameObject()->activeInHierarchy();
}

// Each test sets the game's shared state by hand (game type, selected card or level, photo, win
// flag), opens a popup by name, and then reads the popup's widgets and the managers' stored
// values. The state has to be in place before Open, because the popup picks its view and its
// awards from it.
class SideLevelPopupsTest : public GameWithServerTest {
protected:
    // Runs before the game starts. With the story already seen and the level past 1 the start ends
    // in the lobby, where WaitForLobby expects it. The 2 also comes back later as the main-line
    // level that the special-level tests find recorded.
    void BeforeStart() override {
        GameDataManager::Instance().SetShowGameMovie();
        GameDataManager::Instance().SetGameLevel(2);
    }
    void TearDown() override {
        GameWithServerTest::TearDown();
    }
    HomePage* Lobby() const { return FindIn<HomePage>(GameLayout::PageLayout()); }
    template <class T>
    T* Popup() const {
        return FindIn<T>(GameLayout::PopupLayout());
    }
    void WaitForLobby() {
        // The lobby can exist while something still covers it, so the top layer must be empty as
        // well; a top layer that does not exist counts as empty.
        ASSERT_TRUE(host_->loop().PumpUntil(
            [&] { return Lobby() && (!GameLayout::TopLayout() || GameLayout::TopLayout()->childCount() == 0); }, 60));
        ASSERT_EQ(Do("wait 0.5"), "ok");
        // Sends saved pictures into this host's own data folder, the place SavedFiles and the file
        // checks look in. It has to be set before a test presses a save button.
        qg::AppSettings::Set("gallery_dir", (host_->dataDir() / "pictures").string());
    }
    // Photos of a tag's pool, fetched from the server.
    std::vector<PhotoItem> PoolPhotos(const std::string& tag, int count) {
        // The fetch completes only while the loop is pumped. If it does not finish in time the
        // expectation fails and an empty list is returned, as the result of an unfinished task
        // must not be read; callers check the size before they index.
        auto task = NetworkLocalCacheManager::GetPhotoItemsAsync(tag, count);
        EXPECT_TRUE(host_->loop().PumpUntil([&] { return task.IsCompleted(); }, 20));
        return task.IsCompleted() ? task.Result() : std::vector<PhotoItem>{};
    }
    // A failed ASSERT leaves only this helper, not the test that called it, so callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void Open(const char* name) {
        GameConst::PopupMgr()->ShowPopup(name);
        ASSERT_EQ(Do("wait 2"), "ok");  // the entrance and the opening sequence
    }
    // Returns the award cells on show in row order, which the tests match with the order of the
    // configured awards. The pointers belong to the popup and must not be used after it closes.
    std::vector<qg::GameObject*> AwardCells(SideLevelResult* popup) const {
        std::vector<qg::GameObject*> cells;
        qg::Transform* row = popup->AwardTrans.Get();
        for (int i = 0; row && i < row->childCount(); ++i) {
            qg::GameObject* cell = row->GetChild(i)->gameObject();
            // AwardItem can sit in the same row as the cells, so it is left out even when active;
            // cells that are switched off are not counted either.
            if (cell != popup->AwardItem.Get() && cell->activeSelf()) cells.push_back(cell);
        }
        return cells;
    }
    static std::string Sprite(qg::GameObject* cell) { return cell->Find("img")->GetComponent<qg::Image>()->sprite(); }
    static std::string Num(qg::GameObject* cell) { return cell->Find("num")->GetComponent<qg::Text>()->text(); }
    // Counts everything in the album folder. The folder need not exist before the first save, and
    // iterating a missing one would throw, so that case is answered with 0 first.
    int SavedFiles() const {
        const fs::path album = host_->dataDir() / "pictures" / "Quenby";
        if (!fs::exists(album)) return 0;
        int n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(album)) ++n;
        return n;
    }
};

// Needs no popup and no lobby: the award helpers are static, and payment is read back from the
// tool counts.
TEST_F(SideLevelPopupsTest, AwardWordsAndRoundingOfTheResultPopups) {
    struct Case {
        const char* type;
        int icon;
    } icons[] = {{"coin", 0}, {"diamond", 1}, {"remove", 2}, {"refresh", 3}, {"undo", 4}, {"Remove", 0}, {"Refresh", 0}, {"pic", 0}};
    for (const Case& c : icons) EXPECT_EQ(SideLevelResult::AwardIconIndex(c.type), c.icon) << c.type;
    // Exact halves go to the even neighbour: 2.5 drops to 2 but 3.5 rises to 4, and -0.5 becomes
    // 0. Other values go to the nearest whole number.
    const std::pair<float, int> rounding[] = {{2.5f, 2}, {3.5f, 4}, {1.4f, 1}, {-0.5f, 0}, {0.6f, 1}};
    for (const auto& [value, rounded] : rounding) EXPECT_EQ(SideLevelResult::RoundHalfEven(value), rounded) << value;
    EXPECT_EQ(SideLevelResult::AwardNumText(60), "x60");
    EXPECT_EQ(SideLevelResult::AwardNumText(1.5f), "x1.5");

    const int removes = GameToolManager::GetGameRemove();
    const int refreshes = GameToolManager::GetGameRefresh();
    SideLevelResult::PayAward({"Remove", 2});
    SideLevelResult::PayAward({"remove", 5});   // shows the tool's picture, pays nothing
    SideLevelResult::PayAward({"refresh", 5});
    // 1.5 lies halfway between 1 and 2 and goes to the even 2, so the refresh count rises by 2 in
    // all; the lower-case award of 5 before it adds nothing.
    SideLevelResult::PayAward({"Refresh", 1.5f});
    EXPECT_EQ(GameToolManager::GetGameRemove(), removes + 2);
    EXPECT_EQ(GameToolManager::GetGameRefresh(), refreshes + 2);
}

// Follows a won card through its whole course: claim the awards, see the photo view, save the
// photo, return to the lobby, then reopen the popup for the same card.
TEST_F(SideLevelPopupsTest, TheExtraLevelWinViewPaysMarksTheCardAndSavesItsPhoto) {
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    const std::vector<PhotoItem> photos = PoolPhotos("qg_city", 1);
    ASSERT_EQ(photos.size(), 1u);
    // The list counts from zero, so index 2 serves the card built with 3 below. The mix covers
    // both spellings of the tool word and a fractional amount.
    GameConst::gameConfig()->ExtraLevel[2].awards = {{"coin", 120}, {"Remove", 1}, {"remove", 3}, {"diamond", 2.5f}};
    ExtraLevelManager& extra = ExtraLevelManager::Instance();
    auto card = std::make_shared<ExtraLevelUIItem>(-1, 3, true, "coin", "qg_city", 300, 15, qg::ToJson(photos[0]), false);
    extra.AddItem(card);
    // The manager's list and the selection share this one object, so a mark set through the
    // selection shows on the listed card and on the local pointer alike.
    extra.SelectExtraLevelUIItem = card;
    GameDataManager::GameType() = LevelType::Extra;
    GameLevelManager::Instance().SelectBgPhotoItem = photos[0];
    MapManager::isGameWin() = true;
    // Balances are taken before the popup opens; the later checks compare the gain, not absolute
    // amounts.
    const float coins = GameDataManager::Instance().GetCoins();
    const int diamonds = GameDataManager::Instance().GetDiamonds();
    const int removes = GameToolManager::GetGameRemove();

    ASSERT_NO_FATAL_FAILURE(Open("UIExtraLevelResult"));
    UIExtraLevelResult* popup = Popup<UIExtraLevelResult>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Events("fra_show").back()["fra_name"], "extra_winnew");
    EXPECT_TRUE(Shown(popup->GoWin));
    EXPECT_FALSE(Shown(popup->GoFailed));
    EXPECT_TRUE(Shown(popup->BtnReceived));
    EXPECT_FALSE(Shown(popup->BtnNext));
    const auto cells = AwardCells(popup);
    // Each configured award gets a cell, even the lower-case "remove", which is shown but pays
    // nothing.
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(Sprite(cells[0]), "reward_coin");
    EXPECT_EQ(Num(cells[0]), "x120");
    EXPECT_EQ(Sprite(cells[1]), "reward_coin");  // "Remove" shows the coin picture
    EXPECT_EQ(Sprite(cells[2]), "tool_remove");
    EXPECT_EQ(Num(cells[3]), "x2.5");
    Shot("extra-level-result-win.png");

    Click(popup->BtnReceived);
    ASSERT_EQ(Do("wait 2.5"), "ok");  // the fly-ins land, the photo view comes in
    EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), coins + popup->winCoin + 120);
    // The popup's own diamonds and the award are rounded separately, and the award's 2.5 becomes
    // 2. Rounding the sum could differ: 0.5 and 2.5 give 0 + 2 = 2 apart, but 3 together.
    EXPECT_EQ(GameDataManager::Instance().GetDiamonds(),
              diamonds + SideLevelResult::RoundHalfEven(popup->winDiamond) + 2);
    EXPECT_EQ(GameToolManager::GetGameRemove(), removes + 1);
    EXPECT_TRUE(card->isGet);
    // The local card alone would not show that the mark was saved, so the list is loaded again and
    // its first card checked.
    extra.Reload();
    EXPECT_TRUE(extra.GetAllUnlockItems().front()->isGet);
    EXPECT_FALSE(Shown(popup->BtnReceived));
    EXPECT_TRUE(Shown(popup->GoDownload));
    Shot("extra-level-result-photo.png");

    // Has to exist before the click so that it hears the toast. The save finishes some time later,
    // hence the wait for the toast first and then a moment for the popup to close.
    qgtest::Heard heard({EventName::SHOW_TOAST});
    Click(popup->BtnGet);
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return heard.Count(EventName::SHOW_TOAST) > 0; }, 20));
    ASSERT_EQ(Do("wait 1"), "ok");
    EXPECT_EQ(heard.Texts(EventName::SHOW_TOAST), std::vector<std::string>{ToolUtil::GetConfigLanStr("Download successful")});
    EXPECT_EQ(SavedFiles(), 1);
    ASSERT_FALSE(Events("download_pic").empty());
    EXPECT_EQ(Events("download_pic").back(), qg::Json::parse(R"({"position":"game_end_extra","method":"extraLevel"})"));
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("UIExtraLevelResult"));
    EXPECT_NE(Lobby(), nullptr);

    // A card whose awards were taken offers only the way on.
    ASSERT_NO_FATAL_FAILURE(Open("UIExtraLevelResult"));
    // The first popup has closed, so its pointer is stale and the new one must be looked up.
    popup = Popup<UIExtraLevelResult>();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(Shown(popup->BtnReceived));
    EXPECT_TRUE(Shown(popup->BtnNext));
}

TEST_F(SideLevelPopupsTest, ASaveWithoutAPhotoSavesNothingAndGoesToTheLobby) {
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    ExtraLevelManager::Instance().SelectExtraLevelUIItem =
        std::make_shared<ExtraLevelUIItem>(-1, 1, false, "coin", "qg_beach", 0, 0, ExtraLevelUIItem::EmptyPhotoItem(), false);
    GameDataManager::GameType() = LevelType::Extra;
    MapManager::isGameWin() = true;
    // Two ways of having no photo: no item at all, and an item with nothing filled in. Both must
    // end in the lobby without a toast or a file.
    for (std::optional<PhotoItem> photo : {std::optional<PhotoItem>{}, std::optional<PhotoItem>(PhotoItem{})}) {
        GameLevelManager::Instance().SelectBgPhotoItem = photo;
        ASSERT_NO_FATAL_FAILURE(Open("UIExtraLevelResult"));
        UIExtraLevelResult* popup = Popup<UIExtraLevelResult>();
        ASSERT_NE(popup, nullptr);
        qgtest::Heard heard({EventName::SHOW_TOAST});
        // The handler is called directly, so the awards need not be claimed first to bring the
        // photo view in.
        popup->OnBtnGetClick();
        ASSERT_EQ(Do("wait 1"), "ok");
        EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("UIExtraLevelResult"));
        EXPECT_NE(Lobby(), nullptr);
        EXPECT_EQ(heard.Count(EventName::SHOW_TOAST), 0);
        EXPECT_EQ(SavedFiles(), 0);
    }
}

// The win flag is not set here, which is what makes both popups open with their failure views.
TEST_F(SideLevelPopupsTest, TheLossViewsRestartTheBoardOrLeaveForTheLobby) {
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    auto card = std::make_shared<ExtraLevelUIItem>(0, 1, true, "buy", "qg_beach", 0, 6, ExtraLevelUIItem::EmptyPhotoItem(), false);
    ExtraLevelManager::Instance().SelectExtraLevelUIItem = card;
    GameDataManager::GameType() = LevelType::Extra;
    GameRevivalManager::Instance().AddOrUpdateLevelData(6, LevelType::Extra, 1, false);
    // Makes sure there is a revival record to lose; otherwise finding none after the popup opens
    // would prove nothing.
    ASSERT_FALSE(GameRevivalManager::Instance().GetLevelDataByLevel(6).empty());

    qgtest::Heard heard({EventName::EVENT_GAME_NEW_ROUND});
    ASSERT_NO_FATAL_FAILURE(Open("UIExtraLevelResult"));
    UIExtraLevelResult* popup = Popup<UIExtraLevelResult>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Events("fra_show").back()["fra_name"], "extra_failed");
    EXPECT_TRUE(GameRevivalManager::Instance().GetLevelDataByLevel(6).empty());
    EXPECT_TRUE(Shown(popup->GoFailed));
    Click(popup->BtnRestart);
    popup->OnBtnRestartClick();  // a second press while it closes does nothing
    ASSERT_EQ(Do("wait 1"), "ok");
    EXPECT_EQ(heard.Count(EventName::EVENT_GAME_NEW_ROUND), 1);
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("UIExtraLevelResult"));
    // A restart plays the same card again, so the game type and the selection must outlive the
    // popup.
    EXPECT_EQ(GameDataManager::GameType(), LevelType::Extra);
    EXPECT_EQ(ExtraLevelManager::Instance().SelectExtraLevelUIItem, card);

    // The special level's failure keeps it in progress; its close leaves for the lobby.
    GameConst::gameConfig()->SpecialLevelInfo.GameLevels = {12};
    // Called for its effect: it puts a special level in progress. With 12 as the only configured
    // level the choice is certain, and the same 12 must still be there after the popup closes.
    SpecialLevelManager::Instance().GetGameLevel();
    GameDataManager::GameType() = LevelType::Special;
    ASSERT_NO_FATAL_FAILURE(Open("UISpecialLevelResult"));
    auto* special = Popup<UISpecialLevelResult>();
    ASSERT_NE(special, nullptr);
    EXPECT_EQ(Events("fra_show").back()["fra_name"], "speical_failed");
    EXPECT_TRUE(Shown(special->GoFailed));
    EXPECT_FALSE(SpecialLevelManager::Instance().IsNewGame());
    Shot("special-level-result-lost.png");
    Click(special->BtnClose);
    ASSERT_EQ(Do("wait 1"), "ok");
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("UISpecialLevelResult"));
    EXPECT_NE(Lobby(), nullptr);
    EXPECT_EQ(GameDataManager::GameType(), LevelType::Normal);
    EXPECT_EQ(SpecialLevelManager::specialLevel(), 12);
}

TEST_F(SideLevelPopupsTest, TheSpecialLevelWinClosesItPaysTheConfiguredAwardsAndSavesItsVideo) {
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    std::vector<PhotoItem> photos = PoolPhotos("qg_night", 6);
    std::optional<PhotoItem> video;
    // Keeps the last video among the fetched items. The kind matters, as the saved file is
    // expected to end in .mp4.
    for (const PhotoItem& photo : photos)
        if (photo.imageInfoDetail->imageInfo.IsVideo()) video = photo;
    ASSERT_TRUE(video.has_value()) << "the pool holds a video";
    GameConst::gameConfig()->SpecialLevelInfo.GameLevels = {12};
    SpecialLevelManager& special = SpecialLevelManager::Instance();
    special.SetCurrentSelectedPhotoItem(qg::ToJson(*video));
    special.GetGameLevel();
    GameDataManager::GameType() = LevelType::Special;
    GameLevelManager::Instance().SelectBgPhotoItem = video;
    MapManager::isGameWin() = true;
    const float coins = GameDataManager::Instance().GetCoins();

    ASSERT_NO_FATAL_FAILURE(Open("UISpecialLevelResult"));
    auto* popup = Popup<UISpecialLevelResult>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Events("fra_show").back()["fra_name"], "speical_winnew");
    // Opening the win view already ends the special level, before any award is claimed.
    EXPECT_TRUE(special.IsNewGame());
    // The stored "2" is the main-line level set in BeforeStart: finishing the special level
    // records the main-line level at which it was done.
    EXPECT_EQ(qg::SettingsStore::Main().GetString(SpecialLevelManager::LIST_KEY), "2");
    ASSERT_TRUE(GameLevelManager::LastLevelPhotoItem().has_value());
    EXPECT_EQ(GameLevelManager::LastLevelPhotoItem()->imageInfoDetail->imageInfo.id, video->imageInfoDetail->imageInfo.id);
    ASSERT_EQ(AwardCells(popup).size(), 2u);  // coin 150, diamond 5
    Shot("special-level-result-win.png");
    Click(popup->BtnReceived);
    ASSERT_EQ(Do("wait 2.5"), "ok");
    // Only the level list was replaced above, so the 150 comes from the loaded configuration and
    // this check depends on it.
    EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), coins + popup->winCoin + 150);
    EXPECT_TRUE(Shown(popup->GoDownload));
    Shot("special-level-result-photo.png");

    qgtest::Heard heard({EventName::SHOW_TOAST});
    Click(popup->BtnGet);
    ASSERT_TRUE(host_->loop().PumpUntil([&] { return heard.Count(EventName::SHOW_TOAST) > 0; }, 20));
    EXPECT_EQ(heard.Texts(EventName::SHOW_TOAST), std::vector<std::string>{ToolUtil::GetConfigLanStr("Download successful")});
    EXPECT_TRUE(fs::exists(host_->dataDir() / "pictures" / "Quenby" / (std::to_string(video->imageInfoDetail->imageInfo.id) + ".mp4")));
    EXPECT_EQ(Events("download_pic").back(), qg::Json::parse(R"({"position":"game_end_special","method":"specialLevel"})"));
}

TEST_F(SideLevelPopupsTest, TheSpecialEntryRefreshesItsPhotoEntersTheLevelAndKeepsItUntilClosed) {
    ASSERT_NO_FATAL_FAILURE(WaitForLobby());
    // The pool needs more than one photo for a refresh to have another to offer.
    ASSERT_GE(PoolPhotos("qg_night", 3).size(), 2u);  // the pool is filled
    SpecialLevelManager& special = SpecialLevelManager::Instance();

    ASSERT_NO_FATAL_FAILURE(Open("InGameSpecial"));
    InGameSpecial* popup = Popup<InGameSpecial>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Events("fra_show").back()["fra_name"], "specialLevel");
    EXPECT_TRUE(Shown(popup->BtnRefresh));
    EXPECT_TRUE(Shown(popup->BtnConfirm));
    ASSERT_TRUE(popup->_photoItem.has_value());
    // Reads the setting afresh on each call, so every comparison is with what is stored at that
    // moment.
    auto storedId = [] {
        return qg::Json::parse(qg::SettingsStore::Main().GetString("CurrentSelectedPhotoItem"))["imageInfoDetail"]["imageInfo"]["id"];
    };
    EXPECT_EQ(storedId(), popup->_photoItem->imageInfoDetail->imageInfo.id);
    Shot("special-level-entry.png");
    // Each refresh must store the photo it shows. The loop does not require a different photo each
    // time.
    for (int i = 0; i < 4; ++i) {
        Click(popup->BtnRefresh);
        EXPECT_EQ(storedId(), popup->_photoItem->imageInfoDetail->imageInfo.id);
    }
    // Copied now, because confirming leaves this popup behind and the number is compared again
    // after reopening.
    const int photoId = popup->_photoItem->imageInfoDetail->imageInfo.id;

    Click(popup->BtnConfirm);
    EXPECT_EQ(GameDataManager::GameType(), LevelType::Special);
    const int level = SpecialLevelManager::specialLevel();
    const std::vector<int> levels = GameConst::gameConfig()->SpecialLevelInfo.GameLevels;
    // The level is picked from the configured list, so the test checks membership and then holds
    // on to the number it got.
    EXPECT_NE(std::find(levels.begin(), levels.end(), level), levels.end());
    EXPECT_EQ(GameLevelManager::Instance().SelectBgPhotoItem->imageInfoDetail->imageInfo.id, photoId);
    // The board view can exist before it has any items, so both are waited for.
    ASSERT_TRUE(host_->loop().PumpUntil(
        [] {
            auto* board = FindIn<NewMapView>(GameLayout::PageLayout());
            return board && !board->_mapItemGos.empty();
        },
        60));
    EXPECT_EQ(FindIn<NewMapView>(GameLayout::PageLayout())->_gameLevel, level);

    // Reopened in the same run: the same photo, no refresh; entered again, the same level.
    ASSERT_NO_FATAL_FAILURE(Open("InGameSpecial"));
    popup = Popup<InGameSpecial>();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(Shown(popup->BtnRefresh));
    EXPECT_EQ(popup->_photoItem->imageInfoDetail->imageInfo.id, photoId);
    // Confirming again must resume the level in progress, not pick another from the list.
    popup->OnBtnConfirmClick();
    EXPECT_EQ(SpecialLevelManager::specialLevel(), level);
    ASSERT_EQ(Do("wait 1"), "ok");

    // Declined while a main-line game type is on: the main-line level is recorded.
    GameDataManager::GameType() = LevelType::Normal;
    ASSERT_NO_FATAL_FAILURE(Open("InGameSpecial"));
    popup = Popup<InGameSpecial>();
    ASSERT_NE(popup, nullptr);
    Click(popup->BtnClose);
    ASSERT_EQ(Do("wait 1"), "ok");
    EXPECT_FALSE(GameConst::PopupMgr()->CheckUIIsOpen("InGameSpecial"));
    // Declining ends the special level for good: the kept photo is dropped and the main-line level
    // 2 is recorded, just as after a win.
    EXPECT_TRUE(special.IsNewGame());
    EXPECT_FALSE(special.HasCurrentSelectedPhotoItem());
    EXPECT_EQ(qg::SettingsStore::Main().GetString(SpecialLevelManager::LIST_KEY), "2");
}

} // namespace
