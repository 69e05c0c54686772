#pragma once
#include "ads/AdTestSupport.h"
#include "ads/AppsFlyerManager.h"
#include "ads/MaxAdsManager.h"
#include "ads/MaxAdsRewardsManager.h"
#include "ads/MaxAdsSequenceManager.h"
#include "ads/ShowAdManager.h"
#include "app/EventName.h"
#include "app/GameConfig.h"
#include "app/GameConst.h"
#include "app/GameDataConst.h"
#include "app/GameDataManager.h"
#include "platform/host/HeadlessHost.h"
#include "platform/scene/GameObject.h"
#include "platform/sdk/AdNetworkOne.h"
#include "platform/sdk/AnalyticsSdk.h"

#include <gtest/gtest.h>

#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The first network started on the manual clock, with the ad facade answering on a reply id
// of the test's own; every reply, toast and mask message is written down in order.
struct MaxAdsFixture : ::testing::Test {
    static constexpr std::uint32_t kReplyId = EventName::EVENT_ADD_COIN_BY_AD;

    qg::HeadlessHost host;

    // "Suss", "Failed", "toast:<text>", "mask open", "mask close", in order.
    static inline std::vector<std::string> heard;

    static void OnMessage(std::uint32_t id, const std::any& data) {
        if (id == kReplyId) heard.push_back(std::any_cast<const AdShowResultInfo&>(data).result);
        else if (id == EventName::SHOW_TOAST) heard.push_back("toast:" + std::any_cast<const std::string&>(data));
        else if (id == EventName::EVENT_AD_MASK_OPEN) heard.push_back("mask open");
        else if (id == EventName::EVENT_AD_MASK_CLOSE) heard.push_back("mask close");
    }
    static constexpr std::uint32_t kHeardIds[] = {kReplyId, EventName::SHOW_TOAST, EventName::EVENT_AD_MASK_OPEN,
                                                  EventName::EVENT_AD_MASK_CLOSE};

    void SetUp() override {
        heard.clear();
        GameDataManager::IsShowOpenAd() = true;
        qg::GameObject::Create("AppFlyerManagerObject")->AddComponent<AppsFlyerManager>()->InitSDK("k", "");
        WireFirstNetworkLinks();
        qgtest::WireIdle(MaxAdsManager::Links().CreateOpenManager);  // no app-open manager
        for (std::uint32_t id : kHeardIds) GameConst::Messenger().RegisterEvent(id, &MaxAdsFixture::OnMessage);
        SetSequenceFromLevel(1000);
    }

    // Every request from that level on is a rewarded ad followed by an interstitial (the saved
    // level is 1); the first network serves it.
    static void SetSequenceFromLevel(int level) {
        auto config = std::make_shared<GameConfig>();
        config->hasAdsConfig = true;
        config->ads_config.add = level;
        config->ads_config.med = 0;
        GameConst::gameConfig() = config;
    }

    qg::sdk::AdNetworkOne& sdk() { return qg::sdk::AdNetworkOne::Current(); }
    static const std::string& rewardUnit() { return GameDataConst::AdsMaxRewardKey(); }
    static const std::string& afterRewardUnit() { return GameDataConst::AdsMaxIntAfterRewardKey(); }

    // Starts the network with these scripts and lets its first loads answer.
    MaxAdsRewardsManager* Start(qg::sdk::AdScript rewarded, qg::sdk::AdScript afterReward,
                                double settle = 1.0) {
        MaxAdsManager::LoadAdUnitSettings();
        sdk().SetScript(qg::sdk::AdKind::Rewarded, rewardUnit(), rewarded);
        sdk().SetScript(qg::sdk::AdKind::Interstitial, GameDataConst::AdsMaxIntKey(), afterReward);
        sdk().SetScript(qg::sdk::AdKind::Interstitial, afterRewardUnit(), afterReward);
        MaxAdsManager::Instance()->MaxInit();
        host.loop().Advance(0.2);
        host.loop().Advance(settle);
        return MaxAdsRewardsManager::Current();
    }

    void Request(AdType kind = AdType::Reward) {
        ShowAdManager::Instance().CheckShowAd(static_cast<int>(kind), kReplyId, std::any(7));
    }

    // The replies heard so far ("Suss" / "Failed"), without toasts and mask messages.
    static std::vector<std::string> Replies() {
        std::vector<std::string> out;
        for (auto& h : heard)
            if (h == "Suss" || h == "Failed") out.push_back(h);
        return out;
    }
    static int Count(const std::string& what) {
        int n = 0;
        for (auto& h : heard) n += h == what;
        return n;
    }

    // The analytics events of that name so far, each as its properties' JSON text.
    static std::vector<std::string> Analytics(const std::string& name) {
        std::vector<std::string> out;
        for (auto& call : qg::sdk::AnalyticsSdk::Current().Calls())
            if (call.name == "Track" && call.args.size() == 2 && call.args[0] == name) out.push_back(call.args[1]);
        return out;
    }
    std::size_t Calls(const std::string& name, const std::string& unit) {
        std::size_t n = 0;
        for (auto& call : sdk().Calls())
            if (call.name == name && !call.args.empty() && call.args[0] == unit) ++n;
        return n;
    }
};
