/*
 * Drives MaxAdsManager and MaxAdsIntManager against a simulated ad network on a clock that moves
 * when a test advances it. Tests typically script the ad units and start the network through
 * Start(), then let the scripts answer or inject notices themselves. Outcomes are read from the
 * replies and steps recorded by the fixture's links, from the call logs of the simulated SDKs, and
 * from the managers' own counter and flag. Several checks sit just before and just after a delay,
 * so the amounts passed to Advance() have to be kept in step with the delays in the managers.
 */
#include "ads/AdTestSupport.h"
#include "ads/AppsFlyerManager.h"
#include "ads/BIManager.h"
#include "ads/MaxAdsIntManager.h"
#include "ads/MaxAdsManager.h"
#include "app/GameConst.h"
#include "app/GameDataConst.h"
#include "app/GameDataManager.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/sdk/AdNetworkOne.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/sdk/AttributionSdk.h"
#include "platform/sdk/CrashPushService.h"
#include "platform/storage/Json.h"
#include "platform/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <variant>
#include <vector>

using qg::sdk::AdErrorCode;
using qg::sdk::AdKind;
using qg::sdk::AdNetworkOne;
using qg::sdk::AdNotice;
using qg::sdk::AdScript;
using qg::sdk::AdSimulator;

namespace {

// The links wired in SetUp() capture this fixture and write into its vectors, so a test can clear
// a vector midway and count from there.
struct MaxAdsManagerTest : ::testing::Test {
    qg::HeadlessHost host;
    std::vector<std::string> replies;  // "Suss(true)", "Failed"
    std::vector<std::string> steps;    // the sequence's steps and the other managers' creation
    // Read through a link at the moment of each query, so changing it in the middle of a test
    // switches the route of the next notice.
    bool sequenceRunning = false;

    void SetUp() override {
        // Starts as true so that a test can see a shown interstitial turn it false and a failed
        // show leave it alone.
        GameDataManager::IsShowOpenAd() = true;
        // Attribution events reach the SDK through the attribution manager, as at start-up.
        qg::GameObject::Create("AppFlyerManagerObject")->AddComponent<AppsFlyerManager>()->InitSDK("k", "");
        WireReportLinks();
        auto& links = MaxAdsManager::Links();
        links.ShowAdSuss.Wire([this](bool toast) { replies.push_back(toast ? "Suss(true)" : "Suss(false)"); });
        links.ShowAdFailed.Wire([this] { replies.push_back("Failed"); });
        links.IsSequenceRunning.Wire([this] { return sequenceRunning; });
        links.SequenceInterstitialCompleted.Wire([this] { steps.push_back("InterstitialCompleted"); });
        links.SequenceInterstitialFailed.Wire([this] { steps.push_back("InterstitialFailed"); });
        // The three creation links record a name and build no manager. The ad network's call log
        // therefore holds just start-up calls and interstitial loads, which the exact call counts
        // below rely on.
        links.CreateRewardsManager.Wire([this](MaxAdsManager&) { steps.push_back("rewards"); });
        links.CreateOpenManager.Wire([this](MaxAdsManager&) { steps.push_back("open"); });
        links.CreateSequenceManager.Wire([this](MaxAdsManager&) { steps.push_back("sequence"); });
    }

    AdNetworkOne& sdk() { return AdNetworkOne::Current(); }
    const std::string& plain() { return GameDataConst::AdsMaxIntKey(); }
    const std::string& afterReward() { return GameDataConst::AdsMaxIntAfterRewardKey(); }

    // Started, with both interstitial units scripted by `script`; the interstitial manager.
    MaxAdsIntManager* Start(AdScript script) {
        // Order matters: the settings are loaded before the unit keys are read, and the scripts
        // are in place before MaxInit(), whose first loads already use them.
        MaxAdsManager::LoadAdUnitSettings();
        sdk().SetScript(AdKind::Interstitial, plain(), script);
        sdk().SetScript(AdKind::Interstitial, afterReward(), script);
        MaxAdsManager::Instance()->MaxInit();
        // The start is answered and the first loads go out at 0.1 s, so on return those loads are
        // 0.1 s old. Timings in the tests start from here.
        host.loop().Advance(0.2);
        return MaxAdsManager::Instance()->intManager.Get();
    }

    // The analytics events of that name so far, each as its properties' JSON text.
    std::vector<std::string> Analytics(const std::string& name) {
        // The size check keeps the read of the second argument in range and skips calls logged in
        // another shape.
        std::vector<std::string> out;
        for (auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
            if (call.name == "Track" && call.args.size() == 2 && call.args[0] == name) out.push_back(call.args[1]);
        return out;
    }
    // Every attribution event so far, as "name {json}".
    std::vector<std::string> Attribution() {
        std::vector<std::string> out;
        for (auto& call : qg::sdk::AttributionSdk::Current().Calls())
            if (call.name == "SendEvent") out.push_back(call.args[0] + " " + call.args[1]);
        return out;
    }
    // Counterpart of Analytics() for the crash service, used to compare what the two outlets
    // received for one impression.
    std::vector<std::string> CrashEvents(const std::string& name) {
        std::vector<std::string> out;
        for (auto& call : qg::sdk::CrashPushService::Current().Calls())
            if (call.name == "LogEvent" && call.args[0] == name) out.push_back(call.args[1]);
        return out;
    }
    // Counts requests sent to the network, whether or not they were answered. The managers ask
    // again on their own, so tests compare with a count taken beforehand.
    std::size_t Loads(const std::string& unit) {
        std::size_t n = 0;
        for (auto& call : sdk().Calls())
            if (call.name == "LoadInterstitial" && call.args[0] == unit) ++n;
        return n;
    }
    // Loads stay unanswered, which leaves injected notices as the sole source of load results. The
    // second list still applies when a test injects a Loaded notice: the ad shown then closes
    // after 1 s.
    static AdScript NeverLoads() { return AdScript({AdScript::NeverAnswer()}, {AdScript::ClosedEarly(1)}); }
};

} // namespace

TEST_F(MaxAdsManagerTest, StartsTheSdkAndCreatesTheManagersOnceWhateverTheRepeats) {
    MaxAdsManager* network = MaxAdsManager::Instance();
    EXPECT_EQ(network->gameObject()->name(), "MaxAdsManager");
    network->MaxInit();
    // The exact list also proves that creating the instance and starting it requested no ad before
    // the network had answered.
    EXPECT_EQ(sdk().CallTexts(), (std::vector<std::string>{"SetSdkKey(" + GameDataConst::AdsMaxKey() + ")",
                                                          "InitializeSdk()", "SetVerboseLogging(false)"}));
    EXPECT_FALSE(GameDataConst::AdsMaxKey().empty());
    EXPECT_FALSE(network->intManager);  // nothing before the SDK's notice
    host.loop().Advance(0.2);
    MaxAdsIntManager* inter = network->intManager.Get();
    ASSERT_NE(inter, nullptr);
    EXPECT_EQ(inter->gameObject()->name(), "MaxAdsIntManagerObject");
    // The order is part of the check: rewards, then open, then sequence.
    EXPECT_EQ(steps, (std::vector<std::string>{"rewards", "open", "sequence"}));
    EXPECT_EQ(Loads(plain()), 1u);
    EXPECT_EQ(Loads(afterReward()), 1u);

    // A second configuration starts the SDK again; its notice finds everything in place.
    network->MaxInit();
    // Long enough for the second start to be answered, so a duplicate manager or a repeated load
    // would show up in the counts below.
    host.loop().Advance(0.2);
    EXPECT_EQ(sdk().Calls().size(), 8u);  // 3 + 2 loads + 3 again
    EXPECT_EQ(network->intManager.Get(), inter);
    EXPECT_EQ(steps.size(), 3u);
    EXPECT_EQ(Loads(plain()), 1u);
}

TEST_F(MaxAdsManagerTest, AFailedStartLeavesTheNetworkWithoutManagers) {
    sdk().SetInitOutcome(false);
    MaxAdsManager::Instance()->MaxInit();
    // Ten times the 0.1 s a successful start takes, so the missing managers are not just late.
    host.loop().Advance(1);
    EXPECT_FALSE(MaxAdsManager::Instance()->intManager);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(Loads(plain()), 0u);
}

TEST_F(MaxAdsManagerTest, LoadIsReportedHalfASecondLaterAndALoadedAdResetsTheFailures) {
    MaxAdsIntManager* inter = Start(AdScript({AdScript::Fill(1)}, {AdScript::ClosedEarly(1)}));
    ASSERT_NE(inter, nullptr);  // loads went out at 0.1 s
    // The clock reaches 0.55 s. The loads left at 0.1 s and their report is due at 0.6 s, so there
    // is none yet; the next step to 0.65 s passes it.
    host.loop().Advance(0.35);
    EXPECT_TRUE(Analytics("ad_request").empty());
    host.loop().Advance(0.1);
    // Two units were loaded but one event is expected, and it names the plain unit.
    EXPECT_EQ(Analytics("ad_request"),
              (std::vector<std::string>{R"({"ad_type":"Interstitial","PlacementId":")" + plain() + R"("})"}));

    // Planted by hand so that the reset is visible. The fills arrive at about 1.1 s, within the
    // next step from 0.65 s to 1.65 s.
    inter->interLoadFailedCount = 2;
    host.loop().Advance(1);  // both units fill: one inventory event each, both naming the plain unit
    std::string inventory = R"({"ad_type":"Interstitial","PlacementId":")" + plain() + R"(","NetworkFirmId":"Simulated"})";
    EXPECT_EQ(Analytics("ad_inventory"), (std::vector<std::string>{inventory, inventory}));
    EXPECT_EQ(inter->interLoadFailedCount, 0);
}

TEST_F(MaxAdsManagerTest, ThreeReloadsAfterConsecutiveLoadFailuresThenSilenceUntilTheNextOne) {
    MaxAdsIntManager* inter = Start(NeverLoads());
    ASSERT_NE(inter, nullptr);
    // Lets the half-second report of the first loads pass before failures are injected.
    host.loop().Advance(1);
    const std::size_t loadsBefore = Loads(plain());
    std::string error = R"({"ad_type":"Interstitial","error_type":"load","PlacementId":")" + plain() +
                        R"(","NetworkFirmId":"","err_msg":"No fill"})";
    // Injects one failed load for the plain unit and advances 0.05 s so that it is handled before
    // the checks. Those 0.05 s count towards the two-second delay measured in the loop.
    auto fail = [&] {
        sdk().InjectNotice(AdNotice::LoadFailed, AdKind::Interstitial, plain(),
                           AdSimulator::Details::Error(AdErrorCode::kNoFill, "No fill"));
        host.loop().Advance(0.05);
    };
    // Each of the first three failures raises the count, reports an error at once, reloads both
    // units, and reports "ad_nrespond" two seconds later.
    for (int i = 1; i <= 3; ++i) {
        fail();
        EXPECT_EQ(inter->interLoadFailedCount, i);
        EXPECT_EQ(Analytics("ad_error").size(), std::size_t(i));
        EXPECT_EQ(Loads(plain()), loadsBefore + i);
        EXPECT_EQ(Loads(afterReward()), 1u + i);  // every reload asks for both units
        // With the 0.05 s spent in fail() this makes 1.95 s, so the current round's event is still
        // missing. Another 0.1 s brings it to 2.05 s and the event is there.
        host.loop().Advance(1.9);
        EXPECT_EQ(Analytics("ad_nrespond").size(), std::size_t(i - 1)) << i;
        host.loop().Advance(0.1);
        EXPECT_EQ(Analytics("ad_nrespond").size(), std::size_t(i)) << i;
    }
    EXPECT_EQ(Analytics("ad_error").back(), error);
    EXPECT_EQ(Analytics("ad_nrespond").back(),
              R"({"ad_type":"Interstitial","PlacementId":")" + plain() + R"("})");

    fail();  // the fourth: only the count is reset
    // Longer than the two-second delay, so an "ad_nrespond" wrongly scheduled by the fourth
    // failure would have appeared by now.
    host.loop().Advance(3);
    EXPECT_EQ(inter->interLoadFailedCount, 0);
    EXPECT_EQ(Analytics("ad_error").size(), 3u);
    EXPECT_EQ(Analytics("ad_nrespond").size(), 3u);
    EXPECT_EQ(Loads(plain()), loadsBefore + 3);

    // After the reset the cycle restarts at 1, with an error report and a reload as for a first
    // failure.
    fail();  // a new count
    EXPECT_EQ(inter->interLoadFailedCount, 1);
    EXPECT_EQ(Analytics("ad_error").size(), 4u);
    EXPECT_EQ(Loads(plain()), loadsBefore + 4);
}

TEST_F(MaxAdsManagerTest, AShowWithoutAnAdLoadsAndLooksAgainTwoSecondsLaterGivingOneOutcome) {
    MaxAdsIntManager* inter = Start(NeverLoads());
    ASSERT_NE(inter, nullptr);
    struct Case {
        const char* name;
        double fillAfter;  // < 0: the ad never comes
    } cases[] = {{"no ad", -1}, {"ad within 2 s", 1.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        replies.clear();
        // Restored for each case because showing an ad turns it false, and the case without an ad
        // expects it untouched.
        GameDataManager::IsShowOpenAd() = true;
        // Taken afresh in each round, since loads from the earlier case stay in the log.
        const std::size_t plainLoads = Loads(plain()), afterLoads = Loads(afterReward());

        inter->ShowInterstitial();
        EXPECT_EQ(Loads(plain()), plainLoads + 1);
        EXPECT_EQ(Loads(afterReward()), afterLoads + 1);
        // The ad becomes available 1 s after the request, yet it is not shown on arrival: the
        // manager looks again at the two-second mark.
        if (c.fillAfter >= 0) sdk().InjectNotice(AdNotice::Loaded, AdKind::Interstitial, plain(), {}, c.fillAfter);
        // At 1.95 s neither case may have an outcome. The following 0.1 s crosses the two-second
        // mark, where the cases part.
        host.loop().Advance(1.95);
        EXPECT_TRUE(replies.empty());
        EXPECT_FALSE(sdk().IsShowing());
        host.loop().Advance(0.1);
        if (c.fillAfter < 0) {
            EXPECT_EQ(replies, (std::vector<std::string>{"Failed"}));
            EXPECT_FALSE(inter->isPlay);
            EXPECT_TRUE(GameDataManager::IsShowOpenAd());
        } else {
            // A started ad is not an outcome yet; the reply waits for its close.
            EXPECT_TRUE(replies.empty());
            EXPECT_TRUE(sdk().IsShowing());
            EXPECT_TRUE(inter->isPlay);
            EXPECT_FALSE(GameDataManager::IsShowOpenAd());
            host.loop().Advance(1.5);  // closed after 1 s: the only reply
            EXPECT_EQ(replies, (std::vector<std::string>{"Suss(true)"}));
        }
    }
}

TEST_F(MaxAdsManagerTest, AClosedPlainInterstitialRewardsRepliesAndReloadsBothUnits) {
    MaxAdsIntManager* inter = Start(AdScript({AdScript::Fill(0.2)}, {AdScript::ClosedEarly(1).WithClickAt(0.5)}));
    ASSERT_NE(inter, nullptr);
    // The loads sent at 0.1 s fill at 0.3 s and the clock now stands at 0.7 s, so the show below
    // finds an ad and needs no second look.
    host.loop().Advance(0.5);
    const std::size_t plainLoads = Loads(plain()), afterLoads = Loads(afterReward());

    inter->ShowInterstitial();
    EXPECT_TRUE(inter->isPlay);
    EXPECT_FALSE(GameDataManager::IsShowOpenAd());
    // Stops between the click at 0.5 s and the close at 1 s: the click is reported while no reply
    // has been given. The next 0.5 s takes the clock past the close.
    host.loop().Advance(0.7);
    EXPECT_EQ(Analytics("ad_click"), (std::vector<std::string>{R"({"ad_type":"Interstitial","PlacementId":")" +
                                                               plain() +
                                                               R"(","NetworkFirmId":"Simulated","ad_source":""})"}));
    EXPECT_TRUE(replies.empty());
    host.loop().Advance(0.5);
    EXPECT_EQ(Analytics("ad_reward"), (std::vector<std::string>{R"({"ad_type":"Interstitial"})"}));
    EXPECT_EQ(replies, (std::vector<std::string>{"Suss(true)"}));
    // Closing the plain ad asks for the after-reward unit too, so both counts rise by one.
    EXPECT_EQ(Loads(plain()), plainLoads + 1);
    EXPECT_EQ(Loads(afterReward()), afterLoads + 1);
    // The impression paid the simulated revenue: one "ad_imp" to each outlet.
    EXPECT_EQ(Analytics("ad_imp").size(), 1u);
    EXPECT_EQ(CrashEvents("ad_imp").size(), 1u);
}

TEST_F(MaxAdsManagerTest, ADisplayFailureOutsideASequenceReportsReloadsAndFails) {
    // Both units fill normally, and the failure comes 0.1 s into the display. This exercises the
    // display error and not the path for a missing ad.
    MaxAdsIntManager* inter =
        Start(AdScript({AdScript::Fill(0.2)}, {AdScript::DisplayFailed(0.1, AdErrorCode::kDisplayFailed, "broken")}));
    ASSERT_NE(inter, nullptr);
    host.loop().Advance(0.5);
    const std::size_t plainLoads = Loads(plain());
    inter->ShowInterstitial();
    host.loop().Advance(0.2);
    EXPECT_EQ(Analytics("ad_error"), (std::vector<std::string>{R"({"ad_type":"Interstitial","error_type":"display",)"
                                                               R"("PlacementId":")" +
                                                               plain() +
                                                               R"(","NetworkFirmId":"Simulated","err_msg":"broken"})"}));
    EXPECT_EQ(replies, (std::vector<std::string>{"Failed"}));
    EXPECT_EQ(Loads(plain()), plainLoads + 1);
}

TEST_F(MaxAdsManagerTest, NoticesDuringASequenceGoToItsStepsOnly) {
    MaxAdsIntManager* inter = Start(NeverLoads());
    ASSERT_NE(inter, nullptr);
    host.loop().Advance(1);
    // Drops the three creation entries recorded during the start, so the size checks below count
    // sequence steps alone.
    steps.clear();
    const std::size_t loadsBefore = Loads(plain());
    struct Case {
        AdNotice notice;
        const char* step;
    } cases[] = {{AdNotice::Hidden, "InterstitialCompleted"}, {AdNotice::DisplayFailed, "InterstitialFailed"}};
    sequenceRunning = true;
    for (const auto& c : cases) {
        // The same error details go with both notices. While the sequence runs, they lead to a
        // step and to no reply, reload, error report or reward event.
        sdk().InjectNotice(c.notice, AdKind::Interstitial, afterReward(), AdSimulator::Details::Error(1, "x"));
        host.loop().Advance(0.05);
        EXPECT_EQ(steps.back(), c.step);
    }
    EXPECT_EQ(steps.size(), 2u);
    EXPECT_TRUE(replies.empty());
    EXPECT_EQ(Loads(plain()), loadsBefore);
    EXPECT_EQ(inter->interLoadFailedCount, 0);
    EXPECT_TRUE(Analytics("ad_error").empty());
    EXPECT_TRUE(Analytics("ad_reward").empty());

    // A failed load is not the outcome of the ad on screen: its plain handling, no step.
    sdk().InjectNotice(AdNotice::LoadFailed, AdKind::Interstitial, afterReward(), AdSimulator::Details::Error(1, "x"));
    host.loop().Advance(0.05);
    EXPECT_EQ(steps.size(), 2u);
    EXPECT_TRUE(replies.empty());
    // A failed load is counted and reloaded even while a sequence runs, because the route depends
    // on the kind of notice as well as on the flag.
    EXPECT_EQ(inter->interLoadFailedCount, 1);
    EXPECT_EQ(Analytics("ad_error").size(), 1u);
    EXPECT_EQ(Loads(plain()), loadsBefore + 1);

    // Once the sequence has ended, the same close takes the plain path.
    sequenceRunning = false;
    // Sent for the after-reward unit, yet answered like a plain close, so the running flag and not
    // the unit decides the route.
    sdk().InjectNotice(AdNotice::Hidden, AdKind::Interstitial, afterReward());
    host.loop().Advance(0.05);
    EXPECT_EQ(replies, (std::vector<std::string>{"Suss(true)"}));
    EXPECT_EQ(steps.size(), 2u);
}

TEST_F(MaxAdsManagerTest, RevenueIsBatchedAtATenthAndEveryImpressionIsReported) {
    MaxAdsIntManager* inter = Start(NeverLoads());
    ASSERT_NE(inter, nullptr);
    auto& store = qg::SettingsStore::Main();
    // A control value that is really saved. Finding it in the file later shows that the file was
    // read, so the absence of the other keys means something.
    store.SetString("saved_before", "1");
    store.Save();
    auto pay = [&](double usd) {
        sdk().InjectNotice(AdNotice::RevenuePaid, AdKind::Interstitial, plain(), AdSimulator::Details::Revenue(usd));
        host.loop().Advance(0.05);
    };
    // 0.06 stays below the tenth: the payment is reported by itself and the sum is kept for the
    // next one.
    pay(0.06);
    EXPECT_EQ(Attribution(), (std::vector<std::string>{R"(af_ad_earn {"currency":"USD","af_revenue":"0.06"})"}));
    EXPECT_FLOAT_EQ(store.GetFloat("ad_income"), 0.06f);
    // 0.06 + 0.05 = 0.11 passes the tenth. The batch of 0.11 goes out first, then half of it
    // (0.055) under the second name, then this payment's own 0.05. The first and last share an
    // event name, so their order is what tells them apart.
    pay(0.05);
    EXPECT_EQ(Attribution(), (std::vector<std::string>{R"(af_ad_earn {"currency":"USD","af_revenue":"0.06"})",
                                                       R"(af_ad_earn {"currency":"USD","af_revenue":"0.11"})",
                                                       R"(af_ad_new_earn {"currency":"USD","af_revenue":"0.055"})",
                                                       R"(af_ad_earn {"currency":"USD","af_revenue":"0.05"})"}));
    // The fallback of -1 separates a sum stored as zero from a missing key, which would also read
    // as zero with a zero default.
    EXPECT_EQ(store.GetFloat("ad_income", -1), 0.0f);
    EXPECT_FLOAT_EQ(store.GetFloat("ad_revenue_income"), 0.11f);

    // Both keys are written without a save: the file on disk has neither.
    qg::SettingsStore reread(host.dataDir() / "settings.json");
    // A second store opened on the same file sees just what was saved, unlike the running store,
    // which already returns both sums.
    EXPECT_TRUE(reread.HasKey("saved_before"));
    EXPECT_FALSE(reread.HasKey("ad_income"));
    EXPECT_FALSE(reread.HasKey("ad_revenue_income"));

    // The types of "ad_imp": ecpm a 32-bit float (the crash service widens it), revenue a
    // 64-bit one, the network a text.
    pay(0.0123456789);
    // 0.0123456789 × 1000 = 12.3456789, rounded to 12.345679 as a 32-bit float. The texts are
    // compared whole, so key order counts, and it differs between the two outlets.
    EXPECT_EQ(Analytics("ad_imp").back(), R"({"ad_type":"int","ecpm":12.345679,"revenue":0.0123456789,"PlacementId":")" +
                                              plain() + R"(","Currency":"USD","NetworkFirmId":"Simulated"})");
    EXPECT_EQ(CrashEvents("ad_imp").back(),
              R"({"ad_type":"int","ecpm":12.34567928314209,"revenue":0.0123456789,"NetworkFirmId":"Simulated","PlacementId":")" +
                  plain() + R"(","Currency":"USD"})");
}

// Ecpm is revenue × 1000 unless revenue is -1 or less, which gives zero: -0.5 still yields -500
// and 0.002 yields 2. The revenue itself is passed on unchanged in all four cases.
TEST_F(MaxAdsManagerTest, EcpmIsZeroFromMinusOneDown) {
    MaxAdsIntManager* inter = Start(NeverLoads());
    ASSERT_NE(inter, nullptr);
    struct Case {
        double revenue;
        const char* ecpm;
    } cases[] = {{-1.0, "0.0"}, {-2.5, "0.0"}, {-0.5, "-500.0"}, {0.002, "2.0"}};
    for (const auto& c : cases) {
        AdNetworkOne::AdInfo info;
        info.networkName = "Simulated";
        info.revenue = c.revenue;
        MaxAdsManager::TrackAdRevenue("reward", "unit-r", info);
        auto props = qg::Json::parse(Analytics("ad_imp").back());
        EXPECT_EQ(props.at("ad_type"), "reward");
        // Comparing the dumped text also checks the type: a whole number stored as an integer
        // would print without the ".0".
        EXPECT_EQ(props.at("ecpm").dump(), c.ecpm) << c.revenue;
        EXPECT_EQ(props.at("revenue").get<double>(), c.revenue);
    }
}

TEST_F(MaxAdsManagerTest, AnImpressionWithoutARevenueFigureLeavesTheSumsAlone) {
    MaxAdsIntManager* inter = Start(NeverLoads());
    ASSERT_NE(inter, nullptr);
    qg::SettingsStore::Main().SetFloat("ad_income", 0.05f);
    AdNetworkOne::AdInfo info;
    info.networkName = "Simulated";
    // Adding NaN to a sum makes it NaN for good, so such a figure must be kept out of the stored
    // total and the attribution events.
    info.revenue = std::numeric_limits<double>::quiet_NaN();
    MaxAdsManager::TrackAdRevenue("int", "unit-i", info);
    EXPECT_FLOAT_EQ(qg::SettingsStore::Main().GetFloat("ad_income"), 0.05f);
    EXPECT_TRUE(Attribution().empty());
    EXPECT_EQ(Analytics("ad_imp").size(), 1u);  // the impression itself is still counted
}

TEST_F(MaxAdsManagerTest, AppFrameEventsReachAnalyticsWithTheirValueTypes) {
    BIManager::Instance().Init();
    GameConst::Links().SendBI("fra_show", qg::Json{{"fra_name", "nointernet"}, {"n", 3}, {"f", 0.5}, {"b", true}});
    // 3 fits a 32-bit integer and stays one. 5000000000 is above the limit of 2147483647 and
    // becomes a double, which holds it exactly.
    auto props = BIManager::PropertiesFromJson(qg::Json{{"n", 3}, {"big", 5000000000LL}, {"f", 0.5}, {"b", false}});
    EXPECT_EQ(Analytics("fra_show"), (std::vector<std::string>{R"({"fra_name":"nointernet","n":3,"f":0.5,"b":true})"}));
    // Stops the test on a wrong size, because the lines below index up to 3. Entries keep the
    // order in which they were written.
    ASSERT_EQ(props.size(), 4u);
    // std::get throws when the variant holds another type, so each of these lines checks the type
    // along with the value.
    EXPECT_EQ(std::get<std::int32_t>(props[0].second), 3);
    EXPECT_EQ(std::get<double>(props[1].second), 5000000000.0);
    EXPECT_EQ(std::get<double>(props[2].second), 0.5);
    EXPECT_EQ(std::get<bool>(props[3].second), false);
}

// A destroyed manager leaves no listener behind on the SDK's notices.
TEST_F(MaxAdsManagerTest, ADestroyedManagerStopsListening) {
    MaxAdsIntManager* inter = Start(AdScript({AdScript::Fill(0.1)}, {AdScript::ClosedEarly(1)}));
    ASSERT_NE(inter, nullptr);
    // Refers to the network's own notices and not to the manager, so it can still be read after
    // the manager is gone.
    auto& notices = sdk().interstitial;
    EXPECT_EQ(notices.onLoaded.ListenerCount(), 1u);
    EXPECT_EQ(sdk().onInitialized.ListenerCount(), 1u);
    qg::GameObject::Destroy(inter->gameObject());
    qg::GameObject::Destroy(MaxAdsManager::Instance()->gameObject());
    // One frame runs before counting, which leaves room for teardown that is not finished when
    // Destroy() returns.
    host.loop().RunFrames(1);
    // Covers the seven interstitial notices and the start-up notice. A listener left on one of
    // them could be called for a destroyed manager.
    for (std::size_t count : {notices.onLoaded.ListenerCount(), notices.onLoadFailed.ListenerCount(),
                              notices.onDisplayed.ListenerCount(), notices.onClicked.ListenerCount(),
                              notices.onHidden.ListenerCount(), notices.onDisplayFailed.ListenerCount(),
                              notices.onRevenuePaid.ListenerCount(), sdk().onInitialized.ListenerCount()})
        EXPECT_EQ(count, 0u);
}
