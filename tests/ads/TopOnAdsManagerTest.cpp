/*
 * Drives TopOnAdsManager on a headless host and checks when it starts the ad SDK and what a paid
 * impression sends to the analytics, attribution and crash services. The fixture wires the three
 * manager-creation links to hooks that append to `created`, so a test sees when and in which order
 * creation is asked for. The simulated SDKs record their calls, and the helpers filter those
 * records. The SDK's answer to a start arrives once a test advances the host loop.
 */
#include "ads/AdTestSupport.h"
#include "ads/AppsFlyerManager.h"
#include "ads/TopOnAdsManager.h"
#include "app/GameConst.h"
#include "app/GameDataConst.h"
#include "app/PlayerDataManager.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/sdk/AdNetworkTwo.h"
#include "platform/sdk/AnalyticsSdk.h"
#include "platform/sdk/AttributionSdk.h"
#include "platform/sdk/CrashPushService.h"
#include "platform/storage/SettingsStore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qg::sdk::AdNetworkTwo;

namespace {

struct TopOnAdsManagerTest : ::testing::Test {
    qg::HeadlessHost host;
    std::vector<std::string> created;

    void SetUp() override {
        qg::GameObject::Create("AppFlyerManagerObject")->AddComponent<AppsFlyerManager>()->InitSDK("k", "");
        WireReportLinks();
        auto& links = TopOnAdsManager::Links();
        links.CreateRewardManager.Wire([this](TopOnAdsManager&) { created.push_back("reward"); });
        links.CreateIntManager.Wire([this](TopOnAdsManager&) { created.push_back("int"); });
        links.CreateOpenManager.Wire([this](TopOnAdsManager&) { created.push_back("open"); });
    }

    AdNetworkTwo& sdk() { return AdNetworkTwo::Current(); }
    // Counts attempts, not successes: the comparison adds 0 or 1 for each recorded call, so a
    // failed start followed by a good one gives 2.
    std::size_t Starts() {
        std::size_t n = 0;
        for (auto& call : sdk().Calls()) n += call.name == "Initialize";
        return n;
    }
    std::vector<std::string> Analytics(const std::string& name) {
        std::vector<std::string> out;
        for (auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
            if (call.name == "Track" && call.args[0] == name) out.push_back(call.args[1]);
        return out;
    }
    std::vector<std::string> Attribution() {
        std::vector<std::string> out;
        for (auto& call : qg::sdk::AttributionSdk::Current().Calls())
            if (call.name == "SendEvent") out.push_back(call.args[0] + " " + call.args[1]);
        return out;
    }
    std::vector<std::string> CrashEvents(const std::string& name) {
        std::vector<std::string> out;
        for (auto& call : qg::sdk::CrashPushService::Current().Calls())
            if (call.name == "LogEvent" && call.args[0] == name) out.push_back(call.args[1]);
        return out;
    }
    // The ad unit differs from the placement, which lets a test tell which of the two ends up in a
    // report.
    static AdNetworkTwo::Impression Impression(double revenue) {
        AdNetworkTwo::Impression imp;
        imp.placementId = "b0000000inter0";
        imp.networkFirmId = 46;
        imp.revenue = revenue;
        imp.currency = "USD";
        imp.adSourcePrice = 12.5;
        imp.adUnitId = "unit-7";
        imp.adFormat = "Interstitial";
        return imp;
    }
    static void Report(double revenue) {
        TopOnAdsManager::SendImpressionReport("Interstitial", "interstitial", "b0000000inter0", "b0000000inter0",
                                              Impression(revenue));
    }
};

} // namespace

TEST_F(TopOnAdsManagerTest, RepeatedStartsBeforeTheAnswerStartTheSdkOnce) {
    TopOnAdsManager* network = TopOnAdsManager::Instance();
    EXPECT_EQ(network->gameObject()->name(), "TopOnAdsManager");
    network->InitTopOn();
    network->InitTopOn();  // a second configuration before the SDK answered
    EXPECT_EQ(sdk().CallTexts(), (std::vector<std::string>{"Initialize(" + GameDataConst::AdsTpAppID() + ", " +
                                                          GameDataConst::AdsTpKey() + ")"}));
    // Two flags cover two stretches of time: isInitRequested turns further starts away until the
    // answer, isInitialized after it.
    EXPECT_TRUE(network->isInitRequested);
    EXPECT_TRUE(created.empty());
    host.loop().Advance(0.2);
    EXPECT_TRUE(network->isInitialized);
    EXPECT_FALSE(network->isInitRequested);
    EXPECT_EQ(created, (std::vector<std::string>{"reward", "int", "open"}));

    network->InitTopOn();  // started: nothing more
    host.loop().Advance(0.2);
    EXPECT_EQ(Starts(), 1u);
    EXPECT_EQ(created.size(), 3u);
}

// A failed answer clears isInitRequested and leaves isInitialized false, so the next InitTopOn
// gets through; if the request flag stayed set, a later configuration could not start the network.
TEST_F(TopOnAdsManagerTest, AFailedStartMayBeAskedAgainAndASecondSuccessCreatesNothing) {
    sdk().SetInitOutcome(false, 0.1, "bad key");
    TopOnAdsManager* network = TopOnAdsManager::Instance();
    network->InitTopOn();
    host.loop().Advance(0.2);
    EXPECT_FALSE(network->isInitRequested);
    EXPECT_FALSE(network->isInitialized);
    EXPECT_TRUE(created.empty());

    sdk().SetInitOutcome(true);
    network->InitTopOn();  // the next configuration
    EXPECT_EQ(Starts(), 2u);
    host.loop().Advance(0.2);
    EXPECT_EQ(created, (std::vector<std::string>{"reward", "int", "open"}));
    // Creation belongs to the first success; tied to every success notice, it would leave 6
    // entries in `created` here.
    sdk().InjectInitialized(true);  // the SDK says so once more
    host.loop().Advance(0.1);
    EXPECT_EQ(created.size(), 3u);
    EXPECT_TRUE(network->isInitialized);
}

// The sum runs 0.04, 0.08, 0.12; the third reaches a tenth and is stored as 0, with the 0.02 above
// the tenth dropped rather than carried over.
TEST_F(TopOnAdsManagerTest, EveryImpressionIsReportedAndTheSumGoesBackToZeroAtATenth) {
    auto& store = qg::SettingsStore::Main();
    // Comes before the first report because a save made after it could also write the unsaved
    // "ad_income" and upset the last check.
    const std::string uuid = PlayerDataManager::Instance().GetUUID();  // made (and saved) up front
    const float expected[] = {0.04f, 0.08f, 0.0f};
    for (float sum : expected) {
        Report(0.04);
        // The default of -1 keeps a missing key apart from a stored 0, which the third round
        // expects.
        EXPECT_FLOAT_EQ(store.GetFloat("ad_income", -1), sum);
    }
    std::string af = R"(af_imp_revenue {"af_currency":"USD","af_revenue":"0.04","customer_user_id":")" + uuid + R"("})";
    EXPECT_EQ(Attribution(), (std::vector<std::string>{af, af, af}));  // nothing more when the sum resets
    // Ecpm is the revenue times 1000, so 0.04 gives 40.0. The whole text is compared, which also
    // fixes the key order and keeps 46 an integer.
    std::string imp = R"({"ad_type":"Interstitial","Ecpm":40.0,"Revenue":0.04,"Currency":"USD",)"
                      R"("PlacementId":"b0000000inter0","NetworkFirmId":46,"scene":"interstitial"})";
    EXPECT_EQ(Analytics("ad_imp"), (std::vector<std::string>{imp, imp, imp}));
    std::string crash = R"({"ad_platform":")" + TopOnAdsManager::PlatformName() +
                        R"(","ad_source":12.5,"ad_unit_name":"b0000000inter0","ad_format":"Interstitial",)"
                        R"("value":0.04,"currency":"USD"})";
    EXPECT_EQ(CrashEvents("ad_impression"), (std::vector<std::string>{crash, crash, crash}));

    // "ad_income" is written without a save.
    qg::SettingsStore reread(host.dataDir() / "settings.json");
    // A second store on the same file sees just what was saved; finding the UUID proves the file
    // was read, so the absence of "ad_income" means something.
    EXPECT_TRUE(reread.HasKey("PlayerUUID"));
    EXPECT_FALSE(reread.HasKey("ad_income"));
}

TEST_F(TopOnAdsManagerTest, EcpmAndRevenueTexts) {
    struct Case {
        double revenue;
        // Compared as text: 0.00001 times 1000 must print as 0.01, without the extra digits a
        // float shows when widened to double.
        const char* ecpm;        // JSON of the 32-bit float
        const char* afRevenue;   // attribution text
    } cases[] = {{0.002, "2.0", "0.002"},
                 {-1.0, "-1000.0", "-1"},  // only below -1 is the ecpm 0
                 {-1.5, "0.0", "-1.5"},
                 {0.00001, "0.01", "0.00001"}};
    for (const auto& c : cases) {
        Report(c.revenue);
        auto props = qg::Json::parse(Analytics("ad_imp").back());
        EXPECT_EQ(props.at("Ecpm").dump(), c.ecpm) << c.revenue;
        EXPECT_EQ(props.at("Revenue").get<double>(), c.revenue);
        EXPECT_TRUE(props.at("NetworkFirmId").is_number_integer());
        // Takes the newest attribution call, so the revenue event must be the last thing Report()
        // sends there. Small amounts stay plain decimals: 0.00001, not 1e-05.
        auto af = qg::Json::parse(qg::sdk::AttributionSdk::Current().Calls().back().args[1]);
        EXPECT_EQ(af.at("af_revenue"), c.afRevenue) << c.revenue;
    }
}
