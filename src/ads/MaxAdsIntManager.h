#pragma once
#include "ads/MaxAdsManager.h"
#include "platform/core/Routine.h"
#include "platform/sdk/AdNetworkOne.h"

#include <string>

// The first network's interstitials: two ad units, the plain one (shown for the facade's
// interstitial requests) and the one shown after a rewarded ad inside the rewarded-then-
// interstitial sequence. Keeps both loading, shows the plain one, answers the facade and
// reports loads, errors, clicks and revenue. The SDK's notices of both units come to the same
// handlers, which do not tell them apart.
class MaxAdsIntManager : public MaxAdsManager {
    // Declared first: the fields below refer to its state.
    AdUnitController unit_;

public:
    MaxAdsIntManager();
    const char* TypeName() const override { return "MaxAdsIntManager"; }

    // A show was started by this manager and not yet given up.
    bool& isPlay = unit_.isPlay;
    // Load failures since the last successful load or the last reset.
    int& interLoadFailedCount = unit_.loadFailures;

    // Subscribes the seven interstitial notices (once).
    void InitInter();
    // Loads both units; 0.5 s later reports the load ("ad_request").
    void LoadInter();
    // Loads the after-reward unit only, without a report.
    void LoadInterThenReward();
    // Shows the plain interstitial for the facade's pending request; without an ad, loads and
    // looks again 2 s later.
    void ShowInterstitial();
    // The second look, 2 s after a show found no ad. Does nothing when a show of this manager
    // started meanwhile.
    void CheckAgain();

    // The SDK's notices.
    void OnInterstitialLoadedEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::AdInfo& adInfo);
    void OnInterstitialLoadFailedEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::ErrorInfo& errorInfo);
    void OnInterstitialDisplayedEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::AdInfo& adInfo);
    void OnInterstitialClickedEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::AdInfo& adInfo);
    void OnInterstitialHiddenEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::AdInfo& adInfo);
    void OnInterstitialAdFailedToDisplayEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::ErrorInfo& errorInfo,
                                              const qg::sdk::AdNetworkOne::AdInfo& adInfo);
    void OnInterstitialRevenuePaidEvent(const std::string& adUnitId, const qg::sdk::AdNetworkOne::AdInfo& adInfo);

    void OnDestroy() override;

private:
    qg::Routine SendRequestLater(double seconds);
    qg::Routine SendNoResponseLater(double seconds);
};
