#pragma once
#include "ads/AdUnitController.h"
#include "app/Singleton.h"
#include "platform/core/Routine.h"
#include "platform/sdk/AdNetworkTwo.h"

#include <string>

// The second network's interstitials: two placements kept loaded, the plain interstitial (shown
// for the ad facade's interstitial requests, answered "Suss" one second after its close) and
// the interstitial after a rewarded ad (shown by TopOnSequenceManager). Both report to the same
// handlers; while the sequence shows its interstitial, that ad's outcome goes to the sequence.
// Lives on its own object "TopOnIntManager", made once the network has started.
class TopOnIntManager : public SingletonMono<TopOnIntManager> {
    // Declared first: the fields below refer to its state.
    AdUnitController unit_;

public:
    TopOnIntManager();
    const char* TypeName() const override { return "TopOnIntManager"; }

    // The network's manager, or null before the network has started.
    static TopOnIntManager* Current() { return GetInstance(); }

    // Failed loads counted towards the retry limit.
    int& _interLoadFailedCount = unit_.loadFailures;
    // Failed shows since the last successful load (for the log only).
    int _interDisplayFailedCount = 0;
    // Immediate reloads after failed loads before the count starts again.
    static constexpr int MAX_RETRY_COUNT = 3;
    // This manager has started a plain show since the last request.
    bool& _isPlay = unit_.isPlay;
    // The notices are subscribed.
    bool _isInterInitialized = false;

    // Subscribes the notices and loads both placements (once).
    void InitInter();
    // Load the plain placement / the one after a rewarded ad, each reported as "ad_request".
    void LoadInter();
    void LoadInterThenReward();
    bool IsInterstitialReady();
    bool IsInterstitialAfterRewardReady();
    // Shows the plain interstitial for the facade's pending request; without a ready ad, looks
    // again 2 s later.
    void ShowInterstitial();
    // The second look, 2 s after a show request found no ad.
    void CheckAgain();
    // The impression report of a shown interstitial.
    void SendData(const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);
    // Waits `delay` seconds, then LoadInter.
    qg::Routine DelayedLoadInter(double delay);

    // The SDK's notices, for either placement.
    void OnAdLoad(const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);
    void OnAdLoadFail(const std::string& placementId, const qg::sdk::AdNetworkTwo::Error& error);
    void OnAdVideoShowEvent(const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);
    void OnAdVideoPlayFail(const std::string& placementId, const qg::sdk::AdNetworkTwo::Error& error,
                           const qg::sdk::AdNetworkTwo::Impression& impression);
    void OnAdClick(const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);
    void OnAdVideoClosedEvent(const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);

    void OnDestroy() override;

private:
    // Whether a show notice of this placement belongs to the running sequence.
    static bool IsSequenceNotice(const std::string& placementId);
};
