#pragma once
#include "ads/MaxAdsManager.h"
#include "platform/core/GameContext.h"
#include "platform/core/Routine.h"
#include "platform/scene/Ref.h"
#include "platform/sdk/AdNetworkOne.h"

#include <string>

// The first network's rewarded ad unit. Keeps an ad loading at all times, shows it for the
// facade's rewarded requests and answers "Suss" at the reward notice (a rewarded ad closed
// before its reward sends no reply). Rewarded-then-interstitial requests go to the sequence
// manager, and while a sequence runs the outcome of its rewarded ad (reward, close, display
// failure) is passed to the sequence instead of answering the request; load failures keep
// their plain handling then, so they never move a sequence.
class MaxAdsRewardsManager : public MaxAdsManager {
    // Declared first: the fields below refer to its state.
    AdUnitController unit_;

public:
    MaxAdsRewardsManager();
    const char* TypeName() const override { return "MaxAdsRewardsManager"; }

    // This manager has started a show that was not given up.
    bool& isPlay = unit_.isPlay;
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
    qg::Routine SendRequestLater(double seconds);
    qg::Routine SendNoResponseLater(double seconds);

    static qg::Ref<MaxAdsRewardsManager>& current_() {
        struct Slot {
            qg::Ref<MaxAdsRewardsManager> value;
        };
        return qg::GameContext::Current().Get<Slot>().value;
    }
};
