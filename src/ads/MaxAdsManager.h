#pragma once
#include "ads/AdUnitController.h"
#include "app/Singleton.h"
#include "platform/core/GameContext.h"
#include "platform/core/Event.h"
#include "platform/scene/Ref.h"
#include "platform/sdk/AdNetworkOne.h"

#include <functional>
#include <string>
#include <string_view>

class MaxAdsIntManager;
class MaxAdsManager;
class MaxAdsOpenManager;
class MaxAdsRewardsManager;

// What the first network asks of the rest of the ad code.
struct MaxAdsManagerLinks : qg::LinkSet {
    // After the interstitial manager, in this order: the rewarded manager (created, set up and
    // loading), the app-open manager (set up, nothing loaded) and the rewarded-then-interstitial
    // sequence manager. Each runs once per run, after the first successful start.
    qg::Link<void(MaxAdsManager& network)> CreateRewardsManager{*this, "MaxAdsManager.CreateRewardsManager"};
    qg::Link<void(MaxAdsManager& network)> CreateOpenManager{*this, "MaxAdsManager.CreateOpenManager"};
    qg::Link<void(MaxAdsManager& network)> CreateSequenceManager{*this, "MaxAdsManager.CreateSequenceManager"};
    // The ad facade's replies to its pending request: "Suss" (with the toast for a watched ad
    // when showAdToast) and "Failed".
    qg::Link<void(bool showAdToast)> ShowAdSuss{*this, "MaxAdsManager.ShowAdSuss"};
    qg::Link<void()> ShowAdFailed{*this, "MaxAdsManager.ShowAdFailed"};
    // Whether a notice belongs to a running rewarded-then-interstitial sequence: the facade's
    // pending kind is RAndI and the sequence manager has a sequence in progress.
    qg::Link<bool()> IsSequenceRunning{*this, "MaxAdsManager.IsSequenceRunning"};
    // The sequence's steps for its interstitial: closed, or failed to display.
    qg::Link<void()> SequenceInterstitialCompleted{*this, "MaxAdsManager.SequenceInterstitialCompleted"};
    qg::Link<void()> SequenceInterstitialFailed{*this, "MaxAdsManager.SequenceInterstitialFailed"};
};

// The first ad network: starts its SDK when the configuration selects it and, after the SDK's
// first successful start, creates this network's ad managers (once per run). Also the revenue
// report that every paid impression of this network goes through.
//
// Other ad code plugs in through the links of MaxAdsManagerLinks.
class MaxAdsManager : public SingletonMono<MaxAdsManager> {
public:
    const char* TypeName() const override { return "MaxAdsManager"; }

    // The network's managers; empty until the SDK has started.
    qg::Ref<MaxAdsIntManager> intManager;
    qg::Ref<MaxAdsOpenManager> openManager;
    qg::Ref<MaxAdsRewardsManager> rewardsManager;

    // Starts the SDK; called after each configuration that selects this network.
    void MaxInit();

    // The rest of the ad code (MaxAdsManagerLinks), wired at start-up.
    static MaxAdsManagerLinks& Links() { return qg::LinksOf<MaxAdsManagerLinks>::Get(); }

    // Calls of the links, for this network's managers.
    static void ShowAdSuss(bool showAdToast);
    static void ShowAdFailed();
    static bool IsSequenceRunning();
    // "Suss" with the toast for a watched ad, for the request of the ticket: the pending one
    // through the link, an older one through the facade.
    static void ReplySuss(const AdRequestTicket& ticket);

    // The ad-unit controller's view of this network for one kind: its replies and its sequence
    // around the kind's own ready test, show and load.
    static AdUnitController::Unit UnitOf(std::function<bool()> isReady, std::function<void()> show,
                                         std::function<void()> load);
    // How this network's kinds differ from the other network's: a show request without an ad
    // loads one at once, and a watched ad is answered at its notice, without a delay.
    static AdUnitController::Rules UnitRules();

    // The revenue report of one paid impression (kind word "int" or "reward"): the batched
    // "ad_income" sum with its "af_ad_earn" / "af_ad_new_earn" events at 0.1, the per-impression
    // "af_ad_earn", the lifetime "ad_revenue_income", and "ad_imp" to analytics and to the
    // crash-reporting service. The stored keys are written without a save.
    static void TrackAdRevenue(std::string_view kindWord, const std::string& adUnitId,
                               const qg::sdk::AdNetworkOne::AdInfo& info);

    // Fills the network's SDK key and ad-unit ids in GameDataConst from the app settings
    // (ad_network1_sdk_key, ad_network1_int_unit, ad_network1_int_after_reward_unit,
    // ad_network1_reward_unit, ad_network1_open_unit), keeping any already set.
    static void LoadAdUnitSettings();

    void OnDestroy() override;

private:
    void OnSdkInitialized(const qg::sdk::AdNetworkOne::InitResult& result);
    void CreateManagers();

    qg::Connection initConnection_;
    bool managersCreated_ = false;
};
