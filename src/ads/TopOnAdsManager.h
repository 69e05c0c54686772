#pragma once
#include "ads/AdUnitController.h"
#include "app/Singleton.h"
#include "platform/core/GameContext.h"
#include "platform/scene/Ref.h"
#include "platform/sdk/AdNetworkTwo.h"

#include <functional>
#include <string>

class TopOnAdsManager;
class TopOnOpenManager;

// What the second network asks of the rest of the ad code: its ad managers, in this order:
// rewarded, interstitial, splash. Each creates its manager on a new object that survives scene
// loads, keeps it and runs its set-up; they run once, at the first successful start.
struct TopOnAdsManagerLinks : qg::LinkSet {
    qg::Link<void(TopOnAdsManager& network)> CreateRewardManager{*this, "TopOnAdsManager.CreateRewardManager"};
    qg::Link<void(TopOnAdsManager& network)> CreateIntManager{*this, "TopOnAdsManager.CreateIntManager"};
    qg::Link<void(TopOnAdsManager& network)> CreateOpenManager{*this, "TopOnAdsManager.CreateOpenManager"};
};

// The second ad network: starts its SDK once (a failed start may be asked for again) and,
// after the SDK's successful start, creates the network's ad managers. Also the impression
// report that those managers send for every shown ad.
class TopOnAdsManager : public SingletonMono<TopOnAdsManager> {
public:
    const char* TypeName() const override { return "TopOnAdsManager"; }

    // A start has been asked for and not yet answered.
    bool isInitRequested = false;
    // The SDK has reported a successful start.
    bool isInitialized = false;
    // The network's splash (app-open) manager; empty until the SDK has started.
    qg::Ref<TopOnOpenManager> openManager;

    // Starts the SDK unless a start is pending or done; called after each configuration that
    // selects this network.
    void InitTopOn();
    // The SDK's start notices.
    virtual void initSuccess();
    virtual void initFail(const std::string& message);

    // The network's ad managers (TopOnAdsManagerLinks), wired at start-up.
    static TopOnAdsManagerLinks& Links() { return qg::LinksOf<TopOnAdsManagerLinks>::Get(); }

    // The impression report of one shown ad: "af_imp_revenue" to attribution, the "ad_income"
    // sum (written without a save, back to 0 once it reaches 0.1), "ad_imp" to analytics and
    // "ad_impression" to the crash-reporting service. `adType`, `scene` and `adUnitName` are
    // the kind's ("RewardedVideo" / "rewarded" / the ad unit id, "Interstitial" /
    // "interstitial" / the placement id, "APP Open" / "appOpen" / the ad unit id).
    static void SendImpressionReport(const std::string& adType, const std::string& scene, const std::string& adUnitName,
                                     const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);

    // The mediation platform's name in "ad_impression" (app setting ad_network2_platform).
    static std::string PlatformName();

    // The ad-unit controller's view of this network for one kind: the facade's replies and the
    // network's sequence around the kind's own ready test, show and load.
    static AdUnitController::Unit UnitOf(std::function<bool()> isReady, std::function<void()> show,
                                         std::function<void()> load);
    // How this network's kinds differ from the other network's: a show request without an ad
    // only looks again (no load), a second look that gives up keeps app-open ads off, and a
    // watched ad is answered one second after its notice.
    static AdUnitController::Rules UnitRules();
};
