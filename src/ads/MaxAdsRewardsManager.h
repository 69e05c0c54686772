#pragma once
#include "platform/core/GameContext.h"
#include "ads/MaxAdsManager.h"
#include "platform/core/Routine.h"
#include "platform/scene/Ref.h"
#include "platform/sdk/AdNetworkOne.h"

#include <cstdint>
#include <string>
#include <vector>

// The first network's rewarded ad unit. Keeps an ad loading at all times, shows it for the
// facade's rewarded requests and answers "Suss" at the reward notice (a rewarded ad closed
// before its reward sends no reply). Rewarded-then-interstitial requests go to the sequence
// manager, and while a sequence runs the outcome of its rewarded ad (reward, close, display
// failure) is passed to the sequence instead of answering the request; load failures keep
// their plain handling then, so they never move a sequence.
class MaxAdsRewardsManager : public MaxAdsManager {
public:
    const char* TypeName() const override { return "MaxAdsRewardsManager"; }

    // This manager has started a show that was not given up.
    bool isPlay = false;
    // Inside a sequence: the rewarded ad now showing has earned its reward.
    bool _receivedReward = false;

    // Makes the network's rewarded manager on its own object, sets it up and loads, unless
    // there is one (the first network's CreateRewardsManager, once its SDK has started).
    static void Create(MaxAdsManager& network);
    // The network's rewarded manager, or null before the SDK has started.
    static MaxAdsRewardsManager* Current();

    // Subscribes the eight rewarded notices (once).
    void InitRewarded();
    // Loads the rewarded unit; 0.5 s later reports the load ("ad_request").
    void LoadRewarded();
    // Serves the facade's pending rewarded request (a rewarded-then-interstitial one starts the
    // sequence); without an ad, loads and looks again 2 s later.
    void ShowRewardedAd();
    // The second look, 2 s after a show found no ad. Does nothing when a show of this manager
    // started meanwhile.
    void CheckAgain();

    // The SDK's notices.
    void OnRewardedAdLoadedEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::AdInfo& adInfo);
    void OnRewardedAdLoadFailedEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::ErrorInfo& errorInfo);
    void OnRewardedAdDisplayedEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::AdInfo& adInfo);
    void OnRewardedAdClickedEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::AdInfo& adInfo);
    void OnRewardedAdRevenuePaidEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::AdInfo& adInfo);
    void OnRewardedAdHiddenEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::AdInfo& adInfo);
    void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::ErrorInfo& errorInfo,
                                          const qg::sdk::AdNetworkOne::AdInfo& adInfo);
    void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::Reward& reward,
                                         const qg::sdk::AdNetworkOne::AdInfo& adInfo);

    void OnDestroy() override;

private:
    void ShowLoaded();
    void Unsubscribe();
    qg::Routine SendRequestLater(double seconds);
    qg::Routine SendNoResponseLater(double seconds);
    qg::Routine CheckAgainLater(double seconds, std::uint64_t showRequest);

    std::vector<qg::Connection> connections_;
    bool subscribed_ = false;
    // Counts the show requests, so that a delayed second look can tell a newer one started.
    std::uint64_t showRequests_ = 0;

    static qg::Ref<MaxAdsRewardsManager>& current_() {
        struct Slot {
            qg::Ref<MaxAdsRewardsManager> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
};
