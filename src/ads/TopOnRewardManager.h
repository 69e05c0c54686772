#pragma once
#include "ads/AdUnitController.h"
#include "app/Singleton.h"
#include "platform/sdk/AdNetworkTwo.h"

#include <string>

// The second network's rewarded ads: keeps the rewarded placement loaded, shows it for the ad
// facade's pending request and answers it ("Suss" one second after the reward notice; nothing
// when the player closes the ad before the reward). A request served as rewarded-then-
// interstitial goes to TopOnSequenceManager, and while the sequence shows this manager's ad the
// ad's outcome goes there too. Lives on its own object "TopOnRewardManager", made once the
// network has started.
class TopOnRewardManager : public SingletonMono<TopOnRewardManager> {
    // Declared first: the fields below refer to its state.
    AdUnitController unit_;

public:
    TopOnRewardManager();
    const char* TypeName() const override { return "TopOnRewardManager"; }

    // The network's manager, or null before the network has started.
    static TopOnRewardManager* Current() { return GetInstance(); }

    // Loads that failed since the last successful load.
    int& _rewardLoadRetryCount = unit_.loadFailures;
    // Shows that failed since the last successful load (for the log only).
    int _rewardDisplayRetryCount = 0;
    // Failed loads after which no further load is tried until a close or a sequence asks.
    static constexpr int MAX_RETRY_COUNT = 3;
    // The rewarded ad shown inside a sequence has granted its reward.
    bool _receivedReward = false;
    // This manager has started a show since the last request.
    bool& _isPlay = unit_.isPlay;
    // The notices are subscribed.
    bool isRewardInitialized = false;

    // Subscribes the notices and starts the first load (once).
    void InitRewarded();
    // Loads the rewarded placement and reports the request ("ad_request").
    void LoadRewarded();
    bool IsRewardedAdReady();
    // Shows a rewarded ad for the facade's pending request (or starts the sequence when the
    // request is served as rewarded-then-interstitial); without a ready ad, looks again 2 s later.
    void ShowRewardedAd();
    // The second look, 2 s after a show request found no ad.
    void CheckAgain();
    // The impression report of a started video.
    void SendData(const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);
    void ResetRewardState() { _receivedReward = false; }

    // The SDK's notices.
    void OnAdLoad(const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);
    void OnAdLoadFail(const std::string& placementId, const qg::sdk::AdNetworkTwo::Error& error);
    void OnAdVideoStartEvent(const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);
    void OnAdVideoPlayFail(const std::string& placementId, const qg::sdk::AdNetworkTwo::Error& error,
                           const qg::sdk::AdNetworkTwo::Impression& impression);
    void OnAdClick(const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);
    void OnReward(const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);
    void OnAdVideoClosedEvent(const std::string& placementId, const qg::sdk::AdNetworkTwo::Impression& impression);

    void OnDestroy() override;
};
