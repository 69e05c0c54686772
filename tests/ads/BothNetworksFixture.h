#pragma once
// Either ad network, started on the manual clock and chosen by the configuration, for tests that
// run the same cases against both. What differs between the networks is in Network; every reply
// (with its reward object), toast and mask message is written down in order.

#include "ads/AdTestSupport.h"
#include "ads/AppsFlyerManager.h"
#include "ads/MaxAdsManager.h"
#include "ads/ShowAdManager.h"
#include "ads/TopOnAdsManager.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataConst.h"
#include "app/GameDataManager.h"
#include "platform/core/Time.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/sdk/AdKinds.h"
#include "platform/sdk/AdNetworkOne.h"
#include "platform/sdk/AdNetworkTwo.h"
#include "platform/sdk/AdScript.h"
#include "platform/sdk/AdSimulator.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// One of the two networks, with the ways it differs from the other.
struct Network {
    const char* name;
    bool second;
    // A watched ad is answered this long after its notice.
    double replyDelay;
    // A show request that finds no ad starts a load.
    bool loadsWhenNotReady;
    // A second look that gives up keeps app-open ads off.
    bool failedLookBlocksOpenAds;
    // The app-open ad is loaded when the network starts (else at the first request).
    bool loadsOpenAtStart;
    // A rewarded ad or interstitial that fails to show is loaded again.
    bool reloadsAfterDisplayFailure;
};

inline void PrintTo(const Network& network, std::ostream* out) { *out << network.name; }

inline const Network kFirstNetwork{"FirstNetwork", false, 0.0, true, false, false, true};
inline const Network kSecondNetwork{"SecondNetwork", true, 1.0, false, true, true, false};

#define QG_BOTH_AD_NETWORKS(Suite)                                                                  \
    INSTANTIATE_TEST_SUITE_P(BothNetworks, Suite, ::testing::Values(kFirstNetwork, kSecondNetwork), \
                             [](const ::testing::TestParamInfo<Network>& info) { return std::string(info.param.name); })

// The fixture itself; a test picks its network through net() (see BothNetworksFixture).
class BothNetworksBase : public ::testing::Test {
public:
    using AdKind = qg::sdk::AdKind;
    using AdNotice = qg::sdk::AdNotice;
    using AdScript = qg::sdk::AdScript;
    static constexpr std::uint32_t kReply = EventName::EVENT_ADD_COIN_BY_AD;

    qg::HeadlessHost host;
    // "Suss <reward>", "Failed <reward>", "toast <text>", "mask open", "mask close", in order,
    // with the unscaled time of each.
    std::vector<std::string> heard;
    std::vector<double> times;

    virtual const Network& net() const = 0;

    void SetUp() override {
        GameDataManager::IsShowOpenAd() = true;
        qg::GameObject::Create("AppFlyerManagerObject")->AddComponent<AppsFlyerManager>()->InitSDK("k", "");
        WireFirstNetworkLinks();
        WireSecondNetworkLinks();
        MaxAdsManager::LoadAdUnitSettings();
        auto config = std::make_shared<GameConfig>();
        config->hasAdsConfig = true;
        config->ads_config.med = net().second ? 1 : 0;
        config->ads_config.add = 100000;  // plain kinds unless a test says otherwise (the saved level is 1)
        GameConst::gameConfig() = config;
        for (std::uint32_t id : {kReply, EventName::SHOW_TOAST, EventName::EVENT_AD_MASK_OPEN, EventName::EVENT_AD_MASK_CLOSE})
            GameConst::Messenger().RegisterEvent(id, {this, &BothNetworksBase::OnMessage});
    }

    void OnMessage(std::uint32_t type, const std::any& data) {
        times.push_back(qg::Time::unscaledTime);
        if (type == EventName::EVENT_AD_MASK_OPEN) return heard.push_back("mask open");
        if (type == EventName::EVENT_AD_MASK_CLOSE) return heard.push_back("mask close");
        if (type == EventName::SHOW_TOAST) return heard.push_back("toast " + std::any_cast<const std::string&>(data));
        const auto& info = std::any_cast<const AdShowResultInfo&>(data);
        const int* reward = std::any_cast<int>(&info.reward);
        heard.push_back(info.result + " " + (reward ? std::to_string(*reward) : std::string("?")));
    }

    // Every request from here on is served as a rewarded ad followed by an interstitial.
    static void ServeEverythingAsSequence() { GameConst::gameConfig()->ads_config.add = 0; }

    // ---- the network's units and calls ----
    std::string Unit(AdKind kind) const {
        switch (kind) {
        case AdKind::Rewarded: return net().second ? GameDataConst::AdsTpRewardKey() : GameDataConst::AdsMaxRewardKey();
        case AdKind::Interstitial: return net().second ? GameDataConst::AdsTpIntKey() : GameDataConst::AdsMaxIntKey();
        case AdKind::AppOpen: return net().second ? GameDataConst::AdsTpOpenKey() : GameDataConst::AdsMaxOpenKey();
        }
        return {};
    }
    std::string AfterRewardUnit() const {
        return net().second ? GameDataConst::AdsTpIntAfterRewardKey() : GameDataConst::AdsMaxIntAfterRewardKey();
    }
    const char* LoadCall(AdKind kind) const {
        switch (kind) {
        case AdKind::Rewarded: return net().second ? "LoadRewardedVideo" : "LoadRewardedAd";
        case AdKind::Interstitial: return "LoadInterstitial";
        case AdKind::AppOpen: return net().second ? "LoadSplash" : "LoadAppOpenAd";
        }
        return "";
    }
    const char* ShowCall(AdKind kind) const {
        switch (kind) {
        case AdKind::Rewarded: return net().second ? "ShowRewardedVideo" : "ShowRewardedAd";
        case AdKind::Interstitial: return "ShowInterstitial";
        case AdKind::AppOpen: return net().second ? "ShowSplash" : "ShowAppOpenAd";
        }
        return "";
    }
    const std::vector<qg::sdk::AdCallRecorder::Entry>& SdkCalls() {
        return net().second ? qg::sdk::AdNetworkTwo::Current().Calls() : qg::sdk::AdNetworkOne::Current().Calls();
    }
    // The calls of that name for that unit.
    std::size_t Calls(const std::string& name, const std::string& unit) {
        std::size_t n = 0;
        for (auto& call : SdkCalls()) n += call.name == name && !call.args.empty() && call.args[0] == unit;
        return n;
    }
    std::size_t Loads(AdKind kind) { return Calls(LoadCall(kind), Unit(kind)); }
    std::size_t Shows(AdKind kind) { return Calls(ShowCall(kind), Unit(kind)); }
    std::size_t AfterRewardLoads() { return Calls("LoadInterstitial", AfterRewardUnit()); }
    std::size_t AfterRewardShows() { return Calls("ShowInterstitial", AfterRewardUnit()); }

    void Script(AdKind kind, const std::string& unit, AdScript script) {
        if (net().second) qg::sdk::AdNetworkTwo::Current().SetScript(kind, unit, std::move(script));
        else qg::sdk::AdNetworkOne::Current().SetScript(kind, unit, std::move(script));
    }
    void Script(AdKind kind, AdScript script) { Script(kind, Unit(kind), std::move(script)); }
    void Inject(AdNotice notice, AdKind kind, const std::string& unit, qg::sdk::AdSimulator::Details details = {},
                double after = 0) {
        if (net().second) qg::sdk::AdNetworkTwo::Current().InjectNotice(notice, kind, unit, std::move(details), after);
        else qg::sdk::AdNetworkOne::Current().InjectNotice(notice, kind, unit, std::move(details), after);
    }
    bool Showing() {
        return net().second ? qg::sdk::AdNetworkTwo::Current().IsShowing() : qg::sdk::AdNetworkOne::Current().IsShowing();
    }

    // Starts the network (its managers are made) and lets the first loads answer.
    void Start(double settle = 1.0) {
        if (net().second) TopOnAdsManager::Instance()->InitTopOn();
        else MaxAdsManager::Instance()->MaxInit();
        Advance(settle);
    }
    void Advance(double seconds) { host.loop().Advance(seconds); }
    void Request(AdType kind, int reward = 7) {
        ShowAdManager::Instance().CheckShowAd(static_cast<int>(kind), kReply, std::any(reward));
    }

    // The replies heard so far, without toasts and mask messages.
    std::vector<std::string> Replies() const {
        std::vector<std::string> out;
        for (auto& h : heard)
            if (h.rfind("Suss", 0) == 0 || h.rfind("Failed", 0) == 0) out.push_back(h);
        return out;
    }
    int Count(const std::string& what) const {
        int n = 0;
        for (auto& h : heard) n += h == what;
        return n;
    }
    // An interstitial that the player closes after `seconds`, without any reward.
    static AdScript::ShowOutcome ClosedAfter(double seconds) { return AdScript::Watched(-1, seconds); }
};

// Tests whose parameter is the network alone.
class BothNetworksFixture : public BothNetworksBase, public ::testing::WithParamInterface<Network> {
public:
    const Network& net() const override { return GetParam(); }
};
