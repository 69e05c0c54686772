#pragma once
#include "ads/ShowAdManager.h"
#include "app/Singleton.h"
#include "platform/core/Routine.h"
#include "platform/sdk/AdNetworkTwo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The second network's rewarded ads: keeps the rewarded placement loaded, shows it for the ad
// facade's pending request and answers it ("Suss" one second after the reward notice; nothing
// when the player closes the ad before the reward). A request served as rewarded-then-
// interstitial goes to TopOnSequenceManager, and while the sequence shows this manager's ad the
// ad's outcome goes there too. Lives on its own object "TopOnRewardManager", made once the
// network has started.
class TopOnRewardManager : public SingletonMono<TopOnRewardManager> {
public:
    const char* TypeName() const override { return "TopOnRewardManager"; }

    // The network's manager, or null before the network has started.
    static TopOnRewardManager* Current() { return GetInstance(); }

    // Loads that failed since the last successful load.
    int _rewardLoadRetryCount = 0;
    // Shows that failed since the last successful load (for the log only).
    int _rewardDisplayRetryCount = 0;
    // Failed loads after which no further load is tried until a close or a sequence asks.
    static constexpr int MAX_RETRY_COUNT = 3;
    // The rewarded ad shown inside a sequence has granted its reward.
    bool _receivedReward = false;
    // This manager has started a show since the last request.
    bool _isPlay = false;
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
    // The second look of the request `request` (see ShowRewardedAd).
    void CheckAgain(std::uint64_t request);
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

private:
    void Play();
    void Unsubscribe();
    qg::Routine CheckAgainLater(double seconds, std::uint64_t request);
    qg::Routine LoadRewardedLater(double seconds);
    // "Suss" for the request of the ticket, `seconds` from now.
    qg::Routine ShowAdSussLater(double seconds, AdRequestTicket ticket);

    std::vector<qg::Connection> connections_;
    // Counts the show requests, so that a second look knows whether a newer request came.
    std::uint64_t requests_ = 0;
    // The request the plain rewarded ad on screen was shown for; its reward answers that one.
    std::optional<AdRequestTicket> shownFor_;
};
