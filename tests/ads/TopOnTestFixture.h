#pragma once
// A started second ad network for tests: the configuration selects it, its rewarded and
// interstitial managers are made (the splash manager is left out) and every reply, toast and
// mask message is recorded. Scripts are set before Start().

#include "ads/ShowAdManager.h"
#include "ads/AdTestSupport.h"
#include "ads/TopOnOpenManager.h"
#include "ads/TopOnAdsManager.h"
#include "ads/TopOnIntManager.h"
#include "ads/TopOnRewardManager.h"
#include "ads/TopOnSequenceManager.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataConst.h"
#include "app/GameDataManager.h"
#include "platform/core/Time.h"
#include "platform/host/HeadlessHost.h"
#include "platform/sdk/AdNetworkTwo.h"
#include "platform/sdk/AdScript.h"
#include "platform/sdk/AnalyticsSdk.h"

#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TopOnTestFixture : public ::testing::Test {
public:
    using AdScript = qg::sdk::AdScript;
    using AdKind = qg::sdk::AdKind;
    static constexpr std::uint32_t kReply = EventName::EVENT_ADD_COIN_BY_AD;

    qg::HeadlessHost host;
    // What arrived on the bus: "Suss <reward>" / "Failed <reward>" for replies, "mask open",
    // "mask close", with the unscaled time of each.
    std::vector<std::string> messages;
    std::vector<double> times;

    void SetUp() override {
        GameDataManager::IsShowOpenAd() = true;
        WireSecondNetworkLinks();
        // The splash manager only where a test asks for it (WireSplash).
        qgtest::WireIdle(TopOnAdsManager::Links().CreateOpenManager);
        auto config = std::make_shared<GameConfig>();
        config->hasAdsConfig = true;
        config->ads_config.med = 1;
        config->ads_config.add = 100000;  // plain kinds unless a test says otherwise
        GameConst::gameConfig() = config;
        for (std::uint32_t id : {kReply, EventName::EVENT_AD_MASK_OPEN, EventName::EVENT_AD_MASK_CLOSE})
            GameConst::Messenger().RegisterEvent(id, {this, &TopOnTestFixture::OnMessage});
    }
    // The network makes its splash manager too when it starts.
    static void WireSplash() { TopOnAdsManager::Links().CreateOpenManager.Wire(&TopOnOpenManager::Create); }

    void OnMessage(std::uint32_t type, const std::any& data) {
        times.push_back(Now());
        if (type == EventName::EVENT_AD_MASK_OPEN) return messages.push_back("mask open");
        if (type == EventName::EVENT_AD_MASK_CLOSE) return messages.push_back("mask close");
        const auto& info = std::any_cast<const AdShowResultInfo&>(data);
        const int* reward = std::any_cast<int>(&info.reward);
        messages.push_back(info.result + " " + (reward ? std::to_string(*reward) : std::string("?")));
    }

    qg::sdk::AdNetworkTwo& sdk() { return qg::sdk::AdNetworkTwo::Current(); }
    double Now() { return qg::Time::unscaledTime; }
    void Advance(double seconds) { host.loop().Advance(seconds); }

    static std::string RewardPlacement() { return GameDataConst::AdsTpRewardKey(); }
    static std::string IntPlacement() { return GameDataConst::AdsTpIntKey(); }
    static std::string AfterRewardPlacement() { return GameDataConst::AdsTpIntAfterRewardKey(); }

    void ScriptRewarded(std::vector<AdScript::LoadOutcome> loads, std::vector<AdScript::ShowOutcome> shows) {
        sdk().SetScript(AdKind::Rewarded, RewardPlacement(), AdScript(std::move(loads), std::move(shows)));
    }
    void ScriptInterstitial(const std::string& placement, std::vector<AdScript::LoadOutcome> loads,
                            std::vector<AdScript::ShowOutcome> shows) {
        sdk().SetScript(AdKind::Interstitial, placement, AdScript(std::move(loads), std::move(shows)));
    }

    // Starts the network (its managers load at once) and lets the first loads answer.
    void Start(double settle = 1.0) {
        TopOnAdsManager::Instance()->InitTopOn();
        Advance(settle);
        ASSERT_NE(TopOnRewardManager::Current(), nullptr);
        ASSERT_NE(TopOnIntManager::Current(), nullptr);
    }

    // A request through the facade, with the reward object `reward`.
    void Request(AdType kind, int reward = 7) {
        ShowAdManager::Instance().CheckShowAd(static_cast<int>(kind), kReply, std::any(reward));
    }

    std::vector<std::string> Replies() const {
        std::vector<std::string> out;
        for (auto& m : messages)
            if (m.rfind("mask", 0) != 0) out.push_back(m);
        return out;
    }
    // The calls of one SDK method, optionally for one placement.
    std::size_t CallCount(const std::string& name, const std::string& placement = {}) {
        std::size_t n = 0;
        for (auto& call : sdk().Calls())
            n += call.name == name && (placement.empty() || (!call.args.empty() && call.args[0] == placement));
        return n;
    }
    // The properties of every analytics event of that name.
    std::vector<std::string> Analytics(const std::string& name) {
        std::vector<std::string> out;
        for (auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
            if (call.name == "Track" && call.args[0] == name) out.push_back(call.args[1]);
        return out;
    }
};
