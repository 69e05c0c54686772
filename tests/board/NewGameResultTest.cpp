// The level-result popup: rewards of the won level paid once, the loss view and its restart,
// the late skip buttons, the photo cards, the piggy-bank bar and saving a photo.
#include "board/NewGameResult.h"

#include "ads/ShowAdManager.h"
#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/LanguageManager.h"
#include "app/PageManager.h"
#include "app/PopupManager.h"
#include "board/BoardComponents.h"
#include "board/GameLevelInfoManager.h"
#include "content/RenderTexturePool.h"
#include "content/V4PhotoLoader.h"
#include "content/V4PhotoManager.h"
#include "platform/core/Random.h"
#include "platform/device/AppSettings.h"
#include "platform/device/Gallery.h"
#include "platform/device/Reachability.h"
#include "platform/host/HeadlessHost.h"
#include "platform/media/Resources.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/scene/Transform.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/storage/Json.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "progression/PiggyBankManager.h"
#include "support/TestSupport.h"
#include "support/VideoClip.h"
#include "support/HeardMessages.h"

#include "board/BoardLinks.h"
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include <algorithm>
#include <any>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qg::GameObject;

// First level whose restart costs a rewarded ad. SetUp puts it into the config, and the restart
// test opens the popup one level below it (4, free) and at it (5, ad).
constexpr int kFailedAdLevel = 5;
constexpr int kPhotos[] = {501, 502, 503};

using qgtest::Heard;

// Filters the recorded SDK calls down to Track calls with this event name and parses the second
// argument as the event's properties. The calls pile up during a test, so callers read back() or
// compare sizes before and after.
std::vector<qg::Json> Events(const std::string& name) {
    std::vector<qg::Json> out;
    for (const auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
        if (call.name == "Track" && call.args.size() == 2 && call.args[0] == name) out.push_back(qg::Json::parse(call.args[1]));
    return out;
}

// A row with just a key and its English text. SetUp selects "en", so `en` is the text the toast
// shows for that key.
Language Row(std::string key, std::string en) {
    Language row;
    row.key = std::move(key);
    row.en = std::move(en);
    return row;
}

// A level record for the rewards: the vectors come by value and are moved in, so a caller can pass
// braces such as {70} and {7}.
Manul_levelItem Record(std::vector<int> coins, std::vector<int> piggy) {
    Manul_levelItem record;
    record.map = {0, 0, 0};
    record.coins_rewards = std::move(coins);
    record.piggy = std::move(piggy);
    return record;
}

// An angle in (-180, 180].
float Degrees(float a) {
    // fmod keeps the sign of its argument, so the value lies between -360 and 360 and one
    // correction of 360 is enough. A rotation read back as 345 becomes -15, the tilt the card
    // table expects.
    a = std::fmod(a, 360.0f);
    if (a > 180.0f) a -= 360.0f;
    // With <= here and > above, a half turn has one form: -180 becomes 180.
    if (a <= -180.0f) a += 360.0f;
    return a;
}

// Fixture that puts the real popup template on a headless host with a small config. Tests set up
// the ending with Open, move time on with Wait, and then read the popup's fields, the balances,
// the heard messages and the recorded analytics.
class NewGameResultTest : public ::testing::Test {
protected:
    // The clip is written once for the whole suite, and StoreClip copies it into the photo cache
    // for the cases that need a stored video. The log level keeps libav from printing anything
    // below errors.
    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_ERROR);
        clipDir_ = std::make_unique<qgtest::TempDir>("qg-result");
        ASSERT_TRUE(qgtest::WriteVideoClip(clipDir_->path / "clip.mp4", {}));
    }
    // Removes the shared folder when the last test has run instead of leaving it to static
    // destruction.
    static void TearDownTestSuite() { clipDir_.reset(); }

    // The order matters: the host gives the data folder and the engine, the config must be in
    // place before the language manager is told that the data has arrived, and the message
    // recorder comes last so that it starts with the test's own messages.
    void SetUp() override {
        host_ = std::make_unique<qg::HeadlessHost>();
        // The texture pool is a process-wide singleton, so it is emptied before the test and again
        // in TearDown after the host has gone.
        RenderTexturePool::Instance().Clear();
        RegisterAppFrameComponents();
        RegisterBoardComponents();
        WireBoardLinks();
        // The popup's own template, and stand-ins for the screens it opens.
        prefabs_ = host_->dataDir() / "prefabs";
        fs::create_directories(prefabs_);
        // The popup uses its shipped template, so the position and overlap checks measure the real
        // layout.
        fs::copy_file(qg::Resources::Root() / "Prefab" / "NewGameResult.json", prefabs_ / "NewGameResult.json");
        // A template holding nothing but a name is enough here, because the tests look at the
        // opened page by its object name.
        for (const char* name : {"InGameLoading", "Setting"})
            std::ofstream(prefabs_ / (std::string(name) + ".json")) << R"({"name": ")" << name << R"("})";
        qg::Templates::SetFolder(prefabs_);
        // The cache outlives a test, so it is cleared along with each change of folder; otherwise
        // a template loaded from an earlier folder could be handed out.
        qg::Templates::ClearCache();
        qg::AppSettings::Set("gallery_dir", (host_->dataDir() / "pictures").string());

        GameLayout::CreateLayers(host_->engine());
        GameObject* main = GameObject::Create("Main");
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());
        GameConst::PageMgr().Reset(main->AddComponent<PageManager>());

        // A fresh config per test, so a test may clear the records or change the quota without
        // touching the next one.
        auto config = std::make_shared<GameConfig>();
        // The amounts differ from level to level so that a payout taken from the wrong record
        // shows: level 7 gives 70 and 7, while its neighbour 8 would give 80 and 8.
        for (int level = 1; level <= 9; ++level)  // level L pays 10 * L coins and a share of L
            config->game_config.manul_level.push_back(Record({10 * level}, {level}));
        config->FailedAd = FailedAd{kFailedAdLevel, static_cast<int>(AdType::Reward)};
        // The third entry is the full mark the piggy bar is measured against: a balance of 30
        // reads "30/100".
        config->PiggyBankInfo.quota = {10, 50, 100};
        // The two keys the save result is looked up by. The saving test compares the toast with
        // these English texts.
        config->Language = {Row("Download successful", "Saved!"), Row("Download failed", "Not saved")};
        GameConst::gameConfig() = config;
        qg::AppSettings::Set("language", "en");
        language_.Reset(GameObject::Create("LanguageManager"));
        language_->AddComponent<LanguageManager>();
        LanguageManager::Instance()->OnInitDataEnd();

        qg::Random::Seed(11);
        GameLevelInfoManager::IsGameWin() = true;
        PiggyBankManager::SetPiggyBankHas(0);
        // Both balances start at 0, so a test can compare the balance with the payout itself
        // instead of with a difference.
        SetCoins(0);
        heard_ = std::make_unique<Heard>(std::vector<std::uint32_t>{EventName::EVENT_GAME_NEW_ROUND, EventName::SHOW_TOAST,
                                                                 EventName::EVENT_GAME_ADD_PIGGY_COINS_ANI});
    }
    // The recorder goes first, while the host still runs. The settings that outlive the host,
    // connectivity and the template folder, are put back before the next test.
    void TearDown() override {
        heard_.reset();
        qg::Reachability::SetOnline(true);
        qg::Templates::SetFolder({});
        qg::Templates::ClearCache();
        host_.reset();
        RenderTexturePool::Instance().Clear();
    }

    // The level's photo set.
    static void GivePhotos(int level, std::vector<int> ids) {
        // Saves the set under the level's character tag, with just the ids filled in. Asking for
        // the tag's list creates it even when `ids` is empty, so the "no photo set" case replaces
        // an earlier set with an empty one.
        V4PhotoItem set;
        auto& list = set.Items[GameLevelInfoManager::Instance().GetCharacterTag(level)];
        for (int id : ids) list.push_back(V4PhotoInfo{id, "", "", "", "", ""});
        V4PhotoManager::Instance()->SavePhotoItem(level, set);
    }
    // Places the clip in the cache under the file name the loader uses for this photo's video, as
    // if it had been downloaded. Overwriting lets several cases store the same id.
    static void StoreClip(int id) {
        fs::copy_file(clipDir_->path / "clip.mp4", V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(id, "v", "mp4"),
                      fs::copy_options::overwrite_existing);
    }
    // Reaches a given balance by adding the difference: with 30 in hand and a target of 0 it adds
    // -30.
    static void SetCoins(double coins) {
        auto& data = GameDataManager::Instance();
        data.AddCoins(coins - data.GetCoins(), false);
    }

    // Opens the popup for the board's ending as the board leaves it.
    NewGameResult& Open(bool win, int savedLevel, int stage = 0) {
        // The win flag, the stage and the saved level must be set before ShowPopup, since the
        // popup takes its level from them on opening. After a win `savedLevel` is one past the won
        // level; after a loss it is the lost level itself.
        GameLevelInfoManager::IsGameWin() = win;
        GameLevelInfoManager::GameStage() = stage;
        GameDataManager::Instance().SetGameLevel(savedLevel);
        GameConst::PopupMgr()->ShowPopup("NewGameResult");
        Wait(0.5);
        NewGameResult* popup = Popup();
        EXPECT_NE(popup, nullptr);
        return *popup;
    }
    // Finds the popup by name among the manager's entries, skipping empty ones, and gives null
    // when it is not there. Ask again after a reopening, because the next popup is another object.
    static NewGameResult* Popup() {
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry && entry->name() == "NewGameResult") return entry->GetComponent<NewGameResult>();
        return nullptr;
    }
    static bool IsOpen() { return GameConst::PopupMgr()->CheckUIIsOpen("NewGameResult"); }
    // The last child of the page layer is the page put there most recently. A missing or empty
    // layer gives an empty name, which then fails the comparison instead of crashing.
    static std::string PageName() {
        qg::RectTransform* layer = GameLayout::PageLayout().Get();
        return layer && layer->childCount() > 0 ? layer->GetChild(layer->childCount() - 1)->gameObject()->name() : "";
    }
    // Answers whether the press was taken, for presses that are expected to be refused. Press
    // below is for those that must work and reports why one did not.
    static bool Click(const qg::Ref<qg::Button>& button) { return qg::EventSystem::Current()->Click(button->gameObject()); }
    static void Press(const qg::Ref<qg::Button>& button) {
        std::string why;
        ASSERT_TRUE(qg::EventSystem::Current()->Click(button->gameObject(), &why)) << why;
    }
    // Switched on (its panel may still be waiting for the opening sequence).
    static bool Shown(const qg::Ref<GameObject>& o) { return o && o->activeSelf(); }
    // The same question for a component: it is asked of the object that carries it.
    template <class T>
    static bool Shown(const qg::Ref<T>& c) { return c && c->gameObject()->activeSelf(); }
    // Saves with the first save button and waits for the gallery's answer.
    void SaveAndWait(NewGameResult& popup) {
        Press(popup.btnWinDownAd);
        // Waits for the toast itself rather than for a fixed time. Clear the heard messages before
        // calling this, because a toast left from an earlier case would end the wait at once.
        ASSERT_TRUE(host_->loop().PumpUntil([&] { return heard_->Count(EventName::SHOW_TOAST) > 0; }, 20));
    }
    // Moves the host's loop on by this many seconds, so tweens and timers run without the test
    // sleeping.
    void Wait(double s) { host_->loop().Advance(s); }

    // Static because the clip is shared by the whole suite, while the members below are made anew
    // for each test.
    static inline std::unique_ptr<qgtest::TempDir> clipDir_;
    std::unique_ptr<qg::HeadlessHost> host_;
    fs::path prefabs_;
    qg::Ref<GameObject> language_;
    std::unique_ptr<Heard> heard_;
};

TEST_F(NewGameResultTest, AWonLevelPaysItsOwnRewardsOnceAndPlaysOn) {
    GivePhotos(7, {501, 502, 503});
    // Winning level 7 has already moved the saved level on to 8.
    NewGameResult& popup = Open(true, 8);
    // After a win the popup steps one back from the saved level: 8 - 1 = 7. The loss test below
    // opens with a saved 3 and stays at 3.
    EXPECT_EQ(popup._gameLevel, 7);
    EXPECT_EQ(Events("fra_show").back()["fra_name"], "winnew");
    EXPECT_EQ(popup.AddCoins->text(), "+70");
    EXPECT_EQ(popup.AddDiamonds->text(), "+7");
    EXPECT_TRUE(Shown(popup.GoWin));
    EXPECT_FALSE(Shown(popup.GoFailed));
    EXPECT_TRUE(Shown(popup.GiveCoins));
    EXPECT_TRUE(Shown(popup.GiveDiamonds));
    EXPECT_TRUE(Shown(popup.BtnNextLevel));
    EXPECT_FALSE(Shown(popup.BtnRestart));
    EXPECT_FALSE(Shown(popup.BtnMain));
    EXPECT_EQ(popup._clickPhotoId, 501);

    Wait(1.0);  // the bottom panel is in
    Press(popup.BtnAd);
    // A second press, the handler itself and a late ad reply during the slide-out pay nothing more.
    EXPECT_FALSE(Click(popup.BtnAd));
    popup.OnBtnAdClick();
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_RESULT_GET_COIN_BY_AD, AdShowResultInfo{0, "Suss"});
    Wait(0.5);
    EXPECT_FALSE(IsOpen());
    // Once more, now that the popup has closed. The balances below still show a single payout of
    // 70 and 7.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_RESULT_GET_COIN_BY_AD, AdShowResultInfo{0, "Suss"});
    EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), 70.0f);
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 7.0f);
    // One message in the list means one payment into the bank; its data is the share as a float.
    EXPECT_EQ(heard_->Data<float>(EventName::EVENT_GAME_ADD_PIGGY_COINS_ANI), (std::vector<float>{7.0f}));
    EXPECT_TRUE(GameLevelInfoManager::IsInGame());
    EXPECT_EQ(PageName(), "InGameLoading(Clone)");
    EXPECT_EQ(GameDataManager::Instance().GetGameLevel(), 8);  // the loading page opens level 8
}

TEST_F(NewGameResultTest, ALossShowsNoPiggyShareAndAClaimPaysOnlyCoins) {
    // Lost at level 3, so the record pays 10 * 3 = 30 coins. Its share of 3 is neither shown nor
    // paid.
    NewGameResult& popup = Open(false, 3, 1);
    EXPECT_EQ(popup._gameLevel, 3);
    EXPECT_EQ(Events("fra_show").back()["fra_name"], "failed");
    EXPECT_FALSE(Shown(popup.GoWin));
    EXPECT_TRUE(Shown(popup.GoFailed));
    EXPECT_TRUE(Shown(popup.GiveCoins));
    EXPECT_FALSE(Shown(popup.GiveDiamonds));
    // The coin pill alone is centred under the photo.
    EXPECT_NEAR(popup.GiveCoins->transform()->WorldRect().center().x, popup.TransCenter->gameObject()->transform()->WorldRect().center().x, 0.5);
    EXPECT_TRUE(Shown(popup.BtnRestart));
    EXPECT_FALSE(Shown(popup.BtnNextLevel));
    EXPECT_FALSE(Shown(popup.btnWinDownAd));
    Wait(1.0);
    Press(popup.BtnAd);
    Wait(0.5);
    EXPECT_FALSE(IsOpen());
    EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), 30.0f);
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 0.0f);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_ADD_PIGGY_COINS_ANI), 0);  // a loss pays nothing into the bank
    EXPECT_TRUE(GameLevelInfoManager::IsInGame());
    EXPECT_EQ(PageName(), "InGameLoading(Clone)");
}

TEST_F(NewGameResultTest, RestartIsFreeBelowTheAdLevelAndWaitsForAWatchedAdFromIt) {
    {
        NewGameResult& popup = Open(false, kFailedAdLevel - 1);
        Wait(1.0);
        Press(popup.BtnRestart);
        EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_NEW_ROUND), 1);
        EXPECT_EQ(ShowAdManager::Instance().RequestNumber(), 0u);  // no ad asked for
        Wait(0.5);
        EXPECT_FALSE(IsOpen());
    }
    // The first popup already sent one new-round message, so the list is emptied to let the counts
    // below start at 0.
    heard_->messages.clear();
    NewGameResult& popup = Open(false, kFailedAdLevel);
    Wait(1.0);
    // No ads settings here: the rewarded request is answered "Failed" at once.
    Press(popup.BtnRestart);
    // The request was made, but a failed answer must leave the popup open and start no round.
    EXPECT_EQ(ShowAdManager::Instance().RequestNumber(), 1u);
    Wait(0.5);
    EXPECT_TRUE(IsOpen());
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_NEW_ROUND), 0);
    // Two good answers in a row: the first restarts the round and the second must not restart it
    // again, so the count stays at 1.
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_RESTART_BY_AD, AdShowResultInfo{0, "Suss"});
    GameConst::Messenger().SendEvent(EventName::EVENT_GAME_RESTART_BY_AD, AdShowResultInfo{0, "Suss"});
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_NEW_ROUND), 1);
    Wait(0.5);
    EXPECT_FALSE(IsOpen());
}

TEST_F(NewGameResultTest, TheSkipButtonsTakeNoPressForTheFirstMomentsThenLeaveForTheLobby) {
    // Both buttons go through the same steps. The flags and the level are set again for each,
    // because leaving for the lobby clears the in-game flag.
    for (const bool closeP : {false, true}) {
        SCOPED_TRACE(closeP ? "BtnCloseP" : "BtnSkip");
        GameLevelInfoManager::IsInGame() = true;
        GameLevelInfoManager::IsGameWin() = true;
        GameDataManager::Instance().SetGameLevel(4);
        GameConst::PopupMgr()->ShowPopup("NewGameResult");
        // The press is refused 1.8 s after opening and accepted 0.1 s later, so the block has to
        // end between 1.8 and 1.9 s. Changing the popup's delay means changing both waits.
        Wait(1.8);
        NewGameResult* popup = Popup();
        ASSERT_NE(popup, nullptr);
        const qg::Ref<qg::Button>& skip = closeP ? popup->BtnCloseP : popup->BtnSkip;
        EXPECT_FALSE(Click(skip));
        EXPECT_TRUE(IsOpen());
        Wait(0.1);
        Press(skip);
        Wait(0.5);
        EXPECT_FALSE(IsOpen());
        EXPECT_FALSE(GameLevelInfoManager::IsInGame());
        EXPECT_EQ(PageName(), "InGameLoading(Clone)");
        EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), 0.0f);
    }
}

TEST_F(NewGameResultTest, TheSettingsBackToLobbyLeavesWithoutRewards) {
    GameLevelInfoManager::IsInGame() = true;
    Open(true, 4);
    // Sent twice, the second time while the popup is already leaving. Neither message may pay the
    // rewards of the won level.
    GameConst::Messenger().SendEvent(EventName::EVENT_SETTING_BACK_LOBBY);
    GameConst::Messenger().SendEvent(EventName::EVENT_SETTING_BACK_LOBBY);
    Wait(0.5);
    EXPECT_FALSE(IsOpen());
    EXPECT_FALSE(GameLevelInfoManager::IsInGame());
    EXPECT_EQ(PageName(), "InGameLoading(Clone)");
    EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), 0.0f);
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 0.0f);
}

TEST_F(NewGameResultTest, InThePlatformVariantAWinTurnsTheCardsEveryTwoSeconds) {
    // This id switches the popup to the turning cards. It has to be set before the popup opens.
    GameConst::gameConfig()->GameId = 100;
    GivePhotos(4, {501, 502, 503});
    NewGameResult& popup = Open(true, 5);
    Wait(1.5);
    auto expectCentre = [&](int centre) {
        EXPECT_EQ(popup._currentCenterIndex, centre);
        // Adding 2 is a step back modulo 3 without a negative value: centre 0 has card 2 on its
        // left and card 1 on its right.
        const int left = (centre + 2) % 3, right = (centre + 1) % 3;
        EXPECT_LT(popup.Cards()[static_cast<std::size_t>(left)]->transform()->localPosition().x, -100);
        EXPECT_NEAR(popup.Cards()[static_cast<std::size_t>(centre)]->transform()->localPosition().x, 0, 0.01);
        EXPECT_GT(popup.Cards()[static_cast<std::size_t>(right)]->transform()->localPosition().x, 100);
        EXPECT_FLOAT_EQ(popup.Cards()[static_cast<std::size_t>(centre)]->transform()->localScale().x, 1.0f);
        EXPECT_LT(popup.Cards()[static_cast<std::size_t>(left)]->transform()->localScale().x, 1.0f);
        // Every card lies inside the card area and clear of the arrows.
        const qg::Rect area = popup.ImgBg2->transform()->WorldRect();
        for (const auto& card : popup.Cards()) {
            const qg::Rect r = card->transform()->WorldRect();
            EXPECT_GE(r.xMin(), area.xMin());
            EXPECT_LE(r.xMax(), area.xMax());
            EXPECT_GE(r.yMin(), area.yMin());
            EXPECT_LE(r.yMax(), area.yMax());
            EXPECT_LE(r.xMax(), popup.BtnNext->gameObject()->transform()->WorldRect().xMin());
            EXPECT_GE(r.xMin(), popup.BtnPre->gameObject()->transform()->WorldRect().xMax());
        }
        // The centre card overlaps its neighbours, so it must be the last sibling, which is drawn
        // on top.
        EXPECT_EQ(popup.Cards()[static_cast<std::size_t>(centre)]->transform()->GetSiblingIndex(),
                  popup.PhotoTrans->childCount() - 1);
    };
    ASSERT_TRUE(popup._isCarouselRunning);
    expectCentre(1);
    EXPECT_FLOAT_EQ(popup.BtnNext->gameObject()->GetComponent<qg::Image>()->color().a, 1.0f);
    Wait(2.0);
    expectCentre(2);
    // An arrow steps back and restarts the count: no turn 2 s after the last timed one.
    Wait(0.5);
    Press(popup.BtnPre);
    Wait(0.5);
    expectCentre(1);
    // Now 1.7 s after the press but at least 2.2 s after the last timed turn: a count that had not
    // been restarted would already show card 2.
    Wait(1.2);
    expectCentre(1);
    Wait(0.7);  // turned 2 s after the press, and the 0.3 s move is over
    expectCentre(2);
}

TEST_F(NewGameResultTest, CardsFanOutForTheStagesReachedOrTheWholeSet) {
    // One way of opening the popup with the cards it must show: `x` and `z` hold the place and the
    // tilt in degrees of each card, in card order, so their length is also the expected number of
    // cards.
    struct Case {
        const char* name;
        bool win;
        int stage;
        std::vector<int> photos;
        std::vector<float> x, z;
    };
    // A loss at stage s shows s + 1 cards, while a win shows the whole set whatever the stage. Two
    // cards stand at -220 and 220 with tilts of 15 and -15; a third goes upright in the middle.
    const Case cases[] = {
        {"loss at stage 1", false, 1, {501, 502, 503}, {-220, 220}, {15, -15}},
        {"loss at stage 0", false, 0, {501, 502, 503}, {0}, {0}},
        {"win", true, 0, {501, 502, 503}, {-220, 220, 0}, {15, -15, 0}},
        {"win with two photos", true, 0, {501, 502}, {-220, 220}, {15, -15}},
        {"no photo set", true, 0, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GivePhotos(4, c.photos);
        // A win is opened with saved level 5 and a loss with 4, so both are about level 4, whose
        // photos were just stored.
        NewGameResult& popup = Open(c.win, c.win ? 5 : 4, c.stage);
        Wait(1.5);  // popped and laid out
        ASSERT_EQ(popup.Cards().size(), c.x.size());
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            qg::Transform* t = popup.Cards()[i]->transform();
            EXPECT_NEAR(t->localPosition().x, c.x[i], 0.01) << i;
            EXPECT_NEAR(Degrees(t->localRotationZ()), c.z[i], 0.01) << i;
            // The cards of a win are a little smaller than those of a loss.
            EXPECT_FLOAT_EQ(t->localScale().x, c.win ? 0.9f : 1.0f);
        }
        if (c.x.size() == 3) {  // the third card is drawn on top
            EXPECT_EQ(popup.Cards()[2]->transform()->GetSiblingIndex(), popup.PhotoTrans->childCount() - 1);
        }
        EXPECT_EQ(popup._clickPhotoId, c.photos.empty() ? 0 : c.photos.front());
        // The popup must be gone before the next case, or Popup() could find the old one by its
        // name.
        popup.ClosePage();
        Wait(0.5);
        ASSERT_FALSE(IsOpen());
    }
}

TEST_F(NewGameResultTest, ThePiggyBarReadsTheBalanceOverTheFullMark) {
    struct Case {
        float balance;
        std::vector<int> quota;
        const char* text;
        float bar;
    };
    // The bar is the balance divided by the third quota: 12.5 / 100 = 0.125. Where that quota is
    // absent or 0, the text shows 0 as the mark and the bar stays at 0 instead of dividing by it.
    const Case cases[] = {
        {12.5f, {10, 50, 100}, "12.5/100", 0.125f},
        {30.0f, {10, 50, 100}, "30/100", 0.3f},
        {30.0f, {10, 50}, "30/0", 0.0f},       // no full mark
        {30.0f, {10, 50, 0}, "30/0", 0.0f},    // a full mark of 0
        {30.0f, {}, "30/0", 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        GameConst::gameConfig()->PiggyBankInfo.quota = c.quota;
        PiggyBankManager::SetPiggyBankHas(c.balance);
        NewGameResult& popup = Open(false, 2);
        EXPECT_EQ(popup.piggyText->text(), c.text);
        EXPECT_NEAR(popup.piggySlider->value(), c.bar, 1e-5);
        popup.ClosePage();
        Wait(0.5);
        ASSERT_FALSE(IsOpen());
    }
}

// Without a level record the share is 0; the won level still pays it into the bank (nothing is
// added, but the bank's fly-in and refresh run as after every win).
TEST_F(NewGameResultTest, AMissingLevelRecordGivesNoRewardsAndAClaimStillPlaysOn) {
    // Dropping the records leaves the won level without one, so both rewards come out as 0 and
    // their pills stay hidden, while the claim button still has to work.
    GameConst::gameConfig()->game_config.manul_level.clear();
    NewGameResult& popup = Open(true, 4);
    EXPECT_EQ(popup._resultCoinsReward, 0);
    EXPECT_EQ(popup._resultPiggyReward, 0);
    EXPECT_FALSE(Shown(popup.GiveCoins));
    EXPECT_FALSE(Shown(popup.GiveDiamonds));
    EXPECT_TRUE(Shown(popup.GoAdCoins));
    Wait(1.0);
    Press(popup.BtnAd);
    Wait(0.5);
    EXPECT_FALSE(IsOpen());
    EXPECT_FLOAT_EQ(GameDataManager::Instance().GetCoins(), 0.0f);
    EXPECT_FLOAT_EQ(PiggyBankManager::PiggyBankHas(), 0.0f);
    EXPECT_EQ(heard_->Data<float>(EventName::EVENT_GAME_ADD_PIGGY_COINS_ANI), (std::vector<float>{0.0f}));
    EXPECT_TRUE(GameLevelInfoManager::IsInGame());
}

TEST_F(NewGameResultTest, ASavedPhotoIsReportedOnlyWhenTheGalleryHasIt) {
    int counted = 0;
    NewGameResult::Links().AddDownloadTimes.Wire([&counted] { ++counted; });
    const fs::path album = qg::Gallery::AlbumFolder("Quenby");
    struct Case {
        const char* name;
        bool stored;
        bool galleryRefuses;
        bool saved;
    };
    const Case cases[] = {
        {"stored video", true, false, true},
        {"nothing stored", false, false, false},
        {"gallery refuses", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the case with no album, so a file found there afterwards can only come from this
        // case's save.
        fs::remove_all(album);
        // The cache keeps the clip of the case before, which would turn "nothing stored" into a
        // stored one.
        fs::remove(V4PhotoLoader::CacheDir() / V4PhotoLoader::FileName(501, "v", "mp4"));
        if (c.stored) StoreClip(501);
        // A gallery folder that cannot be made (it would sit under a file) refuses every write.
        const fs::path blocker = host_->dataDir() / "blocker";
        std::ofstream(blocker) << "x";
        qg::AppSettings::Set("gallery_dir", c.galleryRefuses ? (blocker / "pictures").string()
                                                             : (host_->dataDir() / "pictures").string());
        GivePhotos(4, {501, 502, 503});
        heard_->messages.clear();
        // Analytics calls are kept across the cases, so the number sent is compared with the
        // number before this one.
        const std::size_t sentBefore = Events("download_pic").size();

        NewGameResult& popup = Open(true, 5);
        Wait(1.0);
        SaveAndWait(popup);
        Wait(0.1);
        EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), std::vector<std::string>{c.saved ? "Saved!" : "Not saved"});
        const auto sent = Events("download_pic");
        ASSERT_EQ(sent.size(), sentBefore + (c.saved ? 1 : 0));
        if (c.saved) {
            EXPECT_EQ(sent.back()["position"], "game_result");
            EXPECT_EQ(sent.back()["method"], "game_result_vip");
        }
        // An album folder without a file in it counts as not saved.
        const bool inAlbum = fs::exists(album) && !fs::is_empty(album);
        EXPECT_EQ(inAlbum, c.saved);
        popup.ClosePage();
        Wait(0.5);
        ASSERT_FALSE(IsOpen());
    }
    EXPECT_EQ(counted, 3);  // the gallery's counter counts every save asked for
}

} // namespace
