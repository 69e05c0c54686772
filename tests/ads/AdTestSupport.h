/*
 * Connects the callback links of the app frame and of both ad networks to the managers that do the
 * work. Starting a network creates its ad managers through these links, so a test wires them
 * before MaxInit or InitTopOn. On the first network, results then travel back through the links to
 * the ShowAdManager facade and the running sequence.
 */
#pragma once
// The ad code's links as the start scene wires them, for tests that do not build it.
#include "ads/AppsFlyerManager.h"
#include "ads/BIManager.h"
#include "ads/MaxAdsManager.h"
#include "ads/MaxAdsOpenManager.h"
#include "ads/MaxAdsRewardsManager.h"
#include "ads/MaxAdsSequenceManager.h"
#include "ads/ShowAdManager.h"
#include "ads/TopOnAdsManager.h"
#include "ads/TopOnIntManager.h"
#include "ads/TopOnOpenManager.h"
#include "ads/TopOnRewardManager.h"
#include "app/GameConst.h"
#include "support/Links.h"

#include <string>

// Analytics and attribution events of the app frame reach their SDKs.
inline void WireReportLinks() {
    GameConst::Links().SendBI.Wire([](const std::string& name, const qg::Json& properties) {
        BIManager::Instance().SendBI(name, BIManager::PropertiesFromJson(properties));
    });
    GameConst::Links().ReportAfEvent.Wire([](const std::string& id, const qg::OrderedMap<std::string, std::string>& values) {
        // The manager exists only once a test has added it to an object; without one the event is
        // dropped.
        if (AppsFlyerManager* attribution = AppsFlyerManager::GetInstance()) attribution->SendMessage(id, {values.begin(), values.end()});
    });
}

// The first network's managers, the facade's replies and the sequence.
inline void WireFirstNetworkLinks() {
    WireReportLinks();
    // Taken by reference, so the handlers land in the manager's own links and not in a copy.
    auto& links = MaxAdsManager::Links();
    links.CreateRewardsManager.Wire(&MaxAdsRewardsManager::Create);
    links.CreateOpenManager.Wire(&MaxAdsOpenManager::Create);
    links.CreateSequenceManager.Wire(&MaxAdsSequenceManager::Create);
    // The facade is looked up when the link fires, not when it is wired.
    links.ShowAdSuss.Wire([](bool toast) { ShowAdManager::Instance().ShowAdSuss(toast); });
    links.ShowAdFailed.Wire([] { ShowAdManager::Instance().ShowAdFailed(); });
    links.IsSequenceRunning.Wire([] { return MaxAdsSequenceManager::IsShowingSequence(); });
    links.SequenceInterstitialCompleted.Wire([] {
        // With no sequence manager alive, the interstitial's end has nobody to tell and is
        // ignored.
        if (MaxAdsSequenceManager* sequence = MaxAdsSequenceManager::Instance()) sequence->OnInterstitialCompleted();
    });
    links.SequenceInterstitialFailed.Wire([] {
        if (MaxAdsSequenceManager* sequence = MaxAdsSequenceManager::Instance()) sequence->OnInterstitialFailed();
    });
}

// The second network's managers.
inline void WireSecondNetworkLinks() {
    WireReportLinks();
    auto& links = TopOnAdsManager::Links();
    // The manager passed in is not needed, because the reward manager is reached through its own
    // Instance.
    links.CreateRewardManager.Wire([](TopOnAdsManager&) { TopOnRewardManager::Instance()->InitRewarded(); });
    links.CreateIntManager.Wire([](TopOnAdsManager&) { TopOnIntManager::Instance()->InitInter(); });
    links.CreateOpenManager.Wire(&TopOnOpenManager::Create);
}
