// The two older revival offers: "GameRevival" (a number of ads counted in the level's revival
// record, or coins) and "UIRevivalCd" (one ad for extra time).
#include "board/BoardLinks.h"
#include "board/GameRevival.h"
#include "board/UIRevivalCd.h"

#include "ads/ShowAdManager.h"
#include "app/AppComponents.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "app/GameLayout.h"
#include "app/PopupManager.h"
#include "board/GameRevivalManager.h"
#include "board/MoreBoardComponents.h"
#include "platform/device/AppSettings.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"
#include "platform/ui/Button.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/Text.h"
#include "support/HeardMessages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using qg::GameObject;

constexpr int kLevel = 7;

// Fixture for both offers: real popup prefabs run on a headless host, ad results are injected as
// messages, and outcomes are read from the popup queue, the revival record, the coin balance and
// the events heard. Config, record list and template folder are reached through statics or
// singletons, so SetUp gives them known values before each test.
class OlderRevivalPopupsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAppFrameComponents();
        RegisterMoreBoardComponents();
        WireBoardLinks();
        prefabs_ = host_.dataDir() / "prefabs";
        std::filesystem::create_directories(prefabs_);
        // The two popups under test use their shipped prefabs, so the button and text references
        // the tests read come from real layouts. copy_file without options fails if the target
        // exists, so the data folder must not already hold these files.
        for (const char* own : {"GameRevival", "UIRevivalCd"})
            std::filesystem::copy_file(qg::AppSettings::ResourcesDir() / "Prefab" / (std::string(own) + ".json"),
                                       prefabs_ / (std::string(own) + ".json"));
        // The popups these offers lead to are replaced by prefabs holding just a name: enough for
        // ShowPopup to open them and for IsOpen to find them, without their own behaviour.
        for (const char* other : {"UIPassLevel", "StoreCoin"})
            std::ofstream(prefabs_ / (std::string(other) + ".json")) << R"({"name": ")" << other << R"("})";
        qg::Templates::SetFolder(prefabs_);
        qg::Templates::ClearCache();
        GameLayout::CreateLayers(host_.engine());
        GameObject* main = GameObject::Create("Main");
        // The manager has to be in place before any test calls ShowPopup, since the helpers all
        // reach it through GameConst::PopupMgr().
        GameConst::PopupMgr().Reset(main->AddComponent<PopupManager>());

        auto config = std::make_shared<GameConfig>();
        // With three ads and a price of 200, one earlier ad reads as "1/3" and a balance of 50 is
        // too small. A test may change these values before it opens a popup.
        config->RevivalInfo.adType = 200;
        config->RevivalInfo.adTimes = 3;
        config->RevivalInfo.coins = 200;
        config->RevivalInfoCD.adType = 200;
        config->RevivalInfoCD.addTime = 15;
        GameConst::gameConfig() = config;
        GameDataManager::GameType() = LevelType::Normal;
        GameDataManager::Instance().SetGameLevel(kLevel);
        // The record list belongs to a singleton and would carry over from one test to the next.
        // Emptied here, it makes AdCount() start at -1.
        GameRevivalManager::Instance().levelDataList.clear();
        heard_ = std::make_unique<qgtest::Heard>(std::vector<std::uint32_t>{
            EventName::EVENT_GAME_REVIVAL, EventName::EVENT_GAME_REVIVAL_BY_CD_SUSS, EventName::SHOW_TOAST});
    }
    void TearDown() override {
        heard_.reset();
        GameRevivalManager::Instance().levelDataList.clear();
        qg::Templates::SetFolder({});
        qg::Templates::ClearCache();
    }

    // Shows the popup, lets half a second pass so it is open, then takes the component from the
    // queue entry of that name. If several entries matched, the last would be returned.
    template <class T>
    T& Open(const char* name) {
        GameConst::PopupMgr()->ShowPopup(name);
        Wait(0.5);
        T* popup = nullptr;
        for (const auto& entry : GameConst::PopupMgr()->queue())
            if (entry && entry->name() == name) popup = entry->GetComponent<T>();
        EXPECT_NE(popup, nullptr) << name;
        return *popup;
    }
    static bool IsOpen(const char* name) { return GameConst::PopupMgr()->CheckUIIsOpen(name); }
    // Clicks through the event system instead of calling the handler, so a button that can't be
    // reached fails with the reason in `why`. The ASSERT leaves just this helper; the calling test
    // goes on.
    static void Press(const qg::Ref<qg::Button>& button) {
        std::string why;
        ASSERT_TRUE(qg::EventSystem::Current()->Click(button->gameObject(), &why)) << why;
    }
    static bool Shown(const qg::Ref<qg::Button>& button) { return button && button->gameObject()->activeInHierarchy(); }
    // Returns -1 when the level has no record, which keeps "never touched" apart from a record
    // whose count is 0.
    static int AdCount() {
        for (const auto& record : GameRevivalManager::Instance().levelDataList)
            if (record.level == kLevel && record.levelType == LevelType::Normal) return record.adCount;
        return -1;
    }
    // Plays the part of the ad's end by sending the result message directly, so no ad has to run.
    // Both offers answer to this one event.
    static void Reply(const char* result) {
        GameConst::Messenger().SendEvent(EventName::EVENT_GAME_REVIVAL_BY_AD, AdShowResultInfo{0, result});
    }
    void Wait(double s) { host_.loop().Advance(s); }

    // Declared first, so it is destroyed after the other members.
    qg::HeadlessHost host_;
    std::filesystem::path prefabs_;
    std::unique_ptr<qgtest::Heard> heard_;
};

TEST_F(OlderRevivalPopupsTest, AdsCountedInTheRecordAndInThisShowingReviveAtTheConfiguredNumber) {
    GameRevivalManager::Instance().IncrementAdCount(kLevel, LevelType::Normal);  // one ad earlier
    GameRevival& popup = Open<GameRevival>("GameRevival");
    EXPECT_TRUE(Shown(popup.BtnAd));
    EXPECT_FALSE(Shown(popup.BtnCoin));
    EXPECT_EQ(popup.TxtAd->text(), "1/3");
    EXPECT_EQ(popup.TxtCoin->text(), "200");

    Press(popup.BtnAd);
    // The press hands over the event to answer with and the configured ad type; nothing is counted
    // until a result arrives.
    EXPECT_EQ(ShowAdManager::Instance().ShowAdMessage(), EventName::EVENT_GAME_REVIVAL_BY_AD);
    EXPECT_EQ(ShowAdManager::Instance().showAdType, 200);
    // A failed ad changes nothing.
    Reply("Failed");
    EXPECT_EQ(popup.TxtAd->text(), "1/3");
    EXPECT_EQ(AdCount(), 1);
    Reply("Suss");
    EXPECT_EQ(popup.TxtAd->text(), "2/3");
    EXPECT_EQ(AdCount(), 2);
    EXPECT_TRUE(IsOpen("GameRevival"));
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_REVIVAL), 0);
    // The third ad brings the count from 2 to 3, the configured number. The revival event is out
    // as soon as the reply returns, while closing needs the wait below. From here on the checks no
    // longer read `popup`.
    Reply("Suss");
    EXPECT_EQ(AdCount(), 3);
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_REVIVAL), 1);
    Wait(0.5);
    EXPECT_FALSE(IsOpen("GameRevival"));
    Reply("Suss");  // gone: nothing more is counted
    EXPECT_EQ(AdCount(), 3);
}

TEST_F(OlderRevivalPopupsTest, DecliningMovesFromTheAdOfferToTheCoinOfferThenToTheGiveUp) {
    GameRevival& popup = Open<GameRevival>("GameRevival");
    // With no record and three ads configured, the popup opens on the ad offer. The first close
    // only switches this same popup to coins; the wait lets its content get back to full scale.
    Press(popup.BtnClose);
    Wait(1.2);
    EXPECT_TRUE(popup._isOpenCoins);
    EXPECT_FALSE(Shown(popup.BtnAd));
    EXPECT_TRUE(Shown(popup.BtnCoin));
    EXPECT_FLOAT_EQ(popup.content->transform()->localScale().x, 1.0f);
    EXPECT_FALSE(IsOpen("UIPassLevel"));

    // Too few coins: the tip and the coin store, nothing spent.
    GameDataManager& data = GameDataManager::Instance();
    // Adding the difference sets the balance to exactly 50, whatever it was before: with 120
    // coins, 50 - 120 adds -70.
    data.AddCoins(50 - data.GetCoins(), false);
    Press(popup.BtnCoin);
    EXPECT_EQ(heard_->Texts(EventName::SHOW_TOAST), (std::vector<std::string>{"not_enough_coin_tips"}));
    EXPECT_TRUE(IsOpen("StoreCoin"));
    EXPECT_FLOAT_EQ(data.GetCoins(), 50);
    EXPECT_TRUE(IsOpen("GameRevival"));

    // A second close, now on the coin offer, is the real refusal: the popup goes, UIPassLevel
    // opens and no revival is sent.
    Press(popup.BtnClose);
    Wait(0.5);
    EXPECT_FALSE(IsOpen("GameRevival"));
    EXPECT_TRUE(IsOpen("UIPassLevel"));
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_REVIVAL), 0);
}

TEST_F(OlderRevivalPopupsTest, WithNoAdsToWatchTheCoinOfferRevivesForItsPrice) {
    // Must be set before the popup opens; with zero ads it starts directly on the coin offer.
    GameConst::gameConfig()->RevivalInfo.adTimes = 0;
    GameDataManager& data = GameDataManager::Instance();
    data.AddCoins(500 - data.GetCoins(), false);
    GameRevival& popup = Open<GameRevival>("GameRevival");
    EXPECT_TRUE(popup._isOpenCoins);
    EXPECT_TRUE(Shown(popup.BtnCoin));
    Press(popup.BtnCoin);
    // 500 less the price of 200 leaves 300. Paying also marks the level's revival as finished in
    // the record, without any ad.
    EXPECT_FLOAT_EQ(data.GetCoins(), 300);
    EXPECT_TRUE(GameRevivalManager::Instance().GetFinishRevival(kLevel, LevelType::Normal));
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_REVIVAL), 1);
    Wait(0.5);
    EXPECT_FALSE(IsOpen("GameRevival"));
}

TEST_F(OlderRevivalPopupsTest, TheTimedOfferShowsItsExtraTimeAndRevivesForOneAd) {
    GameConst::PopupMgr()->ShowPopup("UIRevivalCd");
    Wait(0.5);
    UIRevivalCd* popup = nullptr;
    for (const auto& entry : GameConst::PopupMgr()->queue())
        if (entry && entry->name() == std::string("UIRevivalCd")) popup = entry->GetComponent<UIRevivalCd>();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->TxtTime->text(), "+15S");
    // The decline button shows after two seconds and grows for one.
    EXPECT_FALSE(Shown(popup->BtnClose));
    // 0.5 + 1.6 = 2.1 seconds since opening, just past the button's delay; the next wait reaches
    // 3.1, past the end of its growth.
    Wait(1.6);
    EXPECT_TRUE(Shown(popup->BtnClose));
    Wait(1.0);
    EXPECT_FLOAT_EQ(popup->BtnClose->gameObject()->transform()->localScale().x, 1.0f);

    Press(popup->BtnAd);
    Reply("Failed");
    EXPECT_TRUE(IsOpen("UIRevivalCd"));
    Reply("Suss");
    // This offer reports success with its own event, not the EVENT_GAME_REVIVAL used by the other
    // popup.
    EXPECT_EQ(heard_->Count(EventName::EVENT_GAME_REVIVAL_BY_CD_SUSS), 1);
    EXPECT_EQ(AdCount(), -1);  // the revival record is not touched
    Wait(0.5);
    EXPECT_FALSE(IsOpen("UIRevivalCd"));
    EXPECT_FALSE(IsOpen("UIPassLevel"));
}

TEST_F(OlderRevivalPopupsTest, DecliningTheTimedOfferOpensTheGiveUp) {
    GameConst::PopupMgr()->ShowPopup("UIRevivalCd");
    // 3.5 seconds covers both the delay and the growth of the decline button, so it can be pressed
    // at once.
    Wait(3.5);
    UIRevivalCd* popup = nullptr;
    for (const auto& entry : GameConst::PopupMgr()->queue())
        if (entry && entry->name() == std::string("UIRevivalCd")) popup = entry->GetComponent<UIRevivalCd>();
    ASSERT_NE(popup, nullptr);
    Press(popup->BtnClose);
    Wait(0.5);
    EXPECT_FALSE(IsOpen("UIRevivalCd"));
    EXPECT_TRUE(IsOpen("UIPassLevel"));
}

} // namespace
