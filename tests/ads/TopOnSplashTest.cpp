/*
 * Follows an app-open (splash) ad from the request through ShowAdManager, via the splash manager's
 * calls to the simulated ad SDK, to the reply and toast that come back. Start sets the placement's
 * script, starts the network and returns the splash manager; AskForOpenAd then makes the request.
 * Both event handlers append to one list, `heard`, so the tests check replies and toasts together
 * with their order. That list outlives a test, which is why SetUp clears it. Most checks sit just
 * before or just after a scripted moment, so the loop advances are chosen to fit the script's
 * times.
 */
#include "ads/AdTestSupport.h"
#include "ads/AppsFlyerManager.h"
#include "ads/ShowAdManager.h"
#include "ads/TopOnAdsManager.h"
#include "ads/TopOnOpenManager.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataConst.h"
#include "app/GameDataManager.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/sdk/AdNetworkTwo.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/sdk/CrashPushService.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

using qg::sdk::AdErrorCode;
using qg::sdk::AdKind;
using qg::sdk::AdNetworkTwo;
using qg::sdk::AdNotice;
using qg::sdk::AdScript;

namespace {

// What reached the requester and the toast, in order: "reply Suss", "toast Ad Show Succeed".
std::vector<std::string> heard;

// The pointer form of any_cast gives null for another type instead of throwing, so a wrong payload
// is recorded as "?" and fails the comparison.
void OnReply(std::uint32_t, const std::any& data) {
    const auto* info = std::any_cast<AdShowResultInfo>(&data);
    heard.push_back("reply " + (info ? info->result : std::string("?")));
}
void OnToast(std::uint32_t, const std::any& data) {
    const auto* text = std::any_cast<std::string>(&data);
    heard.push_back("toast " + (text ? *text : std::string("?")));
}

struct TopOnSplashTest : ::testing::Test {
    qg::HeadlessHost host;

    void SetUp() override {
        heard.clear();
        // This flag outlives a test, and the show-failure test ends with it off.
        GameDataManager::IsShowOpenAd() = true;
        qg::GameObject::Create("AppFlyerManagerObject")->AddComponent<AppsFlyerManager>()->InitSDK("k", "");
        auto config = std::make_shared<GameConfig>();
        config->hasAdsConfig = true;
        config->ads_config.med = 1;
        config->ads_config.add = 10;  // the saved level (1) is below it
        // A fresh config for each test, so one that changes `add` leaves the next untouched.
        GameConst::gameConfig() = config;
        GameConst::Messenger().RegisterEvent(EventName::EVENT_SHOW_AD_APP_FOCUS, &OnReply);
        GameConst::Messenger().RegisterEvent(EventName::SHOW_TOAST, &OnToast);
        WireSecondNetworkLinks();
        // Only this manager: the network's other managers would add loads and events of their own.
        qgtest::WireIdle(TopOnAdsManager::Links().CreateRewardManager, TopOnAdsManager::Links().CreateIntManager);
    }

    AdNetworkTwo& sdk() { return AdNetworkTwo::Current(); }
    std::string placement() { return GameDataConst::AdsTpOpenKey(); }

    // The network started with the splash placement scripted by `script` (its first load has
    // gone out); the splash manager.
    TopOnOpenManager* Start(AdScript script) {
        // Must come before InitTopOn: the first splash load goes out as soon as the network has
        // started.
        sdk().SetScript(AdKind::AppOpen, placement(), script);
        TopOnAdsManager::Instance()->InitTopOn();
        // Stops 0.02 s after the network's start, so the first load is still open on return:
        // Fill(0.5) answers at 0.6 s.
        host.loop().Advance(0.12);  // started at 0.1 s
        return TopOnAdsManager::Instance()->openManager.Get();
    }
    // The app-open trigger's request.
    void AskForOpenAd() {
        ShowAdManager::Instance().CheckShowAd(static_cast<int>(AdType::Open), EventName::EVENT_SHOW_AD_APP_FOCUS,
                                              std::any(0));
    }
    std::size_t Count(const std::string& callName) {
        std::size_t n = 0;
        for (auto& call : sdk().Calls()) n += call.name == callName;
        return n;
    }
    std::vector<std::string> SplashNotices() {
        std::vector<std::string> out;
        for (auto& text : sdk().NoticeTexts())
            if (text.find("Splash") != std::string::npos) out.push_back(text);
        return out;
    }
    std::vector<std::string> Analytics(const std::string& name) {
        std::vector<std::string> out;
        for (auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
            if (call.name == "Track" && call.args.size() == 2 && call.args[0] == name) out.push_back(call.args[1]);
        return out;
    }
    std::vector<std::string> CrashEvents(const std::string& name) {
        std::vector<std::string> out;
        for (auto& call : qg::sdk::CrashPushService::Current().Calls())
            if (call.name == "LogEvent" && call.args[0] == name) out.push_back(call.args[1]);
        return out;
    }
};

// Tells a load apart from a show request, which reports the ad_type "Open" and nothing else.
const std::string kRequest = R"({"ad_type":"APP Open","PlacementId":"","NetworkFirmId":""})";

} // namespace

TEST_F(TopOnSplashTest, LoadsAtTheStartWithItsTimeOutAndReportsTheRequestBeforeTheLoad) {
    TopOnOpenManager* open = Start(AdScript({AdScript::Fill(0.5)}, {AdScript::ClosedEarly(1)}));
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->gameObject()->name(), "TopOnOpenManager");
    EXPECT_TRUE(open->isOpenInitialized);
    EXPECT_FALSE(open->isShowRequestPending);
    std::vector<std::string> splashCalls;
    for (auto& call : sdk().Calls())
        if (call.name.find("Splash") != std::string::npos) splashCalls.push_back(call.Text());
    // 5000 is the load's time limit in milliseconds; a later test lets it run out at 5 s.
    EXPECT_EQ(splashCalls, (std::vector<std::string>{"LoadSplash(" + placement() + ", {}, 5000, )"}));
    EXPECT_EQ(Analytics("ad_request"), (std::vector<std::string>{kRequest}));
    EXPECT_TRUE(Analytics("ad_inventory").empty());

    host.loop().Advance(0.5);
    EXPECT_EQ(Analytics("ad_inventory"), (std::vector<std::string>{R"({"ad_type":"APP Open","PlacementId":")" +
                                                                   placement() + R"(","NetworkFirmId":0})"}));
    open->InitOpen();  // set up once only
    EXPECT_EQ(Count("LoadSplash"), 1u);
}

TEST_F(TopOnSplashTest, AReadyAdIsShownAndItsCloseGivesOneSussASecondLaterAndLoadsAtOnce) {
    TopOnOpenManager* open =
        Start(AdScript({AdScript::Fill(0.5)}, {AdScript::ClosedEarly(3).WithClickAt(1)}));
    ASSERT_NE(open, nullptr);
    host.loop().Advance(0.6);

    AskForOpenAd();
    EXPECT_EQ(Count("ShowSplash"), 1u);
    EXPECT_TRUE(open->isShowRequestPending);
    EXPECT_FALSE(GameDataManager::IsShowOpenAd());  // no app-open request while it plays
    host.loop().Advance(0.1);  // on screen: the impression report
    std::vector<std::string> imp = Analytics("ad_imp");
    ASSERT_EQ(imp.size(), 1u);
    EXPECT_NE(imp[0].find(R"("ad_type":"APP Open")"), std::string::npos) << imp[0];
    EXPECT_NE(imp[0].find(R"("scene":"appOpen")"), std::string::npos) << imp[0];
    std::vector<std::string> crash = CrashEvents("ad_impression");
    ASSERT_EQ(crash.size(), 1u);
    // The splash reports the SDK's own ad unit name, here "sim-" plus the placement, where an
    // interstitial's report names the placement itself.
    EXPECT_NE(crash[0].find(R"("ad_unit_name":"sim-)" + placement() + "\""), std::string::npos) << crash[0];
    host.loop().Advance(1);
    EXPECT_EQ(Analytics("ad_click"), (std::vector<std::string>{R"({"ad_type":"APP Open","PlacementId":")" +
                                                               placement() + R"(","NetworkFirmId":0})"}));

    // Counted from the request, this is 3.1 s, just past the close at 3 s. The checks on `heard`
    // below fall at 3.9 s and 4.2 s, on either side of the reply due at 4 s.
    host.loop().Advance(2);  // closed: reloaded at once, answered one second later
    EXPECT_FALSE(open->isShowRequestPending);
    EXPECT_EQ(Count("LoadSplash"), 2u);
    EXPECT_TRUE(heard.empty());
    host.loop().Advance(0.8);
    EXPECT_TRUE(heard.empty());
    host.loop().Advance(0.3);
    EXPECT_EQ(heard, (std::vector<std::string>{"reply Suss", "toast Ad Show Succeed"}));
    EXPECT_TRUE(GameDataManager::IsShowOpenAd());
    host.loop().Advance(3);
    EXPECT_EQ(heard.size(), 2u);
}

TEST_F(TopOnSplashTest, ARequestBeforeTheFirstLoadHasFinishedFailsAtOnceAndLoadsAgain) {
    TopOnOpenManager* open = Start(AdScript({AdScript::Fill(2)}, {AdScript::ClosedEarly(1)}));
    ASSERT_NE(open, nullptr);
    AskForOpenAd();
    // Answered inside the call, with no loop advance: unlike rewarded and plain interstitial
    // requests, this one gets no second look 2 s later.
    EXPECT_EQ(heard, (std::vector<std::string>{"reply Failed", "toast Ad Load Failed"}));
    EXPECT_FALSE(open->isShowRequestPending);
    EXPECT_TRUE(GameDataManager::IsShowOpenAd());  // a failure leaves it as it was
    EXPECT_EQ(Count("ShowSplash"), 0u);
    EXPECT_EQ(Count("LoadSplash"), 2u);
    // In order: the load at the start, the show request, and the load that the failure set off.
    EXPECT_EQ(Analytics("ad_request"), (std::vector<std::string>{kRequest, R"({"ad_type":"Open"})", kRequest}));
}

TEST_F(TopOnSplashTest, ALoadRunningPastFiveSecondsTimesOutAndIsNotRetried) {
    TopOnOpenManager* open = Start(AdScript({AdScript::Fill(8), AdScript::Fill(0.5)}, {AdScript::ClosedEarly(1)}));
    ASSERT_NE(open, nullptr);
    // The load went out at 0.1 s, so its limit falls at 5.1 s. Start returned at 0.12 s; this step
    // reaches 4.92 s and the next one 5.12 s.
    host.loop().Advance(4.8);
    EXPECT_TRUE(SplashNotices().empty());
    host.loop().Advance(0.2);
    ASSERT_EQ(SplashNotices().size(), 1u);
    EXPECT_NE(SplashNotices()[0].find("TimedOut"), std::string::npos) << SplashNotices()[0];
    // The scripted answer would come at 8.1 s, well within these 10 s.
    host.loop().Advance(10);  // the late answer is dropped and nothing loads again on its own
    EXPECT_EQ(Count("LoadSplash"), 1u);
    EXPECT_TRUE(Analytics("ad_inventory").empty());

    AskForOpenAd();  // the next request fails and starts a new load
    EXPECT_EQ(heard.front(), "reply Failed");
    // This load takes the second script entry, Fill(0.5), so the 0.6 s below are enough for it to
    // be ready.
    EXPECT_EQ(Count("LoadSplash"), 2u);
    host.loop().Advance(0.6);
    EXPECT_EQ(Analytics("ad_inventory").size(), 1u);
    AskForOpenAd();
    EXPECT_EQ(Count("ShowSplash"), 1u);
}

TEST_F(TopOnSplashTest, AShowFailureFailsThePendingRequestOnceAndOtherwiseOnlyReloads) {
    TopOnOpenManager* open =
        Start(AdScript({AdScript::Fill(0.5)}, {AdScript::DisplayFailed(0.2, AdErrorCode::kDisplayFailed, "broken")}));
    ASSERT_NE(open, nullptr);
    host.loop().Advance(0.6);
    AskForOpenAd();
    EXPECT_TRUE(heard.empty());
    host.loop().Advance(0.3);
    EXPECT_EQ(heard, (std::vector<std::string>{"reply Failed", "toast Ad Load Failed"}));
    EXPECT_FALSE(open->isShowRequestPending);
    // Differs from a request that finds no ad: the show had already turned the flag off, and the
    // failure does not turn it back on.
    EXPECT_FALSE(GameDataManager::IsShowOpenAd());  // kept off until a later success
    EXPECT_EQ(Count("LoadSplash"), 2u);

    // A display failure with no request pending, which is the state after the reply above: it
    // still starts a load, the third, but is not passed on to the requester.
    sdk().InjectNotice(AdNotice::DisplayFailed, AdKind::AppOpen, placement(),
                       qg::sdk::AdSimulator::Details::Error(AdErrorCode::kDisplayFailed, "late"));
    host.loop().Advance(0.1);
    EXPECT_EQ(heard.size(), 2u);  // nobody waits: no reply
    EXPECT_EQ(Count("LoadSplash"), 3u);
}

TEST_F(TopOnSplashTest, FromTheRewardedThenInterstitialLevelOnTheSplashIsNeverAskedFor) {
    // The saved level is 1 too, so reaching `add` is enough to leave the splash out.
    GameConst::gameConfig()->ads_config.add = 1;
    ASSERT_NE(Start(AdScript({AdScript::Fill(0.5)}, {AdScript::ClosedEarly(1)})), nullptr);
    host.loop().Advance(0.6);
    AskForOpenAd();
    host.loop().Advance(3);
    // The ad was filled 0.5 s after its load, so 0 here means the request is turned away before
    // the SDK is even asked, not that no ad was ready.
    EXPECT_EQ(Count("HasSplashReady"), 0u);
    EXPECT_EQ(Count("ShowSplash"), 0u);
}

TEST_F(TopOnSplashTest, NoManagerBeforeTheNetworkHasStarted) {
    // The splash manager is created by a successful start, so Start finds none here and the empty
    // script is never used.
    sdk().SetInitOutcome(false, 0.1, "bad key");
    EXPECT_EQ(Start(AdScript()), nullptr);
    EXPECT_EQ(Count("LoadSplash"), 0u);
}
