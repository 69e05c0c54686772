#include "ads/AdTestSupport.h"
#include "ads/AdMask.h"
#include "ads/AdsComponents.h"
#include "ads/MaxAdsManager.h"
#include "ads/MaxAdsOpenManager.h"
#include "app/GameDataConst.h"
#include "platform/sdk/AdNetworkOne.h"
#include "ads/ShowAdManager.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataManager.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/scene/Templates.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The start scene's ad mask on the manual clock. No ad network is started, so every app-open
// request is answered "Failed" at once; music calls, requests and replies are written down.
struct AdMaskTest : ::testing::Test {
    qg::HeadlessHost host;
    AdMask* mask = nullptr;
    static inline std::vector<std::string> heard;  // "pause music", "resume music", "reply:<result>", "paused:<bool>"

    static void OnMessage(std::uint32_t id, const std::any& data) {
        if (id == EventName::EVENT_SHOW_AD_APP_FOCUS)
            heard.push_back("reply:" + std::any_cast<const AdShowResultInfo&>(data).result);
        else if (id == EventName::EVENT_GAME_APPLICATION_PAUSE)
            heard.push_back(std::string("paused:") + (std::any_cast<bool>(data) ? "true" : "false"));
    }
    // Registered before the mask starts, so the request is heard before the mask's reply handler.
    static constexpr std::uint32_t kIds[] = {EventName::EVENT_SHOW_AD_APP_FOCUS, EventName::EVENT_GAME_APPLICATION_PAUSE};

    void SetUp() override {
        heard.clear();
        GameDataManager::IsShowOpenAd() = true;
        RegisterAdsComponents();
        WireFirstNetworkLinks();
        // Only the app-open manager of the first network.
        qgtest::WireIdle(MaxAdsManager::Links().CreateRewardsManager, MaxAdsManager::Links().CreateSequenceManager);
        for (std::uint32_t id : kIds) GameConst::Messenger().RegisterEvent(id, &AdMaskTest::OnMessage);
        AdMask::Links().PauseMusic.Wire([] { heard.push_back("pause music"); });
        AdMask::Links().ResumeMusic.Wire([] { heard.push_back("resume music"); });
        qg::GameObject* object = qg::Templates::Instantiate("AdMask");
        ASSERT_NE(object, nullptr);
        mask = object->GetComponent<AdMask>();
        host.loop().Advance(1.0 / 60);
    }

    static void Configure(int openCold, int openHot, int add = 1000) {
        auto config = std::make_shared<GameConfig>();
        config->hasAdsConfig = true;
        config->ads_config.open_cold = openCold;
        config->ads_config.open_hot = openHot;
        config->ads_config.add = add;
        GameConst::gameConfig() = config;
    }
    void LoadSuss() { GameConst::Messenger().SendEvent(EventName::LOAD_SUSS); }
    void Pause() { mask->OnApplicationPause(true); }
    void Return() { mask->OnApplicationPause(false); }
    static const std::vector<std::string> kAnsweredRequest;
};

const std::vector<std::string> AdMaskTest::kAnsweredRequest = {"pause music", "reply:Failed", "resume music"};

TEST_F(AdMaskTest, MaskFollowsItsMessagesAndTakesTouches) {
    qg::GameObject* goMask = mask->goMask.Get();
    ASSERT_NE(goMask, nullptr);
    EXPECT_FALSE(goMask->activeSelf());
    GameConst::Messenger().SendEvent(EventName::EVENT_AD_MASK_OPEN);
    EXPECT_TRUE(goMask->activeSelf());
    GameConst::Messenger().SendEvent(EventName::EVENT_AD_MASK_CLOSE);
    EXPECT_FALSE(goMask->activeSelf());
}

TEST_F(AdMaskTest, ColdStartAsksFromOpenColdOn) {
    struct Case {
        int level, openCold;
        bool asks;
    };
    for (const Case& c : {Case{2, 3, false}, Case{3, 3, true}, Case{5, 0, false}, Case{5, -1, false}}) {
        SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.openCold));
        heard.clear();
        mask->OnApplicationPause(true);  // a fresh foreground cycle
        heard.clear();
        GameDataManager::Instance().SetGameLevel(c.level);
        Configure(c.openCold, 0);
        LoadSuss();
        EXPECT_EQ(heard, c.asks ? kAnsweredRequest : std::vector<std::string>{});
        EXPECT_FALSE(mask->waitingOpenAdCallback());
        // A second configuration finds the cycle used (or still nothing to do).
        heard.clear();
        LoadSuss();
        EXPECT_TRUE(heard.empty());
    }
}

TEST_F(AdMaskTest, NoRequestWithoutConfigurationButMusicFollowsPauseAndReturn) {
    LoadSuss();
    Pause();
    Return();
    EXPECT_EQ(heard, (std::vector<std::string>{"paused:true", "pause music", "paused:false", "resume music"}));
}

TEST_F(AdMaskTest, ReturnAsksFromOpenHotOn) {
    GameDataManager::Instance().SetGameLevel(4);
    struct Case {
        int openHot;
        bool asks;
    };
    for (const Case& c : {Case{4, true}, Case{5, false}, Case{0, false}}) {
        SCOPED_TRACE(c.openHot);
        Configure(0, c.openHot);
        heard.clear();
        Pause();
        Return();
        std::vector<std::string> expected = {"paused:true", "pause music", "paused:false"};
        if (c.asks) expected.insert(expected.end(), kAnsweredRequest.begin(), kAnsweredRequest.end());
        else expected.push_back("resume music");
        EXPECT_EQ(heard, expected);
    }
}

TEST_F(AdMaskTest, NoReturnRequestWhenAFullScreenAdJustShowedOrBeforeAnyPause) {
    GameDataManager::Instance().SetGameLevel(4);
    Configure(0, 1);
    heard.clear();
    Return();  // no pause seen yet in this run
    EXPECT_EQ(heard, (std::vector<std::string>{"paused:false", "resume music"}));
    // A network cleared the flag when it started a show whose reply is still to come.
    GameDataManager::IsShowOpenAd() = false;
    heard.clear();
    Pause();
    Return();
    EXPECT_EQ(heard, (std::vector<std::string>{"paused:true", "pause music", "paused:false", "resume music"}));
}

TEST_F(AdMaskTest, PendingReplyKeepsTheCycleAndTheMusicPaused) {
    // The first network with an app-open ad that, once shown, never closes: no reply comes.
    MaxAdsManager::LoadAdUnitSettings();
    qg::sdk::AdNetworkOne::Current().SetScript(qg::sdk::AdKind::AppOpen, GameDataConst::AdsMaxOpenKey(),
                                               qg::sdk::AdScript({qg::sdk::AdScript::Fill(0.1)},
                                                                 {qg::sdk::AdScript::NeverClosed()}));
    MaxAdsManager::Instance()->MaxInit();
    host.loop().Advance(0.5);
    GameDataManager::Instance().SetGameLevel(4);
    Configure(0, 1);
    Pause();
    Return();  // the first request starts a load and fails at once
    host.loop().Advance(1);
    heard.clear();
    Pause();
    Return();  // now the ad shows and stays up
    EXPECT_EQ(heard, (std::vector<std::string>{"paused:true", "pause music", "paused:false", "pause music"}));
    EXPECT_TRUE(mask->waitingOpenAdCallback());
    // Pauses while the reply is awaited do not start a new cycle: the return asks for nothing.
    heard.clear();
    Pause();
    Return();
    EXPECT_EQ(heard, (std::vector<std::string>{"paused:true", "pause music", "paused:false", "resume music"}));
    // The late reply resumes the music once.
    heard.clear();
    ShowAdManager::Instance().ShowAdSuss(true);
    EXPECT_EQ(heard, (std::vector<std::string>{"reply:Suss", "resume music"}));
    EXPECT_FALSE(mask->waitingOpenAdCallback());
}

TEST_F(AdMaskTest, FromTheAddLevelTheReturnRequestIsServedAsRewardedThenInterstitial) {
    GameDataManager::Instance().SetGameLevel(4);
    Configure(0, 1, 4);
    Pause();
    Return();
    EXPECT_EQ(ShowAdManager::Instance().showAdType, static_cast<int>(AdType::RAndI));
    EXPECT_EQ(ShowAdManager::Instance().ShowAdMessage(), EventName::EVENT_SHOW_AD_APP_FOCUS);
}

} // namespace
