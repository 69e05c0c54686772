#pragma once
#include "ads/AdUnitController.h"
#include "platform/scene/Behaviour.h"
#include "platform/sdk/AdNetworkTwo.h"

#include <string>

class TopOnAdsManager;

// The second network's splash placement, used for the game's app-open ads. Loaded as soon as
// the network has started (with a 5 s time-out), after every close, after every show failure
// and at every request that found no ready ad; a failed or timed-out load is not retried on
// its own. A request never waits: without a ready ad it fails at once. Lives on its own
// object "TopOnOpenManager", made once the network has started.
class TopOnOpenManager : public qg::Behaviour {
    AdUnitController unit_;

public:
    TopOnOpenManager();
    const char* TypeName() const override { return "TopOnOpenManager"; }

    // The time-out of every splash load, in milliseconds.
    static constexpr int kLoadTimeoutMilliseconds = 5000;

    // The notices are subscribed.
    bool isOpenInitialized = false;
    // A splash ad was shown for a request and has not yet closed or failed.
    bool isShowRequestPending = false;

    // Subscribes the notices and starts the first load (once).
    void InitOpen();
    // Reports the request ("ad_request") and loads the placement.
    void LoadOpen();
    // Shows the splash ad for the facade's pending request, or fails it at once.
    void ShowAdIfReady();

    // The SDK's notices.
    void OnAdLoad(const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);
    void OnAdLoadFail(const std::string& placementId, const qg::sdk::AdNetworkTwo::Error& error);
    void OnAdLoadTimeout(const std::string& placementId);
    void OnAdVideoShowEvent(const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);
    void OnAdShowFail(const std::string& placementId, const qg::sdk::AdNetworkTwo::Error& error,
                      const qg::sdk::AdNetworkTwo::Impression& impression);
    void OnAdVideoClosedEvent(const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);
    void OnAdClick(const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);

    // Makes the network's splash manager on its own object that survives scene loads and sets
    // it up, unless it has one (the second network's CreateOpenManager, once its SDK has
    // started).
    static void Create(TopOnAdsManager& network);

    void OnDestroy() override;

};
