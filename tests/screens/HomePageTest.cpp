// The lobby: what it shows when it starts (level, stage, player, variant buttons), the daily
// gift, the first-run story, the player-info refresh, and where its buttons lead.
#include "screens/HomePage.h"

#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/LanguageManager.h"
#include "app/PageManager.h"
#include "app/PlayerDataManager.h"
#include "app/PopupManager.h"
#include "board/GameLevelInfoManager.h"
#include "content/GamePhotoManager.h"
#include "content/ShowPhotoUtil.h"
#include "platform/core/Time.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/DateTimeText.h"
#include "platform/storage/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "progression/DailyGiftManager.h"
#include "screens/ScreensComponents.h"
#include "screens/ScreensTestSupport.h"
#include "support/TestSupport.h"
#include "support/HeardMessages.h"

#include "board/BoardLinks.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <any>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qg::GameObject;
using qg::SettingsStore;
using screenstest::ShownPage;

using qgtest::Heard;

// Every popup the lobby opens, as an empty stand-in.
const char* const kPopups[] = {"Setting",     "DailyReward",  "UIWallPack",  "UISvip",       "UIOurStory",
                               "UISecretLover", "SupremePass", "GameLottery", "UIAlbumPop",  "UIExtraLevel",
                               "UIPiggyBank", "UIPlayerInfo", "GameHistory", "UIShowMovie"};

// Runs the lobby on a headless host with a clock the tests move by hand. Settings, configuration
// and links are shared static state, so SetUp writes the values the tests depend on, and a test
// changes them before Open, because the lobby reads most of them as it starts.
class HomePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 10:00 local time on 10 May (UTC+1).
        clock_ = std::make_shared<qg::ManualWallClock>(*qg::DateTimeText::ParseRoundTrip("2026-05-10T09:00:00Z"), 3600);
        qg::Time::SetWallClock(clock_);
        RegisterAppFrameComponents();
        RegisterScreensComponents();
        // The lobby's own template; the popups and the loading page as stand-ins.
        prefabs_ = host_.dataDir() / "prefabs";
        fs::create_directories(prefabs_);
        fs::copy_file(qg::AppSettings::ResourcesDir() / "Prefab" / "HomePage.json", prefabs_ / "HomePage.json");
        // A bare name is enough here: the tests check which popup is opened, not what it contains.
        for (const char* name : kPopups) std::ofstream(prefabs_ / (std::string(name) + ".json")) << R"({"name": ")" << name << R"("})";
        std::ofstream(prefabs_ / "InGameLoading.json")
            << R"({"name": "InGameLoading", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "offsetMin": [0, 0], "offsetMax": [0, 0]}})";
        // Set once the files are written and before any page or popup is shown, since those are
        // built from this folder.
        qg::Templates::SetFolder(prefabs_);

        GameLayout::CreateLayers(host_.engine());
        GameObject* main = GameObject::Create("Main");
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());
        GameConst::PageMgr().Reset(main->AddComponent<PageManager>());
        WireBoardLinks();
        // No stored photo files: the level strip shows no pictures.
        qgtest::WireIdle(ShowPhotoUtil::Links().LocalFileBytes, ShowPhotoUtil::Links().LocalFilePath,
                         ShowPhotoUtil::Links().DiscardLocalFile);

        config_ = std::make_shared<GameConfig>();
        // The near misses "coins" and "Coin" and the later duplicates are there to be ignored;
        // 12.5 coins and 2.5 diamonds are the entries that count.
        config_->VIPInfo.SendAward = {{"coins", 5}, {"Coin", 6}, {"coin", 12.5f}, {"diamond", 2.5f}, {"coin", 99}, {"diamond", 7}};
        config_->OpenStory = 0;
        Language row;
        row.key = "enter_game";
        row.en = "Tap to Play";
        config_->Language.push_back(row);
        GameConst::gameConfig() = config_;
        qg::AppSettings::Set("language", "en");
        language_.Reset(GameObject::Create("LanguageManager"));
        language_->AddComponent<LanguageManager>();
        // Called after the rows and the language are set, so that the key "enter_game" can be
        // turned into its English text.
        LanguageManager::Instance()->OnInitDataEnd();

        GameDataManager::Instance().SetGameLevel(7);
        GameLevelInfoManager::Instance().SaveStage(1);
        // Without a stored claim date the gift is due, so a test's first Open with a configuration
        // pays it.
        SettingsStore::Main().DeleteKey(DailyGiftManager::LastClaimDateKey);
        // Drops events recorded during the setup, so a test can count the page views its own Open
        // causes.
        qg::sdk::AnalyticsSdk::Current().Recorder().Clear();
        // Listening begins here, last in the setup, so the counts in the tests hold just what the
        // lobby and its buttons send.
        heard_ = std::make_unique<Heard>(std::vector<std::uint32_t>{
            EventName::CHECK_PLAYER_NETWORK, EventName::EVENT_GAME_ADD_COINS_ANI, EventName::EVENT_GAME_ADD_DIAMOND_ANI});
    }
    void TearDown() override {
        // The listener goes first, so nothing sent during the rest of the teardown reaches it.
        heard_.reset();
        // Restores the connection for the next test even when the offline test stops early, since
        // the setting is static.
        qg::Reachability::SetOnline(true);
        qg::Templates::SetFolder({});
        qg::Time::SetWallClock(nullptr);
    }

    // Shows the lobby as the game does and runs its first frame.
    HomePage& Open() {
        GameConst::PageMgr()->ShowPage("HomePage");
        // ShowPage makes the page at once, but its start runs in the first frame; texts, gift and
        // story are checked after that frame.
        host_.loop().RunFrames(1);
        HomePage* page = Page();
        EXPECT_NE(page, nullptr);
        return *page;
    }
    // Finds the living lobby in the page layer. A lobby being replaced can still be a child of the
    // layer, so objects already marked for destruction are skipped; otherwise a test that opens
    // the lobby twice could read the old one.
    static HomePage* Page() {
        qg::RectTransform* layer = GameLayout::PageLayout().Get();
        for (int i = 0; layer && i < layer->childCount(); ++i) {
            GameObject* object = layer->GetChild(i)->gameObject();
            if (object->destroyRequested()) continue;
            if (auto* page = object->GetComponent<HomePage>()) return page;
        }
        return nullptr;
    }
    // Paths start at the lobby's root. The page is looked up afresh on each call, so no pointer is
    // kept across a reopening, and a missing page or path gives null.
    static GameObject* Find(const std::string& path) {
        HomePage* page = Page();
        qg::Transform* found = page ? page->transform()->Find(path) : nullptr;
        return found ? found->gameObject() : nullptr;
    }
    // A missing target is reported as a test failure, while a target that refuses the tap just
    // gives false. The variant test relies on that difference for the history button.
    static bool Click(const std::string& path) {
        GameObject* target = Find(path);
        EXPECT_NE(target, nullptr) << path;
        std::string why;
        return target && qg::EventSystem::Current()->Click(target, &why);
    }
    // "(none)" stands for a missing object or text component, so it cannot be mistaken for a text
    // that is there but empty.
    static std::string TextOf(const std::string& path) {
        GameObject* object = Find(path);
        auto* text = object ? object->GetComponent<qg::Text>() : nullptr;
        return text ? text->text() : "(none)";
    }
    static std::string SpriteOf(const std::string& path) {
        GameObject* object = Find(path);
        auto* image = object ? object->GetComponent<qg::Image>() : nullptr;
        return image ? image->sprite() : "(none)";
    }
    // Looks at the object's own flag and not at its parents: a lock inside the hidden level strip
    // can still count as shown.
    static bool Shown(const std::string& path) {
        GameObject* object = Find(path);
        return object && object->activeSelf();
    }
    // Names of the popups in the manager's queue, in queue order, with empty entries left out.
    // Comparing the whole list also catches a popup that was opened in addition to the expected
    // one.
    static std::vector<std::string> OpenPopups() {
        std::vector<std::string> out;
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry) out.push_back(entry->name());
        return out;
    }
    static void CloseAllPopups() {
        for (const char* name : kPopups) GameConst::PopupMgr()->ClosePopup(name);
    }
    void Leave() {
        GameConst::PageMgr()->ShowPage("InGameLoading");
        host_.loop().RunFrames(1);
    }

    // Declared first and therefore destroyed last, after the references and the listener below it.
    qg::HeadlessHost host_;
    std::shared_ptr<qg::ManualWallClock> clock_;
    fs::path prefabs_;
    std::shared_ptr<GameConfig> config_;
    qg::Ref<GameObject> language_;
    std::unique_ptr<Heard> heard_;
};

TEST_F(HomePageTest, StartsWithTheSavedLevelAndStage) {
    Open();
    EXPECT_EQ(TextOf("BtnGame/TxtGame"), "Level 7");
    EXPECT_EQ(TextOf("BtnGame/TxtStage"), "1/3");
    const auto views = screenstest::Events("page_view_customize");
    // An assertion, not an expectation, because views[0] is read next and must exist.
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0], (qg::Json{{"page_name", "Home"}}));

    // A configured play text replaces the whole "Level N".
    config_->EnterGameTxt = "enter_game";
    // A second Open makes a new page, which picks up the changed configuration; the value is a
    // language key, and the row added in SetUp turns it into the text.
    Open();
    EXPECT_EQ(TextOf("BtnGame/TxtGame"), "Tap to Play");
}

// Starts from a finished replay: with the type left at History the button would name level 3. The
// lobby has to set the type back before its start reads level and stage.
TEST_F(HomePageTest, BackFromAnotherModeShowsTheMainLine) {
    GameDataManager::GameType() = LevelType::History;
    GameDataManager::HistoryLevel() = 3;
    GameConst::PageMgr()->ShowPage("HomePage");
    // The switch happens when the page is made, before it starts.
    EXPECT_EQ(GameDataManager::GameType(), LevelType::Normal);
    host_.loop().RunFrames(1);
    EXPECT_EQ(TextOf("BtnGame/TxtGame"), "Level 7");
    EXPECT_EQ(TextOf("BtnGame/TxtStage"), "1/3");  // the main line's saved stage, not History's 0
}

// Walks the clock over one midnight and then a whole day. The date that counts is the local one,
// an hour ahead of UTC, and coins and diamonds are compared with the amounts held at the
// beginning.
TEST_F(HomePageTest, TheDailyGiftIsPaidOnceADay) {
    GameDataManager& data = GameDataManager::Instance();
    const float coins = data.GetCoins();
    const int diamonds = data.GetDiamonds();

    Open();
    // Only the first exact "coin" and the first exact "diamond", 2.5 rounded half to even.
    EXPECT_FLOAT_EQ(data.GetCoins() - coins, 12.5f);
    EXPECT_EQ(data.GetDiamonds() - diamonds, 2);
    // The messages carry the amounts actually paid, coins as a fraction and diamonds already
    // rounded to a whole number.
    EXPECT_EQ(heard_->Data<double>(EventName::EVENT_GAME_ADD_COINS_ANI), (std::vector<double>{12.5}));
    EXPECT_EQ(heard_->Data<int>(EventName::EVENT_GAME_ADD_DIAMOND_ANI), (std::vector<int>{2}));
    EXPECT_EQ(SettingsStore::Main().GetString(DailyGiftManager::LastClaimDateKey), "2026-05-10");

    // Back in the lobby later the same day: nothing more.
    Leave();
    // From 10:00 to 23:00 local, still 10 May, so the stored date matches and nothing is paid.
    clock_->Set(clock_->UtcNow() + std::chrono::hours(13));  // 23:00 local
    Open();
    EXPECT_FLOAT_EQ(data.GetCoins() - coins, 12.5f);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_ADD_COINS_ANI), 1);

    // The next local day pays again.
    Leave();
    // Two hours on it is midnight in UTC and 01:00 local. The second payment brings the totals to
    // 2 x 12.5 = 25 coins and 2 x 2 = 4 diamonds.
    clock_->Set(clock_->UtcNow() + std::chrono::hours(2));  // 01:00 local on 11 May
    Open();
    EXPECT_FLOAT_EQ(data.GetCoins() - coins, 25.0f);
    EXPECT_EQ(data.GetDiamonds() - diamonds, 4);

    // An empty award list still marks the day.
    config_->VIPInfo.SendAward.clear();
    Leave();
    // 12 May, 01:00 local. The count stays at the two earlier payments, yet the day can no longer
    // be claimed, so the date is stored even when there is nothing to give.
    clock_->Set(clock_->UtcNow() + std::chrono::hours(24));
    Open();
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_ADD_COINS_ANI), 2);
    EXPECT_FALSE(DailyGiftManager::Instance().CanClaimDailyReward());
}

// With no configuration the claim is neither paid nor marked, so the player does not lose the
// day's gift and a later visit can still pay it. This differs from an empty award list, which uses
// the day up.
TEST_F(HomePageTest, TheDailyGiftWaitsForAConfiguration) {
    GameConst::gameConfig().reset();
    Open();
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_ADD_COINS_ANI), 0);
    EXPECT_TRUE(DailyGiftManager::Instance().CanClaimDailyReward());
}

TEST_F(HomePageTest, TheFirstRunStoryOpensOnlyWhenDueAndAllowed) {
    struct Case {
        int shownValue;  // stored "GameShowMovie"
        int openStory;
        bool opens;
    };
    // Both conditions must hold. The stored value has to be below 100, with 99 and 100 on either
    // side of the limit, and OpenStory has to be exactly 1: 2 does not open the story any more
    // than 0 does.
    const Case cases[] = {{0, 1, true}, {99, 1, true}, {100, 1, false}, {200, 1, false}, {0, 0, false}, {0, 2, false}};
    for (const Case& c : cases) {
        // Both values are written before Open, because the decision is taken while the lobby
        // starts.
        SettingsStore::Main().SetInt(GameDataManager::GameShowMovieKey, c.shownValue);
        config_->OpenStory = c.openStory;
        Open();
        EXPECT_EQ(GameConst::PopupMgr()->CheckUIIsOpen("UIShowMovie"), c.opens) << c.shownValue << " " << c.openStory;
        CloseAllPopups();
        host_.loop().RunFrames(1);
    }
}

TEST_F(HomePageTest, ThePlayerInfoFollowsChanges) {
    PlayerDataManager& player = PlayerDataManager::Instance();
    player.SetPlayerIconIndex(5);
    Open();
    EXPECT_EQ(SpriteOf("TopBar/BtnPlayerInfo/PlayerIcon"), "avatar_5");
    EXPECT_EQ(TextOf("TopBar/PlayerName"), player.GetPlayerName());

    // No frame runs between the change and the check: the lobby must update within the setter's
    // call.
    player.SetPlayerName("Quinn");
    EXPECT_EQ(TextOf("TopBar/PlayerName"), "Quinn");
    // Indexes 9 and -1 lie outside the usable range and fall back to avatar_0, while 3 and 7 name
    // their own picture.
    for (const auto& [index, sprite] : {std::pair{3, "avatar_3"}, {9, "avatar_0"}, {-1, "avatar_0"}, {7, "avatar_7"}}) {
        player.SetPlayerIconIndex(index);
        EXPECT_EQ(SpriteOf("TopBar/BtnPlayerInfo/PlayerIcon"), sprite) << index;
    }

    // Changes after the lobby has gone reach nothing.
    Leave();
    // This change is sent with the lobby destroyed; a handler still registered for the old page
    // would be called here on a dead object.
    player.SetPlayerName("Robin");
    EXPECT_EQ(Page(), nullptr);
}

TEST_F(HomePageTest, TheVariantDecidesTheStoryButtonsAndPictures) {
    struct Case {
        int gameId;
        bool platform;
    };
    // GameId 100 is the platform variant. 0 and 7 must look the same, which shows that any
    // difference comes from that one value and not from a non-zero id.
    for (const Case c : {Case{0, false}, Case{100, true}, Case{7, false}}) {
        config_->GameId = c.gameId;
        Open();
        SCOPED_TRACE(c.gameId);
        EXPECT_EQ(Shown("RightButtons/BtnOur"), c.platform);
        EXPECT_EQ(Shown("RightButtons/BtnLover"), c.platform);
        EXPECT_FALSE(Shown("LeftButtons/BtnSup"));
        EXPECT_FALSE(Shown("TopShowLevel"));
        EXPECT_EQ(SpriteOf("RightButtons/BtnGallery"), c.platform ? "home_album_b" : "home_album_a");
        EXPECT_EQ(SpriteOf("TopShowLevel/Cell4/showMask/lock"), c.platform ? "home_lock_b" : "home_lock_a");
        // The history button stays visible; outside the platform variant it takes no tap.
        EXPECT_TRUE(Shown("RightButtons/BtnHistory"));
        // Click gives false when the tap is refused, so this line covers both outcomes, and the
        // next one confirms that a refused tap opened nothing.
        EXPECT_EQ(Click("RightButtons/BtnHistory"), c.platform);
        EXPECT_EQ(GameConst::PopupMgr()->CheckUIIsOpen("GameHistory"), c.platform);
        CloseAllPopups();
        host_.loop().RunFrames(1);
    }
}

// The strip covers five levels beginning two below the saved one, but never below level 1. The
// test checks numbers, locks and requested photos in the middle case, then the shifted marker near
// the start.
TEST_F(HomePageTest, TheLevelStripIsFilledAroundTheSavedLevel) {
    std::vector<int> asked;
    // Records requests of kind "s" and answers at once with no bytes, so the choice of photo can
    // be checked without any picture file.
    ShowPhotoUtil::Links().LocalFileBytes.Wire([&asked](int id, const std::string& kind) {
        if (kind == "s") asked.push_back(id);
        return qg::Task<std::optional<std::vector<std::uint8_t>>>::FromResult(std::nullopt);
    });
    GamePhotoManager* photos = GamePhotoManager::Instance();
    // One photo for a passed level and one for a level still ahead; the second must not be asked
    // for.
    photos->AddToMyPhotos(GamePhotoItem{LevelType::Normal, 4, 404});
    photos->AddToMyPhotos(GamePhotoItem{LevelType::Normal, 6, 606});

    // Level 5: levels 3 to 7, the marker (the middle cell) on level 5 where it stands.
    GameDataManager::Instance().SetGameLevel(5);
    Open();
    // Gives the strip two more frames to ask for its pictures before the list of requests is
    // compared.
    host_.loop().RunFrames(2);
    // In strip order, with the marker in the place of a third cell. The position plus 3 is the
    // level, so index 2 is the marker on level 5.
    const char* cells[] = {"Cell0", "Cell1", "ShowCurLevel", "Cell3", "Cell4"};
    for (int i = 0; i < 5; ++i) {
        const std::string cell = std::string("TopShowLevel/") + cells[i];
        EXPECT_EQ(TextOf(cell + "/txt"), "Lv." + std::to_string(3 + i)) << cell;
        // The current level is locked as well: 3 and 4 are open, 5, 6 and 7 are locked.
        EXPECT_EQ(Shown(cell + "/showMask/lock"), 3 + i >= 5) << cell;
    }
    // Level 3 is passed too but has no photo in the collection, so it causes no request.
    EXPECT_EQ(asked, (std::vector<int>{404}));  // a passed level's first photo; level 6 is not passed

    // Level 2: from level 1, the marker moved onto the second cell.
    GameDataManager::Instance().SetGameLevel(2);
    Open();
    qg::Transform* strip = Find("TopShowLevel")->transform();
    // Two below level 2 would be 0, so the strip starts at 1 and the marker belongs at index 2 - 1
    // = 1. It is moved among its siblings, which is why its child index is checked and not just
    // its text.
    EXPECT_EQ(strip->GetChild(1)->gameObject()->name(), "ShowCurLevel");
    EXPECT_EQ(TextOf("TopShowLevel/ShowCurLevel/txt"), "Lv.2");
    EXPECT_EQ(TextOf("TopShowLevel/Cell0/txt"), "Lv.1");
    EXPECT_FALSE(Shown("TopShowLevel/Cell0/showMask/lock"));
    EXPECT_TRUE(Shown("TopShowLevel/ShowCurLevel/showMask/lock"));
}

// Goes through the same list twice, online and then offline, on one lobby page. The first pass
// closes each popup before the next tap, so that each comparison sees a single popup.
TEST_F(HomePageTest, EveryButtonOpensItsPopup) {
    config_->GameId = 100;  // every button shown and live
    const std::pair<const char*, const char*> buttons[] = {
        {"BtnSetting", "Setting"},
        {"LeftButtons/BtnDailyReward", "DailyReward"},
        {"LeftButtons/BtnWallPack", "UIWallPack"},
        {"LeftButtons/BtnLottery", "GameLottery"},
        {"LeftButtons/BtnPiggy", "UIPiggyBank"},
        {"RightButtons/BtnSvip", "UISvip"},
        {"RightButtons/BtnOur", "UIOurStory"},
        {"RightButtons/BtnLover", "UISecretLover"},
        {"RightButtons/BtnGallery", "UIAlbumPop"},
        {"RightButtons/BtnExtra", "UIExtraLevel"},
        {"RightButtons/BtnHistory", "GameHistory"},
        {"TopBar/BtnPlayerInfo", "UIPlayerInfo"},
    };
    Open();
    for (const auto& [path, popup] : buttons) {
        EXPECT_TRUE(Click(path)) << path;
        EXPECT_EQ(OpenPopups(), (std::vector<std::string>{popup})) << path;
        CloseAllPopups();
        host_.loop().RunFrames(1);
    }
    // The hidden season-pass button still leads to its popup when called.
    Page()->OnBtnSupClick();
    EXPECT_EQ(OpenPopups(), (std::vector<std::string>{"SupremePass"}));
    CloseAllPopups();

    // Offline every button, the play button too, only shows the no-network tip.
    qg::Reachability::SetOnline(false);
    // Counts the taps so that the messages can be compared with them: 12 buttons and the play
    // button make 13.
    int taps = 0;
    for (const auto& [path, popup] : buttons) {
        EXPECT_TRUE(Click(path)) << path;
        ++taps;
    }
    EXPECT_TRUE(Click("BtnGame"));
    ++taps;
    host_.loop().RunFrames(1);
    // The count covers the whole test, so equality also shows that the taps made online sent no
    // such message.
    EXPECT_EQ(heard_->Count(EventName::CHECK_PLAYER_NETWORK), taps);
    EXPECT_TRUE(OpenPopups().empty());
    EXPECT_EQ(ShownPage(), "HomePage(Clone)");
    EXPECT_FALSE(GameLevelInfoManager::IsInGame());
}

TEST_F(HomePageTest, PlayStartsTheMainLineLevel) {
    Open();
    // Set after Open, since opening the lobby already puts the type back to Normal; here the play
    // button itself has to do it.
    GameDataManager::GameType() = LevelType::Extra;  // whatever was set meanwhile
    EXPECT_TRUE(Click("BtnGame"));
    // The frame lets the replaced lobby go, so Page() finds none below.
    host_.loop().RunFrames(1);
    EXPECT_EQ(GameDataManager::GameType(), LevelType::Normal);
    EXPECT_TRUE(GameLevelInfoManager::IsInGame());
    EXPECT_EQ(ShownPage(), "InGameLoading(Clone)");
    EXPECT_EQ(Page(), nullptr);
}

} // namespace

// The falling flowers are a decoration of the wallpaper: they fall behind every control of the
// lobby, never over a button.
TEST_F(HomePageTest, FlowersFallBehindTheButtons) {
    // SetUp leaves these two templates out of the folder, so this test adds them, and must do so
    // before the lobby opens.
    for (const char* name : {"Flower1.json", "Flower2.json"})
        fs::copy_file(qg::AppSettings::ResourcesDir() / "Prefab" / name, prefabs_ / name);
    HomePage& page = Open();
    host_.loop().RunFrames(2);
    qg::Transform* root = page.gameObject()->transform();
    qg::Transform* flowers = root->Find("Flowers");
    ASSERT_NE(flowers, nullptr);
    // Without a flower the loop below would check nothing and still pass.
    ASSERT_GT(flowers->childCount(), 0);  // the first batch is falling
    for (int i = 0; i < flowers->childCount(); ++i) EXPECT_EQ(flowers->GetChild(i)->gameObject()->tag(), "Flower");
    for (const char* control : {"TopBar", "BtnSetting", "LeftButtons", "RightButtons", "TopShowLevel", "BtnGame"}) {
        qg::Transform* t = root->Find(control);
        ASSERT_NE(t, nullptr) << control;
        // Sibling indexes can be compared because the container and each control are direct
        // children of the same root; the lower index is drawn first and so lies behind.
        EXPECT_LT(flowers->GetSiblingIndex(), t->GetSiblingIndex()) << control;  // drawn before it
    }
}
